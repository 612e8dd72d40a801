/*
 * Tests the store that keeps one row of third-octave levels per tenth of a second of a file, as
 * 16-bit codes in hundredths of a decibel. A builder is started on a tracker and captures row zero
 * at once; feeding passes samples to the tracker and takes a row at each interval, the end of the
 * signal adds a partial last row, and finishing hands over the store with its state. Expected
 * codes are computed here independently of the store. The tests cover row counts, values,
 * clamping, refusals and a measurement split into two band groups.
 */
#include "engine/ThirdOctaveMomentStore.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace ThirdOctaveMomentStoreTests
{
namespace
{

namespace
{
    using Store = ThirdOctaveMomentStore;
    constexpr int bands = Store::bandCount;

    std::unique_ptr<ThirdOctaveStereoTracker> preparedTracker (double rate)
    {
        auto t = std::make_unique<ThirdOctaveStereoTracker>();
        t->prepare (rate, 16384);
        return t;
    }

    /** Feeds a file through the builder as the file analysis does, in reads of `readSize`. */
    void feedFile (Store::Builder& builder, ThirdOctaveStereoTracker& tracker, const juce::AudioBuffer<float>& file, int readSize)
    {
        for (int start = 0; start < file.getNumSamples(); start += readSize)
        {
            // The last read is cut to what is left of the file.
            const int length = std::min (readSize, file.getNumSamples() - start);
            builder.feed (tracker, file.getReadPointer (0, start), file.getReadPointer (1, start), length);
        }
        // Without this call the frames after the last whole interval would get no row, and the row
        // count would fall short of the expected one.
        builder.endOfSignal (tracker);
    }

    /** The stored code of one energy, computed here from its definition. */
    std::int16_t expectedCode (double energy)
    {
        // Written as a negated comparison so that NaN takes this branch together with zero and
        // negative energies.
        if (! (energy > 0.0))
            return -32767;
        // A thousand times the decimal logarithm is the level in hundredths of a decibel: an
        // energy of 0.5 gives -301.03 and the code -301.
        const double level = std::rint (1000.0 * std::log10 (energy));
        // The ends are reserved: -32767 stands for no value or too low, 32767 for too high. The
        // code -32768 never comes from here, as it marks a band without a filter.
        return level < -32766 ? -32767 : level > 32766 ? 32767 : (std::int16_t) level;
    }
}

//==============================================================================
struct RowCountCase { std::int64_t wholeIntervals; std::int64_t extraFrames; std::int64_t expectedRows; };

class ThirdOctaveMomentStoreRows : public ::testing::TestWithParam<RowCountCase> {};

TEST_P (ThirdOctaveMomentStoreRows, OneRowPerIntervalPlusRowZeroAndAPartialLastRow)
{
    const auto [whole, extra, expectedRows] = GetParam();
    constexpr double rate = 8000.0;
    const auto tracker = preparedTracker (rate);
    const auto length = whole * 800 + extra;
    const auto file = quillfen::test::makeWhiteNoise (rate, 2, (double) length / rate, 0.5f);
    ASSERT_EQ (file.getNumSamples(), length);

    auto builder = Store::Builder::start (*tracker, length);
    ASSERT_TRUE (builder.active);
    // The capacity is known from the length alone, before any frame is fed.
    EXPECT_EQ (builder.capacity, expectedRows);
    feedFile (builder, *tracker, file, 333); // reads that straddle the row boundaries
    const auto store = builder.finish (42);

    ASSERT_NE (store, nullptr);
    // Finishing gives the store away, so the builder is left without one.
    EXPECT_EQ (builder.store, nullptr);
    EXPECT_EQ (store->state, Store::complete);
    EXPECT_EQ (store->analysisId, 42u);
    EXPECT_EQ (store->interval, 800);
    EXPECT_EQ (store->lengthSamples, length);
    EXPECT_EQ (store->sampleRate, rate);
    EXPECT_EQ (store->momentCount, expectedRows);
    // A row holds 155 codes, five sources times 31 bands.
    EXPECT_EQ (store->rows.size(), (size_t) (expectedRows * 155));
    // At 8000 Hz the lowest 23 bands, 0 to 22, have a filter.
    EXPECT_EQ (store->bandMask, (1u << 23) - 1u);
    EXPECT_EQ (tracker->samplesProcessed, (std::uint64_t) length);
}

INSTANTIATE_TEST_SUITE_P (Lengths, ThirdOctaveMomentStoreRows,
                          ::testing::Values (RowCountCase { 5, 0, 6 }, RowCountCase { 5, 1, 7 }, RowCountCase { 0, 0, 1 },
                                             RowCountCase { 0, 1, 2 }, RowCountCase { 3, 799, 5 }));

// Checks the rows against a second tracker that is stopped at each row's position. The agreement
// is exact, code for code, although the two trackers receive the samples in different portions.
TEST (ThirdOctaveMomentStore, RowRHoldsTheMomentAfterRTimesTheIntervalFrames)
{
    constexpr double rate = 8000.0;
    const std::int64_t length = 3 * 800 + 123;
    const auto file = quillfen::test::makeWhiteNoise (rate, 2, (double) length / rate, 0.5f, 11);

    const auto tracker = preparedTracker (rate);
    auto builder = Store::Builder::start (*tracker, length);
    feedFile (builder, *tracker, file, 1000);
    const auto store = builder.finish (1);
    ASSERT_EQ (store->state, Store::complete);
    ASSERT_EQ (store->momentCount, 5);

    // A second tracker, fed sample by sample, is compared at 0, 800, 1600, 2400 and the end.
    const auto reference = preparedTracker (rate);
    std::int64_t fed = 0;
    for (std::int64_t row = 0; row < store->momentCount; ++row)
    {
        // The last row lies at the end of the file and not on the grid: row 4 would be at 3200 and
        // is limited to 2523.
        const auto position = std::min<std::int64_t> (row * 800, length);
        for (; fed < position; ++fed)
            reference->processSample (file.getSample (0, (int) fed), file.getSample (1, (int) fed));

        for (int k = 0; k < bands; ++k)
        {
            // The averages are taken before the band's gain, so they are multiplied by it here.
            // The left bank's gain serves the side and the mean as well.
            const double g = reference->leftBank.bandGain[(size_t) k];
            if (! reference->leftBank.bandEnabled[(size_t) k])
            {
                EXPECT_EQ (store->valueAt (row, ThirdOctaveStereoTracker::left, k), -32768);
                continue;
            }
            EXPECT_EQ (store->valueAt (row, ThirdOctaveStereoTracker::left, k), expectedCode (g * reference->leftAverage[(size_t) k]));
            EXPECT_EQ (store->valueAt (row, ThirdOctaveStereoTracker::side, k), expectedCode (g * reference->sideAverage[(size_t) k]));
            EXPECT_EQ (store->valueAt (row, ThirdOctaveStereoTracker::lr, k),
                       expectedCode (0.5 * (reference->leftAverage[(size_t) k] + reference->rightAverage[(size_t) k]) * g));
        }
    }
}

TEST (ThirdOctaveMomentStore, RowZeroHoldsNoValueForEveryBandThatExists)
{
    const auto tracker = preparedTracker (44100.0);
    auto builder = Store::Builder::start (*tracker, 44100);
    EXPECT_EQ (builder.store->interval, 4410);
    // Row zero already exists right after the start, before anything was fed.
    EXPECT_EQ (builder.count, 1);

    for (int source = 0; source < Store::sourceCount; ++source)
        for (int k = 0; k < bands; ++k)
            EXPECT_EQ (builder.store->valueAt (0, source, k), k == 30 ? -32768 : -32767) << source << "/" << k;
    EXPECT_EQ (builder.store->underflowCount, 0);
}

TEST (ThirdOctaveMomentStore, EnergiesAreStoredInHundredthsOfADecibelAndClampedWithACount)
{
    // The averages are set by hand before the start, because row zero is captured there. Dividing
    // by the gain cancels the multiplication done in the store, so the levels come out as the
    // round numbers noted below.
    const auto tracker = preparedTracker (48000.0);
    for (size_t k = 0; k < (size_t) bands; ++k)
    {
        const double g = tracker->leftBank.bandGain[k];
        tracker->leftAverage[k] = 1.0 / g;      // 0 dB
        tracker->rightAverage[k] = 0.5 / g;     // −3.01 dB; the mean of both is 0.75, −1.25 dB
        tracker->midAverage[k] = 1.0e-40 / g;   // −400 dB: below the range
        tracker->sideAverage[k] = 1.0e40 / g;   // +400 dB: above the range
    }

    // A length of 0 makes row zero the complete store, so finishing succeeds without any feeding.
    auto builder = Store::Builder::start (*tracker, 0);
    const auto store = builder.finish (3);
    ASSERT_EQ (store->state, Store::complete);
    ASSERT_EQ (store->momentCount, 1);
    for (int k = 0; k < bands; ++k)
    {
        EXPECT_EQ (store->valueAt (0, ThirdOctaveStereoTracker::left, k), 0);
        EXPECT_EQ (store->valueAt (0, ThirdOctaveStereoTracker::right, k), -301);
        EXPECT_EQ (store->valueAt (0, ThirdOctaveStereoTracker::lr, k), -125);
        EXPECT_EQ (store->valueAt (0, ThirdOctaveStereoTracker::mid, k), -32767);
        EXPECT_EQ (store->valueAt (0, ThirdOctaveStereoTracker::side, k), 32767);
    }
    // One count per band, from the mid source alone. A level that is too low shares its code with
    // no value, so this count is what tells the two apart.
    EXPECT_EQ (store->underflowCount, bands);
    EXPECT_EQ (store->overflowCount, bands);
}

TEST (ThirdOctaveMomentStore, ZeroOrNaNEnergyIsNoValueWithoutCount)
{
    const auto tracker = preparedTracker (48000.0);
    tracker->leftAverage.fill (std::numeric_limits<double>::quiet_NaN());
    tracker->rightAverage.fill (0.0);
    tracker->sideAverage.fill (-1.0);

    // The rows are looked at in the builder without finishing, since capturing row zero is all
    // this test needs.
    auto builder = Store::Builder::start (*tracker, 0);
    for (int k = 0; k < bands; ++k)
    {
        EXPECT_EQ (builder.store->valueAt (0, ThirdOctaveStereoTracker::left, k), -32767);
        EXPECT_EQ (builder.store->valueAt (0, ThirdOctaveStereoTracker::right, k), -32767);
        EXPECT_EQ (builder.store->valueAt (0, ThirdOctaveStereoTracker::side, k), -32767);
    }
    EXPECT_EQ (builder.store->underflowCount, 0);
    EXPECT_EQ (builder.store->overflowCount, 0);
}

//==============================================================================
TEST (ThirdOctaveMomentStore, TooLongAFileIsRefusedBeforeAnythingIsAllocated)
{
    const auto tracker = preparedTracker (8000.0);
    // The first length is one frame over the limit: 216479 whole intervals, row zero and a partial
    // row make 216481 rows. The largest integer checks that working out the rows does not
    // overflow, and a negative length is refused in the same way.
    for (const std::int64_t length : { std::int64_t { 216479 } * 800 + 1, std::int64_t { -1 },
                                       std::numeric_limits<std::int64_t>::max() })
    {
        auto builder = Store::Builder::start (*tracker, length);
        EXPECT_FALSE (builder.active);
        // A refused builder still delivers a store, with the state and the analysis id but no
        // rows, so the caller does not have to handle null.
        const auto store = builder.finish (5);
        ASSERT_NE (store, nullptr);
        EXPECT_EQ (store->state, Store::tooLarge) << length;
        EXPECT_TRUE (store->rows.empty());
        EXPECT_EQ (store->momentCount, 0);
        EXPECT_EQ (store->analysisId, 5u);
    }
}

TEST (ThirdOctaveMomentStore, RowCountShortOfTheExpectedDropsTheRows)
{
    const auto tracker = preparedTracker (8000.0);

    // The longest file that still fits: 216480 rows, allocated before the file is read.
    auto builder = Store::Builder::start (*tracker, std::int64_t { 216479 } * 800);
    ASSERT_TRUE (builder.active);
    EXPECT_EQ (builder.capacity, Store::maxRows);

    // The analysis stopped early: one row of 216480 was captured.
    const auto store = builder.finish (8);
    EXPECT_EQ (store->state, Store::notCaptured);
    EXPECT_TRUE (store->rows.empty());
    // Capacity is checked as well as emptiness, because a cleared vector keeps its memory, and
    // here that is the space for the longest file.
    EXPECT_EQ (store->rows.capacity(), 0u);
    EXPECT_EQ (store->momentCount, 0);
}

TEST (ThirdOctaveMomentStore, UnpreparedTrackerGivesStateNotPrepared)
{
    ThirdOctaveStereoTracker tracker;
    auto builder = Store::Builder::start (tracker, 1000);
    EXPECT_FALSE (builder.active);
    const float silence[4] {};
    // Feeding and ending an inactive builder must do no harm, so that the analysis can run the
    // same steps whatever the start returned.
    builder.feed (tracker, silence, silence, 4);
    builder.endOfSignal (tracker);
    const auto store = builder.finish (9);
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (store->state, Store::notPrepared);
    // Without a prepared tracker there is no rate to derive an interval from, but the length that
    // was asked for is kept.
    EXPECT_EQ (store->interval, 0);
    EXPECT_EQ (store->lengthSamples, 1000);
    EXPECT_TRUE (store->rows.empty());
}

TEST (ThirdOctaveMomentStore, BandWithoutAFilterIsAbsentInEveryRow)
{
    constexpr double rate = 44100.0;
    const auto tracker = preparedTracker (rate);
    const auto file = quillfen::test::makeWhiteNoise (rate, 2, 0.3, 0.5f);
    auto builder = Store::Builder::start (*tracker, file.getNumSamples());
    feedFile (builder, *tracker, file, 16384);
    const auto store = builder.finish (2);
    ASSERT_EQ (store->state, Store::complete);
    EXPECT_EQ (store->bandMask & (1u << 30), 0u);

    for (std::int64_t row = 0; row < store->momentCount; ++row)
        for (int source = 0; source < Store::sourceCount; ++source)
        {
            EXPECT_EQ (store->valueAt (row, source, 30), -32768);
            if (row > 0)
            {
                // The neighbouring band 29 holds a real level from row 1 on, so the gap is
                // confined to band 30.
                EXPECT_GT (store->valueAt (row, source, 29), -32767);
            }
        }
}

TEST (ThirdOctaveMomentStore, BuildersOfTheTwoBandGroupsFillTheRowsOfOneBuilder)
{
    // A file measured whole, and measured as low and high bands apart (as on two threads),
    // then joined for its last row. Loud enough in places to overflow, quiet enough in
    // others to underflow (the counts come from both halves).
    const double rate = 48000.0;
    auto file = quillfen::test::makeWhiteNoise (rate, 2, 1.3, 0.5f);
    for (int i = 0; i < 4800; ++i)
        for (int ch = 0; ch < 2; ++ch)
            file.setSample (ch, 20000 + i, 3.0e18f * (float) std::sin (0.3 * i + ch));
    for (int i = 30000; i < file.getNumSamples(); ++i)
        file.setSample (1, i, 1.0e-17f * file.getSample (1, i));
    for (int i = 0; i < 20000; ++i)
        file.setSample (1, i, 1.0e-17f * file.getSample (1, i));

    const auto whole = preparedTracker (rate);
    auto wholeBuilder = Store::Builder::start (*whole, file.getNumSamples());
    feedFile (wholeBuilder, *whole, file, 16384);
    const auto expected = wholeBuilder.finish (7);
    ASSERT_EQ (expected->state, Store::complete);
    EXPECT_GT (expected->overflowCount, 0);
    EXPECT_GT (expected->underflowCount, 0);

    const auto low = preparedTracker (rate);
    // Copied after preparation and before the groups are chosen, so both halves begin from the
    // same state.
    auto high = std::make_unique<ThirdOctaveStereoTracker> (*low);
    low->setBandGroup (ThirdOctaveStereoTracker::BandGroup::low);
    high->setBandGroup (ThirdOctaveStereoTracker::BandGroup::high);
    auto lowBuilder = Store::Builder::start (*low, file.getNumSamples());
    // The high builder comes from the low one and not from a start of its own, since the two must
    // write into the same store to be joined later.
    auto highBuilder = lowBuilder.splitHighBands();
    for (int start = 0; start < file.getNumSamples(); start += 16384)
    {
        const int length = std::min (16384, file.getNumSamples() - start);
        // Both halves get the same reads of the whole signal; the split is by band and not by
        // time.
        lowBuilder.feed (*low, file.getReadPointer (0, start), file.getReadPointer (1, start), length);
        highBuilder.feed (*high, file.getReadPointer (0, start), file.getReadPointer (1, start), length);
    }

    auto stray = Store::Builder::start (*high, file.getNumSamples());
    // The refusal must leave the low builder usable, because the proper join follows on the same
    // object.
    EXPECT_FALSE (lowBuilder.joinHighBands (stray)) << "a builder of another store";
    // The trackers are joined before the end of the signal is announced, as that call gets the low
    // tracker alone and needs the high bands in it for a last row.
    ASSERT_TRUE (low->joinBandGroup (*high));
    ASSERT_TRUE (lowBuilder.joinHighBands (highBuilder));
    EXPECT_EQ (highBuilder.store, nullptr);
    lowBuilder.endOfSignal (*low);
    const auto joined = lowBuilder.finish (7);

    ASSERT_EQ (joined->state, Store::complete);
    EXPECT_EQ (joined->momentCount, expected->momentCount);
    // Compared code for code, without tolerance: measuring in two halves must not change a single
    // value.
    EXPECT_EQ (joined->rows, expected->rows);
    EXPECT_EQ (joined->overflowCount, expected->overflowCount);
    EXPECT_EQ (joined->underflowCount, expected->underflowCount);
}

} // namespace
} // namespace ThirdOctaveMomentStoreTests
