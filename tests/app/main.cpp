// The app tests run a JUCE message loop on the main thread and, for the window tests, a
// display (scripts/test runs them under Xvfb). They talk to a local HTTP server, so a proxy
// configured in the environment must not carry those requests elsewhere, and they write
// settings, so HOME points at a private temporary folder.

#include "support/gui/GuiTestMain.h"

int main (int argc, char** argv)
{
    return quillfen::test::runGuiTestMainInPrivateHome (argc, argv);
}
