#pragma once

namespace kestovar::dsp
{

/** Cheap upper bounds of the interval true peaks of a whole block, so that most intervals
    never need the exact evaluation of CanonicalTruePeakObserver.

    For each block sample k the bound covers the interval the observer would evaluate when k
    arrives (between the samples 47 and 48 before it). The reconstruction there is replaced
    by the quartic that interpolates each weight at mu = 0, 1/4, 1/2, 3/4 and 1; the quartic
    is bounded on four quarter intervals through its Bernstein coefficients, and the largest
    possible gap between the true weights and the quartics, times the largest |sample| of
    the 96, is added. The bound is therefore never below the exact interval peak. */
struct CanonicalTruePeakScreen
{
    /** `samples` points at the first block sample and is preceded in memory by the 95
        samples before it (the context). Writes `count` bounds. `scratch` holds at least
        2 × (95 + count) doubles. Allocates nothing. */
    static void upperBoundBlock (const double* samples, int count, double* bounds, double* scratch) noexcept;

    /** upperBoundBlock() in the baseline instance when `useAvx2` is false, in the AVX2
        instance (when the processor has it) otherwise: the same operations in the same
        order, so the bounds are identical bit for bit. */
    static void upperBoundBlockWith (const double* samples, int count, double* bounds, double* scratch, bool useAvx2) noexcept;

    /** Whether this processor can run the AVX2 instance. */
    static bool hasAvx2() noexcept;

    /** Doubles of scratch that upperBoundBlock needs for `count` samples. */
    static constexpr int scratchSize (int count) noexcept { return 2 * (95 + count); }
};

} // namespace kestovar::dsp
