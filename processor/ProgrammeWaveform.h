#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The column store behind the wave view: a growing overview of everything pushed (at most
    16384 columns, whose length doubles whenever the store fills) and a detail ring of the
    last 12288 columns, about 60 seconds. A column holds the minimum and maximum of both
    channels and the energies of three bands (below 200 Hz, 200 Hz .. 3 kHz, above 3 kHz).

    One writer thread (the audio thread for the live store, the analysis thread for a
    file's) calls prepare(), pushBlock() and clear(); other threads request a clear through
    resetGeneration. Readers take the overview with readOverview() and the detail ring with
    reduceDetailLogicalAt().

    Hand-over: `sequence` is odd while a clear or an overview merge runs; appends do not
    touch it but store a column completely before publishing the count that exposes it.
    The planes are relaxed atomic floats, so a reader racing the writer reads stale or new
    values (which the sequence check rejects for the overview), never racily.

    The stores are fixed arrays inside the object (about 900 KB): pushBlock() allocates
    nothing, takes no lock and never waits. Construct it on the heap. */
class ProgrammeWaveform
{
public:
    static constexpr int overviewCapacity = 16384;
    static constexpr int detailCapacity = 12288;
    static constexpr int planeCount = 8;

    /** The band split of the columns: one-pole low-passes at these corners give low (below
        200 Hz), mid (200 Hz .. 3 kHz) and high (above 3 kHz). */
    static constexpr double lowBandEdgeHz = 200.0;
    static constexpr double highBandEdgeHz = 3000.0;
    /** The coefficient of a one-pole low-pass with its corner at `cornerHz` at `rate`. */
    static float onePoleCoefficient (double cornerHz, double rate) noexcept;

    /** Column planes, in storage order. */
    enum Plane { minLPlane = 0, maxLPlane, minRPlane, maxRPlane, lowEnergyPlane, midEnergyPlane, highEnergyPlane, framesPlane };
    /** Band indices of referenceBandDb. */
    enum Band { lowBand = 0, midBand, highBand };

    /** One column or a summary of several: min and max start from 0, so min ≤ 0 ≤ max.
        Band energies are sums of squared band signals over both channels. */
    struct ColumnSummary
    {
        float minL = 0.0f, maxL = 0.0f, minR = 0.0f, maxR = 0.0f;
        double lowEnergy = 0.0, midEnergy = 0.0, highEnergy = 0.0, frames = 0.0;
    };

    ProgrammeWaveform();
    ~ProgrammeWaveform();

    ProgrammeWaveform (const ProgrammeWaveform&) = delete;
    ProgrammeWaveform& operator= (const ProgrammeWaveform&) = delete;

    //==============================================================================
    /** Writer's thread: sets the rate (44100 when not positive), measures the reference
        band levels and clears both stores. */
    void prepare (double rate) noexcept;

    /** Writer's thread: adds the frames of `buffer` (channels 0 and 1, or channel 0 twice
        for a mono buffer) to the detail ring and, with `alsoOverview`, to the overview.
        Applies a clear requested through resetGeneration first. Does nothing before
        prepare() or for a buffer without channels or samples. */
    void pushBlock (const juce::AudioBuffer<float>& buffer, bool alsoOverview) noexcept;

    /** Empties both stores under the sequence. Only the writer calls it, or another thread
        while no writer runs. */
    void clear() noexcept;

    /** Any thread: summarises detail columns first..last, counted from the oldest kept
        column, for a ring that had completed `totalColumns` columns (the reader's value of
        publishedDetailColumnsTotal). All zeros when no column is kept. */
    ColumnSummary reduceDetailLogicalAt (std::int64_t totalColumns, int first, int last) const noexcept;

    /** A consistent view of the overview's published counts. */
    struct OverviewState
    {
        int count = 0;
        int columnFrames = 0;
        std::int64_t totalFrames = 0;
    };

    /** Any thread: copies the overview counts and columns [firstColumn, firstColumn +
        maxColumns), clipped to the published count, into `planes` (planeCount arrays indexed
        by Plane, each with room for maxColumns values; a null entry skips that plane).
        Returns the number of columns copied, or −1 when no copy between two equal even
        sequence readings was taken within `attempts` tries (the destinations are then
        unspecified). */
    int readOverview (OverviewState& state, float* const* planes, int firstColumn, int maxColumns, int attempts = 4) const noexcept;

    //==============================================================================
    /** Incremented by other threads to ask the writer to clear at its next pushBlock(). */
    std::atomic<int> resetGeneration { 0 };

    // Written by prepare(), read by readers.
    std::atomic<double> sampleRate { 44100.0 };
    /** Low, mid and high level of the reference signal in dB; the view subtracts them. */
    std::array<std::atomic<double>, 3> referenceBandDb {};
    std::atomic<int> detailColumnFrames { 16 };

    // Published counts.
    std::atomic<int> publishedOverviewCount { 0 };
    std::atomic<int> publishedOverviewColumnFrames { 16 };
    std::atomic<int> publishedDetailCount { 0 };
    std::atomic<int> publishedDetailWriteIndex { 0 };
    std::atomic<std::int64_t> publishedDetailColumnsTotal { 0 };
    std::atomic<std::int64_t> publishedTotalFrames { 0 };

    /** Odd while a clear or a merge runs. */
    int getSequence() const noexcept { return sequence.load (std::memory_order_acquire); }

    /** Reads one value of the overview or detail planes (tests and single-threaded use). */
    float overviewValue (Plane plane, int column) const noexcept { return overview[(size_t) plane][(size_t) column].load (std::memory_order_relaxed); }
    float detailValue (Plane plane, int slot) const noexcept { return detail[(size_t) plane][(size_t) slot].load (std::memory_order_relaxed); }

private:
    struct BandSplit
    {
        std::array<float, 4> state {}; // left 200 Hz, right 200 Hz, left 3 kHz, right 3 kHz
        float coefficient200 = 0.0f, coefficient3k = 0.0f;

        struct Energies { double low, mid, high; };
        Energies process (float left, float right) noexcept;
    };

    static void accumulate (ColumnSummary& column, float left, float right, const BandSplit::Energies& energies) noexcept;
    template <std::size_t Columns>
    static void storeColumn (std::array<std::array<std::atomic<float>, Columns>, planeCount>& planes, int index, const ColumnSummary& column) noexcept;

    void completeOverviewColumn() noexcept;
    void mergeOverview() noexcept;
    void completeDetailColumn() noexcept;

    // Writer state.
    ColumnSummary overviewColumn, detailColumn;
    BandSplit bands;
    int overviewCount = 0, overviewFill = 0, overviewColumnFrames = 16;
    int detailCount = 0, detailFill = 0, detailWriteIndex = 0;
    std::int64_t detailColumnsTotal = 0;
    int initialOverviewColumnFrames = 16;
    int detailFramesPerColumn = 16;
    std::int64_t totalFrames = 0;
    int seenResetGeneration = 0;
    std::atomic<bool> prepared { false };

    std::array<std::array<std::atomic<float>, overviewCapacity>, planeCount> overview {};
    std::array<std::array<std::atomic<float>, detailCapacity>, planeCount> detail {};

    std::atomic<int> sequence { 0 };
};
