#pragma once

#include "SeqLockPublished.h"
#include "SpscRing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace kestovar::dsp
{

/** One exact interval evaluation as a worker produces it. */
struct TruePeakSnapshot
{
    double peak = 0.0;            ///< interval peak, linear full scale
    double position = 0.0;        ///< samples since the start of the generation, − 47 − mu*
    bool primed = false;          ///< at least 96 samples fed in this generation
    std::uint64_t generation = 0; ///< the runner generation the samples were taken in
    int channel = 0;
    std::int64_t index = 0;       ///< results of this worker in this generation before this one
};

/** Receives the workers' results; called on the worker threads. */
class ResultSink
{
public:
    virtual ~ResultSink() = default;
    virtual void onResult (const TruePeakSnapshot& snapshot) = 0;
};

/** Moves the exact true-peak evaluation of a real-time stream off the feeding thread.

    One single-producer/single-consumer sample ring and one worker thread per channel. The
    owner (the audio thread) only copies samples into the rings with submit(); each worker
    feeds its channel through a CanonicalTruePeakObserver and hands every result to the
    sink.

    Generations make resets and overloads cheap for the owner: startNewGeneration() tells the
    workers to skip what is queued and to restart their observers, and results stamped with
    an older generation are to be ignored. The owner never waits for a worker, except in
    prepare() and the destructor, which join the threads.

    Screening. By default a worker evaluates every interval. With screening on, it bounds
    every interval with CanonicalTruePeakScreen and evaluates exactly (with
    CanonicalTruePeakBatch, which finds what the observer finds) only the intervals whose
    bound can reach what the owner's readings need, as the owner last published it with
    publishNeeds(); every other interval reads 0 at its plain position (mu 0), as the direct
    mode's skipped intervals do. An interval is evaluated when its bound
    - exceeds `overLevel`; or
    - reaches the hold floor: `heldLevel` × exp (`logDecayPerResult` × (index − `taken`));
    - or, for an interval surely inside the open group [`groupStart`, `groupEnd`], reaches
      the largest exact peak the worker has found in that group before it; an interval
      after `groupEnd`, whose group is not known yet, is evaluated whenever its bound is
      above 0.
    Facts of another generation, or none, leave the hold floor at 0: everything is
    evaluated. Why these needs are the owner's is argued in TruePeakTracker.h.

    Threads: prepare(), submit(), startNewGeneration(), isCancelled(), setScreening(),
    publishNeeds() and the destructor run on the owner thread. Nothing on the submit path
    allocates or takes a lock: it is two atomic loads, a bounded memcpy and one release
    store per channel, one fence, and for a worker that found nothing to do and went to
    sleep, a wake-up call (a futex wake on Linux, which never blocks). */
class AsyncAnalysisRunner
{
public:
    /** What the owner's readings can still be changed by, for one generation. */
    struct Needs
    {
        std::uint64_t generation = 0;    ///< the generation these facts are about (0: none)
        std::int64_t taken = 0;          ///< results of that generation the owner has taken
        double heldLevel = 0.0;          ///< the hold floor at result `taken`
        std::int64_t groupStart = 0;     ///< first result of the open group
        std::int64_t groupEnd = -1;      ///< results up to here surely belong to the open group
    };

    /** Constant facts of the owner's readings for screening. */
    struct ScreenSettings
    {
        bool enabled = false;
        double overLevel = 1.0;           ///< every bound above it is evaluated
        double logDecayPerResult = 0.0;   ///< the hold floor's decay per result (natural log, <= 0)
        std::int64_t firstUsedResult = 0; ///< results of a generation before this index are never read
    };

    /** One channel's input ring. `skipTo` is written by the owner and read by the worker:
        unread samples below it are to be dropped. */
    struct Ring
    {
        explicit Ring (std::uint64_t size) : samples ((std::size_t) size), capacity (size) {}

        kestovar::SpscRing<float> samples;
        std::uint64_t capacity = 0;
        std::atomic<std::uint64_t> skipTo { 0 };
        std::atomic<bool> parked { false };       ///< the worker sleeps until `wakeups` moves
        std::atomic<std::uint32_t> wakeups { 0 }; ///< moved by the owner to wake the worker
    };

    /** Samples a worker takes from its ring at most per batch. */
    static constexpr int batchSamples = 512;

    AsyncAnalysisRunner();
    /** Stops the workers after they have evaluated every queued sample, and joins them. */
    ~AsyncAnalysisRunner();

    AsyncAnalysisRunner (const AsyncAnalysisRunner&) = delete;
    AsyncAnalysisRunner& operator= (const AsyncAnalysisRunner&) = delete;

    /** Owner thread: stops and joins any previous workers, creates `channels` rings of
        `ringCapacity` samples and starts one worker per channel in generation 1. The sink is
        not owned and must outlive the workers. Allocates and starts threads. */
    void prepare (double sampleRate, int channels, unsigned long ringCapacity, ResultSink* sink);

    /** Owner thread, real-time safe: queues `numSamples` samples of each channel
        (`channelData` has one pointer per prepared channel). A ring without room for the
        whole block takes nothing, the current generation is marked cancelled and the
        function returns false; the other channels are still tried. */
    bool submit (const float* const* channelData, int numSamples) noexcept;

    /** Owner thread, real-time safe: every queued sample is to be skipped and the workers
        start over; results of the previous generation become stale. */
    void startNewGeneration() noexcept;

    /** Owner thread: true while an overflow of the current generation waits to be resolved
        by startNewGeneration(). */
    bool isCancelled() const noexcept { return cancelledGeneration == generation.load (std::memory_order_relaxed); }

    /** Any thread: the current generation. */
    std::uint64_t getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    int getChannelCount() const noexcept { return channelCount; }
    std::uint64_t getRingCapacity() const noexcept { return ringCapacity; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Owner thread: samples queued on a channel and not yet taken by its worker. */
    std::uint64_t queuedSamples (int channel) const noexcept;

    /** Owner thread: the screening of the workers. A worker takes it when a generation
        starts (prepare(), startNewGeneration()); set it before the first samples. */
    void setScreening (const ScreenSettings& settings) noexcept;

    /** Owner thread, real-time safe: the readings' needs, read by the workers before each
        batch. */
    void publishNeeds (const Needs& current) noexcept { publishedNeeds.publish (current); }

    /** Any thread: intervals the workers have evaluated exactly, all generations (for tests
        and benchmarks). */
    std::uint64_t getEvaluatedIntervals() const noexcept { return evaluatedIntervals.load (std::memory_order_relaxed); }

private:
    struct ScreenedChannel;

    void stopWorkers();
    void workerLoop (int channel) noexcept;
    /** Worker: sleeps until the owner queues samples or stops the workers. */
    void park (Ring& ring) noexcept;
    /** Owner: wakes the ring's worker if it sleeps in park(), or keeps it from sleeping. */
    static void wake (Ring& ring) noexcept;
    void screenBatch (ScreenedChannel& state, int channel, const float* batch, int count, std::uint64_t localGeneration,
                      std::int64_t firstIndex) noexcept;

    double sampleRate = 0.0;
    int channelCount = 0;
    std::uint64_t ringCapacity = 0;
    ResultSink* sink = nullptr;
    std::vector<std::unique_ptr<Ring>> rings;
    std::vector<std::thread> workers;
    std::atomic<std::uint64_t> generation { 0 };
    std::uint64_t cancelledGeneration = 0; // owner thread only
    std::atomic<bool> stopRequested { false };

    SeqLockPublished<Needs> publishedNeeds;
    std::atomic<bool> screeningEnabled { false };
    std::atomic<double> overLevel { 1.0 }, logDecayPerResult { 0.0 };
    std::atomic<std::int64_t> firstUsedResult { 0 };
    std::vector<std::unique_ptr<ScreenedChannel>> screened;
    std::atomic<std::uint64_t> evaluatedIntervals { 0 };
};

} // namespace kestovar::dsp
