// The device's output buffers see only the finished output of the wrapped callback, never
// the input that an in-place callback copies into its buffers while it works.
#include "processor/SeparateOutputCallback.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace SeparateOutputCallbackTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // The value is exact in binary, so it can be compared with ==. It differs from the inputs, 0.9
    // and 0.8, and from the results, which start at 0.25.
    constexpr float untouched = 0.125f;

    /** Works in place as the framework's processor player does: the input is copied into the
        output buffers first, then replaced by the result. While it runs it checks that the
        device's own buffers still hold what the device put there. */
    struct InPlaceProbe : juce::AudioIODeviceCallback
    {
        void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
        void audioDeviceStopped() override { ++stops; }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            ++calls;
            for (int ch = 0; ch < numOutputs; ++ch)
            {
                // The flags are only ever set, so one bad channel in any call stays visible to the
                // test afterwards.
                sharedDeviceBuffer = sharedDeviceBuffer || outputs[ch] == deviceOutputs[ch];
                // The modulo reuses inputs when there are more outputs than inputs; it needs at
                // least one input.
                juce::FloatVectorOperations::copy (outputs[ch], inputs[ch % numInputs], numSamples);
            }
            // This check has to sit between the copy and the result: only now would a shared or
            // prematurely written device buffer show the input.
            for (int ch = 0; ch < numOutputs; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    deviceSawInput = deviceSawInput || deviceOutputs[ch][i] != untouched;
            for (int ch = 0; ch < numOutputs; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    outputs[ch][i] = result (ch, i);
        }

        // The value depends on channel and index, so swapped channels or shifted samples are
        // noticed: sample 10 is 0.251 on channel 0 and 0.501 on channel 1.
        static float result (int channel, int index) { return 0.25f * (float) (channel + 1) + 1.0e-4f * (float) index; }

        // Points into the fixture's output buffer and must be set again whenever that buffer is
        // resized.
        float* const* deviceOutputs = nullptr;
        int calls = 0, starts = 0, stops = 0;
        bool sharedDeviceBuffer = false, deviceSawInput = false;
    };

    struct SeparateOutput : ::testing::Test
    {
        SeparateOutput()
        {
            // The value 3 has bits 0 and 1 set, which selects the first two channels in each
            // direction.
            device.open (juce::BigInteger (3), juce::BigInteger (3), 48000.0, 512);
            // 2048 is four times the device's block of 512, the largest size that the tests expect
            // to be processed.
            input.setSize (2, 2048);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    input.setSample (ch, i, 0.9f - 0.1f * (float) ch);
            output.setSize (2, 2048);
            output.clear();
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (output.getWritePointer (ch), untouched, output.getNumSamples());
            probe.deviceOutputs = output.getArrayOfWritePointers();
        }

        void call (int numSamples)
        {
            separate.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 2, output.getArrayOfWritePointers(), 2,
                                                       numSamples, {});
        }

        FakeAudioDevice device { 2, 2, 48000.0, 512 };
        // The probe is declared before the wrapper built on it, so it is constructed first and
        // destroyed last.
        InPlaceProbe probe;
        SeparateOutputCallback separate { probe };
        juce::AudioBuffer<float> input, output;
    };
}

TEST_F (SeparateOutput, OnlyTheFinishedOutputReachesTheDevice)
{
    separate.audioDeviceAboutToStart (&device);
    EXPECT_EQ (probe.starts, 1);

    // The sizes are the device's own block, a shorter one and the largest accepted. All three run
    // after a single start, so the wrapper has to cope with a changing block size.
    for (int numSamples : { 512, 100, 2048 })
    {
        // The previous round left its results here; without the refill the probe would take them
        // for leaked input.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), untouched, output.getNumSamples());
        call (numSamples);

        EXPECT_FALSE (probe.sharedDeviceBuffer) << numSamples;
        EXPECT_FALSE (probe.deviceSawInput) << "the device's buffers held the input while the callback ran";
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                ASSERT_EQ (output.getSample (ch, i), InPlaceProbe::result (ch, i)) << ch << " " << i;
            }
            // With 2048 samples the block fills the buffer and there is no sample after it to look
            // at.
            if (numSamples < output.getNumSamples())
            {
                EXPECT_EQ (output.getSample (ch, numSamples), untouched) << "nothing past the block is written";
            }
        }
    }
    // Each device block leads to exactly one wrapped call, so the 2048-sample block is not split
    // up.
    EXPECT_EQ (probe.calls, 3);

    separate.audioDeviceStopped();
    EXPECT_EQ (probe.stops, 1);
}

TEST_F (SeparateOutput, BlockLargerThanPreparedIsSilentAndNotProcessed)
{
    separate.audioDeviceAboutToStart (&device);
    // 2049 samples is one more than the largest accepted block, which tests the limit itself.
    output.setSize (2, 4 * 512 + 1, false, false, true);
    input.setSize (2, 4 * 512 + 1, true, false, true);
    // Growing the buffer moves its samples, so the pointers stored by the fixture would no longer
    // be valid.
    probe.deviceOutputs = output.getArrayOfWritePointers();
    call (4 * 512 + 1);

    EXPECT_EQ (probe.calls, 0);
    // The whole block must be silent, so the wrapper has to write zeros itself instead of leaving
    // the device's buffers as they were.
    EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
}

} // namespace
} // namespace SeparateOutputCallbackTests
