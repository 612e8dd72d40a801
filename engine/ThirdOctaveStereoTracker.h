#pragma once

#include "ThirdOctaveFilterBank.h"

#include <array>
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
    void tickBanks (double leftSample, double rightSample) noexcept;
    void accumulateMidSide() noexcept;
    void updateAverages() noexcept;
    bool tailsSettled (const ThirdOctaveFilterBank& bank) const noexcept;
};
