/*
 * Checks loudness measurement from the filter design through block energies to gated integrated
 * loudness and loudness range. Signal tests synthesise tones, push them through a prepared
 * analyzer in blocks and read the results at the end, mostly through one helper. The gating,
 * percentile and conversion functions are also called directly with chosen energies, which tests
 * their boundaries without the filter in the way. A result of −144 stands for no measurable
 * loudness, and results build up across pushes until a reset.
 */
#include "engine/KestovarAnalyzer.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace LoudnessTrackerTests
{
namespace
{

using namespace quillfen::test;
using kestovar::dsp::energyToLufs;

namespace
{
    // Readings taken once the whole signal is in: integrated and range cover all of it, while
    // momentary and shortTerm describe only its end.
    struct Measured
    {
        float integrated, momentary, shortTerm, range;
        int blocks, shortTerms;
    };

    // The same block size goes to prepare and to the pushes, and each call uses a new analyzer, so
    // no history carries over between signals.
    Measured measure (const juce::AudioBuffer<float>& signal, double rate, int blockSize = 512)
    {
        KestovarAnalyzer analyzer;
        analyzer.prepare (rate, blockSize);
        pushInBlocks (analyzer, signal, blockSize);
        return { analyzer.getIntegratedLufs(), analyzer.loudness.getMomentaryLufs(), analyzer.loudness.getShortTermLufs(),
                 analyzer.loudness.getLoudnessRangeDb(), analyzer.loudness.getBlockCount(), analyzer.loudness.getShortTermCount() };
    }

    // Inverse of the LUFS formula −0.691 + 10·log10(energy): −20 LUFS becomes 10^(−1.9309), about
    // 0.01172.
    float energyOf (double lufs) { return (float) std::pow (10.0, (lufs + 0.691) / 10.0); }
}

TEST (LoudnessTracker, KWeightingAt48kHzEqualsPublishedCoefficients)
{
    // The standard tabulates its coefficients for 48 kHz, so this is the rate at which the
    // computed design can be compared with them directly.
    const auto d = kestovar::dsp::designKWeighting (48000.0);
    constexpr double tol = 1.0e-9;
    EXPECT_NEAR (d.shelf.b0, 1.53512485958697, tol);
    EXPECT_NEAR (d.shelf.b1, -2.69169618940638, tol);
    EXPECT_NEAR (d.shelf.b2, 1.19839281085285, tol);
    EXPECT_NEAR (d.shelf.a1, -1.69065929318241, tol);
    EXPECT_NEAR (d.shelf.a2, 0.73248077421585, tol);
    // These numerators are exactly 1, −2, 1, a double zero at DC, so no tolerance is given.
    EXPECT_EQ (d.highPass.b0, 1.0);
    EXPECT_EQ (d.highPass.b1, -2.0);
    EXPECT_EQ (d.highPass.b2, 1.0);
    EXPECT_NEAR (d.highPass.a1, -1.99004745483398, tol);
    EXPECT_NEAR (d.highPass.a2, 0.99007225036621, tol);
}

// EBU Tech 3341 minimum requirements, cases 1 to 5, synthesised at 48 kHz.
TEST (LoudnessTracker, MeetsTech3341StereoCases)
{
    // steady marks a constant level. Otherwise the momentary and short-term values reflect the
    // last segment, −36 in case 3, and cannot be compared with the integrated target.
    struct Case { const char* name; std::vector<ToneSegment> segments; double integrated; bool steady; };
    // In case 3 the ungated mean is about −24.2, which puts the relative gate near −34.2 and drops
    // the −36 parts. Case 4 adds −72 parts that already fall below the absolute gate. In case 5
    // everything passes: 40 s at −26 and 20.1 s at −20 average to −23.0 in energy.
    const std::vector<Case> cases {
        { "case 1", { { 20.0, -23.0 } }, -23.0, true },
        { "case 2", { { 20.0, -33.0 } }, -33.0, true },
        { "case 3", { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }, -23.0, false },
        { "case 4", { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }, -23.0, false },
        { "case 5", { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }, -23.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto m = measure (makeTones (48000.0, 2, c.segments), 48000.0);
        EXPECT_NEAR (m.integrated, c.integrated, 0.1);
        if (c.steady)
        {
            EXPECT_NEAR (m.momentary, c.integrated, 0.1);
            EXPECT_NEAR (m.shortTerm, c.integrated, 0.1);
        }
    }
}

TEST (LoudnessTracker, SineAtMinus23ReadsMinus23AtCommonRates)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // At 1 kHz the K-weighting gain cancels the −0.691 offset, so the reading should equal the
        // level requested at each rate.
        const auto m = measure (makeSine (rate, 2, 1000.0, -23.0, 10.0), rate);
        EXPECT_NEAR (m.integrated, -23.0, 0.02);
        EXPECT_NEAR (m.momentary, -23.0, 0.02);
        EXPECT_NEAR (m.shortTerm, -23.0, 0.02);
    }
}

TEST (LoudnessTracker, OneChannelReadsThreeDecibelsBelowTwo)
{
    // One second is enough for momentary values but too short for a 3 s window, so only momentary
    // is compared.
    const auto mono = measure (makeSine (48000.0, 1, 1000.0, -20.0, 1.0), 48000.0);
    const auto stereo = measure (makeSine (48000.0, 2, 1000.0, -20.0, 1.0), 48000.0);
    EXPECT_NEAR (stereo.momentary, -20.0, 0.05);
    // Channel energies add, so a second identical channel doubles the energy: 10·log10(2) = 3.01
    // dB.
    EXPECT_NEAR (stereo.momentary - mono.momentary, 10.0 * std::log10 (2.0), 0.01);
}

// EBU Tech 3342 loudness range cases 1 to 4.
TEST (LoudnessTracker, MeetsTech3342RangeCases)
{
    struct Case { const char* name; std::vector<ToneSegment> segments; double range; };
    // Case 4 spans 30 dB but expects 15: its mean energy is near −26.7, so a gate 20 below it, at
    // −46.7, removes the −50 parts and leaves −35 to −20. In case 3 the gate lies near −43 and −40
    // stays in.
    const std::vector<Case> cases {
        { "case 1", { { 20.0, -20.0 }, { 20.0, -30.0 } }, 10.0 },
        { "case 2", { { 20.0, -20.0 }, { 20.0, -15.0 } }, 5.0 },
        { "case 3", { { 20.0, -40.0 }, { 20.0, -20.0 } }, 20.0 },
        { "case 4", { { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } }, 15.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (measure (makeTones (48000.0, 2, c.segments), 48000.0).range, c.range, 1.0);
    }
}

TEST (LoudnessTracker, FirstValuesAppearAfter400msAnd3s)
{
    const auto exactly400ms = measure (makeSine (48000.0, 2, 1000.0, -20.0, 0.4), 48000.0);
    EXPECT_EQ (exactly400ms.blocks, 1);
    EXPECT_EQ (exactly400ms.shortTerms, 0);

    const auto exactly3s = measure (makeSine (48000.0, 2, 1000.0, -20.0, 3.0), 48000.0);
    // Three seconds hold 30 steps of 100 ms. The first 400 ms block needs four of them and each
    // later step closes another, hence 30 − 3 = 27; the 3 s window needs all 30.
    EXPECT_EQ (exactly3s.blocks, 27);
    EXPECT_EQ (exactly3s.shortTerms, 1);

    // 19199 samples, one short of the 19200 in 400 ms, so no block closes.
    const auto justShort = measure (makeSine (48000.0, 2, 1000.0, -20.0, 0.4 - 1.0 / 48000.0), 48000.0);
    EXPECT_EQ (justShort.blocks, 0);
    EXPECT_EQ (justShort.integrated, -144.0f);
}

TEST (LoudnessTracker, SubBlockLengthRoundsHalfAwayFromZero)
{
    kestovar::dsp::LoudnessTracker t;
    t.prepare (44100.0);
    EXPECT_EQ (t.getSamplesPer100ms(), 4410);
    // 5 Hz gives half a sample per 100 ms, which rounds up to 1 and keeps the sub-block from being
    // empty.
    t.prepare (5.0);
    EXPECT_EQ (t.getSamplesPer100ms(), 1);
    t.prepare (44105.0); // 4410.5 rounds up
    EXPECT_EQ (t.getSamplesPer100ms(), 4411);
}

TEST (LoudnessTracker, AbsoluteGateKeepsExactlyMinus70)
{
    // The smallest float energy whose loudness is at or above −70 LUFS passes; the next
    // smaller float does not. Checked against the closed-form conversion.
    const float atGate = kestovar::dsp::minimumEnergyAtOrAbove (-70.0);
    // No float lies between these two values, so together they pin the gate to a single step.
    const float below = std::nextafter (atGate, 0.0f);
    ASSERT_GE (energyToLufs (atGate), -70.0);
    ASSERT_LT (energyToLufs (below), -70.0);
    EXPECT_NEAR (energyToLufs (atGate), -70.0, 1e-6);

    const auto gated = [] (std::vector<float> e)
    { return kestovar::dsp::gatedIntegratedLufs ([&] (int i) { return e[(size_t) i]; }, (int) e.size()); };
    EXPECT_NEAR (gated ({ atGate }), -70.0, 1e-5);
    EXPECT_EQ (gated ({ below }), -144.0f);
    // No surviving block gives the floor value, not a division by zero.
    EXPECT_EQ (gated ({}), -144.0f);
}

TEST (LoudnessTracker, RelativeGateDropsBlocksMoreThanTenBelow)
{
    std::vector<float> e (100, energyOf (-20.0));
    e.push_back (energyOf (-29.0)); // above the gate (about −30.04): kept
    e.push_back (energyOf (-31.5)); // below: dropped
    e.push_back (energyOf (-75.0)); // below the absolute gate

    const float result = kestovar::dsp::gatedIntegratedLufs ([&] (int i) { return e[(size_t) i]; }, (int) e.size());
    // Averaging is done on energies, not on decibels, over the 101 blocks that pass both gates.
    const double kept = (100.0 * energyOf (-20.0) + energyOf (-29.0)) / 101.0;
    EXPECT_NEAR (result, energyToLufs (kept), 1e-5);
}

TEST (LoudnessTracker, RangeUsesInterpolatedPercentiles)
{
    // The pair averages to about −22.6 LUFS, so a gate 20 below keeps both values; the percentiles
    // −20.5 and −29 then differ by 8.5.
    const double sum = (double) energyOf (-30.0) + (double) energyOf (-20.0);
    // P95 = −30 + 0.95·10, P10 = −30 + 0.10·10.
    EXPECT_NEAR (kestovar::dsp::loudnessRangeOfSorted ({ -30.0, -20.0 }, sum), 8.5, 1e-5);
    // With one value both percentiles coincide, and with none there is no spread, so both cases
    // give 0.
    EXPECT_EQ (kestovar::dsp::loudnessRangeOfSorted ({ -30.0 }, energyOf (-30.0)), 0.0f);
    EXPECT_EQ (kestovar::dsp::loudnessRangeOfSorted ({}, 0.0), 0.0f);
}

TEST (LoudnessTracker, StoresStopAtCapacityAndFlagIt)
{
    // At 10 Hz a sub-block is one sample, so every sample after the fourth closes a block.
    KestovarAnalyzer analyzer;
    analyzer.prepare (10.0, 4096);
    // The first block closes on the fourth sample, so 144003 samples give 144000 blocks and fill
    // the store exactly.
    juce::AudioBuffer<float> silence (2, 144003);
    silence.clear();
    analyzer.pushBlock (silence);
    EXPECT_EQ (analyzer.loudness.getBlockCount(), 144000);
    // A full store alone does not raise the flag; it takes a block that finds no room, which the
    // next sample produces.
    EXPECT_FALSE (analyzer.loudness.isCapacityReached());

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    analyzer.pushBlock (one);
    EXPECT_EQ (analyzer.loudness.getBlockCount(), 144000);
    EXPECT_TRUE (analyzer.loudness.isCapacityReached());
}

TEST (LoudnessTracker, FullResetInvalidatesCachedResults)
{
    KestovarAnalyzer analyzer;
    analyzer.prepare (48000.0, 512);
    pushInBlocks (analyzer, makeTones (48000.0, 2, { { 10.0, -20.0 }, { 10.0, -30.0 } }), 512);
    // Both results are read before the reset so that anything cached exists and would show up
    // afterwards if it were kept.
    ASSERT_NEAR (analyzer.getIntegratedLufs(), -22.4, 0.5);
    ASSERT_GT (analyzer.loudness.getLoudnessRangeDb(), 5.0f);

    analyzer.reset();
    EXPECT_EQ (analyzer.getIntegratedLufs(), -144.0f);

    // A push without samples must not bring the old results back.
    juce::AudioBuffer<float> empty (2, 0);
    analyzer.pushBlock (empty);
    EXPECT_EQ (analyzer.getIntegratedLufs(), -144.0f);
    EXPECT_EQ (analyzer.loudness.getLoudnessRangeDb(), 0.0f);

    // Measuring continues after the reset without another prepare. Leftover blocks at −20 or −30
    // would move the loudness off −23 and widen the range.
    pushInBlocks (analyzer, makeSine (48000.0, 2, 1000.0, -23.0, 5.0), 512);
    EXPECT_NEAR (analyzer.getIntegratedLufs(), -23.0, 0.02);
    EXPECT_NEAR (analyzer.loudness.getLoudnessRangeDb(), 0.0, 0.01);
}

} // namespace
} // namespace LoudnessTrackerTests
