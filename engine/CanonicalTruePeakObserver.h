#pragma once

#include <cstdint>

namespace kestovar::dsp
{

/** Exact true-peak evaluation of one channel: keeps the 96 newest samples and, for every
    new sample, finds the largest magnitude of the 96-tap band-limited reconstruction inside
    the interval between history[47] and history[48] (47 samples of latency).

    A fractional position mu in [0, 1] names the point 47 + mu samples before the newest
    one: mu = 0 is history[47], mu = 1 is history[48]. The reconstruction there is a
    polynomial of degree 31 in mu whose coefficients are dot products of the tabulated
    weight polynomials with the history; its maximum is found on a grid of eighths refined
    by ternary search around every local maximum of the grid.

    A plain block of state: no allocation, no lock, safe on any single thread. */
struct CanonicalTruePeakObserver
{
    static constexpr int historyLength = 96;
    static constexpr int coefficientCount = 32;
    static constexpr int latencySamples = 47;

    /** What feeding one sample found. */
    struct Result
    {
        double peak = 0.0;      ///< |p(mu*)|, linear full scale
        double mu = 0.0;        ///< mu* in [0, 1]
        double position = 0.0;  ///< newest sample's index (from 0 since clear) − 47 − mu*
        bool primed = false;    ///< at least 96 samples fed since clear
    };

    double history[historyLength] {};       ///< newest first
    double coefficients[coefficientCount] {}; ///< highest power first
    std::int64_t sampleCounter = 0;
    int primedCount = 0;
    /** Newest samples in a row that are zero, at most historyLength: a history of zeros
        has zero coefficients and peak 0 at mu 0, which feed() then gives without the
        evaluation (a paused input costs the live workers next to nothing). */
    int zeroRun = historyLength;

    /** Forgets every sample: all zeros, as after construction. */
    void clear() noexcept;

    /** Shifts one sample in, evaluates the interval that became complete and returns it.
        An all-zero history gives peak 0 at mu 0 and zero coefficients, as the evaluation
        would, without running it. */
    Result feed (double sample) noexcept;

    /** On a fed observer: the position mu* in [0, 1] of the interval's largest magnitude and
        that magnitude. Ties go to the smaller mu; silence gives mu 0 and peak 0. */
    void searchBestMu (double& mu, double& peak) const noexcept;

    /** Ternary search for the largest |p| on [lo, hi] (26 rounds); mu is the middle of the
        final bracket and peak |p(mu)|. */
    void refine (double lo, double hi, double& mu, double& peak) const noexcept;

    /** The reconstruction p(mu) of the current coefficients (Horner, highest power first). */
    double evaluate (double mu) const noexcept;

    /** p at two positions at once (identical to two evaluate() calls). */
    void evaluatePair (double muA, double muB, double& valueA, double& valueB) const noexcept;

    /** Recomputes `coefficients` from `history`. */
    void computeCoefficients() noexcept;
};

} // namespace kestovar::dsp
