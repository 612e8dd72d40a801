#pragma once

namespace quillfen::test
{

/** Makes a GoogleTest binary start the framework's windowing as the application does:
    names an application creator (never called) so that the framework installs its X error
    handler and does not treat the process as a plug-in, and keeps the X11 libraries loaded
    to the end so that the leak checker can still symbolise what they allocated. Call at the
    top of main, before any thread exists. */
void prepareWindowTestProcess();

/** The whole main of a GUI test folder: prepareWindowTestProcess, GoogleTest's start-up,
    and every test run inside one framework initialisation on this (the message) thread.
    Without a display, headless tests run and window tests skip. */
int runGuiTestMain (int argc, char** argv);

/** runGuiTestMain for tests that write the user's settings or reach a local server: HOME
    is a private temporary folder (removed at the end) and no proxy from the environment
    carries requests elsewhere. Returns 2 when the folder cannot be made. */
int runGuiTestMainInPrivateHome (int argc, char** argv);

} // namespace quillfen::test
