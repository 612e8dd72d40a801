#pragma once

#include "engine/ThirdOctaveMomentStore.h"
#include "engine/ThirdOctaveSnapshot.h"
#include "engine/ThirdOctaveStereoTracker.h"
#include "processor/FileAnalysis.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

/** What the 1/3 OCT display of the SPECTRAL view shows: one plain record built afresh on
    every refresh from the live publisher's snapshot or from the current file's analysis,
    and read by the drawing and the pointer tooltip instead of the stores themselves.

    Every record that cannot be shown as the current one (stale, foreign, torn, incomplete)
    becomes a State with its word and explanation (ThirdOctaveDisplay); nothing is thrown
    and nothing is logged. The builders are functions of their arguments: they read no
    processor, copy at most one snapshot or one moment row and allocate nothing. Message
    thread. */
namespace ThirdOctavePresentation
{
    constexpr int bandCount = ThirdOctaveSnapshot::bandCount;
    constexpr int sourceCount = ThirdOctaveSnapshot::sourceCount;

    /** The detector's time constant: MOMENT values under it are still rising. */
    constexpr double momentSettleSeconds = 0.15;
    /** PROGRAM averages over less than this are marked COLLECTING or SHORT PROGRAM. */
    constexpr double programmeSettleSeconds = 3.0;

    enum BandStatus : std::uint8_t
    {
        noValue = 0,    ///< energy and level NaN
        value = 1,      ///< energy finite and above 0, level 10·log10(energy)
        silence = 2,    ///< energy 0, level −∞
        absent = 3,     ///< no filter for the band at this rate; NaN
        overflow = 4    ///< energy and level +∞
    };

    enum State : std::uint8_t
    {
        noSource = 0,
        analysing = 1,
        analysisFailed = 2,
        notPrepared = 3,
        resetting = 4,
        readContention = 5,
        scopeMismatch = 6,
        identityMismatch = 7,
        resultUnavailable = 8,
        analysisIncomplete = 9,
        drainIncomplete = 10,
        historyNotCaptured = 11,
        historyNotPrepared = 12,
        historyTooLarge = 13,
        historyAllocationFailed = 14,
        noSamplesYet = 15,
        starting = 16,
        collecting = 17,
        shortProgramme = 18,
        ready = 19
    };

    /** The states in which values may be shown. */
    constexpr bool canShowValues (std::uint8_t state) noexcept { return state >= starting && state <= ready; }

    /** One band: mean band power (band gain applied) and its level. */
    struct Band
    {
        std::uint8_t status = noValue;
        double energy = std::numeric_limits<double>::quiet_NaN();
        double levelDb = std::numeric_limits<double>::quiet_NaN();
    };

    /** The presentation record; copied whole. The default reads as a live MOMENT record of
        source LR in state noSource, every band without a value. */
    struct Model
    {
        bool fileSource = false;          ///< the current file session; false: the live input
        bool programme = false;           ///< PROGRAM scope; false: MOMENT
        std::int32_t source = 0;          ///< ThirdOctaveStereoTracker::Source, 0..4
        std::uint8_t state = noSource;
        bool hasValues = false;           ///< the band values were filled from the record
        bool rateKnown = false;
        double sampleRate = 0.0;          ///< 0 when unknown
        std::uint32_t bandMask = 0;       ///< bit k: band k has a filter; 0 when the rate is unknown

        bool hasCoverage = false;
        std::int64_t coveredSamples = 0;  ///< samples the shown values cover
        double coveredSeconds = 0.0;      ///< 0 when the rate is unknown
        std::int64_t flushSamples = 0;    ///< end-of-file flush of a PROGRAM record

        bool hasFileIdentity = false;
        std::uint64_t recordAnalysisId = 0;   ///< carried by the record itself
        std::uint64_t shownAnalysisId = 0;    ///< of the session's status word

        bool hasLiveIdentity = false;
        std::uint64_t epoch = 0;          ///< the processor's third-octave reset count
        std::uint64_t sequence = 0;       ///< the capture number
        std::uint64_t publishCount = 0;   ///< the publisher's publication count at the copy

        bool hasDrain = false;
        bool flushed = false;
        bool flushSettled = false;
        bool hasBankSamples = false;
        std::array<std::uint64_t, 2> bankSamples {};   ///< left and right filter banks

        bool hasMomentStore = false;
        std::int64_t underflowCount = 0;
        std::int64_t overflowCount = 0;
        bool momentResolved = false;
        std::int64_t momentIndex = -1;    ///< the chosen row; −1 when none
        std::int64_t momentSample = 0;
        double momentSeconds = 0.0;       ///< 0 when the rate is unknown
        std::int64_t lengthSamples = 0;   ///< file length from the moment store

        std::array<Band, bandCount> bands {};   ///< 20 Hz first
    };

    static_assert (std::is_trivially_copyable_v<Model>, "the model is copied whole, with no heap members");

    //==============================================================================
    /** The samples of `seconds` at `sampleRate`: the product rounded when it lies within a
        relative 1e-9 of a whole number (0.15 × 48000 is 7200), else rounded up. */
    std::int64_t thresholdSamples (double seconds, double sampleRate) noexcept;

    /** The status of a computed band energy: NaN or negative no value, 0 silence, +∞
        overflow, anything else a value. */
    Band classify (double energy) noexcept;

    /** A band of a moment row from its stored code: silence, no value, overflow, or the
        level in hundredths of a decibel. */
    Band decodeMoment (std::int16_t code) noexcept;

    /** The live 1/3 OCT display from the publisher's snapshot (as read() returns it, status 3
        for a pending reset and 4 for contention included). */
    Model resolveLive (const ThirdOctaveSnapshot& snapshot, bool programme, ThirdOctaveStereoTracker::Source source) noexcept;

    /** The file's whole-file PROGRAM average. `snapshot` is read only when `publication`
        shows the ready phase, so it may be the result of a pass still running. */
    Model resolveFileProgramme (FileAnalysis::Publication publication, const ThirdOctaveSnapshot& snapshot,
                                ThirdOctaveStereoTracker::Source source) noexcept;

    /** The file's MOMENT values at `cursorSeconds`, from its moment store (null: none). The
        store is read only when `publication` shows the ready phase. */
    Model resolveFileMoment (FileAnalysis::Publication publication,
                             const std::shared_ptr<const ThirdOctaveMomentStore>& store,
                             ThirdOctaveStereoTracker::Source source, double cursorSeconds) noexcept;

    namespace detail
    {
        /** Completes a model that carries no values: every band without a value, or absent
            when the rate is known and its bit in the mask is clear. */
        Model finish (Model model) noexcept;

        /** Completes a model whose values come from `readBand` (callable with a band index
            0..30, returning a Band) when `hasPosition`, the state can show values and the
            source is 0..4; otherwise as finish (model). */
        template <typename BandReader>
        Model finish (Model model, bool hasPosition, BandReader&& readBand) noexcept
        {
            model.hasValues = hasPosition && canShowValues (model.state) && model.source >= 0
                           && model.source < sourceCount;
            for (int k = 0; k < bandCount; ++k)
            {
                auto& band = model.bands[(std::size_t) k];
                if (! model.rateKnown)
                    band = {};
                else if ((model.bandMask & (1u << k)) == 0)
                    band = { absent };
                else if (! model.hasValues)
                    band = {};
                else
                    band = readBand (k);
            }
            return model;
        }
    }
}
