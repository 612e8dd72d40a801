/*
 * Drives the analyzer through its life cycle: unprepared, prepared with a reset pending,
 * measuring, reset again and flushed at the end of a finite signal. A reset is requested by one
 * call and applied by the next pushed block, even one with no frames; until then the getters show
 * idle values. Several tests feed two analyzers with different forms of the same audio and demand
 * identical block energies. Others step a host timeline to count passes, and a final one feeds,
 * resets and reads from three threads.
 */
#include "engine/KestovarAnalyzer.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace KestovarAnalyzerTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // Collects the energies so that two analyzers can be compared with vector equality. This
    // demands the same number of blocks and exactly equal floats, with no tolerance for a
    // different order of rounding.
    std::vector<float> blockEnergies (const KestovarAnalyzer& a)
    {
        std::vector<float> e;
        for (int i = 0; i < a.loudness.getBlockCount(); ++i)
            e.push_back (a.loudness.getBlockEnergy (i));
        return e;
    }

    void pushEmpty (KestovarAnalyzer& a)
    {
        juce::AudioBuffer<float> empty (2, 0);
        a.pushBlock (empty);
    }
}

TEST (KestovarAnalyzer, IgnoresBlocksBeforePrepare)
{
    // Before prepare the sample rate reads 44100, yet a pushed block is dropped whole: neither the
    // sample count nor the loudness blocks move.
    KestovarAnalyzer a;
    EXPECT_EQ (a.getSampleRate(), 44100.0);
    a.pushBlock (makeSine (48000.0, 2, 1000.0, -20.0, 1.0));
    EXPECT_EQ (a.getTotalSamples(), 0u);
    EXPECT_EQ (a.loudness.getBlockCount(), 0);
}

TEST (KestovarAnalyzer, ShowsIdleValuesUntilTheResetIsApplied)
{
    KestovarAnalyzer a;
    // Prepare leaves a reset pending, so meters and windows stay invalid until the first push,
    // although the analyzer is ready to take audio.
    a.prepare (48000.0, 512);
    EXPECT_FALSE (a.metersAreValid());
    EXPECT_FALSE (a.sessionWindowIsValid());

    // A block of 0 frames applies pending resets and nothing else.
    pushEmpty (a);
    EXPECT_TRUE (a.metersAreValid());
    EXPECT_TRUE (a.passWindowIsValid());
    EXPECT_EQ (a.getTotalSamples(), 0u);

    pushInBlocks (a, makeSine (48000.0, 2, 1000.0, -23.0, 2.0), 512);
    EXPECT_EQ (a.getTotalSamples(), 96000u);
    EXPECT_NEAR (a.getIntegratedLufs(), -23.0, 0.05);

    // The request hides the old results at once, before any audio arrives. Level readings in dB
    // fall back to −144 and linear peaks to 0, so a reader never sees values from before the reset
    // as current.
    a.reset();
    EXPECT_FALSE (a.metersAreValid());
    EXPECT_FALSE (a.sessionWindowIsValid());
    EXPECT_EQ (a.getIntegratedLufs(), -144.0f);
    EXPECT_EQ (a.crestFactorDb.load(), -144.0f);
    EXPECT_EQ (a.truePeakMax3sDb.load(), -144.0f);
    EXPECT_EQ (a.heldSamplePeakL.load(), 0.0f);
    EXPECT_EQ (a.getTotalSamples(), 0u);

    pushInBlocks (a, makeSine (48000.0, 2, 1000.0, -23.0, 0.5), 512);
    EXPECT_TRUE (a.metersAreValid());
    EXPECT_EQ (a.getTotalSamples(), 24000u);
    // Loudness blocks last 400 ms and start every 100 ms. Half a second holds two of them, ending
    // at 0.4 s and 0.5 s; blocks surviving from the earlier 2 s would raise the count.
    EXPECT_EQ (a.loudness.getBlockCount(), 2);
}

TEST (KestovarAnalyzer, LongBlocksMeasureLikeTheirChunks)
{
    const auto signal = makeSteppedNoise (48000.0, 2, 3.0, 3);
    KestovarAnalyzer chunked, split;
    chunked.prepare (48000.0, 512);
    split.prepare (48000.0, 512);
    // Blocks of 1536 frames exceed the prepared 512. They are a whole multiple of it, so both
    // analyzers cut the signal at the same places and the sums can match exactly.
    pushInBlocks (chunked, signal, 3 * 512);
    pushInBlocks (split, signal, 512);
    EXPECT_EQ (blockEnergies (chunked), blockEnergies (split));
    EXPECT_EQ (chunked.getTotalSamples(), split.getTotalSamples());
}

TEST (KestovarAnalyzer, MeasuresTheFirstTwoChannelsOnly)
{
    const auto stereo = makeSteppedNoise (48000.0, 2, 2.0, 5);
    juce::AudioBuffer<float> three (3, stereo.getNumSamples());
    three.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());
    three.copyFrom (1, 0, stereo, 1, 0, stereo.getNumSamples());
    // The third channel is made loud, so that taking it into the measurement would change the
    // energies.
    for (int i = 0; i < three.getNumSamples(); ++i)
        three.setSample (2, i, 0.9f);

    KestovarAnalyzer a2, a3;
    a2.prepare (48000.0, 512);
    a3.prepare (48000.0, 512);
    pushInBlocks (a2, stereo, 512);
    pushInBlocks (a3, three, 512);
    EXPECT_EQ (blockEnergies (a2), blockEnergies (a3));
}

TEST (KestovarAnalyzer, MonoBlocksMeasureChannelZeroOnce)
{
    const auto mono = makeSine (48000.0, 1, 1000.0, -20.0, 1.0);
    // For loudness a mono block equals stereo with a silent right channel. Measuring channel 0
    // twice would double each energy and read 3.01 dB higher.
    juce::AudioBuffer<float> leftOnly (2, mono.getNumSamples());
    leftOnly.clear();
    leftOnly.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());

    KestovarAnalyzer a1, aLeft;
    a1.prepare (48000.0, 512);
    aLeft.prepare (48000.0, 512);
    pushInBlocks (a1, mono, 512);
    pushInBlocks (aLeft, leftOnly, 512);
    EXPECT_EQ (blockEnergies (a1), blockEnergies (aLeft));
}

TEST (KestovarAnalyzer, NonFiniteSamplesCountAsZero)
{
    auto dirty = makeSteppedNoise (48000.0, 2, 1.0, 9);
    auto clean = dirty;
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    // The odd step alternates the channels and also cycles through the three bad values: sample
    // 100 puts +infinity on the left, 1097 puts −infinity on the right and 2094 puts NaN on the
    // left.
    for (int i = 100; i < dirty.getNumSamples(); i += 997)
    {
        dirty.setSample (i % 2, i, poison[(size_t) (i % 3)]);
        // The reference has zeros at the same places. Bad samples must be replaced before
        // filtering, because a NaN entering a recursive filter would stay in its state and spoil
        // all later energies.
        clean.setSample (i % 2, i, 0.0f);
    }

    KestovarAnalyzer aDirty, aClean;
    aDirty.prepare (48000.0, 512);
    aClean.prepare (48000.0, 512);
    pushInBlocks (aDirty, dirty, 512);
    pushInBlocks (aClean, clean, 512);
    EXPECT_EQ (blockEnergies (aDirty), blockEnergies (aClean));
    EXPECT_TRUE (std::isfinite (aDirty.getIntegratedLufs()));
}

TEST (KestovarAnalyzer, HostTimelineJumpsRestartThePass)
{
    KestovarAnalyzer a;
    a.prepare (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // The tolerance is 2400 samples, or 50 ms. Each block advances the expected host time by 512:
    // after 1512 it is 2024, and arriving at 4424 is just allowed. The next expected time is 4936,
    // so 7337 is off by 2401 and begins a new pass.
    const std::int64_t tolerance = (std::int64_t) (48000.0 * 0.05);

    struct Step { bool available, playing; std::int64_t time; std::uint64_t passesAfter; };
    const Step steps[] = {
        { false, true, 0, 0 },                    // no position: never a pass restart
        { true, false, 0, 0 },                    // stopped
        { true, true, 1000, 1 },                  // starts playing
        { true, true, 1512, 1 },                  // continuous
        { true, true, 2024 + tolerance, 1 },      // jump of exactly the tolerance
        { true, true, 2536 + tolerance + tolerance + 1, 2 }, // one sample more
        { true, false, 0, 2 },
        { true, true, 99999, 3 },                 // playing again
    };
    for (const auto& s : steps)
    {
        // The transport has to be set before the push, since the block is judged against it.
        // Resuming after a stop counts as a new pass whatever the position.
        a.hostTransport = { s.available, s.playing, true, s.time };
        a.pushBlock (block);
        EXPECT_EQ (a.getPassCount(), s.passesAfter) << "at host time " << s.time;
        EXPECT_EQ (a.hostPositionAvailable.load(), s.available);
    }
}

TEST (KestovarAnalyzer, EndFiniteSignalNeedsAFiniteSignal)
{
    KestovarAnalyzer a;
    a.prepare (48000.0, 512);
    // A refused call leaves the pending reset alone. Once the signal is declared finite, the same
    // call succeeds even with no audio pushed, and it applies the reset itself.
    EXPECT_FALSE (a.endFiniteSignal());
    EXPECT_FALSE (a.metersAreValid()); // nothing was pushed

    a.finiteSignal = true;
    EXPECT_TRUE (a.endFiniteSignal());
    EXPECT_TRUE (a.wasFiniteSignalFlushed());
    EXPECT_TRUE (a.metersAreValid());
}

// Feeding, resetting and reading on three threads: run under TSan this proves the
// published values and the reset protocol are free of data races.
TEST (KestovarAnalyzerThreaded, ReaderFeederAndResetterRunClean)
{
    KestovarAnalyzer a;
    a.prepare (48000.0, 256);
    const auto signal = makeSteppedNoise (48000.0, 2, 1.0, 13);
    std::atomic<bool> stop { false };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            const float integrated = a.getIntegratedLufs();
            const float range = a.loudness.getLoudnessRangeDb();
            const float momentary = a.loudness.getMomentaryLufs();
            // A reader may catch the analyzer between reset and first result, so the idle value is
            // accepted beside the plausible range. A half-updated state would show up as something
            // else.
            EXPECT_TRUE (integrated == -144.0f || (integrated > -80.0f && integrated < 10.0f));
            EXPECT_GE (range, 0.0f);
            EXPECT_LE (momentary, 10.0f);
            (void) a.metersAreValid();
            (void) a.crestFactorDb.load (std::memory_order_relaxed);
            (void) a.getTotalSamples();
        }
    });
    std::thread resetter ([&]
    {
        while (! stop.load())
        {
            // The pause lets the feeder make progress between resets, so readers meet both idle
            // and measured values.
            std::this_thread::sleep_for (std::chrono::milliseconds (7));
            a.reset();
        }
    });

    for (int round = 0; round < 12; ++round)
        pushInBlocks (a, signal, 256);

    stop = true;
    reader.join();
    resetter.join();

    // The resetter may have made its last request after the final block. With both threads joined
    // no new one can arrive, and this empty push applies whatever is still pending.
    pushEmpty (a);
    EXPECT_TRUE (a.metersAreValid());
}

} // namespace
} // namespace KestovarAnalyzerTests
