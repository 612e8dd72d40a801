/*
 * Turns a live snapshot, a file's whole-file sums or one row of its moment store into a Model for
 * display. Each resolver starts a bare model, tests for reasons to refuse the record, and leaves
 * early through withState when one applies. A record that passes has its state, rate, coverage and
 * identity copied in before detail::finish fills the bands. That call comes last because it reads
 * the model's state, rate, mask and source to decide whether the band reader runs. Nothing is kept
 * between calls.
 */
#include "gui/views/ThirdOctavePresentation.h"

#include <algorithm>
#include <cmath>

namespace ThirdOctavePresentation
{
    namespace
    {
        using Snapshot = ThirdOctaveSnapshot;
        using Phase = FileAnalysis::AnalysisPhase;

        // Relative to the product, but not tighter than 1e-9 of a sample, since the comparison
        // scales by at least 1. It absorbs the rounding error of seconds × rate, which could
        // otherwise push std::ceil one sample too high.
        constexpr double wholeNumberTolerance = 1.0e-9;

        bool isShowableSource (std::int32_t source) noexcept { return source >= 0 && source < sourceCount; }

        // Records only what was asked for. Rate, identity and coverage stay at their unknown
        // defaults until a take helper sets them, so an early return carries no more than the
        // checks before it established.
        Model startModel (bool fileSource, bool programme, ThirdOctaveStereoTracker::Source source) noexcept
        {
            Model model;
            model.fileSource = fileSource;
            model.programme = programme;
            model.source = (std::int32_t) source;
            return model;
        }

        // Ends a resolver with a state and no band values. What the bands then read depends on
        // whether takeRate ran before: without a rate they have no value, with one the bands
        // outside the mask are absent.
        Model withState (Model model, State state) noexcept
        {
            model.state = state;
            return detail::finish (model);
        }

        // Must run before takeCoverage, which divides by the stored rate. A zero, negative or NaN
        // rate fails the comparison and clears the mask too; finish then gives the bands no value
        // instead of calling them absent.
        void takeRate (Model& model, double sampleRate, std::uint32_t bandMask) noexcept
        {
            model.rateKnown = sampleRate > 0.0;
            model.sampleRate = model.rateKnown ? sampleRate : 0.0;
            model.bandMask = model.rateKnown ? bandMask : 0;
        }

        // The seconds come from the rate already in the model: 72000 samples at 48000 Hz give 1.5
        // s, while an unknown rate gives 0 instead of a division by zero.
        void takeCoverage (Model& model, std::int64_t samples) noexcept
        {
            model.hasCoverage = true;
            model.coveredSamples = samples;
            model.coveredSeconds = model.rateKnown ? (double) samples / model.sampleRate : 0.0;
        }

        void takeLiveIdentity (Model& model, const Snapshot& snapshot) noexcept
        {
            model.hasLiveIdentity = true;
            model.epoch = snapshot.epoch;
            model.sequence = snapshot.sequence;
            model.publishCount = snapshot.publication;
        }

        // The two ids may differ: the mismatch paths pass the record's own id and the published
        // one, the accepted paths pass the published id twice.
        void takeFileIdentity (Model& model, std::uint64_t recordId, std::uint64_t shownId) noexcept
        {
            model.hasFileIdentity = true;
            model.recordAnalysisId = recordId;
            model.shownAnalysisId = shownId;
        }

        // Copied whatever the programme status, so a record that is not closed or not settled
        // still reports how far its flush and its filter banks came.
        void takeDrain (Model& model, const Snapshot& snapshot) noexcept
        {
            model.flushSamples = (std::int64_t) snapshot.flushSamples;
            model.hasDrain = true;
            model.flushed = snapshot.flushed;
            model.flushSettled = snapshot.flushSettled;
            model.hasBankSamples = true;
            model.bankSamples = snapshot.bankSamples;
        }

        /** The record's samples processed as a signed count. */
        std::int64_t programmeSamples (const Snapshot& snapshot) noexcept
        {
            return (std::int64_t) snapshot.samplesProcessed;
        }

        /** Fills the bands of a PROGRAM model from the snapshot's sums since the start. */
        Model finishProgramme (Model model, const Snapshot& snapshot) noexcept
        {
            const auto samples = programmeSamples (snapshot);
            // The clamp keeps the reference inside the array when the source is out of range.
            // finish tests the unclamped source and then does not call the reader, so another
            // source's sums are not shown in its place.
            const auto& sums = snapshot.programme[(std::size_t) std::clamp (model.source, 0, sourceCount - 1)];
            return detail::finish (model, snapshot.programmeStatus == Snapshot::valid,
                                   [&] (int k)
                                   {
                                       // A valid record may still count no samples. Dividing a
                                       // positive sum by 0 would give infinity, which classify
                                       // would report as overflow.
                                       if (samples < 1)
                                           return Band {};
                                       // The sums grow with the length of the programme, so the
                                       // division makes a mean: 480 over 48000 samples is 0.01,
                                       // which classify turns into −20 dB.
                                       return classify (sums[(std::size_t) k] / (double) samples);
                                   });
        }

        /** The state of a file phase other than ready, which decides alone; false when
            ready. */
        bool takePhase (Model& model, FileAnalysis::Publication publication) noexcept
        {
            // The phases before and beside ready settle the model here, and the callers return
            // before they look at the snapshot or the store. Ready leaves the model as it was.
            switch (publication.phase)
            {
                case Phase::idle:      model = withState (model, noSource); return true;
                case Phase::analysing: model = withState (model, analysing); return true;
                case Phase::failed:    model = withState (model, analysisFailed); return true;
                case Phase::ready:     break;
            }
            return false;
        }

        /** A status word of the ready phase with a real analysis id (the word is at least 4). */
        bool hasShownId (FileAnalysis::Publication publication) noexcept { return publication.analysisId != 0; }
    }

    //==============================================================================
    std::int64_t thresholdSamples (double seconds, double sampleRate) noexcept
    {
        const double x = seconds * sampleRate;
        // The negated comparison catches NaN as well as zero and negative products.
        if (! (x > 0.0))
            return 0;
        // Converting a double outside the range of the integer type is undefined, and 9.0e18 lies
        // just below the 64-bit limit of about 9.22e18.
        if (x >= 9.0e18)
            return std::numeric_limits<std::int64_t>::max();

        // A near-whole product is rounded, so 0.15 s at 44100 Hz is 6615 samples even if the
        // product lands a hair above. At 11025 Hz it is 1653.75, which is far from whole and goes
        // up to 1654.
        const double nearest = std::rint (x);
        if (std::abs (x - nearest) <= std::max (std::abs (x), 1.0) * wholeNumberTolerance)
            return (std::int64_t) nearest;
        return (std::int64_t) std::ceil (x);
    }

    // The special cases leave before the logarithm, so a band with status value has a finite
    // level: an energy of 1 gives 0 dB and 0.01 gives −20 dB.
    Band classify (double energy) noexcept
    {
        if (std::isnan (energy) || energy < 0.0)
            return {};
        if (energy == 0.0)
            return { silence, 0.0, -std::numeric_limits<double>::infinity() };
        // Only +∞ can arrive here, as −∞ has already failed the sign test.
        if (std::isinf (energy))
            return { overflow, energy, energy };
        return { value, energy, 10.0 * std::log10 (energy) };
    }

    Band decodeMoment (std::int16_t code) noexcept
    {
        // The store keeps rint(1000 · log10(energy)): hundredths of a decibel.
        switch (code)
        {
            // The reserved codes must be caught before the default case, which would decode them
            // as ordinary levels. The names do not carry over: the store's noValue becomes
            // silence, and its bandAbsent becomes a band without a value, while the status absent
            // comes from the mask in finish.
            case ThirdOctaveMomentStore::noValue:
                return { silence, 0.0, -std::numeric_limits<double>::infinity() };
            case ThirdOctaveMomentStore::bandAbsent:
                return {};
            case ThirdOctaveMomentStore::overflow:
                return { overflow, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };
            default:
                // Both figures come from the one code: −2000 gives an energy of 10^−2 = 0.01 and a
                // level of −20 dB. The floating-point divisors keep the hundredths that integer
                // division would drop.
                return { value, std::pow (10.0, code / 1000.0), code / 100.0 };
        }
    }

    //==============================================================================
    Model resolveLive (const ThirdOctaveSnapshot& snapshot, bool programme, ThirdOctaveStereoTracker::Source source) noexcept
    {
        auto model = startModel (false, programme, source);
        const auto status = programme ? snapshot.programmeStatus : snapshot.momentStatus;

        // The reader's own verdicts come first: they carry no record at all.
        if (status == Snapshot::readContention)
            return withState (model, readContention);
        if (status == Snapshot::resetPending)
            return withState (model, resetting);
        if (status == Snapshot::notCaptured)
            return withState (model, noSource);
        if (snapshot.scope != Snapshot::Scope::live)
            return withState (model, scopeMismatch);

        // Taken before the notPrepared return, so that state still carries its rate, epoch and
        // sequence. The refusals above leave hasLiveIdentity false.
        takeRate (model, snapshot.sampleRate, snapshot.bandMask);
        takeLiveIdentity (model, snapshot);
        if (status == Snapshot::notPrepared)
            return withState (model, notPrepared);

        if (programme)
        {
            takeCoverage (model, programmeSamples (snapshot));
            takeDrain (model, snapshot);

            // At 48000 Hz the 3 s threshold is 144000 samples, so 143999 is still collecting; both
            // outcomes may show values. A noSamples record is called collecting too, but
            // finishProgramme fills no values from it because its status is not valid.
            if (status == Snapshot::valid)
                model.state = programmeSamples (snapshot) < thresholdSamples (programmeSettleSeconds, snapshot.sampleRate)
                                  ? collecting : ready;
            else
                model.state = status == Snapshot::noSamples ? collecting : resultUnavailable;

            return finishProgramme (model, snapshot);
        }

        takeCoverage (model, snapshot.samplesSinceEpoch);
        // Here noSamples becomes noSamplesYet, a state that canShowValues rejects. At 48000 Hz the
        // 0.15 s threshold is 7200 samples: 7199 is starting and 7200 is ready.
        if (status == Snapshot::valid)
            model.state = snapshot.samplesSinceEpoch < thresholdSamples (momentSettleSeconds, snapshot.sampleRate)
                              ? starting : ready;
        else
            model.state = status == Snapshot::noSamples ? noSamplesYet : resultUnavailable;

        // These energies go straight to classify, without the division by the sample count that
        // the programme sums need.
        const auto& moment = snapshot.moment[(std::size_t) std::clamp (model.source, 0, sourceCount - 1)];
        return detail::finish (model, status == Snapshot::valid,
                               [&] (int k) { return classify (moment[(std::size_t) k]); });
    }

    Model resolveFileProgramme (FileAnalysis::Publication publication, const ThirdOctaveSnapshot& snapshot,
                                ThirdOctaveStereoTracker::Source source) noexcept
    {
        auto model = startModel (true, true, source);
        if (takePhase (model, publication))
            return model;

        // Tested before the scope comparison below, which would report a scope of none as a
        // mismatch and not as a missing result.
        if (snapshot.scope == Snapshot::Scope::none || snapshot.programmeStatus == Snapshot::notCaptured)
            return withState (model, resultUnavailable);
        if (snapshot.scope != Snapshot::Scope::programme)
            return withState (model, scopeMismatch);

        // A file capture carries its analysis id as its sequence.
        if (snapshot.sequence != publication.analysisId || ! hasShownId (publication))
        {
            // Keeps both ids so the difference can be shown. The foreign record's rate is not
            // taken, so the bands read no value and not absent.
            takeFileIdentity (model, snapshot.sequence, publication.analysisId);
            return withState (model, identityMismatch);
        }

        // Sets the state without returning, unlike the checks above: an incomplete record still
        // reports its rate, coverage and drain. Its bands stay without values, as finishProgramme
        // reads the sums only for valid.
        switch (snapshot.programmeStatus)
        {
            case Snapshot::valid:
                model.state = programmeSamples (snapshot) < thresholdSamples (programmeSettleSeconds, snapshot.sampleRate)
                                  ? shortProgramme : ready;
                break;
            case Snapshot::notPrepared: model.state = notPrepared; break;
            case Snapshot::notClosed:   model.state = analysisIncomplete; break;
            case Snapshot::notSettled:  model.state = drainIncomplete; break;
            default:                    model.state = resultUnavailable; break;
        }

        takeRate (model, snapshot.sampleRate, snapshot.bandMask);
        takeCoverage (model, programmeSamples (snapshot));
        takeDrain (model, snapshot);
        takeFileIdentity (model, publication.analysisId, publication.analysisId);
        return finishProgramme (model, snapshot);
    }

    Model resolveFileMoment (FileAnalysis::Publication publication,
                             const std::shared_ptr<const ThirdOctaveMomentStore>& store,
                             ThirdOctaveStereoTracker::Source source, double cursorSeconds) noexcept
    {
        auto model = startModel (true, false, source);
        if (takePhase (model, publication))
            return model;

        if (store == nullptr)
            return withState (model, resultUnavailable);

        // An id of 0 is refused even when both sides hold it, because two zeros compare equal
        // without naming an analysis.
        if (store->analysisId != publication.analysisId || ! hasShownId (publication))
        {
            takeFileIdentity (model, store->analysisId, publication.analysisId);
            return withState (model, identityMismatch);
        }

        // Filled before the store's state is examined, so a history refused below still carries
        // its rate, file length and counts, and its unfiltered bands read absent.
        takeRate (model, store->sampleRate, store->bandMask);
        takeFileIdentity (model, publication.analysisId, publication.analysisId);
        model.hasMomentStore = true;
        model.underflowCount = store->underflowCount;
        model.overflowCount = store->overflowCount;
        model.lengthSamples = store->lengthSamples;

        switch (store->state)
        {
            case ThirdOctaveMomentStore::complete:         break;
            case ThirdOctaveMomentStore::notCaptured:      return withState (model, historyNotCaptured);
            case ThirdOctaveMomentStore::notPrepared:      return withState (model, historyNotPrepared);
            case ThirdOctaveMomentStore::tooLarge:         return withState (model, historyTooLarge);
            case ThirdOctaveMomentStore::allocationFailed: return withState (model, historyAllocationFailed);
            default:                                       return withState (model, resultUnavailable);
        }

        const std::int64_t length = store->lengthSamples;
        const std::int64_t interval = store->interval;
        const std::int64_t count = store->momentCount;
        const double rate = store->sampleRate;
        // Protects the divisions by interval and rate below and the count − 1 that starts the row
        // choice. The negated comparison refuses a NaN rate too.
        if (count <= 0 || interval <= 0 || ! (rate > 0.0))
            return withState (model, resultUnavailable);

        // Row 0 lies before the first frame and row i after i intervals; a file whose length
        // is no multiple of the interval has one more row at its very end, which a cursor
        // takes once it is at least as close to the end as to the last regular row.
        const double cursorSample = (cursorSeconds > 0.0 ? cursorSeconds : 0.0) * rate;
        // The last row stands for a cursor at or past the end of the file. Starting from it also
        // keeps a huge or infinite cursor away from llround, which runs only below the file's
        // length.
        std::int64_t row = count - 1;
        if ((double) length > cursorSample)
        {
            // With length 1000 and interval 300 the regular rows lie at 0, 300, 600 and 900, and
            // row 4 at 1000. A cursor at 940 has nearest (940 + 150) / 300 = 3 and is 40 past row
            // 3 but 60 short of the end, so row 3 stays. At 960 the distances are 60 and 40, and
            // row 4 is taken.
            const std::int64_t n = std::llround (cursorSample);
            const std::int64_t last = length / interval;
            const std::int64_t nearest = (n + interval / 2) / interval;
            // When the remainder exceeds half an interval, nearest can be one more than last. The
            // minimum keeps the row on the regular grid, and the next test then moves it to the
            // end row.
            row = std::min (nearest, last);
            if (nearest >= last && length % interval != 0 && n - last * interval >= length - n)
                row = count - 1;
        }

        // A row the store does not hold (a store whose count disagrees with its length and
        // interval) is never read.
        const auto rowsHeld = (std::int64_t) (store->rows.size() / (std::size_t) ThirdOctaveMomentStore::valuesPerRow);
        if (row < 0 || row >= count || row >= rowsHeld)
            return withState (model, resultUnavailable);

        std::array<std::int16_t, ThirdOctaveMomentStore::valuesPerRow> values;
        for (int s = 0; s < sourceCount; ++s)
            for (int k = 0; k < bandCount; ++k)
                values[(std::size_t) (s * bandCount + k)] = store->valueAt (row, s, k);

        model.momentResolved = true;
        model.momentIndex = row;
        // The end row lies off the grid: with length 1000 and interval 300, row 4 would fall at
        // 1200, and the minimum gives 1000.
        model.momentSample = std::min (length, row * interval);
        model.momentSeconds = (double) model.momentSample / rate;
        takeCoverage (model, model.momentSample);

        // Row 0 has sample 0 and nothing measured behind it, so it gets a state that shows no
        // values.
        if (model.momentSample < 1)
            model.state = noSamplesYet;
        else if (model.momentSample < thresholdSamples (momentSettleSeconds, rate))
            model.state = starting;
        else
            model.state = ready;

        const auto storeMask = store->bandMask;
        return detail::finish (model, model.momentSample > 0,
                               [&] (int k)
                               {
                                   if (model.momentIndex < 0 || ! isShowableSource (model.source)
                                       || (storeMask & (1u << k)) == 0)
                                       return Band {};
                                   return decodeMoment (values[(std::size_t) (model.source * bandCount + k)]);
                               });
    }

    //==============================================================================
    Model detail::finish (Model model) noexcept
    {
        // With hasPosition false, hasValues is false and the reader is never called; it is passed
        // because the template needs one.
        return finish (model, false, [] (int) { return Band {}; });
    }
}
