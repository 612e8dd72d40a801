// The application shell on the JACK dummy server that scripts/test starts: the holder's
// audio path, live input end to end, the window's Options popup, the quit path with modal
// components open and the shutdown order.
#include "app/JackShellSupport.h"
#include "app/standalone/StandaloneApp.h"
#include "app/standalone/StandaloneHolder.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace StandaloneShellTests
{
namespace
{

using namespace quillfen::test;
using State = QuillfenAudioProcessor::LiveInputState;

namespace
{
    // Precondition: the holder's processor exists and is a QuillfenAudioProcessor, because the
    // cast's result is dereferenced at once. The reference points into the holder, so it must not
    // be used after the holder or its window has gone.
    QuillfenAudioProcessor& processorOf (juce::StandalonePluginHolder& holder)
    {
        return *dynamic_cast<QuillfenAudioProcessor*> (holder.processor.get());
    }

    // A missing device gives -1 rather than 0, so a test that expects 0 also proves that a device
    // is still open and merely has no inputs.
    int activeInputs (juce::AudioDeviceManager& devices)
    {
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : -1;
    }

    // Here too -1 stands for no device. Tests print this count when bothOutputsActive gives up,
    // which tells a closed device (-1) from ports that were never connected (0 or 1).
    int activeOutputs (juce::AudioDeviceManager& devices)
    {
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : -1;
    }

    /** The server reports port connections asynchronously, and the device counts a channel
        as active once its port is connected: wait for the message thread to hear of both. */
    bool bothOutputsActive (juce::AudioDeviceManager& devices)
    {
        return waitUntil ([&] { return activeOutputs (devices) == 2; });
    }

    /** Threads of this process named by the program (the names the framework gives them,
        cut to 15 characters by the system). */
    juce::StringArray programThreads()
    {
        juce::StringArray names;
        // Linux keeps one directory per live thread here, so a thread that has been joined is no
        // longer listed.
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            // The kernel ends the name with a newline, which trim removes.
            const auto name = task.getChildFile ("comm").loadFileAsString().trim();
            // Both prefixes fit within the 15 characters that survive the cut:
            // "KestovarUpdateCheck:quillfen" reads back as "KestovarUpdateC", which still starts
            // with the 14 characters tested here.
            if (name.startsWith ("Quillfen") || name.startsWith ("KestovarUpdate"))
                names.add (name);
        }
        return names;
    }

    // Returns the largest absolute sample over all channels, or -1 if the file can't be read or
    // holds fewer than 4800 samples (0.1 s at 48 kHz). A magnitude is never negative, so a
    // recording that failed can't pass for the silence the caller expects.
    float peakOf (const juce::File& recording)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (recording));
        if (reader == nullptr || reader->lengthInSamples < 4800)
            return -1.0f;
        juce::AudioBuffer<float> recorded ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&recorded, 0, (int) reader->lengthInSamples, 0, true, true);
        return recorded.getMagnitude (0, recorded.getNumSamples());
    }

// A macro and not a function, because GTEST_SKIP and ASSERT_TRUE return from the function they
// stand in, which has to be the test body. It also declares `turn` in the test's own scope:
// objects declared after it, such as the holder, window or app, are destroyed before the turn
// ends.
#define QUILLFEN_HOLDER_NEEDS_JACK()                                                                  \
    if (! jackServerConfigured())                                                                     \
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set: scripts/test starts the dummy server";      \
    JackServerTurn turn;                                                                              \
    ASSERT_TRUE (turn.isHeld())

// Tests that need both macros put this one first, so without a display they skip before asking for
// a turn on the server.
#define QUILLFEN_HOLDER_NEEDS_DISPLAY()                                                               \
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())                                \
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb"
}

// Two paths are watched at once: the tone must travel through the input ports into the processor's
// loudness meter, while a recorder on the output ports must hear nothing at all. The last part
// then switches the input off and checks what the holder stores when it is destroyed.
TEST (StandaloneHolderOnJack, LiveInputMeasuresAConnectedToneAndNothingReachesTheOutput)
{
    QUILLFEN_HOLDER_NEEDS_JACK();

    // Declared outside the inner block because the holder writes to it while being destroyed, and
    // the checks after the block read the result.
    juce::PropertySet settings;
    settings.setValue ("audioSetup", jackSystemSetup (false).get());
    settings.setValue ("preferredLiveInputDevice", "system");

    {
        auto holder = Quillfen::createStandaloneHolder (&settings);
        auto& processor = processorOf (*holder);
        auto& devices = holder->deviceManager;
        ASSERT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
        ASSERT_TRUE (bothOutputsActive (devices)) << activeOutputs (devices);
        EXPECT_EQ (activeInputs (devices), 0);

        // The processor plays through its own player, apart from the device's buffers.
        auto* routed = dynamic_cast<Quillfen::StandaloneHolder*> (holder.get());
        // Must hold before `routed` is dereferenced below.
        ASSERT_NE (routed, nullptr);
        EXPECT_EQ (holder->player.getCurrentProcessor(), nullptr);
        EXPECT_EQ (routed->getOutputPlayer().getPlayer().getCurrentProcessor(), &processor);

        // Works on the holder's device manager and processor, so it is declared after the holder
        // and thereby destroyed before it.
        Quillfen::LiveInputController liveInput (devices, processor, &settings);
        // The switch has to take effect before the call returns: the state, channel count and
        // device name are checked next without any waiting.
        processor.setLiveInputEnabled (true);
        ASSERT_EQ (processor.liveInputState.load(), State::running) << processor.liveInputHeadline << ": " << processor.liveInputDetail;
        EXPECT_EQ (processor.liveInputChannels.load(), 2);
        EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "system");
        const auto inputs = jackPorts ("Quillfen:in");
        const auto outputs = jackPorts ("Quillfen:out");
        // Exactly two of each: outputs[0] and outputs[1] are handed to the recorder below, and
        // each input is connected to the tone.
        ASSERT_EQ (inputs.size(), 2) << inputs.joinIntoString (" ");
        ASSERT_EQ (outputs.size(), 2) << outputs.joinIntoString (" ");

        // The dummy server's capture ports are silent: a beeping tone from another client.
        juce::ChildProcess metro;
        // 600 beats a minute is one beep every 100 ms, and each lasts 80 ms, so the 1000 Hz tone
        // sounds 80 % of the time. At amplitude 0.5 its mean square is about 0.125 x 0.8 = 0.1, or
        // -10 dB, far above the -40 LUFS waited for below. The final 0 asks for none of the
        // child's output.
        ASSERT_TRUE (metro.start (juce::StringArray { "jack_metro", "-n", "qfshelltone", "-b", "600", "-f", "1000", "-D", "80", "-A", "0.5" }, 0));
        // The client registers its port some time after the process starts, and the connections
        // below look the port up by name.
        EXPECT_TRUE (waitUntil ([] { return jackPorts ("qfshelltone").size() > 0; }));
        const auto recording = juce::File::createTempFile (".wav");
        juce::ChildProcess recorder;
        // Records the shell's two outputs for 2 seconds and is started before the tone is
        // connected. With 32-bit samples, even a leak too faint for 16 bits would leave a value
        // other than zero.
        ASSERT_TRUE (recorder.start (juce::StringArray { "jack_rec", "-f", recording.getFullPathName(), "-d", "2", "-b", "32",
                                                         outputs[0], outputs[1] }, 0));
        for (const auto& in : inputs)
            runCommand ({ "jack_connect", jackPorts ("qfshelltone")[0], in });

        // Momentary loudness is measured over a 400 ms window, so it climbs only after the tone
        // has been arriving for a while.
        EXPECT_TRUE (waitUntil ([&] { return processor.liveAnalyzer.loudness.getMomentaryLufs() > -40.0f; }, std::chrono::seconds (10)))
            << "momentary loudness stayed at " << processor.liveAnalyzer.loudness.getMomentaryLufs();

        // The recorder ends by itself after its 2 seconds, and only then is its file complete. The
        // tone is kept running until that point, since silence recorded after its end would prove
        // nothing.
        EXPECT_TRUE (waitUntil ([&] { return ! recorder.isRunning(); }, std::chrono::seconds (20)));
        metro.kill();
        metro.waitForProcessToFinish (5000);
        // Exact equality is intended: the output has to be digital silence, not just quiet. The -1
        // of an unusable recording fails here as well.
        EXPECT_EQ (peakOf (recording), 0.0f) << "the live input must never reach the output";
        recording.deleteFile();

        processor.setLiveInputEnabled (false);
        EXPECT_EQ (processor.liveInputState.load(), State::off);
        EXPECT_EQ (processor.liveInputChannels.load(), 0);
        // The expected value is 0 and not -1: switching the live input off closes the inputs but
        // leaves the device open for the output.
        EXPECT_EQ (activeInputs (devices), 0);
        EXPECT_TRUE (bothOutputsActive (devices)) << activeOutputs (devices);
        EXPECT_TRUE (jackPorts ("Quillfen:in").isEmpty());
        EXPECT_EQ (settings.getValue ("preferredLiveInputDevice"), "system") << "written only by a user's choice";
    }

    // The holder stores what the processor had: the real input, never muted.
    EXPECT_EQ (settings.getValue ("shouldMuteInput"), "0");
    // Readable only now that the inner block has destroyed the holder. The input name is empty
    // because the live input was switched off before that, while the preferred device is kept
    // under a key of its own.
    auto stored = storedDeviceSetup (settings);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_TRUE (stored->getStringAttribute ("audioInputDeviceName").isEmpty());
}

// Starts from settings that name an input and ask for muting. The holder must open the output
// alone, and replace the mute flag when it goes.
TEST (StandaloneHolderOnJack, SavedInputIsClosedAndTheOutputKept)
{
    QUILLFEN_HOLDER_NEEDS_JACK();

    juce::PropertySet settings;
    settings.setValue ("audioSetup", jackSystemSetup (true).get());
    // Set to true beforehand so that the "0" read at the end can only have been written by the
    // holder.
    settings.setValue ("shouldMuteInput", true);

    auto holder = Quillfen::createStandaloneHolder (&settings);
    auto& devices = holder->deviceManager;
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "system");
    EXPECT_TRUE (devices.getAudioDeviceSetup().inputDeviceName.isEmpty());
    EXPECT_TRUE (bothOutputsActive (devices)) << activeOutputs (devices);
    EXPECT_EQ (activeInputs (devices), 0);
    EXPECT_TRUE (jackPorts ("Quillfen:in").isEmpty());
    // Destroying the holder is what writes the settings. `devices` refers into it and must not be
    // used from here on.
    holder.reset();
    EXPECT_EQ (settings.getValue ("shouldMuteInput"), "0");
}

TEST (SessionWindowOptions, PopupOffersTheAudioSettingsAndHandsSessionIdsToTheHook)
{
    QUILLFEN_HOLDER_NEEDS_DISPLAY();
    QUILLFEN_HOLDER_NEEDS_JACK();

    juce::PropertySet settings;
    settings.setValue ("audioSetup", jackSystemSetup (false).get());
    // Built without the application around it, so no hook is set until the test sets one.
    Quillfen::SessionWindow window ("Quillfen", juce::Colours::black, &settings);
    EXPECT_EQ (window.getPluginHolder()->player.getCurrentProcessor(), nullptr);
    EXPECT_EQ (window.getOutputPlayer().getPlayer().getCurrentProcessor(), window.getAudioProcessor());
    EXPECT_NE (window.getContentComponent(), nullptr);

    // Hooks left empty: the audio settings entry, then a separator.
    {
        const auto menu = window.buildOptionsMenu();
        // The iterator walks `menu` itself, so the menu needs a name that outlives it. getItem may
        // be used only after next has returned true, hence the ASSERTs.
        juce::PopupMenu::MenuItemIterator items (menu);
        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().itemID, 1);
        EXPECT_EQ (items.getItem().text, "Audio/MIDI Settings...");
        EXPECT_TRUE (items.getItem().isEnabled);
        EXPECT_FALSE (items.getItem().isTicked);
        ASSERT_TRUE (items.next());
        EXPECT_TRUE (items.getItem().isSeparator);
    }

    // This manager serves the whole process, so the counts below also rely on no earlier test
    // having left a modal component open.
    auto* modal = juce::ModalComponentManager::getInstance();
    window.handleOptionsResult (0);
    window.handleOptionsResult (5);
    EXPECT_EQ (modal->getNumModalComponents(), 0) << "dismissed, or a session id with no hook: nothing runs";

    juce::Array<int> ran;
    window.onSessionMenuItem = [&] (int id) { ran.add (id); };
    // With the hook in place 0 still means dismissed and must not reach it as -1, while 2 arrives
    // as 1 and 7 as 6.
    window.handleOptionsResult (0);
    window.handleOptionsResult (2);
    window.handleOptionsResult (7);
    EXPECT_EQ (ran, juce::Array<int> ({ 1, 6 })) << "a popup id is its menu-bar id plus one";

    // Id 1 belongs to the window's own entry: it opens the dialog and is not passed to the hook as
    // 0, so `ran` keeps its two items.
    window.handleOptionsResult (1);
    EXPECT_EQ (modal->getNumModalComponents(), 1) << "the Audio/MIDI settings dialog";
    EXPECT_TRUE (ran.size() == 2);
    EXPECT_EQ (Quillfen::StandaloneApp::dismissModalComponents(), 1);
    EXPECT_EQ (modal->getNumModalComponents(), 0);
    // JUCE finishes a dismissed modal component from the message loop, so the loop runs briefly
    // while the window still exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// Shuts the application down while the live input is running, the case in which a wrong order
// would store the open input. The results are then read from the settings file on disk, not from
// memory.
TEST (StandaloneAppShutdown, ClosesTheLiveInputBeforeTheWindowSavesTheDeviceAndJoinsEveryThread)
{
    QUILLFEN_HOLDER_NEEDS_DISPLAY();
    QUILLFEN_HOLDER_NEEDS_JACK();

    // One shared object serves all its holders in the process, so what is set here before
    // initialise is what the app finds, and it outlives the app's shutdown.
    juce::SharedResourcePointer<QuillfenPreferences::ProductSettings> productSettings;
    auto* user = productSettings->getUserSettings();
    user->setValue ("audioSetup", jackSystemSetup (false).get());
    user->setValue ("preferredLiveInputDevice", "system");
    const auto file = user->getFile();

    auto app = std::make_unique<Quillfen::StandaloneApp>();
    app->initialise ({});
    auto* window = app->getSessionWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_NE (app->getLiveInput(), nullptr);
    // With a display the app runs in its window, and the holder for running without one stays
    // null.
    EXPECT_EQ (app->getHeadlessHolder(), nullptr);
    EXPECT_TRUE (window->isVisible());
    // Belongs to the window's holder, so it is not used after shutdown.
    auto& processor = processorOf (*window->getPluginHolder());
    EXPECT_EQ (processor.liveInputState.load(), State::off);

    processor.setLiveInputEnabled (true);
    ASSERT_EQ (processor.liveInputState.load(), State::running) << processor.liveInputHeadline;
    ASSERT_EQ (activeInputs (window->getDeviceManager()), 2);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // Only the shutdown call is timed, so a slow start can't use up the limit checked below.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    app->shutdown();
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;

    EXPECT_EQ (app->getSessionWindow(), nullptr);
    EXPECT_EQ (app->getLiveInput(), nullptr);
    // Every worker is asked to stop and joined: a thread killed by force is only ever
    // killed after its stop time-out, the shortest of which is 2000 ms.
    EXPECT_LT (took, 2000.0);
    // Looks at the whole process, so a matching thread left running by an earlier test would fail
    // this too.
    EXPECT_TRUE (programThreads().isEmpty()) << programThreads().joinIntoString (", ");

    // Written at once, without waiting for the save delay.
    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr) << file.getFullPathName();
    // JUCE's properties file has one element per key: a plain value sits in its "val" attribute,
    // an XML value is a child element, which is why the device setup is read differently from the
    // mute flag. A missing key gives null, so each element is asserted before it is dereferenced.
    const auto value = [&] (const char* key) { return xml->getChildByAttribute ("name", key); };
    ASSERT_NE (value ("audioSetup"), nullptr);
    auto* stored = value ("audioSetup")->getChildByName ("DEVICESETUP");
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_TRUE (stored->getStringAttribute ("audioInputDeviceName").isEmpty()) << "the live input closes before the device is saved";
    ASSERT_NE (value ("shouldMuteInput"), nullptr);
    EXPECT_EQ (value ("shouldMuteInput")->getStringAttribute ("val"), "0");
    EXPECT_NE (value ("windowX"), nullptr);
    EXPECT_NE (value ("windowY"), nullptr);
    EXPECT_NE (value ("filterState"), nullptr);
    // Closing the live input at shutdown must not erase the user's chosen device, although the
    // stored setup no longer names an input.
    ASSERT_NE (value ("preferredLiveInputDevice"), nullptr);
    EXPECT_EQ (value ("preferredLiveInputDevice")->getStringAttribute ("val"), "system");

    app.reset();
}

namespace
{
    /** Runs in a child process (the quit stops the message loop for good): opens the
        Audio/MIDI settings dialog and an alert above it, asks to quit, and reports what
        went wrong, if anything, as the exit status. */
    [[noreturn]] void quitWithModalComponentsOpen()
    {
        juce::StringArray failures;
        // Failures are collected as text because a gtest failure recorded in the child would not
        // reach the parent's results. The run goes on after one, so a single run reports them all.
        const auto expect = [&] (bool condition, const juce::String& what) { if (! condition) failures.add (what); };

        juce::SharedResourcePointer<QuillfenPreferences::ProductSettings> productSettings;
        auto* user = productSettings->getUserSettings();
        user->setValue ("audioSetup", jackSystemSetup (false).get());

        Quillfen::StandaloneApp app;
        app.initialise ({});
        auto* window = app.getSessionWindow();
        expect (window != nullptr, "no window");

        // `expect` does not stop the run, so the pointer has to be checked again before use.
        if (window != nullptr)
        {
            window->handleOptionsResult (1);
            // -1 is the result of neither button, so it is still there at the end if the callback
            // never ran. The callback holds a reference to this variable, which is why the message
            // loop below runs inside the same block.
            int alertResult = -1;
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Quillfen", "Still open at quit", "OK",
                                                "Cancel", nullptr,
                                                juce::ModalCallbackFunction::create ([&] (int result) { alertResult = result; }));
            auto* modal = juce::ModalComponentManager::getInstance();
            expect (modal->getNumModalComponents() == 2, "two modal components before the quit");
            // Removed so that finding the key again after the quit request proves that the request
            // saved the state.
            user->removeValue ("filterState");

            const auto asked = juce::Time::getMillisecondCounterHiRes();
            // The first request saves the state and dismisses both components before it returns,
            // but leaves the loop running. The actual quit comes from a later retry, delivered by
            // that loop.
            app.systemRequestedQuit();
            expect (modal->getNumModalComponents() == 0, "the modal components are dismissed at once");
            expect (user->containsKey ("filterState"), "the processor state is saved first");
            expect (! juce::MessageManager::getInstance()->hasStopMessageBeenSent(), "the loop stops only on the retry");

            // 20 seconds is only the upper limit: the loop returns as soon as the stop message
            // arrives. If the time runs out instead, the next check fails.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20000);
            const auto took = juce::Time::getMillisecondCounterHiRes() - asked;
            expect (juce::MessageManager::getInstance()->hasStopMessageBeenSent(), "the retried quit stops the loop");
            // Allows 5 ms for timer rounding: with a 100 ms retry, 96 ms passes and 90 ms fails.
            expect (took >= Quillfen::StandaloneApp::quitRetryMs - 5, "the retry waits 100 ms: " + juce::String (took));
            expect (alertResult == 0, "the alert was dismissed with result 0: " + juce::String (alertResult));
        }

        // Called by hand because _Exit below runs no destructors, so `app` is never destroyed.
        app.shutdown();
        expect (app.getSessionWindow() == nullptr, "shut down");

        for (const auto& failure : failures)
            std::cerr << failure << std::endl;
        // _Exit gives no promise to flush streams, so the messages must have been written by now.
        std::cerr.flush();
        // Straight out: the child's framework objects belong to the parent test binary's start-up.
        std::_Exit (failures.isEmpty() ? 0 : 1);
    }
}

TEST (StandaloneAppQuit, ModalComponentsOpenAtQuitAreDismissedAndTheQuitCompletesOnTheRetry)
{
    QUILLFEN_HOLDER_NEEDS_DISPLAY();
    QUILLFEN_HOLDER_NEEDS_JACK();
    // This style starts the test binary afresh and runs this test from its top in the child,
    // instead of continuing in a fork of a process that already has threads. Stopping the message
    // loop for good therefore leaves the parent's loop untouched.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (quitWithModalComponentsOpen(), ::testing::ExitedWithCode (0), "");
}

} // namespace
} // namespace StandaloneShellTests

#undef QUILLFEN_HOLDER_NEEDS_JACK
#undef QUILLFEN_HOLDER_NEEDS_DISPLAY
