#pragma once

// The built application, run as its own process with HOME in a temporary folder, on the
// display the tests have (Xvfb under scripts/test) and the audio server they have, and the
// helpers its tests drive it with: bounded waits, bounded helper tools, the window's state
// file, pointer clicks and keys through xdotool, and a close request as a window manager
// sends it.
#include "support/processor/ProcessorHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/types.h>

namespace quillfen::test
{

/** Polls `condition` every 50 ms until it holds or `timeoutMs` passes; whether it held. */
bool waitFor (const std::function<bool()>& condition, int timeoutMs);

/** Runs a helper tool and returns its output; a tool that hangs (an X server busy with
    other tests) is ended after ten seconds so the test fails instead of waiting. */
juce::String run (const juce::String& commandLine);

/** A helper tool started by a test, ended by its id when the test leaves it running (a
    failed check returns early). */
struct HelperProcess : juce::ChildProcess
{
    ~HelperProcess() { if (isRunning()) kill(); }
};

/** Waits until no client named Quillfen is left on the JACK server: an application of
    an earlier test may still be leaving it. Once it is gone, and while the caller holds
    the turn, the client of that name is the application the caller starts. */
bool jackClientNameIsFree();

/** The application run with its own HOME (a fresh temporary folder), on the display the
    tests have or on one where no X server listens. */
struct ApplicationProcess
{
    explicit ApplicationProcess (bool withDisplay = true);

    /** Ends the program by its id if it still runs, and removes HOME unless kept. */
    ~ApplicationProcess();

    /** Writes a settings file for the run to find. */
    void writeSettings (const std::function<void (juce::PropertiesFile&)>& fill);

    /** Starts the program. With a state file set, the window writes its state there; with
        `fakeOpener` a program named xdg-open that only records its arguments (in
        HOME/opened.txt) comes first on PATH, so nothing leaves the test. */
    bool start();

    /** The id of this process's top-level window named Quillfen once it is shown at a
        real size: another test's application may show a window of the same name on the
        display, and this one exists, unmapped and sized, while the program still starts. */
    juce::String findWindow() const;

    /** An interrupt ends the message loop; the normal shutdown writes the settings.
        Succeeds when the program exited normally in time, and says how it ended
        otherwise. */
    ::testing::AssertionResult interruptAndWait();

    /** Waits up to `timeoutMs` for the program to end by itself; succeeds when it exited
        with status 0, and says how it ended (or that it still runs) otherwise. */
    ::testing::AssertionResult waitForNormalExit (int timeoutMs);

    /** Whether the program still runs (it is reaped once it has ended). */
    bool isRunning();

    std::unique_ptr<juce::XmlElement> settings() const;

    //==============================================================================
    /** The last complete state the window wrote, or a void var before the first. */
    juce::var readState() const;

    /** Polls the state file until `holds` is true of it (the last read stays in `state`). */
    bool stateWhere (const std::function<bool (const juce::var&)>& holds, int timeoutMs);

    /** Moves the pointer to the centre of `bounds` (screen x, y, width, height) and clicks. */
    static juce::String clickAt (const juce::var& bounds, int button = 1);

    /** Clicks the centre of the control the last state lists under `path` in its bounds. */
    juce::String click (const juce::String& path, int button = 1);

    /** Presses keys (xdotool names, separated by spaces) on whichever window has the focus. */
    static juce::String keys (const juce::String& names);

    /** Sends WM_DELETE_WINDOW to the window, as a window manager does when the close box
        is clicked. */
    bool requestClose (const juce::String& windowId) const;

    /** A screenshot of the editor's area as the last state places it, in `file`; an invalid
        image when the grab failed. */
    juce::Image grabEditor (const juce::File& file) const;

    bool display;
    bool fakeOpener = false;
    bool keepHome = false;
    juce::File home, settingsFile, uiStateFile;
    juce::var state;
    pid_t pid = 0;
    int exitStatus = -1;
};

/** Interns the atoms that a toolkit looks up (without creating them) only when it starts,
    and keeps a connection open so that the X server does not reset and forget them: without
    a window manager nobody else creates WM_PROTOCOLS and WM_DELETE_WINDOW, and a window
    would then ignore a close request. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();
    bool isValid() const noexcept { return connection != nullptr; }

private:
    void* connection = nullptr;
};

} // namespace quillfen::test

#define QUILLFEN_NEEDS_DISPLAY()                                                                      \
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())                          \
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb"

// As QUILLFEN_NEEDS_JACK for a run that also works without a server (the application then
// opens whatever default device there is): the turn is taken only when a server is there.
#define QUILLFEN_TAKE_JACK_TURN_IF_SERVED()                                                           \
    std::unique_ptr<quillfen::test::JackServerTurn> turn;                                             \
    if (quillfen::test::jackServerConfigured())                                                       \
    {                                                                                                 \
        turn = std::make_unique<quillfen::test::JackServerTurn>();                                    \
        ASSERT_TRUE (turn->isHeld());                                                                 \
        ASSERT_TRUE (quillfen::test::jackClientNameIsFree()) << quillfen::test::jackPorts ("Quillfen").joinIntoString (" "); \
    }

// The turn is held for the whole test, and the application starts only once no other
// client named Quillfen is left: the JACK client of that name is then its own.
#define QUILLFEN_NEEDS_JACK()                                                                         \
    if (! quillfen::test::jackServerConfigured())                                                     \
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set: scripts/test starts the dummy server";      \
    quillfen::test::JackServerTurn turn;                                                              \
    ASSERT_TRUE (turn.isHeld());                                                                      \
    ASSERT_TRUE (quillfen::test::jackClientNameIsFree()) << quillfen::test::jackPorts ("Quillfen").joinIntoString (" ")
