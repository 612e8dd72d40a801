#pragma once

#include "ThirdOctaveStereoTracker.h"

#include <cstdint>
#include <memory>
#include <vector>

/** A file's third-octave moment history: one row every tenth of a second of the file,
    each with the 150 ms band energies of the five tracker sources, packed as 16-bit
    hundredths of a decibel.

    Built by a file analysis through Builder while it feeds its tracker, then shared as
    std::shared_ptr<const ThirdOctaveMomentStore>, immutable from then on. Failures are
    final states, never exceptions: see State. */
class ThirdOctaveMomentStore
{
public:
    static constexpr int bandCount = ThirdOctaveStereoTracker::bandCount;
    static constexpr int sourceCount = ThirdOctaveStereoTracker::sourceCount;
    static constexpr int valuesPerRow = sourceCount * bandCount; // 155, source-major
    static constexpr std::int64_t maxRows = 216480;             // about 6 hours at 10 rows/s
    static constexpr double rowsPerSecond = 10.0;

    // Codes of one stored value; −32766..32766 is rint(1000 · log10(energy · bandGain)).
    static constexpr std::int16_t bandAbsent = -32768; // no filter at this rate
    static constexpr std::int16_t noValue = -32767;    // energy not > 0, or below the range
    static constexpr std::int16_t overflow = 32767;    // above the range
    static constexpr std::int16_t largestLevel = 32766;

    enum State : std::uint8_t
    {
        complete = 0,         // every expected row was captured
        notCaptured = 1,      // initial, or the captured row count differs from the expected one
        notPrepared = 2,      // the tracker is not prepared
        tooLarge = 3,         // more than maxRows rows would be needed, or a negative length
        allocationFailed = 4  // the rows could not be allocated
    };

    /** Stored value of `source`, `band` in row `row` (no bounds check). */
    std::int16_t valueAt (std::int64_t row, int source, int band) const noexcept
    {
        return rows[(size_t) (row * valuesPerRow + source * bandCount + band)];
    }

    std::uint8_t state = notCaptured;
    std::uint64_t analysisId = 0;
    double sampleRate = 0.0;
    std::int64_t interval = 0;       // file frames per row
    std::int64_t lengthSamples = 0;
    std::int64_t momentCount = 0;    // set only when complete
    std::uint32_t bandMask = 0;
    std::int64_t overflowCount = 0;
    std::int64_t underflowCount = 0;
    std::vector<std::int16_t> rows;

    //==============================================================================
    /** Fills a store on the analysis thread while the file is fed to its tracker.

        start() creates the store and takes row 0; feed() passes frames to the tracker and
        takes a row after every `interval` frames; endOfSignal() takes the final partial
        row; finish() settles the state and hands the store over. */
    class Builder
    {
    public:
        /** Creates the store for a file of `lengthSamples` frames measured by `tracker`
            (prepared at the file's rate), sizes its rows at once and captures row 0.
            Allocation failure of the store leaves the builder without one; every other
            failure is recorded in the store's state. */
        static Builder start (const ThirdOctaveStereoTracker& tracker, std::int64_t lengthSamples) noexcept;

        /** Appends one row from the tracker's current averages; does nothing when not
            active or when every expected row is taken. */
        void capture (const ThirdOctaveStereoTracker& tracker) noexcept;

        /** Feeds frames to the tracker (the same pointer twice for mono), capturing a row
            each time `interval` frames have been fed since the last one. */
        void feed (ThirdOctaveStereoTracker& tracker, const float* left, const float* right, int numFrames) noexcept;

        /** After the last frame: captures the final row when frames were fed since the
            last one. */
        void endOfSignal (const ThirdOctaveStereoTracker& tracker) noexcept;

        /** Stamps the analysis id, settles the state (complete, or not captured with the
            rows dropped when the row count differs from the expected one) and gives the
            store away. Returns null when the store itself could not be allocated. */
        std::shared_ptr<const ThirdOctaveMomentStore> finish (std::uint64_t analysisId) noexcept;

        /** For a tracker split into its low and high band groups (see
            ThirdOctaveStereoTracker::BandGroup): from now on this builder captures the low
            bands only, and the returned one, which fills the same rows, the high bands. Each
            is fed its own tracker, on its own thread; they write disjoint values. */
        Builder splitHighBands() noexcept;

        /** After both were fed the same frames: takes the high builder's counts back and
            captures every band again. False (nothing joined) when they took different
            numbers of rows. */
        bool joinHighBands (Builder& high) noexcept;

        std::shared_ptr<ThirdOctaveMomentStore> store;
        std::int64_t capacity = 0;
        std::int64_t count = 0;
        bool active = false;
        std::int64_t framesSinceRow = 0;
        /** Bands this builder captures. */
        int firstBand = 0, endBand = bandCount;
        /** Values captured out of range, added to the store's counts by finish(). */
        std::int64_t overflows = 0, underflows = 0;
    };
};
