#pragma once

#include "ThirdOctaveFilterBank.h"

#include <array>
#include <cmath>
#include <cstdint>

/** Third-octave band energies of a stereo stream, one sample pair at a time, for five
    quantities: the mean of left and right, left, right, mid (L + R) / 2 and side (L − R) / 2.

    For each band and quantity it keeps the moment (an exponential average with a 150 ms
    time constant) and the programme (the energy summed since the programme began). Mid and
    side are formed from the two banks' signed band outputs, so they are exact band
    energies of the mid and side signals.

    Owned by one thread at a time: the audio thread for the live tracker, the analysis
    thread for a file. Its values leave only through ThirdOctaveSnapshot and the moment
    store builder. Holds no heap memory; processSample() allocates nothing, takes no lock
    and runs branch-free over the 31 bands. */
class ThirdOctaveStereoTracker
{
public:
    static constexpr int bandCount = ThirdOctaveFilterBank::bandCount;
    static constexpr int sourceCount = 5;

    /** The five quantities; indexes the rows of every 5 × 31 array of the snapshots and the
        moment store. */
    enum Source : int
    {
        lr = 0,    // mean of the left and right band energies
        left = 1,
        right = 2,
        mid = 3,   // band energy of (L + R) / 2
        side = 4   // band energy of (L − R) / 2
    };

    using BandValues = ThirdOctaveFilterBank::BandValues;

    /** Designs the filters for `sampleRate` (kept when the rate is the one already designed),
        then clears everything. Valid when the rate is finite and > 0 and `blockSize` ≥ 0;
        an invalid call leaves the tracker unprepared with every band disabled. Expensive
        when it designs: call it where the audio thread is not running. */
    void prepare (double sampleRate, int blockSize) noexcept;

    /** Takes one sample pair (pass the same sample twice for mono). A non-finite sample is
        counted per channel and measured as 0. Ignored when not prepared or after flush(). */
    void processSample (double leftSample, double rightSample) noexcept;

    /** processSample() for each of `numSamples` pairs, in order. */
    void processBlock (const float* leftSamples, const float* rightSamples, int numSamples) noexcept;

    /** processBlock() in the baseline instance when `avx2` is false, in the AVX2 instance
        (when the processor has it) otherwise; both give identical results. */
    template <typename Sample>
    void processBlockWith (const Sample* leftSamples, const Sample* rightSamples, int numSamples, bool avx2) noexcept;

    /** The loop of processBlockWith() for a prepared, unflushed tracker, for callers that
        compile it into their own instance. */
    template <typename Sample>
    [[gnu::always_inline]] inline void processInline (const Sample* leftSamples, const Sample* rightSamples, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            double leftSample = (double) leftSamples[i], rightSample = (double) rightSamples[i];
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
    }

    /** Clears all running values and keeps the design; a flushed tracker runs again. */
    void reset() noexcept;

    /** Clears the programme sums and counts only: the moments continue smoothly. */
    void restartProgramme() noexcept;

    /** After the last sample of a file: pushes zeros through the filters, in batches of
        256, until every band's remaining tail is negligible against its programme energy
        or the bank's decay bound is reached. Runs once; later samples are ignored. */
    void flush() noexcept;

    //==============================================================================
    ThirdOctaveFilterBank leftBank;
    ThirdOctaveFilterBank rightBank;

    BandValues leftOutput {};
    BandValues rightOutput {};
    BandValues midPower {};
    BandValues sidePower {};
    BandValues midSum {};
    BandValues sideSum {};
    BandValues leftAverage {};
    BandValues rightAverage {};
    BandValues midAverage {};
    BandValues sideAverage {};

    std::array<std::int64_t, bandCount> disabledBands {};
    int disabledCount = 0;

    double averageCoefficient = 0.0;

    std::uint64_t samplesProcessed = 0;
    std::uint64_t flushSamples = 0;
    std::uint64_t averageTickCount = 0;

    bool prepared = false;
    bool flushed = false;
    bool flushSettled = false;

private:
    // Averages below this are the decayed residue of a band gone silent (600 dB below full
    // scale): they are set to exactly zero before they become denormal.
    static constexpr double silentAverageLevel = 1.0e-60;

    [[gnu::always_inline]] inline void tickBanks (double leftSample, double rightSample) noexcept
    {
        if (leftBank.prepared)
        {
            leftBank.tickInline (leftSample);
            leftBank.writeSigned (leftOutput.data());
        }
        if (rightBank.prepared)
        {
            rightBank.tickInline (rightSample);
            rightBank.writeSigned (rightOutput.data());
        }

        // writeSigned marks bands without a filter with NaN; here they must add nothing.
        for (int i = 0; i < disabledCount; ++i)
        {
            const auto k = (std::size_t) disabledBands[(std::size_t) i];
            leftOutput[k] = rightOutput[k] = 0.0;
        }
    }

    [[gnu::always_inline]] inline void accumulateMidSide() noexcept
    {
        for (std::size_t k = 0; k < (std::size_t) bandCount; ++k)
        {
            const double m = (leftOutput[k] + rightOutput[k]) * 0.5;
            const double s = (leftOutput[k] - rightOutput[k]) * 0.5;
            midPower[k] = m * m;
            sidePower[k] = s * s;
            midSum[k] += midPower[k];
            sideSum[k] += sidePower[k];
        }
    }

    [[gnu::always_inline]] inline void updateAverages() noexcept
    {
        const double alpha = averageCoefficient;
        for (std::size_t k = 0; k < (std::size_t) bandCount; ++k)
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

    bool tailsSettled (const ThirdOctaveFilterBank& bank) const noexcept;
};
