#include "ThirdOctaveStereoTracker.h"

#include <cmath>
#include <cstring>
#include <type_traits>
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

    // Negated once here, so that the vector instances take −a2 y − g v in one subtraction.
    for (size_t s = 0; s < (size_t) ThirdOctaveFilterBank::sectionCount; ++s)
        for (size_t k = 0; k < (size_t) laneCount; ++k)
            negatedA2[s][k] = -leftBank.sectionA2[s][k];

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

//==============================================================================
namespace
{
    typedef double TwoLanes __attribute__ ((vector_size (2 * sizeof (double))));
    typedef double FourLanes __attribute__ ((vector_size (4 * sizeof (double))));

    /** `Width` doubles in one vector register. The operators of the vector type are the
        IEEE operations of each lane (never fused: this file is compiled without contraction),
        so the instances differ only in how many bands one instruction carries. */
    template <int Width>
    struct RegisterLanes
    {
        static_assert (Width == 2 || Width == 4);
        using Vector = std::conditional_t<Width == 2, TwoLanes, FourLanes>;

        [[gnu::always_inline]] static inline Vector load (const double* p) noexcept
        {
            Vector v;
            std::memcpy (&v, p, sizeof (v));
            return v;
        }

        [[gnu::always_inline]] static inline void store (double* p, Vector v) noexcept { std::memcpy (p, &v, sizeof (v)); }

        /** Makes the compiler hold a loaded value in a register for its uses, instead of
            reading it again from memory for each. */
        [[gnu::always_inline]] static inline void keepInRegister (Vector& v) noexcept { asm ("" : "+x"(v)); }

        /** The value in every lane, bits unchanged (no arithmetic that could turn −0 into +0). */
        [[gnu::always_inline]] static inline Vector spread (double x) noexcept
        {
            if constexpr (Width == 2)
                return Vector { x, x };
            else
                return Vector { x, x, x, x };
        }

        /** The first `count` lanes from p (the per-band arrays have no idle lane), the rest 0. */
        [[gnu::always_inline]] static inline Vector loadBands (const double* p, int count) noexcept
        {
            if (count == Width)
                return load (p);
            Vector v {};
            for (int i = 0; i < Width; ++i)
                if (i < count)
                    v[i] = p[i];
            return v;
        }

        [[gnu::always_inline]] static inline void storeBands (double* p, Vector v, int count) noexcept
        {
            if (count == Width)
                return store (p, v);
            for (int i = 0; i < Width; ++i)
                if (i < count)
                    p[i] = v[i];
        }
    };

    /** One section of tick() on one register of lanes: y = g v + s1, s1 = s2 − a1 y,
        s2 = −g v − a2 y, and v becomes y. The last step is taken as (−a2) y − g v: negating
        a factor negates a product exactly, and x − z is x + (−z), whose terms commute, so it
        is the same number, sign of zero included, one instruction shorter. */
    template <typename Vector>
    [[gnu::always_inline]] inline void runSection (Vector g, Vector a1, Vector negatedA2, Vector& v, Vector& state1, Vector& state2) noexcept
    {
        const Vector gv = g * v;
        const Vector y = gv + state1;
        state1 = state2 - a1 * y;
        state2 = negatedA2 * y - gv;
        v = y;
    }

    /** Half of a cascade for one register of lanes (first..first + Width − 1) of both banks,
        sample after sample of a run: sections FirstSection..FirstSection + 2 of tick(), with
        their twelve states in registers for the whole run. The two banks share one design
        (`design`, with its a2 negated in `negatedA2`), so each coefficient is read once for
        both. Each sample's register of input comes from `inA` and `inB`, and its output goes
        to `outA` and `outB` (which may be the same arrays). The two channels' three sections
        are six independent recurrences, and a sample passes through only three sections, so
        the work of neighbouring samples overlaps within the processor's window. */
    template <int Width, std::size_t FirstSection>
    [[gnu::always_inline]] inline void runHalfCascade (const ThirdOctaveFilterBank& design,
                                                       const ThirdOctaveFilterBank::SectionValues& negatedA2,
                                                       ThirdOctaveFilterBank& bankA, const double* inA, double* outA,
                                                       ThirdOctaveFilterBank& bankB, const double* inB, double* outB,
                                                       std::size_t first, int count) noexcept
    {
        using Lanes = RegisterLanes<Width>;
        using Vector = typename Lanes::Vector;
        constexpr std::size_t sections = ThirdOctaveFilterBank::sectionCount / 2;

        Vector state1A[sections], state2A[sections], state1B[sections], state2B[sections];
        for (std::size_t s = 0; s < sections; ++s)
        {
            state1A[s] = Lanes::load (&bankA.state1[FirstSection + s][first]);
            state2A[s] = Lanes::load (&bankA.state2[FirstSection + s][first]);
            state1B[s] = Lanes::load (&bankB.state1[FirstSection + s][first]);
            state2B[s] = Lanes::load (&bankB.state2[FirstSection + s][first]);
        }

        for (int i = 0; i < count; ++i)
        {
            const auto at = (std::size_t) i * Width;
            Vector vA = Lanes::load (inA + at);
            Vector vB = Lanes::load (inB + at);
#pragma GCC unroll 3
            for (std::size_t s = 0; s < sections; ++s)
            {
                const auto section = FirstSection + s;
                Vector g = Lanes::load (&design.sectionGain[section][first]);
                Lanes::keepInRegister (g);
                const Vector a1 = Lanes::load (&design.sectionA1[section][first]);
                const Vector minusA2 = Lanes::load (&negatedA2[section][first]);
                runSection (g, a1, minusA2, vA, state1A[s], state2A[s]);
                runSection (g, a1, minusA2, vB, state1B[s], state2B[s]);
            }
            Lanes::store (outA + at, vA);
            Lanes::store (outB + at, vB);
        }

        for (std::size_t s = 0; s < sections; ++s)
        {
            Lanes::store (&bankA.state1[FirstSection + s][first], state1A[s]);
            Lanes::store (&bankA.state2[FirstSection + s][first], state2A[s]);
            Lanes::store (&bankB.state1[FirstSection + s][first], state1B[s]);
            Lanes::store (&bankB.state2[FirstSection + s][first], state2B[s]);
        }
    }
}

template <int VectorWidth, typename Sample>
[[gnu::always_inline]] inline void ThirdOctaveStereoTracker::processRegisterRun (const Sample* leftSamples, const Sample* rightSamples,
                                                                                 int count, int firstLane, int endLane) noexcept
{
    using Lanes = RegisterLanes<VectorWidth>;
    using Vector = typename Lanes::Vector;
    constexpr std::size_t width = VectorWidth;

    // The samples as doubles, a non-finite one counted and measured as 0, each spread over
    // a register's lanes once for all the registers.
    double* const leftInput = registerRunInput[0].data();
    double* const rightInput = registerRunInput[1].data();
    std::uint64_t leftNonFinite = 0, rightNonFinite = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto l = (double) leftSamples[i];
        const auto r = (double) rightSamples[i];
        const bool leftFinite = std::isfinite (l);
        const bool rightFinite = std::isfinite (r);
        Lanes::store (leftInput + (std::size_t) i * width, Lanes::spread (leftFinite ? l : 0.0));
        Lanes::store (rightInput + (std::size_t) i * width, Lanes::spread (rightFinite ? r : 0.0));
        leftNonFinite += leftFinite ? 0 : 1;
        rightNonFinite += rightFinite ? 0 : 1;
    }
    leftBank.nonFiniteInputs += leftNonFinite;
    rightBank.nonFiniteInputs += rightNonFinite;

    double* const leftOut = registerRunOutput[0].data();
    double* const rightOut = registerRunOutput[1].data();
    const Vector alpha = Lanes::spread (averageCoefficient);
    const Vector half = Lanes::spread (0.5);

    for (auto first = (std::size_t) firstLane; first < (std::size_t) endLane; first += width)
    {
        runHalfCascade<VectorWidth, 0> (leftBank, negatedA2, leftBank, leftInput, leftOut, rightBank, rightInput, rightOut, first, count);
        runHalfCascade<VectorWidth, 3> (leftBank, negatedA2, leftBank, leftOut, leftOut, rightBank, rightOut, rightOut, first, count);

        // The bands' energies, sample after sample. A band without a filter has zero
        // coefficients and puts out ±0; its squares are +0 either way, so only the outputs
        // kept below are cleared of the sign.
        const int bands = std::min ((int) width, bandCount - (int) first);
        Vector leftSum = Lanes::loadBands (&leftBank.sumSquares[first], bands);
        Vector rightSum = Lanes::loadBands (&rightBank.sumSquares[first], bands);
        Vector midTotal = Lanes::loadBands (&midSum[first], bands);
        Vector sideTotal = Lanes::loadBands (&sideSum[first], bands);
        Vector leftMean = Lanes::loadBands (&leftAverage[first], bands);
        Vector rightMean = Lanes::loadBands (&rightAverage[first], bands);
        Vector midMean = Lanes::loadBands (&midAverage[first], bands);
        Vector sideMean = Lanes::loadBands (&sideAverage[first], bands);
        Vector l {}, r {}, midSquare {}, sideSquare {};

        for (int i = 0; i < count; ++i)
        {
            l = Lanes::load (leftOut + (std::size_t) i * width);
            r = Lanes::load (rightOut + (std::size_t) i * width);
            const Vector leftSquare = l * l;
            const Vector rightSquare = r * r;
            const Vector m = (l + r) * half;
            const Vector sd = (l - r) * half;
            midSquare = m * m;
            sideSquare = sd * sd;
            leftSum = leftSum + leftSquare;
            rightSum = rightSum + rightSquare;
            midTotal = midTotal + midSquare;
            sideTotal = sideTotal + sideSquare;
            leftMean = leftMean + (leftSquare - leftMean) * alpha;
            rightMean = rightMean + (rightSquare - rightMean) * alpha;
            midMean = midMean + (midSquare - midMean) * alpha;
            sideMean = sideMean + (sideSquare - sideMean) * alpha;
        }

        Lanes::storeBands (&leftBank.sumSquares[first], leftSum, bands);
        Lanes::storeBands (&rightBank.sumSquares[first], rightSum, bands);
        Lanes::storeBands (&midSum[first], midTotal, bands);
        Lanes::storeBands (&sideSum[first], sideTotal, bands);
        Lanes::storeBands (&leftAverage[first], leftMean, bands);
        Lanes::storeBands (&rightAverage[first], rightMean, bands);
        Lanes::storeBands (&midAverage[first], midMean, bands);
        Lanes::storeBands (&sideAverage[first], sideMean, bands);
        Lanes::storeBands (&leftBank.bandOutput[first], l, bands);
        Lanes::storeBands (&rightBank.bandOutput[first], r, bands);
        Lanes::storeBands (&midPower[first], midSquare, bands);
        Lanes::storeBands (&sidePower[first], sideSquare, bands);
        for (int b = 0; b < bands; ++b)
        {
            // writeSigned() and the zeroing of bands without a filter in one step.
            const auto k = first + (std::size_t) b;
            std::uint64_t leftBits, rightBits;
            std::memcpy (&leftBits, &leftBank.bandOutput[k], sizeof (leftBits));
            std::memcpy (&rightBits, &rightBank.bandOutput[k], sizeof (rightBits));
            leftBits &= leftEnabledBits[k];
            rightBits &= rightEnabledBits[k];
            std::memcpy (&leftOutput[k], &leftBits, sizeof (leftBits));
            std::memcpy (&rightOutput[k], &rightBits, sizeof (rightBits));
        }
    }

    const int endBand = std::min (endLane, bandCount);
    for (auto* bank : { &leftBank, &rightBank })
    {
        bank->tickCount += (std::uint64_t) count;
        if (bank->tickCount % ThirdOctaveFilterBank::cleanUpInterval == 0)
            bank->cleanUpSilentBands (firstLane, endBand);
    }
    samplesProcessed += (std::uint64_t) count;
    averageTickCount += (std::uint64_t) count;
    if (averageTickCount % ThirdOctaveFilterBank::cleanUpInterval == 0)
        for (auto* averages : { &leftAverage, &rightAverage, &midAverage, &sideAverage })
            for (auto k = (std::size_t) firstLane; k < (std::size_t) endBand; ++k)
                if (std::abs ((*averages)[k]) < silentAverageLevel)
                    (*averages)[k] = 0.0;
}

template <int VectorWidth, typename Sample>
[[gnu::always_inline]] inline void ThirdOctaveStereoTracker::processInRegisters (const Sample* leftSamples, const Sample* rightSamples,
                                                                                 int numSamples) noexcept
{
    const int firstLane = bandGroup == BandGroup::high ? lowBandCount : 0;
    const int endLane = bandGroup == BandGroup::low ? lowBandCount : laneCount;
    for (int done = 0; done < numSamples;)
    {
        const int run = std::min (numSamples - done, samplesToNextCleanUp (longestRegisterRun));
        if (run >= shortestBlockRun)
            processRegisterRun<VectorWidth> (leftSamples + done, rightSamples + done, run, firstLane, endLane);
        else
            switch (bandGroup)
            {
                case BandGroup::low:  processSamplesOneByOne<Sample, 0, lowBandCount> (leftSamples + done, rightSamples + done, run); break;
                case BandGroup::high: processSamplesOneByOne<Sample, lowBandCount, laneCount> (leftSamples + done, rightSamples + done, run); break;
                case BandGroup::all:  processSamplesOneByOne<Sample, 0, laneCount> (leftSamples + done, rightSamples + done, run); break;
            }
        done += run;
    }
}

namespace
{
    template <typename Sample>
    void processBaseline (ThirdOctaveStereoTracker& t, const Sample* l, const Sample* r, int n) noexcept
    {
        t.processInRegisters<2> (l, r, n);
    }

    template <typename Sample>
    __attribute__ ((target ("avx2"))) void processAvx2 (ThirdOctaveStereoTracker& t, const Sample* l, const Sample* r, int n) noexcept
    {
        t.processInRegisters<4> (l, r, n);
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
