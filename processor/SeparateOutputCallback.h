#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Sits between an audio device and a callback that processes in place in the output
    buffers it is given (the framework's processor player copies the input into them
    first). The wrapped callback works on buffers of this object's own, and only its
    finished output is copied to the device.

    A device that reads its output buffers while a late callback is still running (a JACK
    server in asynchronous mode) therefore never sees the live input there: the processor
    measures the input and must never pass it to the output.

    The scratch buffers are sized when the device starts; the audio callback allocates
    nothing and takes no lock of its own. */
class SeparateOutputCallback : public juce::AudioIODeviceCallback
{
public:
    explicit SeparateOutputCallback (juce::AudioIODeviceCallback& callbackToWrap) : inner (callbackToWrap) {}

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& errorMessage) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

private:
    juce::AudioIODeviceCallback& inner;
    juce::AudioBuffer<float> scratch;
    std::vector<float*> scratchPointers;
};
