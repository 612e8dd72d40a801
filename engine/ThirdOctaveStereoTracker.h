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
    static constexpr int laneCount = ThirdOctaveFilterBank::laneCount;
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
        compile it into their own instance; it measures the bands of the tracker's group.
        Both banks go section by section over runs of samples, sixteen lanes at a time:
        the shape for 32 vector registers (AVX-512). */
    template <typename Sample>
    [[gnu::always_inline]] inline void processInline (const Sample* leftSamples, const Sample* rightSamples, int numSamples) noexcept
    {
        switch (bandGroup)
        {
            case BandGroup::low:  processLanes<Sample, 0, lowBandCount> (leftSamples, rightSamples, numSamples); break;
            case BandGroup::high: processLanes<Sample, lowBandCount, laneCount> (leftSamples, rightSamples, numSamples); break;
            case BandGroup::all:  processLanes<Sample, 0, laneCount> (leftSamples, rightSamples, numSamples); break;
        }
    }

    /** processInline() shaped for sixteen vector registers of `VectorWidth` doubles (2 for
        the baseline's SSE2, 4 for AVX2). Over a run of samples, one register of bands of both
        channels goes through sections 0..2 and then through sections 3..5, each time with
        the twelve section states held in registers for the whole run; then the same bands'
        mid, side, sums and averages are taken over the run, and the next register of bands
        follows. Every band sees the operations of tick() and processSample() in the same
        order, so the results are the same bit for bit. Short runs go sample by sample.
        Defined in the .cpp, whose instances are its only callers. */
    template <int VectorWidth, typename Sample>
    void processInRegisters (const Sample* leftSamples, const Sample* rightSamples, int numSamples) noexcept;

    /** Which bands a tracker measures. A file analysis may measure the low and the high
        bands of one stream on two threads, with two trackers fed the same samples, and then
        join them: every band's values are the ones a tracker of all bands finds, bit for
        bit, since no band's arithmetic reads another band. */
    enum class BandGroup { all, low, high };

    /** Bands of the low group: 0..lowBandCount − 1 (a whole number of vector lanes). */
    static constexpr int lowBandCount = 16;

    /** Between blocks: from now on only the group's bands are measured; the others keep
        whatever they hold. The counters advance as usual. */
    void setBandGroup (BandGroup group) noexcept { bandGroup = group; }
    BandGroup getBandGroup() const noexcept { return bandGroup; }

    /** Joins a tracker of the other group that was prepared and fed exactly as this one:
        takes that group's bands from `other` (states, outputs, sums and averages) and
        measures all bands from then on. Does nothing for a tracker of all bands, or when the
        two have not counted the same samples (returns false then). */
    bool joinBandGroup (const ThirdOctaveStereoTracker& other) noexcept;

    BandGroup bandGroup = BandGroup::all;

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

    // Samples of one run of processInRegisters(), at most: its working arrays stay small
    // beside the coefficients in the first-level cache.
    static constexpr int longestRegisterRun = 128;
    static constexpr int widestRegister = 4;

    /** Working arrays of processInRegisters(), per channel: the run's samples, checked and
        spread over a register's lanes, then the outputs of one register of bands. */
    alignas (64) std::array<std::array<double, longestRegisterRun * widestRegister>, 2> registerRunInput {};
    alignas (64) std::array<std::array<double, longestRegisterRun * widestRegister>, 2> registerRunOutput {};

    template <int VectorWidth, typename Sample>
    void processRegisterRun (const Sample* leftSamples, const Sample* rightSamples, int count, int firstLane, int endLane) noexcept;

    /** −a2 of every section of the banks' design (the right bank's design is always the
        left's), for processInRegisters(); set by prepare(). */
    alignas (64) ThirdOctaveFilterBank::SectionValues negatedA2 {};

    /** All ones for a band with a filter, zero for one without, per bank; set by prepare(). */
    std::array<std::uint64_t, bandCount> leftEnabledBits {}, rightEnabledBits {};

    /** Working arrays of processInline()'s runs: each sample spread over the lanes, then its
        band outputs. */
    alignas (64) std::array<ThirdOctaveFilterBank::LaneValues, longestBlockRun> runLeft {};
    alignas (64) std::array<ThirdOctaveFilterBank::LaneValues, longestBlockRun> runRight {};

    int samplesToNextCleanUp (int longestRun = longestBlockRun) const noexcept
    {
        constexpr auto interval = (std::uint64_t) ThirdOctaveFilterBank::cleanUpInterval;
        const auto leftTicks = interval - leftBank.tickCount % interval;
        const auto rightTicks = interval - rightBank.tickCount % interval;
        const auto averageTicks = interval - averageTickCount % interval;
        return (int) std::min ({ leftTicks, rightTicks, averageTicks, (std::uint64_t) longestRun });
    }

    [[gnu::always_inline]] inline static double finiteOrCounted (double x, std::uint64_t& nonFiniteInputs) noexcept
    {
        if (std::isfinite (x))
            return x;
        ++nonFiniteInputs;
        return 0.0;
    }

    /** Bands of lanes FirstLane..EndLane − 1: runs that end where a clean-up is due go
        section by section through both banks, short ones sample by sample. Both give the
        same results. */
    template <typename Sample, int FirstLane, int EndLane>
    [[gnu::always_inline]] inline void processLanes (const Sample* leftSamples, const Sample* rightSamples, int numSamples) noexcept
    {
        for (int done = 0; done < numSamples;)
        {
            const int run = std::min (numSamples - done, samplesToNextCleanUp());
            if (run >= shortestBlockRun)
                processRun<Sample, FirstLane, EndLane> (leftSamples + done, rightSamples + done, run);
            else
                processSamplesOneByOne<Sample, FirstLane, EndLane> (leftSamples + done, rightSamples + done, run);
            done += run;
        }
    }

    /** A short run, sample after sample through tick(): cheaper than a run's setup. */
    template <typename Sample, int FirstLane, int EndLane>
    [[gnu::always_inline]] inline void processSamplesOneByOne (const Sample* leftSamples, const Sample* rightSamples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            processOne<FirstLane, EndLane> ((double) leftSamples[i], (double) rightSamples[i]);
    }

    template <int FirstLane, int EndLane>
    [[gnu::always_inline]] inline void processOne (double leftSample, double rightSample) noexcept
    {
        leftSample = finiteOrCounted (leftSample, leftBank.nonFiniteInputs);
        rightSample = finiteOrCounted (rightSample, rightBank.nonFiniteInputs);
        tickBanks<FirstLane, EndLane> (leftSample, rightSample);
        ++samplesProcessed;
        accumulateMidSide<FirstLane, EndLane>();
        updateAverages<FirstLane, EndLane>();
    }

    static constexpr int endBandOf (int endLane) noexcept { return endLane < bandCount ? endLane : bandCount; }

    /** processOne() for `count` samples that end at or before the next clean-up. */
    template <typename Sample, int FirstLane, int EndLane>
    [[gnu::always_inline]] inline void processRun (const Sample* leftSamples, const Sample* rightSamples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            runLeft[(std::size_t) i].fill (finiteOrCounted ((double) leftSamples[i], leftBank.nonFiniteInputs));
            runRight[(std::size_t) i].fill (finiteOrCounted ((double) rightSamples[i], rightBank.nonFiniteInputs));
        }
        ThirdOctaveFilterBank::tickRunInline<FirstLane, EndLane> (leftBank, runLeft.data(), rightBank, runRight.data(), count);

        for (int i = 0; i < count; ++i)
        {
            // writeSigned() and the zeroing of bands without a filter in one step: a band's
            // output bits are kept or cleared to +0.
            const auto& l = runLeft[(std::size_t) i];
            const auto& r = runRight[(std::size_t) i];
            for (std::size_t k = FirstLane; k < (std::size_t) endBandOf (EndLane); ++k)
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
            accumulateMidSide<FirstLane, EndLane>();
            updateAverages<FirstLane, EndLane>();
        }
    }

    template <int FirstLane = 0, int EndLane = laneCount>
    [[gnu::always_inline]] inline void tickBanks (double leftSample, double rightSample) noexcept
    {
        if (leftBank.prepared)
        {
            leftBank.tickInline<FirstLane, EndLane> (leftSample);
            leftBank.writeSigned (leftOutput.data());
        }
        if (rightBank.prepared)
        {
            rightBank.tickInline<FirstLane, EndLane> (rightSample);
            rightBank.writeSigned (rightOutput.data());
        }

        // writeSigned marks bands without a filter with NaN; here they must add nothing.
        for (int i = 0; i < disabledCount; ++i)
        {
            const auto k = (std::size_t) disabledBands[(std::size_t) i];
            leftOutput[k] = rightOutput[k] = 0.0;
        }
    }

    template <int FirstLane = 0, int EndLane = laneCount>
    [[gnu::always_inline]] inline void accumulateMidSide() noexcept
    {
        for (std::size_t k = FirstLane; k < (std::size_t) endBandOf (EndLane); ++k)
        {
            const double m = (leftOutput[k] + rightOutput[k]) * 0.5;
            const double s = (leftOutput[k] - rightOutput[k]) * 0.5;
            midPower[k] = m * m;
            sidePower[k] = s * s;
            midSum[k] += midPower[k];
            sideSum[k] += sidePower[k];
        }
    }

    template <int FirstLane, int EndLane>
    [[gnu::always_inline]] inline void updateAverages() noexcept
    {
        const double alpha = averageCoefficient;
        for (std::size_t k = FirstLane; k < (std::size_t) endBandOf (EndLane); ++k)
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
            for (std::size_t k = FirstLane; k < (std::size_t) endBandOf (EndLane); ++k)
                if (std::abs ((*averages)[k]) < silentAverageLevel)
                    (*averages)[k] = 0.0;
    }

    bool tailsSettled (const ThirdOctaveFilterBank& bank) const noexcept;
};
