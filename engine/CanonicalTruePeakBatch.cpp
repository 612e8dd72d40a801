/*
 * Finds the largest reconstruction magnitude, and its position, for many sample intervals at a
 * time by running the observer's search in vector lanes. The public call picks one instance by
 * instruction set; that instance cuts the request into groups, and each group goes through
 * coefficients, a grid of eighths, hump detection, refinement and a final comparison. Lanes hold
 * intervals up to hump detection; after it they hold humps, which may come from different
 * intervals. The order of operations, the tie rules and the number of rounds mirror the observer,
 * so a change on one side alone breaks the bit-for-bit match.
 */
#include "CanonicalTruePeakBatch.h"
#include "CanonicalTruePeakLanes.h"
#include "CanonicalTruePeakObserver.h"
#include "CanonicalTruePeakTables.h"
#include "CanonicalTruePeakTransposed.h"

#include <algorithm>
#include <cstring>

// Compiled with -ffp-contract=off (see engine/CMakeLists.txt): a fused multiply-add would
// round differently from the observer's separate multiply and add.

namespace kestovar::dsp
{

namespace
{
    using namespace lanes;

    constexpr int taps = CanonicalTruePeakObserver::historyLength;
    constexpr int powers = CanonicalTruePeakObserver::coefficientCount;
    // Must equal the observer's round count. Each round keeps two thirds of the bracket, so 26
    // rounds shrink a width of 0.25 to about 0.0000066.
    constexpr int refineRounds = 26;
    constexpr int gridSteps = 8;
    constexpr double gridSpacing = 1.0 / gridSteps;
    /** Humps per interval: every grid point can be a local maximum (a plateau of equal
        values is one at each of its points). */
    constexpr int maxHumps = gridSteps + 1;

    template <typename Vec>
    [[gnu::always_inline]] inline Vec broadcast (double x) noexcept
    {
        // The scalar operand is spread over every lane of the zero vector. A negative zero would
        // come out positive, which cannot matter for the grid positions passed here.
        return Vec {} + x;
    }

    /** The observer's computeCoefficients(): each coefficient summed tap by tap, newest
        sample first. */
    [[gnu::always_inline]] inline void computeCoefficients (const double* newestSample, double* sums) noexcept
    {
        const auto& table = detail::kCanonicalTruePeakByTap.byTap;
        for (int j = 0; j < powers; ++j)
            sums[j] = 0.0;
        // The tap order is part of the result: floating-point addition is not associative, so
        // reordering the sum would change its last bits.
        for (int k = 0; k < taps; ++k)
        {
            // Reads backwards from the newest sample, down to 95 places before it, so that much
            // history must be in memory.
            const double x = newestSample[-k];
            for (int j = 0; j < powers; ++j)
                sums[j] += table[k][j] * x;
        }
    }

    /** One hump to refine: the lane of its interval and its bracket. */
    struct Hump
    {
        // Index within the current group, not within the caller's whole request.
        int lane = 0;
        double lo = 0.0, hi = 0.0;
    };

    /** Evaluates up to `lanes` intervals (lanes a multiple of the vector's lanes). Lanes past
        `count` repeat the first interval and are discarded. */
    template <typename Vec, int lanes>
    [[gnu::always_inline]] inline void evaluateGroup (const double* samples, const int* newest, int count,
                                                      double* peaks, double* mus) noexcept
    {
        constexpr int vecLanes = lanesOf<Vec>;
        constexpr int vectors = lanes / vecLanes;
        static_assert (vectors * vecLanes == lanes);

        // 1. Coefficients, lane-minor: coefficients[j][lane].
        alignas (64) double coefficients[powers][lanes];
        {
            alignas (64) double sums[powers];
            for (int lane = 0; lane < count; ++lane)
            {
                computeCoefficients (samples + newest[lane], sums);
                for (int j = 0; j < powers; ++j)
                    coefficients[j][lane] = sums[j];
            }
            // The vector loads below read whole rows, so lanes past the count need defined values.
            // Copying lane 0 relies on count being at least 1.
            for (int lane = count; lane < lanes; ++lane)
                for (int j = 0; j < powers; ++j)
                    coefficients[j][lane] = coefficients[j][0];
        }

        // 2. |p| on the grid of eighths, the far end included (evaluate (1.0) there).
        alignas (64) double grid[gridSteps + 1][lanes];
        for (int g = 0; g <= gridSteps; ++g)
        {
            // Eighths are exact in binary, so the product carries no rounding error.
            const Vec mu = broadcast<Vec> (g < gridSteps ? g * gridSpacing : 1.0);
            Vec value[vectors];
            for (int v = 0; v < vectors; ++v)
                value[v] = load<Vec> (&coefficients[0][v * vecLanes]);
            // Horner's rule, with the vectors in the inner loop: each step depends only on the
            // same vector's previous step, so the chains can overlap.
            for (int j = 1; j < powers; ++j)
                for (int v = 0; v < vectors; ++v)
                    value[v] = value[v] * mu + load<Vec> (&coefficients[j][v * vecLanes]);
            for (int v = 0; v < vectors; ++v)
                store (&grid[g][v * vecLanes], absolute (value[v]));
        }

        // 3. Per interval: the best grid point (ties to the smaller mu) and the humps.
        Hump humps[lanes * maxHumps];
        int humpCount = 0;
        for (int lane = 0; lane < count; ++lane)
        {
            double peak = grid[0][lane], mu = 0.0;
            for (int g = 1; g <= gridSteps; ++g)
                if (grid[g][lane] > peak)
                {
                    peak = grid[g][lane];
                    mu = g * gridSpacing;
                }
            // The best grid point is the starting value that the refined humps must beat in step
            // 5.
            peaks[lane] = peak;
            mus[lane] = mu;

            for (int g = 0; g <= gridSteps; ++g)
            {
                const double value = grid[g][lane];
                // Using >= on both sides keeps both points of a flat top. A silent interval has
                // only zeros, records no hump and keeps peak 0 at mu 0.
                const bool risesFromLeft = g == 0 || value >= grid[g - 1][lane];
                const bool fallsToRight = g == gridSteps || value >= grid[g + 1][lane];
                if (! risesFromLeft || ! fallsToRight || value <= 0.0)
                    continue;
                auto& hump = humps[humpCount++];
                hump.lane = lane;
                // The bracket reaches one grid step either way, clamped to the interval: g = 3
                // gives 0.25 to 0.5, g = 0 gives 0 to 0.125.
                hump.lo = std::max (0.0, (g - 1) * gridSpacing);
                hump.hi = std::min (1.0, (g + 1) * gridSpacing);
            }
        }

        // 4. Ternary search of every hump, `lanes` humps at a time.
        double humpPeak[lanes * maxHumps], humpMu[lanes * maxHumps];
        // Humps are packed without regard to their interval: ten humps in eight lanes take two
        // batches, of eight and two.
        for (int first = 0; first < humpCount; first += lanes)
        {
            const int batch = std::min (lanes, humpCount - first);
            alignas (64) double humpCoefficients[powers][lanes];
            alignas (64) double loValues[lanes], hiValues[lanes];
            for (int lane = 0; lane < lanes; ++lane)
            {
                // Spare lanes repeat the batch's first hump, so the vector code runs on defined
                // values.
                const auto& hump = humps[first + (lane < batch ? lane : 0)];
                for (int j = 0; j < powers; ++j)
                    humpCoefficients[j][lane] = coefficients[j][hump.lane];
                loValues[lane] = hump.lo;
                hiValues[lane] = hump.hi;
            }

            Vec lo[vectors], hi[vectors];
            for (int v = 0; v < vectors; ++v)
            {
                lo[v] = load<Vec> (&loValues[v * vecLanes]);
                hi[v] = load<Vec> (&hiValues[v * vecLanes]);
            }

            for (int round = 0; round < refineRounds; ++round)
            {
                Vec third[vectors], upperMu[vectors], lowerMu[vectors], upper[vectors], lower[vectors];
                for (int v = 0; v < vectors; ++v)
                {
                    third[v] = (hi[v] - lo[v]) / 3.0;
                    // Subtracted from hi, not formed as lo plus two thirds, because refine()
                    // rounds it that way.
                    upperMu[v] = hi[v] - third[v];
                    lowerMu[v] = lo[v] + third[v];
                    upper[v] = lower[v] = load<Vec> (&humpCoefficients[0][v * vecLanes]);
                }
                for (int j = 1; j < powers; ++j)
                    for (int v = 0; v < vectors; ++v)
                    {
                        const Vec c = load<Vec> (&humpCoefficients[j][v * vecLanes]);
                        upper[v] = upper[v] * upperMu[v] + c;
                        lower[v] = lower[v] * lowerMu[v] + c;
                    }
                for (int v = 0; v < vectors; ++v)
                {
                    // The comparison yields a mask per lane. On a tie the upper third is dropped,
                    // as in refine().
                    const typename BitsOf<Vec>::Type rightWins = absolute (upper[v]) > absolute (lower[v]);
                    // Exactly one end moves per lane. From 0.25 to 0.5 the probes are near 0.333
                    // and 0.417; if the upper one is larger, lo becomes 0.333, otherwise hi
                    // becomes 0.417.
                    lo[v] = rightWins ? lo[v] + third[v] : lo[v];
                    hi[v] = rightWins ? hi[v] : hi[v] - third[v];
                }
            }

            alignas (64) double peakValues[lanes], muValues[lanes];
            for (int v = 0; v < vectors; ++v)
            {
                const Vec mu = (lo[v] + hi[v]) / 2.0;
                Vec value = load<Vec> (&humpCoefficients[0][v * vecLanes]);
                for (int j = 1; j < powers; ++j)
                    value = value * mu + load<Vec> (&humpCoefficients[j][v * vecLanes]);
                store (&peakValues[v * vecLanes], absolute (value));
                store (&muValues[v * vecLanes], mu);
            }
            // Stops at the batch size, which discards the repeated lanes.
            for (int lane = 0; lane < batch; ++lane)
            {
                humpPeak[first + lane] = peakValues[lane];
                humpMu[first + lane] = muValues[lane];
            }
        }

        // 5. The humps of each interval in grid order, as the observer compares them. The
        //    humps were recorded lane by lane in that order, so a plain walk keeps it.
        for (int h = 0; h < humpCount; ++h)
        {
            const int lane = humps[h].lane;
            // Strictly greater, so an equal refined value leaves the grid point or the earlier
            // hump in place.
            if (humpPeak[h] > peaks[lane])
            {
                peaks[lane] = humpPeak[h];
                mus[lane] = humpMu[h];
            }
        }
    }

    /** Small requests go one vector wide: a refinement costs the same time for one hump as
        for sixteen, but sixteen cost more operations. */
    template <typename Vec, int wideLanes>
    [[gnu::always_inline]] inline void evaluateAll (const double* samples, const int* newest, int count,
                                                    double* peaks, double* mus) noexcept
    {
        constexpr int vecLanes = lanesOf<Vec>;
        for (int first = 0; first < count; first += wideLanes)
        {
            const int batch = std::min (wideLanes, count - first);
            // With 32 wide lanes and vectors of eight, 40 intervals run as one group of 32 and one
            // single-vector group of 8.
            if (batch <= vecLanes)
                evaluateGroup<Vec, vecLanes> (samples, newest + first, batch, peaks + first, mus + first);
            else
                evaluateGroup<Vec, wideLanes> (samples, newest + first, batch, peaks + first, mus + first);
        }
    }

    void evaluateBaseline (const double* samples, const int* newest, int count, double* peaks, double* mus) noexcept
    {
        evaluateAll<Vec4, 8> (samples, newest, count, peaks, mus);
    }

    // The templates are forced inline, so their bodies are compiled with this function's
    // instruction set.
    __attribute__ ((target ("avx2"))) void evaluateAvx2 (const double* samples, const int* newest, int count,
                                                         double* peaks, double* mus) noexcept
    {
        evaluateAll<Vec4, 16> (samples, newest, count, peaks, mus);
    }

    __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl"))) void evaluateAvx512 (const double* samples, const int* newest, int count,
                                                                                     double* peaks, double* mus) noexcept
    {
        evaluateAll<Vec8, 32> (samples, newest, count, peaks, mus);
    }
}

void CanonicalTruePeakBatch::evaluate (const double* samples, const int* newest, int count, double* peaks, double* mus,
                                       InstructionSet instructionSet) noexcept
{
    // Nothing is written to the outputs for an empty request.
    if (count <= 0)
        return;
    // Branches on the resolved set, not the requested one, since executing instructions the
    // processor lacks would fault.
    switch (InstructionSets::resolve (instructionSet))
    {
        case InstructionSet::avx512:    evaluateAvx512 (samples, newest, count, peaks, mus); break;
        case InstructionSet::avx2:      evaluateAvx2 (samples, newest, count, peaks, mus); break;
        case InstructionSet::baseline:
        case InstructionSet::automatic: evaluateBaseline (samples, newest, count, peaks, mus); break;
    }
}

} // namespace kestovar::dsp
