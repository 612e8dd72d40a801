#include "AuditionTestSupport.h"
#include "processor/AuditionResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace AuditionResamplerTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** Runs a whole file through the resampler; returns the left channel. */
    std::vector<float> convertWhole (const juce::File& file, double targetRate, std::int64_t startFrame = 0)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};

        AuditionResampler resampler;
        resampler.prepare (reader->sampleRate, targetRate);
        resampler.restart (reader->lengthInSamples, startFrame);
        std::vector<float> left ((size_t) resampler.outputFrames), right ((size_t) resampler.outputFrames);
        for (std::int64_t done = 0; done < resampler.outputFrames;)
        {
            const int produced = resampler.produce (*reader, reader->numChannels < 2, 1000, left.data() + done, right.data() + done);
            if (produced <= 0)
                break;
            done += produced;
        }
        EXPECT_EQ (resampler.producedFrames, resampler.outputFrames);
        return left;
    }

    /** Index of the largest |x| in [from, to). */
    std::int64_t loudestIn (const std::vector<float>& x, std::int64_t from, std::int64_t to)
    {
        std::int64_t best = from;
        for (auto i = from; i < to; ++i)
            if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
                best = i;
        return best;
    }
}

// Single-sample clicks at file frames 0, 1000 and 20 before the end: each reappears where
// its time lands at the device rate, frame × 48000 / 44100, including the first and the
// last, which the interpolator's delay would otherwise shift or cut off.
TEST (AuditionResampler, ConvertedFramesLandOnTheirFileTimeFromFirstToLast)
{
    constexpr int length = 4410;
    const int clicks[] = { 0, 1000, length - 20 };
    juce::AudioBuffer<float> content (1, length);
    content.clear();
    for (const int click : clicks)
        content.setSample (0, click, 0.5f);
    TempAudioFile source (content, 44100.0);

    const auto out = convertWhole (source.file, 48000.0);
    ASSERT_EQ (out.size(), (size_t) std::llround (length * 48000.0 / 44100.0));
    for (const int click : clicks)
    {
        const double expected = click * 48000.0 / 44100.0;
        const auto from = std::max<std::int64_t> (0, std::llround (expected) - 50);
        const auto to = std::min<std::int64_t> ((std::int64_t) out.size(), std::llround (expected) + 50);
        const auto found = loudestIn (out, from, to);
        EXPECT_LE (std::abs ((double) found - expected), 1.0) << "click at file frame " << click;
        // An upsampled click keeps at least sinc(½) of its height at the nearest frame.
        EXPECT_GT (std::abs (out[(size_t) found]), 0.5f * 0.63f) << "click at file frame " << click;
    }

    // Downsampling and a run that starts inside the file keep the same alignment.
    const auto down = convertWhole (source.file, 22050.0, 1000);
    const auto found = loudestIn (down, 0, 50);
    EXPECT_EQ (found, 0);
    const double lastExpected = (length - 20 - 1000) * 0.5;
    EXPECT_LE (std::abs ((double) loudestIn (down, (std::int64_t) down.size() - 100, (std::int64_t) down.size()) - lastExpected), 1.0);
}

} // namespace
} // namespace AuditionResamplerTests
