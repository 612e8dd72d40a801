#include "CanonicalTruePeakScreen.h"
#include "CanonicalTruePeakLanes.h"
#include "CanonicalTruePeakTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

// Compiled with -ffp-contract=off (see engine/CMakeLists.txt): the instances must round alike.

namespace kestovar::dsp
{

namespace
{
    using namespace lanes;

    constexpr int taps = 96;
    constexpr int context = taps - 1;
    constexpr int group = 8;
    constexpr int middlePairs = taps / 2;

    /** Bernstein coefficients of the weight quartics, oldest tap first. */
    const auto& kReversed = detail::kCanonicalTruePeakReversed;

    /** An upper bound of |quartic| on [0, 1] from its Bernstein coefficients b[0..4]: the
        curve lies in the convex hull of its control points, and each de Casteljau split at
        1/2 tightens the hull on both halves. */
    double supAbsBernstein (const double* b, int depth) noexcept
    {
        if (depth <= 0)
        {
            double largest = 0.0;
            for (int r = 0; r < 5; ++r)
                largest = std::max (largest, std::abs (b[r]));
            return largest;
        }

        // de Casteljau at 1/2: the left half's control points run down the left edge of the
        // triangle of midpoints, the right half's down its right edge.
        const double m01 = 0.5 * (b[0] + b[1]), m12 = 0.5 * (b[1] + b[2]);
        const double m23 = 0.5 * (b[2] + b[3]), m34 = 0.5 * (b[3] + b[4]);
        const double m012 = 0.5 * (m01 + m12), m123 = 0.5 * (m12 + m23), m234 = 0.5 * (m23 + m34);
        const double m0123 = 0.5 * (m012 + m123), m1234 = 0.5 * (m123 + m234);
        const double middle = 0.5 * (m0123 + m1234);

        const double left[5] = { b[0], m01, m012, m0123, middle };
        const double right[5] = { middle, m1234, m234, m34, b[4] };
        return std::max (supAbsBernstein (left, depth - 1), supAbsBernstein (right, depth - 1));
    }

    /** The five Bernstein coefficients of `count` consecutive windows (count <= group),
        `oldest` pointing at the first window's oldest sample. Each coefficient is summed
        tap by tap, oldest first, whatever the group size, so grouping changes only speed. */
    template <int count>
    [[gnu::always_inline]] inline void bernsteinGroup (const double* oldest, double (&out)[5][group]) noexcept
    {
        double sums[5][group] {};
        for (int i = 0; i < taps; ++i)
        {
            const double* x = oldest + i;
            for (int r = 0; r < 5; ++r)
            {
                const double weight = kReversed[r][i];
                for (int s = 0; s < count; ++s)
                    sums[r][s] += weight * x[s];
            }
        }
        for (int r = 0; r < 5; ++r)
            for (int s = 0; s < count; ++s)
                out[r][s] = sums[r][s];
    }

    /** supAbsBernstein() for several windows side by side. The de Casteljau points are formed
        by the same operations; the largest magnitude is exact whatever the order in which
        the points are compared, so the result is the same bit for bit. */
    template <int depth, typename Vec>
    [[gnu::always_inline]] inline void supAbsBernsteinLanes (const Vec* b, Vec& largest) noexcept
    {
        if constexpr (depth <= 0)
        {
            for (int r = 0; r < 5; ++r)
                largest = larger (largest, absolute (b[r]));
        }
        else
        {
            const Vec m01 = 0.5 * (b[0] + b[1]), m12 = 0.5 * (b[1] + b[2]);
            const Vec m23 = 0.5 * (b[2] + b[3]), m34 = 0.5 * (b[3] + b[4]);
            const Vec m012 = 0.5 * (m01 + m12), m123 = 0.5 * (m12 + m23), m234 = 0.5 * (m23 + m34);
            const Vec m0123 = 0.5 * (m012 + m123), m1234 = 0.5 * (m123 + m234);
            const Vec middle = 0.5 * (m0123 + m1234);

            const Vec left[5] = { b[0], m01, m012, m0123, middle };
            const Vec right[5] = { middle, m1234, m234, m34, b[4] };
            supAbsBernsteinLanes<depth - 1> (left, largest);
            supAbsBernsteinLanes<depth - 1> (right, largest);
        }
    }

    /** Quartic bounds of the whole groups of `group` windows; returns how many were done. */
    template <typename Vec>
    [[gnu::always_inline]] inline int quarticGroups (const double* all, int count, const double* maxima, double* bounds) noexcept
    {
        constexpr int lanes = (int) (sizeof (Vec) / sizeof (double));
        const double errorConstant = detail::kCanonicalTruePeakScreenConstant;
        double coefficients[5][group];
        int k = 0;
        for (; k + group <= count; k += group)
        {
            bernsteinGroup<group> (all + k, coefficients);
            for (int v = 0; v < group / lanes; ++v)
            {
                Vec b[5];
                for (int r = 0; r < 5; ++r)
                    b[r] = load<Vec> (&coefficients[r][v * lanes]);
                Vec largest {};
                supAbsBernsteinLanes<2> (b, largest);
                const Vec bound = load<Vec> (maxima + k + v * lanes) * errorConstant + largest;
                store (bounds + k + v * lanes, bound);
            }
        }
        return k;
    }

    /** Coarse bounds of the whole groups of eight windows; returns how many were done.

        With h the history of a window (newest first), its quadratic takes h[47] at mu = 0,
        m = sum_j w_j (h[47 - j] + h[48 + j]) at 1/2 and h[48] at 1. Its Bernstein
        coefficients are h[47], 2m - (h[47] + h[48]) / 2 and h[48]; split once at 1/2, the
        control points are h[47], m + (h[47] - h[48]) / 4, m, m - (h[47] - h[48]) / 4 and
        h[48], so |quadratic| <= max (|h[47]|, |h[48]|, |m| + |h[47] - h[48]| / 4). The
        rounding of this arithmetic is far inside the margin of the coarse constant. */
    [[gnu::always_inline]] inline int coarseGroups (const double* all, int count, const double* maxima, double* bounds, double* middles) noexcept
    {
        const auto& middle = detail::kCanonicalTruePeakMiddle;
        const double errorConstant = detail::kCanonicalTruePeakCoarseConstant;
        int k = 0;
        for (; k + group <= count; k += group)
        {
            // Window k + s has h[i] = all[k + s + 95 - i]: h[47 - j] = all[k + 48 + j] and
            // h[48 + j] = all[k + 47 - j]. Four partial sums keep the additions apart.
            const double* base = all + k;
            Vec8 sums[4] {};
            for (int j = 0; j < middlePairs; j += 4)
                for (int p = 0; p < 4; ++p)
                    sums[p] += middle[j + p] * (load<Vec8> (base + 48 + j + p) + load<Vec8> (base + 47 - j - p));
            const Vec8 m = (sums[0] + sums[1]) + (sums[2] + sums[3]);
            store (middles + k, m);
            const Vec8 atStart = load<Vec8> (base + 48), atEnd = load<Vec8> (base + 47);
            const Vec8 hull = larger (larger (absolute (atStart), absolute (atEnd)),
                                      absolute (m) + absolute (atStart - atEnd) * 0.25);
            store (bounds + k, load<Vec8> (maxima + k) * errorConstant + hull);
        }
        return k;
    }

    /** The coarse bound of one window, as coarseGroups() forms it. */
    double coarseBound (const double* base, double maximum, double& middleValue) noexcept
    {
        const auto& middle = detail::kCanonicalTruePeakMiddle;
        double sums[4] {};
        for (int j = 0; j < middlePairs; j += 4)
            for (int p = 0; p < 4; ++p)
                sums[p] += middle[j + p] * (base[48 + j + p] + base[47 - j - p]);
        const double m = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        middleValue = m;
        const double atStart = base[48], atEnd = base[47];
        const double hull = std::max (std::max (std::abs (atStart), std::abs (atEnd)), std::abs (m) + std::abs (atStart - atEnd) * 0.25);
        return maximum * detail::kCanonicalTruePeakCoarseConstant + hull;
    }

    /** Maxima of runs of 2, 4, 8, 16 and 32 values by doubling, in place (each pass reads
        only entries it has not yet overwritten), then a window of 96 as three runs of 32.
        Maxima are exact, so the order of the comparisons does not matter. */
    [[gnu::always_inline]] inline void windowMaximaOf (const double* all, int count, double* maxima, double* runs) noexcept
    {
        const int total = context + count;
        for (int m = 0; m < total; ++m)
            runs[m] = std::abs (all[m]);
        const auto doubleRuns = [runs, total] (auto span)
        {
            constexpr int s = decltype (span)::value;
            for (int m = 0; m + s < total; ++m)
                runs[m] = std::max (runs[m], runs[m + s]);
        };
        doubleRuns (std::integral_constant<int, 1> {});
        doubleRuns (std::integral_constant<int, 2> {});
        doubleRuns (std::integral_constant<int, 4> {});
        doubleRuns (std::integral_constant<int, 8> {});
        doubleRuns (std::integral_constant<int, 16> {});
        for (int k = 0; k < count; ++k)
            maxima[k] = std::max (std::max (runs[k], runs[k + 32]), runs[k + 64]);
    }

    void windowMaximaBaseline (const double* all, int count, double* maxima, double* runs) noexcept
    {
        windowMaximaOf (all, count, maxima, runs);
    }

    __attribute__ ((target ("avx2"))) void windowMaximaAvx2 (const double* all, int count, double* maxima, double* runs) noexcept
    {
        windowMaximaOf (all, count, maxima, runs);
    }

    __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl"))) void windowMaximaAvx512 (const double* all, int count, double* maxima,
                                                                                         double* runs) noexcept
    {
        windowMaximaOf (all, count, maxima, runs);
    }

    int quarticGroupsBaseline (const double* all, int count, const double* maxima, double* bounds) noexcept
    {
        return quarticGroups<Vec4> (all, count, maxima, bounds);
    }

    __attribute__ ((target ("avx2"))) int quarticGroupsAvx2 (const double* all, int count, const double* maxima, double* bounds) noexcept
    {
        return quarticGroups<Vec4> (all, count, maxima, bounds);
    }

    __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl"))) int quarticGroupsAvx512 (const double* all, int count, const double* maxima,
                                                                                         double* bounds) noexcept
    {
        return quarticGroups<Vec8> (all, count, maxima, bounds);
    }

    int coarseGroupsBaseline (const double* all, int count, const double* maxima, double* bounds, double* middles) noexcept
    {
        return coarseGroups (all, count, maxima, bounds, middles);
    }

    __attribute__ ((target ("avx2"))) int coarseGroupsAvx2 (const double* all, int count, const double* maxima, double* bounds,
                                                            double* middles) noexcept
    {
        return coarseGroups (all, count, maxima, bounds, middles);
    }

    __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl"))) int coarseGroupsAvx512 (const double* all, int count, const double* maxima,
                                                                                        double* bounds, double* middles) noexcept
    {
        return coarseGroups (all, count, maxima, bounds, middles);
    }

    /** The quartic through the reconstruction's values f0..f4 at mu = 0, 1/4, 1/2, 3/4 and 1,
        in Bernstein form (the inverse of the Bernstein basis at those points), bounded as
        quarticGroups() bounds its quartics. */
    template <typename Vec>
    [[gnu::always_inline]] inline Vec supAbsQuarticThrough (Vec f0, Vec f1, Vec f2, Vec f3, Vec f4) noexcept
    {
        const Vec b[5] = { f0,
                           (-13.0 / 12.0) * f0 + 4.0 * f1 - 3.0 * f2 + (4.0 / 3.0) * f3 - 0.25 * f4,
                           (13.0 / 18.0) * (f0 + f4) - (32.0 / 9.0) * (f1 + f3) + (20.0 / 3.0) * f2,
                           -0.25 * f0 + (4.0 / 3.0) * f1 - 3.0 * f2 + 4.0 * f3 - (13.0 / 12.0) * f4,
                           f4 };
        Vec largest {};
        supAbsBernsteinLanes<2> (b, largest);
        return largest;
    }

    /** Quartic bounds from values of the whole groups of eight windows; returns how many
        were done. Window k + s has h[j] = all[k + s + 95 - j], so its mirrored taps j and
        95 - j are all[k + s + 95 - j] and all[k + s + j]. */
    [[gnu::always_inline]] inline int nodeGroups (const double* all, int count, const double* maxima, const double* middles,
                                                  double* bounds) noexcept
    {
        const auto& sumWeights = detail::kCanonicalTruePeakQuarterSums;
        const auto& differenceWeights = detail::kCanonicalTruePeakQuarterDifferences;
        const double errorConstant = detail::kCanonicalTruePeakNodeConstant;
        int k = 0;
        for (; k + group <= count; k += group)
        {
            const double* base = all + k;
            Vec8 sums[2] {}, differences[2] {};
            for (int j = 0; j < middlePairs; j += 2)
                for (int p = 0; p < 2; ++p)
                {
                    const Vec8 newer = load<Vec8> (base + 95 - j - p), older = load<Vec8> (base + j + p);
                    sums[p] += sumWeights[j + p] * (newer + older);
                    differences[p] += differenceWeights[j + p] * (newer - older);
                }
            const Vec8 sum = sums[0] + sums[1], difference = differences[0] + differences[1];
            const Vec8 hull = supAbsQuarticThrough<Vec8> (load<Vec8> (base + 48), 0.5 * (sum + difference), load<Vec8> (middles + k),
                                                          0.5 * (sum - difference), load<Vec8> (base + 47));
            store (bounds + k, load<Vec8> (maxima + k) * errorConstant + hull);
        }
        return k;
    }

    int nodeGroupsBaseline (const double* all, int count, const double* maxima, const double* middles, double* bounds) noexcept
    {
        return nodeGroups (all, count, maxima, middles, bounds);
    }

    __attribute__ ((target ("avx2"))) int nodeGroupsAvx2 (const double* all, int count, const double* maxima, const double* middles,
                                                          double* bounds) noexcept
    {
        return nodeGroups (all, count, maxima, middles, bounds);
    }

    __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl"))) int nodeGroupsAvx512 (const double* all, int count, const double* maxima,
                                                                                      const double* middles, double* bounds) noexcept
    {
        return nodeGroups (all, count, maxima, middles, bounds);
    }
}

void CanonicalTruePeakScreen::upperBoundBlock (const double* samples, int count, double* bounds, double* scratch) noexcept
{
    upperBoundBlockWith (samples, count, bounds, scratch, InstructionSet::automatic);
}

void CanonicalTruePeakScreen::upperBoundBlockWith (const double* samples, int count, double* bounds, double* scratch,
                                                   InstructionSet instructionSet) noexcept
{
    // Window maxima go straight into `bounds`; the quartic bound is added in place.
    windowMaxima (samples, count, bounds, scratch);
    quarticBounds (samples, count, bounds, bounds, instructionSet);
}

void CanonicalTruePeakScreen::windowMaxima (const double* samples, int count, double* maxima, double* scratch) noexcept
{
    if (count <= 0)
        return;
    switch (InstructionSets::resolve (InstructionSet::automatic))
    {
        case InstructionSet::avx512:   windowMaximaAvx512 (samples - context, count, maxima, scratch); break;
        case InstructionSet::avx2:     windowMaximaAvx2 (samples - context, count, maxima, scratch); break;
        case InstructionSet::baseline:
        case InstructionSet::automatic: windowMaximaBaseline (samples - context, count, maxima, scratch); break;
    }
}

void CanonicalTruePeakScreen::quarticBounds (const double* samples, int count, const double* maxima, double* bounds,
                                             InstructionSet instructionSet) noexcept
{
    if (count <= 0)
        return;

    const double* all = samples - context; // the 95 context values, then the block
    int k = 0;
    switch (InstructionSets::resolve (instructionSet))
    {
        case InstructionSet::avx512:   k = quarticGroupsAvx512 (all, count, maxima, bounds); break;
        case InstructionSet::avx2:     k = quarticGroupsAvx2 (all, count, maxima, bounds); break;
        case InstructionSet::baseline:
        case InstructionSet::automatic: k = quarticGroupsBaseline (all, count, maxima, bounds); break;
    }

    const double errorConstant = detail::kCanonicalTruePeakScreenConstant;
    double coefficients[5][group];
    for (; k < count; ++k)
    {
        bernsteinGroup<1> (all + k, coefficients);
        const double b[5] = { coefficients[0][0], coefficients[1][0], coefficients[2][0], coefficients[3][0], coefficients[4][0] };
        bounds[k] = maxima[k] * errorConstant + supAbsBernstein (b, 2);
    }
}

void CanonicalTruePeakScreen::coarseBounds (const double* samples, int count, const double* maxima, double* bounds, double* middles,
                                            InstructionSet instructionSet) noexcept
{
    if (count <= 0)
        return;

    const double* all = samples - context;
    int k = 0;
    switch (InstructionSets::resolve (instructionSet))
    {
        case InstructionSet::avx512:   k = coarseGroupsAvx512 (all, count, maxima, bounds, middles); break;
        case InstructionSet::avx2:     k = coarseGroupsAvx2 (all, count, maxima, bounds, middles); break;
        case InstructionSet::baseline:
        case InstructionSet::automatic: k = coarseGroupsBaseline (all, count, maxima, bounds, middles); break;
    }
    for (; k < count; ++k)
        bounds[k] = coarseBound (all + k, maxima[k], middles[k]);
}

void CanonicalTruePeakScreen::quarticBoundsFromValues (const double* samples, int count, const double* maxima, const double* middles,
                                                       double* bounds, InstructionSet instructionSet) noexcept
{
    if (count <= 0)
        return;

    const double* all = samples - context;
    int k = 0;
    switch (InstructionSets::resolve (instructionSet))
    {
        case InstructionSet::avx512:   k = nodeGroupsAvx512 (all, count, maxima, middles, bounds); break;
        case InstructionSet::avx2:     k = nodeGroupsAvx2 (all, count, maxima, middles, bounds); break;
        case InstructionSet::baseline:
        case InstructionSet::automatic: k = nodeGroupsBaseline (all, count, maxima, middles, bounds); break;
    }

    // The rest one window at a time, with the same arithmetic in single lanes.
    for (; k < count; ++k)
    {
        const double* base = all + k;
        double sums[2] {}, differences[2] {};
        for (int j = 0; j < middlePairs; j += 2)
            for (int p = 0; p < 2; ++p)
            {
                const double newer = base[95 - j - p], older = base[j + p];
                sums[p] += detail::kCanonicalTruePeakQuarterSums[j + p] * (newer + older);
                differences[p] += detail::kCanonicalTruePeakQuarterDifferences[j + p] * (newer - older);
            }
        const double sum = sums[0] + sums[1], difference = differences[0] + differences[1];
        const double f0 = base[48], f1 = 0.5 * (sum + difference), f2 = middles[k], f3 = 0.5 * (sum - difference), f4 = base[47];
        const double b[5] = { f0,
                              (-13.0 / 12.0) * f0 + 4.0 * f1 - 3.0 * f2 + (4.0 / 3.0) * f3 - 0.25 * f4,
                              (13.0 / 18.0) * (f0 + f4) - (32.0 / 9.0) * (f1 + f3) + (20.0 / 3.0) * f2,
                              -0.25 * f0 + (4.0 / 3.0) * f1 - 3.0 * f2 + 4.0 * f3 - (13.0 / 12.0) * f4,
                              f4 };
        bounds[k] = maxima[k] * detail::kCanonicalTruePeakNodeConstant + supAbsBernstein (b, 2);
    }
}

void CanonicalTruePeakScreen::Run::screenCoarse (double* scratch) noexcept
{
    windowMaxima (samples, count, maxima, scratch);
    coarseBounds (samples, count, maxima, coarse, middles);
    std::fill (quarticDone, quarticDone + (count + group - 1) / group, (std::uint8_t) 0);
}

double CanonicalTruePeakScreen::Run::quarticBound (int k) noexcept
{
    auto& done = quarticDone[k / group];
    if (done == 0)
    {
        const int first = (k / group) * group;
        quarticBoundsFromValues (samples + first, std::min (group, count - first), maxima + first, middles + first,
                                 quartic + first);
        done = 1;
    }
    return quartic[k];
}

} // namespace kestovar::dsp
