// The interpolation tables, the exact interval evaluation and the screen, checked against the
// weight rule computed here independently and against closed forms.
#include "engine/CanonicalTruePeakObserver.h"
#include "engine/CanonicalTruePeakScreen.h"
#include "engine/CanonicalTruePeakTables.h"
#include "support/AvailableInstructionSets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <random>
#include <vector>

namespace TruePeakCanonicalTests
{
namespace
{

using kestovar::dsp::CanonicalTruePeakObserver;
using kestovar::dsp::CanonicalTruePeakScreen;
namespace detail = kestovar::dsp::detail;

namespace
{
    using Real = long double;
    // Because pi is long double, expressions such as std::sin (pi * 0.5 * n) in the signals below
    // also run in extended precision where the platform has it, and round to double only when
    // stored.
    const Real pi = 3.141592653589793238462643383279502884L;

    // Sums the power series with terms (x * x / 4)^m / (m!)^2, each formed from the one before.
    // For the largest argument used here, 13, x * x / 4 is 42.25, so terms grow up to m = 6 (ratio
    // 42.25 / 36) and shrink from m = 7 (42.25 / 49). The 99 steps run far past the point where
    // they still matter.
    Real besselI0 (Real x)
    {
        Real sum = 1, term = 1;
        for (int m = 1; m < 100; ++m)
        {
            term *= (x * x / 4) / ((Real) m * m);
            sum += term;
        }
        return sum;
    }

    /** The interpolation weights straight from their definition: a Kaiser-windowed
        (beta 13) sinc over 96 taps centred between taps 47 and 48, normalised to sum 1. */
    std::vector<Real> ruleWeights (Real mu)
    {
        std::vector<Real> w (96);
        Real sum = 0;
        for (int k = 0; k < 96; ++k)
        {
            // Signed distance from the interpolation point to tap k, in samples: mu = 0 puts the
            // point on tap 47 and mu = 1 on tap 48.
            const Real t = 47 + mu - k;
            const Real sinc = std::fabs (t) < 1e-18L ? 1 : std::sin (pi * t) / (pi * t);
            // The window is fixed to the taps and does not move with mu: r is -1 at tap 0 and 1 at
            // tap 95. The max below keeps the square root's argument from going negative at those
            // ends.
            const Real r = (k - 47.5L) / 47.5L;
            w[(size_t) k] = sinc * besselI0 (13 * std::sqrt (std::max<Real> (0, 1 - r * r))) / besselI0 (13);
            sum += w[(size_t) k];
        }
        // The raw sum depends on mu, so the weights are normalised afresh for each position. This
        // is what makes a constant input come out unchanged at every mu.
        for (auto& v : w)
            v /= sum;
        return w;
    }

    // Horner evaluation of tap k's polynomial of degree 31: row 0 holds the coefficient of the
    // highest power, row 30 the first-order one and row 31 the constant.
    double tableWeight (int k, double mu)
    {
        double v = 0.0;
        for (int j = 0; j < 32; ++j)
            v = v * mu + detail::kCanonicalTruePeakPoly[j][k];
        return v;
    }

    // Evaluates tap k's quartic from five Bernstein coefficients, one per row of the reversed
    // table. Its columns run oldest sample first, so tap k sits in column 95 - k.
    double quarticWeight (int k, double mu)
    {
        const int i = 95 - k;
        const double u = 1.0 - mu;
        const double* b[5] = { detail::kCanonicalTruePeakReversed[0], detail::kCanonicalTruePeakReversed[1],
                               detail::kCanonicalTruePeakReversed[2], detail::kCanonicalTruePeakReversed[3],
                               detail::kCanonicalTruePeakReversed[4] };
        // The factors 1, 4, 6, 4, 1 make the basis sum to 1 for each mu, and it is non-negative on
        // 0 to 1. The result therefore stays between the smallest and largest of the five
        // coefficients, and equals b[0] at mu = 0 and b[4] at mu = 1.
        return b[0][i] * u * u * u * u + 4 * b[1][i] * mu * u * u * u + 6 * b[2][i] * mu * mu * u * u
             + 4 * b[3][i] * mu * mu * mu * u + b[4][i] * mu * mu * mu * mu;
    }

    // Builds an observer directly from 96 samples, index 0 being the newest, without feeding them
    // one by one. The coefficients have to be computed after the copy, since they depend on the
    // history; the result is meant for evaluate().
    CanonicalTruePeakObserver observerWithHistory (const double* newestFirst)
    {
        CanonicalTruePeakObserver o;
        o.clear();
        std::copy (newestFirst, newestFirst + 96, o.history);
        o.computeCoefficients();
        return o;
    }
}

TEST (TruePeakTables, PolynomialWeightsReproduceTheWeightRule)
{
    double worst = 0.0;
    for (int step = 0; step <= 400; ++step)
    {
        // The small offset moves most positions off the regular 1/400 grid, for example step 1 to
        // 0.0026. It is dropped at the last step so that mu ends at exactly 1 and does not leave
        // the interval.
        const double mu = step / 400.0 + (step % 7) * 1.0e-4 * (step < 400 ? 1 : 0);
        const auto rule = ruleWeights ((Real) mu);
        for (int k = 0; k < 96; ++k)
            worst = std::max (worst, (double) std::fabs ((Real) tableWeight (k, mu) - rule[(size_t) k]));
    }
    EXPECT_LT (worst, 1.0e-12);
}

TEST (TruePeakTables, EndPointsAndTellingEntries)
{
    for (int k = 0; k < 96; ++k)
    {
        // At mu = 0 only the constant row remains. The sinc is zero at every whole-sample distance
        // except 0, so tap 47 alone has weight 1.
        EXPECT_NEAR (detail::kCanonicalTruePeakPoly[31][k], k == 47 ? 1.0 : 0.0, 1.0e-15) << k;
        // At mu = 1 every power is 1, so the polynomial's value is the plain sum of its column,
        // and the weight has moved entirely to tap 48.
        double columnSum = 0.0;
        for (int j = 0; j < 32; ++j)
            columnSum += detail::kCanonicalTruePeakPoly[j][k];
        EXPECT_NEAR (columnSum, k == 48 ? 1.0 : 0.0, 1.0e-13) << k;
    }
    // The first-order coefficients near the centre: derivatives of the weights at mu = 0.
    EXPECT_NEAR (detail::kCanonicalTruePeakPoly[30][46], -0.9944783015517902, 1.0e-12);
    // Tap 47 sits at the sinc's flat top, so its own slope is zero; the small value left comes
    // from the normalising sum changing with mu.
    EXPECT_NEAR (detail::kCanonicalTruePeakPoly[30][47], -0.0027678524904828704, 1.0e-12);
    EXPECT_NEAR (detail::kCanonicalTruePeakPoly[30][48], 0.9999999999998291, 1.0e-12);
    // The sinc's slope at distance -2 is -1/2. The window at tap 49 is slightly lower than at tap
    // 47, about 0.9945 of it, which gives -0.4972; the same factor turns -1 into -0.9945 at tap
    // 46.
    EXPECT_NEAR (detail::kCanonicalTruePeakPoly[30][49], -0.49723915077581227, 1.0e-12);

    // Halfway between the samples the two nearest taps are at distance 0.5, where the sinc is 2 /
    // pi = 0.637, and the next at 1.5, where it is -0.212.
    const auto middle = ruleWeights (0.5L);
    EXPECT_NEAR ((double) middle[47], 0.64, 0.01);
    EXPECT_NEAR ((double) middle[46], -0.21, 0.01);
}

TEST (TruePeakTables, QuarticsInterpolateTheRuleAndSumToOne)
{
    const auto& rev = detail::kCanonicalTruePeakReversed;
    // Each row must sum to 1 by itself: with a basis that also sums to 1, the quartic weights then
    // add up to 1 at every mu, not only at the points checked below.
    for (int r = 0; r < 5; ++r)
    {
        double sum = 0.0;
        for (int i = 0; i < 96; ++i)
            sum += rev[r][i];
        EXPECT_NEAR (sum, 1.0, 1.0e-13) << r;
    }
    // Reversed column 48 is tap 47 and column 47 is tap 48, so these two are the end points mu = 0
    // and mu = 1, and must be exact.
    EXPECT_EQ (rev[0][48], 1.0);
    EXPECT_EQ (rev[4][47], 1.0);
    EXPECT_NEAR (rev[1][47], 0.24105962698612818, 1.0e-13);
    EXPECT_NEAR (rev[1][48], 1.0074582214767058, 1.0e-13);
    EXPECT_NEAR (rev[2][47], 0.6974665585801036, 1.0e-13);
    // Swapping mu for 1 - mu mirrors the taps, so row 3 at column 47 repeats row 1 at column 48 up
    // to rounding.
    EXPECT_NEAR (rev[3][47], 1.0074582214766705, 1.0e-13);

    // With the two end points these make five positions where the quartic meets the rule, as many
    // as it has coefficients. Its error lies between them.
    for (double mu : { 0.25, 0.5, 0.75 })
    {
        const auto rule = ruleWeights ((Real) mu);
        for (int k = 0; k < 96; ++k)
            EXPECT_NEAR (quarticWeight (k, mu), (double) rule[(size_t) k], 1.0e-14) << k << " " << mu;
    }
}

TEST (TruePeakTables, ScreenConstantCoversTheQuarticError)
{
    double sum = 0.0;
    for (int k = 0; k < 96; ++k)
    {
        double worst = 0.0;
        for (int step = 0; step <= 20000; ++step)
        {
            const double mu = step / 20000.0;
            worst = std::max (worst, std::abs (tableWeight (k, mu) - quarticWeight (k, mu)));
        }
        // Each tap contributes its own worst error, even if the taps reach it at different mu. The
        // sum is therefore at least the total absolute error at any one grid position, which is
        // the most a history of samples within ±1 can turn into a difference of output.
        sum += worst;
    }
    // The first check fails if the constant is too small to cover the error, the second if it
    // drifts from its expected value in either direction.
    EXPECT_GE (detail::kCanonicalTruePeakScreenConstant, sum);
    EXPECT_NEAR (detail::kCanonicalTruePeakScreenConstant, 0.00955429439606529, 1.0e-9);
}

//==============================================================================
TEST (TruePeakObserver, QuarterRateSineAt45DegreesPeaksBetweenEqualSamples)
{
    CanonicalTruePeakObserver observer;
    observer.clear();
    const double half = std::sqrt (0.5);
    int equalSignIntervals = 0, oppositeSignIntervals = 0;
    for (int n = 0; n < 400; ++n)
    {
        // The samples run 0.707, 0.707, -0.707, -0.707, so intervals alternate between equal ends,
        // with the crest of 1 midway, and opposite ends, with a zero crossing midway.
        const double x = std::sin (pi * 0.5 * n + pi * 0.25);
        const auto r = observer.feed (x);
        if (! r.primed)
            continue;
        // The interval lies between samples n - 48 and n - 47, and mu runs backwards in time: 0 is
        // the newer end and 1 the older.
        EXPECT_DOUBLE_EQ (r.position, n - 47 - r.mu);
        if (observer.history[47] * observer.history[48] > 0.0)
        {
            ++equalSignIntervals;
            EXPECT_NEAR (r.peak, 1.0, 1.0e-7);
            EXPECT_NEAR (r.mu, 0.5, 1.0e-5);
        }
        else
        {
            ++oppositeSignIntervals;
            EXPECT_LE (r.peak, half + 1.0e-12);
            EXPECT_GT (r.peak, half - 1.0e-3);
            // The magnitude is largest at the sample itself; which end the search settles on
            // depends on the last bit of two nearly equal values.
            EXPECT_TRUE (r.mu < 1.0e-4 || r.mu > 1.0 - 1.0e-4) << r.mu;
        }
    }
    // Guards against the checks above passing without having run: of 400 samples only those with a
    // full history count, and they split about evenly between the two cases.
    EXPECT_GT (equalSignIntervals, 100);
    EXPECT_GT (oppositeSignIntervals, 100);
    EXPECT_EQ (observer.primedCount, 96);
}

TEST (TruePeakObserver, SilenceAndConstantHistories)
{
    CanonicalTruePeakObserver observer;
    observer.clear();
    const auto silent = observer.feed (0.0);
    EXPECT_EQ (silent.peak, 0.0);
    EXPECT_EQ (silent.mu, 0.0);
    EXPECT_FALSE (silent.primed);

    // Each of the 96 intervals needs the 95 samples before its newest one, hence the extra 95 here
    // and the block pointer starting that far in.
    std::vector<double> constant (96 + 95, -0.37);
    std::vector<double> bounds (96);
    std::vector<double> scratch ((size_t) CanonicalTruePeakScreen::scratchSize (96));
    CanonicalTruePeakScreen::upperBoundBlock (constant.data() + 95, 96, bounds.data(), scratch.data());
    const auto o = observerWithHistory (constant.data());
    for (double mu : { 0.0, 0.1, 0.5, 0.9, 1.0 })
        EXPECT_NEAR (o.evaluate (mu), -0.37, 1.0e-14);
    // For a constant the quartic part of the bound is the magnitude itself, and the error margin
    // adds the screen constant times the largest magnitude in the window.
    for (double b : bounds)
        EXPECT_NEAR (b, 0.37 * (1.0 + detail::kCanonicalTruePeakScreenConstant), 1.0e-14);
}

//==============================================================================
namespace
{
    // Failure messages print the kind as its number in this order, starting with uniform as 0.
    enum class History { uniform, signs, clippedNoise, sparse, nearNyquist, adversarial, quarterRate, tinyAndHuge, lowPassNoise, sineMix };

    // All kinds draw from the caller's generator, so a signal depends on the seed and on what was
    // drawn before it; reordering the kinds changes the data.
    std::vector<double> makeHistorySignal (History kind, int length, std::mt19937& rng)
    {
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        std::normal_distribution<double> gauss (0.0, 1.0);
        std::vector<double> x ((size_t) length);
        switch (kind)
        {
            case History::uniform:
                for (auto& v : x) v = uniform (rng);
                break;
            case History::signs:
                for (auto& v : x) v = uniform (rng) < 0 ? -1.0 : 1.0;
                break;
            case History::clippedNoise:
                for (auto& v : x) v = std::tanh (3.0 * gauss (rng));
                break;
            case History::sparse:
                // About 1.5 % of the samples are nonzero, so a window of 96 holds one or two
                // impulses on average.
                for (auto& v : x) v = uniform (rng) > 0.97 ? (uniform (rng) < 0 ? -1.0 : 1.0) : 0.0;
                break;
            case History::nearNyquist:
            {
                double phase = 0.0;
                for (int n = 0; n < length; ++n)
                {
                    if (n % 500 == 0)
                        phase = uniform (rng) * pi;
                    x[(size_t) n] = std::sin (pi * 0.97 * n + phase);
                }
                break;
            }
            case History::adversarial:
            {
                // Blocks of 96 whose signs follow the weights (largest possible interval
                // peak) or the weights' quartic errors (largest possible screen gap) at a
                // random position.
                for (int start = 0; start < length; start += 96)
                {
                    const Real mu = (Real) (0.5 + 0.5 * uniform (rng));
                    const auto w = ruleWeights (mu);
                    const bool errorPattern = uniform (rng) < 0;
                    for (int i = 0; i < 96 && start + i < length; ++i)
                    {
                        const int k = 95 - i; // oldest first
                        // Taking only the sign of each value makes all products with the chosen
                        // pattern add up in magnitude. That alignment is reached when the block's
                        // last sample, tap 0, is the newest in the window.
                        const double value = errorPattern ? tableWeight (k, (double) mu) - quarticWeight (k, (double) mu) : (double) w[(size_t) k];
                        x[(size_t) (start + i)] = value < 0 ? -1.0 : 1.0;
                    }
                }
                break;
            }
            case History::quarterRate:
                for (int n = 0; n < length; ++n)
                    x[(size_t) n] = std::sin (pi * 0.5 * n + pi * 0.25 + 1.0e-3 * uniform (rng));
                break;
            case History::tinyAndHuge:
                // The level changes every 1000 samples, so windows across a change mix values
                // about 33 orders of magnitude apart.
                for (int n = 0; n < length; ++n)
                    x[(size_t) n] = uniform (rng) * ((n / 1000) % 2 == 0 ? 1.0e-30 : 1.0e3);
                break;
            case History::lowPassNoise:
            {
                double state = 0.0;
                for (auto& v : x) { state = 0.9 * state + 0.1 * gauss (rng); v = state; }
                break;
            }
            case History::sineMix:
                for (int n = 0; n < length; ++n)
                    x[(size_t) n] = 0.4 * std::sin (0.3 * n) + 0.3 * std::sin (2.1 * n + 1.0) + 0.3 * std::sin (2.9 * n + 2.0);
                break;
        }
        return x;
    }
}

namespace
{
    /** The screen's three bounds of every interval of a block, in one instance. */
    struct ScreenBounds
    {
        std::vector<double> quartic, coarse, fromValues;
    };

    // Needs count + 95 samples in x. The order of calls matters: the window maxima feed both later
    // bounds, and the coarse pass supplies the middles that the last call reuses.
    ScreenBounds screenBounds (const std::vector<double>& x, int count, kestovar::dsp::InstructionSet instance)
    {
        ScreenBounds b { std::vector<double> ((size_t) count), std::vector<double> ((size_t) count), std::vector<double> ((size_t) count) };
        std::vector<double> scratch ((size_t) CanonicalTruePeakScreen::scratchSize (count));
        std::vector<double> maxima ((size_t) count), middles ((size_t) count);
        const double* block = x.data() + 95;
        CanonicalTruePeakScreen::upperBoundBlockWith (block, count, b.quartic.data(), scratch.data(), instance);
        CanonicalTruePeakScreen::windowMaxima (block, count, maxima.data(), scratch.data());
        CanonicalTruePeakScreen::coarseBounds (block, count, maxima.data(), b.coarse.data(), middles.data(), instance);
        CanonicalTruePeakScreen::quarticBoundsFromValues (block, count, maxima.data(), middles.data(), b.fromValues.data(), instance);
        return b;
    }
}

// Over a million histories of ten kinds: none of the screen's bounds (the quartic bound, the
// coarse bound and the quartic formed from values), in any instance the processor runs, is
// ever below the exact peak, and the search finds the maximum of band-limited intervals to
// within rounding.
TEST (TruePeakScreen, BoundIsNeverBelowTheExactPeak)
{
    std::mt19937 rng (20240611);
    constexpr int perKind = 100000;
    long long histories = 0;
    const auto instances = quillfen::test::availableInstances();
    for (auto kind : { History::uniform, History::signs, History::clippedNoise, History::sparse, History::nearNyquist,
                       History::adversarial, History::quarterRate, History::tinyAndHuge, History::lowPassNoise, History::sineMix })
    {
        // The 95 extra samples fill the first window, which leaves exactly perKind full histories.
        const auto x = makeHistorySignal (kind, perKind + 95, rng);
        std::vector<ScreenBounds> bounds;
        for (const auto instance : instances)
            bounds.push_back (screenBounds (x, perKind, instance));

        CanonicalTruePeakObserver observer;
        observer.clear();
        int violations = 0, coarseViolations = 0, fromValuesViolations = 0, searchMisses = 0;
        double worstMiss = 0.0;
        for (int n = 0; n < perKind + 95; ++n)
        {
            const auto r = observer.feed (x[(size_t) n]);
            if (n < 95)
                continue;
            // Interval k has sample k + 95 as its newest, matching the block pointer in
            // screenBounds, so bound and exact peak refer to the same 96 samples.
            const auto k = (size_t) (n - 95);
            for (const auto& b : bounds)
            {
                // No tolerance is allowed: a bound may equal the peak, but one lower by a single
                // rounding step counts as a violation.
                violations += b.quartic[k] < r.peak ? 1 : 0;
                coarseViolations += b.coarse[k] < r.peak ? 1 : 0;
                fromValuesViolations += b.fromValues[k] < r.peak ? 1 : 0;
            }
            ++histories;

            const bool bandLimited = kind == History::sineMix || kind == History::lowPassNoise || kind == History::quarterRate;
            // The dense scan is costly, so one interval in 101 is checked. As 101 leaves 1 when
            // divided by 4, the quarter-rate sine is still seen at all four of its phases.
            if (bandLimited && k % 101 == 0)
            {
                double dense = 0.0, denseMu = 0.0;
                for (int g = 0; g <= 2000; ++g)
                    if (std::abs (observer.evaluate (g / 2000.0)) > dense)
                    {
                        dense = std::abs (observer.evaluate (g / 2000.0));
                        denseMu = g / 2000.0;
                    }
                // Printing comes before the count goes up, so at most five misses are reported per
                // kind.
                if (r.peak < dense * (1.0 - 1.0e-7) && searchMisses < 5)
                    std::printf ("miss kind %d peak %.12g at %.6f, dense %.12g at %.4f; grid %.6g %.6g %.6g %.6g\n", (int) kind, r.peak, r.mu, dense, denseMu,
                                 std::abs (observer.evaluate (0)), std::abs (observer.evaluate (0.25)), std::abs (observer.evaluate (0.5)), std::abs (observer.evaluate (0.75)));
                worstMiss = std::max (worstMiss, 1.0 - r.peak / dense);
                if (r.peak < dense * (1.0 - 1.0e-7))
                    ++searchMisses;
            }
        }
        EXPECT_EQ (violations, 0) << (int) kind;
        EXPECT_EQ (coarseViolations, 0) << (int) kind;
        EXPECT_EQ (fromValuesViolations, 0) << (int) kind;
        EXPECT_EQ (searchMisses, 0) << (int) kind << " worst relative shortfall " << worstMiss;
    }
    EXPECT_GE (histories, 1000000);
}

TEST (TruePeakScreen, GroupingDoesNotChangeTheBounds)
{
    std::mt19937 rng (5);
    // 203 is not a multiple of 2, 4 or 8, so processing in vectors of those widths leaves a
    // remainder, which must give the same bits as the rest.
    const auto x = makeHistorySignal (History::clippedNoise, 95 + 203, rng);
    std::vector<double> whole (203), scratch ((size_t) CanonicalTruePeakScreen::scratchSize (203));
    CanonicalTruePeakScreen::upperBoundBlock (x.data() + 95, 203, whole.data(), scratch.data());
    for (int k = 0; k < 203; ++k)
    {
        double single = 0.0;
        CanonicalTruePeakScreen::upperBoundBlock (x.data() + 95 + k, 1, &single, scratch.data());
        EXPECT_EQ (single, whole[(size_t) k]) << k;
    }
}

TEST (TruePeakObserver, ZeroHistoriesGiveWhatTheEvaluationGives)
{
    // Tone, silences of 95, 96 and 400 samples (one of them negative zeros), a single
    // sample, and silence again: every result and the coefficients match an observer made
    // to evaluate every interval.
    std::vector<double> x;
    auto tone = [&x] (int n) { for (int i = 0; i < n; ++i) x.push_back (0.9 * std::sin (0.31 * (double) x.size())); };
    auto zeros = [&x] (int n, double zero) { x.insert (x.end(), (size_t) n, zero); };
    tone (300);
    zeros (95, 0.0);
    tone (50);
    zeros (96, -0.0);
    tone (20);
    zeros (400, 0.0);
    // A tiny but nonzero sample must end the run of zeros; treating it as silence would make the
    // results differ.
    x.push_back (1.0e-30);
    zeros (200, 0.0);

    CanonicalTruePeakObserver fast, evaluating;
    fast.clear();
    evaluating.clear();
    int skippedIntervals = 0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        // Resetting the run before each feed keeps it from reaching the history length, so this
        // observer takes the full evaluation even in silence.
        evaluating.zeroRun = 0;
        const auto a = fast.feed (x[n]);
        const auto b = evaluating.feed (x[n]);
        skippedIntervals += fast.zeroRun >= CanonicalTruePeakObserver::historyLength ? 1 : 0;
        ASSERT_EQ (a.peak, b.peak) << n;
        ASSERT_EQ (a.mu, b.mu) << n;
        ASSERT_EQ (a.position, b.position) << n;
        ASSERT_EQ (a.primed, b.primed) << n;
        // A byte comparison also tells -0.0 from 0.0, which the equality checks above would accept
        // as the same.
        ASSERT_EQ (std::memcmp (fast.coefficients, evaluating.coefficients, sizeof (fast.coefficients)), 0) << n;
    }
    // Intervals of all-zero history: the first (the tone starts at sin 0, after a cleared
    // history), then 1 + 305 + 105; the 95-sample silence has none.
    EXPECT_EQ (skippedIntervals, 1 + 1 + 305 + 105);
}

} // namespace
} // namespace TruePeakCanonicalTests
