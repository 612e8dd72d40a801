/*
 * Lends the wrapped callback scratch buffers in place of the device's outputs and copies the
 * result over once it returns. audioDeviceAboutToStart() sizes that storage, and each audio block
 * checks against its size before using it, so a block never makes it grow.
 */
#include "SeparateOutputCallback.h"

void SeparateOutputCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const int channels = device != nullptr ? std::max (1, device->getActiveOutputChannels().countNumberOfSetBits()) : 2;
    // A device that announces 512 samples gets room for 2048, and a null device is treated as
    // stereo with 512.
    const int samples = device != nullptr ? std::max (1, device->getCurrentBufferSizeSamples()) : 512;
    // Devices may deliver somewhat longer blocks than they announce; leave room for that.
    scratch.setSize (std::max (channels, 2), samples * 4, false, true, false);
    // One entry per scratch channel, so the channel check in the audio callback also bounds the
    // index into this array.
    scratchPointers.assign ((size_t) scratch.getNumChannels(), nullptr);
    inner.audioDeviceAboutToStart (device);
}

void SeparateOutputCallback::audioDeviceStopped() { inner.audioDeviceStopped(); }

void SeparateOutputCallback::audioDeviceError (const juce::String& errorMessage) { inner.audioDeviceError (errorMessage); }

void SeparateOutputCallback::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                               float* const* outputChannelData, int numOutputChannels,
                                                               int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // Before the first start the scratch has no channels, so a block with outputs ends here too,
    // silenced.
    if (numOutputChannels > scratch.getNumChannels() || numSamples > scratch.getNumSamples())
    {
        // Larger than prepared: nothing is processed rather than risk the input at the output.
        for (int ch = 0; ch < numOutputChannels; ++ch)
            juce::FloatVectorOperations::clear (outputChannelData[ch], numSamples);
        return;
    }

    for (int ch = 0; ch < numOutputChannels; ++ch)
        scratchPointers[(size_t) ch] = scratch.getWritePointer (ch);

    inner.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, scratchPointers.data(), numOutputChannels,
                                            numSamples, context);

    for (int ch = 0; ch < numOutputChannels; ++ch)
        juce::FloatVectorOperations::copy (outputChannelData[ch], scratchPointers[(size_t) ch], numSamples);
}
