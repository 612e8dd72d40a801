#pragma once

#include "InstructionSet.h"
#include "ThirdOctaveFilterBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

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

    /** processBlock() in the instance of `instructionSet` (see kestovar::dsp::InstructionSet);
        all give identical results. */
    template <typename Sample>
    void processBlockWith (const Sample* leftSamples, const Sample* rightSamples, int numSamples,
                           kestovar::dsp::InstructionSet instructionSet) noexcept;

    /** The loop of processBlockWith() for a prepared, unflushed tracker, for callers that
        compile it into their own instance. */
    template <typename Sample>
    [[gnu::always_inline]] inline void processInline (const Sample* leftSamples, const Sample* rightSamples, int numSamples) noexcept
    {
        // Runs that end where a clean-up is due go section by section through both banks;
        // short ones sample by sample. Both give the same results.
        for (int done = 0; done < numSamples;)
        {
            const int run = std::min (numSamples - done, samplesToNextCleanUp());
            if (run >= shortestBlockRun)
                processRun (leftSamples + done, rightSamples + done, run);
            else
                for (int i = done; i < done + run; ++i)
                    processOne ((double) leftSamples[i], (double) rightSamples[i]);
            done += run;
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

    // Samples of one section-by-section run, at most and at least.
    static constexpr int longestBlockRun = 64;
    static constexpr int shortestBlockRun = 8;

    /** All ones for a band with a filter, zero for one without, per bank; set by prepare(). */
    std::array<std::uint64_t, bandCount> leftEnabledBits {}, rightEnabledBits {};

    /** Working arrays of a run: each sample spread over the lanes, then its band outputs. */
    alignas (64) std::array<ThirdOctaveFilterBank::LaneValues, longestBlockRun> runLeft {};
    alignas (64) std::array<ThirdOctaveFilterBank::LaneValues, longestBlockRun> runRight {};

    int samplesToNextCleanUp() const noexcept
    {
        constexpr auto interval = (std::uint64_t) ThirdOctaveFilterBank::cleanUpInterval;
        const auto leftTicks = interval - leftBank.tickCount % interval;
        const auto rightTicks = interval - rightBank.tickCount % interval;
        const auto averageTicks = interval - averageTickCount % interval;
        return (int) std::min ({ leftTicks, rightTicks, averageTicks, (std::uint64_t) longestBlockRun });
    }

    [[gnu::always_inline]] inline static double finiteOrCounted (double x, std::uint64_t& nonFiniteInputs) noexcept
    {
        if (std::isfinite (x))
            return x;
        ++nonFiniteInputs;
        return 0.0;
    }

    [[gnu::always_inline]] inline void processOne (double leftSample, double rightSample) noexcept
    {
        leftSample = finiteOrCounted (leftSample, leftBank.nonFiniteInputs);
        rightSample = finiteOrCounted (rightSample, rightBank.nonFiniteInputs);
        tickBanks (leftSample, rightSample);
        ++samplesProcessed;
        accumulateMidSide();
        updateAverages();
    }

    /** processOne() for `count` samples that end at or before the next clean-up. */
    template <typename Sample>
    [[gnu::always_inline]] inline void processRun (const Sample* leftSamples, const Sample* rightSamples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            runLeft[(std::size_t) i].fill (finiteOrCounted ((double) leftSamples[i], leftBank.nonFiniteInputs));
            runRight[(std::size_t) i].fill (finiteOrCounted ((double) rightSamples[i], rightBank.nonFiniteInputs));
        }
        ThirdOctaveFilterBank::tickRunInline (leftBank, runLeft.data(), rightBank, runRight.data(), count);

        for (int i = 0; i < count; ++i)
        {
            // writeSigned() and the zeroing of bands without a filter in one step: a band's
            // output bits are kept or cleared to +0.
            const auto& l = runLeft[(std::size_t) i];
            const auto& r = runRight[(std::size_t) i];
            for (std::size_t k = 0; k < (std::size_t) bandCount; ++k)
            {
                std::uint64_t leftBits, rightBits;
                std::memcpy (&leftBits, &l[k], sizeof (leftBits));
                std::memcpy (&rightBits, &r[k], sizeof (rightBits));
                leftBits &= leftEnabledBits[k];
                rightBits &= rightEnabledBits[k];
                std::memcpy (&leftOutput[k], &leftBits, sizeof (leftBits));
                std::memcpy (&rightOutput[k], &rightBits, sizeof (rightBits));
            }
            ++samplesProcessed;
            accumulateMidSide();
            updateAverages();
        }
    }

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
