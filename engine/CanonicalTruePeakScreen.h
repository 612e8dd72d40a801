#pragma once

#include "InstructionSet.h"

#include <cstdint>

namespace kestovar::dsp
{

/** Cheap upper bounds of the interval true peaks of a whole block, so that most intervals
    never need the exact evaluation of CanonicalTruePeakObserver.

    For each block sample k a bound covers the interval the observer would evaluate when k
    arrives (between the samples 47 and 48 before it). The reconstruction there is replaced
    by a low-degree polynomial that interpolates each weight at a few points of the
    interval; that polynomial is bounded on the interval, and the largest possible gap
    between the true weights and their interpolants, times the largest |sample| of the 96
    (the window maximum), is added. A bound is therefore never below the exact interval
    peak. Two bounds of different cost:
    - the quartic bound: the quartic through mu = 0, 1/4, 1/2, 3/4 and 1, bounded on four
      quarter intervals through its Bernstein coefficients (five dot products of 96 taps;
      the gap term is below 1 % of the window maximum);
    - the same quartic formed from the reconstruction's values at those five points instead
      (two dot products of 48 mirrored tap pairs beside the coarse bound's one; the same gap
      term, with a margin for the rounding of the values), for the intervals a coarse bound
      could not settle;
    - the coarse bound: the quadratic through mu = 0, 1/2 and 1, bounded through its
      Bernstein coefficients split once (one dot product of 48 symmetric tap pairs; the gap
      term is 28 % of the window maximum), to pass over quiet intervals cheaply.

    `samples` always points at the first block sample and is preceded in memory by the 95
    samples before it (the context); `count` windows follow. Nothing allocates. Each kernel
    has instances for wider vector units (see InstructionSet) that give the same bounds bit
    for bit. */
struct CanonicalTruePeakScreen
{
    /** Window maxima then quartic bounds of `count` intervals. `scratch` holds at least
        scratchSize (count) doubles. */
    static void upperBoundBlock (const double* samples, int count, double* bounds, double* scratch) noexcept;

    /** upperBoundBlock() in the instance of `instructionSet`. */
    static void upperBoundBlockWith (const double* samples, int count, double* bounds, double* scratch,
                                     InstructionSet instructionSet) noexcept;

    /** The largest |x| of each interval's 96 samples into `maxima`. `scratch` holds at least
        scratchSize (count) doubles. */
    static void windowMaxima (const double* samples, int count, double* maxima, double* scratch) noexcept;

    /** Quartic bounds of `count` intervals from their window maxima; `bounds` may be
        `maxima` itself. */
    static void quarticBounds (const double* samples, int count, const double* maxima, double* bounds,
                               InstructionSet instructionSet = InstructionSet::automatic) noexcept;

    /** Coarse bounds of `count` intervals from their window maxima; `bounds` may be
        `maxima` itself. The reconstructions at mu = 1/2 go to `middles`, for
        quarticBoundsFromValues(). */
    static void coarseBounds (const double* samples, int count, const double* maxima, double* bounds, double* middles,
                              InstructionSet instructionSet = InstructionSet::automatic) noexcept;

    /** Quartic bounds of `count` intervals from their window maxima and the middles that
        coarseBounds() wrote for them; `bounds` may be `maxima` itself. */
    static void quarticBoundsFromValues (const double* samples, int count, const double* maxima, const double* middles,
                                         double* bounds, InstructionSet instructionSet = InstructionSet::automatic) noexcept;

    /** Whether this processor can run the AVX2 instances. */
    static bool hasAvx2() noexcept { return InstructionSets::hasAvx2(); }

    /** Doubles of scratch that upperBoundBlock and windowMaxima need for `count` samples. */
    static constexpr int scratchSize (int count) noexcept { return 2 * (95 + count); }

    /** The bounds of a run of consecutive intervals at their two costs, as a screen that
        asks "can this interval reach that level?" uses them: the coarse bound of every
        interval at once, and the quartic bound (from the values) only where the coarse one
        cannot settle the question, for the interval's whole group of eight (counted from
        the run's start). The caller owns the arrays, `count` entries each (`quarticDone`
        one per group), and the samples with their 95 of context. Nothing allocates. */
    struct Run
    {
        const double* samples = nullptr; ///< the run's first newest sample; 95 context samples precede it
        int count = 0;
        double* maxima = nullptr;
        double* coarse = nullptr;
        double* middles = nullptr;
        double* quartic = nullptr;
        std::uint8_t* quarticDone = nullptr;

        /** Window maxima and coarse bounds of every interval; no quartic bound is known yet.
            `scratch` holds at least scratchSize (count) doubles. */
        void screenCoarse (double* scratch) noexcept;

        /** The quartic bound of interval k, computed with its group on first use. */
        double quarticBound (int k) noexcept;

        /** Whether interval k's bound passes `reaches` (a test that holds for every value
            above one that passes, such as "above a level"): the coarse bound first, the
            quartic one only when the coarse one passes. */
        template <typename Reaches>
        bool mayReach (int k, Reaches&& reaches) noexcept
        {
            return reaches (coarse[k]) && reaches (quarticBound (k));
        }
    };
};

} // namespace kestovar::dsp
