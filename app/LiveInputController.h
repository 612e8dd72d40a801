#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace Quillfen
{

/** Opens and closes the live hardware input next to the output that is already open, and
    keeps the processor's live-input state and texts up to date. The input is measured,
    never monitored, so the controller never opens or repairs an output: where an input
    would cost the output, it restores the previous setup and reports why.

    It also serves the processor's request to switch the device sample rate. Everything
    runs on the message thread. */
class LiveInputController : private juce::ChangeListener,
                            private juce::Timer
{
public:
    /** Registers for device changes, installs the processor hooks `setLiveInputEnabled`
        and `switchDeviceSampleRate` and fills `availableSampleRates`. `userSettings` may be
        null: the remembered input is then kept in memory only. */
    LiveInputController (juce::AudioDeviceManager& deviceManager, QuillfenAudioProcessor& processor,
                         juce::PropertySet* userSettings);

    /** Clears the two hooks, stops listening and closes the live input. */
    ~LiveInputController() override;

    /** The comparison key of a device name: trimmed, a trailing "#<digits>" (the system's
        numbering of several devices of one name) removed, lower case. */
    static juce::String normaliseDeviceName (const juce::String& name);

    /** Runs the enable procedure (true) or closes the live input (false). */
    void setEnabled (bool shouldBeEnabled);

    /** Reopens the device at `rate`; returns true when it runs within 0.5 Hz of it
        afterwards, false (with the previous setup restored) otherwise. */
    bool switchSampleRate (double rate);

    /** Closes the live input and publishes `off`. */
    void disable();

    /** Length of the wait for input channels to appear, 45000 ms; tests shorten it. */
    int permissionTimeoutMs = 45000;

    static constexpr int permissionRetryMs = 750;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    void enable();
    void attempt (bool initial);
    void publishState (int state, const juce::String& headline, const juce::String& detail);
    void publishRunning (int channels);
    void noteExplicitChoice (const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    bool hasWorkingOutput() const;
    bool outputSurvived (const juce::AudioDeviceManager::AudioDeviceSetup& before) const;
    void rollbackTo (const juce::AudioDeviceManager::AudioDeviceSetup& setup);
    void refreshSampleRates();
    int activeInputChannels() const;
    juce::AudioIODeviceType* currentOrFirstDeviceType() const;

    juce::AudioDeviceManager& deviceManager;
    QuillfenAudioProcessor& processor;
    juce::PropertySet* userSettings;
    juce::String openingInputName;
    juce::String preferredInputName;
    juce::String lastSeenInputName;
    int lastSeenInputChannels = 0;
    bool applyingSetup = false;
    juce::AudioDeviceManager::AudioDeviceSetup targetSetup;
    juce::AudioDeviceManager::AudioDeviceSetup rollbackSetup;
    juce::uint32 waitStartMs = 0;
    int requestGeneration = 0;
    int waitGeneration = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveInputController)
};

} // namespace Quillfen
