#include "CanonicalTruePeakScreen.h"
#include "CanonicalTruePeakTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestovar::dsp
{

namespace
{
    constexpr int taps = 96;
    constexpr int context = taps - 1;
    constexpr int group = 8;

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

    /** Largest |x| of every 96-sample window, by van Herk–Gil-Werman: running maxima that
        restart at each chunk of 96 values, forwards and backwards; a window spans at most two
        chunks, so it is the backward maximum at its start joined with the forward maximum at
        its end. */
    void slidingMaxAbs (const double* values, int total, double* forward, double* backward, double* windowMax, int windows) noexcept
    {
        for (int chunkStart = 0; chunkStart < total; chunkStart += taps)
        {
            const int chunkEnd = std::min (chunkStart + taps, total);
            double running = 0.0;
            for (int m = chunkStart; m < chunkEnd; ++m)
                forward[m] = running = std::max (running, std::abs (values[m]));
            running = 0.0;
            for (int m = chunkEnd - 1; m >= chunkStart; --m)
                backward[m] = running = std::max (running, std::abs (values[m]));
        }
        for (int k = 0; k < windows; ++k)
            windowMax[k] = std::max (backward[k], forward[k + context]);
    }

    /** The five Bernstein coefficients of `count` consecutive windows (count <= group),
        `oldest` pointing at the first window's oldest sample. Each coefficient is summed
        tap by tap, oldest first, whatever the group size, so grouping changes only speed. */
    template <int count>
    inline void bernsteinGroup (const double* oldest, double (&out)[5][group]) noexcept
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

    /** Four doubles; the baseline instance lowers each operation to two SSE2 operations. */
    typedef double Vec __attribute__ ((vector_size (32)));
    typedef long long Bits __attribute__ ((vector_size (32)));
    constexpr int vecLanes = 4;

    /** supAbsBernstein() for four windows side by side. The de Casteljau points are formed
        by the same operations; the largest magnitude is exact whatever the order in which
        the points are compared, so the result is the same bit for bit. */
    template <int depth>
    [[gnu::always_inline]] inline void supAbsBernsteinLanes (const Vec* b, Vec& largest) noexcept
    {
        if constexpr (depth <= 0)
        {
            for (int r = 0; r < 5; ++r)
            {
                const Vec magnitude = (Vec) ((Bits) b[r] & 0x7fffffffffffffffLL);
                largest = largest < magnitude ? magnitude : largest;
            }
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

    /** The bounds of the whole groups of `group` windows; returns how many were done. */
    [[gnu::always_inline]] inline int boundGroups (const double* all, int count, double* bounds) noexcept
    {
        const double errorConstant = detail::kCanonicalTruePeakScreenConstant;
        double coefficients[5][group];
        int k = 0;
        for (; k + group <= count; k += group)
        {
            bernsteinGroup<group> (all + k, coefficients);
            for (int v = 0; v < group / vecLanes; ++v)
            {
                Vec b[5];
                for (int r = 0; r < 5; ++r)
                    std::memcpy (&b[r], &coefficients[r][v * vecLanes], sizeof (Vec));
                Vec largest {};
                supAbsBernsteinLanes<2> (b, largest);
                Vec windowMax;
                std::memcpy (&windowMax, bounds + k + v * vecLanes, sizeof (Vec));
                const Vec bound = windowMax * errorConstant + largest;
                std::memcpy (bounds + k + v * vecLanes, &bound, sizeof (Vec));
            }
        }
        return k;
    }

    int boundGroupsBaseline (const double* all, int count, double* bounds) noexcept
    {
        return boundGroups (all, count, bounds);
    }

    __attribute__ ((target ("avx2"))) int boundGroupsAvx2 (const double* all, int count, double* bounds) noexcept
    {
        return boundGroups (all, count, bounds);
    }

    // Static initialisation may run before the runtime has identified the processor.
    const bool processorHasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
}

void CanonicalTruePeakScreen::upperBoundBlock (const double* samples, int count, double* bounds, double* scratch) noexcept
{
    upperBoundBlockWith (samples, count, bounds, scratch, true);
}

bool CanonicalTruePeakScreen::hasAvx2() noexcept
{
    return processorHasAvx2;
}

void CanonicalTruePeakScreen::upperBoundBlockWith (const double* samples, int count, double* bounds, double* scratch,
                                                   bool useAvx2) noexcept
{
    if (count <= 0)
        return;

    const double* all = samples - context; // the 95 context values, then the block
    const int total = context + count;
    double* forward = scratch;
    double* backward = scratch + total;

    // Window maxima go straight into `bounds`; the quartic bound is added below.
    slidingMaxAbs (all, total, forward, backward, bounds, count);

    const double errorConstant = detail::kCanonicalTruePeakScreenConstant;
    double coefficients[5][group];
    int k = useAvx2 && processorHasAvx2 ? boundGroupsAvx2 (all, count, bounds) : boundGroupsBaseline (all, count, bounds);
    for (; k < count; ++k)
    {
        bernsteinGroup<1> (all + k, coefficients);
        const double b[5] = { coefficients[0][0], coefficients[1][0], coefficients[2][0], coefficients[3][0], coefficients[4][0] };
        bounds[k] = bounds[k] * errorConstant + supAbsBernstein (b, 2);
    }
}

} // namespace kestovar::dsp
