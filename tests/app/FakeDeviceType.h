#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace quillfen::test
{

/** What the fake devices do, shared with the test and read live: a device reports its
    channels from here at every query, so a test can grant or take away inputs while the
    device stays open. */
struct FakeDeviceBehaviour
{
    juce::StringArray inputNames { "Built-in Microphone", "Studio Interface #2" };
    juce::StringArray outputNames { "Built-in Output", "Studio Interface #2" };
    int defaultInputIndex = 0;
    int defaultOutputIndex = 0;
    int inputChannelsPerDevice = 2;
    bool inputsGranted = true;     // false: an input opens with no channels (permission pending)
    bool inputPresent = true;      // false: the input delivers nothing any more (unplugged)
    juce::String refuseInputError; // not empty: opening any input fails with this text
    bool inputClosesOutput = false;
    juce::Array<double> rates { 44100.0, 48000.0, 96000.0 };
};

/** A device type whose devices never touch hardware; see FakeDeviceBehaviour. */
class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (std::shared_ptr<FakeDeviceBehaviour> behaviour, const juce::String& name = "Fake");

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;

    /** Tells listeners (the device manager) that the device list may have changed. */
    void announceChange() { callDeviceChangeListeners(); }

private:
    std::shared_ptr<FakeDeviceBehaviour> behaviour;
};

/** A device manager that offers exactly the given types (possibly none). */
class FakeDeviceManager : public juce::AudioDeviceManager
{
public:
    explicit FakeDeviceManager (std::shared_ptr<FakeDeviceBehaviour> behaviour, bool withType = true);
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

    FakeDeviceType* fakeType();

private:
    std::shared_ptr<FakeDeviceBehaviour> behaviour;
    bool withType;
};

} // namespace quillfen::test
