/*
 * Checks a waveform store that condenses pushed audio into columns of minimum, maximum and band
 * energy, kept as an overview of everything since the last clear and as a ring of recent detail.
 * The helpers feed signals through pushBlock and copy the overview out through readOverview; the
 * tests compare counters, plane values and reduceDetailLogicalAt summaries with figures worked out
 * from the signal itself. prepare comes before the first push because it fixes the column lengths.
 * A clear is either direct or requested by raising resetGeneration, which the next non-empty push
 * carries out. The last test lets a writer and a reader run at once.
 */
#include "processor/ProgrammeWaveform.h"

#include "support/allocation/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <thread>
#include <vector>

namespace ProgrammeWaveformTests
{
namespace
{

namespace
{
using Waveform = ProgrammeWaveform;
using quillfen::test::makeSine;
using quillfen::test::makeWhiteNoise;

void pushInBlocks (Waveform& waveform, const juce::AudioBuffer<float>& signal, int blockSize, bool alsoOverview = true)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 96000 samples in blocks of 512 give 187 full blocks and
        // one of 256.
        const int length = std::min (blockSize, signal.getNumSamples() - start);
        // The view refers to the signal's own samples instead of copying them, so it also stays
        // off the heap where PushAllocatesNothing counts. This constructor takes non-const channel
        // pointers, hence the cast.
        juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), signal.getNumChannels(), start, length);
        waveform.pushBlock (view, alsoOverview);
    }
}

/** Feeds `frames` frames of deterministic noise, in blocks of 4096. */
void pushNoise (Waveform& waveform, std::int64_t frames, juce::Random& random, bool alsoOverview = true)
{
    juce::AudioBuffer<float> block (2, 4096);
    while (frames > 0)
    {
        const int length = (int) std::min<std::int64_t> (frames, 4096);
        // Only the first length samples are redrawn and the view below hides the rest, so a call
        // for 240 frames pushes exactly 240. The generator belongs to the caller, so a second call
        // continues the noise instead of repeating it.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                block.setSample (ch, i, 0.9f * (2.0f * random.nextFloat() - 1.0f));
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, 0, length);
        waveform.pushBlock (view, alsoOverview);
        frames -= length;
    }
}

struct Overview
{
    Waveform::OverviewState state;
    std::vector<std::vector<float>> planes;
};

Overview readWholeOverview (const Waveform& waveform)
{
    Overview copy;
    // The vectors start at zero, so a column that readOverview does not write reads as 0.
    copy.planes.assign (Waveform::planeCount, std::vector<float> (Waveform::overviewCapacity));
    std::vector<float*> pointers;
    for (auto& plane : copy.planes)
        pointers.push_back (plane.data());
    // Asking for the full capacity from column 0 must return just the columns in use. With no
    // writer running, the read has to succeed at the first attempt.
    EXPECT_EQ (waveform.readOverview (copy.state, pointers.data(), 0, Waveform::overviewCapacity), copy.state.count);
    return copy;
}

/** |H|² of the band split's one-pole low-pass y += (x − y)·a at angular frequency w. */
std::complex<double> onePole (double cornerHz, double rate, double w)
{
    const double a = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cornerHz / rate);
    // The value returned is the complex response, not yet squared. bandGains needs its phase to
    // subtract one low-pass from another and squares the magnitude only afterwards.
    return a / (1.0 - (1.0 - a) * std::polar (1.0, -w));
}

/** Steady-state band powers (low, mid, high) of a unit sine, per channel. */
std::array<double, 3> bandGains (double hz, double rate)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    const auto low = onePole (200.0, rate, w), lowAndMid = onePole (3000.0, rate, w);
    // The mid band is the 3000 Hz low-pass minus the 200 Hz one, and the high band is the input
    // minus the 3000 Hz low-pass. The three responses add up to 1 as complex numbers, but their
    // powers in general do not. std::norm gives the squared magnitude.
    return { std::norm (low), std::norm (lowAndMid - low), std::norm (1.0 - lowAndMid) };
}
} // namespace

//==============================================================================
struct ColumnCase
{
    double rate;
    int overviewFrames, detailFrames;
};

// Worked values for the detail length: 48000 · 60 / 12288 = 234.4 gives 234, and 192000 · 60 /
// 12288 = 937.5 gives 938. At 1000 Hz both lengths would come to about 5 frames, so the minimum of
// 16 applies.
TEST (ProgrammeWaveform, ColumnLengthsFollowTheRate)
{
    // 5 ms overview columns and 12288 detail columns over 60 s, at least 16 frames each
    // (halves round away from zero: 220.5 → 221).
    const ColumnCase cases[] = {
        { 48000.0, 240, 234 },
        { 44100.0, 221, 215 },
        { 192000.0, 960, 938 },
        { 1000.0, 16, 16 },
        { -1.0, 221, 215 }, // no rate: 44.1 kHz
    };
    // One instance goes through all the rates, so each prepare must replace the lengths left by
    // the one before.
    auto waveform = std::make_unique<Waveform>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        waveform->prepare (c.rate);
        EXPECT_EQ (waveform->publishedOverviewColumnFrames.load(), c.overviewFrames);
        EXPECT_EQ (waveform->detailColumnFrames.load(), c.detailFrames);
        EXPECT_EQ (waveform->sampleRate.load(), c.rate > 0.0 ? c.rate : 44100.0);
        // The sequence is even whenever no update is under way; the merge test below sees it
        // advance by two.
        EXPECT_EQ (waveform->getSequence() % 2, 0);
    }
}

TEST (ProgrammeWaveform, ColumnsHoldMinMaxAndBandEnergiesOfTheSignal)
{
    struct ToneCase { double hz; float left, right; };
    // One tone for each band: below 200 Hz, between the corners, and above 3000 Hz. Unequal gains
    // expose swapped channels, and the negative one turns the right channel's polarity round.
    const ToneCase cases[] = { { 60.0, 0.5f, -0.25f }, { 1000.0, 0.8f, 0.8f }, { 9000.0, 0.3f, 0.6f } };
    constexpr double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        auto waveform = std::make_unique<Waveform>();
        waveform->prepare (rate);
        auto signal = makeSine (rate, 2, c.hz, 0.0, 2.0);
        signal.applyGain (0, 0, signal.getNumSamples(), c.left);
        signal.applyGain (1, 0, signal.getNumSamples(), c.right);
        pushInBlocks (*waveform, signal, 512);

        // Every completed detail column against the signal itself.
        const int frames = waveform->detailColumnFrames.load();
        const auto total = waveform->publishedDetailColumnsTotal.load();
        // 96000 samples in columns of 234 make 410 columns; the 60 frames left over belong to an
        // unfinished column and are not counted.
        ASSERT_EQ (total, signal.getNumSamples() / frames);
        for (int column = 0; column < (int) total; ++column)
        {
            // Starting from 0 is part of the expected result: a column's range includes zero even
            // if its samples all have one sign.
            float minL = 0, maxL = 0, minR = 0, maxR = 0;
            for (int i = column * frames; i < (column + 1) * frames; ++i)
            {
                minL = std::min (minL, signal.getSample (0, i));
                maxL = std::max (maxL, signal.getSample (0, i));
                minR = std::min (minR, signal.getSample (1, i));
                maxR = std::max (maxR, signal.getSample (1, i));
            }
            // Fewer columns than the ring holds have been pushed, so logical and absolute column
            // numbers agree here.
            const auto summary = waveform->reduceDetailLogicalAt (total, column, column);
            // Extremes are picked samples, not computed ones, so exact equality is right.
            ASSERT_EQ (summary.minL, minL);
            ASSERT_EQ (summary.maxL, maxL);
            ASSERT_EQ (summary.minR, minR);
            ASSERT_EQ (summary.maxR, maxR);
            ASSERT_EQ (summary.frames, frames);
        }

        // Band energies of the second second against the one-pole responses.
        const int firstSettled = (int) total / 2;
        const auto settled = waveform->reduceDetailLogicalAt (total, firstSettled, (int) total - 1);
        const auto gains = bandGains (c.hz, rate);
        // A sine of amplitude A has mean square A²/2, and the energies add both channels. For 0.5
        // and −0.25 this is 0.5 · (0.25 + 0.0625) = 0.15625.
        const double meanSquare = 0.5 * ((double) c.left * c.left + (double) c.right * c.right);
        const double measured[] = { settled.lowEnergy, settled.midEnergy, settled.highEnergy };
        for (int band = 0; band < 3; ++band)
        {
            // Energies are sums over frames rather than means, so the expected power is multiplied
            // by the 205 · 234 = 47970 frames covered.
            const double expected = meanSquare * gains[(size_t) band] * settled.frames;
            // The small absolute term keeps the tolerance above zero where a tone leaves little
            // energy in a band.
            EXPECT_NEAR (measured[band], expected, 0.005 * expected + 1e-9) << "band " << band;
        }

        // The overview saw the same frames.
        const auto overview = readWholeOverview (*waveform);
        EXPECT_EQ (overview.state.count, signal.getNumSamples() / 240);
        EXPECT_EQ (overview.state.totalFrames, signal.getNumSamples());
        EXPECT_EQ (overview.planes[Waveform::framesPlane][0], 240.0f);
        float maxL = 0.0f, minR = 0.0f;
        // At 240 frames a column, overview column 10 covers frames 2400 to 2639.
        for (int i = 2400; i < 2640; ++i)
        {
            maxL = std::max (maxL, signal.getSample (0, i));
            minR = std::min (minR, signal.getSample (1, i));
        }
        EXPECT_EQ (overview.planes[Waveform::maxLPlane][10], maxL);
        EXPECT_EQ (overview.planes[Waveform::minRPlane][10], minR);
    }
}

TEST (ProgrammeWaveform, ReferenceBandLevelsMatchThePartialsThroughTheBandSplit)
{
    // Each partial adds (A²/2)·|H_band|² per channel; the partials' cross terms average out
    // over the second measured, up to a small residue at the closely spaced low partials.
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto waveform = std::make_unique<Waveform>();
        // Nothing is pushed in this test: the reference levels must be ready as soon as prepare
        // returns.
        waveform->prepare (rate);

        std::array<double, 3> expected {};
        // Both rates tested end at 20000 Hz, since 0.45 · 48000 is already 21600.
        const double highest = std::min (0.45 * rate, 20000.0);
        // The 160 partials share a peak of 0.5, so each has an amplitude of 0.003125.
        const double amplitude = 0.5 / 160.0;
        for (int i = 0; i < 160; ++i)
        {
            // Dividing by 159 puts the first partial at 20 Hz and the last exactly at the highest
            // frequency, with equal ratios between neighbours.
            const auto gains = bandGains (20.0 * std::pow (highest / 20.0, i / 159.0), rate);
            // The factor 2.0 stands for the two channels and 0.5 · A² is the mean square of one
            // partial.
            for (int band = 0; band < 3; ++band)
                expected[(size_t) band] += 2.0 * 0.5 * amplitude * amplitude * gains[(size_t) band];
        }
        const double toleranceDb[] = { 0.25, 0.02, 0.02 }; // the residue sits in the low band
        for (int band = 0; band < 3; ++band)
            EXPECT_NEAR (waveform->referenceBandDb[(size_t) band].load(), 10.0 * std::log10 (expected[(size_t) band]), toleranceDb[band])
                << "band " << band;
    }
}

//==============================================================================
TEST (ProgrammeWaveform, FullOverviewMergesPairsKeepingMinMaxAndSummingEnergies)
{
    auto waveform = std::make_unique<Waveform>();
    waveform->prepare (48000.0);
    juce::Random random (5);

    // This fills the last free column exactly. The assertions below show that a full overview
    // stays at 240 frames a column; the merge waits until one more column is completed.
    pushNoise (*waveform, (std::int64_t) Waveform::overviewCapacity * 240, random);
    const auto full = readWholeOverview (*waveform);
    ASSERT_EQ (full.state.count, Waveform::overviewCapacity);
    ASSERT_EQ (full.state.columnFrames, 240);
    const int sequenceBefore = waveform->getSequence();

    // The 16385th completion merges, then lands at column 8192.
    pushNoise (*waveform, 240, random);
    const auto merged = readWholeOverview (*waveform);
    ASSERT_EQ (merged.state.count, Waveform::overviewCapacity / 2 + 1);
    EXPECT_EQ (merged.state.columnFrames, 480);
    EXPECT_EQ (merged.state.totalFrames, (std::int64_t) (Waveform::overviewCapacity + 1) * 240);
    // Merging and appending the new column count as one update, so the sequence moves by two in
    // total and is even again.
    EXPECT_EQ (waveform->getSequence(), sequenceBefore + 2);

    for (int j = 0; j < Waveform::overviewCapacity / 2; ++j)
    {
        // Columns 2j and 2j + 1 become column j, so old columns 6 and 7 end up in column 3.
        const auto a = (size_t) (2 * j), b = a + 1, m = (size_t) j;
        const auto& before = full.planes;
        const auto& after = merged.planes;
        ASSERT_EQ (after[Waveform::minLPlane][m], std::min (before[Waveform::minLPlane][a], before[Waveform::minLPlane][b]));
        ASSERT_EQ (after[Waveform::maxLPlane][m], std::max (before[Waveform::maxLPlane][a], before[Waveform::maxLPlane][b]));
        ASSERT_EQ (after[Waveform::minRPlane][m], std::min (before[Waveform::minRPlane][a], before[Waveform::minRPlane][b]));
        ASSERT_EQ (after[Waveform::maxRPlane][m], std::max (before[Waveform::maxRPlane][a], before[Waveform::maxRPlane][b]));
        // Energies are rounded float sums, so they are compared within a few units in the last
        // place, unlike the extremes.
        for (auto plane : { Waveform::lowEnergyPlane, Waveform::midEnergyPlane, Waveform::highEnergyPlane })
            ASSERT_FLOAT_EQ (after[(size_t) plane][m], before[(size_t) plane][a] + before[(size_t) plane][b]);
        ASSERT_EQ (after[Waveform::framesPlane][m], 480.0f);
    }
    // The column that set off the merge was gathered at the old width and keeps its 240 frames
    // although columnFrames now says 480. Code that needs a column's true length must take it from
    // framesPlane.
    EXPECT_EQ (merged.planes[Waveform::framesPlane][8192], 240.0f);
    // The upper half held columns before the merge, so stale frame counts must not show up past
    // the new end.
    for (int j = 8193; j < Waveform::overviewCapacity; ++j)
        ASSERT_EQ (merged.planes[Waveform::framesPlane][(size_t) j], 0.0f);
}

TEST (ProgrammeWaveform, DetailRingWrapsAndReducesFromTheOldestKeptColumn)
{
    // Column c carries the level (c mod 1000 + 1) / 2000 on the left, so every summary's
    // maximum names the columns it covered.
    auto waveform = std::make_unique<Waveform>();
    waveform->prepare (48000.0);
    const int frames = waveform->detailColumnFrames.load();
    auto level = [] (std::int64_t column) { return (float) (column % 1000 + 1) / 2000.0f; };

    // The buffer is exactly one detail column long, so each push completes one column and the loop
    // index is the absolute column number.
    juce::AudioBuffer<float> column (2, frames);
    column.clear (1, 0, frames);
    for (std::int64_t c = 0; c < 20000; ++c)
    {
        juce::FloatVectorOperations::fill (column.getWritePointer (0), level (c), frames);
        waveform->pushBlock (column, false);
    }

    const auto total = waveform->publishedDetailColumnsTotal.load();
    ASSERT_EQ (total, 20000);
    EXPECT_EQ (waveform->publishedDetailCount.load(), Waveform::detailCapacity);
    // 20000 − 12288 = 7712 is the slot that the next column would overwrite, which is also where
    // the oldest kept column lies.
    EXPECT_EQ (waveform->publishedDetailWriteIndex.load(), 20000 % Waveform::detailCapacity);
    EXPECT_EQ (waveform->publishedTotalFrames.load(), 0);   // detail only
    EXPECT_EQ (waveform->publishedOverviewCount.load(), 0);

    // Logical column 0 is physical slot 20000 mod 12288 = 7712, absolute column 7712.
    const auto oldest = waveform->reduceDetailLogicalAt (total, 0, 0);
    EXPECT_EQ (oldest.maxL, level (7712));
    // detailValue takes a physical slot, while reduceDetailLogicalAt counts from the oldest kept
    // column.
    EXPECT_EQ (waveform->detailValue (Waveform::maxLPlane, 7712), level (7712));
    EXPECT_EQ (oldest.frames, frames);

    // A range across the ring's end: logical 4570..4580 are absolute columns 12282..12292.
    const auto across = waveform->reduceDetailLogicalAt (total, 4570, 4580);
    EXPECT_EQ (across.maxL, level (12292));
    EXPECT_EQ (across.frames, 11.0 * frames);
    // The left samples are all positive here, yet the minimum is 0 because each column's range
    // includes zero.
    EXPECT_EQ (across.minL, 0.0f);
    EXPECT_EQ (across.maxR, 0.0f);

    struct RangeCase { std::int64_t total; int first, last; double frames; float maxL; };
    // Logical 2 is absolute 7712 + 2 = 7714, logical 9 is 7721, and the newest, logical 12287, is
    // 19999. From 12280 onwards only eight columns remain.
    const RangeCase cases[] = {
        { total, -5, 2, 3.0 * frames, level (7714) },                               // first clamped to 0
        { total, 9, 3, 1.0 * frames, level (7721) },                                // last < first: column first
        { total, 12280, 99999, 8.0 * frames, level (19999) },                       // last clamped to the newest
        { 0, 0, 10, 0.0, 0.0f },                                                    // nothing kept
        { -3, 0, 10, 0.0, 0.0f },
    };
    for (const auto& c : cases)
    {
        // The total passed in, not the published one, decides what is kept: a total of 0 or less
        // gives an empty summary although this ring is full.
        const auto summary = waveform->reduceDetailLogicalAt (c.total, c.first, c.last);
        EXPECT_EQ (summary.frames, c.frames) << c.first << ".." << c.last;
        EXPECT_EQ (summary.maxL, c.maxL) << c.first << ".." << c.last;
    }

    // Before the ring is full, the oldest column is slot 0.
    auto young = std::make_unique<Waveform>();
    young->prepare (48000.0);
    for (std::int64_t c = 0; c < 100; ++c)
    {
        juce::FloatVectorOperations::fill (column.getWritePointer (0), level (c), frames);
        young->pushBlock (column, true);
    }
    EXPECT_EQ (young->reduceDetailLogicalAt (100, 0, 0).maxL, level (0));
    EXPECT_EQ (young->reduceDetailLogicalAt (100, 99, 99).maxL, level (99));
}

TEST (ProgrammeWaveform, MonoBufferFillsBothChannelsAlike)
{
    auto mono = std::make_unique<Waveform>();
    auto stereo = std::make_unique<Waveform>();
    mono->prepare (48000.0);
    stereo->prepare (48000.0);

    const auto noise = makeWhiteNoise (48000.0, 1, 1.0, 0.7f, 3);
    juce::AudioBuffer<float> doubled (2, noise.getNumSamples());
    doubled.copyFrom (0, 0, noise, 0, 0, noise.getNumSamples());
    doubled.copyFrom (1, 0, noise, 0, 0, noise.getNumSamples());
    pushInBlocks (*mono, noise, 512);
    pushInBlocks (*stereo, doubled, 512);

    const auto a = readWholeOverview (*mono);
    const auto b = readWholeOverview (*stereo);
    ASSERT_EQ (a.state.count, 200);
    // Comparing all planes with the doubled signal also covers the energies: a mono sample has to
    // count once for each channel, not once in all.
    for (int c = 0; c < a.state.count; ++c)
    {
        ASSERT_EQ (a.planes[Waveform::minLPlane][(size_t) c], a.planes[Waveform::minRPlane][(size_t) c]);
        ASSERT_EQ (a.planes[Waveform::maxLPlane][(size_t) c], a.planes[Waveform::maxRPlane][(size_t) c]);
        for (int p = 0; p < Waveform::planeCount; ++p)
            ASSERT_EQ (a.planes[(size_t) p][(size_t) c], b.planes[(size_t) p][(size_t) c]);
    }
}

TEST (ProgrammeWaveform, RequestedClearWaitsForTheNextPush)
{
    auto waveform = std::make_unique<Waveform>();
    waveform->prepare (48000.0);
    // Half a second is 24000 frames, or 100 overview columns of 240.
    pushInBlocks (*waveform, makeWhiteNoise (48000.0, 2, 0.5, 0.5f), 512);
    ASSERT_EQ (waveform->publishedOverviewCount.load(), 100);

    // Raising the generation only files the request, so the published values must stay readable
    // until a push acts on it.
    waveform->resetGeneration.fetch_add (1);
    EXPECT_EQ (waveform->publishedOverviewCount.load(), 100);
    EXPECT_EQ (waveform->publishedTotalFrames.load(), 24000);

    juce::AudioBuffer<float> empty (2, 0);
    // The request must also outlive this push; the counters reach zero only with the first block
    // that holds frames.
    waveform->pushBlock (empty, true);                    // an empty block does nothing
    EXPECT_EQ (waveform->publishedOverviewCount.load(), 100);

    // 480 frames complete two overview columns of 240 and two detail columns of 234, with 12
    // frames left over. Higher counts would mean that the old content survived.
    pushInBlocks (*waveform, makeWhiteNoise (48000.0, 2, 0.01, 0.5f), 480);
    EXPECT_EQ (waveform->publishedOverviewCount.load(), 2);
    EXPECT_EQ (waveform->publishedTotalFrames.load(), 480);
    EXPECT_EQ (waveform->publishedDetailColumnsTotal.load(), 2);
    // Column 2 was in use before the clear, so a zero here shows that the old plane data was wiped
    // and not just the counter.
    EXPECT_EQ (waveform->overviewValue (Waveform::framesPlane, 2), 0.0f);

    // A direct clear empties at once and leaves the request bookkeeping alone.
    waveform->clear();
    EXPECT_EQ (waveform->publishedOverviewCount.load(), 0);
    EXPECT_EQ (waveform->publishedOverviewColumnFrames.load(), 240);
    EXPECT_EQ (waveform->overviewValue (Waveform::framesPlane, 0), 0.0f);
}

TEST (ProgrammeWaveform, PushAllocatesNothing)
{
    // The rate only sets how much noise is pushed. The overview holds 16384 · 16 = 262144 frames
    // before it merges, so two passes of 48000 stay below that and two of 192000 go beyond it.
    for (double rate : { 48000.0, 192000.0 })
    {
        auto waveform = std::make_unique<Waveform>();
        waveform->prepare (1000.0);     // short columns: merges happen within the test
        // The noise is made before the counter starts, because building the buffer allocates.
        const auto noise = makeWhiteNoise (rate, 2, 1.0, 0.5f);
        int allocations = 0;
        {
            quillfen::test::ScopedAllocationCounter counter;
            for (int pass = 0; pass < 2; ++pass)
                pushInBlocks (*waveform, noise, 512);
            // The request is raised inside the counted scope, so the clear done by the following
            // push is measured too. That last pass runs without the overview.
            waveform->resetGeneration.fetch_add (1);
            pushInBlocks (*waveform, noise, 512, false);
            // The count is taken out before the scope ends, which keeps the assertions' own
            // allocations out of it.
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_GT (waveform->publishedDetailColumnsTotal.load(), 0);
    }
}

//==============================================================================
// Writer: a ramp rising every frame, restarted at each requested clear, at a rate with
// 16-frame columns so that the overview merges several times. In any consistent copy the
// column maxima rise strictly and every min is 0; a copy mixing states before and after a
// merge or a clear breaks that order.
TEST (ProgrammeWaveformThreaded, ReaderNeverAcceptsATornOverview)
{
    auto waveform = std::make_unique<Waveform>();
    waveform->prepare (1000.0);
    std::atomic<bool> stop { false };

    std::thread writer ([&]
    {
        juce::AudioBuffer<float> block (2, 512);
        std::int64_t frameInRamp = 0;
        for (int b = 0; b < 5000; ++b)
        {
            // Clears fall at blocks 1999 and 3999. A ramp of 2000 blocks is 1024000 frames, enough
            // for merges at 262144 and 524288 frames.
            if (b % 2000 == 1999)
            {
                // The same thread requests the clear and pushes next, so the block that starts the
                // new ramp is the one that carries out the clear. Restarting the ramp without a
                // clear would make the maxima fall within one overview.
                waveform->resetGeneration.fetch_add (1);
                frameInRamp = 0;
            }
            for (int i = 0; i < 512; ++i)
            {
                // Frame counts below 2^24 are exact in a float, and dividing by a power of two
                // keeps them so. Neighbouring frames therefore never round to the same value, and
                // the maxima can be required to rise strictly.
                const auto value = (float) (frameInRamp + 1) / (float) (1 << 22);
                block.setSample (0, i, value);
                block.setSample (1, i, -value);
                ++frameInRamp;
            }
            waveform->pushBlock (block, true);
        }
        stop = true;
    });

    std::vector<float> minL (Waveform::overviewCapacity), maxL (Waveform::overviewCapacity);
    // Only the two planes that the check needs get a destination; the others stay null.
    std::vector<float*> planes (Waveform::planeCount, nullptr);
    planes[Waveform::minLPlane] = minL.data();
    planes[Waveform::maxLPlane] = maxL.data();
    int accepted = 0;
    int readsAfterStop = 0;

    // A loaded machine may not schedule the reader before the writer is done: then the
    // reads after it must still be accepted.
    while (! stop.load() || (accepted == 0 && readsAfterStop++ < 100))
    {
        Waveform::OverviewState state;
        const int copied = waveform->readOverview (state, planes.data(), 0, Waveform::overviewCapacity);
        // A negative result means that the copy was refused, which is normal while the writer is
        // busy; the loop simply tries again.
        if (copied >= 0)
        {
            ++accepted;
            ASSERT_EQ (copied, state.count);
            for (int c = 0; c < copied; ++c)
            {
                ASSERT_EQ (minL[(size_t) c], 0.0f) << "column " << c;
                if (c > 0)
                {
                    ASSERT_GT (maxL[(size_t) c], maxL[(size_t) c - 1]) << "column " << c << " of " << copied;
                }
            }
        }

        // The total is loaded once and passed on, so the whole reduction works from one idea of
        // which column is oldest. The writer may overwrite columns meanwhile, so only a property
        // that holds for old and new data alike is checked.
        const auto total = waveform->publishedDetailColumnsTotal.load();
        const auto summary = waveform->reduceDetailLogicalAt (total, 0, Waveform::detailCapacity);
        ASSERT_GE (summary.maxL, 0.0f);
    }
    writer.join();
    EXPECT_GT (accepted, 0);
}

} // namespace
} // namespace ProgrammeWaveformTests
