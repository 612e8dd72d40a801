#include "ThirdOctaveStereoTracker.h"

#include <cmath>
#include <utility>

namespace
{
    constexpr double averageTimeConstantSeconds = 0.15;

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
    {
        if (! leftBank.bandEnabled[(size_t) k])
            disabledBands[(size_t) disabledCount++] = k;
        leftEnabledBits[(size_t) k] = leftBank.bandEnabled[(size_t) k] ? ~std::uint64_t { 0 } : 0;
        rightEnabledBits[(size_t) k] = rightBank.bandEnabled[(size_t) k] ? ~std::uint64_t { 0 } : 0;
    }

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

bool ThirdOctaveStereoTracker::joinBandGroup (const ThirdOctaveStereoTracker& other) noexcept
{
    if (bandGroup == BandGroup::all || other.bandGroup == BandGroup::all || other.bandGroup == bandGroup
        || other.samplesProcessed != samplesProcessed || other.averageTickCount != averageTickCount
        || other.leftBank.tickCount != leftBank.tickCount || other.rightBank.tickCount != rightBank.tickCount)
        return false;

    const int first = other.bandGroup == BandGroup::low ? 0 : lowBandCount;
    const int end = other.bandGroup == BandGroup::low ? lowBandCount : laneCount;
    for (auto [bank, from] : { std::pair { &leftBank, &other.leftBank }, std::pair { &rightBank, &other.rightBank } })
        for (int k = first; k < end; ++k)
        {
            const auto lane = (std::size_t) k;
            for (std::size_t s = 0; s < (std::size_t) ThirdOctaveFilterBank::sectionCount; ++s)
            {
                bank->state1[s][lane] = from->state1[s][lane];
                bank->state2[s][lane] = from->state2[s][lane];
            }
            if (k < bandCount)
            {
                bank->bandOutput[lane] = from->bandOutput[lane];
                bank->sumSquares[lane] = from->sumSquares[lane];
            }
        }

    for (int k = first; k < std::min (end, bandCount); ++k)
    {
        const auto band = (std::size_t) k;
        for (auto [to, from] : { std::pair { &leftOutput, &other.leftOutput }, std::pair { &rightOutput, &other.rightOutput },
                                 std::pair { &midPower, &other.midPower }, std::pair { &sidePower, &other.sidePower },
                                 std::pair { &midSum, &other.midSum }, std::pair { &sideSum, &other.sideSum },
                                 std::pair { &leftAverage, &other.leftAverage }, std::pair { &rightAverage, &other.rightAverage },
                                 std::pair { &midAverage, &other.midAverage }, std::pair { &sideAverage, &other.sideAverage } })
            (*to)[band] = (*from)[band];
    }

    bandGroup = BandGroup::all;
    return true;
}

//==============================================================================
void ThirdOctaveStereoTracker::processSample (double leftSample, double rightSample) noexcept
{
    processBlockWith (&leftSample, &rightSample, 1, kestovar::dsp::InstructionSet::automatic);
}

void ThirdOctaveStereoTracker::processBlock (const float* leftSamples, const float* rightSamples, int numSamples) noexcept
{
    processBlockWith (leftSamples, rightSamples, numSamples, kestovar::dsp::InstructionSet::automatic);
}

namespace
{
    template <typename Sample>
    void processBaseline (ThirdOctaveStereoTracker& t, const Sample* l, const Sample* r, int n) noexcept
    {
        t.processInline (l, r, n);
    }

    template <typename Sample>
    __attribute__ ((target ("avx2"))) void processAvx2 (ThirdOctaveStereoTracker& t, const Sample* l, const Sample* r, int n) noexcept
    {
        t.processInline (l, r, n);
    }

    template <typename Sample>
    __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl"))) void processAvx512 (ThirdOctaveStereoTracker& t, const Sample* l,
                                                                                    const Sample* r, int n) noexcept
    {
        t.processInline (l, r, n);
    }
}

template <typename Sample>
void ThirdOctaveStereoTracker::processBlockWith (const Sample* leftSamples, const Sample* rightSamples, int numSamples,
                                                 kestovar::dsp::InstructionSet instructionSet) noexcept
{
    using kestovar::dsp::InstructionSet;
    if (! prepared || flushed || numSamples <= 0)
        return;
    switch (kestovar::dsp::InstructionSets::resolve (instructionSet))
    {
        case InstructionSet::avx512:    processAvx512 (*this, leftSamples, rightSamples, numSamples); break;
        case InstructionSet::avx2:      processAvx2 (*this, leftSamples, rightSamples, numSamples); break;
        case InstructionSet::baseline:
        case InstructionSet::automatic: processBaseline (*this, leftSamples, rightSamples, numSamples); break;
    }
}

template void ThirdOctaveStereoTracker::processBlockWith<float> (const float*, const float*, int, kestovar::dsp::InstructionSet) noexcept;
template void ThirdOctaveStereoTracker::processBlockWith<double> (const double*, const double*, int, kestovar::dsp::InstructionSet) noexcept;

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
