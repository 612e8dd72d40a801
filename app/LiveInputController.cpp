/*
 * Opens a hardware input beside an output that is already running, and goes back to the earlier
 * setup when that fails. An enable request picks an input, keeps the current setup for rollback
 * and hands over to `attempt`, which publishes `running` or `failed`, or starts a timer that
 * retries until channels appear or time runs out. Device-change notifications feed the same path
 * and also record which input the user picked elsewhere. Each enable or effective disable raises a
 * request counter, so a wait begun by an earlier request lapses. The processor reaches this code
 * through two hooks and reads the results from its own state, channel count and texts.
 */
#include "app/LiveInputController.h"

namespace Quillfen
{

namespace
{
    using Setup = juce::AudioDeviceManager::AudioDeviceSetup;
    using State = QuillfenAudioProcessor::LiveInputState;

    const juce::String noOutputHeadline { "NO OUTPUT DEVICE OPEN" };
    const juce::String noOutputDetail {
        "There is no audio output device open. Choose an output in Audio/MIDI Settings first -- live input is "
        "measured, not monitored, so it cannot restore one." };
    const juce::String wouldCloseOutputHeadline { "INPUT WOULD CLOSE THE OUTPUT" };
    const juce::String wouldCloseOutputDetail {
        "Opening that input would have closed the output device, so it was not enabled. Choose a different input "
        "in Audio/MIDI Settings." };

    juce::String chooseInputDetail (const juce::String& outputName)
    {
        return "Choose an input for live measurement. The system default input is the same device as your output ("
               + outputName
               + "), and using one device for both may switch it to a lower-quality mode -- so it is not chosen for "
                 "you. Pick an input in Audio/MIDI Settings and it will be remembered.";
    }

    /** Clamps a device type's default index into its list: negative gives the first name,
        past the end the last. */
    juce::String defaultName (const juce::StringArray& names, int defaultIndex)
    {
        // Needs a non-empty list, which `enable` has checked: without names the upper bound would
        // be -1, below the lower one. With three names, index -1 gives the first and index 7 the
        // third.
        return names[juce::jlimit (0, names.size() - 1, defaultIndex)];
    }
}

LiveInputController::LiveInputController (juce::AudioDeviceManager& manager, QuillfenAudioProcessor& owner,
                                          juce::PropertySet* settings)
    : deviceManager (manager), processor (owner), userSettings (settings)
{
    // The setup found at start is recorded as already seen, so its input does not later count as a
    // fresh choice by the user.
    const auto setup = deviceManager.getAudioDeviceSetup();
    lastSeenInputName = setup.inputDeviceName;
    lastSeenInputChannels = setup.inputChannels.countNumberOfSetBits();

    deviceManager.addChangeListener (this);

    processor.setLiveInputEnabled = [this] (bool shouldBeEnabled) { setEnabled (shouldBeEnabled); };
    processor.switchDeviceSampleRate = [this] (double rate) { return switchSampleRate (rate); };

    refreshSampleRates();
}

LiveInputController::~LiveInputController()
{
    // The hooks capture `this`, so they go first. The listener is removed before `disable` changes
    // the setup, so that change is not reported back to a half-destroyed object.
    processor.setLiveInputEnabled = nullptr;
    processor.switchDeviceSampleRate = nullptr;
    deviceManager.removeChangeListener (this);
    disable();
}

juce::String LiveInputController::normaliseDeviceName (const juce::String& name)
{
    auto key = name.trim();
    const int hash = key.lastIndexOfChar ('#');

    // "USB Mic #2" becomes "usb mic", while "Mic #2b" keeps its suffix. A "#" in first position
    // stays, so the key of "#3" does not become empty.
    if (hash > 0 && key.substring (hash + 1).trim().containsOnly ("0123456789"))
        key = key.substring (0, hash).trim();

    return key.toLowerCase();
}

void LiveInputController::setEnabled (bool shouldBeEnabled)
{
    if (shouldBeEnabled)
        enable();
    else
        disable();
}

//==============================================================================
void LiveInputController::publishState (int state, const juce::String& headline, const juce::String& detail)
{
    // The texts are rewritten even when the state stays the same, so a second failure can replace
    // the reason for the first. An empty headline falls back to the detail; `disable` passes both
    // empty, which clears them.
    processor.liveInputChannels = 0;
    processor.liveInputDetail = detail;
    processor.liveInputHeadline = headline.isNotEmpty() ? headline : detail;

    const int previous = processor.liveInputState.load();

    if (previous != state)
    {
        // Stored before the reset below, so the measurement is discarded only once the state no
        // longer reads `running`.
        processor.liveInputState = state;

        // Leaving running discards the live measurement; entering it resets nothing.
        if (previous == State::running)
            processor.resetLiveSession();
    }
}

void LiveInputController::publishRunning (int channels)
{
    // The channel count is in place before the audio thread sees the state.
    processor.liveInputChannels = channels;
    processor.liveInputDetail = {};
    processor.liveInputHeadline = {};
    processor.liveInputState = State::running;
}

// Counts the channels the open device really delivers, not those requested. A device can open
// without error and still give 0 here, which is what the permission wait looks for.
int LiveInputController::activeInputChannels() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getActiveInputChannels().countNumberOfSetBits();
    return 0;
}

bool LiveInputController::hasWorkingOutput() const
{
    // A name in the setup is not enough: the device must exist and have at least one active output
    // channel.
    auto* device = deviceManager.getCurrentAudioDevice();
    return deviceManager.getAudioDeviceSetup().outputDeviceName.isNotEmpty() && device != nullptr
           && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
}

bool LiveInputController::outputSurvived (const Setup& before) const
{
    // Without an output beforehand there was nothing to lose, so that case counts as survived.
    return before.outputDeviceName.isEmpty() || hasWorkingOutput();
}

void LiveInputController::rollbackTo (const Setup& setup)
{
    auto copy = setup;
    deviceManager.setAudioDeviceSetup (copy, true);
}

void LiveInputController::refreshSampleRates()
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        processor.availableSampleRates = device->getAvailableSampleRates();
    else
        processor.availableSampleRates.clear();
}

juce::AudioIODeviceType* LiveInputController::currentOrFirstDeviceType() const
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    const auto currentName = deviceManager.getCurrentAudioDeviceType();

    for (auto* type : types)
        if (type->getTypeName() == currentName)
            return type;

    // Reached when the manager's current type name matches no listed type. Null only when there
    // are no types at all.
    return types.isEmpty() ? nullptr : types.getFirst();
}

//==============================================================================
void LiveInputController::enable()
{
    // Makes any wait still running stale. The early returns below leave its timer alone; the next
    // tick sees the differing generation and stops it.
    ++requestGeneration;
    const auto before = deviceManager.getAudioDeviceSetup();

    if (! applyingSetup)
        noteExplicitChoice (before);

    if (! hasWorkingOutput())
        return publishState (State::failed, noOutputHeadline, noOutputDetail);

    auto* type = currentOrFirstDeviceType();

    if (type == nullptr)
        return publishState (State::noDevice, "NO AUDIO DEVICE", "No audio device type is available.");

    // The name list comes from the last scan, so scanning first lets a newly plugged input be
    // found.
    type->scanForDevices();
    const auto inputNames = type->getDeviceNames (true);

    if (inputNames.isEmpty())
        return publishState (State::noDevice, "NO INPUT DEVICE", "No audio input device is available.");

    // The saved setting wins; the name kept in memory serves when there are no settings or nothing
    // is stored.
    auto preferred = userSettings != nullptr ? userSettings->getValue ("preferredLiveInputDevice") : juce::String();

    if (preferred.isEmpty())
        preferred = preferredInputName;

    juce::String chosen;
    bool remembered = false;

    if (preferred.isNotEmpty())
    {
        const auto key = normaliseDeviceName (preferred);

        for (const auto& name : inputNames)
        {
            // Compared by key, so a remembered "USB Mic #2" still matches when the system now
            // lists it as "USB Mic #1". The first match wins, and the listed spelling is the one
            // opened.
            if (normaliseDeviceName (name) == key)
            {
                chosen = name;
                remembered = true;
                break;
            }
        }
    }

    if (! remembered)
    {
        // Also reached when a remembered input is not in the list. Only this fallback is checked
        // against the output: a remembered input is used even when it is the same device.
        chosen = before.inputDeviceName.isNotEmpty() ? before.inputDeviceName
                                                     : defaultName (inputNames, type->getDefaultDeviceIndex (true));

        // One device for both directions may drop to a lower-quality mode: the user decides.
        if (before.outputDeviceName.isNotEmpty()
            && normaliseDeviceName (chosen) == normaliseDeviceName (before.outputDeviceName))
            return publishState (State::chooseInput, "CHOOSE LIVE INPUT", chooseInputDetail (before.outputDeviceName));
    }

    targetSetup = before;
    targetSetup.inputDeviceName = chosen;
    targetSetup.inputChannels.clear();
    targetSetup.inputChannels.setRange (0, 2, true);
    // With this flag set, the device manager would ignore the two-channel mask above and use its
    // default channels.
    targetSetup.useDefaultInputChannels = false;

    // Both are set before the first attempt: every failure returns to `rollbackSetup`, and
    // `openingInputName` keeps this input from being recorded as the user's own choice. The clock
    // also starts here and is not restarted by retries.
    rollbackSetup = before;
    openingInputName = chosen;
    waitStartMs = juce::Time::getMillisecondCounter();

    attempt (true);
}

void LiveInputController::attempt (bool initial)
{
    auto target = targetSetup;
    const auto error = deviceManager.setAudioDeviceSetup (target, true);

    if (error.isNotEmpty())
    {
        stopTimer();
        rollbackTo (rollbackSetup);
        return publishState (State::failed, "INPUT DEVICE ERROR", error);
    }

    const int channels = activeInputChannels();

    // Tested before the channel count, so an input that works but costs the output is still
    // refused.
    if (! outputSurvived (rollbackSetup))
    {
        stopTimer();
        rollbackTo (rollbackSetup);
        return publishState (State::failed, wouldCloseOutputHeadline, wouldCloseOutputDetail);
    }

    if (channels > 0)
    {
        stopTimer();
        return publishRunning (channels);
    }

    // A retry without channels changes nothing: the state stays `awaitingPermission` and the timer
    // keeps ticking.
    if (! initial)
        return;

    waitGeneration = requestGeneration;
    publishState (State::awaitingPermission, "WAITING FOR MICROPHONE ACCESS",
                  "Waiting for microphone access. macOS is asking whether Quillfen may use the input; the request "
                  "stays open until you answer.");
    startTimer (permissionRetryMs);
}

void LiveInputController::timerCallback()
{
    // A tick counts only for the request that began the wait, and only while that wait is still
    // the published state.
    if (waitGeneration != requestGeneration || processor.liveInputState.load() != State::awaitingPermission)
    {
        stopTimer();
        return;
    }

    // Unsigned subtraction stays right when the millisecond counter wraps: start 4294967000 and
    // now 704 give 1000.
    const juce::uint32 elapsed = juce::Time::getMillisecondCounter() - waitStartMs;

    if (elapsed < (juce::uint32) permissionTimeoutMs)
        return attempt (false);

    stopTimer();
    rollbackTo (rollbackSetup);
    publishState (State::failed, "NO MICROPHONE ACCESS",
                  "No input channels appeared. If macOS asked for microphone access, the answer may still be pending "
                  "or may have been declined -- check System Settings > Privacy & Security > Microphone, then try again.");
}

void LiveInputController::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! applyingSetup)
        noteExplicitChoice (deviceManager.getAudioDeviceSetup());

    refreshSampleRates();

    const int state = processor.liveInputState.load();

    // Losing the channels ends a running input. Channels that turn up during a wait go through
    // `attempt` instead of being published directly, so the output is checked first.
    if (state == State::running && activeInputChannels() == 0)
        publishState (State::failed, "INPUT DEVICE GONE", "The live input device is no longer available.");
    else if (state == State::awaitingPermission && waitGeneration == requestGeneration && activeInputChannels() > 0)
        attempt (false);
}

void LiveInputController::disable()
{
    // Outside the standalone application nothing is touched, neither the device setup nor the
    // published state.
    if (! processor.isStandalone())
        return;

    ++requestGeneration;
    stopTimer();

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.inputDeviceName = {};
    setup.inputChannels.clear();
    setup.useDefaultInputChannels = false;
    // Forgotten here, so that picking the same input in the settings afterwards counts as an
    // explicit choice.
    openingInputName = {};

    {
        const juce::ScopedValueSetter<bool> applying (applyingSetup, true);
        deviceManager.setAudioDeviceSetup (setup, true);
    }

    publishState (State::off, {}, {});
}

void LiveInputController::noteExplicitChoice (const Setup& setup)
{
    const auto name = setup.inputDeviceName;
    const int count = setup.inputChannels.countNumberOfSetBits();

    // An input counts as chosen when its name is new, or when the same name goes from no channels
    // to some: "Mic" with 0 channels, then "Mic" with 2. The input `enable` is opening is
    // excluded.
    if (name.isNotEmpty() && name != openingInputName
        && (name != lastSeenInputName || (count > 0 && lastSeenInputChannels == 0)))
    {
        preferredInputName = name;

        if (userSettings != nullptr)
            userSettings->setValue ("preferredLiveInputDevice", name);
    }

    // Updated even when nothing was recorded, so the next call compares with the latest setup.
    lastSeenInputName = name;
    lastSeenInputChannels = count;
}

bool LiveInputController::switchSampleRate (double rate)
{
    if (rate <= 0.0)
        return false;

    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return false;

    // Close enough already, so the device is not reopened: a request for 48000 at 48000.3 succeeds
    // at once.
    if (std::abs (device->getCurrentSampleRate() - rate) <= 0.5)
        return true;

    // An exact match, unlike the 0.5 Hz tolerance around it: 44100.4 is refused when the list
    // holds 44100.
    if (! device->getAvailableSampleRates().contains (rate))
        return false;

    const auto before = deviceManager.getAudioDeviceSetup();
    auto changed = before;
    changed.sampleRate = rate;

    juce::String error;
    {
        const juce::ScopedValueSetter<bool> applying (applyingSetup, true);
        error = deviceManager.setAudioDeviceSetup (changed, true);
    }

    // Fetched again because applying the setup may have replaced the device object, leaving
    // `device` dangling. Success also needs an active output, so a device open for input only ends
    // in the rollback.
    auto* reopened = deviceManager.getCurrentAudioDevice();
    const bool succeeded = error.isEmpty() && hasWorkingOutput() && outputSurvived (before) && reopened != nullptr
                           && std::abs (reopened->getCurrentSampleRate() - rate) <= 0.5;

    if (! succeeded)
        rollbackTo (before);

    // After the possible rollback, so the published rates belong to the device that ends up open.
    refreshSampleRates();
    return succeeded;
}

} // namespace Quillfen
