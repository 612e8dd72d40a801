/*
 * Checks what a snapshot captured from a stereo tracker contains: copied counters and flags, a
 * status code for the momentary values and another for the programme values, and band energies
 * scaled by the band gain. A tracker is prepared, fed noise or silence and, where needed,
 * restarted or flushed, and capture then reads it for the live or the programme scope. Status 0
 * goes with finite numbers in the enabled bands; the other codes tested here go with NaN
 * throughout. The sample count since the epoch comes from the caller, so a test has to pass one
 * that fits what it fed.
 */
#include "engine/ThirdOctaveSnapshot.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace ThirdOctaveSnapshotTests
{
namespace
{

namespace
{
    using Scope = ThirdOctaveSnapshot::Scope;
    using Tracker = ThirdOctaveStereoTracker;
    constexpr int bands = ThirdOctaveSnapshot::bandCount;
    // Bits 0 to 30 set, one for each of the 31 bands; bit k stands for band k, and bit 31 stays
    // clear.
    constexpr std::uint32_t allBands = 0x7fffffffu;

    // The rate should be the one the tracker was prepared with. It also fixes the number of pairs:
    // 0.1 s at 48 kHz gives 4800, the count the status cases pass as samples since the epoch.
    void feedNoise (Tracker& t, double rate, double seconds)
    {
        const auto noise = quillfen::test::makeWhiteNoise (rate, 2, seconds, 0.5f, 3);
        for (int i = 0; i < noise.getNumSamples(); ++i)
            t.processSample (noise.getSample (0, i), noise.getSample (1, i));
    }

    bool allNaN (const ThirdOctaveSnapshot::SourceBands& values)
    {
        for (const auto& row : values)
            for (double v : row)
                if (! std::isnan (v))
                    return false;
        return true;
    }

    // Strict in both directions: a set bit demands a finite value and a clear bit demands NaN.
    // With bit 30 clear, a plain 0.0 in band 30 fails just as a NaN in band 29 does.
    bool enabledBandsFinite (const ThirdOctaveSnapshot::SourceBands& values, std::uint32_t mask)
    {
        for (const auto& row : values)
            for (int k = 0; k < bands; ++k)
                if (((mask >> k) & 1u) != 0 ? ! std::isfinite (row[(size_t) k]) : ! std::isnan (row[(size_t) k]))
                    return false;
        return true;
    }
}

TEST (ThirdOctaveSnapshot, DefaultSnapshotHasCapturedNothing)
{
    const ThirdOctaveSnapshot s;
    EXPECT_EQ (s.scope, Scope::none);
    EXPECT_EQ (s.momentStatus, 1);
    EXPECT_EQ (s.programmeStatus, 1);
    EXPECT_EQ (s.sampleRate, 0.0);
    EXPECT_EQ (s.bandMask, 0u);
    EXPECT_EQ (s.samplesProcessed, 0u);
    EXPECT_EQ (s.publication, 0u);
    EXPECT_FALSE (s.flushed);
    EXPECT_TRUE (allNaN (s.moment));
    EXPECT_TRUE (allNaN (s.programme));
}

//==============================================================================
struct StatusCase
{
    const char* name;
    // Runs on a tracker already prepared at 48 kHz, so an empty function leaves a prepared tracker
    // without samples.
    std::function<void (Tracker&)> setUp;
    Scope scope;
    // Handed to capture as it stands and not read from the tracker; a case that feeds samples must
    // state the matching count itself.
    std::int64_t samplesSinceEpoch;
    std::int32_t momentStatus, programmeStatus;
};

class ThirdOctaveSnapshotStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P (ThirdOctaveSnapshotStatus, StatusesFollowTheTrackerState)
{
    const auto& c = GetParam();
    auto tracker = std::make_unique<Tracker>();
    tracker->prepare (48000.0, 512);
    c.setUp (*tracker);

    // Epoch 3 and sequence 9 differ, so swapping the two arguments would show. No publication
    // number is passed, and the field is expected to keep its default of 0.
    const auto s = ThirdOctaveSnapshot::capture (*tracker, c.scope, 3, 9, c.samplesSinceEpoch);
    EXPECT_EQ (s.momentStatus, c.momentStatus);
    EXPECT_EQ (s.programmeStatus, c.programmeStatus);
    EXPECT_EQ (s.scope, c.scope);
    EXPECT_EQ (s.epoch, 3u);
    EXPECT_EQ (s.sequence, 9u);
    EXPECT_EQ (s.publication, 0u);
    EXPECT_EQ (s.samplesSinceEpoch, c.samplesSinceEpoch);
    EXPECT_EQ (s.samplesProcessed, tracker->samplesProcessed);
    EXPECT_EQ (s.flushSamples, tracker->flushSamples);
    EXPECT_EQ (s.flushed, tracker->flushed);
    EXPECT_EQ (s.flushSettled, tracker->flushSettled);
    EXPECT_EQ (s.bankSamples[0], tracker->leftBank.tickCount);
    EXPECT_EQ (s.bankSamples[1], tracker->rightBank.tickCount);

    // Values and status must agree: a code other than 0 leaves NaN in the whole table, so a reader
    // who ignores the status can't mistake leftovers for a measurement.
    if (s.momentStatus == 0)
        EXPECT_TRUE (enabledBandsFinite (s.moment, s.bandMask));
    else
        EXPECT_TRUE (allNaN (s.moment));

    if (s.programmeStatus == 0)
        EXPECT_TRUE (enabledBandsFinite (s.programme, s.bandMask));
    else
        EXPECT_TRUE (allNaN (s.programme));

    if (tracker->prepared)
    {
        EXPECT_EQ (s.sampleRate, 48000.0);
        EXPECT_EQ (s.bandMask, allBands);
    }
}

// The two statuses are independent. After a pass restart the momentary values still rest on 4800
// samples and read 0, while the programme has no samples and reads 5. In programme scope the
// momentary status is 6 whatever the programme's own state is.
INSTANTIATE_TEST_SUITE_P (
    Cases, ThirdOctaveSnapshotStatus,
    ::testing::Values (
        StatusCase { "LiveRightAfterAReset", [] (Tracker&) {}, Scope::live, 0, 5, 5 },
        StatusCase { "LiveWithSamples", [] (Tracker& tracker) { feedNoise (tracker, 48000.0, 0.1); }, Scope::live, 4800, 0, 0 },
        StatusCase { "LiveAfterAPassRestart",
                     [] (Tracker& tracker) { feedNoise (tracker, 48000.0, 0.1); tracker.restartProgramme(); }, Scope::live, 4800, 0, 5 },
        StatusCase { "ProgrammeNeverFlushed", [] (Tracker& tracker) { feedNoise (tracker, 48000.0, 0.1); }, Scope::programme, 0, 6, 7 },
        StatusCase { "ProgrammeFlushedButUnsettled",
                     [] (Tracker& tracker)
                     {
                         feedNoise (tracker, 48000.0, 0.1);
                         // A bound of 256 samples ends the flush while the filters still ring,
                         // which gives a tracker that is flushed but not settled, hence 8 and not
                         // 0.
                         tracker.leftBank.decaySamples = 256;
                         tracker.flush();
                     },
                     Scope::programme, 0, 6, 8 },
        StatusCase { "ProgrammeFlushedAndSettled",
                     [] (Tracker& tracker) { feedNoise (tracker, 48000.0, 0.1); tracker.flush(); }, Scope::programme, 0, 6, 0 },
        StatusCase { "ProgrammeWithoutSamples", [] (Tracker& tracker) { tracker.flush(); }, Scope::programme, 0, 6, 5 },
        StatusCase { "NotPrepared",
                     [] (Tracker& tracker)
                     {
                         // Rate 0 undoes the preparation made by the test body. The count of 7 is
                         // set by hand because an unprepared tracker takes no samples, and a
                         // copied 0 would prove nothing.
                         tracker.prepare (0.0, 512);
                         tracker.samplesProcessed = 7; // counters are still copied
                     },
                     Scope::live, 100, 2, 2 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ThirdOctaveSnapshot, UnpreparedTrackerHasNoRateAndNoBands)
{
    Tracker t;
    // Being unprepared outranks the scope: a prepared tracker in programme scope without a flush
    // would give 6 and 7 here, not 2 and 2.
    const auto s = ThirdOctaveSnapshot::capture (t, Scope::programme, 0, 1, 0);
    EXPECT_EQ (s.momentStatus, 2);
    EXPECT_EQ (s.programmeStatus, 2);
    EXPECT_EQ (s.sampleRate, 0.0);
    EXPECT_EQ (s.bandMask, 0u);
}

TEST (ThirdOctaveSnapshot, ValuesAreBandEnergiesTimesTheBandGain)
{
    auto t = std::make_unique<Tracker>();
    t->prepare (48000.0, 512);
    feedNoise (*t, 48000.0, 0.2);
    const auto s = ThirdOctaveSnapshot::capture (*t, Scope::live, 0, 0, 9600);
    ASSERT_EQ (s.momentStatus, 0);
    ASSERT_EQ (s.programmeStatus, 0);

    for (size_t k = 0; k < (size_t) bands; ++k)
    {
        // The left bank's gain scales the right, mid and side values too. One multiplication gives
        // the same double in either operand order, so those checks are exact; the mean of left and
        // right may round differently and gets the few units in the last place that
        // EXPECT_DOUBLE_EQ allows.
        const double g = t->leftBank.bandGain[k];
        EXPECT_EQ (s.moment[Tracker::left][k], t->leftAverage[k] * g);
        EXPECT_EQ (s.moment[Tracker::right][k], t->rightAverage[k] * g);
        EXPECT_EQ (s.moment[Tracker::mid][k], t->midAverage[k] * g);
        EXPECT_EQ (s.moment[Tracker::side][k], t->sideAverage[k] * g);
        EXPECT_DOUBLE_EQ (s.moment[Tracker::lr][k], 0.5 * (s.moment[Tracker::left][k] + s.moment[Tracker::right][k]));

        EXPECT_EQ (s.programme[Tracker::left][k], g * t->leftBank.sumSquares[k]);
        EXPECT_EQ (s.programme[Tracker::right][k], g * t->rightBank.sumSquares[k]);
        EXPECT_EQ (s.programme[Tracker::mid][k], g * t->midSum[k]);
        EXPECT_EQ (s.programme[Tracker::side][k], g * t->sideSum[k]);
        EXPECT_DOUBLE_EQ (s.programme[Tracker::lr][k], 0.5 * (s.programme[Tracker::left][k] + s.programme[Tracker::right][k]));
    }
}

TEST (ThirdOctaveSnapshot, BandAboveNyquistIsNaNEvenWhenValid)
{
    auto t = std::make_unique<Tracker>();
    t->prepare (44100.0, 512);
    feedNoise (*t, 44100.0, 0.1);
    t->flush();

    for (const auto scope : { Scope::live, Scope::programme })
    {
        const auto s = ThirdOctaveSnapshot::capture (*t, scope, 0, 0, 4410);
        // Counting up from 1 kHz at band 17, band 30 is the 20 kHz band, whose upper edge near
        // 22.4 kHz lies past the Nyquist frequency of 22.05 kHz. Its bit is cleared, leaving
        // 0x3fffffff.
        EXPECT_EQ (s.bandMask, allBands & ~(1u << 30));
        EXPECT_EQ (s.programmeStatus, 0);
        for (int source = 0; source < ThirdOctaveSnapshot::sourceCount; ++source)
        {
            EXPECT_TRUE (std::isnan (s.moment[(size_t) source][30]));
            EXPECT_TRUE (std::isnan (s.programme[(size_t) source][30]));
            EXPECT_TRUE (std::isfinite (s.programme[(size_t) source][29]));
        }
    }
}

TEST (ThirdOctaveSnapshot, SilenceReadsZeroNotNaN)
{
    auto t = std::make_unique<Tracker>();
    t->prepare (48000.0, 512);
    for (int i = 0; i < 1000; ++i)
        t->processSample (0.0, 0.0);

    // Zero input keeps the filters at exactly zero, so the comparison needs no tolerance. At 48
    // kHz all 31 bands have a filter, so the loops need no mask.
    const auto s = ThirdOctaveSnapshot::capture (*t, Scope::live, 0, 0, 1000);
    ASSERT_EQ (s.momentStatus, 0);
    ASSERT_EQ (s.programmeStatus, 0);
    for (int source = 0; source < ThirdOctaveSnapshot::sourceCount; ++source)
        for (size_t k = 0; k < (size_t) bands; ++k)
        {
            EXPECT_EQ (s.moment[(size_t) source][k], 0.0);
            EXPECT_EQ (s.programme[(size_t) source][k], 0.0);
        }
}

} // namespace
} // namespace ThirdOctaveSnapshotTests
