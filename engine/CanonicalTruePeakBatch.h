#pragma once

#include "InstructionSet.h"

namespace kestovar::dsp
{

/** Exact true peaks of many intervals at once, for the direct mode's evaluations.

    Each interval gets exactly what CanonicalTruePeakObserver::feed() finds for the same 96
    samples (the same coefficients, grid and ternary search, operation for operation), but
    independent intervals, and the independent refinements of their humps, run side by side
    in vector lanes: the long dependency chains of the Horner evaluations then overlap
    instead of waiting on each other.

    On processors with AVX2 or AVX-512 a wider instance of the same code runs. All instances
    perform the same IEEE operations in the same order and never fuse a multiply with an
    add, so their results are identical bit for bit; `InstructionSet` lets a caller choose
    one. */
struct CanonicalTruePeakBatch
{
    using InstructionSet = dsp::InstructionSet;

    /** Whether this processor can run the AVX2 instance. */
    static bool hasAvx2() noexcept { return InstructionSets::hasAvx2(); }

    /** Whether this processor can run the AVX-512 instance. */
    static bool hasAvx512() noexcept { return InstructionSets::hasAvx512(); }

    /** For each i < count, the interval whose newest sample is samples[newest[i]] (its 95
        predecessors precede it in memory): writes its peak |p(mu*)| to peaks[i] and mu* to
        mus[i], as CanonicalTruePeakObserver::searchBestMu() would. Asking for an instance the
        processor lacks runs the next narrower one. Allocates nothing. */
    static void evaluate (const double* samples, const int* newest, int count, double* peaks, double* mus,
                          InstructionSet instructionSet = InstructionSet::automatic) noexcept;
};

} // namespace kestovar::dsp
