/*
 * Sends known signals through an AuditionPath and compares its band solo, channel solos and fades
 * with closed-form results. prepare() turns both solos off, so the tests set edges and solos after
 * it, and process() then works in place, block by block. At 48 kHz a solo fades in over 720
 * samples, which is why most comparisons start later. The band is checked twice, once as the
 * magnitude the path reports and once as the level change of real sines.
 */
#include "processor/AuditionPath.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace AuditionPathTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** |H| of an 8th-order Butterworth band (high-pass at lo, low-pass at hi) after the
        bilinear transform with pre-warped edges, in dB: the closed form the design meets. */
    double butterworthBandDb (double f, double lo, double hi, double rate)
    {
        // The bilinear transform bends the frequency axis by this tangent. Warping edge and test
        // frequency alike puts the −3 dB points exactly on the chosen edges.
        const auto warp = [rate] (double x) { return std::tan (juce::MathConstants<double>::pi * x / rate); };
        // The exponent is twice the order, since this is the squared magnitude. At f = lo the
        // ratio is 1 and the result one half, or −3.01 dB; an octave below, 2 to the 16th gives
        // about −48 dB.
        const double highPass = 1.0 / (1.0 + std::pow (warp (lo) / warp (f), 16.0));
        const double lowPass = 1.0 / (1.0 + std::pow (warp (f) / warp (hi), 16.0));
        // The factors are already powers, hence 10 and not 20 times the logarithm.
        return 10.0 * std::log10 (highPass * lowPass);
    }

    double rmsDb (const juce::AudioBuffer<float>& b, int ch, int start, int length)
    {
        return 20.0 * std::log10 (b.getRMSLevel (ch, start, length));
    }

    /** Runs a buffer through the path in blocks, as the audio thread does. */
    void processInBlocks (AuditionPath& path, juce::AudioBuffer<float>& signal, int blockSize)
    {
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, signal.getNumSamples() - start);
            // The view points into the caller's buffer, so the processed samples replace the
            // input. A test that needs the dry signal has to keep its own copy.
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
            path.process (view, n);
        }
    }

    juce::AudioBuffer<float> stereoOf (std::function<float (int, int)> sample, int frames)
    {
        juce::AudioBuffer<float> b (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                b.setSample (ch, i, sample (ch, i));
        return b;
    }
}

// No block is processed here: the magnitudes follow from the stored edges and the solo switch
// alone. 632.5 Hz is the geometric centre of 200 and 2000 Hz, where the band is flat.
TEST (AuditionPath, BandMagnitudesFollowTheButterworthResponse)
{
    AuditionPath path;
    path.prepare (48000.0, 512);
    path.setBandEdges (200.0f, 2000.0f);
    EXPECT_EQ (path.getBandMagnitudeDb (1000.0f), 0.0f); // band solo off

    path.bandSolo = true;
    EXPECT_NEAR (path.getBandMagnitudeDb (200.0f), -3.0103, 0.01);
    EXPECT_NEAR (path.getBandMagnitudeDb (2000.0f), -3.0103, 0.01);
    EXPECT_NEAR (path.getBandMagnitudeDb (632.5f), 0.0, 0.01);
    for (float f : { 100.0f, 150.0f, 400.0f, 1000.0f, 3000.0f, 5000.0f })
        EXPECT_NEAR (path.getBandMagnitudeDb (f), butterworthBandDb (f, 200.0, 2000.0, 48000.0), 0.02) << f;
    // The stop band floors at −120 dB.
    EXPECT_EQ (path.getBandMagnitudeDb (10.0f), -120.0f);
    // The closed form gives less than −200 dB at both of these frequencies, so the exact −120 can
    // only come from the floor.
    EXPECT_EQ (path.getBandMagnitudeDb (20000.0f), -120.0f);
}

TEST (AuditionPath, BandSoloFiltersTheSignalAsDesigned)
{
    // Sines at the edges and mid-band through the running filters, after the 15 ms fade.
    struct Case { double frequency; double expectedDb; };
    for (const auto& c : { Case { 200.0, -3.0103 }, Case { 632.5, 0.0 }, Case { 2000.0, -3.0103 }, Case { 100.0, butterworthBandDb (100.0, 200.0, 2000.0, 48000.0) } })
    {
        // A fresh path for each case keeps filter state and fade of one frequency out of the next.
        AuditionPath path;
        path.prepare (48000.0, 512);
        path.setBandEdges (200.0f, 2000.0f);
        path.bandSolo = true;
        auto signal = makeSine (48000.0, 2, c.frequency, -6.0, 2.0);
        // Only the second of the two seconds is measured, before and after, so the fade and the
        // settling of the filters stay out of the level.
        const double inputDb = rmsDb (signal, 0, 48000, 48000);
        processInBlocks (path, signal, 512);
        EXPECT_TRUE (path.engaged.load());
        EXPECT_NEAR (rmsDb (signal, 0, 48000, 48000) - inputDb, c.expectedDb, 0.02) << c.frequency;
        EXPECT_NEAR (rmsDb (signal, 1, 48000, 48000) - inputDb, c.expectedDb, 0.02) << c.frequency;
    }
}

TEST (AuditionPath, ChannelSolosReachBothOutputs)
{
    // The channels differ in level and in frequency, so swapped or mixed channels cannot pass for
    // the right ones.
    const auto source = [] (int ch, int i) { return ch == 0 ? 0.5f * std::sin (0.01f * (float) i) : 0.25f * std::cos (0.003f * (float) i); };
    struct Case { int solo; std::function<float (float, float)> expected; };
    const Case cases[] = {
        { AuditionPath::left, [] (float l, float) { return l; } },
        { AuditionPath::right, [] (float, float r) { return r; } },
        { AuditionPath::mid, [] (float l, float r) { return (l + r) * 0.5f; } },
        { AuditionPath::side, [] (float l, float r) { return (l - r) * 0.5f; } },
        { 7, [] (float, float) { return 0.0f; } }, // not a channel view: muted
    };
    for (const auto& c : cases)
    {
        AuditionPath path;
        path.prepare (48000.0, 256);
        path.channelSolo = c.solo;
        auto signal = stereoOf (source, 4096);
        const auto dry = stereoOf (source, 4096);
        processInBlocks (path, signal, 256);
        // After the 720-sample fade the output is the solo alone.
        for (int i = 720; i < 4096; ++i)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_FLOAT_EQ (signal.getSample (ch, i), c.expected (dry.getSample (0, i), dry.getSample (1, i))) << c.solo << " " << i;
        // During the fade, wet and dry mix linearly.
        const float g = 360.0f / 720.0f;
        // Sample 359 is the 360th step of 720, so wet and dry count one half each. For the muted
        // case that leaves half the dry signal.
        const float wet = c.expected (dry.getSample (0, 359), dry.getSample (1, 359));
        EXPECT_NEAR (signal.getSample (0, 359), wet * g + dry.getSample (0, 359) * (1.0f - g), 1e-6f) << c.solo;
    }

    // Mid of L = −R and side of L = R are silence.
    for (const auto& [solo, sign] : { std::pair { (int) AuditionPath::mid, -1.0f }, std::pair { (int) AuditionPath::side, 1.0f } })
    {
        AuditionPath path;
        path.prepare (48000.0, 256);
        path.channelSolo = solo;
        auto signal = stereoOf ([sign] (int ch, int i) { return (ch == 0 ? 1.0f : sign) * 0.5f * std::sin (0.02f * (float) i); }, 2048);
        processInBlocks (path, signal, 256);
        // 768 is the first block boundary after the 720-sample fade. Equal samples cancel exactly
        // in floating point, so the test can ask for zero rather than for something small.
        EXPECT_EQ (signal.getMagnitude (768, 1280), 0.0f) << solo;
    }
}

TEST (AuditionPath, MonoOutputIgnoresChannelSoloButAppliesBandSolo)
{
    AuditionPath path;
    path.prepare (48000.0, 512);
    path.setBandEdges (1000.0f, 4000.0f);
    path.channelSolo = AuditionPath::side;
    auto signal = makeSine (48000.0, 1, 300.0, -6.0, 1.0);
    // A copy by value, since processing overwrites the signal. It also serves as the reference
    // level for the band solo below.
    const auto original = signal;
    processInBlocks (path, signal, 512);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        ASSERT_NEAR (signal.getSample (0, i), original.getSample (0, i), 1e-7f); // only the fade's rounding

    // The same path goes on with the side solo still set. 300 Hz lies far below the 1000 Hz edge,
    // so the band solo alone should take it down by about 84 dB.
    path.bandSolo = true;
    auto banded = makeSine (48000.0, 1, 300.0, -6.0, 1.0);
    processInBlocks (path, banded, 512);
    EXPECT_NEAR (rmsDb (banded, 0, 24000, 24000) - rmsDb (original, 0, 24000, 24000),
                 butterworthBandDb (300.0, 1000.0, 4000.0, 48000.0), 0.05);
}

// Blocks of 48 divide the fade evenly, which lets the test name the exact block where `engaged`
// drops.
TEST (AuditionPath, EngagedStaysFifteenMillisecondsAfterTheLastSolo)
{
    AuditionPath path;
    path.prepare (48000.0, 48);
    juce::AudioBuffer<float> block (2, 48);
    const auto runBlock = [&] { block.clear(); path.process (block, 48); };

    EXPECT_FALSE (path.engaged.load());
    path.channelSolo = AuditionPath::left;
    runBlock();
    EXPECT_TRUE (path.engaged.load());
    // Together with the first block this makes 1008 samples, so the fade-in is complete and the
    // fade-out has its full length.
    for (int i = 0; i < 20; ++i)
        runBlock();

    path.channelSolo = AuditionPath::stereo;
    // 15 ms = 720 samples = 15 blocks of 48: engaged through the fade, off after it.
    for (int i = 0; i < 15; ++i)
    {
        runBlock();
        EXPECT_TRUE (path.engaged.load()) << i;
    }
    // The fifteenth block still carried the end of the fade and counts as engaged; the first block
    // without any fade clears the flag.
    runBlock();
    EXPECT_FALSE (path.engaged.load());
}

TEST (AuditionPath, PreparationClampsTheEdgesAndTurnsSoloOff)
{
    struct Case { float low, high, expectedLow, expectedHigh; };
    // The edges are held between 20 and 20000 Hz, with the high edge at least 5 % above the low
    // one: 1000 and 1010 become 1000 and 1050. At the top the limit wins over the gap, so both may
    // be 20000.
    for (const auto& c : { Case { 5.0f, 30000.0f, 20.0f, 20000.0f }, Case { 1000.0f, 1010.0f, 1000.0f, 1050.0f },
                           Case { 20000.0f, 20000.0f, 20000.0f, 20000.0f } })
    {
        AuditionPath path;
        path.channelSolo = AuditionPath::mid;
        path.bandSolo = true;
        path.prepare (48000.0, 256);
        path.setBandEdges (c.low, c.high);
        EXPECT_EQ (path.bandLowHz.load(), c.expectedLow);
        EXPECT_FLOAT_EQ (path.bandHighHz.load(), c.expectedHigh);
        EXPECT_EQ (path.channelSolo.load(), AuditionPath::stereo);
        EXPECT_FALSE (path.bandSolo.load());
        // Setting edges only stores them. The −1 shows that no filter has been designed yet, which
        // happens in process().
        EXPECT_EQ (path.designedLowHz, -1.0f);
    }
}

TEST (AuditionPath, EdgesAboveTheNyquistFrequencyKeepTheOutputBounded)
{
    // A 22.05 kHz device with the high edge at 20 kHz (above its 11.025 kHz Nyquist).
    AuditionPath path;
    path.prepare (22050.0, 256);
    path.setBandEdges (200.0f, 20000.0f);
    path.bandSolo = true;
    auto noise = makeWhiteNoise (22050.0, 2, 5.0, 0.5f, 21);
    processInBlocks (path, noise, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (noise.getSample (ch, i)));
    // An unstable filter would grow without limit over five seconds of noise, so a bound of 2 on
    // an input of 0.5 tells the two apart.
    EXPECT_LT (std::max (noise.getMagnitude (0, 0, noise.getNumSamples()), noise.getMagnitude (1, 0, noise.getNumSamples())), 2.0f);
    // The stored edge stays as chosen; the response is that of the highest stable edge.
    EXPECT_EQ (path.bandHighHz.load(), 20000.0f);
    EXPECT_TRUE (std::isfinite (path.getBandMagnitudeDb (5000.0f)));
    EXPECT_NEAR (path.getBandMagnitudeDb (2000.0f), 0.0, 0.01);
}

TEST (AuditionPath, EdgeMovesGlideAndRedesignOnlyForRealChanges)
{
    AuditionPath path;
    path.prepare (48000.0, 480);
    path.setBandEdges (200.0f, 2000.0f);
    path.bandSolo = true;
    juce::AudioBuffer<float> block (2, 480);
    block.clear();
    // The first block designs the filters at the set edge at once, without a glide.
    path.process (block, 480);
    EXPECT_FLOAT_EQ (path.designedLowHz, 200.0f);

    // A move of less than 0.1 % is not redesigned.
    path.bandLowHz = 200.1f;
    // 200.1 Hz is only 0.05 % away from the designed edge. The glide towards it still starts,
    // which the next expectation has to take into account.
    path.process (block, 480);
    EXPECT_FLOAT_EQ (path.designedLowHz, 200.0f);

    // A real move glides over 30 ms (1440 samples = 3 blocks), redesigned every block.
    path.bandLowHz = 500.0f;
    path.process (block, 480);
    const float afterSmallMove = 200.0f + 0.1f / 3.0f; // a third of the glide had run
    // The new glide starts from where the old one stood, 200.033 Hz, and covers a third of the
    // distance per block, so the first design is at about 300.02 Hz.
    EXPECT_NEAR (path.designedLowHz, afterSmallMove + (500.0f - afterSmallMove) / 3.0f, 0.01f);
    path.process (block, 480);
    path.process (block, 480);
    EXPECT_FLOAT_EQ (path.designedLowHz, 500.0f);
}

TEST (AuditionPath, LinearRampReachesItsTargetExactly)
{
    AuditionPath::LinearRamp ramp;
    ramp.reset (0.001, 48000.0); // 48 samples
    EXPECT_EQ (ramp.length, 48);
    ramp.setTarget (1.0f);
    float value = 0.0f;
    // 47 of 48 steps must stay below the target. The last has to land on it exactly, which
    // repeated adding of a rounded step would not guarantee.
    for (int i = 0; i < 47; ++i)
        value = ramp.nextValue();
    EXPECT_LT (value, 1.0f);
    EXPECT_EQ (ramp.nextValue(), 1.0f);
    EXPECT_EQ (ramp.countdown, 0);

    ramp.setTarget (0.0f);
    ramp.skip (10);
    EXPECT_NEAR (ramp.current, 1.0f - 10.0f / 48.0f, 1e-6f);
    // Only 38 steps are left, so a skip of 100 must stop at the target and not run past it.
    ramp.skip (100);
    EXPECT_EQ (ramp.current, 0.0f);

    AuditionPath::LinearRamp instant; // length 0 jumps
    instant.setTarget (3.0f);
    EXPECT_EQ (instant.current, 3.0f);
}

} // namespace
} // namespace AuditionPathTests
