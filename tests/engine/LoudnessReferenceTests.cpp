// Cross-checks against libebur128, an independent implementation of the same standard.
#include "engine/KestovarAnalyzer.h"
#include "support/TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

namespace LoudnessReferenceTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    struct Reference { double integrated, range; };

    Reference referenceLoudness (const juce::AudioBuffer<float>& signal, double rate)
    {
        const auto channels = (unsigned) signal.getNumChannels();
        auto* state = ebur128_init (channels, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA);
        std::vector<float> interleaved ((size_t) signal.getNumSamples() * channels);
        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (unsigned ch = 0; ch < channels; ++ch)
                interleaved[(size_t) i * channels + ch] = signal.getSample ((int) ch, i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) signal.getNumSamples());
        Reference r {};
        ebur128_loudness_global (state, &r.integrated);
        ebur128_loudness_range (state, &r.range);
        ebur128_destroy (&state);
        return r;
    }
}

TEST (LoudnessReference, AgreesWithLibebur128OnModulatedNoise)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // libebur128 takes a short-term value every second and we take one every 100 ms;
        // on a slowly varying level both sample the same distribution.
        auto signal = makeSteppedNoise (rate, 2, 120.0, 11, 120.0);
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const double t = i / rate;
            const auto gain = (float) std::pow (10.0, (8.0 * std::sin (2.0 * juce::MathConstants<double>::pi * t / 23.0)) / 20.0);
            for (int ch = 0; ch < 2; ++ch)
                signal.setSample (ch, i, signal.getSample (ch, i) * gain);
        }
        const auto expected = referenceLoudness (signal, rate);

        KestovarAnalyzer analyzer;
        analyzer.prepare (rate, 1024);
        pushInBlocks (analyzer, signal, 1024);

        EXPECT_NEAR (analyzer.getIntegratedLufs(), expected.integrated, 0.01);
        // libebur128 takes nearest-rank percentiles; ours interpolate, so allow a little.
        EXPECT_NEAR (analyzer.loudness.getLoudnessRangeDb(), expected.range, 0.2);
    }
}

} // namespace
} // namespace LoudnessReferenceTests
