// The live-input state machine on fake devices that open with or without inputs, gain or
// lose them, refuse them or drop the output.
#include "app/FakeDeviceType.h"
#include "app/LiveInputController.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace LiveInputControllerTests
{
namespace
{

using namespace quillfen::test;
using Quillfen::LiveInputController;
using State = QuillfenAudioProcessor::LiveInputState;
using Setup = juce::AudioDeviceManager::AudioDeviceSetup;

namespace
{
    // Runs the message loop for the full time, so that timers and the device manager's
    // asynchronous change messages are delivered; a plain sleep would hold them back.
    void pumpMessages (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // A setup without an input name. The default-channel flags are off so the manager takes these
    // masks as they stand: two outputs, no inputs.
    Setup outputOnly (const juce::String& output = "Built-in Output")
    {
        Setup setup;
        setup.outputDeviceName = output;
        setup.outputChannels.setRange (0, 2, true);
        setup.useDefaultOutputChannels = false;
        setup.useDefaultInputChannels = false;
        return setup;
    }

    // Holds one controller with all it works on. A test adjusts the behaviour, calls openOutput()
    // unless it wants no device, then build(). The controller is declared last so that it is
    // destroyed first: its end clears hooks on the processor, which must still exist.
    struct LiveInputFixture : ::testing::Test
    {
        LiveInputFixture()
        {
            settings.setValue ("unused", 0);
        }

        void openOutput (const juce::String& output = "Built-in Output")
        {
            if (devices.getCurrentAudioDeviceType().isEmpty())
                devices.setCurrentAudioDeviceType ("Fake", false);
            auto setup = outputOnly (output);
            ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
            pumpMessages (20);
        }

        // Loops must reset the old controller before calling this again. The assignment destroys
        // it only after the new one has been constructed, and its end could clear the hooks just
        // installed.
        void build() { controller = std::make_unique<LiveInputController> (devices, *processor, &settings); }

        int state() const { return processor->liveInputState.load(); }
        juce::String inputName() { return devices.getAudioDeviceSetup().inputDeviceName; }

        std::shared_ptr<FakeDeviceBehaviour> behaviour = std::make_shared<FakeDeviceBehaviour>();
        FakeDeviceManager devices { behaviour };
        std::unique_ptr<QuillfenAudioProcessor> processor = makeStandaloneProcessor();
        juce::PropertySet settings;
        std::unique_ptr<LiveInputController> controller;
    };
}

TEST (LiveInputNames, NormaliseDeviceNameDropsTrailingNumberingAndCase)
{
    // The rule in short: trim, lower the case, and drop a "#" with optional digits and spaces only
    // at the very end. So "A #1 B #2" loses just "#2", "#2 Studio" keeps its number, and "Mixer
    // #A" stays because a letter follows the sign.
    const struct { const char* name; const char* key; } cases[] = {
        { "Studio Interface #2", "studio interface" },
        { "studio interface", "studio interface" },
        { "  Studio Interface #3  ", "studio interface" },
        { "Studio Interface # 12 ", "studio interface" },
        { "Studio Interface #", "studio interface" },
        { "#2 Studio", "#2 studio" },
        { "Mixer #A", "mixer #a" },
        { "A #1 B #2", "a #1 b" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LiveInputController::normaliseDeviceName (c.name), juce::String (c.key)) << c.name;
}

TEST_F (LiveInputFixture, ConstructionInstallsHooksAndRatesAndLeavesTheStateOff)
{
    openOutput();
    build();
    EXPECT_EQ (state(), State::off);
    EXPECT_TRUE ((bool) processor->setLiveInputEnabled);
    EXPECT_TRUE ((bool) processor->switchDeviceSampleRate);
    EXPECT_EQ (processor->availableSampleRates, behaviour->rates);

    // The processor outlives the controller, so hooks left behind would call into a destroyed
    // object.
    controller.reset();
    EXPECT_FALSE ((bool) processor->setLiveInputEnabled);
    EXPECT_FALSE ((bool) processor->switchDeviceSampleRate);
}

TEST_F (LiveInputFixture, EnableWithoutAnOutputFailsAndChangesNothing)
{
    // No openOutput() here, so the manager has no device. The comparison with the earlier setup
    // shows that the failed attempt leaves nothing behind.
    build();
    const auto before = devices.getAudioDeviceSetup();
    processor->setLiveInputEnabled (true);

    EXPECT_EQ (state(), State::failed);
    EXPECT_EQ (processor->liveInputHeadline, "NO OUTPUT DEVICE OPEN");
    EXPECT_EQ (processor->liveInputDetail,
               "There is no audio output device open. Choose an output in Audio/MIDI Settings first -- live input is "
               "measured, not monitored, so it cannot restore one.");
    EXPECT_TRUE (devices.getAudioDeviceSetup() == before);
}

TEST_F (LiveInputFixture, NoInputDeviceListed)
{
    behaviour->inputNames.clear();
    openOutput();
    build();
    processor->setLiveInputEnabled (true);
    EXPECT_EQ (state(), State::noDevice);
    EXPECT_EQ (processor->liveInputHeadline, "NO INPUT DEVICE");
    EXPECT_EQ (processor->liveInputDetail, "No audio input device is available.");
}

TEST_F (LiveInputFixture, DefaultInputThatIsTheOutputDeviceAsksForAChoice)
{
    // Both names reduce to "built-in audio" once "#1" is dropped, so the only, and default, input
    // counts as the output device. The message quotes the output's name as listed.
    behaviour->inputNames = { "Built-in Audio #1" };
    behaviour->outputNames = { "Built-in Audio" };
    openOutput ("Built-in Audio");
    build();
    processor->setLiveInputEnabled (true);

    EXPECT_EQ (state(), State::chooseInput);
    EXPECT_EQ (processor->liveInputHeadline, "CHOOSE LIVE INPUT");
    EXPECT_EQ (processor->liveInputDetail,
               "Choose an input for live measurement. The system default input is the same device as your output "
               "(Built-in Audio), and using one device for both may switch it to a lower-quality mode -- so it is not "
               "chosen for you. Pick an input in Audio/MIDI Settings and it will be remembered.");
    EXPECT_TRUE (inputName().isEmpty());
}

TEST_F (LiveInputFixture, InputWithChannelsRunsAtOnceWithItsChannelCount)
{
    // The second round, with one channel, shows that the count comes from the open device and is
    // not fixed at two.
    for (int channels : { 2, 1 })
    {
        behaviour->inputChannelsPerDevice = channels;
        openOutput();
        build();
        processor->setLiveInputEnabled (true);

        EXPECT_EQ (state(), State::running) << channels;
        EXPECT_EQ (processor->liveInputChannels.load(), channels);
        EXPECT_TRUE (processor->liveInputHeadline.isEmpty());
        EXPECT_TRUE (processor->liveInputDetail.isEmpty());
        EXPECT_EQ (inputName(), "Built-in Microphone");

        // The controller's own opening is not a user's choice.
        pumpMessages (30);
        EXPECT_FALSE (settings.containsKey ("preferredLiveInputDevice"));

        const int generation = processor->liveSessionGeneration.load();
        processor->setLiveInputEnabled (false);
        EXPECT_EQ (state(), State::off);
        EXPECT_EQ (processor->liveInputChannels.load(), 0);
        EXPECT_TRUE (inputName().isEmpty());
        EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 0);
        EXPECT_GT (processor->liveSessionGeneration.load(), generation) << "leaving running resets the session";
        controller.reset();
    }
}

TEST_F (LiveInputFixture, DeviceErrorIsShownVerbatimAndTheSetupRolledBack)
{
    behaviour->refuseInputError = "The device refused: error -9986";
    openOutput();
    build();
    const auto before = devices.getAudioDeviceSetup();
    // FakeDevice::open() returns the text, the manager passes it on, and the controller shows it
    // unchanged. The refusal is still set during the rollback, which works because an output-only
    // setup requests no input channels.
    processor->setLiveInputEnabled (true);

    EXPECT_EQ (state(), State::failed);
    EXPECT_EQ (processor->liveInputHeadline, "INPUT DEVICE ERROR");
    EXPECT_EQ (processor->liveInputDetail, "The device refused: error -9986");
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, before.outputDeviceName);
    EXPECT_TRUE (inputName().isEmpty());
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
}

TEST_F (LiveInputFixture, InputThatWouldCloseTheOutputIsRefusedAndRolledBack)
{
    // With granted false no input channels appear either, which would otherwise start the
    // permission wait; the lost output has to win in both rounds.
    for (bool granted : { true, false })
    {
        behaviour->inputsGranted = granted;
        behaviour->inputClosesOutput = true;
        openOutput();
        build();
        processor->setLiveInputEnabled (true);

        EXPECT_EQ (state(), State::failed) << granted;
        EXPECT_EQ (processor->liveInputHeadline, "INPUT WOULD CLOSE THE OUTPUT");
        EXPECT_EQ (processor->liveInputDetail,
                   "Opening that input would have closed the output device, so it was not enabled. Choose a different "
                   "input in Audio/MIDI Settings.");
        EXPECT_TRUE (inputName().isEmpty());
        // Two channels although inputClosesOutput is still true: the fake hides its output only
        // while inputs are requested, so this shows the input was really let go.
        EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
        controller.reset();
    }
}

TEST_F (LiveInputFixture, PermissionWaitEndsRunningWhenChannelsAppear)
{
    behaviour->inputsGranted = false;
    openOutput();
    build();
    processor->setLiveInputEnabled (true);

    EXPECT_EQ (state(), State::awaitingPermission);
    EXPECT_EQ (processor->liveInputHeadline, "WAITING FOR MICROPHONE ACCESS");
    EXPECT_EQ (processor->liveInputDetail,
               "Waiting for microphone access. macOS is asking whether Quillfen may use the input; the request stays "
               "open until you answer.");

    pumpMessages (100);
    EXPECT_EQ (state(), State::awaitingPermission);

    // The fake reads this flag at each query, so the open device shows its channels without a new
    // enable call.
    behaviour->inputsGranted = true;
    EXPECT_TRUE (waitUntil ([&] { return state() == State::running; }, std::chrono::milliseconds (2000)));
    EXPECT_EQ (processor->liveInputChannels.load(), 2);
}

TEST_F (LiveInputFixture, PermissionWaitTimesOutWithTheOldSetupRestored)
{
    behaviour->inputsGranted = false;
    openOutput();
    build();
    // A member of the controller, so it can be set only after build(); 200 ms keeps the wait well
    // inside the 3000 ms limit below.
    controller->permissionTimeoutMs = 200;
    const auto before = devices.getAudioDeviceSetup();
    processor->setLiveInputEnabled (true);
    ASSERT_EQ (state(), State::awaitingPermission);
    // The input stays in the setup during the wait, so the final comparison with the old setup
    // proves a real rollback.
    EXPECT_EQ (inputName(), "Built-in Microphone");

    EXPECT_TRUE (waitUntil ([&] { return state() == State::failed; }, std::chrono::milliseconds (3000)));
    EXPECT_EQ (processor->liveInputHeadline, "NO MICROPHONE ACCESS");
    EXPECT_EQ (processor->liveInputDetail,
               "No input channels appeared. If macOS asked for microphone access, the answer may still be pending or "
               "may have been declined -- check System Settings > Privacy & Security > Microphone, then try again.");
    EXPECT_TRUE (devices.getAudioDeviceSetup() == before);
}

TEST_F (LiveInputFixture, DisableDuringThePermissionWaitStopsIt)
{
    behaviour->inputsGranted = false;
    openOutput();
    build();
    processor->setLiveInputEnabled (true);
    ASSERT_EQ (state(), State::awaitingPermission);

    processor->setLiveInputEnabled (false);
    EXPECT_EQ (state(), State::off);
    EXPECT_TRUE (inputName().isEmpty());

    // Access is granted only now, because a retry still scheduled would find channels and switch
    // to running. Two retry periods give it time to do so.
    behaviour->inputsGranted = true;
    pumpMessages (2 * LiveInputController::permissionRetryMs);
    EXPECT_EQ (state(), State::off);
}

TEST_F (LiveInputFixture, InputGoneWhileRunningFailsAndResetsTheLiveSession)
{
    openOutput();
    build();
    processor->setLiveInputEnabled (true);
    ASSERT_EQ (state(), State::running);
    pumpMessages (30);

    const int generation = processor->liveSessionGeneration.load();
    // The flag only empties the active input channels; the name stays listed. Nothing is sent by
    // itself, so the change has to be announced.
    behaviour->inputPresent = false;
    devices.fakeType()->announceChange();

    EXPECT_TRUE (waitUntil ([&] { return state() == State::failed; }, std::chrono::milliseconds (2000)));
    EXPECT_EQ (processor->liveInputHeadline, "INPUT DEVICE GONE");
    EXPECT_EQ (processor->liveInputDetail, "The live input device is no longer available.");
    EXPECT_GT (processor->liveSessionGeneration.load(), generation);
}

TEST_F (LiveInputFixture, UsersChoiceIsRememberedAndFoundUnderANewNumber)
{
    openOutput();
    build();

    // The user picks an input in the Audio/MIDI settings.
    auto chosen = devices.getAudioDeviceSetup();
    // Goes through the device manager and not the controller, which is what marks it as the user's
    // choice. The setup that came from outputOnly() has default channels off, so the input
    // channels are set by hand.
    chosen.inputDeviceName = "Studio Interface #2";
    chosen.inputChannels.setRange (0, 2, true);
    ASSERT_EQ (devices.setAudioDeviceSetup (chosen, true), juce::String());
    // The change message arrives asynchronously, so the stored name can be checked only after the
    // loop has run.
    pumpMessages (30);
    EXPECT_EQ (settings.getValue ("preferredLiveInputDevice"), "Studio Interface #2");

    processor->setLiveInputEnabled (false);
    pumpMessages (30);
    EXPECT_EQ (settings.getValue ("preferredLiveInputDevice"), "Studio Interface #2") << "clearing keeps the choice";

    for (const char* listedAs : { "Studio Interface", "Studio Interface #3" })
    {
        // Both listed names share the key "studio interface" with the stored "Studio Interface
        // #2". The microphone sits at the default index 0, so reaching the second entry shows that
        // the remembered choice was used.
        behaviour->inputNames = { "Built-in Microphone", listedAs };
        processor->setLiveInputEnabled (true);
        EXPECT_EQ (state(), State::running) << listedAs;
        EXPECT_EQ (inputName(), listedAs);
        processor->setLiveInputEnabled (false);
        pumpMessages (30);
        EXPECT_EQ (settings.getValue ("preferredLiveInputDevice"), "Studio Interface #2");
    }
}

TEST_F (LiveInputFixture, SampleRateSwitchCases)
{
    openOutput();
    build();
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const double current = device->getCurrentSampleRate();
    ASSERT_EQ (current, 48000.0);

    // Each round starts at the rate the last one left. 88200 is refused because it is not among
    // the behaviour's rates; FakeDevice::open() itself would not reject it. 48000.4 and 47999.6
    // lie 0.4 Hz from the current rate and count as already reached, so true comes back with 48000
    // unchanged.
    const struct { double rate; bool result; double rateAfter; } cases[] = {
        { 0.0, false, 48000.0 },
        { -44100.0, false, 48000.0 },
        { 88200.0, false, 48000.0 },
        { 48000.4, true, 48000.0 },
        { 47999.6, true, 48000.0 },
        { 96000.0, true, 96000.0 },
        { 44100.0, true, 44100.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (processor->switchDeviceSampleRate (c.rate), c.result) << c.rate;
        // Fetched anew in each round, since a setup change may replace the device and leave the
        // pointer taken above dangling.
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), c.rateAfter) << c.rate;
        EXPECT_EQ (state(), State::off);
    }
    EXPECT_EQ (processor->availableSampleRates, behaviour->rates);
}

TEST_F (LiveInputFixture, SampleRateSwitchWithoutADeviceFails)
{
    build();
    EXPECT_FALSE (processor->switchDeviceSampleRate (48000.0));
    EXPECT_TRUE (processor->availableSampleRates.isEmpty());
}

TEST_F (LiveInputFixture, OutputLostDuringThePermissionWaitIsRefusedAndRolledBack)
{
    behaviour->inputsGranted = false;
    openOutput();
    build();
    const auto before = devices.getAudioDeviceSetup();
    processor->setLiveInputEnabled (true);
    ASSERT_EQ (state(), State::awaitingPermission);

    // The device drops its output while the input is still waiting for channels.
    behaviour->inputClosesOutput = true;
    // Inputs are already requested, so the flag empties the output mask at the next query while
    // access is still pending. The wait has to notice this itself and end with its own headline,
    // not with the timeout's.
    EXPECT_TRUE (waitUntil ([&] { return state() == State::failed; }, std::chrono::milliseconds (5000)));
    EXPECT_EQ (processor->liveInputHeadline, "INPUT WOULD CLOSE THE OUTPUT");
    EXPECT_TRUE (devices.getAudioDeviceSetup() == before);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
}

} // namespace
} // namespace LiveInputControllerTests
