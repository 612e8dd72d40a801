#pragma once

namespace kestovar::dsp::detail
{

/** The interpolation weight table transposed (tap-major): byTap[k][j] is the coefficient of
    row j for history[k]. With the taps outermost, the 32 dot products run as one loop over
    the taps whose inner loop over the coefficients vectorises, while each coefficient is
    still summed tap by tap in the order of a plain dot product, so results do not depend on
    the vector width. Transposing is exact. */
struct CanonicalTruePeakTransposed
{
    static constexpr int taps = 96;
    static constexpr int powers = 32;

    CanonicalTruePeakTransposed() noexcept;

    alignas (64) double byTap[taps][powers];
};

/** Built once during static initialisation (its source table is constant-initialised), so
    no evaluation pays for a guarded first use. The observer and the batch evaluator share
    it; neither runs before main(). */
extern const CanonicalTruePeakTransposed kCanonicalTruePeakByTap;

} // namespace kestovar::dsp::detail
