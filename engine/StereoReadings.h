#pragma once

#include <algorithm>
#include <cmath>

namespace kestovar::dsp
{

/** Readings of the smoothed stereo sums (means of L·R, L² and R²). Every reader (meters,
    histories, delivery windows) uses these so that they all show the same number. They run
    in single precision, as the sums are published. */

/** Correlation in −1..1; 1 when either channel is silent (no defined correlation). */
inline float stereoCorrelation (float sumLR, float sumLL, float sumRR) noexcept
{
    const float root = std::sqrt (std::max (0.0f, sumLL * sumRR));
    if (! (root >= 1.0e-9f))
        return 1.0f;
    float r = std::min (sumLR / root, 1.0f);
    if (r < -1.0f)
        r = -1.0f;
    return r;
}

/** Share of side energy: 0 for mono, 0.5 for uncorrelated, 1 for L = −R. 0 in silence. */
inline float stereoWidth (float sumLR, float sumLL, float sumRR) noexcept
{
    const float total = sumLL + sumRR;
    if (! (total >= 1.0e-9f))
        return 0.0f;
    return (sumLL - 2.0f * sumLR + sumRR) / (2.0f * total);
}

/** −1 fully left, +1 fully right, 0 when balanced or silent. */
inline float stereoBalance (float sumLL, float sumRR) noexcept
{
    const float total = sumLL + sumRR;
    if (! (total >= 1.0e-9f))
        return 0.0f;
    return (sumRR - sumLL) / total;
}

} // namespace kestovar::dsp
