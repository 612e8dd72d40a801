/*
 * Checks how live snapshots, whole-file snapshots and stored moment histories are turned into the
 * one model the display reads. Helpers build records whose numbers depend on source, band and row,
 * and the tests pass them through resolveLive, resolveFileProgramme or resolveFileMoment, so that
 * a wrong index shows as a wrong number. The two file paths also take a phase and an analysis id,
 * which must fit before the record counts. One table of cases reaches the states and serves both
 * the wording test and the mask test. The later tests cover decoding, classification, thresholds
 * and the finishing step, and that resolving allocates nothing.
 */
#include "gui/views/ThirdOctaveDisplay.h"
#include "gui/views/ThirdOctavePresentation.h"
#include "support/allocation/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

namespace ThirdOctavePresentationTests
{
namespace
{

using namespace ThirdOctavePresentation;
using Scope = ThirdOctaveSnapshot::Scope;
using Phase = FileAnalysis::AnalysisPhase;
using Source = ThirdOctaveStereoTracker::Source;

namespace
{
    // At this rate the limits are whole numbers: 150 ms is 7200 samples and 3 s is 144000. The
    // usual row interval of 4800 frames is 0.1 s.
    constexpr double rate = 48000.0;
    // Bit k stands for band k, so the 31 low bits are set and bit 31 stays clear.
    constexpr std::uint32_t allBands = (1u << 31) - 1;
    // At a low rate the top bands have no filter.
    constexpr std::uint32_t lowRateMask = allBands & ~((1u << 30) | (1u << 29));
    // Must not be 0, because an id of 0 is refused even when the record carries the same one.
    constexpr std::uint64_t shownId = 7;
    const double inf = std::numeric_limits<double>::infinity();

    /** A distinct energy per source and band. */
    double energyOf (int source, int band) { return 1.0e-3 * (source + 1) * (band + 1); }

    // Builds a live record with separate sample counts for the moment and the programme. A count
    // of 0 gives that scope the status noSamples, so a test can have one scope measured and the
    // other empty.
    ThirdOctaveSnapshot liveSnapshot (std::int64_t samplesSinceEpoch, std::uint64_t samplesProcessed,
                                      std::uint32_t mask = allBands, double sampleRate = rate)
    {
        ThirdOctaveSnapshot s;
        s.scope = Scope::live;
        s.momentStatus = samplesSinceEpoch > 0 ? ThirdOctaveSnapshot::valid : ThirdOctaveSnapshot::noSamples;
        s.programmeStatus = samplesProcessed > 0 ? ThirdOctaveSnapshot::valid : ThirdOctaveSnapshot::noSamples;
        // The epoch, sequence, publication and flush numbers all differ, so a resolver that mixed
        // up two of these fields would fail the tests that read them.
        s.epoch = 3;
        s.sequence = 41;
        s.publication = 97;
        s.sampleRate = sampleRate;
        s.bandMask = mask;
        s.samplesProcessed = samplesProcessed;
        s.samplesSinceEpoch = samplesSinceEpoch;
        s.flushSamples = 11;
        // Offset by 5 and 6 so that the two bank counts differ from each other and from
        // samplesProcessed.
        s.bankSamples = { samplesProcessed + 5, samplesProcessed + 6 };
        for (int src = 0; src < 5; ++src)
            for (int k = 0; k < 31; ++k)
                if ((mask & (1u << k)) != 0)
                {
                    s.moment[(size_t) src][(size_t) k] = energyOf (src, k);
                    // The programme holds a sum over the samples and not an average. Dividing by
                    // samplesProcessed must give energyOf back.
                    s.programme[(size_t) src][(size_t) k] = energyOf (src, k) * (double) samplesProcessed;
                }
        return s;
    }

    // Starts from a live record and turns it into a whole-file one. The status is set after the
    // copy, so a test can combine any status with any sample count, including a prepared failure
    // with 0 samples.
    ThirdOctaveSnapshot fileSnapshot (std::uint64_t id, std::uint64_t samples, std::int32_t status = ThirdOctaveSnapshot::valid,
                                      std::uint32_t mask = allBands)
    {
        auto s = liveSnapshot (0, samples, mask);
        s.scope = Scope::programme;
        s.momentStatus = ThirdOctaveSnapshot::notProduced;
        s.programmeStatus = status;
        s.epoch = 0;
        // For a file the sequence holds the analysis id, which resolveFileProgramme compares with
        // the id in the publication.
        s.sequence = id;
        s.publication = 0;
        s.flushed = true;
        // Of the statuses, only notSettled leaves the drain marked as unsettled.
        s.flushSettled = status != ThirdOctaveSnapshot::notSettled;
        return s;
    }

    FileAnalysis::Publication readyWord (std::uint64_t id = shownId) { return { Phase::ready, id }; }

    /** The stored code of `source`, `band` in `row`: the row number in hundredths of a dB,
        so that a decoded level names its row. */
    std::int16_t codeOf (std::int64_t row, int source, int band) { return (std::int16_t) (row * 10 + source * 2 + (band % 2)); }

    /** A complete store of a file of `length` frames, one row per `interval` frames, a row
        before the first frame and one for a partial last interval. */
    std::shared_ptr<ThirdOctaveMomentStore> momentStore (std::int64_t length, std::int64_t interval = 4800,
                                                         std::uint32_t mask = allBands, std::uint64_t id = shownId)
    {
        auto store = std::make_shared<ThirdOctaveMomentStore>();
        store->state = ThirdOctaveMomentStore::complete;
        store->analysisId = id;
        store->sampleRate = rate;
        store->interval = interval;
        store->lengthSamples = length;
        // For 482400 frames this is 100 full intervals, 1 for the remaining 2400 frames and 1 for
        // the row at frame 0: 102 rows. For 480000 frames nothing remains, so it is 101.
        store->momentCount = length / interval + (length % interval != 0 ? 1 : 0) + 1;
        store->bandMask = mask;
        // The two counts differ from each other, so that the test of the store's frame can tell
        // which one it received.
        store->underflowCount = 12;
        store->overflowCount = 3;
        store->rows.resize ((size_t) (store->momentCount * ThirdOctaveMomentStore::valuesPerRow));
        // Values lie by row, then source, then band: a row is 5 * 31 = 155 values. A band outside
        // the mask gets the absent code in place of a level.
        for (std::int64_t row = 0; row < store->momentCount; ++row)
            for (int s = 0; s < 5; ++s)
                for (int k = 0; k < 31; ++k)
                    store->rows[(size_t) (row * 155 + s * 31 + k)] =
                        (mask & (1u << k)) != 0 ? codeOf (row, s, k) : ThirdOctaveMomentStore::bandAbsent;
        return store;
    }

    // Converts to the pointer-to-const type that the resolver takes. The store itself is shared
    // and not copied.
    std::shared_ptr<const ThirdOctaveMomentStore> constant (std::shared_ptr<ThirdOctaveMomentStore> s) { return s; }

    // The order of the arguments differs from resolveFileMoment, so that the source and the
    // publication can be left at their defaults.
    Model fileMoment (const std::shared_ptr<ThirdOctaveMomentStore>& store, double cursor, Source source = Source::lr,
                      FileAnalysis::Publication publication = readyWord())
    {
        return resolveFileMoment (publication, constant (store), source, cursor);
    }

    /** One way to reach a state, with the words it must read. */
    struct StateCase
    {
        const char* name;
        // The model is built when the test asks for it, inside the trace that names the case, so a
        // failure in the resolver is reported under that name.
        std::function<Model()> build;
        std::uint8_t state;
        const char* word;
        const char* explanation;
    };

    // Reaches each state through a resolver and does not set it by hand, so the table tests the
    // decisions as well as the words. Where live and file wording or routes differ, a state has
    // more than one case. A new state needs a case here, and the count in the wording test has to
    // follow.
    std::vector<StateCase> everyState()
    {
        // The snapshot is captured by value, because the returned function is called after the
        // locals of everyState are gone.
        const auto liveOf = [] (ThirdOctaveSnapshot s, bool programme) { return [s, programme] { return resolveLive (s, programme, Source::lr); }; };
        const auto withLiveStatus = [] (std::int32_t status)
        {
            auto s = liveSnapshot (4800, 4800);
            s.momentStatus = s.programmeStatus = status;
            return s;
        };
        // Everything else in this record is valid, so the scope alone must lead to the mismatch.
        auto programmeScope = liveSnapshot (9600, 9600);
        programmeScope.scope = Scope::programme;
        // Mask and rate are both 0, so this case also covers a model whose rate is unknown.
        // NotPreparedKeepsRateMaskAndIdentity covers the same status with a known rate.
        auto liveNotPrepared = liveSnapshot (0, 0, 0, 0.0);
        liveNotPrepared.momentStatus = liveNotPrepared.programmeStatus = ThirdOctaveSnapshot::notPrepared;
        // Makes a store that has a state but no rows. The state has to decide before the row count
        // is looked at, otherwise these cases would all end as an unavailable result.
        const auto storeIn = [] (std::uint8_t state)
        {
            auto store = momentStore (48000);
            store->state = state;
            store->momentCount = 0;
            store->rows.clear();
            return store;
        };

        // The live and the file case share this text, as the limit of 150 ms is the same for both.
        const char* startingText = "Starting: fewer than 150 ms of audio measured -- one detector time constant. Values are shown, "
                               "still rising towards the program's level.";
        // The numbers pick the state. A cursor at 0.1 s finds the row at 4800 frames, under 7200,
        // so it is starting; 0.5 s finds 24000 and is ready. Live, 120000 samples are 2.5 s and
        // still collecting, and 144000 are exactly 3 s and ready. A file of 96000 samples is 2.00
        // s and therefore a short programme.
        return {
            { "live no source", liveOf (ThirdOctaveSnapshot {}, false), noSource, "NO LIVE SOURCE",
              "No live input has been measured since the plugin was prepared." },
            { "file no source", [] { return fileMoment (momentStore (48000), 1.0, Source::lr, {}); }, noSource, "NO FILE",
              "No file is loaded in this slot." },
            { "file programme no source", [] { return resolveFileProgramme ({ Phase::idle, 4 }, fileSnapshot (4, 96000), Source::lr); },
              noSource, "NO FILE", "No file is loaded in this slot." },
            { "analysing", [] { return fileMoment (momentStore (48000), 1.0, Source::lr, { Phase::analysing, shownId }); },
              analysing, "ANALYZING", "The file is still being analyzed." },
            { "failed", [] { return resolveFileProgramme ({ Phase::failed, shownId }, fileSnapshot (shownId, 96000), Source::lr); },
              analysisFailed, "ANALYSIS FAILED", "The file could not be analyzed." },
            { "live not prepared", liveOf (liveNotPrepared, false), notPrepared, "NOT PREPARED",
              "The third-octave filters could not be prepared at this sample rate." },
            { "file not prepared", [] { return resolveFileProgramme (readyWord(), fileSnapshot (shownId, 0, ThirdOctaveSnapshot::notPrepared), Source::lr); },
              notPrepared, "NOT PREPARED", "The third-octave filters could not be prepared at this sample rate." },
            { "resetting", liveOf (ThirdOctaveSnapshot::withStatus (ThirdOctaveSnapshot::resetPending), true), resetting, "RESETTING",
              "A reset was requested; the view waits for the first measurement after it." },
            { "contention", liveOf (ThirdOctaveSnapshot::withStatus (ThirdOctaveSnapshot::readContention), false), readContention,
              "UPDATING", "Read contention: no coherent copy of the live measurement was available on this refresh." },
            { "live scope mismatch", liveOf (programmeScope, false), scopeMismatch, "UNAVAILABLE",
              "Scope mismatch: the available record describes a different scope." },
            { "file scope mismatch", [] { return resolveFileProgramme (readyWord(), liveSnapshot (96000, 96000), Source::lr); },
              scopeMismatch, "UNAVAILABLE", "Scope mismatch: the available record describes a different scope." },
            { "programme of another analysis", [] { return resolveFileProgramme (readyWord(), fileSnapshot (shownId - 1, 96000), Source::lr); },
              identityMismatch, "UNAVAILABLE", "Identity mismatch: the record belongs to a different analysis than the file shown." },
            { "moments of another analysis", [] { return fileMoment (momentStore (48000, 4800, allBands, shownId + 1), 0.5); },
              identityMismatch, "UNAVAILABLE", "Identity mismatch: the record belongs to a different analysis than the file shown." },
            { "no moment store", [] { return resolveFileMoment (readyWord(), nullptr, Source::lr, 0.5); }, resultUnavailable,
              "RESULT UNAVAILABLE", "Result unavailable: this analysis has no third-octave record." },
            { "live programme not closed", liveOf (withLiveStatus (ThirdOctaveSnapshot::notClosed), true), resultUnavailable,
              "RESULT UNAVAILABLE", "Result unavailable: this analysis has no third-octave record." },
            { "incomplete", [] { return resolveFileProgramme (readyWord(), fileSnapshot (shownId, 96000, ThirdOctaveSnapshot::notClosed), Source::lr); },
              analysisIncomplete, "ANALYSIS INCOMPLETE",
              "Analysis incomplete: the whole-file average was not finalised over every sample." },
            { "drain", [] { return resolveFileProgramme (readyWord(), fileSnapshot (shownId, 96000, ThirdOctaveSnapshot::notSettled), Source::lr); },
              drainIncomplete, "DRAIN INCOMPLETE",
              "Drain incomplete: the filters' decaying tail did not settle within its safety bound, so the whole-file average is "
              "withheld." },
            { "history not captured", [storeIn] { return fileMoment (storeIn (ThirdOctaveMomentStore::notCaptured), 0.5); },
              historyNotCaptured, "HISTORY NOT CAPTURED", "History not captured: this file's moment history was not recorded." },
            { "history not prepared", [storeIn] { return fileMoment (storeIn (ThirdOctaveMomentStore::notPrepared), 0.5); },
              historyNotPrepared, "HISTORY NOT PREPARED",
              "History not prepared: the moment history could not be set up at this file's sample rate." },
            { "history too large", [storeIn] { return fileMoment (storeIn (ThirdOctaveMomentStore::tooLarge), 0.5); },
              historyTooLarge, "HISTORY TOO LARGE", "History too large: this file is too long to keep a moment history." },
            { "history allocation", [storeIn] { return fileMoment (storeIn (ThirdOctaveMomentStore::allocationFailed), 0.5); },
              historyAllocationFailed, "HISTORY ALLOCATION FAILED",
              "History allocation failed: memory for the moment history could not be reserved." },
            { "live no samples", liveOf (liveSnapshot (0, 0), false), noSamplesYet, "NO SAMPLES YET",
              "No sample yet: nothing has been measured since the last reset." },
            { "file cursor at 0", [] { return fileMoment (momentStore (48000), 0.0); }, noSamplesYet, "NO SAMPLES YET",
              "No sample yet: the cursor is at the very start of the file, before the detector has measured anything." },
            { "live starting", liveOf (liveSnapshot (4800, 4800), false), ThirdOctavePresentation::starting, "STARTING", startingText },
            { "file starting", [] { return fileMoment (momentStore (48000), 0.1); }, ThirdOctavePresentation::starting, "STARTING",
              startingText },
            { "live collecting", liveOf (liveSnapshot (120000, 120000), true), collecting, "COLLECTING",
              "Collecting: 2.5 s of the current pass so far, fewer than 3.0 s." },
            { "live programme no samples", liveOf (liveSnapshot (0, 0), true), collecting, "COLLECTING",
              "Collecting: 0.0 s of the current pass so far, fewer than 3.0 s." },
            { "short programme", [] { return resolveFileProgramme (readyWord(), fileSnapshot (shownId, 96000), Source::lr); },
              shortProgramme, "SHORT PROGRAM",
              "Short program: the whole file is 2.00 s, shorter than 3.0 s. The average covers all of it." },
            { "live moment ready", liveOf (liveSnapshot (7200, 7200), false), ready, "", "" },
            { "live programme ready", liveOf (liveSnapshot (144000, 144000), true), ready, "", "" },
            { "file programme ready", [] { return resolveFileProgramme (readyWord(), fileSnapshot (shownId, 144000), Source::lr); },
              ready, "", "" },
            { "file moment ready", [] { return fileMoment (momentStore (48000), 0.5); }, ready, "", "" },
        };
    }
}

//==============================================================================
TEST (ThirdOctavePresentationModel, DefaultReadsNoLiveSourceWithEveryBandWithoutValue)
{
    // Models are handed around by value, and this keeps out members that own memory, such as a
    // string or a vector.
    static_assert (std::is_trivially_copyable_v<Model>);
    const Model model;
    EXPECT_EQ (model.state, noSource);
    EXPECT_FALSE (model.fileSource);
    EXPECT_FALSE (model.hasValues);
    // 0 is a real row, the one at the start of the file, so "no row" needs a number of its own.
    EXPECT_EQ (model.momentIndex, -1);
    EXPECT_EQ (ThirdOctaveDisplay::stateWord (model), "NO LIVE SOURCE");
    EXPECT_EQ (ThirdOctaveDisplay::contractLine (model), juce::String::fromUTF8 ("MOMENT \xc2\xb7 LR \xc2\xb7 NO LIVE SOURCE"));
    for (const auto& band : model.bands)
    {
        EXPECT_EQ (band.status, noValue);
        // NaN is unequal even to itself, so the check has to use isnan and not a comparison.
        EXPECT_TRUE (std::isnan (band.energy));
        EXPECT_TRUE (std::isnan (band.levelDb));
    }
}

TEST (ThirdOctavePresentationModel, EveryStateIsReachedWithItsWordAndExplanation)
{
    // A set, so that several cases with the same state count once and the size is the number of
    // different states reached.
    std::set<int> reached;
    for (const auto& c : everyState())
    {
        SCOPED_TRACE (c.name);
        const auto model = c.build();
        EXPECT_EQ ((int) model.state, (int) c.state);
        EXPECT_EQ (ThirdOctaveDisplay::stateWord (model), juce::String (c.word));
        EXPECT_EQ (ThirdOctaveDisplay::stateExplanation (model), juce::String (c.explanation));
        // Values only where the state may show them.
        if (model.hasValues)
        {
            EXPECT_TRUE (canShowValues (model.state));
        }
        reached.insert (model.state);
    }
    // Fails when a state loses its last case in the table, even if all remaining cases pass.
    EXPECT_EQ (reached.size(), 20u);

    Model outside;
    // A number outside the known states must give empty texts.
    outside.state = 20;
    EXPECT_EQ (ThirdOctaveDisplay::stateWord (outside), juce::String());
    EXPECT_EQ (ThirdOctaveDisplay::stateExplanation (outside), juce::String());
}

TEST (ThirdOctavePresentationModel, BandsOutsideTheMaskAreAbsentInEveryStateOnceTheRateIsKnown)
{
    for (const auto& c : everyState())
    {
        SCOPED_TRACE (c.name);
        const auto model = c.build();
        for (int k = 0; k < bandCount; ++k)
        {
            const auto& band = model.bands[(size_t) k];
            // The order of these branches is the order of precedence: an unknown rate hides the
            // mask, the mask comes before the missing values, and only then may a band hold
            // something of its own.
            if (! model.rateKnown)
                EXPECT_EQ (band.status, noValue) << k;
            else if ((model.bandMask & (1u << k)) == 0)
                EXPECT_EQ (band.status, absent) << k;
            else if (! model.hasValues)
                EXPECT_EQ (band.status, noValue) << k;
            else
                EXPECT_NE (band.status, absent) << k;
        }
    }

    // A low-rate record: its top bands are absent whether values are shown or not.
    for (const auto& model : { resolveLive (liveSnapshot (9600, 9600, lowRateMask), false, Source::left),
                               resolveLive (liveSnapshot (0, 0, lowRateMask), false, Source::left),
                               resolveFileProgramme (readyWord(), fileSnapshot (shownId, 96000, ThirdOctaveSnapshot::notClosed, lowRateMask), Source::mid),
                               fileMoment (momentStore (48000, 4800, lowRateMask), 0.0),
                               fileMoment (momentStore (48000, 4800, lowRateMask), 0.5) })
    {
        // The five models cover shown values, no samples, an unfinished average, a cursor at the
        // start and a resolved row. The mask must reach the bands in each of them.
        ASSERT_TRUE (model.rateKnown);
        EXPECT_EQ (model.bandMask, lowRateMask);
        EXPECT_EQ (model.bands[29].status, absent);
        EXPECT_EQ (model.bands[30].status, absent);
        // Band 28 is the highest one left in the mask, so this catches a limit that is off by one.
        EXPECT_NE (model.bands[28].status, absent);
    }

    // An unknown rate: every band without a value, the absent ones included.
    const auto unknownRate = resolveLive (liveSnapshot (9600, 9600, lowRateMask, 0.0), false, Source::lr);
    // The snapshot is valid and has samples, but its rate is 0. The mask is then cleared too, and
    // the covered time stays 0 because samples cannot be turned into seconds.
    EXPECT_FALSE (unknownRate.rateKnown);
    EXPECT_EQ (unknownRate.bandMask, 0u);
    EXPECT_EQ (unknownRate.sampleRate, 0.0);
    EXPECT_EQ (unknownRate.coveredSeconds, 0.0);
    for (const auto& band : unknownRate.bands)
        EXPECT_EQ (band.status, noValue);
}

//==============================================================================
TEST (ThirdOctavePresentationLive, MomentStartsBelowOneTimeConstantAndShowsEachSourcesEnergies)
{
    struct Case
    {
        std::int64_t samples;
        std::uint8_t state;
    };
    // 0.15 s at 48 kHz is 7200 samples, so 7199 is the last count that is still starting and 7200
    // the first that is ready. Values are shown on both sides of the limit.
    for (const auto& c : { Case { 1, ThirdOctavePresentation::starting }, Case { 4800, ThirdOctavePresentation::starting },
                           Case { 7199, ThirdOctavePresentation::starting }, Case { 7200, ready }, Case { 480000, ready } })
    {
        for (int source = 0; source < 5; ++source)
        {
            SCOPED_TRACE (testing::Message() << c.samples << " samples, source " << source);
            // The programme count is 999 throughout, so a model that took its coverage from the
            // wrong scope would fail below.
            const auto model = resolveLive (liveSnapshot (c.samples, 999), false, (Source) source);
            EXPECT_EQ (model.state, c.state);
            EXPECT_FALSE (model.fileSource);
            EXPECT_FALSE (model.programme);
            EXPECT_EQ (model.source, source);
            EXPECT_TRUE (model.hasValues);
            EXPECT_TRUE (model.hasCoverage);
            EXPECT_EQ (model.coveredSamples, c.samples);
            EXPECT_DOUBLE_EQ (model.coveredSeconds, (double) c.samples / rate);
            EXPECT_TRUE (model.hasLiveIdentity);
            EXPECT_EQ (model.epoch, 3u);
            EXPECT_EQ (model.sequence, 41u);
            EXPECT_EQ (model.publishCount, 97u);
            // Drain details belong to the programme average, so the moment view must not claim to
            // have them.
            EXPECT_FALSE (model.hasDrain);
            EXPECT_FALSE (model.hasFileIdentity);
            for (int k = 0; k < bandCount; ++k)
            {
                // Asserted before the numbers are compared, since a band without a value holds NaN
                // and would only add confusing failures.
                ASSERT_EQ (model.bands[(size_t) k].status, value) << k;
                EXPECT_DOUBLE_EQ (model.bands[(size_t) k].energy, energyOf (source, k));
                EXPECT_NEAR (model.bands[(size_t) k].levelDb, 10.0 * std::log10 (energyOf (source, k)), 1.0e-12);
            }
        }
    }
}

TEST (ThirdOctavePresentationLive, ProgrammeDividesTheSumsByTheSamplesProcessed)
{
    // The moment count of 100 would mean starting. Only the programme count may decide here, and
    // 120000 / 48000 = 2.5 s is below 3 s.
    const auto model = resolveLive (liveSnapshot (100, 120000), true, Source::side);
    EXPECT_EQ (model.state, collecting);
    EXPECT_TRUE (model.programme);
    EXPECT_TRUE (model.hasValues);
    EXPECT_EQ (model.coveredSamples, 120000);
    EXPECT_DOUBLE_EQ (model.coveredSeconds, 2.5);
    EXPECT_EQ (model.flushSamples, 11);
    EXPECT_TRUE (model.hasDrain);
    EXPECT_TRUE (model.hasBankSamples);
    EXPECT_EQ (model.bankSamples[0], 120005u);
    EXPECT_EQ (model.bankSamples[1], 120006u);
    for (int k = 0; k < bandCount; ++k)
        EXPECT_NEAR (model.bands[(size_t) k].energy, energyOf (Source::side, k), 1.0e-15) << k;
    EXPECT_EQ (ThirdOctaveDisplay::stateExplanation (model), "Collecting: 2.5 s of the current pass so far, fewer than 3.0 s.");

    // 3 s at 48 kHz is 144000 samples.
    EXPECT_EQ (resolveLive (liveSnapshot (100, 143999), true, Source::lr).state, collecting);
    EXPECT_EQ (resolveLive (liveSnapshot (100, 144000), true, Source::lr).state, ready);

    // A sum of a full-scale sine's power over a second: −3.01 dB.
    auto sine = liveSnapshot (100, 48000);
    // The mean square of a full-scale sine is 0.5. Summed over 48000 samples and divided by the
    // same count it is 0.5 again, and 10 * log10 (0.5) is -3.0103 dB. Index 0 is LR and index 17
    // is the 1 kHz band.
    sine.programme[0][17] = 0.5 * 48000.0;
    EXPECT_NEAR (resolveLive (sine, true, Source::lr).bands[17].levelDb, -3.0103, 1.0e-4);

    // Statuses other than valid show no values.
    auto notClosed = liveSnapshot (100, 120000);
    notClosed.programmeStatus = ThirdOctaveSnapshot::notClosed;
    // The record has sums and samples, but an average that was not closed is not shown.
    const auto unavailable = resolveLive (notClosed, true, Source::lr);
    EXPECT_EQ (unavailable.state, resultUnavailable);
    EXPECT_FALSE (unavailable.hasValues);
    EXPECT_EQ (unavailable.bands[5].status, noValue);
}

TEST (ThirdOctavePresentationLive, ProgrammeWithoutASampleShowsNoValue)
{
    auto empty = liveSnapshot (100, 0);
    empty.programmeStatus = ThirdOctaveSnapshot::valid; // valid, yet nothing to divide by
    // The sums are 0 and so is the count. The result of 0 / 0 must not pass for silence, which
    // would claim that something was measured.
    empty.programme[0].fill (0.0);
    const auto model = resolveLive (empty, true, Source::lr);
    EXPECT_EQ (model.state, collecting);
    // The state may show values, so the flag is set, and it is the single bands that say they have
    // none. Code that reads a level must therefore look at the band's status as well.
    EXPECT_TRUE (model.hasValues);
    for (const auto& band : model.bands)
        EXPECT_EQ (band.status, noValue);
}

TEST (ThirdOctavePresentationLive, ReaderVerdictsComeBeforeEverythingElse)
{
    // The publisher's reader answers 4 for contention and 3 for a pending reset, whatever
    // the scope asked for.
    for (const bool programme : { false, true })
    {
        // The numbers are written out instead of the enumerators, so renumbering the statuses is
        // noticed here.
        const auto contention = resolveLive (ThirdOctaveSnapshot::withStatus (4), programme, Source::lr);
        EXPECT_EQ (ThirdOctaveDisplay::stateWord (contention), "UPDATING");
        const auto reset = resolveLive (ThirdOctaveSnapshot::withStatus (3), programme, Source::lr);
        EXPECT_EQ (ThirdOctaveDisplay::stateWord (reset), "RESETTING");
        for (const auto& m : { contention, reset })
        {
            // Such a snapshot carries a verdict and no measurement, so there is no coverage or
            // identity to pass on. The requested scope is still kept.
            EXPECT_FALSE (m.hasValues);
            EXPECT_FALSE (m.hasCoverage);
            EXPECT_FALSE (m.hasLiveIdentity);
            EXPECT_EQ (m.programme, programme);
        }
    }

    // The status of the scope shown decides.
    auto mixed = liveSnapshot (4800, 4800);
    // The moment stays valid with 4800 samples, so the same snapshot gives two different states
    // depending on the scope asked for.
    mixed.programmeStatus = ThirdOctaveSnapshot::notPrepared;
    EXPECT_EQ (resolveLive (mixed, false, Source::lr).state, ThirdOctavePresentation::starting);
    EXPECT_EQ (resolveLive (mixed, true, Source::lr).state, notPrepared);
}

TEST (ThirdOctavePresentationLive, NotPreparedKeepsRateMaskAndIdentity)
{
    // Failed preparation still leaves a known rate and mask, so the display can mark the missing
    // top bands. Coverage is withheld, because no filter has measured anything.
    auto s = liveSnapshot (0, 0, lowRateMask, 44100.0);
    s.momentStatus = s.programmeStatus = ThirdOctaveSnapshot::notPrepared;
    const auto model = resolveLive (s, false, Source::lr);
    EXPECT_EQ (model.state, notPrepared);
    EXPECT_TRUE (model.rateKnown);
    EXPECT_EQ (model.sampleRate, 44100.0);
    EXPECT_EQ (model.bandMask, lowRateMask);
    EXPECT_TRUE (model.hasLiveIdentity);
    EXPECT_EQ (model.publishCount, 97u);
    EXPECT_FALSE (model.hasCoverage);
    EXPECT_FALSE (model.hasValues);
}

//==============================================================================
TEST (ThirdOctavePresentationFile, ProgrammeStatusesAndSettling)
{
    struct Case
    {
        std::int32_t status;
        std::uint64_t samples;
        std::uint8_t state;
        bool values;
    };
    // The statuses are given as numbers: 0 is valid, 2 not prepared, 7 not closed and 8 not
    // settled. The rest, including 9 and -1, which stand for nothing known, must end as an
    // unavailable result. For a valid record 143999 samples are short and 144000 are ready.
    const Case cases[] = {
        { 0, 96000, shortProgramme, true },       { 0, 143999, shortProgramme, true }, { 0, 144000, ready, true },
        { 2, 0, notPrepared, false },             { 7, 96000, analysisIncomplete, false },
        { 8, 96000, drainIncomplete, false },     { 1, 96000, resultUnavailable, false },
        { 3, 96000, resultUnavailable, false },   { 4, 96000, resultUnavailable, false },
        { 5, 0, resultUnavailable, false },       { 6, 96000, resultUnavailable, false },
        { 9, 96000, resultUnavailable, false },   { -1, 96000, resultUnavailable, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "status " << c.status << ", " << c.samples << " samples");
        const auto model = resolveFileProgramme (readyWord(), fileSnapshot (shownId, c.samples, c.status), Source::right);
        EXPECT_EQ ((int) model.state, (int) c.state);
        EXPECT_TRUE (model.fileSource);
        EXPECT_TRUE (model.programme);
        EXPECT_EQ (model.hasValues, c.values);
        if (c.values)
        {
            // The record holds energy times samples, so this checks the division and the choice of
            // source together.
            EXPECT_NEAR (model.bands[4].energy, energyOf (Source::right, 4), 1.0e-15);
        }
        if (c.status == 1)
            continue; // not captured: no record to take anything from
        // A refused record still says which analysis it belongs to and how its drain ended, even
        // though its values are withheld.
        EXPECT_TRUE (model.hasFileIdentity);
        EXPECT_EQ (model.recordAnalysisId, shownId);
        EXPECT_EQ (model.shownAnalysisId, shownId);
        EXPECT_TRUE (model.hasDrain);
        EXPECT_TRUE (model.flushed);
        EXPECT_EQ (model.flushSettled, c.status != 8);
        EXPECT_EQ (model.coveredSamples, (std::int64_t) c.samples);
        EXPECT_FALSE (model.hasLiveIdentity);
    }

    const auto two = resolveFileProgramme (readyWord(), fileSnapshot (shownId, 96000), Source::lr);
    // 96000 / 48000 = 2.00. The file text has two decimals where the live collecting text has one.
    EXPECT_EQ (ThirdOctaveDisplay::stateExplanation (two),
               "Short program: the whole file is 2.00 s, shorter than 3.0 s. The average covers all of it.");
}

TEST (ThirdOctavePresentationFile, RecordsOfAnotherAnalysisAreNeverShown)
{
    // The programme record's sequence and the store's id must equal the status word's id,
    // and that id must not be 0 (a word of at least 4).
    struct Case
    {
        std::uint64_t recordId, wordId;
    };
    // The ids are one too low, one too high, both 0, and 0 on the word alone. The pair of zeros is
    // equal and still refused, because 0 names no analysis.
    for (const auto& c : { Case { 6, 7 }, Case { 8, 7 }, Case { 0, 0 }, Case { 7, 0 } })
    {
        SCOPED_TRACE (testing::Message() << "record " << c.recordId << ", word " << c.wordId);
        const auto programme = resolveFileProgramme (readyWord (c.wordId), fileSnapshot (c.recordId, 144000), Source::lr);
        // The cursor and the store would give a ready row, so the id is the only reason for the
        // refusal.
        const auto moment = fileMoment (momentStore (48000, 4800, allBands, c.recordId), 0.5, Source::lr, readyWord (c.wordId));
        for (const auto& model : { programme, moment })
        {
            EXPECT_EQ (model.state, identityMismatch);
            EXPECT_EQ (ThirdOctaveDisplay::stateWord (model), "UNAVAILABLE");
            EXPECT_TRUE (model.hasFileIdentity);
            EXPECT_EQ (model.recordAnalysisId, c.recordId);
            EXPECT_EQ (model.shownAnalysisId, c.wordId);
            EXPECT_FALSE (model.hasValues);
            // The ids are compared before a row is looked for.
            EXPECT_FALSE (model.momentResolved);
        }
    }

    // The record is not even looked at before the phase is ready.
    EXPECT_EQ (resolveFileProgramme ({ Phase::analysing, 9 }, fileSnapshot (3, 144000), Source::lr).state, analysing);
    // The missing store would give an unavailable result if the phase were ready. The failed phase
    // has to win.
    EXPECT_EQ (resolveFileMoment ({ Phase::failed, 9 }, nullptr, Source::lr, 0.0).state, analysisFailed);
}

TEST (ThirdOctavePresentationFile, ProgrammeRecordWithoutScopeOrCaptureIsUnavailable)
{
    auto none = fileSnapshot (shownId, 144000);
    // A record with no scope counts as missing. That is not the same as a record of the wrong
    // scope, which gives a scope mismatch.
    none.scope = Scope::none;
    EXPECT_EQ (resolveFileProgramme (readyWord(), none, Source::lr).state, resultUnavailable);
    EXPECT_EQ (resolveFileProgramme (readyWord(), ThirdOctaveSnapshot {}, Source::lr).state, resultUnavailable);
}

TEST (ThirdOctavePresentationFile, StoreStatesCarryTheStoresFrame)
{
    struct Case
    {
        std::uint8_t storeState, state;
    };
    // 1 to 4 are the known reasons for having no history. 5 and 200 are unknown and must fall back
    // to an unavailable result.
    const Case cases[] = {
        { 1, historyNotCaptured }, { 2, historyNotPrepared }, { 3, historyTooLarge }, { 4, historyAllocationFailed },
        { 5, resultUnavailable },  { 200, resultUnavailable },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.storeState);
        // This store keeps all its rows, so the test shows that the state alone forbids reading
        // them.
        auto store = momentStore (482400, 4800, lowRateMask);
        store->state = c.storeState;
        const auto model = fileMoment (store, 3.0);
        EXPECT_EQ ((int) model.state, (int) c.state);
        // Rate, mask, counts and length come from the store even when its rows may not be used.
        EXPECT_TRUE (model.rateKnown);
        EXPECT_EQ (model.sampleRate, rate);
        EXPECT_EQ (model.bandMask, lowRateMask);
        EXPECT_TRUE (model.hasFileIdentity);
        EXPECT_EQ (model.recordAnalysisId, shownId);
        EXPECT_TRUE (model.hasMomentStore);
        EXPECT_EQ (model.underflowCount, 12);
        EXPECT_EQ (model.overflowCount, 3);
        EXPECT_EQ (model.lengthSamples, 482400);
        // A cursor at 3.0 s would find row 30 in a complete store. Here no row may be looked up at
        // all.
        EXPECT_FALSE (model.momentResolved);
        EXPECT_EQ (model.momentIndex, -1);
        EXPECT_FALSE (model.hasValues);
    }

    // A complete store needs rows, an interval and a rate.
    const std::function<void (ThirdOctaveMomentStore&)> spoil[] = {
        [] (ThirdOctaveMomentStore& s) { s.momentCount = 0; },
        [] (ThirdOctaveMomentStore& s) { s.interval = 0; },
        [] (ThirdOctaveMomentStore& s) { s.sampleRate = 0.0; },
    };
    // Each change is made to a fresh store, so one missing quantity must be enough. Without an
    // interval or a rate a cursor cannot be turned into a row.
    for (const auto& change : spoil)
    {
        auto store = momentStore (48000);
        change (*store);
        EXPECT_EQ (fileMoment (store, 0.5).state, resultUnavailable);
    }
}

TEST (ThirdOctavePresentationFile, CursorChoosesTheNearestRowAndTheExtraRowAtTheEnd)
{
    // 10.05 s at 48 kHz: rows every 4800 frames up to row 100 at 480000, and row 101 at the
    // very end (482400).
    const auto tenPointOhFive = momentStore (482400);
    ASSERT_EQ (tenPointOhFive->momentCount, 102);
    // 10 s: an exact multiple, no extra row.
    const auto ten = momentStore (480000);
    ASSERT_EQ (ten->momentCount, 101);

    struct Case
    {
        // Points at the shared pointers above, which must therefore outlive the table.
        const std::shared_ptr<ThirdOctaveMomentStore>* store;
        double cursor;
        std::int64_t row, sample;
    };
    // A cursor halfway between two rows takes the later one: 0.05 s is frame 2400 of 4800 and
    // gives row 1. The last gap is shorter: 10.02 s is frame 480960, which is 960 from row 100 and
    // 1440 from row 101, so row 100 wins. 10.025 s is 1200 from both and gives row 101. Cursors
    // before the start or past the end are held to the first or last row.
    const Case cases[] = {
        { &tenPointOhFive, 0.0, 0, 0 },          { &tenPointOhFive, -4.0, 0, 0 },
        { &tenPointOhFive, 0.0499, 0, 0 },       { &tenPointOhFive, 0.05, 1, 4800 },
        { &tenPointOhFive, 5.02, 50, 240000 },   { &tenPointOhFive, 5.075, 51, 244800 },
        { &tenPointOhFive, 10.0, 100, 480000 },  { &tenPointOhFive, 10.02, 100, 480000 },
        { &tenPointOhFive, 10.025, 101, 482400 }, { &tenPointOhFive, 10.03, 101, 482400 },
        { &tenPointOhFive, 10.05, 101, 482400 }, { &tenPointOhFive, 60.0, 101, 482400 },
        { &ten, 9.99, 100, 480000 },             { &ten, 10.0, 100, 480000 },
        { &ten, 10.02, 100, 480000 },            { &ten, 1.0e9, 100, 480000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "length " << (*c.store)->lengthSamples << ", cursor " << c.cursor);
        const auto model = fileMoment (*c.store, c.cursor, Source::mid);
        ASSERT_TRUE (model.momentResolved);
        EXPECT_EQ (model.momentIndex, c.row);
        // The extra row lies at the end of the file, frame 482400, and not at 101 * 4800 = 484800.
        EXPECT_EQ (model.momentSample, c.sample);
        EXPECT_DOUBLE_EQ (model.momentSeconds, (double) c.sample / rate);
        EXPECT_EQ (model.coveredSamples, c.sample);
        EXPECT_EQ (model.lengthSamples, (*c.store)->lengthSamples);
        // Row 0 comes before the first frame and shows no values, so there is nothing to decode.
        if (c.sample == 0)
            continue;
        // Bands decode the chosen row of the chosen source.
        ASSERT_TRUE (model.hasValues);
        // Bands 3 and 4 differ in parity, so their codes differ by one, and a shift by one band
        // would be seen.
        EXPECT_DOUBLE_EQ (model.bands[3].levelDb, codeOf (c.row, Source::mid, 3) / 100.0);
        EXPECT_DOUBLE_EQ (model.bands[4].levelDb, codeOf (c.row, Source::mid, 4) / 100.0);
    }
}

TEST (ThirdOctavePresentationFile, MomentCursorAtTheStartHasNoSampleYetAndThenStarts)
{
    const auto store = momentStore (48000);
    const auto atStart = fileMoment (store, 0.0);
    EXPECT_EQ (atStart.state, noSamplesYet);
    // The row was found even though it has no values: "resolved" tells where the cursor is, not
    // that something can be shown.
    EXPECT_TRUE (atStart.momentResolved);
    EXPECT_EQ (atStart.momentIndex, 0);
    EXPECT_FALSE (atStart.hasValues);
    EXPECT_EQ (ThirdOctaveDisplay::stateExplanation (atStart),
               "No sample yet: the cursor is at the very start of the file, before the detector has measured anything.");

    // Row 1 is 4800 frames in (under 150 ms): starting; row 2 (9600) is past it.
    EXPECT_EQ (fileMoment (store, 0.1).state, ThirdOctavePresentation::starting);
    EXPECT_TRUE (fileMoment (store, 0.1).hasValues);
    EXPECT_EQ (fileMoment (store, 0.2).state, ready);
    // Converting NaN to an integer is undefined in C++, so the cursor has to be caught before that
    // and is treated as the start.
    EXPECT_EQ (fileMoment (store, std::numeric_limits<double>::quiet_NaN()).momentIndex, 0);
}

TEST (ThirdOctavePresentationFile, RowsTheStoreDoesNotHoldAreNeverRead)
{
    // A store whose count disagrees with its length and interval.
    auto shortCount = momentStore (482400);
    // The length asks for 102 rows and the store admits to 40. Row 60 at 6.0 s is refused, while
    // row 30 at 3.0 s is still readable.
    shortCount->momentCount = 40;
    shortCount->rows.resize (40 * 155);
    // Asks the vector to drop its spare capacity, so that a read past the last row would leave the
    // allocation and not quietly find old values.
    shortCount->rows.shrink_to_fit();
    EXPECT_EQ (fileMoment (shortCount, 6.0).state, resultUnavailable);
    EXPECT_FALSE (fileMoment (shortCount, 6.0).momentResolved);
    EXPECT_EQ (fileMoment (shortCount, 3.0).momentIndex, 30);

    // A count the rows do not back.
    auto shortRows = momentStore (482400);
    // Now the count still says 102, but the vector holds 10 rows. The size of the vector must be
    // checked as well as the count: row 60 is refused and row 5 is read.
    shortRows->rows.resize (10 * 155);
    shortRows->rows.shrink_to_fit();
    EXPECT_EQ (fileMoment (shortRows, 6.0).state, resultUnavailable);
    EXPECT_EQ (fileMoment (shortRows, 0.5).momentIndex, 5);
}

TEST (ThirdOctavePresentationFile, StoredCodesDecodeToSilenceNoValueOverflowAndLevels)
{
    struct Case
    {
        std::int16_t code;
        std::uint8_t status;
        double energy, levelDb;
    };
    // Codes are hundredths of a dB, so -3010 is -30.10 dB and the energy is 10 to the power of
    // -3.010. Three codes at the ends of the range are not levels: -32768 has no value, -32767 is
    // silence and 32767 is overflow. Their neighbours -32766 and 32766 must still decode as
    // ordinary levels.
    const Case cases[] = {
        { -32767, silence, 0.0, -inf },
        { -32768, noValue, std::nan (""), std::nan ("") },
        { 32767, overflow, inf, inf },
        { 0, value, 1.0, 0.0 },
        { -3010, value, std::pow (10.0, -3.010), -30.10 },
        { 1234, value, std::pow (10.0, 1.234), 12.34 },
        { 32766, value, std::pow (10.0, 32.766), 327.66 },
        { -32766, value, std::pow (10.0, -32.766), -327.66 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        auto store = momentStore (48000);
        // Row 5 is the one a cursor at 0.5 s finds: 24000 frames / 4800. Only this one value is
        // replaced, so reading another place gives a different level.
        store->rows[(size_t) (5 * 155 + Source::right * 31 + 9)] = c.code;
        const auto band = fileMoment (store, 0.5, Source::right).bands[9];
        EXPECT_EQ ((int) band.status, (int) c.status);
        // NaN never equals NaN, so the case without a value needs its own branch.
        if (std::isnan (c.energy))
        {
            EXPECT_TRUE (std::isnan (band.energy));
            EXPECT_TRUE (std::isnan (band.levelDb));
        }
        else
        {
            EXPECT_DOUBLE_EQ (band.energy, c.energy);
            EXPECT_DOUBLE_EQ (band.levelDb, c.levelDb);
        }
        // The level is 10·log10 of the energy.
        if (c.status == value)
        {
            EXPECT_NEAR (band.levelDb, 10.0 * std::log10 (band.energy), 1.0e-9);
        }
    }

    // A band outside the store's mask is absent, never decoded.
    const auto low = fileMoment (momentStore (48000, 4800, lowRateMask), 0.5);
    // The store holds the absent code here, but the mask decides.
    EXPECT_EQ (low.bands[30].status, absent);
}

TEST (ThirdOctavePresentationBands, ClassifyComputedEnergies)
{
    struct Case
    {
        double energy;
        std::uint8_t status;
        double levelDb;
    };
    // A negative energy cannot come from a power and has no logarithm, so it counts as no value,
    // like NaN. Zero is silence with a level of minus infinity, and an infinite energy is
    // overflow.
    const Case cases[] = {
        { std::nan (""), noValue, std::nan ("") }, { -1.0e-9, noValue, std::nan ("") }, { 0.0, silence, -inf },
        { inf, overflow, inf }, { 0.5, value, -3.010299956639812 }, { 1.0e-12, value, -120.0 }, { 100.0, value, 20.0 },
    };
    for (const auto& c : cases)
    {
        const auto band = classify (c.energy);
        EXPECT_EQ ((int) band.status, (int) c.status) << c.energy;
        if (std::isnan (c.levelDb))
        {
            EXPECT_TRUE (std::isnan (band.levelDb));
        }
        else if (std::isinf (c.levelDb))
        {
            // Infinite levels are compared directly, because infinity minus infinity is NaN and
            // would fail a check with a tolerance.
            EXPECT_EQ (band.levelDb, c.levelDb);
            EXPECT_EQ (band.energy, c.energy);
        }
        else
        {
            EXPECT_NEAR (band.levelDb, c.levelDb, 1.0e-12) << c.energy;
        }
    }
}

TEST (ThirdOctavePresentationBands, ThresholdsRoundNearWholeNumbersAndOtherwiseRoundUp)
{
    // The result is the first whole sample count that covers the given time. A product that misses
    // a whole number only by rounding error must not be pushed up to the next one, or the limit
    // would move to 7201.
    EXPECT_EQ (thresholdSamples (0.15, 48000.0), 7200);
    EXPECT_EQ (thresholdSamples (0.15, 44100.0), 6615);
    EXPECT_EQ (thresholdSamples (3.0, 44100.0), 132300);
    EXPECT_EQ (thresholdSamples (0.15, 22050.1), 3308);      // 3307.515
    EXPECT_EQ (thresholdSamples (1.0, 7200.0000001), 7200);  // within 1e-9 of a whole number
    // This is a thousandth above 7200, far outside the tolerance, so it is rounded up as usual.
    EXPECT_EQ (thresholdSamples (1.0, 7200.001), 7201);
    // A rate of 0 gives a limit of 0 and no error.
    EXPECT_EQ (thresholdSamples (0.15, 0.0), 0);
}

TEST (ThirdOctavePresentationBands, FinishWithoutValuesMarksAbsentBandsOnlyWithAKnownRate)
{
    Model model;
    model.rateKnown = true;
    // Bits 0 and 2 are set, so bands 0 and 2 exist and band 1 does not.
    model.bandMask = 0b101;
    // The flag and band 0 are filled in on purpose: finishing without a reader must clear what was
    // there before.
    model.hasValues = true;
    model.bands[0] = classify (1.0);
    const auto finished = detail::finish (model);
    EXPECT_FALSE (finished.hasValues);
    EXPECT_EQ (finished.bands[0].status, noValue);
    EXPECT_EQ (finished.bands[1].status, absent);
    EXPECT_EQ (finished.bands[2].status, noValue);
    EXPECT_EQ (finished.bands[30].status, absent);

    // The mask is unchanged, but without a rate it may not mark a band as absent.
    model.rateKnown = false;
    for (const auto& band : detail::finish (model).bands)
        EXPECT_EQ (band.status, noValue);

    // With a reader: only in the states that show values, with a position and a source.
    model.rateKnown = true;
    model.state = ready;
    // The reader returns the band number as energy: band 0 gives 0 and is silence, band 2 gives 2
    // and is a value. Band 1 lies outside the mask and stays absent, although the reader would
    // have an energy for it.
    const auto read = detail::finish (model, true, [] (int k) { return classify ((double) k); });
    EXPECT_TRUE (read.hasValues);
    EXPECT_EQ (read.bands[0].status, silence);
    EXPECT_EQ (read.bands[2].status, value);
    EXPECT_EQ (read.bands[1].status, absent);
    // The state and the source are fine here, so the missing position alone has to withhold the
    // values.
    EXPECT_FALSE (detail::finish (model, false, [] (int) { return classify (1.0); }).hasValues);
    // The sources are 0 to 4, so 5 has no data that a reader could index.
    model.source = 5;
    EXPECT_FALSE (detail::finish (model, true, [] (int) { return classify (1.0); }).hasValues);
    // The source is put back to a valid one, so that only the state can be the reason for the
    // refusal.
    model.source = 0;
    model.state = noSamplesYet;
    EXPECT_FALSE (detail::finish (model, true, [] (int) { return classify (1.0); }).hasValues);
}

TEST (ThirdOctavePresentationModel, BuildersAllocateNothing)
{
    // The records are built before the counter starts, because filling a store allocates. The
    // conversion to a const pointer is done here for the same reason: only the resolvers are to be
    // measured.
    const auto live = liveSnapshot (9600, 9600);
    const auto file = fileSnapshot (shownId, 144000);
    const auto store = constant (momentStore (482400));
    Model sink;
    {
        quillfen::test::ScopedAllocationCounter counter;
        sink = resolveLive (live, false, Source::lr);
        sink = resolveLive (live, true, Source::side);
        // The paths that end early are measured too, here a read contention and below a missing
        // store.
        sink = resolveLive (ThirdOctaveSnapshot::withStatus (4), true, Source::lr);
        sink = resolveFileProgramme (readyWord(), file, Source::left);
        sink = resolveFileMoment (readyWord(), store, Source::right, 7.5);
        sink = resolveFileMoment (readyWord(), nullptr, Source::right, 7.5);
        // Read while the counter is still in scope, before the assertions outside can add
        // allocations of their own.
        EXPECT_EQ (counter.count(), 0);
    }
    // The last call had no store, so this state shows that the assignments really took place.
    EXPECT_EQ (sink.state, resultUnavailable);
}

} // namespace
} // namespace ThirdOctavePresentationTests
