#include "ThirdOctaveFilterBank.h"
#include "InstructionSet.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace
{
    using Complex = std::complex<double>;

    constexpr double pi = 3.14159265358979323846;
    constexpr double lowerEdgeRatio = 0.8912509381337456;  // 10^(−1/20): half a third-octave down
    constexpr double upperEdgeRatio = 1.1220184543019633;  // 10^(+1/20)
    constexpr int referenceBand = 17;                     // 1000 Hz

    // The tails count as gone once their energy envelope has fallen by 600 dB:
    // ln(1e−60), the exponent of the decay bounds.
    constexpr double lnResidualEnergy = -138.15510557964274;

    // The state-space doubling stops once ‖Aⁿ‖F² is this small: the remaining terms of the
    // Gramian series are then below double precision relative to the sum.
    constexpr double gramianConvergence = 1.0e-14;
    constexpr int maxGramianDoublings = 64;

    // The impulse-response energy is final once the energy still held in the state can
    // change it by less than this fraction.
    constexpr double energyTolerance = 1.0e-15;

    // Band state values below this are rounding residue of a decayed tail: they are set to
    // exactly zero before they become denormal.
    constexpr double silentStateLevel = 1.0e-30;

    constexpr int stateCount = 2 * ThirdOctaveFilterBank::sectionCount;
    using StateVector = std::array<double, stateCount>;
    using StateMatrix = std::array<double, stateCount * stateCount>; // row-major

    /** One tick of a band's cascade (transposed direct form II) on a state vector laid out
        as {state1, state2} per section; returns the band output. */
    double tickCascade (const ThirdOctaveFilterBank::BandDesign& d, StateVector& x, double input) noexcept
    {
        double v = input;
        for (int s = 0; s < ThirdOctaveFilterBank::sectionCount; ++s)
        {
            double& s1 = x[(size_t) (2 * s)];
            double& s2 = x[(size_t) (2 * s + 1)];
            const double y = d.gain[(size_t) s] * v + s1;
            s1 = s2 - d.a1[(size_t) s] * y;
            s2 = -d.gain[(size_t) s] * v - d.a2[(size_t) s] * y;
            v = y;
        }
        return v;
    }

    StateMatrix multiply (const StateMatrix& a, const StateMatrix& b) noexcept
    {
        StateMatrix r {};
        for (int i = 0; i < stateCount; ++i)
            for (int k = 0; k < stateCount; ++k)
            {
                const double aik = a[(size_t) (i * stateCount + k)];
                for (int j = 0; j < stateCount; ++j)
                    r[(size_t) (i * stateCount + j)] += aik * b[(size_t) (k * stateCount + j)];
            }
        return r;
    }

    StateMatrix transpose (const StateMatrix& a) noexcept
    {
        StateMatrix r {};
        for (int i = 0; i < stateCount; ++i)
            for (int j = 0; j < stateCount; ++j)
                r[(size_t) (j * stateCount + i)] = a[(size_t) (i * stateCount + j)];
        return r;
    }

    double squaredFrobeniusNorm (const StateMatrix& a) noexcept
    {
        double sum = 0.0;
        for (double v : a)
            sum += v * v;
        return sum;
    }

    /** ‖W‖F of the observability Gramian W = Σₙ (Aⁿ)ᵀ Cᵀ C Aⁿ of the zero-input cascade,
        by repeated doubling: W ← W + Aᵀ W A, A ← A². With W, the output energy still to
        come from a state x is xᵀ W x ≤ ‖x‖² ‖W‖F. Returns 0 when the series does not
        converge in double precision. */
    double observabilityGramianNorm (const ThirdOctaveFilterBank::BandDesign& d) noexcept
    {
        // A and C column by column: the response to each unit state.
        StateMatrix a {};
        StateVector c {};
        for (int j = 0; j < stateCount; ++j)
        {
            StateVector x {};
            x[(size_t) j] = 1.0;
            c[(size_t) j] = tickCascade (d, x, 0.0);
            for (int i = 0; i < stateCount; ++i)
                a[(size_t) (i * stateCount + j)] = x[(size_t) i];
        }

        StateMatrix w {};
        for (int i = 0; i < stateCount; ++i)
            for (int j = 0; j < stateCount; ++j)
                w[(size_t) (i * stateCount + j)] = c[(size_t) i] * c[(size_t) j];

        for (int step = 0; step < maxGramianDoublings; ++step)
        {
            const auto propagated = multiply (transpose (a), multiply (w, a));
            for (size_t i = 0; i < w.size(); ++i)
                w[i] += propagated[i];
            a = multiply (a, a);

            const double aNorm = squaredFrobeniusNorm (a);
            const double wNorm = squaredFrobeniusNorm (w);
            if (! std::isfinite (aNorm) || ! std::isfinite (wNorm))
                return 0.0;
            if (aNorm < gramianConvergence)
            {
                const double norm = std::sqrt (wNorm);
                return std::isfinite (norm) && norm > 0.0 ? norm : 0.0;
            }
        }
        return 0.0;
    }

    /** Σ h[n]² of the cascade's impulse response, summed until the energy left in the
        state is negligible; 0 when it does not settle within the decay bound of the
        slowest pole or overflows. */
    double impulseResponseEnergy (const ThirdOctaveFilterBank::BandDesign& d) noexcept
    {
        const double sampleLimit = std::ceil (lnResidualEnergy / std::log (d.maxPoleRadius * d.maxPoleRadius)) + 255.0;

        StateVector x {};
        double sum = 0.0, compensation = 0.0; // Neumaier summation
        for (std::int64_t n = 0;; ++n)
        {
            const double h = tickCascade (d, x, n == 0 ? 1.0 : 0.0);
            const double term = h * h;
            const double t = sum + term;
            compensation += std::abs (sum) >= std::abs (term) ? (sum - t) + term : (term - t) + sum;
            sum = t;

            if (n % 256 != 255)
                continue;

            double heldEnergy = 0.0;
            for (double v : x)
                heldEnergy += v * v;
            if (heldEnergy == 0.0 || energyTolerance * sum >= heldEnergy * d.gramianNorm)
                break;
            if ((double) n >= sampleLimit || ! std::isfinite (sum))
                return 0.0;
        }

        const double energy = sum + compensation;
        return std::isfinite (energy) && energy > 0.0 ? energy : 0.0;
    }
}

//==============================================================================
double ThirdOctaveFilterBank::nominalCentreHz (int band) noexcept
{
    return 1000.0 * std::pow (10.0, (band - referenceBand) / 10.0);
}

double ThirdOctaveFilterBank::nominalLowerEdgeHz (int band) noexcept
{
    return nominalCentreHz (band) * lowerEdgeRatio;
}

double ThirdOctaveFilterBank::nominalUpperEdgeHz (int band) noexcept
{
    return nominalCentreHz (band) * upperEdgeRatio;
}

bool ThirdOctaveFilterBank::designBand (double fs, double centreHz, double lowerEdgeHz, double upperEdgeHz,
                                        BandDesign& out) noexcept
{
    out = {};
    if (! (lowerEdgeHz > 0.0 && upperEdgeHz > lowerEdgeHz && upperEdgeHz < fs / 2.0))
        return false;

    // Pre-warped analog edges, so that the bilinear transform puts them where they belong.
    const double omegaLow = std::tan (pi * lowerEdgeHz / fs);
    const double omegaHigh = std::tan (pi * upperEdgeHz / fs);
    const double omegaCentre = std::sqrt (omegaLow * omegaHigh);
    const double bandwidth = omegaHigh - omegaLow;
    if (! std::isfinite (omegaCentre) || ! std::isfinite (bandwidth) || ! (bandwidth > 0.0))
        return false;

    // Low-pass to band-pass: each prototype pole p gives the roots of s² − p·B·s + Ω0².
    // One pole of every conjugate pair is kept; its partner is implied by the section.
    std::array<Complex, sectionCount> poles {};
    int poleCount = 0;
    for (int m = 0; m < sectionCount; ++m)
    {
        const Complex p = std::polar (1.0, pi * (2 * m + 7) / 12.0); // left half-plane Butterworth poles
        const Complex q = p * (bandwidth / 2.0);
        const Complex r = std::sqrt (q * q - omegaCentre * omegaCentre);
        for (const Complex candidate : { q + r, q - r })
            if (candidate.imag() > 0.0)
            {
                if (poleCount < sectionCount)
                    poles[(size_t) poleCount] = candidate;
                ++poleCount;
            }
    }
    if (poleCount != sectionCount)
        return false;

    const auto digitalAngle = [] (Complex s) { return std::arg ((1.0 + s) / (1.0 - s)); };
    std::stable_sort (poles.begin(), poles.end(),
                      [&] (Complex x, Complex y) { return digitalAngle (x) < digitalAngle (y); });

    // Every section is normalised at the nominal centre (not the pre-warped one), so the
    // cascade passes a sine at the band's centre frequency with unit gain.
    const double omegaNominal = 2.0 * pi * centreHz / fs;
    const Complex e1 = std::polar (1.0, -omegaNominal);
    const Complex e2 = std::polar (1.0, -2.0 * omegaNominal);

    for (int s = 0; s < sectionCount; ++s)
    {
        const Complex pole = poles[(size_t) s];
        if (! (pole.real() < 0.0))
            return false;

        const Complex z = (1.0 + pole) / (1.0 - pole);
        const double denominator = std::norm (1.0 - pole);
        out.a1[(size_t) s] = -2.0 * (1.0 - std::norm (pole)) / denominator;
        out.a2[(size_t) s] = std::norm (1.0 + pole) / denominator;

        const Complex response = (1.0 - e2) / ((1.0 - z * e1) * (1.0 - std::conj (z) * e1));
        const double magnitude = std::abs (response);
        if (! (magnitude > 0.0 && std::isfinite (magnitude)))
            return false;
        out.gain[(size_t) s] = 1.0 / magnitude;
        out.maxPoleRadius = std::max (out.maxPoleRadius, std::abs (z));
    }
    if (! (out.maxPoleRadius < 1.0))
        return false;

    out.gramianNorm = observabilityGramianNorm (out);
    if (! (out.gramianNorm > 0.0))
        return false;

    const double energy = impulseResponseEnergy (out);
    if (! (energy > 0.0))
        return false;

    // For white noise of one-sided density N0 the output power is N0 · ENBW (the peak gain
    // is 1); the calibration makes it N0 · (hi − lo), as for an ideal band.
    const double equivalentNoiseBandwidth = energy * fs / 2.0;
    out.bandGain = (upperEdgeHz - lowerEdgeHz) / equivalentNoiseBandwidth;
    return std::isfinite (out.bandGain) && out.bandGain > 0.0;
}

//==============================================================================
void ThirdOctaveFilterBank::clearDesign() noexcept
{
    prepared = false;
    sampleRate = 0.0;
    enabledCount = 0;
    decaySamples = 0;
    sectionGain = {};
    sectionA1 = {};
    sectionA2 = {};
    bandGain = {};
    gramianNorm = {};
    bandEnabled = {};
}

void ThirdOctaveFilterBank::design (double fs) noexcept
{
    clearDesign();
    sampleRate = fs;
    double maxRadius = 0.0;

    for (int k = 0; k < bandCount; ++k)
    {
        BandDesign d;
        if (! designBand (fs, nominalCentreHz (k), nominalLowerEdgeHz (k), nominalUpperEdgeHz (k), d))
            continue;

        for (int s = 0; s < sectionCount; ++s)
        {
            sectionGain[(size_t) s][(size_t) k] = d.gain[(size_t) s];
            sectionA1[(size_t) s][(size_t) k] = d.a1[(size_t) s];
            sectionA2[(size_t) s][(size_t) k] = d.a2[(size_t) s];
        }
        bandGain[(size_t) k] = d.bandGain;
        gramianNorm[(size_t) k] = d.gramianNorm;
        bandEnabled[(size_t) k] = true;
        ++enabledCount;
        maxRadius = std::max (maxRadius, d.maxPoleRadius);
    }

    if (enabledCount > 0 && maxRadius > 0.0)
    {
        // Samples over which the slowest pole's energy envelope r^(2n) falls by 600 dB,
        // rounded up to the next whole clean-up interval strictly above.
        const auto n = (std::int64_t) std::ceil (lnResidualEnergy / std::log (maxRadius * maxRadius));
        decaySamples = (n / cleanUpInterval + 1) * cleanUpInterval;
    }
    prepared = true;
}

void ThirdOctaveFilterBank::clearRunningState() noexcept
{
    state1 = {};
    state2 = {};
    bandOutput = {};
    sumSquares = {};
    nonFiniteInputs = 0;
    tickCount = 0;
}

//==============================================================================
namespace
{
    void tickBaseline (ThirdOctaveFilterBank& bank, double x) noexcept
    {
        bank.tickInline (x);
    }

    __attribute__ ((target ("avx2"))) void tickAvx2 (ThirdOctaveFilterBank& bank, double x) noexcept
    {
        bank.tickInline (x);
    }

    __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl"))) void tickAvx512 (ThirdOctaveFilterBank& bank, double x) noexcept
    {
        bank.tickInline (x);
    }
}

bool ThirdOctaveFilterBank::usesAvx2() noexcept
{
    return kestovar::dsp::InstructionSets::hasAvx2();
}

void ThirdOctaveFilterBank::tick (double x) noexcept
{
    switch (kestovar::dsp::InstructionSets::resolve (kestovar::dsp::InstructionSet::automatic))
    {
        case kestovar::dsp::InstructionSet::avx512:    tickAvx512 (*this, x); break;
        case kestovar::dsp::InstructionSet::avx2:      tickAvx2 (*this, x); break;
        case kestovar::dsp::InstructionSet::baseline:
        case kestovar::dsp::InstructionSet::automatic: tickBaseline (*this, x); break;
    }
}

void ThirdOctaveFilterBank::cleanUpSilentBands (int firstBand, int endBand) noexcept
{
    for (size_t k = (size_t) std::max (firstBand, 0); k < (size_t) std::min (endBand, bandCount); ++k)
    {
        bool silent = true;
        for (size_t s = 0; s < (size_t) sectionCount; ++s)
            silent = silent && std::abs (state1[s][k]) < silentStateLevel && std::abs (state2[s][k]) < silentStateLevel;

        if (silent)
            for (size_t s = 0; s < (size_t) sectionCount; ++s)
                state1[s][k] = state2[s][k] = 0.0;
    }
}

double ThirdOctaveFilterBank::stateEnergy (int band) const noexcept
{
    double e = 0.0;
    for (size_t s = 0; s < (size_t) sectionCount; ++s)
    {
        const double a = state1[s][(size_t) band], b = state2[s][(size_t) band];
        e += a * a + b * b;
    }
    return e;
}
