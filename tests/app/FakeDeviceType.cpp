/*
 * Stands in for audio hardware with a device type, its devices and a device manager that open,
 * start and stop without ever delivering an audio block. FakeDeviceManager registers a
 * FakeDeviceType, whose createDevice() makes a FakeDevice for the manager to open with channel
 * masks and then start with a callback. One FakeDeviceBehaviour is shared by all of them and by
 * the test, so a changed flag or name list shows at the next query, without reopening.
 */
#include "app/FakeDeviceType.h"

namespace quillfen::test
{

namespace
{
    class FakeDevice : public juce::AudioIODevice
    {
    public:
        // The device goes by its output name, and by its input name only when it has no output;
        // getIndexOfDevice() looks it up by that name.
        FakeDevice (std::shared_ptr<FakeDeviceBehaviour> b, const juce::String& deviceTypeName,
                    const juce::String& outputName, const juce::String& inputName)
            : juce::AudioIODevice (outputName.isNotEmpty() ? outputName : inputName, deviceTypeName),
              behaviour (std::move (b)), output (outputName), input (inputName)
        {
        }

        juce::StringArray getOutputChannelNames() override
        {
            return output.isEmpty() ? juce::StringArray() : juce::StringArray { "Out 1", "Out 2" };
        }

        juce::StringArray getInputChannelNames() override
        {
            juce::StringArray names;
            if (input.isNotEmpty())
                for (int i = 0; i < behaviour->inputChannelsPerDevice; ++i)
                    names.add ("In " + juce::String (i + 1));
            return names;
        }

        juce::Array<double> getAvailableSampleRates() override { return behaviour->rates; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
        int getDefaultBufferSize() override { return 512; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int) override
        {
            // The refusal comes before any member changes and needs a requested input channel, so
            // an output-only open still succeeds while the error is set.
            if (input.isNotEmpty() && ! inputs.isZero() && behaviour->refuseInputError.isNotEmpty())
                return behaviour->refuseInputError;

            requestedInputs = inputs;
            // Drops requested channels the device does not have: a mask of 11 with one input
            // channel becomes 1, and a side without a name keeps none.
            requestedInputs.setRange (getInputChannelNames().size(), 64, false);
            requestedOutputs = outputs;
            requestedOutputs.setRange (getOutputChannelNames().size(), 64, false);
            sampleRate = rate > 0.0 ? rate : 48000.0;
            opened = true;
            return {};
        }

        void close() override { opened = false; }
        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* callback) override
        {
            // Set before the call, so isPlaying() already answers true inside
            // audioDeviceAboutToStart().
            current = callback;
            if (current != nullptr)
                current->audioDeviceAboutToStart (this);
        }

        void stop() override
        {
            // Cleared before the call, so a second stop() notifies nobody.
            if (auto* previous = std::exchange (current, nullptr))
                previous->audioDeviceStopped();
        }

        bool isPlaying() override { return current != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 512; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }

        juce::BigInteger getActiveOutputChannels() const override
        {
            // Tests the requested inputs rather than the active ones, so the output vanishes even
            // while inputsGranted is false.
            if (behaviour->inputClosesOutput && ! requestedInputs.isZero())
                return {};
            return requestedOutputs;
        }

        juce::BigInteger getActiveInputChannels() const override
        {
            // The request is kept, so setting the flags back brings the same channels into view on
            // the open device.
            if (! behaviour->inputsGranted || ! behaviour->inputPresent)
                return {};
            return requestedInputs;
        }

        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        std::shared_ptr<FakeDeviceBehaviour> behaviour;
        juce::String output, input;
        juce::BigInteger requestedInputs, requestedOutputs;
        double sampleRate = 48000.0;
        bool opened = false;
        juce::AudioIODeviceCallback* current = nullptr;
    };
}

FakeDeviceType::FakeDeviceType (std::shared_ptr<FakeDeviceBehaviour> b, const juce::String& name)
    : juce::AudioIODeviceType (name), behaviour (std::move (b))
{
}

juce::StringArray FakeDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? behaviour->inputNames : behaviour->outputNames;
}

int FakeDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return forInput ? behaviour->defaultInputIndex : behaviour->defaultOutputIndex;
}

int FakeDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return device == nullptr ? -1 : getDeviceNames (asInput).indexOf (device->getName());
}

juce::AudioIODevice* FakeDeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    // An empty name means that side is unused and is not checked; one unlisted name refuses the
    // whole device. The caller owns the result.
    if ((outputName.isNotEmpty() && ! behaviour->outputNames.contains (outputName))
        || (inputName.isNotEmpty() && ! behaviour->inputNames.contains (inputName)))
        return nullptr;
    return new FakeDevice (behaviour, getTypeName(), outputName, inputName);
}

FakeDeviceManager::FakeDeviceManager (std::shared_ptr<FakeDeviceBehaviour> b, bool withFakeType)
    : behaviour (std::move (b)), withType (withFakeType)
{
    getAvailableDeviceTypes(); // creates the types now, while this class's override is in force
}

void FakeDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (withType)
        types.add (new FakeDeviceType (behaviour));
}

// Null when the manager was built with withType false.
FakeDeviceType* FakeDeviceManager::fakeType()
{
    const auto& types = getAvailableDeviceTypes();
    return types.isEmpty() ? nullptr : dynamic_cast<FakeDeviceType*> (types.getFirst());
}

} // namespace quillfen::test
