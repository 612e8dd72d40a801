#include "CanonicalTruePeakObserver.h"
#include "CanonicalTruePeakTables.h"
#include "CanonicalTruePeakTransposed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace kestovar::dsp
{

namespace
{
    constexpr int taps = CanonicalTruePeakObserver::historyLength;
    constexpr int powers = CanonicalTruePeakObserver::coefficientCount;
    constexpr int refineRounds = 26;

    static_assert (detail::CanonicalTruePeakTransposed::taps == taps && detail::CanonicalTruePeakTransposed::powers == powers);
}

void CanonicalTruePeakObserver::clear() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0);
    std::fill (std::begin (coefficients), std::end (coefficients), 0.0);
    sampleCounter = 0;
    primedCount = 0;
    zeroRun = taps;
}

void CanonicalTruePeakObserver::computeCoefficients() noexcept
{
    const auto& table = detail::kCanonicalTruePeakByTap.byTap;
    double sums[powers] {};
    for (int k = 0; k < taps; ++k)
    {
        const double x = history[k];
        for (int j = 0; j < powers; ++j)
            sums[j] += table[k][j] * x;
    }
    std::memcpy (coefficients, sums, sizeof (sums));
}

double CanonicalTruePeakObserver::evaluate (double mu) const noexcept
{
    double value = coefficients[0];
    for (int j = 1; j < powers; ++j)
        value = value * mu + coefficients[j];
    return value;
}

void CanonicalTruePeakObserver::evaluatePair (double muA, double muB, double& valueA, double& valueB) const noexcept
{
    // Two independent Horner chains side by side: the same arithmetic as evaluate(), but
    // the processor overlaps their latencies.
    double a = coefficients[0], b = coefficients[0];
    for (int j = 1; j < powers; ++j)
    {
        a = a * muA + coefficients[j];
        b = b * muB + coefficients[j];
    }
    valueA = a;
    valueB = b;
}

void CanonicalTruePeakObserver::refine (double lo, double hi, double& mu, double& peak) const noexcept
{
    for (int round = 0; round < refineRounds; ++round)
    {
        const double third = (hi - lo) / 3.0;
        double upper = 0.0, lower = 0.0;
        evaluatePair (hi - third, lo + third, upper, lower);
        if (std::abs (upper) > std::abs (lower))
            lo = lo + third;
        else
            hi = hi - third;
    }
    mu = (lo + hi) / 2.0;
    peak = std::abs (evaluate (mu));
}

void CanonicalTruePeakObserver::searchBestMu (double& mu, double& peak) const noexcept
{
    // A coarse grid of eighths, the far end included. |p| has at most a few humps in one
    // interval, each wider than an eighth, so every hump shows as a local maximum of the
    // grid; each is refined within an eighth on either side and the largest wins. A grid of
    // quarters searched around its single best point misses the larger of two humps when
    // the smaller one happens to read higher on the grid.
    constexpr int steps = 8;
    constexpr double spacing = 1.0 / steps;
    double values[steps + 2] {};
    for (int g = 0; g < steps; g += 2)
        evaluatePair (g * spacing, (g + 1) * spacing, values[g], values[g + 1]);
    values[steps] = evaluate (1.0);
    for (int g = 0; g <= steps; ++g)
        values[g] = std::abs (values[g]);

    // The grid points themselves are exact candidates; ties go to the smaller mu.
    mu = 0.0;
    peak = values[0];
    for (int g = 1; g <= steps; ++g)
        if (values[g] > peak)
        {
            peak = values[g];
            mu = g * spacing;
        }

    for (int g = 0; g <= steps; ++g)
    {
        const bool risesFromLeft = g == 0 || values[g] >= values[g - 1];
        const bool fallsToRight = g == steps || values[g] >= values[g + 1];
        if (! risesFromLeft || ! fallsToRight || values[g] <= 0.0)
            continue;
        double candidateMu = 0.0, candidatePeak = 0.0;
        refine (std::max (0.0, (g - 1) * spacing), std::min (1.0, (g + 1) * spacing), candidateMu, candidatePeak);
        if (candidatePeak > peak)
        {
            peak = candidatePeak;
            mu = candidateMu;
        }
    }
}

CanonicalTruePeakObserver::Result CanonicalTruePeakObserver::feed (double sample) noexcept
{
    std::memmove (history + 1, history, sizeof (double) * (size_t) (taps - 1));
    history[0] = sample;
    zeroRun = sample == 0.0 ? std::min (zeroRun + 1, taps) : 0;

    Result result;
    if (zeroRun >= taps)
        std::fill (std::begin (coefficients), std::end (coefficients), 0.0);
    else
    {
        computeCoefficients();
        searchBestMu (result.mu, result.peak);
    }
    if (primedCount < taps)
        ++primedCount;
    result.primed = primedCount >= taps;
    result.position = (double) sampleCounter - (double) latencySamples - result.mu;
    ++sampleCounter;
    return result;
}

} // namespace kestovar::dsp
