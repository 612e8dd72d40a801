// The built application, run as its own process with HOME in a temporary folder, on the
// display the tests have (Xvfb under scripts/test) and the audio server they have.
#include "app/JackShellSupport.h"
#include "batch/BatchQcWorkspace.h"
#include "support/processor/ProcessorHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>


#include <csignal>
#include <cstring>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using quillfen::test::jackPorts;
using quillfen::test::jackServerConfigured;

namespace
{
    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return condition();
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return true;
    }

    /** Runs a helper tool and returns its output; a tool that hangs (an X server busy with
        other tests) is ended after ten seconds so the test fails instead of waiting. */
    juce::String run (const juce::String& commandLine)
    {
        juce::ChildProcess process;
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

    /** Waits until no client named Quillfen is left on the JACK server: an application of
        an earlier test may still be leaving it. Once it is gone, and while the caller holds
        the turn, the client of that name is the application the caller starts. */
    bool jackClientNameIsFree()
    {
        return waitFor ([] { return jackPorts ("Quillfen:").isEmpty(); }, 20000);
    }

    /** The application run with its own HOME (a fresh temporary folder), on the display the
        tests have or on one where no X server listens. */
    struct ApplicationProcess
    {
        explicit ApplicationProcess (bool withDisplay = true) : display (withDisplay)
        {
            home = juce::File::createTempFile ("quillfen-run-home");
            home.createDirectory();
            settingsFile = home.getChildFile (".config/Quillfen/Quillfen.settings");
        }

        ~ApplicationProcess()
        {
            if (pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
            home.deleteRecursively();
        }

        /** Writes a settings file for the run to find. */
        void writeSettings (const std::function<void (juce::PropertiesFile&)>& fill)
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            settingsFile.getParentDirectory().createDirectory();
            juce::PropertiesFile file (settingsFile, options);
            fill (file);
            file.saveIfNeeded();
        }

        bool start()
        {
            std::vector<std::string> environment;
            if (::getenv ("ASAN_OPTIONS") == nullptr)
                environment.push_back ("ASAN_OPTIONS=verify_asan_link_order=0");
            for (char** entry = environ; *entry != nullptr; ++entry)
            {
                const juce::String text (*entry);
                if (text.startsWith ("ASAN_OPTIONS="))
                    environment.push_back ((text + ":verify_asan_link_order=0").toStdString());
                else if (! text.startsWith ("HOME=") && ! text.startsWith ("LD_PRELOAD=")
                         && ! (text.startsWith ("DISPLAY=") && ! display))
                    environment.emplace_back (*entry);
            }
            environment.push_back ("HOME=" + home.getFullPathName().toStdString());
            if (! display)
                environment.push_back ("DISPLAY=" + displayWithoutAServer().toStdString());
            // The framework unloads the X11 libraries at exit, after which a leak checker in a
            // sanitizer build cannot tell what they allocated; preloaded libraries stay loaded.
            environment.push_back ("LD_PRELOAD=libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrandr.so.2 libXrender.so.1");
            std::vector<char*> envp;
            for (auto& entry : environment)
                envp.push_back (entry.data());
            envp.push_back (nullptr);
            std::string program = QUILLFEN_TEST_APPLICATION;
            char* argv[] = { program.data(), nullptr };
            return ::posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
        }

        /** The id of this process's top-level window named Quillfen once it is shown at a
            real size: another test's application may show a window of the same name on the
            display, and this one exists, unmapped and sized, while the program still starts. */
        juce::String findWindow() const
        {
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

        /** An interrupt ends the message loop; the normal shutdown writes the settings.
            Succeeds when the program exited normally in time, and says how it ended
            otherwise. */
        ::testing::AssertionResult interruptAndWait()
        {
            ::kill (pid, SIGINT);
            int status = 0;
            const bool ended = waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 20000);
            if (! ended)
                return ::testing::AssertionFailure() << "the program did not end within 20 s of the interrupt";
            pid = 0;
            if (WIFSIGNALED (status))
                return ::testing::AssertionFailure() << "the program was ended by signal " << WTERMSIG (status) << " (" << ::strsignal (WTERMSIG (status)) << ")";
            if (WEXITSTATUS (status) != 0)
                return ::testing::AssertionFailure() << "the program exited with status " << WEXITSTATUS (status);
            return ::testing::AssertionSuccess();
        }

        std::unique_ptr<juce::XmlElement> settings() const { return juce::XmlDocument::parse (settingsFile); }

        bool display;
        juce::File home, settingsFile;
        pid_t pid = 0;
    };

    juce::XmlElement* valueOf (juce::XmlElement& settings, const char* key)
    {
        return settings.getChildByAttribute ("name", key);
    }

#define QUILLFEN_NEEDS_DISPLAY()                                                                      \
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())                          \
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb"

// The turn is held for the whole test, and the application starts only once no other
// client named Quillfen is left: the JACK client of that name is then its own.
#define QUILLFEN_NEEDS_JACK()                                                                         \
    if (! jackServerConfigured())                                                                     \
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set: scripts/test starts the dummy server";      \
    quillfen::test::JackServerTurn turn;                                                              \
    ASSERT_TRUE (turn.isHeld());                                                                      \
    ASSERT_TRUE (jackClientNameIsFree()) << jackPorts ("Quillfen").joinIntoString (" ")
}

TEST (ApplicationRun, FirstRunStoresItsSettingsAndShowsTheWindowAtItsSize)
{
    QUILLFEN_NEEDS_DISPLAY();
    // The first run opens the default device, which may be the JACK server's.
    std::unique_ptr<quillfen::test::JackServerTurn> turn;
    if (jackServerConfigured())
    {
        turn = std::make_unique<quillfen::test::JackServerTurn>();
        ASSERT_TRUE (turn->isHeld());
        ASSERT_TRUE (jackClientNameIsFree()) << jackPorts ("Quillfen").joinIntoString (" ");
    }

    ApplicationProcess app;
    const auto screenshot = app.home.getChildFile ("window.png");
    ASSERT_TRUE (app.start());

    // The window maps once the editor is built; grab it at a real size, retrying while it
    // is not yet viewable or not yet painted (a loaded machine is slow). Title bar, margin
    // and panels may share dark colours, but a painted editor shows many colours down one
    // column where an unpainted window shows one or two.
    juce::Image image;
    juce::String windowId, grabbed;
    const auto painted = [&]
    {
        if (! image.isValid() || image.getHeight() <= 100)
            return false;
        std::set<juce::uint32> colours;
        for (int y = 0; y < image.getHeight(); ++y)
            colours.insert (image.getPixelAt (image.getWidth() / 4, y).getARGB());
        return colours.size() > 4;
    };
    waitFor ([&]
    {
        windowId = app.findWindow();
        if (windowId.isEmpty())
            return false;
        grabbed = run ("import -window " + windowId + " " + screenshot.getFullPathName());
        image = juce::ImageFileFormat::loadFrom (screenshot);
        return painted();
    }, 30000);

    EXPECT_TRUE (painted()) << windowId << ": " << grabbed;
    // The editor is 1360 x 900; the window adds its title bar above it and a thin border.
    EXPECT_GE (image.getWidth(), 1360);
    EXPECT_LE (image.getWidth(), 1370);
    EXPECT_GT (image.getHeight(), 900);
    EXPECT_LT (image.getHeight(), 960);

    ASSERT_TRUE (app.interruptAndWait());

    auto xml = app.settings();
    ASSERT_NE (xml, nullptr) << app.settingsFile.getFullPathName();
    ASSERT_NE (valueOf (*xml, "shouldMuteInput"), nullptr);
    EXPECT_EQ (valueOf (*xml, "shouldMuteInput")->getStringAttribute ("val"), "0");
    ASSERT_NE (valueOf (*xml, "windowX"), nullptr);
    ASSERT_NE (valueOf (*xml, "windowY"), nullptr);
    // With no stored position the window opens centred on the display. The grab holds the
    // resizable window's frame, which the stored position may or may not count.
    const auto root = run ("xwininfo -root");
    const auto rootSize = [&] (const char* label) { return root.fromFirstOccurrenceOf (label, false, false).trim().getIntValue(); };
    const int frame = (image.getWidth() - 1360) / 2;
    EXPECT_NEAR (valueOf (*xml, "windowX")->getIntAttribute ("val"), (rootSize ("Width:") - image.getWidth()) / 2, frame + 2);
    EXPECT_NEAR (valueOf (*xml, "windowY")->getIntAttribute ("val"), (rootSize ("Height:") - image.getHeight()) / 2, frame + 2);
    EXPECT_NE (valueOf (*xml, "filterState"), nullptr);
    EXPECT_EQ (valueOf (*xml, "lastStateFile"), nullptr);
    EXPECT_EQ (valueOf (*xml, "preferredLiveInputDevice"), nullptr);

    if (auto* audio = valueOf (*xml, "audioSetup"))
    {
        if (auto* setup = audio->getChildByName ("DEVICESETUP"))
        {
            EXPECT_TRUE (setup->getStringAttribute ("audioInputDeviceName").isEmpty());
        }
    }
}

TEST (ApplicationRun, SavedInputIsClosedAtStartUpAndNotStoredAgain)
{
    QUILLFEN_NEEDS_DISPLAY();
    QUILLFEN_NEEDS_JACK();

    ApplicationProcess app;
    app.writeSettings ([] (juce::PropertiesFile& file)
    {
        file.setValue ("audioSetup", quillfen::test::jackSystemSetup (true).get());
        file.setValue ("shouldMuteInput", true);
    });
    ASSERT_TRUE (app.start());

    // The policy has run once the window is shown: the output ports only. The client of
    // that name is this program's while the test holds the turn.
    EXPECT_TRUE (waitFor ([&] { return app.findWindow().isNotEmpty(); }, 30000));
    EXPECT_TRUE (waitFor ([&] { return jackPorts ("Quillfen:out").size() == 2; }, 10000))
        << jackPorts ("Quillfen").joinIntoString (" ");
    EXPECT_TRUE (jackPorts ("Quillfen:in").isEmpty()) << jackPorts ("Quillfen").joinIntoString (" ");

    ASSERT_TRUE (app.interruptAndWait());
    auto xml = app.settings();
    ASSERT_NE (xml, nullptr);
    auto* audio = valueOf (*xml, "audioSetup");
    ASSERT_NE (audio, nullptr);
    auto* setup = audio->getChildByName ("DEVICESETUP");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_TRUE (setup->getStringAttribute ("audioInputDeviceName").isEmpty());
    ASSERT_NE (valueOf (*xml, "shouldMuteInput"), nullptr);
    EXPECT_EQ (valueOf (*xml, "shouldMuteInput")->getStringAttribute ("val"), "0");
}

TEST (ApplicationRun, InterruptedWhileStartingItEndsNormallyAndKeepsItsSettings)
{
    QUILLFEN_NEEDS_DISPLAY();
    QUILLFEN_NEEDS_JACK();

    ApplicationProcess app;
    app.writeSettings ([] (juce::PropertiesFile& file)
    {
        file.setValue ("audioSetup", quillfen::test::jackSystemSetup (true).get());
    });
    ASSERT_TRUE (app.start());

    // The device opens long before the editor is built and the window shown: the interrupt
    // arrives while the program still starts.
    EXPECT_TRUE (waitFor ([&] { return jackPorts ("Quillfen:out").size() == 2; }, 30000))
        << jackPorts ("Quillfen").joinIntoString (" ");
    EXPECT_TRUE (jackPorts ("Quillfen:in").isEmpty()) << "the stored input never opens";
    ASSERT_TRUE (app.interruptAndWait());

    auto xml = app.settings();
    ASSERT_NE (xml, nullptr);
    auto* audio = valueOf (*xml, "audioSetup");
    ASSERT_NE (audio, nullptr);
    auto* setup = audio->getChildByName ("DEVICESETUP");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_TRUE (setup->getStringAttribute ("audioInputDeviceName").isEmpty());
    EXPECT_NE (valueOf (*xml, "filterState"), nullptr);
}

TEST (ApplicationRun, WithoutADisplayOnlyTheHolderRunsAndItsStateIsSaved)
{
    QUILLFEN_NEEDS_JACK();

    ApplicationProcess app (false);
    app.writeSettings ([] (juce::PropertiesFile& file) { file.setValue ("audioSetup", quillfen::test::jackSystemSetup (false).get()); });
    ASSERT_TRUE (app.start());

    EXPECT_TRUE (waitFor ([&] { return jackPorts ("Quillfen:out").size() == 2; }, 30000))
        << jackPorts ("Quillfen").joinIntoString (" ");
    ASSERT_TRUE (app.interruptAndWait());

    auto xml = app.settings();
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (valueOf (*xml, "filterState"), nullptr);
    EXPECT_NE (valueOf (*xml, "audioSetup"), nullptr);
    EXPECT_EQ (valueOf (*xml, "windowX"), nullptr) << "no window was built";
}

TEST (ApplicationRun, TheBatchWorkspaceShowsInTheWindowStateFile)
{
    QUILLFEN_NEEDS_DISPLAY();
    std::unique_ptr<quillfen::test::JackServerTurn> turn;
    if (jackServerConfigured())
    {
        turn = std::make_unique<quillfen::test::JackServerTurn>();
        ASSERT_TRUE (turn->isHeld());
        ASSERT_TRUE (jackClientNameIsFree()) << jackPorts ("Quillfen").joinIntoString (" ");
    }

    ApplicationProcess app;
    // A stored batch of one track, in the file the window's workspace restores from.
    const auto master = app.home.getChildFile ("Master.wav");
    ASSERT_TRUE (master.replaceWithText ("stands in for a master"));
    {
        BatchQcWorkspace stored (nullptr, app.settingsFile.getSiblingFile ("Quillfen-BatchQC-DesignTest.json"));
        app.settingsFile.getParentDirectory().createDirectory();
        stored.addEntry (master, "PASS", "TRUE PEAK   PASS");
        stored.saveBatch();
        ASSERT_TRUE (stored.batchFile.existsAsFile());
    }

    const auto stateFile = app.home.getChildFile ("ui-state.json");
    ::setenv ("QUILLFEN_UI_STATE", stateFile.getFullPathName().toRawUTF8(), 1);
    const bool started = app.start();
    ::unsetenv ("QUILLFEN_UI_STATE");
    ASSERT_TRUE (started);

    juce::var root;
    const auto stateWhere = [&] (const std::function<bool (const juce::var&)>& holds)
    {
        return waitFor ([&]
        {
            juce::var parsed;
            if (! juce::JSON::parse (stateFile.loadFileAsString(), parsed).wasOk() || ! parsed.isObject())
                return false;
            root = parsed;
            return holds (root);
        }, 30000);
    };
    const auto centreOf = [] (const juce::var& bounds)
    {
        return juce::String ((int) bounds[0] + (int) bounds[2] / 2) + " " + juce::String ((int) bounds[1] + (int) bounds[3] / 2);
    };
    const auto click = [&] (const juce::String& control)
    {
        return run ("xdotool mousemove --sync " + centreOf (root["bounds"][juce::Identifier (control)]) + " click 1");
    };

    // DELIVERY, then BATCH on its scope bar, as the engineer clicks them.
    ASSERT_TRUE (stateWhere ([] (const juce::var& r) { return r["bounds"].hasProperty ("analysisSurface.viewSelector.4"); }));
    click ("analysisSurface.viewSelector.4");
    ASSERT_TRUE (stateWhere ([] (const juce::var& r) { return r["bounds"].hasProperty ("deliveryScopeBar.2"); }))
        << juce::JSON::toString (root["state"]);
    click ("deliveryScopeBar.2");
    ASSERT_TRUE (stateWhere ([] (const juce::var& r) { return r["state"]["batchWorkspace"] == "visible"; }))
        << juce::JSON::toString (root["state"]);

    const auto batch = root["state"]["batch"];
    EXPECT_EQ (batch["face"].toString(), "overview");
    ASSERT_EQ (batch["entries"].size(), 1);
    EXPECT_EQ (batch["entries"][0]["path"].toString(), master.getFullPathName());
    EXPECT_FALSE (batch["entries"][0]["verdict"].toString().isEmpty());
    EXPECT_FALSE ((bool) batch["scanning"]);
    EXPECT_EQ (batch["aac"].toString(), "none");
    EXPECT_FALSE (batch["status"].toString().isEmpty());

    // The workspace's visible controls lie inside the window's editor.
    const auto editor = root["editor"];
    const juce::Rectangle<int> editorArea ((int) editor[0], (int) editor[1], (int) editor[2], (int) editor[3]);
    int controls = 0;
    for (const auto& property : root["bounds"].getDynamicObject()->getProperties())
        if (property.name.toString().startsWith ("batchQcWorkspace."))
        {
            const auto& b = property.value;
            EXPECT_TRUE (editorArea.contains (juce::Rectangle<int> ((int) b[0], (int) b[1], (int) b[2], (int) b[3])))
                << property.name.toString();
            ++controls;
        }
    EXPECT_GT (controls, 3);
    EXPECT_TRUE (root["bounds"].hasProperty ("batchQcWorkspace.chooseFolderButton"));

    ASSERT_TRUE (app.interruptAndWait());
}
