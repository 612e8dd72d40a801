#include "ThirdOctaveStereoTracker.h"

#include <cmath>

namespace
{
    constexpr double averageTimeConstantSeconds = 0.15;

    // Averages below this are the decayed residue of a band gone silent (600 dB below full
    // scale): they are set to exactly zero before they become denormal.
    constexpr double silentAverageLevel = 1.0e-60;

    // A tail counts as drained when the energy it can still deliver is at most this
    // fraction of the band's programme energy (−90 dB).
    constexpr double settledTailFraction = 1.0e-9;

    constexpr int drainBatch = ThirdOctaveFilterBank::cleanUpInterval;

    bool isValidRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }
}

void ThirdOctaveStereoTracker::prepare (double sampleRate, int blockSize) noexcept
{
    const bool valid = isValidRate (sampleRate) && blockSize >= 0;

    // The design is costly at high rates; a restart at the rate already designed keeps it.
    const bool keepDesign = valid && leftBank.prepared && leftBank.sampleRate == sampleRate;
    if (! keepDesign)
    {
        leftBank.clearDesign();
        if (valid)
            leftBank.design (sampleRate);
    }

    leftBank.clearRunningState();
    rightBank = leftBank;

    prepared = valid;
    averageCoefficient = valid ? -std::expm1 (-1.0 / (averageTimeConstantSeconds * sampleRate)) : 0.0;

    disabledBands = {};
    disabledCount = 0;
    for (int k = 0; k < bandCount; ++k)
        if (! leftBank.bandEnabled[(size_t) k])
            disabledBands[(size_t) disabledCount++] = k;

    reset();
}

void ThirdOctaveStereoTracker::reset() noexcept
{
    leftBank.clearRunningState();
    rightBank.clearRunningState();
    leftOutput = {};
    rightOutput = {};
    midPower = {};
    sidePower = {};
    midSum = {};
    sideSum = {};
    leftAverage = {};
    rightAverage = {};
    midAverage = {};
    sideAverage = {};
    samplesProcessed = 0;
    flushSamples = 0;
    averageTickCount = 0;
    flushed = false;
    flushSettled = false;
}

void ThirdOctaveStereoTracker::restartProgramme() noexcept
{
    for (auto* bank : { &leftBank, &rightBank })
    {
        bank->sumSquares = {};
        bank->nonFiniteInputs = 0;
    }
    midSum = {};
    sideSum = {};
    samplesProcessed = 0;
    flushSamples = 0;
}

//==============================================================================
void ThirdOctaveStereoTracker::processSample (double leftSample, double rightSample) noexcept
{
    if (! prepared || flushed)
        return;

    if (! std::isfinite (leftSample))
    {
        ++leftBank.nonFiniteInputs;
        leftSample = 0.0;
    }
    if (! std::isfinite (rightSample))
    {
        ++rightBank.nonFiniteInputs;
        rightSample = 0.0;
    }

    tickBanks (leftSample, rightSample);
    ++samplesProcessed;
    accumulateMidSide();
    updateAverages();
}

void ThirdOctaveStereoTracker::tickBanks (double leftSample, double rightSample) noexcept
{
    if (leftBank.prepared)
    {
        leftBank.tick (leftSample);
        leftBank.writeSigned (leftOutput.data());
    }
    if (rightBank.prepared)
    {
        rightBank.tick (rightSample);
        rightBank.writeSigned (rightOutput.data());
    }

    // writeSigned marks bands without a filter with NaN; here they must add nothing.
    for (int i = 0; i < disabledCount; ++i)
    {
        const auto k = (size_t) disabledBands[(size_t) i];
        leftOutput[k] = rightOutput[k] = 0.0;
    }
}

void ThirdOctaveStereoTracker::accumulateMidSide() noexcept
{
    for (size_t k = 0; k < (size_t) bandCount; ++k)
    {
        const double m = (leftOutput[k] + rightOutput[k]) * 0.5;
        const double s = (leftOutput[k] - rightOutput[k]) * 0.5;
        midPower[k] = m * m;
        sidePower[k] = s * s;
        midSum[k] += midPower[k];
        sideSum[k] += sidePower[k];
    }
}

void ThirdOctaveStereoTracker::updateAverages() noexcept
{
    const double alpha = averageCoefficient;
    for (size_t k = 0; k < (size_t) bandCount; ++k)
    {
        const double l = leftOutput[k], r = rightOutput[k];
        leftAverage[k] += (l * l - leftAverage[k]) * alpha;
        rightAverage[k] += (r * r - rightAverage[k]) * alpha;
        midAverage[k] += (midPower[k] - midAverage[k]) * alpha;
        sideAverage[k] += (sidePower[k] - sideAverage[k]) * alpha;
    }

    if (++averageTickCount % ThirdOctaveFilterBank::cleanUpInterval != 0)
        return;

    for (auto* averages : { &leftAverage, &rightAverage, &midAverage, &sideAverage })
        for (auto& v : *averages)
            if (std::abs (v) < silentAverageLevel)
                v = 0.0;
}

//==============================================================================
bool ThirdOctaveStereoTracker::tailsSettled (const ThirdOctaveFilterBank& bank) const noexcept
{
    for (int k = 0; k < bandCount; ++k)
    {
        if (! leftBank.bandEnabled[(size_t) k])
            continue;

        const double held = bank.stateEnergy (k);
        if (held != 0.0 && held * bank.gramianNorm[(size_t) k] > settledTailFraction * bank.sumSquares[(size_t) k])
            return false;
    }
    return true;
}

void ThirdOctaveStereoTracker::flush() noexcept
{
    if (! prepared || flushed)
        return;

    flushed = true;
    const std::int64_t bound = leftBank.decaySamples;

    // The settle test comes first, so filters that are already silent drain nothing.
    for (std::int64_t drained = 0;; drained += drainBatch)
    {
        if (tailsSettled (leftBank) && tailsSettled (rightBank))
        {
            flushSettled = true;
            return;
        }
        if (drained >= bound)
        {
            flushSettled = false;
            return;
        }

        // The tail belongs to the programme's energy, but not to its sample count or to
        // the moments, which end with the file.
        for (int i = 0; i < drainBatch; ++i)
        {
            tickBanks (0.0, 0.0);
            ++flushSamples;
            accumulateMidSide();
        }
    }
}
