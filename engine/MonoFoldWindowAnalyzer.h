#pragma once

#include "SeqLockPublished.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestovar::dsp
{

/** Measures, window by window, how much level a stereo programme loses when it is folded
    down to mono.

    The quantity behind everything is the fold coefficient r = 2·E[LR] / (E[LL] + E[RR]):
    the power of the mono fold (L + R)/2 relative to the mean channel power is (1 + r)/2,
    and the loss beyond the uncorrelated case (r = 0) is −10·log10(1 + r) dB.

    The producer (the thread feeding the owning analyzer) adds up L², R² and L·R per hop
    and, once per hop, publishes a Window summarising the last `windowSamples` samples into
    a ring of 256 slots. A consumer on another thread takes them out with readWindows().
    The producer never waits: a consumer that falls more than 256 windows behind loses the
    oldest, and the loss is counted.

    prepare() and the destructor allocate; pushFrames(), restart() and
    publishFinalWindow() allocate nothing and take no lock. */
class MonoFoldWindowAnalyzer
{
public:
    /** One mono fold-down window. Positions count from the analyzer's last restart.
        Trivial, so that it can travel through the ring's atomic words; value-initialise it
        (`Window {}`) for the empty window. */
    struct Window
    {
        std::uint64_t generation;
        std::int64_t startSample;
        std::int64_t endSample;
        std::int64_t lengthSamples;
        std::int64_t startPlusEnd;
        double meanLL;
        double meanRR;
        double meanLR;
        bool leftActive;
        bool rightActive;
        bool correlationValid;
        double correlation;
        bool foldValid;
        double foldCoefficient;
        double foldPowerRatio;
        double foldGainDb;
        double cancellationDb;
        bool foldEmpty;
        bool nonFinite;
        bool outOfRange;
        bool partial;
    };

    /** Outcome of publishFinalWindow(). */
    struct FinalWindowResult
    {
        bool covered = false; // the signal was at least one window long
        bool shorter = false; // shorter than one window, or not configured
    };

    static constexpr std::size_t ringSize = 256;
    static constexpr std::int64_t maxBuckets = 4096;
    static constexpr std::int64_t maxWindowSamples = 4194304;

    MonoFoldWindowAnalyzer();
    ~MonoFoldWindowAnalyzer();

    MonoFoldWindowAnalyzer (const MonoFoldWindowAnalyzer&) = delete;
    MonoFoldWindowAnalyzer& operator= (const MonoFoldWindowAnalyzer&) = delete;

    /** Owner thread, while neither producer nor consumer runs: configures the geometry
        and empties everything, ring and counters included. An invalid configuration
        (a value that is not finite and positive, more than 4096 hops per window, more
        than 4194304 samples per window) leaves the analyzer unconfigured instead. */
    void prepare (double newSampleRate, double windowSeconds, double hopSeconds);

    /** Owner thread, while neither side runs: the unconfigured state (rate 48000, no
        geometry, empty storage, new generation, counters zero, inactive). */
    void clearConfiguration();

    /** Producer: starts a new generation at `newStartSample` of the owner's clock, keeping
        the configuration. The ring and its counts continue. */
    void restart (std::int64_t newStartSample) noexcept;

    /** Producer: takes `numFrames` raw stereo frames (NaN and ±inf are flagged and count
        as 0). Call only while configured. */
    void pushFrames (const float* left, const float* right, int numFrames) noexcept;

    /** Producer: closes the hop being filled, publishing a window once a full set of hops
        has closed. pushFrames() calls it at each hop boundary. */
    void closeBucket() noexcept;

    /** Producer, at the end of a finite signal: publishes one partial window covering the
        last `windowSamples` samples when the signal ended inside a hop. A second call
        does nothing and returns both flags false. */
    FinalWindowResult publishFinalWindow() noexcept;

    /** Computes the window of the given sums over [startSample, endSample). */
    static Window describeWindow (std::int64_t startSample, std::int64_t endSample, double sumLL, double sumRR,
                                  double sumLR, bool nonFinite, bool partial, std::uint64_t generation) noexcept;

    /** Consumer (one thread): hands every window published since the last call, oldest
        first, to `sink(const Window&)`, and returns how many it handed over. Windows more
        than 256 behind and copies torn by the producer are skipped and counted in
        getDroppedCount(). */
    template <typename Sink>
    std::int64_t readWindows (Sink&& sink) noexcept;

    //==============================================================================
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    std::int64_t getHopSamples() const noexcept { return hopSamples.load (std::memory_order_relaxed); }
    std::int64_t getBucketsPerWindow() const noexcept { return bucketsPerWindow.load (std::memory_order_relaxed); }
    std::int64_t getWindowSamples() const noexcept { return windowSamples.load (std::memory_order_relaxed); }
    bool isConfigured() const noexcept { return getWindowSamples() > 0; }

    std::uint64_t getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }
    std::int64_t getStartSample() const noexcept { return startSample.load (std::memory_order_relaxed); }
    std::int64_t getSamplesSeen() const noexcept { return samplesSeen.load (std::memory_order_relaxed); }
    std::uint64_t getWriteCount() const noexcept { return writeCount.load (std::memory_order_acquire); }
    std::uint64_t getReadCount() const noexcept { return readCount.load (std::memory_order_acquire); }
    std::uint64_t getDroppedCount() const noexcept { return droppedCount.load (std::memory_order_acquire); }

    /** Producer side only: samples pushed and hops closed since prepare() or restart(). */
    std::int64_t getSamplesPushed() const noexcept { return samplesPushed; }
    std::int64_t getBucketsClosed() const noexcept { return bucketsClosed; }
    bool isFinalized() const noexcept { return finalized; }

    /** Owner: whether the owning analyzer feeds this one (scope enabled and configured). */
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    void setActive (bool shouldBeActive) noexcept { active.store (shouldBeActive, std::memory_order_relaxed); }
    void setStartSample (std::int64_t newStartSample) noexcept { startSample.store (newStartSample, std::memory_order_relaxed); }

private:
    void publish (std::int64_t windowStart, std::int64_t windowEnd, double sumLL, double sumRR, double sumLR,
                  bool nonFinite, bool partial) noexcept;
    void clearRunningState() noexcept;

    // Geometry: written by prepare() only, read by the consumer for its header, hence atomic.
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<std::int64_t> hopSamples { 0 };
    std::atomic<std::int64_t> bucketsPerWindow { 0 };
    std::atomic<std::int64_t> windowSamples { 0 };

    // Producer state.
    std::vector<double> bucketSumLL, bucketSumRR, bucketSumLR;
    std::vector<std::uint8_t> bucketNonFinite;
    std::vector<float> historyL, historyR;
    double openLL = 0.0, openRR = 0.0, openLR = 0.0;
    bool openNonFinite = false;
    std::int64_t openCount = 0;
    std::int64_t bucketsClosed = 0;
    std::int64_t samplesPushed = 0;
    bool finalized = false;

    std::atomic<std::int64_t> samplesSeen { 0 };
    std::atomic<std::uint64_t> generation { 0 };
    std::atomic<std::int64_t> startSample { 0 };
    std::atomic<bool> active { false };

    // The ring. Each slot carries the running number of the window in it and is published
    // under its own sequence word, so a consumer racing the producer gets either a whole
    // copy whose number tells whether it is still the window it wanted, or a rejected copy;
    // never a racy plain read. Fixed storage: a consumer may read it at any time without a
    // lifetime hazard.
    struct RingSlot
    {
        std::uint64_t index;
        Window window;
    };
    std::array<kestovar::SeqLockPublished<RingSlot>, ringSize> ring;
    alignas (64) std::atomic<std::uint64_t> writeCount { 0 };
    alignas (64) std::atomic<std::uint64_t> readCount { 0 };
    std::atomic<std::uint64_t> droppedCount { 0 };
};

//==============================================================================
template <typename Sink>
std::int64_t MonoFoldWindowAnalyzer::readWindows (Sink&& sink) noexcept
{
    std::int64_t handed = 0;

    for (;;)
    {
        const auto written = writeCount.load (std::memory_order_acquire);
        const auto consumed = readCount.load (std::memory_order_relaxed);
        auto start = consumed;
        if (written - consumed > ringSize)
        {
            droppedCount.fetch_add (written - consumed - ringSize, std::memory_order_acq_rel);
            start = written - ringSize;
        }
        if (start >= written)
        {
            readCount.store (start, std::memory_order_release);
            return handed;
        }

        // The acquire load of writeCount makes every slot below `written` hold window e or
        // a later lap of it. A copy taken while the producer rewrites the slot fails the
        // sequence check; a whole copy of a later lap carries another number. Either way
        // window e is gone.
        auto e = start;
        for (std::size_t copied = 0; e < written && copied < ringSize; ++e, ++copied)
        {
            RingSlot copy {};
            if (! ring[(std::size_t) (e % ringSize)].read (copy, 1) || copy.index != e)
            {
                droppedCount.fetch_add (1, std::memory_order_acq_rel);
                continue;
            }
            sink (copy.window);
            ++handed;
        }
        readCount.store (e, std::memory_order_release);
    }
}

} // namespace kestovar::dsp
