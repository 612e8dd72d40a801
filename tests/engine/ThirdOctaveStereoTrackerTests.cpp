/*
 * Exercises a tracker that splits a stereo signal into third-octave bands and keeps, per band,
 * energy sums for the programme and smoothed powers for the momentary display. A sample pair runs
 * through a left and a right filter bank; their band outputs then give mid and side powers, which
 * feed the sums and the averages. The tracker has to be prepared before it takes samples, and a
 * flush drains the filters into the sums and closes it until a reset or a new preparation. Many
 * checks are exact to the bit, since instruction sets, block sizes and band groups must not change
 * a result. The reference for that is a plain scalar model of the same arithmetic, defined further
 * down.
 */
#include "engine/ThirdOctaveStereoTracker.h"
#include "support/AvailableInstructionSets.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace ThirdOctaveStereoTrackerTests
{
namespace
{

namespace
{
    constexpr int bands = ThirdOctaveStereoTracker::bandCount;

    std::unique_ptr<ThirdOctaveStereoTracker> preparedTracker (double rate)
    {
        auto t = std::make_unique<ThirdOctaveStereoTracker>();
        // The 512 is no upper limit for the blocks the tests feed later, some of which run to
        // 16384 samples and more.
        t->prepare (rate, 512);
        return t;
    }

    /** Feeds channel 0 and 1 of a buffer (channel 0 twice for mono), scaled per channel. */
    void feed (ThirdOctaveStereoTracker& t, const juce::AudioBuffer<float>& signal, double leftScale = 1.0, double rightScale = 1.0)
    {
        const int rightChannel = signal.getNumChannels() > 1 ? 1 : 0;
        for (int i = 0; i < signal.getNumSamples(); ++i)
            t.processSample (leftScale * signal.getSample (0, i), rightScale * signal.getSample (rightChannel, i));
    }

    // These zeros count as programme samples and let the averages decay, unlike the silence a
    // flush runs through the filters.
    void feedSilence (ThirdOctaveStereoTracker& t, int samples)
    {
        for (int i = 0; i < samples; ++i)
            t.processSample (0.0, 0.0);
    }
}

TEST (ThirdOctaveStereoTracker, IdenticalChannelsHaveNoSideAndMidEqualToEachChannel)
{
    const auto t = preparedTracker (48000.0);
    const auto noise = quillfen::test::makeWhiteNoise (48000.0, 1, 0.2, 0.5f);
    for (int i = 0; i < noise.getNumSamples(); ++i)
    {
        const double x = noise.getSample (0, i);
        // Equal inputs give equal band outputs, so l − r is exactly 0 and (l + r) · 0.5 is exactly
        // l; no tolerance is needed. The powers are overwritten by the next sample, so they are
        // checked inside the loop, the sums after it.
        t->processSample (x, x);
        for (size_t k = 0; k < (size_t) bands; ++k)
        {
            ASSERT_EQ (t->sidePower[k], 0.0);
            ASSERT_EQ (t->midPower[k], t->leftOutput[k] * t->leftOutput[k]);
        }
    }
    for (size_t k = 0; k < (size_t) bands; ++k)
    {
        EXPECT_EQ (t->sideSum[k], 0.0);
        EXPECT_EQ (t->sideAverage[k], 0.0);
        EXPECT_EQ (t->midSum[k], t->leftBank.sumSquares[k]);
        // Keeps the equalities above from passing on a tracker that measured nothing.
        EXPECT_GT (t->midSum[k], 0.0);
    }
}

TEST (ThirdOctaveStereoTracker, OppositeChannelsHaveNoMid)
{
    const auto t = preparedTracker (48000.0);
    const auto noise = quillfen::test::makeWhiteNoise (48000.0, 1, 0.2, 0.5f);
    // Changing the sign of the input changes the sign of each rounded step in the filters and
    // nothing else, so the right outputs are exact negatives of the left. Mid is then l + (−l) =
    // 0, and side is (l − (−l)) · 0.5 = l.
    feed (*t, noise, 1.0, -1.0);
    for (size_t k = 0; k < (size_t) bands; ++k)
    {
        EXPECT_EQ (t->midSum[k], 0.0);
        EXPECT_EQ (t->midAverage[k], 0.0);
        EXPECT_EQ (t->sideSum[k], t->leftBank.sumSquares[k]);
        EXPECT_EQ (t->rightOutput[k], -t->leftOutput[k]);
    }
}

TEST (ThirdOctaveStereoTracker, NonFiniteSamplesAreCountedPerChannelAndMeasuredAsZero)
{
    const auto t = preparedTracker (44100.0);
    const auto reference = preparedTracker (44100.0);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Left receives two non-finite values, inf and −inf, and right receives two, NaN and −inf.
    // Just the bad half of a pair is replaced: the first pair is measured as 0 and 1.0. All four
    // pairs still count as processed.
    const std::array<std::pair<double, double>, 4> pairs { { { inf, 1.0 }, { 0.3, nan }, { -inf, -inf }, { 0.2, 0.1 } } };
    for (const auto& [l, r] : pairs)
    {
        t->processSample (l, r);
        reference->processSample (std::isfinite (l) ? l : 0.0, std::isfinite (r) ? r : 0.0);
    }

    EXPECT_EQ (t->leftBank.nonFiniteInputs, 2u);
    EXPECT_EQ (t->rightBank.nonFiniteInputs, 2u);
    EXPECT_EQ (t->samplesProcessed, 4u);
    // Comparing the arrays with == also rules out NaN on either side, since a NaN equals nothing,
    // itself included.
    EXPECT_EQ (t->leftOutput, reference->leftOutput);
    EXPECT_EQ (t->rightOutput, reference->rightOutput);
    EXPECT_EQ (t->midSum, reference->midSum);
    // Band 30 has no filter at 44.1 kHz: its outputs read 0, not NaN.
    EXPECT_EQ (t->leftOutput[30], 0.0);
    EXPECT_EQ (t->midPower[30], 0.0);
}

TEST (ThirdOctaveStereoTracker, AverageFollowsA150msTimeConstant)
{
    const auto t = preparedTracker (48000.0);
    // 1 − e^(−1/(0.15 fs)), to the precision that 1 − exp(·) itself keeps.
    EXPECT_NEAR (t->averageCoefficient, 1.0 - std::exp (-1.0 / (0.15 * 48000.0)), 1.0e-16);
    // Here 0.15 · 44100 = 6615 samples make one time constant, and 1 − e^(−1/6615) is about
    // 1.5116e-4.
    EXPECT_NEAR (preparedTracker (44100.0)->averageCoefficient, 1.51e-4, 0.005e-4);

    // A sine at the 1 kHz centre: after 2 s (over 13 time constants) the average holds the
    // sine's power A²/2, and left, right and mid agree.
    const auto sine = quillfen::test::makeSine (48000.0, 1, 1000.0, -6.0, 2.0);
    feed (*t, sine);
    const double amplitude = std::pow (10.0, -6.0 / 20.0);
    // The amplitude is 10^(−0.3), about 0.501, so the expected power is about 0.1256. The average
    // is read without the band gain. The squared sine swings at 2 kHz around that mean, and the
    // average leaves a little of the swing, which the tolerance has to admit.
    EXPECT_NEAR (t->leftAverage[17] / (amplitude * amplitude / 2.0), 1.0, 2.0e-3);
    EXPECT_EQ (t->leftAverage[17], t->rightAverage[17]);
    EXPECT_DOUBLE_EQ (t->midAverage[17], t->leftAverage[17]);
}

TEST (ThirdOctaveStereoTracker, SilentAveragesBecomeExactlyZeroAtACleanUp)
{
    const auto t = preparedTracker (8000.0);
    // 4096 is 16 · 256, so the noise ends on a clean-up tick. Each silent block of 256 then ends
    // on one as well, which the assertion on averageTickCount relies on.
    feed (*t, quillfen::test::makeWhiteNoise (8000.0, 2, 0.512, 0.5f)); // 4096 pairs

    bool allZero = false;
    // Decaying from 1 to 1e-60 takes about 138 time constants, some 20.7 s or 650 blocks at 8 kHz.
    // The limit of 4000 blocks covers 128 s, so it is reached only if the averages fail to get to
    // zero.
    for (int block = 0; block < 4000 && ! allZero; ++block)
    {
        feedSilence (*t, 256);
        ASSERT_EQ (t->averageTickCount % 256, 0u);
        allZero = true;
        for (const auto* averages : { &t->leftAverage, &t->rightAverage, &t->midAverage, &t->sideAverage })
            for (double v : *averages)
            {
                // Right after a clean-up nothing is left below the threshold but zero.
                ASSERT_TRUE (v == 0.0 || std::abs (v) >= 1.0e-60);
                allZero = allZero && v == 0.0;
            }
    }
    EXPECT_TRUE (allZero);
}

//==============================================================================
TEST (ThirdOctaveStereoTracker, FlushDrainsTheTailIntoTheProgrammeOnly)
{
    const auto noise = quillfen::test::makeWhiteNoise (8000.0, 2, 0.5, 0.5f);
    const auto t = preparedTracker (8000.0);
    feed (*t, noise);
    // A copy, taken because the flush must leave the momentary averages and the processed count as
    // they were: its silence belongs to the measurement, not to the signal.
    const auto averagesBefore = t->leftAverage;
    const auto processedBefore = t->samplesProcessed;

    t->flush();
    EXPECT_TRUE (t->flushed);
    EXPECT_TRUE (t->flushSettled);
    EXPECT_GT (t->flushSamples, 0u);
    // The flush advances in whole blocks of 256, the interval of the filter clean-up.
    EXPECT_EQ (t->flushSamples % 256, 0u);
    EXPECT_LE ((std::int64_t) t->flushSamples, t->leftBank.decaySamples);
    EXPECT_EQ (t->samplesProcessed, processedBefore);
    EXPECT_EQ (t->leftAverage, averagesBefore);
    // The bank's own tick counter does include the drained samples, so after a flush it runs ahead
    // of samplesProcessed by flushSamples.
    EXPECT_EQ (t->leftBank.tickCount, processedBefore + t->flushSamples);

    // The drained energy is the whole tail: a tracker that simply runs on in silence for
    // far longer ends with the same band energies.
    const auto reference = preparedTracker (8000.0);
    feed (*reference, noise);
    feedSilence (*reference, (int) t->leftBank.decaySamples);
    // Bands 23 to 30 are left out because their side sums are zero at this rate and the ratio
    // would be 0/0. The tolerance is needed because a flush may stop on a negligible remainder,
    // while the reference keeps running.
    for (size_t k = 0; k <= 22; ++k) // the bands with a filter at 8 kHz
    {
        EXPECT_NEAR (t->leftBank.sumSquares[k] / reference->leftBank.sumSquares[k], 1.0, 1.0e-8) << "band " << k;
        EXPECT_NEAR (t->sideSum[k] / reference->sideSum[k], 1.0, 1.0e-8) << "band " << k;
    }

    // Closed: further samples and a second flush change nothing.
    const auto sumsAfterFlush = t->leftBank.sumSquares;
    const auto flushSamples = t->flushSamples;
    t->processSample (0.9, 0.9);
    t->flush();
    EXPECT_EQ (t->samplesProcessed, processedBefore);
    EXPECT_EQ (t->flushSamples, flushSamples);
    EXPECT_EQ (t->leftBank.sumSquares, sumsAfterFlush);

    // A reset reopens it.
    t->reset();
    EXPECT_FALSE (t->flushed);
    EXPECT_FALSE (t->flushSettled);
    t->processSample (0.9, 0.9);
    EXPECT_EQ (t->samplesProcessed, 1u);
}

TEST (ThirdOctaveStereoTracker, FlushAfterDecayedSilenceDrainsNothing)
{
    const auto t = preparedTracker (8000.0);
    feed (*t, quillfen::test::makeWhiteNoise (8000.0, 2, 0.2, 0.5f));
    // The decay bound outlasts the tail, and any 256 further samples contain one more clean-up
    // tick wherever the noise ended. The flush therefore finds the banks settled before its first
    // block and reports success with a length of 0.
    feedSilence (*t, (int) t->leftBank.decaySamples + 256);
    t->flush();
    EXPECT_TRUE (t->flushSettled);
    EXPECT_EQ (t->flushSamples, 0u);
}

TEST (ThirdOctaveStereoTracker, FlushStopsUnsettledAtTheDecayBound)
{
    const auto t = preparedTracker (48000.0);
    feed (*t, quillfen::test::makeWhiteNoise (48000.0, 2, 0.1, 0.5f));
    t->leftBank.decaySamples = 512; // far too short for the 20 Hz band's tail
    // 512 samples last about 10.7 ms at 48 kHz, well short of a single 50 ms period at 20 Hz.
    // Shortening the left bank's bound alone is enough to stop the flush. It closes the tracker
    // all the same, so flushSettled is what tells a complete tail from a cut one.
    t->flush();
    EXPECT_TRUE (t->flushed);
    EXPECT_FALSE (t->flushSettled);
    EXPECT_EQ (t->flushSamples, 512u);
}

TEST (ThirdOctaveStereoTracker, FlushOfAnUnpreparedTrackerDoesNothing)
{
    ThirdOctaveStereoTracker t;
    t.flush();
    // The flag stays false, so an unprepared tracker can't be taken for one whose programme was
    // closed properly.
    EXPECT_FALSE (t.flushed);
    EXPECT_EQ (t.flushSamples, 0u);
}

//==============================================================================
TEST (ThirdOctaveStereoTracker, PrepareAtTheSameRateKeepsTheDesignAndClearsTheValues)
{
    const auto t = preparedTracker (48000.0);
    t->leftBank.bandGain[3] = 42.0; // marks this design
    feed (*t, quillfen::test::makeWhiteNoise (48000.0, 2, 0.05, 0.5f));
    t->flush();

    // The new block size is not a reason to design the filters again; the rate is what decides.
    // The values are cleared all the same, and the flush is undone.
    t->prepare (48000.0, 1024);
    EXPECT_TRUE (t->prepared);
    EXPECT_EQ (t->leftBank.bandGain[3], 42.0);
    // The mark was set on the left bank alone, so finding it on the right shows that prepare
    // carries the left bank's design over to the right one.
    EXPECT_EQ (t->rightBank.bandGain[3], 42.0);
    EXPECT_EQ (t->samplesProcessed, 0u);
    EXPECT_EQ (t->flushSamples, 0u);
    EXPECT_FALSE (t->flushed);
    EXPECT_EQ (t->leftBank.tickCount, 0u);
    for (size_t k = 0; k < (size_t) bands; ++k)
    {
        EXPECT_EQ (t->leftAverage[k], 0.0);
        EXPECT_EQ (t->midSum[k], 0.0);
        EXPECT_EQ (t->leftBank.sumSquares[k], 0.0);
        EXPECT_EQ (t->rightBank.stateEnergy ((int) k), 0.0);
    }

    // A different rate does replace the design: the mark gives way to a computed gain, and band 30
    // loses its filter.
    t->prepare (44100.0, 512);
    EXPECT_NEAR (t->leftBank.bandGain[3], 0.9886, 1.0e-4);
    EXPECT_EQ (t->leftBank.sampleRate, 44100.0);
    EXPECT_EQ (t->rightBank.bandEnabled, t->leftBank.bandEnabled);
    // Asserted, because the entry read next means something only if the list has one.
    ASSERT_EQ (t->disabledCount, 1);
    EXPECT_EQ (t->disabledBands[0], 30);
}

TEST (ThirdOctaveStereoTracker, InvalidPreparationLeavesItUnpreparedWithEveryBandDisabled)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each pair has one bad argument: a rate that is zero, negative, NaN or infinite, or a
    // negative block size at a good rate.
    const std::array<std::pair<double, int>, 5> calls { { { 0.0, 512 }, { -48000.0, 512 }, { nan, 512 }, { inf, 512 }, { 48000.0, -1 } } };

    for (const auto& [rate, blockSize] : calls)
    {
        SCOPED_TRACE (testing::Message() << rate << " / " << blockSize);
        // Starts from a valid preparation so that the failing call has something to undo; a
        // tracker that kept its old filters would go on measuring at the wrong rate.
        const auto t = preparedTracker (48000.0);
        t->prepare (rate, blockSize);
        EXPECT_FALSE (t->prepared);
        EXPECT_FALSE (t->leftBank.prepared);
        EXPECT_EQ (t->leftBank.sampleRate, 0.0);
        EXPECT_EQ (t->averageCoefficient, 0.0);
        EXPECT_EQ (t->disabledCount, bands);
        // The list of disabled bands is in ascending order, so with no band enabled entry k is k
        // itself.
        for (int k = 0; k < bands; ++k)
            EXPECT_EQ (t->disabledBands[(size_t) k], k);

        t->processSample (0.5, 0.5);
        t->flush();
        EXPECT_EQ (t->samplesProcessed, 0u);
        EXPECT_FALSE (t->flushed);
    }

    // The smallest subnormal rate is valid (and leaves every band without a filter).
    const auto t = preparedTracker (48000.0);
    // Being prepared and having filters are separate things: any positive, finite rate is
    // accepted, and so is a block size of 0, even where no band fits below the Nyquist frequency.
    t->prepare (std::numeric_limits<double>::denorm_min(), 0);
    EXPECT_TRUE (t->prepared);
    EXPECT_EQ (t->leftBank.enabledCount, 0);
}

TEST (ThirdOctaveStereoTracker, RestartProgrammeClearsOnlyTheProgramme)
{
    const auto t = preparedTracker (48000.0);
    feed (*t, quillfen::test::makeWhiteNoise (48000.0, 2, 0.05, 0.5f));
    // Raises the left bank's non-finite count to 1, so that the restart has something to bring
    // back to 0.
    t->processSample (std::numeric_limits<double>::infinity(), 0.0);
    const auto averages = t->leftAverage;
    const auto state = t->leftBank.state1;
    const auto ticks = t->leftBank.tickCount;

    // A new programme begins without disturbing the live display. The filter states stay, so
    // earlier sound still rings into the new sums, and the tick count stays at 2401, which leaves
    // the clean-up schedule unshifted.
    t->restartProgramme();
    EXPECT_EQ (t->samplesProcessed, 0u);
    EXPECT_EQ (t->leftBank.nonFiniteInputs, 0u);
    for (size_t k = 0; k < (size_t) bands; ++k)
    {
        EXPECT_EQ (t->leftBank.sumSquares[k], 0.0);
        EXPECT_EQ (t->rightBank.sumSquares[k], 0.0);
        EXPECT_EQ (t->midSum[k], 0.0);
        EXPECT_EQ (t->sideSum[k], 0.0);
    }
    EXPECT_EQ (t->leftAverage, averages);
    EXPECT_EQ (t->leftBank.state1, state);
    EXPECT_EQ (t->leftBank.tickCount, ticks);
}

TEST (ThirdOctaveStereoTracker, WiderInstancesMatchTheBaselineBitForBit)
{
    using kestovar::dsp::InstructionSet;
    // Collected at run time, because running an instruction set the processor lacks would end the
    // test program instead of failing a check.
    std::vector<InstructionSet> wider;
    if (kestovar::dsp::InstructionSets::hasAvx2())
        wider.push_back (InstructionSet::avx2);
    if (kestovar::dsp::InstructionSets::hasAvx512())
        wider.push_back (InstructionSet::avx512);
    if (wider.empty())
        GTEST_SKIP() << "no AVX2 on this processor";

    auto baseline = std::make_unique<ThirdOctaveStereoTracker>();
    baseline->prepare (48000.0, 512);

    // Noise, a loud sine and silence (so the clean-ups of silent bands run too).
    const auto noise = quillfen::test::makeWhiteNoise (48000.0, 2, 0.2, 0.5f);
    std::vector<double> left, right;
    for (int i = 0; i < noise.getNumSamples(); ++i)
    {
        left.push_back (noise.getSample (0, i));
        right.push_back (noise.getSample (1, i) * 0.5 + std::sin (0.07 * i));
    }
    // The signal is 9600 samples long, so the extra 3000 take the run to 12600 and contain twelve
    // multiples of 256, each of them a clean-up tick in near silence.
    left.resize (left.size() + 3000, 0.0);
    right.resize (right.size() + 3000, 0.0);

    baseline->processBlockWith (left.data(), right.data(), (int) left.size(), InstructionSet::baseline);
    EXPECT_GT (baseline->midSum[17], 0.0);

    // Stricter than ==: a zero of the other sign or a NaN with other bits counts as a difference.
    const auto sameBits = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };
    for (const auto instance : wider)
    {
        auto wide = std::make_unique<ThirdOctaveStereoTracker>();
        wide->prepare (48000.0, 512);
        wide->processBlockWith (left.data(), right.data(), (int) left.size(), instance);
        SCOPED_TRACE ((int) instance);
        EXPECT_TRUE (sameBits (baseline->leftBank.state1, wide->leftBank.state1));
        EXPECT_TRUE (sameBits (baseline->rightBank.state2, wide->rightBank.state2));
        EXPECT_TRUE (sameBits (baseline->leftBank.sumSquares, wide->leftBank.sumSquares));
        EXPECT_TRUE (sameBits (baseline->rightBank.sumSquares, wide->rightBank.sumSquares));
        EXPECT_TRUE (sameBits (baseline->midSum, wide->midSum));
        EXPECT_TRUE (sameBits (baseline->sideSum, wide->sideSum));
        EXPECT_TRUE (sameBits (baseline->leftAverage, wide->leftAverage));
        EXPECT_TRUE (sameBits (baseline->sideAverage, wide->sideAverage));
        EXPECT_EQ (baseline->samplesProcessed, wide->samplesProcessed);
    }

    // And the dispatched single-sample path gives the same as the baseline block.
    auto single = std::make_unique<ThirdOctaveStereoTracker>();
    single->prepare (48000.0, 512);
    for (size_t i = 0; i < left.size(); ++i)
        single->processSample (left[i], right[i]);
    EXPECT_TRUE (sameBits (baseline->midAverage, single->midAverage));
    EXPECT_TRUE (sameBits (baseline->leftBank.sumSquares, single->leftBank.sumSquares));
}

namespace
{
    /** The tracker's arithmetic written out sample by sample and band by band as the design
        states it, on the coefficients of a designed bank: what every instance must give. */
    struct DesignArithmetic
    {
        using Lanes = ThirdOctaveFilterBank::SectionValues;
        // Lanes are what the filters run over and may outnumber the bands. The states are compared
        // over all lanes, while sums, powers and averages exist for bands only.
        static constexpr int lanes = ThirdOctaveFilterBank::laneCount;
        static constexpr int sections = ThirdOctaveFilterBank::sectionCount;

        explicit DesignArithmetic (const ThirdOctaveStereoTracker& prepared)
            : design (prepared.leftBank), alpha (prepared.averageCoefficient)
        {
        }

        // Refers to the left bank of the tracker passed in, and copies of the model refer to the
        // same one. That tracker must outlive them all and keep its design. Both channels use
        // these coefficients.
        const ThirdOctaveFilterBank& design;
        const double alpha;
        // Indexed by channel, section and lane; each channel's block has the type of the bank's
        // own state, so the two can be compared as raw memory.
        Lanes state1[2] {}, state2[2] {};
        double output[2][lanes] {};
        double sumSquares[2][bands] {}, midSum[bands] {}, sideSum[bands] {};
        // The band output as the tracker publishes it: equal to the filter output where the band
        // is enabled, and 0 where it is not.
        double midPower[bands] {}, sidePower[bands] {}, shown[2][bands] {};
        double average[4][bands] {}; // left, right, mid, side
        std::uint64_t nonFinite[2] {}, ticks = 0;

        // The order is part of the result: filter both channels, count the tick, clear silent
        // filter states, form mid and side, update the averages, and clear tiny averages last. The
        // output of a clean-up tick is computed before the states are cleared, so clearing affects
        // the next sample at the earliest.
        void process (double left, double right)
        {
            const double in[2] { left, right };
            for (int c = 0; c < 2; ++c)
            {
                double x = in[c];
                if (! std::isfinite (x))
                {
                    ++nonFinite[c];
                    x = 0.0;
                }
                for (size_t k = 0; k < (size_t) lanes; ++k)
                {
                    // The sections run in series, each one taking the output of the one before; v
                    // leaves the loop as the output of the band.
                    double v = x;
                    for (size_t s = 0; s < (size_t) sections; ++s)
                    {
                        const double g = design.sectionGain[s][k], a1 = design.sectionA1[s][k], a2 = design.sectionA2[s][k];
                        const double y = g * v + state1[c][s][k];
                        // state1 must take the old state2 before the next line overwrites it. With
                        // zero states and an input of 1, y is g, state1 becomes −a1 · g and state2
                        // becomes −g − a2 · g. Regrouping or fusing these operations could change
                        // the rounding and so break the comparison to the bit.
                        state1[c][s][k] = state2[c][s][k] - a1 * y;
                        state2[c][s][k] = -g * v - a2 * y;
                        v = y;
                    }
                    output[c][k] = v;
                    if (k < (size_t) bands)
                    {
                        // The sum takes the raw filter output, while the value shown is forced to
                        // 0 in a disabled band; mid, side and the averages are built from the
                        // latter.
                        sumSquares[c][k] += v * v;
                        shown[c][k] = design.bandEnabled[k] ? v : 0.0;
                    }
                }
            }
            ++ticks;
            // The tick was counted just above, so the first clean-up comes with sample 256, not
            // with the first sample.
            if (ticks % 256 == 0)
                for (int c = 0; c < 2; ++c)
                    for (size_t k = 0; k < (size_t) bands; ++k)
                    {
                        // A band is cleared as a whole or not at all: one state of 1e-30 or more
                        // in any section keeps the others, however small, because it will still
                        // feed them.
                        bool silent = true;
                        for (size_t s = 0; s < (size_t) sections; ++s)
                            silent = silent && std::abs (state1[c][s][k]) < 1.0e-30 && std::abs (state2[c][s][k]) < 1.0e-30;
                        if (silent)
                            for (size_t s = 0; s < (size_t) sections; ++s)
                                state1[c][s][k] = state2[c][s][k] = 0.0;
                    }

            for (size_t k = 0; k < (size_t) bands; ++k)
            {
                const double l = shown[0][k], r = shown[1][k];
                // For l = 0.6 and r = 0.2, mid is 0.4 and side 0.2, with powers of 0.16 and 0.04.
                const double m = (l + r) * 0.5, sd = (l - r) * 0.5;
                midPower[k] = m * m;
                sidePower[k] = sd * sd;
                midSum[k] += midPower[k];
                sideSum[k] += sidePower[k];
                const double powers[4] { l * l, r * r, midPower[k], sidePower[k] };
                // Moves each average by the fraction alpha of its distance to the new power.
                // Written as a·(1 − alpha) + p·alpha it would be the same in theory but could
                // round differently.
                for (size_t q = 0; q < 4; ++q)
                    average[q][k] += (powers[q] - average[q][k]) * alpha;
            }
            // Comes after the update, so on a clean-up tick the values left behind are either zero
            // or at least 1e-60 in size.
            if (ticks % 256 == 0)
                for (auto& values : average)
                    for (double& a : values)
                        if (std::abs (a) < 1.0e-60)
                            a = 0.0;
        }
    };

    bool sameBits (const void* a, const void* b, size_t bytes) { return std::memcmp (a, b, bytes) == 0; }

    // Expects a tracker that has just been prepared and fed. After a flush or a programme restart
    // the bank ticks and samplesProcessed part ways, and the single tick count of the model could
    // not match both.
    void expectDesignArithmetic (const DesignArithmetic& d, const ThirdOctaveStereoTracker& t)
    {
        const ThirdOctaveFilterBank* tracked[2] { &t.leftBank, &t.rightBank };
        const ThirdOctaveStereoTracker::BandValues* outputs[2] { &t.leftOutput, &t.rightOutput };
        for (int c = 0; c < 2; ++c)
        {
            SCOPED_TRACE (c == 0 ? "left" : "right");
            EXPECT_TRUE (sameBits (&d.state1[c], &tracked[c]->state1, sizeof (d.state1[c])));
            EXPECT_TRUE (sameBits (&d.state2[c], &tracked[c]->state2, sizeof (d.state2[c])));
            // Compares the band part of the output; lanes past the last band carry no measurement.
            EXPECT_TRUE (sameBits (d.output[c], tracked[c]->bandOutput.data(), sizeof (double) * bands));
            EXPECT_TRUE (sameBits (d.sumSquares[c], tracked[c]->sumSquares.data(), sizeof (d.sumSquares[c])));
            EXPECT_TRUE (sameBits (d.shown[c], outputs[c]->data(), sizeof (d.shown[c])));
            EXPECT_EQ (d.nonFinite[c], tracked[c]->nonFiniteInputs);
            EXPECT_EQ (d.ticks, tracked[c]->tickCount);
        }
        EXPECT_TRUE (sameBits (d.midPower, t.midPower.data(), sizeof (d.midPower)));
        EXPECT_TRUE (sameBits (d.sidePower, t.sidePower.data(), sizeof (d.sidePower)));
        EXPECT_TRUE (sameBits (d.midSum, t.midSum.data(), sizeof (d.midSum)));
        EXPECT_TRUE (sameBits (d.sideSum, t.sideSum.data(), sizeof (d.sideSum)));
        const ThirdOctaveStereoTracker::BandValues* averages[4] { &t.leftAverage, &t.rightAverage, &t.midAverage, &t.sideAverage };
        for (size_t q = 0; q < 4; ++q)
            EXPECT_TRUE (sameBits (d.average[q], averages[q]->data(), sizeof (d.average[q]))) << "average " << q;
        EXPECT_EQ (d.ticks, t.samplesProcessed);
        EXPECT_EQ (d.ticks, t.averageTickCount);
    }

    /** Noise with a sine on the right, a NaN and an infinity, then silence long enough for
        the clean-ups to zero silent bands; `blockSizes` cycle so that runs of every length
        meet the clean-ups. */
    struct StereoProgramme
    {
        std::vector<float> left, right;
    };

    StereoProgramme makeStereoProgramme (double rate, double seconds, int silentSamples, float level = 1.0f)
    {
        const auto noise = quillfen::test::makeWhiteNoise (rate, 2, seconds, 0.5f);
        StereoProgramme p;
        for (int i = 0; i < noise.getNumSamples(); ++i)
        {
            p.left.push_back (level * noise.getSample (0, i));
            p.right.push_back (level * (0.5f * noise.getSample (1, i) + 0.4f * (float) std::sin (0.9 * i)));
        }
        // Placed after scaling and before the silence is appended, so the positions depend on the
        // signal length alone: at 48 kHz with 0.25 s they are samples 2400 and 6000. Each channel
        // ends up with exactly one non-finite value.
        p.left[p.left.size() / 5] = std::numeric_limits<float>::quiet_NaN();
        p.right[p.right.size() / 2] = std::numeric_limits<float>::infinity();
        p.left.resize (p.left.size() + (size_t) silentSamples, 0.0f);
        p.right.resize (p.right.size() + (size_t) silentSamples, 0.0f);
        return p;
    }

    // After blocks of 1 and 7, the block of 300 covers ticks 9 to 308, so the clean-up at tick 256
    // falls inside it instead of at its end. The later blocks contain many clean-ups or none.
    constexpr int cycledBlockSizes[] { 1, 7, 300, 4800, 255, 16384, 129, 2 };
}

TEST (ThirdOctaveStereoTracker, EveryInstanceComputesTheDesignsArithmeticBitForBit)
{
    // 44.1 kHz leaves the top band without a filter. The silence after the signal lets the
    // state clean-up zero the quick bands; at 8 kHz a signal 400 dB down decays below the
    // averages' threshold within the silence, so their clean-up runs too.
    struct Case
    {
        double rate;
        float level;
        int silentSamples;
    };
    // In the last case the band powers start at 1e-40 or below. The 60000 silent samples are 7.5
    // s, or 50 time constants, which scale them by about 2e-22 and so bring them under 1e-60.
    for (const auto [rate, level, silentSamples] : { Case { 48000.0, 1.0f, 20000 }, Case { 44100.0, 1.0f, 20000 },
                                                     Case { 8000.0, 1.0e-20f, 60000 } })
    {
        const auto programme = makeStereoProgramme (rate, 0.25, silentSamples, level);
        const auto count = (int) programme.left.size();
        const std::vector<double> left (programme.left.begin(), programme.left.end());
        const std::vector<double> right (programme.right.begin(), programme.right.end());

        // Compared at the end of the signal and again after the silence.
        const int parts[] { count - silentSamples, count };
        std::vector<DesignArithmetic> expected;
        // Supplies the coefficients and is never fed itself. It has to stay alive as long as the
        // reference and the copies in expected, which all point into its left bank.
        auto model = preparedTracker (rate);
        DesignArithmetic reference (*model);
        // i is not reset between the parts, so the second copy holds the state after signal and
        // silence together, not after silence alone.
        for (int i = 0, p = 0; p < 2; ++p)
        {
            for (; i < parts[p]; ++i)
                reference.process (programme.left[(size_t) i], programme.right[(size_t) i]);
            expected.push_back (reference);
        }
        // These checks are about the test itself: they prove that the model saw mid and side
        // energy, one bad sample per channel and both kinds of clean-up. Without them a changed
        // signal could leave those paths untested unnoticed.
        EXPECT_GT (reference.midSum[17], 0.0);
        EXPECT_GT (reference.sideSum[20], 0.0);
        EXPECT_EQ (reference.nonFinite[0], 1u);
        EXPECT_EQ (reference.nonFinite[1], 1u);
        EXPECT_EQ (reference.state1[0][0][22], 0.0) << "the silence reached no state clean-up";
        if (level < 1.0f)
        {
            EXPECT_EQ (reference.average[0][22], 0.0) << "the silence reached no average clean-up";
        }

        for (const auto instance : quillfen::test::availableInstances())
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, instance " << (int) instance);
            auto blocks = preparedTracker (rate);
            auto whole = preparedTracker (rate);
            for (int start = 0, b = 0, p = 0; p < 2; ++p)
            {
                while (start < parts[p])
                {
                    // Cutting the block at the end of the part makes the tracker stop at exactly
                    // the sample where the model was copied. The block counter runs on into the
                    // second part.
                    const int n = std::min (cycledBlockSizes[(size_t) b++ % std::size (cycledBlockSizes)], parts[p] - start);
                    blocks->processBlockWith (programme.left.data() + start, programme.right.data() + start, n, instance);
                    start += n;
                }
                expectDesignArithmetic (expected[(size_t) p], *blocks);

                // Double samples in one block take the same path.
                const int from = p == 0 ? 0 : parts[0];
                whole->processBlockWith (left.data() + from, right.data() + from, parts[p] - from, instance);
                expectDesignArithmetic (expected[(size_t) p], *whole);
            }
        }

        // And one sample at a time, as the live path may feed it.
        auto single = preparedTracker (rate);
        for (int i = 0; i < count; ++i)
            single->processSample (programme.left[(size_t) i], programme.right[(size_t) i]);
        // The model has run to the end by now, so it stands for the state after the silence.
        expectDesignArithmetic (reference, *single);
    }
}

TEST (ThirdOctaveStereoTracker, BandGroupsFedApartJoinIntoTheTrackerOfAllBands)
{
    // 44.1 kHz leaves the top band without a filter; uneven blocks put runs of every length
    // against the clean-ups; a NaN, an infinity and a silent stretch take the other paths.
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        const auto noise = quillfen::test::makeWhiteNoise (rate, 2, 0.3, 0.5f);
        std::vector<float> left, right;
        for (int i = 0; i < noise.getNumSamples(); ++i)
        {
            left.push_back (noise.getSample (0, i));
            right.push_back (0.5f * noise.getSample (1, i) + 0.4f * (float) std::sin (0.9 * i));
        }
        // Both positions lie within the noise at either rate, which is 14400 samples long at 48
        // kHz and 13230 at 44.1 kHz.
        left[1234] = std::numeric_limits<float>::quiet_NaN();
        right[4321] = std::numeric_limits<float>::infinity();
        left.resize (left.size() + 6000, 0.0f);
        right.resize (right.size() + 6000, 0.0f);

        // Each instance for all three trackers, and the two groups on the narrowest and the
        // widest instance: the bands come out the same whichever instance measured them.
        using kestovar::dsp::InstructionSet;
        const auto instances = quillfen::test::availableInstances();
        std::vector<std::pair<InstructionSet, InstructionSet>> groupInstances;
        for (const auto instance : instances)
            groupInstances.emplace_back (instance, instance);
        // With a single instruction set available this repeats the first pair.
        groupInstances.emplace_back (instances.front(), instances.back());

        for (const auto& [lowInstance, highInstance] : groupInstances)
        {
            SCOPED_TRACE (testing::Message() << "instances " << (int) lowInstance << " and " << (int) highInstance);
            const auto all = preparedTracker (rate);
            // Copies of a prepared tracker carry its design along. The groups are chosen before
            // any sample, so each half measures its bands from the start.
            auto low = std::make_unique<ThirdOctaveStereoTracker> (*all);
            auto high = std::make_unique<ThirdOctaveStereoTracker> (*all);
            low->setBandGroup (ThirdOctaveStereoTracker::BandGroup::low);
            high->setBandGroup (ThirdOctaveStereoTracker::BandGroup::high);
            const int blockSizes[] { 1, 7, 300, 4800, 255, 16384 };
            // The three trackers receive the same blocks. Joining needs equal sample counts, and
            // the final comparison needs equal input.
            for (int start = 0, b = 0; start < (int) left.size(); ++b)
            {
                const int n = std::min (blockSizes[b % 6], (int) left.size() - start);
                all->processBlockWith (left.data() + start, right.data() + start, n, highInstance);
                low->processBlockWith (left.data() + start, right.data() + start, n, lowInstance);
                high->processBlockWith (left.data() + start, right.data() + start, n, highInstance);
                start += n;
            }

            // Refused: a group with itself, or with a tracker of all bands.
            EXPECT_FALSE (low->joinBandGroup (*low));
            EXPECT_FALSE (all->joinBandGroup (*high));
            EXPECT_FALSE (low->joinBandGroup (*all));
            // The tracker called on takes over the other group's bands and from then on works as a
            // tracker of all bands; the other remains usable as a source for a copy further down.
            ASSERT_TRUE (low->joinBandGroup (*high));
            EXPECT_EQ (low->getBandGroup(), ThirdOctaveStereoTracker::BandGroup::all);

            const auto sameBits = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };
            const auto expectSame = [&] (const ThirdOctaveStereoTracker& a, const ThirdOctaveStereoTracker& b)
            {
                // Pointers to members let the same checks run over the left and the right bank,
                // and below over the value arrays.
                for (auto bank : { &ThirdOctaveStereoTracker::leftBank, &ThirdOctaveStereoTracker::rightBank })
                {
                    EXPECT_TRUE (sameBits ((a.*bank).state1, (b.*bank).state1));
                    EXPECT_TRUE (sameBits ((a.*bank).state2, (b.*bank).state2));
                    EXPECT_TRUE (sameBits ((a.*bank).sumSquares, (b.*bank).sumSquares));
                    EXPECT_TRUE (sameBits ((a.*bank).bandOutput, (b.*bank).bandOutput));
                    EXPECT_EQ ((a.*bank).nonFiniteInputs, (b.*bank).nonFiniteInputs);
                }
                for (auto values : { &ThirdOctaveStereoTracker::leftOutput, &ThirdOctaveStereoTracker::rightOutput,
                                     &ThirdOctaveStereoTracker::midSum, &ThirdOctaveStereoTracker::sideSum,
                                     &ThirdOctaveStereoTracker::leftAverage, &ThirdOctaveStereoTracker::rightAverage,
                                     &ThirdOctaveStereoTracker::midAverage, &ThirdOctaveStereoTracker::sideAverage })
                    EXPECT_TRUE (sameBits (a.*values, b.*values));
                EXPECT_EQ (a.samplesProcessed, b.samplesProcessed);
                EXPECT_EQ (a.flushSamples, b.flushSamples);
            };
            expectSame (*all, *low);
            // One band near each end of the range has to be non-zero, so that the comparison rests
            // on energy from both groups.
            EXPECT_GT (all->midSum[3], 0.0);
            EXPECT_GT (all->sideSum[28], 0.0);
            // The one NaN went into both group trackers. As the joined tracker matches this count,
            // joining must not add the two counts up to 2.
            EXPECT_EQ (all->leftBank.nonFiniteInputs, 1u);

            // The joined tracker goes on as one: more samples, then the tail.
            for (auto* t : { all.get(), low.get() })
            {
                // Starts again from the beginning of the signal, so the NaN at 1234 and the
                // infinity at 4321 come by once more within the 5000 samples, this time through
                // the joined tracker.
                t->processBlock (left.data(), right.data(), 5000);
                t->flush();
            }
            expectSame (*all, *low);
            EXPECT_GT (all->flushSamples, 0u);

            // Trackers that did not count the same samples do not join.
            auto lowAgain = std::make_unique<ThirdOctaveStereoTracker> (*high);
            // The groups now fit each other, low with high, so the 10 extra samples are the one
            // reason left for the refusal.
            lowAgain->setBandGroup (ThirdOctaveStereoTracker::BandGroup::low);
            lowAgain->processBlock (left.data(), right.data(), 10);
            EXPECT_FALSE (lowAgain->joinBandGroup (*high));
        }
    }
}

} // namespace
} // namespace ThirdOctaveStereoTrackerTests
