// The true-peak tracker in direct and asynchronous modes: reference signals with closed-form
// true peaks, agreement between the modes and block splits, priming, hold and overflow.
#include "engine/CanonicalTruePeakObserver.h"
#include "engine/KestovarAnalyzer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace TruePeakTrackerTests
{
namespace
{

using kestovar::TruePeakTracker;

namespace
{
    // At this rate a 12 kHz sine advances exactly 90 degrees per sample, which the quarter-rate
    // cases depend on.
    constexpr double rate = 48000.0;

    // The results of many collect() calls joined end to end. values[i] and positions[i] belong to
    // the same kept pair, and a value of exactly 0.0 marks an interval that was not evaluated, or
    // was silent.
    struct Collection
    {
        std::vector<double> values, positions;
        // Counts unprimed results too, so it can exceed values.size().
        int consumed = 0;
        std::int64_t lost = 0;

        // Starts from zero, so an empty collection gives 0.0, which toDb() turns into minus
        // infinity.
        double maximum() const { double m = 0.0; for (double v : values) m = std::max (m, v); return m; }
    };

    // Empties the tracker into `out`, using `v` and `p` as scratch. Both must have the same
    // length, because only v.size() is passed as the limit.
    void drain (TruePeakTracker& tracker, Collection& out, std::vector<double>& v, std::vector<double>& p)
    {
        for (;;)
        {
            const auto c = tracker.collect (v.data(), p.data(), (int) v.size());
            out.consumed += c.consumed;
            out.lost += c.lostSamples;
            // Only the first c.valid entries belong to this call; the rest of the scratch holds
            // leftovers from earlier calls.
            out.values.insert (out.values.end(), v.begin(), v.begin() + c.valid);
            out.positions.insert (out.positions.end(), p.begin(), p.begin() + c.valid);
            // A call that resynchronises may consume nothing and still have results behind it, so
            // only a call that did neither ends the loop.
            if (c.consumed == 0 && ! c.resynchronised)
                return;
        }
    }

    /** Feeds a signal in blocks and gathers every valid result. In asynchronous mode it waits
        for ring space before each block and for every result at the end. */
    Collection run (TruePeakTracker& tracker, const juce::AudioBuffer<float>& signal, int blockSize, bool zeroContext)
    {
        Collection out;
        std::vector<double> v ((size_t) (4 * tracker.getBlockSize())), p (v.size());
        if (zeroContext)
            tracker.pushZeroContext();
        // Null in direct mode, where there are no rings to wait for.
        const auto* runner = tracker.getRunner();
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, signal.getNumSamples() - start);
            // Both channel rings need room for the whole block, or submit() would fail and cancel
            // the runner. A block larger than the ring could never fit and would wait here
            // forever, so asynchronous callers must keep blockSize within the capacity.
            if (runner != nullptr)
                while (runner->queuedSamples (0) + (std::uint64_t) n > runner->getRingCapacity()
                       || runner->queuedSamples (1) + (std::uint64_t) n > runner->getRingCapacity())
                {
                    drain (tracker, out, v, p);
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            // Refers to the samples of `signal` without copying them. The const_cast is there only
            // because this constructor takes writable pointers. The last block may be shorter than
            // blockSize.
            juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), signal.getNumChannels(), start, n);
            EXPECT_TRUE (tracker.submit (view));
            drain (tracker, out, v, p);
        }
        // The closing zeros push the last real samples through the latency and give them a full
        // context on their right; without them the peaks at the end of the signal would be
        // missing.
        if (zeroContext)
            tracker.pushZeroContext();
        // The deadline turns a stalled worker into failed expectations in the caller instead of a
        // test that hangs at the end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        // The newest latencySamples inputs have no result yet, so waiting for every submitted
        // sample would always run into the deadline. The zero context counts as submitted: 95 +
        // 256 + 95 samples give 446 - 47 = 399 results to wait for.
        const std::int64_t expected = tracker.getSamplesSubmitted() - TruePeakTracker::latencySamples;
        do
        {
            // Draining before the check means that results already finished are gathered even when
            // the loop ends on its first pass, as in direct mode.
            drain (tracker, out, v, p);
            if (tracker.getSamplesConsumed() >= expected)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        while (std::chrono::steady_clock::now() < deadline);
        return out;
    }

    /** A sine; with `fadeSamples` > 0 it starts and ends with raised-cosine fades, so that
        the abrupt edges of a cut sine do not overshoot the steady peak. */
    juce::AudioBuffer<float> sine (double frequency, double amplitude, double phaseDegrees, int length, int channels = 2,
                                   int fadeSamples = 0)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int i = 0; i < length; ++i)
        {
            // The distance to the nearer end, so one formula fades both ends.
            const int edge = std::min (i, length - 1 - i);
            // With 480 fade samples the gain is 0 at the edge, 0.5 at 240 and 1 from 480 on. With
            // none, `edge` is never below zero samples, so the division by fadeSamples is not
            // reached.
            const double fade = edge < fadeSamples ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge / fadeSamples) : 1.0;
            const double x = fade * amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate
                                                   + phaseDegrees * juce::MathConstants<double>::pi / 180.0);
            for (int ch = 0; ch < channels; ++ch)
                b.setSample (ch, i, (float) x);
        }
        return b;
    }

    // Noise with loud and quiet passages, independent in the two channels. The same seed gives the
    // same signal within one build.
    juce::AudioBuffer<float> programme (int length, std::uint32_t seed)
    {
        std::mt19937 rng (seed);
        // The standard fixes the numbers of mt19937 but not those of normal_distribution, so the
        // samples can differ between standard libraries. Tests should compare with a reference
        // computed from the same buffer, not with stored numbers.
        std::normal_distribution<double> g (0.0, 1.0);
        juce::AudioBuffer<float> b (2, length);
        double s0 = 0.0, s1 = 0.0;
        for (int i = 0; i < length; ++i)
        {
            // Samples 0 to 2999 are loud, 3000 to 8999 quiet, 9000 to 11999 loud again, and so on.
            const double level = (i / 3000) % 3 == 0 ? 3.0 : 0.4; // loud passages reach the over region
            // The feedback ties neighbouring samples together and raises the deviation to 1 / sqrt
            // (1 - 0.36) = 1.25. One deviation then comes out as tanh (0.3 * 3 * 1.25) = 0.81 when
            // loud and 0.15 when quiet.
            s0 = 0.6 * s0 + g (rng);
            s1 = 0.6 * s1 + g (rng);
            // tanh keeps the samples within full scale, so a peak above 1 can only come from the
            // curve between samples.
            b.setSample (0, i, (float) std::tanh (0.3 * level * s0));
            b.setSample (1, i, (float) std::tanh (0.3 * level * s1));
        }
        return b;
    }

    double toDb (double linear) { return 20.0 * std::log10 (linear); }

    // expectedDbtp is 20 log10 of the amplitude, and phaseDegrees is the phase at sample 0. At 45
    // degrees a quarter-rate sine of amplitude 0.5 is sampled only at 0.354 in magnitude, about
    // -9.03 dBFS, so a plain sample peak would read 3 dB too low. With amplitude sqrt (2) the same
    // samples sit at 1.0.
    struct TruePeakCase { const char* name; double frequency, amplitude, phaseDegrees, expectedDbtp; };

    // Tech 3341 cases 15 to 19 (quarter-rate sines at −6 dBFS with phase offsets, and one
    // whose samples sit at full scale with a true peak of +3 dBTP), and a 19 kHz sine. The
    // true peak of a sine is its amplitude.
    const TruePeakCase truePeakCases[] = {
        { "case15_quarterRate_0deg", 12000.0, 0.5, 0.0, -6.0206 },
        { "case16_quarterRate_45deg", 12000.0, 0.5, 45.0, -6.0206 },
        { "case17_quarterRate_60deg", 12000.0, 0.5, 60.0, -6.0206 },
        { "case18_quarterRate_67_5deg", 12000.0, 0.5, 67.5, -6.0206 },
        { "case19_quarterRate_45deg_plus3dBTP", 12000.0, std::sqrt (2.0), 45.0, 3.0103 },
        { "sine19kHz", 19000.0, 0.5, 33.0, -6.0206 },
    };

    void expectReferenceTruePeaks (bool direct)
    {
        for (const auto& c : truePeakCases)
        {
            // A new tracker for each case, so that no held peak or stream position carries over
            // from the one before.
            TruePeakTracker tracker;
            tracker.prepare (rate, 512, true, direct);
            const auto signal = sine (c.frequency, c.amplitude, c.phaseDegrees, 24000, 2, 480);
            const auto result = run (tracker, signal, 512, true);
            const double measured = toDb (result.maximum());
            // The allowed band is lopsided: a reading may be 0.4 dB low but only 0.2 dB high.
            EXPECT_LE (measured, c.expectedDbtp + 0.2) << c.name;
            EXPECT_GE (measured, c.expectedDbtp - 0.4) << c.name;
            // The reconstruction is far better than the tolerance.
            EXPECT_NEAR (measured, c.expectedDbtp, 0.01) << c.name;
            EXPECT_GT (tracker.heldPeak.load(), 0.0f) << c.name;
        }
    }
}

TEST (TruePeakTracker, ReferenceSignalsInDirectMode)
{
    expectReferenceTruePeaks (true);
}

TEST (TruePeakTrackerThreaded, ReferenceSignalsInAsynchronousMode)
{
    expectReferenceTruePeaks (false);
}

TEST (TruePeakTracker, SilenceIsNeverEvaluatedAndKeepsTheStreamClock)
{
    TruePeakTracker tracker;
    tracker.prepare (rate, 256, true, true);
    juce::AudioBuffer<float> silence (2, 256);
    // A new AudioBuffer does not clear its samples.
    silence.clear();
    const auto result = run (tracker, silence, 256, true);
    // 95 + 256 + 95 samples, 47 warm-up results, 48 unprimed pairs inside the first context.
    ASSERT_EQ (result.values.size(), (size_t) (95 + 256 + 95 - 47 - 48));
    for (size_t i = 0; i < result.values.size(); ++i)
    {
        EXPECT_EQ (result.values[i], 0.0);
        // The first kept result comes with sample 95, counted from 0, and 95 - 47 = 48. An
        // unevaluated interval reports its whole-numbered end, so exact comparison works.
        EXPECT_EQ (result.positions[i], (double) (i + 48)); // interval ending 47 samples earlier
    }
}

// At 45 degrees the signs run + + - -, so intervals with equal signs alternate with zero
// crossings. The sine reaches its top halfway between two samples of equal sign.
TEST (TruePeakTracker, QuarterRateSineEvaluatesOnlyEqualSignIntervals)
{
    TruePeakTracker tracker;
    tracker.prepare (rate, 1024, true, true);
    const auto result = run (tracker, sine (12000.0, 1.0, 45.0, 1024), 1024, true);
    int ones = 0, zeros = 0;
    // Leaves out 95 results at each end, where the cut edges of the sine lie inside the context
    // and disturb the peak.
    for (size_t i = 95; i + 95 < result.values.size(); ++i)
    {
        if (result.values[i] == 0.0)
            ++zeros;
        else
        {
            ++ones;
            EXPECT_NEAR (result.values[i], 1.0, 1.0e-7);
            EXPECT_NEAR (result.positions[i] - std::floor (result.positions[i]), 0.5, 1.0e-5);
        }
    }
    // 1024 + 95 results less 190 leave 929, an odd number, so the two counts cannot be equal.
    EXPECT_NEAR (ones, zeros, 2);
}

TEST (TruePeakTracker, PrimingWithoutZeroContext)
{
    TruePeakTracker tracker;
    tracker.prepare (rate, 300, true, true);
    const auto result = run (tracker, programme (300, 3), 300, false);
    EXPECT_EQ (result.consumed, 300 - 47);
    EXPECT_EQ ((int) result.values.size(), 300 - 47 - 48); // the first 48 kept pairs are not primed
    // A peak inside the interval from 47 to 48, say at 47.3, becomes 48, the sample that ends the
    // interval.
    EXPECT_DOUBLE_EQ (std::floor (result.positions.front() + 1.0), 48.0);
}

// Screening may skip intervals that cannot matter, and which ones it skips may vary with the
// split. What must not vary is the maximum, every possible over, and the value and place of
// whatever is reported.
TEST (TruePeakTracker, BlockSplitsGiveTheSameEvaluatedPeaks)
{
    const auto signal = programme (20000, 11);
    // Reference: every interval evaluated exactly, the larger channel of each pair.
    std::vector<double> exact, exactLeft, exactRight;
    {
        kestovar::dsp::CanonicalTruePeakObserver left, right;
        left.clear();
        right.clear();
        // The same 95 zeros that run() pushes first. They make index i of the reference the same
        // interval as index i of a run, 20095 entries in both.
        for (int i = 0; i < 95; ++i) { left.feed (0.0); right.feed (0.0); }
        for (int i = 0; i < signal.getNumSamples() + 95; ++i)
        {
            const bool inside = i < signal.getNumSamples();
            const auto a = left.feed (inside ? signal.getSample (0, i) : 0.0);
            const auto b = right.feed (inside ? signal.getSample (1, i) : 0.0);
            exact.push_back (std::max (a.peak, b.peak));
            // Kept per channel because a run may report the smaller channel of a pair when only
            // that one was evaluated.
            exactLeft.push_back (a.peak);
            exactRight.push_back (b.peak);
        }
    }

    // Block sizes, and range lengths (0: the default), the odd one rounded up to whole groups.
    std::vector<Collection> runs;
    // Lengths go up to a multiple of 8: 100 becomes 104, 1 becomes 8, and 512 stays.
    const struct { int blockSize, range, expectedRange; } splits[] {
        { 37, 0, TruePeakTracker::defaultScreenRangeSamples }, { 480, 0, TruePeakTracker::defaultScreenRangeSamples },
        { 4096, 0, TruePeakTracker::defaultScreenRangeSamples }, { 4096, 512, 512 }, { 4096, 100, 104 }, { 1000, 1, 8 }
    };
    for (const auto& split : splits)
    {
        TruePeakTracker tracker;
        tracker.prepare (rate, split.blockSize, true, true);
        if (split.range > 0)
            tracker.setScreenRangeSamples (split.range);
        EXPECT_EQ (tracker.getScreenRangeSamples(), split.expectedRange);
        runs.push_back (run (tracker, signal, split.blockSize, true));
    }
    double exactMax = 0.0;
    for (double e : exact) exactMax = std::max (exactMax, e);

    for (const auto& r : runs)
    {
        ASSERT_EQ (r.values.size(), exact.size());
        // Exact equality: the largest interval must be evaluated in every split, and by the same
        // arithmetic as the reference.
        EXPECT_EQ (r.maximum(), exactMax);
        for (size_t i = 0; i < exact.size(); ++i)
        {
            // A pair reports the channels that were evaluated; each evaluated value is exact.
            if (r.values[i] != 0.0)
            {
                EXPECT_TRUE (r.values[i] == exactLeft[i] || r.values[i] == exactRight[i]) << i;
            }
            // Above this level skipping is not allowed, and the larger channel must be the one
            // reported.
            if (exact[i] > TruePeakTracker::overCandidateLevel)
            {
                EXPECT_EQ (r.values[i], exact[i]) << "possible over not evaluated at " << i;
            }
        }
        // Which intervals beyond those are evaluated depends on where the block's ranges
        // fall, so one split may report a pair's smaller channel where another has both:
        // the same evaluated peak must sit at the same position.
        for (const auto& other : runs)
            for (size_t i = 0; i < exact.size(); ++i)
            {
                if (r.values[i] != 0.0 && r.values[i] == other.values[i])
                {
                    EXPECT_EQ (r.positions[i], other.positions[i]);
                }
            }
    }
}

TEST (TruePeakTrackerThreaded, DirectAndAsynchronousModesAgree)
{
    const auto signal = programme (12000, 5);
    TruePeakTracker direct, async;
    direct.prepare (rate, 512, true, true);
    async.prepare (rate, 512, true, false);
    const auto d = run (direct, signal, 512, false);
    const auto a = run (async, signal, 512, false);
    ASSERT_EQ (d.values.size(), a.values.size());
    EXPECT_EQ (d.maximum(), a.maximum());
    size_t evaluated = 0;
    // Intervals that direct mode left at zero are not compared.
    for (size_t i = 0; i < d.values.size(); ++i)
        if (d.values[i] != 0.0)
        {
            ++evaluated;
            EXPECT_EQ (d.values[i], a.values[i]) << i;
            EXPECT_EQ (d.positions[i], a.positions[i]) << i;
        }
    // Without this the loop above could pass by comparing nothing.
    EXPECT_GT (evaluated, 0u);
}

// One channel must give exactly the results of two identical ones, in value and in position.
TEST (TruePeakTracker, MonoBlockFeedsBothChannels)
{
    const auto stereo = sine (997.0, 0.8, 10.0, 4000, 2);
    const auto mono = sine (997.0, 0.8, 10.0, 4000, 1);
    TruePeakTracker a, b;
    a.prepare (rate, 1000, true, true);
    b.prepare (rate, 1000, true, true);
    const auto ra = run (a, stereo, 1000, true);
    const auto rb = run (b, mono, 1000, true);
    EXPECT_EQ (ra.values, rb.values);
    EXPECT_EQ (ra.positions, rb.positions);
}

// Covers a tracker before prepare() and one prepared with its third argument false. Calls report
// success so that callers need no special case, yet the stream clock stays at zero.
TEST (TruePeakTracker, NotReadyAcceptsEverythingAndDoesNothing)
{
    TruePeakTracker tracker;
    EXPECT_TRUE (tracker.pushZeroContext());
    tracker.prepare (rate, 64, false, true);
    EXPECT_FALSE (tracker.isReady());
    EXPECT_TRUE (tracker.pushZeroContext());
    EXPECT_TRUE (tracker.submit (sine (1000.0, 1.0, 0.0, 64)));
    double v[4], p[4];
    EXPECT_EQ (tracker.collect (v, p, 4).consumed, 0);
    EXPECT_EQ (tracker.getSamplesSubmitted(), 0);
}

TEST (TruePeakTracker, HeldPeakHoldsNearTheTopAndDecays24DbPerSecond)
{
    // 4800 samples are 0.1 s, so the decay is 24 * 0.1 = 2.4 dB. The level 0.9995 (-0.004 dB) must
    // leave the held peak at 1.0, while 0.99 (-0.087 dB) lets it fall, and the expected value then
    // lies below the signal's own level.
    for (const auto& [level, expectedDb] : { std::pair { 0.9995, 0.0 }, std::pair { 0.99, -2.4 } })
    {
        TruePeakTracker tracker;
        tracker.prepare (rate, 8192, true, true);
        tracker.heldPeak.store (1.0f);
        // The 95 extra samples are the 47 of warm-up and the 48 unprimed pairs, which leave
        // exactly 4800 valid results to time the decay.
        juce::AudioBuffer<float> constant (2, 4800 + 95);
        juce::FloatVectorOperations::fill (constant.getWritePointer (0), (float) level, constant.getNumSamples());
        juce::FloatVectorOperations::fill (constant.getWritePointer (1), (float) level, constant.getNumSamples());
        tracker.submit (constant);
        std::vector<double> v (8192), p (8192);
        const auto c = tracker.collect (v.data(), p.data(), 8192);
        EXPECT_EQ (c.valid, 4800);
        // The level goes through float because that is how the buffer stores it; 0.99 as a double
        // differs by more than the tolerance.
        EXPECT_NEAR (c.peak, (double) (float) level, 1.0e-12);
        EXPECT_NEAR (toDb (tracker.heldPeak.load()), expectedDb, 1.0e-4);
    }
}

TEST (TruePeakTrackerThreaded, OverflowIsAccountedAndPositionsStayAligned)
{
    TruePeakTracker tracker;
    tracker.prepare (rate, 64, true, false); // input rings of 4096 samples
    const auto before = programme (10000, 21);
    auto result = run (tracker, before, 64, false);
    EXPECT_EQ (result.lost, 0);

    // A block larger than the ring cannot be queued.
    const auto tooLong = programme (5000, 22);
    // The refused block still advances the stream clock, as the positions checked below show.
    EXPECT_FALSE (tracker.submit (tooLong));
    EXPECT_TRUE (tracker.getRunner()->isCancelled());

    std::vector<double> v (256), p (256);
    const auto resolved = tracker.collect (v.data(), p.data(), 256);
    EXPECT_TRUE (resolved.resynchronised);
    // The 47 are the results of the first 10000 samples still held back by the latency when the
    // runner was cancelled; the rest is the refused block.
    EXPECT_EQ (resolved.lostSamples, 47 + 5000);
    EXPECT_FALSE (tracker.getRunner()->isCancelled());

    // After the loss, a burst at a known place is reported at its place on the stream clock.
    const auto after = programme (6000, 23);
    const auto afterResult = run (tracker, after, 64, false);
    // Fresh observers without leading zeros, since the tracker also starts again from nothing
    // after the loss.
    kestovar::dsp::CanonicalTruePeakObserver left, right;
    left.clear();
    right.clear();
    std::vector<double> referencePositions;
    for (int i = 0; i < 6000; ++i)
    {
        const auto a = left.feed (after.getSample (0, i));
        const auto b = right.feed (after.getSample (1, i));
        if (a.primed)
            referencePositions.push_back ((b.peak > a.peak ? b.position : a.position) + 15000.0);
    }
    ASSERT_FALSE (afterResult.values.empty());
    // The kept pairs of the new generation start after its own warm-up and priming.
    const size_t offset = afterResult.positions.size() - referencePositions.size();
    // Both sequences end at the same sample, so they are lined up from the back.
    for (size_t i = 0; i < referencePositions.size(); ++i)
        EXPECT_NEAR (afterResult.positions[offset + i], referencePositions[i], 1.0e-9);
    // Lost samples count as consumed: 10000 + 5000 + 6000 = 21000 submitted and 20953 consumed.
    EXPECT_EQ (tracker.getSamplesConsumed() + 47, tracker.getSamplesSubmitted());
}

TEST (TruePeakTrackerThreaded, AnalyzerKeepsTheHeldTruePeakInBothModes)
{
    for (bool direct : { true, false })
    {
        KestovarAnalyzer analyzer;
        analyzer.truePeakEnabled = true;
        analyzer.truePeakDirect = direct;
        analyzer.prepare (rate, 480);
        analyzer.consumePendingResetOnAudioThread();
        // Opens the finite signal that endFiniteSignal() closes below; the flag records whether
        // the leading zeros were accepted.
        analyzer.finiteSignal = analyzer.truePeakTracker.pushZeroContext();
        const auto signal = sine (12000.0, 0.5, 45.0, 4800, 2, 480);
        double maximum = 0.0, peak = 0.0, position = 0.0;
        // The length is a whole number of blocks, ten of 480, so no short last block has to be
        // handled.
        for (int start = 0; start < signal.getNumSamples(); start += 480)
        {
            juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), 2, start, 480);
            analyzer.pushBlock (view);
            // Each call covers only the latest block, so the maximum has to be gathered here.
            if (analyzer.getLastBlockTruePeak (peak, position))
                maximum = std::max (maximum, peak);
            if (! direct)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        // Direct results are complete after each block; workers may still be behind here.
        if (direct)
        {
            EXPECT_GT (toDb (analyzer.truePeakTracker.heldPeak.load()), -6.03);
        }
        // Bounded at 2000 rounds of at least a millisecond, so stalled workers cannot hang the
        // test. Only the 47 samples of latency may remain.
        for (int i = 0; i < 2000 && ! direct && analyzer.truePeakTracker.getSamplesConsumed() + 47 < analyzer.truePeakTracker.getSamplesSubmitted(); ++i)
        {
            // An empty block adds no input but still lets the analyzer pick up results the workers
            // have finished.
            juce::AudioBuffer<float> empty (2, 0);
            analyzer.pushBlock (empty);
            if (analyzer.getLastBlockTruePeak (peak, position))
                maximum = std::max (maximum, peak);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_TRUE (analyzer.endFiniteSignal());
        // Ending the signal can bring in further results, so the peak is read once more.
        if (analyzer.getLastBlockTruePeak (peak, position))
            maximum = std::max (maximum, peak);
        EXPECT_NEAR (toDb (maximum), -6.0206, 0.01) << direct;
    }
}

} // namespace
} // namespace TruePeakTrackerTests
