// The built application, run as its own process with HOME in a temporary folder, on the
// display the tests have (Xvfb under scripts/test) and the audio server they have.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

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

    juce::String run (const juce::String& commandLine)
    {
        juce::ChildProcess process;
        if (! process.start (commandLine))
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
}

TEST (ApplicationRun, FirstRunStoresItsSettingsAndShowsTheWindowAtItsSize)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

    const auto home = juce::File::createTempFile ("quillfen-run-home");
    ASSERT_TRUE (home.createDirectory());
    const auto settingsFile = home.getChildFile (".config/Quillfen/Quillfen.settings");
    const auto screenshot = home.getChildFile ("window.png");

    // A child with its own HOME.
    std::vector<std::string> environment;
    if (::getenv ("ASAN_OPTIONS") == nullptr)
        environment.push_back ("ASAN_OPTIONS=verify_asan_link_order=0");
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const juce::String text (*entry);
        if (text.startsWith ("ASAN_OPTIONS="))
            environment.push_back ((text + ":verify_asan_link_order=0").toStdString());
        else if (! text.startsWith ("HOME=") && ! text.startsWith ("LD_PRELOAD="))
            environment.emplace_back (*entry);
    }
    environment.push_back ("HOME=" + home.getFullPathName().toStdString());
    // The framework unloads the X11 libraries at exit, after which a leak checker in a
    // sanitizer build cannot tell what they allocated; preloaded libraries stay loaded.
    environment.push_back ("LD_PRELOAD=libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrandr.so.2 libXrender.so.1");
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);
    std::string program = QUILLFEN_TEST_APPLICATION;
    char* argv[] = { program.data(), nullptr };
    pid_t pid = 0;
    ASSERT_EQ (::posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // The window maps once the editor is built; grab the top-level window named Quillfen
    // at a real size, retrying while it is not yet viewable (a loaded machine is slow).
    juce::Image image;
    juce::String windowId, grabbed;
    waitFor ([&]
    {
        for (const auto& line : juce::StringArray::fromLines (run ("xwininfo -root -tree")))
            if (line.contains ("\"Quillfen\"") && line.fromFirstOccurrenceOf (")", false, false).trim().getIntValue() > 100)
                windowId = line.trim().upToFirstOccurrenceOf (" ", false, false);
        if (windowId.isEmpty())
            return false;
        grabbed = run ("import -window " + windowId + " " + screenshot.getFullPathName());
        image = juce::ImageFileFormat::loadFrom (screenshot);
        return image.isValid();
    }, 30000);

    EXPECT_TRUE (image.isValid()) << windowId << ": " << grabbed;
    // The editor is 1360 x 900; the window adds its title bar above it and a thin border.
    EXPECT_GE (image.getWidth(), 1360);
    EXPECT_LE (image.getWidth(), 1370);
    EXPECT_GT (image.getHeight(), 900);
    EXPECT_LT (image.getHeight(), 960);

    // An interrupt ends the message loop; the normal shutdown writes the settings.
    ::kill (pid, SIGINT);
    int status = 0;
    EXPECT_TRUE (waitFor ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 20000));
    EXPECT_TRUE (WIFEXITED (status)) << status;

    auto xml = juce::XmlDocument::parse (settingsFile);
    ASSERT_NE (xml, nullptr) << settingsFile.getFullPathName();
    const auto value = [&] (const char* key) -> juce::XmlElement*
    {
        return xml->getChildByAttribute ("name", key);
    };
    ASSERT_NE (value ("shouldMuteInput"), nullptr);
    EXPECT_EQ (value ("shouldMuteInput")->getStringAttribute ("val"), "0");
    EXPECT_NE (value ("windowX"), nullptr);
    EXPECT_NE (value ("windowY"), nullptr);
    EXPECT_NE (value ("filterState"), nullptr);
    EXPECT_EQ (value ("lastStateFile"), nullptr);

    if (auto* audio = value ("audioSetup"))
    {
        if (auto* setup = audio->getChildByName ("DEVICESETUP"))
        {
            EXPECT_TRUE (setup->getStringAttribute ("audioInputDeviceName").isEmpty());
        }
    }

    home.deleteRecursively();
}
