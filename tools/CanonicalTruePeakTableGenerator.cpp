// Writes engine/CanonicalTruePeakTables.cpp: the polynomial weights of the 96-tap true-peak
// interpolator, the quartic screen's Bernstein coefficients and the screen's error constant,
// the coarse screen's mid-interval weights and error constant, and the mirrored
// quarter-interval weights and error constant of the quartic formed from its values.
//
//   quillfen-truepeak-tables > engine/CanonicalTruePeakTables.cpp
//
// Everything is computed in quadruple precision (__float128) from the weight rule
//
//   w_k(mu) = s(47 + mu - k) K(k) / sum_i s(47 + mu - i) K(i),   k = 0..95, mu in [0, 1],
//
// with s the normalised sinc and K a Kaiser window of beta 13 over the 96 taps, and only
// rounded to double when printed. Doubles are printed as hexadecimal literals so that the
// file is reproduced bit for bit.
#include <quadmath.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace
{
    // Quadruple precision: the conversion from Chebyshev to monomial form multiplies the
    // rounding noise of the high Chebyshev coefficients by up to 2^61, and that noise must
    // stay far below a double's resolution for the monomial coefficients to be the true ones.
    using Real = __float128;
    Real fabsReal (Real x) { return fabsq (x); }
    Real sinReal (Real x) { return sinq (x); }
    Real cosReal (Real x) { return cosq (x); }
    Real sqrtReal (Real x) { return sqrtq (x); }
    constexpr int taps = 96;
    constexpr int degree = 31;
    constexpr int coefficients = degree + 1;
    constexpr int centre = 47;
    constexpr Real kaiserBeta = 13.0;
    const Real pi = 4 * atanq ((Real) 1);

    /** Modified Bessel function of the first kind, order 0, by its power series. */
    Real besselI0 (Real x)
    {
        Real sum = 1.0, term = 1.0;
        const Real quarterSquare = x * x / 4.0;
        for (int m = 1; m < 200; ++m)
        {
            term *= quarterSquare / ((Real) m * (Real) m);
            sum += term;
            if (term < sum * (Real) 1.0e-36)
                break;
        }
        return sum;
    }

    Real kaiser (int k)
    {
        const Real r = ((Real) k - 47.5) / 47.5;
        return besselI0 (kaiserBeta * sqrtReal (std::max ((Real) 0, 1 - r * r))) / besselI0 (kaiserBeta);
    }

    /** All 96 weights at one fractional position, from the rule. sin(pi (47 + mu - k)) is
        (-1)^(47 - k) sin(pi mu), computed once so that no large argument loses precision. */
    std::array<Real, taps> weightsAt (Real mu)
    {
        std::array<Real, taps> w {};
        const Real sinPiMu = sinReal (pi * mu);
        Real sum = 0.0;
        for (int k = 0; k < taps; ++k)
        {
            const Real t = (Real) centre + mu - (Real) k;
            Real s;
            if (fabsReal (t) < (Real) 1.0e-30)
                s = 1.0;
            else
                s = (((centre - k) % 2 == 0) ? 1.0 : -1.0) * sinPiMu / (pi * t);
            w[(size_t) k] = s * kaiser (k);
            sum += w[(size_t) k];
        }
        for (auto& v : w)
            v /= sum;
        return w;
    }

    using Poly = std::array<Real, coefficients>; // index = power of mu

    /** Monomial coefficients (in mu) of T_n(2 mu - 1), n = 0..31. All are integers below 2^63,
        exact in long double. */
    std::array<Poly, coefficients> shiftedChebyshev()
    {
        std::array<Poly, coefficients> t {};
        t[0][0] = 1.0;
        t[1][0] = -1.0;
        t[1][1] = 2.0;
        for (int n = 1; n < degree; ++n)
            for (int j = 0; j < coefficients; ++j)
            {
                // T_{n+1} = 2 (2 mu - 1) T_n - T_{n-1}
                Real v = -2.0 * t[(size_t) n][(size_t) j] - t[(size_t) n - 1][(size_t) j];
                if (j > 0)
                    v += 4.0 * t[(size_t) n][(size_t) j - 1];
                t[(size_t) n + 1][(size_t) j] = v;
            }
        return t;
    }

    /** Interpolates every tap's weight at the 32 Chebyshev extreme points of [0, 1] (both ends
        included, so mu = 0 and mu = 1 are reproduced exactly), in monomial form. */
    std::array<Poly, taps> fitWeights()
    {
        constexpr int n = degree;
        std::array<std::array<Real, taps>, coefficients> samples {};
        std::array<Real, coefficients> nodes {};
        for (int j = 0; j <= n; ++j)
        {
            const Real x = cosReal (pi * (Real) j / (Real) n); // in [-1, 1]
            nodes[(size_t) j] = x;
            samples[(size_t) j] = weightsAt ((x + 1.0) / 2.0);
        }
        // Exact end points: the rule gives a unit weight there.
        samples[0] = {};
        samples[0][48] = 1.0; // mu = 1
        samples[(size_t) n] = {};
        samples[(size_t) n][47] = 1.0; // mu = 0

        const auto cheb = shiftedChebyshev();
        std::array<Poly, taps> result {};
        for (int k = 0; k < taps; ++k)
        {
            Poly mono {};
            for (int m = 0; m <= n; ++m)
            {
                Real a = 0.0;
                for (int j = 0; j <= n; ++j)
                {
                    const Real half = (j == 0 || j == n) ? 0.5 : 1.0;
                    a += half * samples[(size_t) j][(size_t) k] * cosReal (pi * (Real) m * (Real) j / (Real) n);
                }
                a *= 2.0 / (Real) n;
                if (m == 0 || m == n)
                    a *= 0.5;
                for (int p = 0; p < coefficients; ++p)
                    mono[(size_t) p] += a * cheb[(size_t) m][(size_t) p];
            }
            result[(size_t) k] = mono;
        }
        (void) nodes;
        return result;
    }

    /** Bernstein coefficients of the quartic through five values at mu = 0, 1/4, 1/2, 3/4, 1. */
    std::array<Real, 5> quarticBernstein (const std::array<Real, 5>& values)
    {
        Real m[5][6];
        for (int i = 0; i < 5; ++i)
        {
            const Real mu = (Real) i / 4.0;
            const Real binomial[5] = { 1, 4, 6, 4, 1 };
            for (int r = 0; r < 5; ++r)
                m[i][r] = binomial[r] * powq (mu, (Real) r) * powq (1 - mu, (Real) (4 - r));
            m[i][5] = values[(size_t) i];
        }
        for (int col = 0; col < 5; ++col)
        {
            int pivot = col;
            for (int row = col + 1; row < 5; ++row)
                if (fabsReal (m[row][col]) > fabsReal (m[pivot][col]))
                    pivot = row;
            for (int c = 0; c < 6; ++c)
                std::swap (m[col][c], m[pivot][c]);
            for (int row = 0; row < 5; ++row)
                if (row != col)
                {
                    const Real f = m[row][col] / m[col][col];
                    for (int c = col; c < 6; ++c)
                        m[row][c] -= f * m[col][c];
                }
        }
        std::array<Real, 5> b {};
        for (int r = 0; r < 5; ++r)
            b[(size_t) r] = m[r][5] / m[r][r];
        return b;
    }

    Real bernsteinValue (const double* b, Real mu)
    {
        const Real u = 1.0 - mu;
        return b[0] * u * u * u * u + 4.0 * b[1] * mu * u * u * u + 6.0 * b[2] * mu * mu * u * u
             + 4.0 * b[3] * mu * mu * mu * u + b[4] * mu * mu * mu * mu;
    }

    /** The quadratic through (0, a), (1/2, m), (1, b). */
    Real quadraticValue (Real a, Real m, Real b, Real mu)
    {
        return a * 2 * (mu - 0.5) * (mu - 1) - m * 4 * mu * (mu - 1) + b * 2 * mu * (mu - 0.5);
    }

    /** The largest of gap(mu) over [0, 1]: a dense grid, then a ternary search around the
        worst grid point. */
    template <typename Gap>
    Real largestGap (Gap gap)
    {
        constexpr int gridPoints = 4000;
        Real worst = 0.0;
        Real worstMu = 0.0;
        for (int g = 0; g <= gridPoints; ++g)
        {
            const Real mu = (Real) g / gridPoints;
            if (gap (mu) > worst)
            {
                worst = gap (mu);
                worstMu = mu;
            }
        }
        Real lo = std::max ((Real) 0, worstMu - (Real) 1 / gridPoints), hi = std::min ((Real) 1, worstMu + (Real) 1 / gridPoints);
        for (int round = 0; round < 100; ++round)
        {
            const Real third = (hi - lo) / 3.0;
            if (gap (lo + third) < gap (hi - third))
                lo += third;
            else
                hi -= third;
        }
        return std::max (worst, gap ((lo + hi) / 2.0));
    }

    Real polyValue (const double* highestFirst, Real mu)
    {
        Real v = 0.0;
        for (int j = 0; j < coefficients; ++j)
            v = v * mu + (Real) highestFirst[j];
        return v;
    }

    void printRow (const double* row, int count)
    {
        for (int i = 0; i < count; ++i)
            std::printf ("%s%a,%s", (i % 4 == 0) ? "        " : " ", row[i], (i % 4 == 3 || i == count - 1) ? "\n" : "");
    }
}

int main()
{
    static double poly[coefficients][taps];   // row j: coefficient of mu^(31 - j)
    static double reversed[5][taps];          // oldest tap first: entry i is history[95 - i]

    const auto fitted = fitWeights();
    for (int k = 0; k < taps; ++k)
        for (int j = 0; j < coefficients; ++j)
            poly[j][k] = (double) fitted[(size_t) k][(size_t) (degree - j)];

    for (int k = 0; k < taps; ++k)
    {
        std::array<Real, 5> values {};
        for (int i = 0; i < 5; ++i)
        {
            const Real mu = (Real) i / 4.0;
            values[(size_t) i] = (i == 0) ? (k == 47 ? 1.0 : 0.0) : (i == 4) ? (k == 48 ? 1.0 : 0.0) : weightsAt (mu)[(size_t) k];
        }
        const auto b = quarticBernstein (values);
        for (int r = 0; r < 5; ++r)
            reversed[r][95 - k] = (double) b[(size_t) r];
    }

    // Screen constant: the sum over taps of the largest gap between the tabulated weight
    // polynomial and its quartic, found on a dense grid and refined around the worst point.
    Real screenConstant = 0.0;
    for (int k = 0; k < taps; ++k)
    {
        double column[coefficients];
        for (int j = 0; j < coefficients; ++j)
            column[j] = poly[j][k];
        const double b[5] = { reversed[0][95 - k], reversed[1][95 - k], reversed[2][95 - k], reversed[3][95 - k], reversed[4][95 - k] };
        screenConstant += largestGap ([&] (Real mu) { return fabsReal (polyValue (column, mu) - bernsteinValue (b, mu)); });
    }
    // Margin for the rounding of the dot products and of the tables themselves.
    const double screenConstantRoundedUp = std::nextafter ((double) (screenConstant * (1 + (Real) 1.0e-9)), 1.0);

    // Coarse screen: the quadratic through each weight at mu = 0, 1/2 and 1. The weights at
    // 1/2 are symmetric about the centre (the window and the sinc both are), so one half is
    // kept: entry j belongs to taps 47 - j and 48 + j.
    static double middle[taps / 2];
    const auto middleWeights = weightsAt (0.5);
    for (int j = 0; j < taps / 2; ++j)
        middle[j] = (double) middleWeights[(size_t) (47 - j)];
    Real coarseConstant = 0.0;
    for (int k = 0; k < taps; ++k)
    {
        double column[coefficients];
        for (int j = 0; j < coefficients; ++j)
            column[j] = poly[j][k];
        const Real atStart = k == 47 ? 1.0 : 0.0, atEnd = k == 48 ? 1.0 : 0.0;
        const Real atMiddle = middleWeights[(size_t) k];
        coarseConstant += largestGap ([&] (Real mu) { return fabsReal (polyValue (column, mu) - quadraticValue (atStart, atMiddle, atEnd, mu)); });
    }
    const double coarseConstantRoundedUp = std::nextafter ((double) (coarseConstant * (1 + (Real) 1.0e-9)), 1.0);

    // Quartic from its values: the quartic through each weight's values at mu = 0, 1/4, 1/2,
    // 3/4 and 1, formed from the reconstruction at those points. The weights at 3/4 mirror
    // those at 1/4 (w_k(3/4) = w_(95-k)(1/4)), so the two values come from the sum and the
    // difference of mirrored taps: entry j of each table belongs to taps j and 95 - j.
    // Its constant is taken against the quartics of the exact values, with a margin that
    // also covers the rounding of the value arithmetic and of its conversion to Bernstein
    // form (both below 1e-12 of the window maximum).
    static double quarterSums[taps / 2], quarterDifferences[taps / 2];
    const auto quarterWeights = weightsAt (0.25);
    for (int j = 0; j < taps / 2; ++j)
    {
        quarterSums[j] = (double) (quarterWeights[(size_t) j] + quarterWeights[(size_t) (95 - j)]);
        quarterDifferences[j] = (double) (quarterWeights[(size_t) j] - quarterWeights[(size_t) (95 - j)]);
    }
    const auto threeQuarterWeights = weightsAt (0.75);
    Real nodeConstant = 0.0;
    for (int k = 0; k < taps; ++k)
    {
        double column[coefficients];
        for (int j = 0; j < coefficients; ++j)
            column[j] = poly[j][k];
        const std::array<Real, 5> values { (Real) (k == 47 ? 1.0 : 0.0), quarterWeights[(size_t) k], middleWeights[(size_t) k],
                                           threeQuarterWeights[(size_t) k], (Real) (k == 48 ? 1.0 : 0.0) };
        const auto b = quarticBernstein (values);
        auto quartic = [&] (Real mu)
        {
            const Real u = 1.0 - mu;
            return b[0] * u * u * u * u + 4.0 * b[1] * mu * u * u * u + 6.0 * b[2] * mu * mu * u * u
                 + 4.0 * b[3] * mu * mu * mu * u + b[4] * mu * mu * mu * mu;
        };
        nodeConstant += largestGap ([&] (Real mu) { return fabsReal (polyValue (column, mu) - quartic (mu)); });
    }
    const double nodeConstantRoundedUp = std::nextafter ((double) (nodeConstant * (1 + (Real) 1.0e-6)), 1.0);

    std::printf ("// Generated by tools/CanonicalTruePeakTableGenerator.cpp; do not edit by hand.\n");
    std::printf ("// Rebuild with: quillfen-truepeak-tables > engine/CanonicalTruePeakTables.cpp\n");
    std::printf ("#include \"CanonicalTruePeakTables.h\"\n\n");
    std::printf ("namespace kestovar::dsp::detail\n{\n\n");
    std::printf ("// Screen constant before its rounding margin: %.17g\n", (double) screenConstant);
    std::printf ("const double kCanonicalTruePeakScreenConstant = %a; // %.17g\n\n", screenConstantRoundedUp, screenConstantRoundedUp);
    std::printf ("alignas (64) const double kCanonicalTruePeakPoly[32][96] = {\n");
    for (int j = 0; j < coefficients; ++j)
    {
        std::printf ("    { // mu^%d\n", degree - j);
        printRow (poly[j], taps);
        std::printf ("    },\n");
    }
    std::printf ("};\n\n");
    std::printf ("alignas (64) const double kCanonicalTruePeakReversed[5][96] = {\n");
    for (int r = 0; r < 5; ++r)
    {
        std::printf ("    { // Bernstein coefficient %d, oldest tap first\n", r);
        printRow (reversed[r], taps);
        std::printf ("    },\n");
    }
    std::printf ("};\n\n");
    std::printf ("// Coarse screen constant before its rounding margin: %.17g\n", (double) coarseConstant);
    std::printf ("const double kCanonicalTruePeakCoarseConstant = %a; // %.17g\n\n", coarseConstantRoundedUp, coarseConstantRoundedUp);
    std::printf ("alignas (64) const double kCanonicalTruePeakMiddle[48] = {\n");
    printRow (middle, taps / 2);
    std::printf ("};\n\n");
    std::printf ("// Quartic-from-values constant before its margin: %.17g\n", (double) nodeConstant);
    std::printf ("const double kCanonicalTruePeakNodeConstant = %a; // %.17g\n\n", nodeConstantRoundedUp, nodeConstantRoundedUp);
    std::printf ("alignas (64) const double kCanonicalTruePeakQuarterSums[48] = {\n");
    printRow (quarterSums, taps / 2);
    std::printf ("};\n\n");
    std::printf ("alignas (64) const double kCanonicalTruePeakQuarterDifferences[48] = {\n");
    printRow (quarterDifferences, taps / 2);
    std::printf ("};\n\n} // namespace kestovar::dsp::detail\n");
    return 0;
}
