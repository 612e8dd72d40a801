#pragma once

#include "MonoFoldWindowAnalyzer.h"

#include <array>
#include <cstdint>

/** A run of consecutive mono fold-down windows whose loss reaches 1 dB. Positions count
    from the window analyzer's restart (see MonoFoldConsequence::startSample). */
struct MonoFoldEventRegion
{
    struct WindowFlags
    {
        bool nonFinite = false;
        bool outOfRange = false;
        bool partial = false;
    };

    std::int64_t startSample = 0;       // start of the first window
    std::int64_t endSample = 0;         // end of the last window so far
    double worstLL = 0.0, worstRR = 0.0, worstLR = 0.0; // means of the worst window
    WindowFlags worstFlags;
    std::int64_t worstStartSample = 0;
    std::uint64_t generation = 0;       // generation of the opening window
    std::int64_t serial = 0;            // regionsClosed when it was closed
    bool truncated = false;             // closed by the end of the signal
};

/** The accumulated mono fold-down material of one scope: how many windows were seen and
    why some were unusable, the single worst window, and the regions whose fold-down loss
    reaches 1 dB, keeping the 64 most severe.

    Severity is the fold coefficient r = 2·LR / (LL + RR) of stored mean energies: lower is
    more severe. A plain record copied by value; a value-initialised record is empty. It is
    written only by its owner's thread (the consumer of the window analyzer's ring). */
struct MonoFoldConsequence
{
    using Window = kestovar::dsp::MonoFoldWindowAnalyzer::Window;

    static constexpr int maxRegions = 64;
    /** r at which the fold-down loss beyond the uncorrelated case reaches 1 dB:
        10^(−1/10) − 1. At or below it a window belongs to a region. */
    static constexpr double regionThreshold = -0.2056717652757185;
    /** Mean energy (LL + RR) below which a window is too quiet to judge. */
    static constexpr double energyFloor = 1.0e-6;

    bool enabled = false;
    bool configured = false;
    double windowSeconds = 0.0, hopSeconds = 0.0;
    std::int64_t windowSamples = 0, hopSamples = 0;
    double sampleRate = 0.0;
    std::uint64_t generation = 0;
    std::int64_t startSample = 0;
    std::int64_t windowsSeen = 0;
    std::int64_t droppedWindows = 0;
    std::int64_t nonFiniteWindows = 0, outOfRangeWindows = 0;
    std::int64_t foldInvalidWindows = 0;
    std::int64_t invalidWindows = 0;
    std::int64_t staleWindows = 0;
    std::int64_t samplesSeen = 0;
    bool finalWindowPublished = false;
    bool shorterThanWindow = false;
    bool partialWindowSeen = false;
    std::int32_t pendingWindows = 0;
    std::int64_t partialWindowStart = 0;
    std::int64_t qualifyingWindows = 0;
    bool hasWorst = false;
    double worstLL = 0.0, worstRR = 0.0, worstLR = 0.0;
    bool worstNonFinite = false, worstOutOfRange = false, worstPartial = false;
    std::int64_t worstStartSample = 0;
    std::int64_t regionsOpened = 0, regionsClosed = 0, regionsDisplaced = 0;
    std::array<MonoFoldEventRegion, maxRegions> regions {};
    std::int32_t regionCount = 0;
    std::int32_t leastSevereIndex = 0;
    bool regionOpen = false;
    MonoFoldEventRegion openRegion {};

    //==============================================================================
    /** Severity of a window or region from its mean energies; 0 when LL + RR is not a
        finite number above 0. */
    static double foldCoefficientOf (double meanLL, double meanRR, double meanLR) noexcept;

    /** Fold-down loss beyond the uncorrelated case, max(0, −10·log10(1 + r)) dB; +∞ for
        r ≤ −1. */
    static double excessLossDb (double foldCoefficient) noexcept;

    /** The normalised correlation LR / √(LL·RR) of a window or region's mean energies; NaN
        when the root is not a finite number above 0 or the quotient is not finite. */
    static double normalisedCorrelationOf (double meanLL, double meanRR, double meanLR) noexcept;

    /** r of the worst window; 0 when there is none. */
    double worstFoldCoefficient() const noexcept { return foldCoefficientOf (worstLL, worstRR, worstLR); }

    /** True when region `a` is less severe than region `b`: a higher worst r, then a
        shorter duration, then a later start, then a higher serial. */
    static bool isLessSevere (const MonoFoldEventRegion& a, const MonoFoldEventRegion& b) noexcept;

    //==============================================================================
    /** Takes one window of the record's generation. */
    void accept (const Window& window) noexcept;

    /** Closes the open region, if any, into the table of the most severe regions. */
    void closeOpenRegion (bool truncated) noexcept;

    /** Hands one window read from the ring: accepted when it belongs to the record's
        generation, otherwise counted stale (closing an open region). */
    void take (const Window& window) noexcept;

    //==============================================================================
    // The filling protocol, run by the consumer of the analyzer's ring.

    /** Starts a reading: empties the record when the analyzer has moved to another
        generation (returns true then), and copies the analyzer's header.
        `readerSampleRate` is the rate readers use to turn positions into times. */
    bool beginReading (const kestovar::dsp::MonoFoldWindowAnalyzer& analyzer, bool monoFoldEnabled,
                       double readerSampleRate) noexcept;

    /** Reads every pending window of the analyzer's ring into the record. */
    void readRing (kestovar::dsp::MonoFoldWindowAnalyzer& analyzer) noexcept;

    /** One reading of a file analysis: beginReading, readRing, and the file's loss count. */
    void fillFromFile (kestovar::dsp::MonoFoldWindowAnalyzer& analyzer, bool monoFoldEnabled,
                       double fileSampleRate) noexcept;

    /** After the last block of a file (on the feeding thread, which is also the consumer):
        publishes the final window, reads it, and closes the record with the file-only
        fields. */
    void finishFile (kestovar::dsp::MonoFoldWindowAnalyzer& analyzer, bool monoFoldEnabled,
                     double fileSampleRate) noexcept;

private:
    void takeFileDropCounts (const kestovar::dsp::MonoFoldWindowAnalyzer& analyzer) noexcept;
};
