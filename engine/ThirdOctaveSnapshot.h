#pragma once

#include "ThirdOctaveStereoTracker.h"

#include <array>
#include <cstdint>
#include <limits>

/** One captured state of a ThirdOctaveStereoTracker: the 31-band moment and programme
    values of the five sources, with status codes telling a display whether each set may
    be shown, and the counters that frame them.

    A plain, fixed-size record without pointers: copied as a whole, and the only form in
    which third-octave values leave a tracker. Every value it cannot provide is a quiet
    NaN; a band without a filter is NaN under every status. */
struct ThirdOctaveSnapshot
{
    enum class Scope : std::uint32_t
    {
        none = 0,       // default snapshot, nothing captured
        live = 1,       // captured from the running live tracker
        programme = 2   // captured from a file tracker after its end-of-file flush
    };

    /** Status codes of the moment and programme arrays. */
    enum Status : std::int32_t
    {
        valid = 0,
        notCaptured = 1,
        notPrepared = 2,
        resetPending = 3,     // set by the live reader
        readContention = 4,   // set by the live reader
        noSamples = 5,
        notProduced = 6,      // moments of a programme capture
        notClosed = 7,        // programme not closed by flush, or not covering the whole file
        notSettled = 8        // flushed, but the tails did not drain within the bound
    };

    static constexpr int bandCount = ThirdOctaveStereoTracker::bandCount;
    static constexpr int sourceCount = ThirdOctaveStereoTracker::sourceCount;
    using SourceBands = std::array<std::array<double, bandCount>, sourceCount>;

    static constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

    /** A complete snapshot of `tracker` now. Reads the tracker only; call it on the
        tracker's own thread. Allocates nothing and never fails: missing parts come back as
        status codes and NaN values. */
    static ThirdOctaveSnapshot capture (const ThirdOctaveStereoTracker& tracker, Scope scope, std::uint64_t epoch,
                                        std::uint64_t sequence, std::int64_t samplesSinceEpoch) noexcept;

    /** A snapshot with both statuses set to `status` and nothing else: what a reader shows
        for a pending reset or read contention. */
    static ThirdOctaveSnapshot withStatus (std::int32_t status) noexcept;

    Scope scope = Scope::none;
    std::int32_t momentStatus = notCaptured;
    std::int32_t programmeStatus = notCaptured;
    std::uint64_t epoch = 0;
    std::uint64_t sequence = 0;
    std::uint64_t publication = 0;
    double sampleRate = 0.0;
    std::uint32_t bandMask = 0;
    std::uint64_t samplesProcessed = 0;
    std::uint64_t flushSamples = 0;
    std::int64_t samplesSinceEpoch = 0;
    std::uint64_t nonFiniteLeft = 0;
    std::uint64_t nonFiniteRight = 0;
    /** Ticks of the left and right filter banks since they were last cleared, drain ticks
        included. */
    std::array<std::uint64_t, 2> bankSamples {};
    bool flushed = false;
    bool flushSettled = false;
    SourceBands moment = filledWithNoValue();
    SourceBands programme = filledWithNoValue();

private:
    static SourceBands filledWithNoValue() noexcept
    {
        SourceBands values;
        for (auto& row : values)
            row.fill (noValue);
        return values;
    }
};
