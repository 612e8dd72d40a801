#pragma once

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

    Threads: prepare(), submit(), startNewGeneration(), isCancelled() and the destructor run
    on the owner thread. Nothing on the submit path allocates or takes a lock: it is two
    atomic loads, a bounded memcpy and one release store per channel. */
class AsyncAnalysisRunner
{
public:
    /** One channel's input ring. `skipTo` is written by the owner and read by the worker:
        unread samples below it are to be dropped. */
    struct Ring
    {
        explicit Ring (std::uint64_t size) : samples ((std::size_t) size), capacity (size) {}

        kestovar::SpscRing<float> samples;
        std::uint64_t capacity = 0;
        std::atomic<std::uint64_t> skipTo { 0 };
    };

    /** Samples a worker takes from its ring at most per batch. */
    static constexpr int batchSamples = 512;

    AsyncAnalysisRunner() = default;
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

private:
    void stopWorkers();
    void workerLoop (int channel) noexcept;

    double sampleRate = 0.0;
    int channelCount = 0;
    std::uint64_t ringCapacity = 0;
    ResultSink* sink = nullptr;
    std::vector<std::unique_ptr<Ring>> rings;
    std::vector<std::thread> workers;
    std::atomic<std::uint64_t> generation { 0 };
    std::uint64_t cancelledGeneration = 0; // owner thread only
    std::atomic<bool> stopRequested { false };
};

} // namespace kestovar::dsp
