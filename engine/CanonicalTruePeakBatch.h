#pragma once

namespace kestovar::dsp
{

/** Exact true peaks of many intervals at once, for the direct mode's evaluations.

    Each interval gets exactly what CanonicalTruePeakObserver::feed() finds for the same 96
    samples (the same coefficients, grid and ternary search, operation for operation), but
    independent intervals, and the independent refinements of their humps, run side by side
    in vector lanes: the long dependency chains of the Horner evaluations then overlap
    instead of waiting on each other.

    On processors with AVX2 a wider instance of the same code runs. Both instances perform
    the same IEEE operations in the same order and never fuse a multiply with an add, so
    their results are identical bit for bit; `InstructionSet` lets a caller choose one. */
struct CanonicalTruePeakBatch
{
    enum class InstructionSet { automatic, baseline, avx2 };

    /** Whether this processor can run the AVX2 instance. */
    static bool hasAvx2() noexcept;

    /** For each i < count, the interval whose newest sample is samples[newest[i]] (its 95
        predecessors precede it in memory): writes its peak |p(mu*)| to peaks[i] and mu* to
        mus[i], as CanonicalTruePeakObserver::searchBestMu() would. Asking for the AVX2
        instance on a processor without it runs the baseline. Allocates nothing. */
    static void evaluate (const double* samples, const int* newest, int count, double* peaks, double* mus,
                          InstructionSet instructionSet = InstructionSet::automatic) noexcept;
};

} // namespace kestovar::dsp
