/*
 * Estimates the slowly varying offset of a stereo signal by running each channel through a chain
 * of moving averages, each fed by the averages of the one before. The delay lines, sums, counts
 * and write positions persist between calls, so a signal may arrive in pieces of differing size,
 * and through either the single-sample or the block path. The block path works stage by stage
 * instead of sample by sample, splitting each stage into a sequential summing pass and a separate
 * division pass.
 */
#include "SustainedDcFilter.h"
#include "InstructionSet.h"

#include <algorithm>
#include <cmath>

namespace kestovar::dsp
{

void SustainedDcFilter::prepare (double windowSeconds, double sampleRate)
{
    const bool on = std::isfinite (windowSeconds) && windowSeconds > 0.0 && std::isfinite (sampleRate) && sampleRate > 0.0;
    // A 0.3 s window at 48000 Hz gives 0.3 · 48000 / 3 = 4800 samples per stage; the lower bound
    // of 1 keeps a very short window from rounding to 0, which means off.
    sustainedDcLength = on ? std::max<std::int64_t> (1, std::llround (windowSeconds * sampleRate / 3.0)) : 0;

    for (auto& channel : lines)
        for (auto& line : channel)
        {
            line.delay.assign ((size_t) sustainedDcLength, 0.0);
            line.sum = 0.0;
            line.nonZero = 0;
            line.writeIndex = 0;
        }
}

double SustainedDcFilter::push (int channel, double x) noexcept
{
    if (sustainedDcLength == 0)
        return 0.0;

    const double length = (double) sustainedDcLength;
    double v = x;
    for (auto& line : lines[(size_t) channel])
    {
        // The slot about to be overwritten holds the value from N samples ago, so it must leave
        // the count and the sum before the new value goes in. With N = 4 and a cleared line, a
        // steady input of 1.0 gives first-stage averages of 0.25, 0.5, 0.75 and then 1.0.
        double& slot = line.delay[(size_t) line.writeIndex];
        if (slot != 0.0)
            --line.nonZero;
        line.sum -= slot;

        slot = v;
        if (v != 0.0)
            ++line.nonZero;
        line.sum += v;
        if (++line.writeIndex == sustainedDcLength)
            line.writeIndex = 0;

        if (line.nonZero == 0)
        {
            line.sum = 0.0;
            v = 0.0;
        }
        else
        {
            v = line.sum / length;
            // Flushing here makes tiny averages enter the next stage as exact zeros, so that
            // stage's non-zero count can fall to 0 as well.
            if (std::abs (v) < 1.0e-20)
                v = 0.0;
        }
    }
    return v;
}

void SustainedDcFilter::runStage (Line& a, Line& b, double* valuesA, double* valuesB, int numSamples, std::int64_t length) noexcept
{
    // push()'s updates of one stage for both channels, the running values in locals. Each
    // value is replaced by the line's sum after it (exactly 0 once the line holds only
    // zeros); the caller divides.
    double sumA = a.sum, sumB = b.sum;
    std::int64_t nonZeroA = a.nonZero, nonZeroB = b.nonZero;
    std::int64_t writeA = a.writeIndex, writeB = b.writeIndex;
    double* delayA = a.delay.data();
    double* delayB = b.delay.data();

    for (int i = 0; i < numSamples;)
    {
        // Up to the next wrap of either delay line.
        const int segment = (int) std::min<std::int64_t> (numSamples - i, std::min (length - writeA, length - writeB));
        double* slotsA = delayA + writeA;
        double* slotsB = delayB + writeB;
        for (int j = 0; j < segment; ++j)
        {
            const double vA = valuesA[i + j];
            const double oldA = slotsA[j];
            nonZeroA += (vA != 0.0 ? 1 : 0) - (oldA != 0.0 ? 1 : 0);
            // Subtract first, then add: regrouping this would round differently from push().
            sumA = (sumA - oldA) + vA;
            slotsA[j] = vA;
            if (nonZeroA == 0)
                sumA = 0.0;
            valuesA[i + j] = sumA;

            const double vB = valuesB[i + j];
            const double oldB = slotsB[j];
            nonZeroB += (vB != 0.0 ? 1 : 0) - (oldB != 0.0 ? 1 : 0);
            sumB = (sumB - oldB) + vB;
            slotsB[j] = vB;
            if (nonZeroB == 0)
                sumB = 0.0;
            valuesB[i + j] = sumB;
        }
        i += segment;
        writeA += segment;
        writeB += segment;
        if (writeA == length)
            writeA = 0;
        if (writeB == length)
            writeB = 0;
    }

    a.sum = sumA;
    b.sum = sumB;
    a.nonZero = nonZeroA;
    b.nonZero = nonZeroB;
    a.writeIndex = writeA;
    b.writeIndex = writeB;
}

namespace
{
    /** push()'s output of each sum: the sum over the line's length, and 0 below 1e-20. A
        sum of exactly 0 (a line of zeros) divides to the 0 push() sets. Divisions round
        alike in every instance. */
    [[gnu::always_inline]] inline void divideSums (double* values, int count, double length) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const double v = values[i] / length;
            values[i] = std::abs (v) < 1.0e-20 ? 0.0 : v;
        }
    }

    void divideSumsBaseline (double* values, int count, double length) noexcept
    {
        divideSums (values, count, length);
    }

    __attribute__ ((target ("avx2,avx512f,avx512dq,avx512vl"))) void divideSumsAvx512 (double* values, int count, double length) noexcept
    {
        divideSums (values, count, length);
    }
}

void SustainedDcFilter::processBlock (const float* left, const float* right, double* outLeft, double* outRight, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    // This return must precede runStage(), where a length of 0 would make every segment empty and
    // its loop endless.
    if (sustainedDcLength == 0)
    {
        std::fill (outLeft, outLeft + numSamples, 0.0);
        std::fill (outRight, outRight + numSamples, 0.0);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        outLeft[i] = (double) left[i];
        outRight[i] = (double) right[i];
    }

    const double length = (double) sustainedDcLength;
    // The AVX-512 variant may run only where the processor supports it, hence the runtime check.
    const bool wide = InstructionSets::hasAvx512();
    for (int stage = 0; stage < stageCount; ++stage)
    {
        runStage (lines[0][(size_t) stage], lines[1][(size_t) stage], outLeft, outRight, numSamples, sustainedDcLength);
        // The sums must become averages before the next stage reads them, since the output buffers
        // carry the values from stage to stage.
        for (double* values : { outLeft, outRight })
        {
            if (wide)
                divideSumsAvx512 (values, numSamples, length);
            else
                divideSumsBaseline (values, numSamples, length);
        }
    }
}

} // namespace kestovar::dsp
