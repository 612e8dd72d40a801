/*
 * Runs the built application as a child process and drives it from outside, as a user and a window
 * manager would. Settings, uiStateFile and fakeOpener must be in place before start(), which
 * builds the child's environment from them. After that the tests poll: stateWhere() reads the
 * state file into state, and click() and grabEditor() take their coordinates from that copy.
 * start() sets pid; isRunning() reaps the ended child, keeps its result in exitStatus and clears
 * pid, which the waits and the destructor go by.
 */
#include "app/ApplicationProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// The test process's own environment, which start() filters for the child.
extern char** environ;

namespace quillfen::test
{

namespace
{
    /** A display name on which no X server listens: a number far above the ones servers
        and xvfb-run take (from 0 and from 99 upward) whose lock file and socket are absent.
        Without DISPLAY the framework would try ":0.0" by itself, where a desktop or another
        job may well have a server. */
    juce::String displayWithoutAServer()
    {
        for (int number = 4000;; ++number)
            if (! juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists()
                && ! juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
                return ":" + juce::String (number);
    }

    ::testing::AssertionResult describeEnd (int status)
    {
        // The signal case comes first because WEXITSTATUS means something only for a process that
        // exited by itself.
        if (WIFSIGNALED (status))
            return ::testing::AssertionFailure() << "the program was ended by signal " << WTERMSIG (status) << " (" << ::strsignal (WTERMSIG (status)) << ")";
        if (WEXITSTATUS (status) != 0)
            return ::testing::AssertionFailure() << "the program exited with status " << WEXITSTATUS (status);
        return ::testing::AssertionSuccess();
    }
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        // The condition gets one last try after the deadline, so one that came true during the
        // final sleep still counts. The time is checked only between calls, so a slow condition
        // can overrun the timeout.
        if (juce::Time::getMillisecondCounter() > deadline)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return true;
}

juce::String run (const juce::String& commandLine)
{
    juce::ChildProcess process;
    // timeout ends the tool after 10 s and kills it 2 s later if it is still there. No shell is
    // involved, so pipes and redirections in the command line do not work.
    if (! process.start ("timeout -k 2 10 " + commandLine))
        return {};
    // A screen grab holds the display while it waits for the window's events, and can
    // wait forever when the window changes meanwhile: every process on that display
    // then stalls. Give up on it and let the caller retry.
    if (! process.waitForProcessToFinish (10000))
    {
        process.kill();
        return {};
    }
    return process.readAllProcessOutput();
}

bool jackClientNameIsFree()
{
    return waitFor ([] { return jackPorts ("Quillfen:").isEmpty(); }, 20000);
}

//==============================================================================
ApplicationProcess::ApplicationProcess (bool withDisplay) : display (withDisplay)
{
    home = juce::File::createTempFile ("quillfen-run-home");
    // createTempFile() only picks an unused name; the folder itself is made here.
    home.createDirectory();
    settingsFile = home.getChildFile (".config/Quillfen/Quillfen.settings");
}

ApplicationProcess::~ApplicationProcess()
{
    // waitpid() returns 0 only while the child still runs. A child that has just ended is reaped
    // by this call, and one that is killed by the second call below.
    if (pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
    if (! keepHome)
        home.deleteRecursively();
}

void ApplicationProcess::writeSettings (const std::function<void (juce::PropertiesFile&)>& fill)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    settingsFile.getParentDirectory().createDirectory();
    juce::PropertiesFile file (settingsFile, options);
    fill (file);
    file.saveIfNeeded();
}

bool ApplicationProcess::start()
{
    // Forgets the end of an earlier run, which waitForNormalExit() would otherwise report when pid
    // is 0.
    exitStatus = -1;
    juce::String path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    if (fakeOpener)
    {
        const auto bin = home.getChildFile ("bin");
        bin.createDirectory();
        const auto opener = bin.getChildFile ("xdg-open");
        opener.replaceWithText ("#!/bin/sh\necho \"$@\" >> \"" + home.getChildFile ("opened.txt").getFullPathName() + "\"\n");
        opener.setExecutePermission (true);
        path = bin.getFullPathName() + ":" + path;
    }

    std::vector<std::string> environment;
    // The preload list below puts other libraries ahead of the sanitizer's runtime, which by
    // default refuses to start in that order. An existing ASAN_OPTIONS is extended in the loop
    // instead, so its other settings stay.
    if (::getenv ("ASAN_OPTIONS") == nullptr)
        environment.push_back ("ASAN_OPTIONS=verify_asan_link_order=0");
    // HOME, PATH and LD_PRELOAD are left out because they are set anew below. QUILLFEN_UI_STATE is
    // dropped so that the child writes a state file only when this object names one.
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String text (*entry);
        if (text.startsWith ("ASAN_OPTIONS="))
            environment.push_back ((text + ":verify_asan_link_order=0").toStdString());
        else if (! text.startsWith ("HOME=") && ! text.startsWith ("LD_PRELOAD=") && ! text.startsWith ("PATH=")
                 && ! text.startsWith ("QUILLFEN_UI_STATE=")
                 && ! (text.startsWith ("DISPLAY=") && ! display))
            environment.emplace_back (*entry);
    }
    environment.push_back ("HOME=" + home.getFullPathName().toStdString());
    environment.push_back ("PATH=" + path.toStdString());
    if (uiStateFile != juce::File())
        environment.push_back ("QUILLFEN_UI_STATE=" + uiStateFile.getFullPathName().toStdString());
    if (! display)
        environment.push_back ("DISPLAY=" + displayWithoutAServer().toStdString());
    // The framework unloads the X11 libraries at exit, after which a leak checker in a
    // sanitizer build cannot tell what they allocated; preloaded libraries stay loaded.
    environment.push_back ("LD_PRELOAD=libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrandr.so.2 libXrender.so.1");
    // The pointers lead into the strings of environment, so they are taken only after its last
    // push_back: growing the vector could move the characters.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);
    std::string program = QUILLFEN_TEST_APPLICATION;
    char* argv[] = { program.data(), nullptr };
    // posix_spawn() returns an error number, so 0 is success. The program is started directly,
    // without a shell or timeout around it, so pid is the one its window reports and the one that
    // signals reach.
    return ::posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
}

juce::String ApplicationProcess::findWindow() const
{
    // In a line such as 0x1400003 "Quillfen": ("a" "b") 1360x930+0+0, the number after the first
    // closing bracket is the width, 1360; a 1x1 helper window gives 1 and is passed over.
    for (const auto& line : juce::StringArray::fromLines (run ("xwininfo -root -tree")))
        if (line.contains ("\"Quillfen\"") && line.fromFirstOccurrenceOf (")", false, false).trim().getIntValue() > 100)
        {
            const auto id = line.trim().upToFirstOccurrenceOf (" ", false, false);
            // "_NET_WM_PID(CARDINAL) = 1234"
            if (run ("xprop -id " + id + " _NET_WM_PID").fromFirstOccurrenceOf ("=", false, false).trim().getIntValue() == pid
                && run ("xwininfo -id " + id).contains ("IsViewable"))
                return id;
        }
    return {};
}

::testing::AssertionResult ApplicationProcess::interruptAndWait()
{
    // kill() with pid 0 would interrupt the tests' whole process group, and pid is 0 before a
    // start and after the child is reaped.
    if (pid <= 0)
        return ::testing::AssertionFailure() << "the program is not running";
    ::kill (pid, SIGINT);
    return waitForNormalExit (20000);
}

::testing::AssertionResult ApplicationProcess::waitForNormalExit (int timeoutMs)
{
    // With no pid, exitStatus tells the cases apart: it is −1 until a child has been reaped, so a
    // program whose end isRunning() already noticed is still described.
    if (pid <= 0)
        return exitStatus >= 0 ? describeEnd (exitStatus) : ::testing::AssertionFailure() << "the program was not started";
    if (! waitFor ([&] { return ! isRunning(); }, timeoutMs))
        return ::testing::AssertionFailure() << "the program did not end within " << timeoutMs / 1000 << " s";
    return describeEnd (exitStatus);
}

bool ApplicationProcess::isRunning()
{
    if (pid <= 0)
        return false;
    int status = 0;
    // With WNOHANG the call returns at once, and gives pid only when the child has ended.
    if (::waitpid (pid, &status, WNOHANG) != pid)
        return true;
    // A child's status can be collected only once, so it is kept here. Clearing pid stops later
    // calls and the destructor from signalling a number the system may have given to another
    // process.
    exitStatus = status;
    pid = 0;
    return false;
}

std::unique_ptr<juce::XmlElement> ApplicationProcess::settings() const
{
    return juce::XmlDocument::parse (settingsFile);
}

//==============================================================================
juce::var ApplicationProcess::readState() const
{
    juce::var parsed;
    // A file that is absent or does not parse gives a void var, which stateWhere() takes as a
    // reason to poll again.
    if (! juce::JSON::parse (uiStateFile.loadFileAsString(), parsed).wasOk() || ! parsed.isObject())
        return {};
    return parsed;
}

bool ApplicationProcess::stateWhere (const std::function<bool (const juce::var&)>& holds, int timeoutMs)
{
    return waitFor ([&]
    {
        auto parsed = readState();
        if (! parsed.isObject())
            return false;
        // Stored before the test, so after a timeout state still shows the last readable content
        // for the failure message. An unreadable file leaves the previous state in place.
        state = parsed;
        return holds (state);
    }, timeoutMs);
}

juce::String ApplicationProcess::clickAt (const juce::var& bounds, int button)
{
    // A control that the last state does not list arrives here as a void var.
    if (! bounds.isArray() || bounds.size() != 4)
        return "no bounds";
    // Bounds of 100, 40, 50, 21 give the point 125, 50, as the halves are rounded down.
    const int x = (int) bounds[0] + (int) bounds[2] / 2, y = (int) bounds[1] + (int) bounds[3] / 2;
    return run ("xdotool mousemove --sync " + juce::String (x) + " " + juce::String (y) + " click " + juce::String (button));
}

juce::String ApplicationProcess::click (const juce::String& path, int button)
{
    // The position is as old as the last stateWhere(), so wait for the control to appear in the
    // state before clicking it.
    return clickAt (state["bounds"][juce::Identifier (path)], button);
}

juce::String ApplicationProcess::keys (const juce::String& names)
{
    return run ("xdotool key --delay 60 " + names);
}

bool ApplicationProcess::requestClose (const juce::String& windowId) const
{
    auto* connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        return false;
    // Base 0 lets strtoul() read the 0x prefix of the ids that findWindow() returns.
    const auto window = (Window) std::strtoul (windowId.toRawUTF8(), nullptr, 0);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (connection, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the server sends the event to the client that created the window. A true
    // result means only that it was sent, not that the window closed.
    const bool sent = XSendEvent (connection, window, False, NoEventMask, &event) != 0;
    XSync (connection, False);
    XCloseDisplay (connection);
    return sent;
}

juce::Image ApplicationProcess::grabEditor (const juce::File& file) const
{
    const auto editor = state["editor"];
    if (! editor.isArray() || editor.size() != 4)
        return {};
    // An earlier picture must go first, or a failed grab would return it as the new one.
    file.deleteFile();
    // An editor at 10, 30 of 1360 by 900 becomes the crop 1360x900+10+30, cut from the whole
    // screen, so anything covering the editor is in the picture too.
    run ("import -window root -crop " + juce::String ((int) editor[2]) + "x" + juce::String ((int) editor[3])
         + "+" + juce::String ((int) editor[0]) + "+" + juce::String ((int) editor[1]) + " +repage " + file.getFullPathName());
    return juce::ImageFileFormat::loadFrom (file);
}

//==============================================================================
WindowManagerAtoms::WindowManagerAtoms()
{
    auto* opened = XOpenDisplay (nullptr);
    if (opened == nullptr)
        return;
    // False makes the server create the atom when it does not exist yet. Construct this object
    // before starting the program, which looks the atoms up as it starts.
    XInternAtom (opened, "WM_PROTOCOLS", False);
    XInternAtom (opened, "WM_DELETE_WINDOW", False);
    XSync (opened, False);
    // Set last, so isValid() is true only once both atoms have been requested.
    connection = opened;
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (connection != nullptr)
        XCloseDisplay (static_cast<Display*> (connection));
}

} // namespace quillfen::test
