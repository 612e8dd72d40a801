#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <vector>

namespace kestovar::dsp
{

/** One second-order section in transposed direct form II, coefficients normalised so
    that a0 = 1. Runs in single precision. */
struct BiquadSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    inline float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void clearState() noexcept { z1 = z2 = 0.0f; }
};

/** Coefficients of the two K-weighting stages for one sample rate, in double precision
    before they are rounded into the float sections. */
struct KWeightingDesign
{
    struct Coefficients { double b0, b1, b2, a1, a2; };
    Coefficients shelf;
    Coefficients highPass;
};

/** Designs the K-weighting pre-filter (high shelf, then RLB high-pass) for a sample rate.
    The high-pass numerator stays 1, −2, 1, so at 48 kHz both stages reproduce the
    published BS.1770 coefficient table. */
KWeightingDesign designKWeighting (double sampleRate) noexcept;

/** Loudness in LUFS of a summed channel energy (mean squares of K-weighted samples). */
inline double energyToLufs (double energy) noexcept
{
    return 10.0 * std::log10 (std::max (energy, 1.0e-12)) - 0.691;
}

/** Smallest float energy whose loudness is at or above `gateLufs`, so that the gate can be
    applied as one comparison per entry with exactly the result of converting each entry. */
float minimumEnergyAtOrAbove (double gateLufs) noexcept;

/** Integrated loudness of a set of 400 ms block energies with the absolute (−70 LUFS) and
    relative (−10 LU) gates; −144 when no block passes. `energyAt(i)` returns entry i. */
template <typename EnergyAt>
float gatedIntegratedLufs (EnergyAt&& energyAt, int count) noexcept;

/** Loudness range in LU of sorted short-term loudness values (all at or above −70 LUFS)
    whose energies sum to `energySum`: the −20 LU relative gate, then the interpolated
    95th minus 10th percentile. Returns 0 when fewer than two values pass. */
float loudnessRangeOfSorted (const std::vector<double>& sortedValues, double energySum) noexcept;

/** Loudness per BS.1770 / R128 for up to two channels: K-weighting, 100 ms sub-blocks,
    400 ms block energies and 3 s short-term energies, each appended every 100 ms into
    stores of 144000 entries (four hours), with gated integrated loudness and loudness
    range computed on demand.

    One feeding thread calls prepare, processChunk and fullReset. Readers on other threads
    read the counts (acquire) and then only entries below them; store entries are relaxed
    atomics, so a reader overlapping a reset reads stale values rather than racing, and
    `generation` tells it to discard what it computed. The integrated and range readers
    keep caches and must be called from one reader thread at a time. */
class LoudnessTracker
{
public:
    static constexpr int storeCapacity = 144000;

    LoudnessTracker() = default;
    LoudnessTracker (const LoudnessTracker&) = delete;
    LoudnessTracker& operator= (const LoudnessTracker&) = delete;

    /** Owner thread, not while processChunk runs: designs the filters for the rate, sizes
        the stores and clears all state. Allocates. */
    void prepare (double sampleRate);

    /** Feeding thread: clears filters, accumulators, rings and counts; stored entries stay
        but no longer count. Allocates nothing. */
    void fullReset() noexcept;

    /** Feeding thread: K-weights and accumulates a chunk of one or two channels of finite
        samples. Allocates nothing and takes no lock. */
    void processChunk (const float* const* channels, int numChannels, int numFrames) noexcept;

    /** Any reader: gated integrated loudness over the stored block energies, −144 when
        nothing passes the gates. Cached per generation and block count. */
    float computeIntegratedLufs() const noexcept;

    /** Any reader (one at a time): loudness range in LU over the stored short-term values;
        0 when there are fewer than two gated values. Incremental and cached. */
    float getLoudnessRangeDb() const;

    /** Any reader: momentary and short-term loudness from the newest entries; −144 when the
        store is empty. */
    float getMomentaryLufs() const noexcept;
    float getShortTermLufs() const noexcept;

    int getBlockCount() const noexcept { return blockCount.load (std::memory_order_acquire); }
    int getShortTermCount() const noexcept { return shortTermCount.load (std::memory_order_acquire); }
    float getBlockEnergy (int index) const noexcept { return blockEnergies[(size_t) index].load (std::memory_order_relaxed); }
    float getShortTermEnergy (int index) const noexcept { return shortTermEnergies[(size_t) index].load (std::memory_order_relaxed); }
    bool isCapacityReached() const noexcept { return capacityReached.load (std::memory_order_relaxed); }
    int getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }
    int getSamplesPer100ms() const noexcept { return samplesPer100ms; }

    /** Stage 1 (high shelf) and stage 2 (RLB high-pass) of channels 0 and 1. */
    std::array<BiquadSection, 2> shelf {};
    std::array<BiquadSection, 2> highPass {};

private:
    struct SubBlock { double sumL = 0.0, sumR = 0.0; int count = 0; };

    template <int Size>
    struct SubBlockRing
    {
        std::array<SubBlock, Size> records {};
        int writeIndex = 0;
        int filled = 0;

        void clear() noexcept { records = {}; writeIndex = 0; filled = 0; }
        void push (const SubBlock& block) noexcept
        {
            records[(size_t) writeIndex] = block;
            writeIndex = (writeIndex + 1) % Size;
            filled = filled < Size ? filled + 1 : Size;
        }
        /** Energy of the records held: Σ sumL / n + Σ sumR / n, or −1 when n is 0. */
        double energy() const noexcept;
    };

    void guardFilterStates() noexcept;
    void closeSubBlock() noexcept;
    void clearRunningState() noexcept;

    std::array<double, 2> subBlockSums {};
    int subBlockCount = 0;
    int samplesPer100ms = 0;
    SubBlockRing<4> momentaryRing;
    SubBlockRing<30> shortTermRing;

    std::vector<std::atomic<float>> blockEnergies;
    std::vector<std::atomic<float>> shortTermEnergies;
    std::atomic<int> blockCount { 0 };
    std::atomic<int> shortTermCount { 0 };
    int capacity = storeCapacity;
    std::atomic<bool> capacityReached { false };
    std::atomic<int> generation { 0 };

    // Reader-side caches: touched only by the (single) reader thread.
    struct IntegratedCache { int generation = -1; int blockCount = -1; float lufs = -144.0f; };
    struct RangeCache { int shortTermCount = -1; float lu = 0.0f; };
    mutable IntegratedCache integratedCache;
    mutable std::vector<double> rangeValues;
    mutable double rangeEnergySum = 0.0;
    mutable int rangeProcessed = 0;
    mutable int rangeGeneration = -1;
    mutable RangeCache rangeCache;
};

//==============================================================================
template <typename EnergyAt>
float gatedIntegratedLufs (EnergyAt&& energyAt, int count) noexcept
{
    constexpr double absoluteGateLufs = -70.0;
    constexpr double relativeGateLu = -10.0;

    const float absoluteThreshold = minimumEnergyAtOrAbove (absoluteGateLufs);
    double sum = 0.0;
    int passed = 0;
    for (int i = 0; i < count; ++i)
    {
        const float e = energyAt (i);
        if (e >= absoluteThreshold)
        {
            sum += (double) e;
            ++passed;
        }
    }
    if (passed == 0)
        return -144.0f;

    const double relativeGate = energyToLufs (sum / passed) + relativeGateLu;
    const float threshold = std::max (absoluteThreshold, minimumEnergyAtOrAbove (relativeGate));
    double gatedSum = 0.0;
    int gatedCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const float e = energyAt (i);
        if (e >= threshold)
        {
            gatedSum += (double) e;
            ++gatedCount;
        }
    }
    return gatedCount == 0 ? -144.0f : (float) energyToLufs (gatedSum / gatedCount);
}

} // namespace kestovar::dsp
