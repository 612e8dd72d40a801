/*
 * Tests an analyzer that turns left and right samples into overlapping windows of energy and
 * cross-product means, and a record that summarises where folding to mono loses level. The record
 * reads windows from the analyzer's ring, keeps the worst one and joins neighbouring lossy windows
 * into regions, of which it stores at most 64. Early tests hand it made-up windows; later ones
 * push a sine through the analyzer, read after each block and end with finishFile. A generation
 * number ties windows to a record, so those from before a restart are counted as stale and not
 * judged.
 */
#include "engine/MonoFoldConsequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace MonoFoldConsequenceTests
{
namespace
{

using kestovar::dsp::MonoFoldWindowAnalyzer;
using Window = MonoFoldWindowAnalyzer::Window;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** A window with exactly these means (a one-sample window keeps the sums as means),
        placed at [start, start + length). */
    Window windowAt (std::int64_t start, double meanLL, double meanRR, double meanLR, std::uint64_t generation = 1,
                     std::int64_t length = 2400)
    {
        auto w = MonoFoldWindowAnalyzer::describeWindow (0, 1, meanLL, meanRR, meanLR, false, false, generation);
        // Position is stored in four fields that have to agree, so all are replaced together:
        // start 480 with length 2400 gives end 2880 and sum 3360.
        w.startSample = start;
        w.endSample = start + length;
        w.lengthSamples = length;
        w.startPlusEnd = 2 * start + length;
        return w;
    }

    /** A window of fold coefficient r with LL = RR = 1 (then r = LR exactly). */
    Window windowWithR (std::int64_t start, double r, std::uint64_t generation = 1, std::int64_t length = 2400)
    {
        return windowAt (start, 1.0, 1.0, r, generation, length);
    }

    // Stands in for the setup a record otherwise gets from an analyzer. Hand-made windows carry
    // generation 1 unless told otherwise, so the two numbers match.
    MonoFoldConsequence recordOfGeneration (std::uint64_t generation)
    {
        MonoFoldConsequence c;
        c.generation = generation;
        return c;
    }

    // A region keeps the means of its worst window, not the ratio. Recomputing it with the
    // record's own function lets the tests compare exactly.
    double regionR (const MonoFoldEventRegion& region)
    {
        return MonoFoldConsequence::foldCoefficientOf (region.worstLL, region.worstRR, region.worstLR);
    }

    /** Pushes a 1 kHz sine at 48 kHz (ten whole cycles per 480-sample hop) with R = −L
        inside [antiStart, antiEnd), in blocks of 4096 frames; after each block the ring is
        read into `record` as file analysis does, unless it is null. */
    void pushPhaseSwitchedSine (MonoFoldWindowAnalyzer& a, int frames, int antiStart, int antiEnd,
                                MonoFoldConsequence* record = nullptr)
    {
        std::vector<float> left ((size_t) frames), right ((size_t) frames);
        for (int i = 0; i < frames; ++i)
        {
            left[(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 1000.0 * i / 48000.0));
            // The right channel is an exact copy or negation of the left, so LL equals RR bit for
            // bit and a uniform window yields exactly 1 or −1.
            right[(size_t) i] = (i >= antiStart && i < antiEnd) ? -left[(size_t) i] : left[(size_t) i];
        }
        for (int start = 0; start < frames; start += 4096)
        {
            // The last block may be shorter: 9600 frames go in as 4096, 4096 and 1408.
            a.pushFrames (left.data() + start, right.data() + start, std::min (4096, frames - start));
            // Reading after each block keeps the ring from overflowing: 4096 frames complete at
            // most nine windows of the 256 it can hold.
            if (record != nullptr)
                record->fillFromFile (a, true, 48000.0);
        }
    }
}

//==============================================================================
TEST (MonoFoldConsequence, OneDecibelOfLossIsTheRegionThreshold)
{
    struct Case { double r; bool opens; };
    // The loss is −10·log10(1 + r), so −0.25 costs about 1.25 dB. The first two rows bracket the
    // limit: exactly 1 dB opens a region, a hair less does not.
    const Case cases[] = {
        { -0.2056717652757185, true },   // 10^(−1/10) − 1: exactly 1 dB
        { -0.2056717, false },
        { -0.25, true },
        { 0.0, false },
    };
    for (const auto& c : cases)
    {
        auto record = recordOfGeneration (1);
        record.accept (windowWithR (0, c.r));
        // A window below the threshold is still judged and may become the worst; the threshold
        // only decides whether a region opens.
        EXPECT_EQ (record.qualifyingWindows, 1) << c.r;
        EXPECT_TRUE (record.hasWorst) << c.r;
        EXPECT_EQ (record.worstFoldCoefficient(), c.r);
        EXPECT_EQ (record.regionOpen, c.opens) << c.r;
        EXPECT_EQ (record.regionsOpened, c.opens ? 1 : 0) << c.r;
    }
    EXPECT_NEAR (MonoFoldConsequence::excessLossDb (-0.2056717652757185), 1.0, 1e-12);
    EXPECT_NEAR (MonoFoldConsequence::excessLossDb (-0.6837722339831621), 5.0, 1e-12);
}

TEST (MonoFoldConsequence, NormalisedCorrelationOfTwoSinesIsTheCosineOfTheirPhaseOffset)
{
    // Means over whole cycles of L = a·sin(x) and R = b·sin(x + φ): LL = a²/2, RR = b²/2,
    // LR = ab·cos(φ)/2, so the normalised correlation is cos φ whatever the gains.
    constexpr int samples = 48000;
    for (const double phase : { 0.0, pi / 3.0, pi / 2.0, 2.0 * pi / 3.0, pi })
    {
        double ll = 0.0, rr = 0.0, lr = 0.0;
        for (int i = 0; i < samples; ++i)
        {
            const double x = 2.0 * pi * 1000.0 * i / 48000.0;
            // The gains differ on purpose. At zero phase 2·LR/(LL + RR) would give about 0.53
            // here, while the normalised correlation must give 1.
            const double l = 0.7 * std::sin (x), r = 0.2 * std::sin (x + phase);
            ll += l * l;
            rr += r * r;
            lr += l * r;
        }
        EXPECT_NEAR (MonoFoldConsequence::normalisedCorrelationOf (ll / samples, rr / samples, lr / samples),
                     std::cos (phase), 1e-9) << phase;
    }
}

TEST (MonoFoldConsequence, NormalisedCorrelationIsNaNWhereItIsNotDefined)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double noValue = std::numeric_limits<double>::quiet_NaN();
    struct Case { double ll, rr, lr; };
    const Case cases[] = {
        { 1.0, 0.0, 0.0 },      // one silent channel
        { 0.0, 0.0, 0.0 },
        { -1.0, 1.0, 0.0 },     // no real root
        { inf, 1.0, 0.5 },
        { noValue, 1.0, 0.5 },
        { 1.0, 1.0, inf },
        { 1.0, 1.0, noValue },
    };
    for (const auto& c : cases)
    {
        // NaN compares unequal even to itself, so the result is tested with isnan.
        EXPECT_TRUE (std::isnan (MonoFoldConsequence::normalisedCorrelationOf (c.ll, c.rr, c.lr)))
            << c.ll << " " << c.rr << " " << c.lr;
    }
}

TEST (MonoFoldConsequence, WindowsBelowTheEnergyFloorAreNotJudged)
{
    auto record = recordOfGeneration (1);
    record.accept (windowWithR (0, -0.9));
    ASSERT_TRUE (record.regionOpen);

    // With r = −1 this window would replace the worst value of −0.9 if it were judged; the energy
    // floor alone keeps it out, and it still ends the region.
    record.accept (windowAt (480, 0.4995e-6, 0.4995e-6, -0.4995e-6)); // E = 0.999e-6, r = −1
    EXPECT_FALSE (record.regionOpen);
    EXPECT_EQ (record.regionsClosed, 1);
    EXPECT_EQ (record.qualifyingWindows, 1);
    EXPECT_EQ (record.worstFoldCoefficient(), -0.9);

    // On a fresh record a quiet window sets no worst value at all, so a later judged window starts
    // from nothing.
    auto quiet = recordOfGeneration (1);
    quiet.accept (windowAt (0, 0.4995e-6, 0.4995e-6, -0.4995e-6));
    EXPECT_FALSE (quiet.hasWorst);
    quiet.accept (windowAt (0, 0.5e-6, 0.5e-6, -0.25e-6)); // E = 1e-6 exactly: judged
    EXPECT_TRUE (quiet.hasWorst);
    // windowsSeen also counts windows that are too quiet to judge.
    EXPECT_EQ (quiet.windowsSeen, 2);
}

TEST (MonoFoldConsequence, UnusableWindowsAreCountedByCauseAndCloseTheRegion)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        Window window;
        // Expected counts for each cause. Silence has no defined ratio but is ordinary input, so
        // it raises foldInvalid alone; NaN or negative energy raises invalid as well.
        std::int64_t nonFinite, outOfRange, foldInvalid, invalid;
    };
    // The means still say r = −0.9, worse than the −0.5 before it, so a record that ignored the
    // flag would report the wrong worst value.
    auto flaggedNonFinite = windowWithR (480, -0.9);
    flaggedNonFinite.nonFinite = true;
    auto flaggedOutOfRange = windowWithR (480, -0.9);
    flaggedOutOfRange.outOfRange = true;
    const Case cases[] = {
        { "non-finite input", flaggedNonFinite, 1, 0, 0, 0 },
        { "out of range", flaggedOutOfRange, 0, 1, 0, 0 },
        { "silence", windowAt (480, 0.0, 0.0, 0.0), 0, 0, 1, 0 },
        { "NaN mean", windowAt (480, nan, 1.0, 0.0), 0, 0, 1, 1 },
        { "NaN product", windowAt (480, 1.0, 1.0, nan), 0, 0, 1, 1 },
        { "negative energy", windowAt (480, -1.0, 1.0, -0.5), 0, 0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto record = recordOfGeneration (1);
        record.accept (windowWithR (0, -0.5));
        // Each of these windows starts at 480, inside the open region; had it been taken as a
        // neighbour, the region would end at 2880 instead of 2400.
        record.accept (c.window);
        EXPECT_FALSE (record.regionOpen);
        EXPECT_EQ (record.regionsClosed, 1);
        EXPECT_EQ (record.regionCount, 1);
        EXPECT_EQ (record.regions[0].endSample, 2400); // not extended
        EXPECT_EQ (record.windowsSeen, 2);
        EXPECT_EQ (record.qualifyingWindows, 1);
        EXPECT_EQ (record.worstFoldCoefficient(), -0.5);
        EXPECT_EQ (record.nonFiniteWindows, c.nonFinite);
        EXPECT_EQ (record.outOfRangeWindows, c.outOfRange);
        EXPECT_EQ (record.foldInvalidWindows, c.foldInvalid);
        EXPECT_EQ (record.invalidWindows, c.invalid);
    }
}

TEST (MonoFoldConsequence, OverlappingWindowsExtendOneRegionAndTheEarlierEqualWorstStays)
{
    auto record = recordOfGeneration (1);
    record.accept (windowWithR (0, -0.5));
    record.accept (windowWithR (480, -0.7));
    record.accept (windowWithR (960, -0.7));
    record.accept (windowWithR (2400, -0.3)); // touches the region's end
    ASSERT_TRUE (record.regionOpen);
    EXPECT_EQ (record.openRegion.startSample, 0);
    EXPECT_EQ (record.openRegion.endSample, 4800);
    // The window at 960 ties with the one at 480. Only a strictly worse value moves the position,
    // so the earlier one stays.
    EXPECT_EQ (record.openRegion.worstStartSample, 480);
    EXPECT_EQ (record.worstStartSample, 480);

    // The open region ends at 4800, so samples 4800 to 7299 are uncovered and this window cannot
    // join it.
    record.accept (windowWithR (7300, -0.3)); // a gap: a new region
    EXPECT_EQ (record.regionsOpened, 2);
    EXPECT_EQ (record.regionsClosed, 1);
    // Ending at a gap is a normal close; truncated is kept for regions cut off by the end of the
    // file.
    EXPECT_FALSE (record.regions[0].truncated);
    EXPECT_EQ (record.regions[0].serial, 1);
}

// R = −L from 1 s to 2 s of a 3 s sine. A window holding k anti-phase hops out of five has
// r = (2k − 5)/5, so the windows with four or five such hops (r = −0.6, −1) qualify: the
// first starts one hop before the passage, the last ends one hop after it.
TEST (MonoFoldConsequence, SteadyAntiPhasePassageIsOneRegion)
{
    MonoFoldWindowAnalyzer analyzer;
    // At 48 kHz, 0.05 s and 0.01 s make a window of 2400 samples and a hop of 480, so each window
    // spans five hops.
    analyzer.prepare (48000.0, 0.05, 0.01);
    MonoFoldConsequence record;

    pushPhaseSwitchedSine (analyzer, 144000, 48000, 96000, &record);
    record.finishFile (analyzer, true, 48000.0);

    EXPECT_TRUE (record.enabled);
    EXPECT_TRUE (record.configured);
    EXPECT_EQ (record.windowSamples, 2400);
    EXPECT_EQ (record.hopSamples, 480);
    EXPECT_DOUBLE_EQ (record.windowSeconds, 0.05);
    // 141600 / 480 + 1 = 296 windows, more than the ring's 256, yet none is dropped because the
    // record is filled after each block.
    EXPECT_EQ (record.windowsSeen, (144000 - 2400) / 480 + 1);
    EXPECT_EQ (record.droppedWindows, 0);
    EXPECT_EQ (record.regionsOpened, 1);
    ASSERT_EQ (record.regionCount, 1);
    const auto& region = record.regions[0];
    // A window with three anti-phase hops has r = −0.2 and loses 0.97 dB, just under the
    // threshold, so the region reaches one hop beyond the passage on each side, not two.
    EXPECT_EQ (region.startSample, 48000 - 480);
    EXPECT_EQ (region.endSample, 96000 + 480);
    EXPECT_EQ (regionR (region), -1.0);
    // The first window wholly inside the passage; later ones tie at −1 and leave the position
    // alone.
    EXPECT_EQ (region.worstStartSample, 48000);
    EXPECT_FALSE (region.truncated);
    EXPECT_EQ (record.worstFoldCoefficient(), -1.0);
    // At r = −1 nothing is left after folding, and the logarithm of zero makes the loss infinite.
    EXPECT_TRUE (std::isinf (MonoFoldConsequence::excessLossDb (record.worstFoldCoefficient())));
    EXPECT_TRUE (record.finalWindowPublished);
    // The last regular window ends exactly on the last sample, so nothing is left over.
    EXPECT_FALSE (record.partialWindowSeen);
    EXPECT_EQ (record.samplesSeen, 144000);
}

TEST (MonoFoldConsequence, TableKeepsTheSixtyFourMostSevereRegions)
{
    // The first 64 regions have r = −0.30, −0.31, … −0.93; the first is the least severe.
    struct Case { const char* name; double lastR; std::int64_t lastLength; bool lastKept; double leastR; };
    const Case cases[] = {
        { "least severe newcomer is discarded", -0.25, 2400, false, -0.30 },
        { "most severe newcomer displaces the least", -0.99, 2400, true, -0.30 - 0.01 * 1 },
        { "equal r, longer duration displaces", -0.30, 4800, true, -0.30 },
        { "equal r and duration, later start is discarded", -0.30, 2400, false, -0.30 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto record = recordOfGeneration (1);
        std::int64_t start = 0;
        // Adds one finished region. The second window has no loss and starts where the first ends,
        // so it closes the region without extending it; the step of 20000 keeps successive regions
        // from merging.
        const auto addRegion = [&] (double r, std::int64_t length) {
            record.accept (windowWithR (start, r, 1, length));
            record.accept (windowWithR (start + length, 0.5)); // closes it
            start += 20000;
        };
        for (int i = 0; i < 64; ++i)
            addRegion (-0.30 - 0.01 * i, 2400);
        // This is region 65 for a table of 64, so either it or the least severe stored region has
        // to go.
        addRegion (c.lastR, c.lastLength);

        EXPECT_EQ (record.regionCount, 64);
        EXPECT_EQ (record.regionsClosed, 65);
        // A newcomer that is turned away counts as displaced too, so the total is 1 in every case.
        EXPECT_EQ (record.regionsDisplaced, 1);

        bool lastFound = false, firstFound = false;
        for (int i = 0; i < record.regionCount; ++i)
        {
            const auto& region = record.regions[(size_t) i];
            lastFound = lastFound || region.serial == 65;
            firstFound = firstFound || region.serial == 1;
            // leastSevereIndex names a region no other one is less severe than.
            EXPECT_FALSE (MonoFoldConsequence::isLessSevere (region, record.regions[(size_t) record.leastSevereIndex]));
        }
        EXPECT_EQ (lastFound, c.lastKept);
        // Exactly one of the first region and the newcomer remains.
        EXPECT_EQ (firstFound, ! c.lastKept);
        const auto& least = record.regions[(size_t) record.leastSevereIndex];
        EXPECT_EQ (regionR (least), c.leastR);
    }
}

TEST (MonoFoldConsequence, WindowOfAnotherGenerationClosesTheRegion)
{
    auto record = recordOfGeneration (7);
    record.take (windowWithR (0, -0.8, 7));
    ASSERT_TRUE (record.regionOpen);
    // It overlaps the open region and is just as severe, but its generation is 8: it is counted as
    // stale, not as seen, and closes the region.
    record.take (windowWithR (480, -0.8, 8));
    EXPECT_FALSE (record.regionOpen);
    EXPECT_EQ (record.staleWindows, 1);
    EXPECT_EQ (record.windowsSeen, 1);
    ASSERT_EQ (record.regionCount, 1);
    EXPECT_FALSE (record.regions[0].truncated);
    EXPECT_EQ (record.regions[0].generation, 7u);
}

TEST (MonoFoldConsequence, NewGenerationOfTheAnalyzerEmptiesTheRecord)
{
    MonoFoldWindowAnalyzer analyzer;
    analyzer.prepare (48000.0, 0.05, 0.01);
    MonoFoldConsequence record;
    pushPhaseSwitchedSine (analyzer, 9600, 0, 9600, &record);
    EXPECT_EQ (record.windowsSeen, 16);
    EXPECT_TRUE (record.regionOpen);

    // Windows published before the restart but read after it are stale.
    pushPhaseSwitchedSine (analyzer, 960, 0, 960);
    analyzer.restart (5000);
    // One window length gives a single window of the new generation, in phase and so with r = 1.
    pushPhaseSwitchedSine (analyzer, 2400, 0, 0);
    // Beginning to read notices the changed generation and empties the record before any window is
    // taken; readRing then sorts the three waiting windows into two stale and one seen.
    EXPECT_TRUE (record.beginReading (analyzer, true, 48000.0));
    EXPECT_EQ (record.windowsSeen, 0);
    EXPECT_FALSE (record.regionOpen);
    EXPECT_EQ (record.generation, analyzer.getGeneration());
    EXPECT_EQ (record.startSample, 5000);
    record.readRing (analyzer);
    EXPECT_EQ (record.staleWindows, 2);
    EXPECT_EQ (record.windowsSeen, 1);
    // A leftover from the first passage would still show −1 here.
    EXPECT_EQ (record.worstFoldCoefficient(), 1.0);
}

TEST (MonoFoldConsequence, EndOfFileInsideARegionTruncatesIt)
{
    MonoFoldWindowAnalyzer analyzer;
    analyzer.prepare (48000.0, 0.05, 0.01);
    MonoFoldConsequence record;
    // 72100 frames: the last window on the hop grid starts at 69600 and ends at 72000, leaving 100
    // frames over.
    const int frames = 48000 + 24000 + 100;
    pushPhaseSwitchedSine (analyzer, frames, 48000, frames, &record);
    EXPECT_TRUE (record.regionOpen);
    record.finishFile (analyzer, true, 48000.0);

    EXPECT_FALSE (record.regionOpen);
    ASSERT_EQ (record.regionCount, 1);
    // The loss was still going on when the file ended, so the region is marked as cut off and not
    // as recovered.
    EXPECT_TRUE (record.regions[0].truncated);
    EXPECT_EQ (record.regions[0].endSample, frames);
    EXPECT_TRUE (record.finalWindowPublished);
    EXPECT_FALSE (record.shorterThanWindow);
    EXPECT_TRUE (record.partialWindowSeen);
    // One window length back from the end: 72100 − 2400 = 69700, which lies off the hop grid.
    EXPECT_EQ (record.partialWindowStart, frames - 2400);
    EXPECT_EQ (record.pendingWindows, 0);
    EXPECT_EQ (record.samplesSeen, frames);
}

TEST (MonoFoldConsequence, ShortFileAndSlowReaderAreReported)
{
    MonoFoldWindowAnalyzer shortFile;
    shortFile.prepare (48000.0, 0.05, 0.01);
    MonoFoldConsequence shortRecord;
    // 2000 frames are fewer than the 2400 of one window, so there is nothing to judge even though
    // the channels are in anti-phase.
    pushPhaseSwitchedSine (shortFile, 2000, 0, 2000);
    shortRecord.fillFromFile (shortFile, true, 48000.0);
    shortRecord.finishFile (shortFile, true, 48000.0);
    EXPECT_TRUE (shortRecord.shorterThanWindow);
    EXPECT_FALSE (shortRecord.finalWindowPublished);
    EXPECT_EQ (shortRecord.windowsSeen, 0);
    EXPECT_FALSE (shortRecord.hasWorst);

    MonoFoldWindowAnalyzer longFile;
    longFile.prepare (48000.0, 0.05, 0.01);
    MonoFoldConsequence longRecord;
    // Makes exactly 300 windows with no reads in between. The ring holds 256, so the single late
    // read finds 44 lost and reports them apart from those seen.
    pushPhaseSwitchedSine (longFile, 2400 + 299 * 480, 0, 0);
    longRecord.fillFromFile (longFile, true, 48000.0);
    EXPECT_EQ (longRecord.droppedWindows, 44);
    EXPECT_EQ (longRecord.windowsSeen, 256);
}

} // namespace
} // namespace MonoFoldConsequenceTests
