#include "AsyncAnalysisRunner.h"
#include "CanonicalTruePeakObserver.h"

#include <algorithm>
#include <chrono>

namespace kestovar::dsp
{

namespace
{
    // An idle worker yields a few times, then sleeps 100 µs for about a second, then 5 ms:
    // cheap when idle, and a block after a pause is still picked up within 5 ms.
    constexpr int yieldingPolls = 32;
    constexpr int shortSleepPolls = 10000;
    constexpr auto shortSleep = std::chrono::microseconds (100);
    constexpr auto longSleep = std::chrono::milliseconds (5);

    void backOff (int emptyPolls) noexcept
    {
        if (emptyPolls < yieldingPolls)
            std::this_thread::yield();
        else if (emptyPolls < yieldingPolls + shortSleepPolls)
            std::this_thread::sleep_for (shortSleep);
        else
            std::this_thread::sleep_for (longSleep);
    }
}

AsyncAnalysisRunner::~AsyncAnalysisRunner()
{
    stopWorkers();
    rings.clear();
}

void AsyncAnalysisRunner::stopWorkers()
{
    stopRequested.store (true, std::memory_order_release);
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();
    workers.clear();
}

void AsyncAnalysisRunner::prepare (double newSampleRate, int channels, unsigned long newRingCapacity, ResultSink* newSink)
{
    stopWorkers();

    sampleRate = newSampleRate;
    channelCount = std::max (0, channels);
    ringCapacity = newRingCapacity;
    sink = newSink;

    rings.clear();
    for (int c = 0; c < channelCount; ++c)
        rings.push_back (std::make_unique<Ring> (ringCapacity));

    generation.store (1, std::memory_order_release);
    cancelledGeneration = 0;
    stopRequested.store (false, std::memory_order_release);

    workers.reserve ((size_t) channelCount);
    for (int c = 0; c < channelCount; ++c)
        workers.emplace_back ([this, c] { workerLoop (c); });
}

bool AsyncAnalysisRunner::submit (const float* const* channelData, int numSamples) noexcept
{
    if (numSamples <= 0)
        return true;

    bool accepted = true;
    for (int c = 0; c < channelCount; ++c)
    {
        if (! rings[(size_t) c]->samples.pushAll (channelData[c], (std::size_t) numSamples))
        {
            cancelledGeneration = generation.load (std::memory_order_relaxed);
            accepted = false;
        }
    }
    return accepted;
}

void AsyncAnalysisRunner::startNewGeneration() noexcept
{
    // skipTo first, then the generation (release): a worker that sees the new generation
    // also sees where the old samples end.
    for (auto& ring : rings)
        ring->skipTo.store (ring->samples.writtenCount(), std::memory_order_release);
    generation.fetch_add (1, std::memory_order_acq_rel);
}

std::uint64_t AsyncAnalysisRunner::queuedSamples (int channel) const noexcept
{
    if (channel < 0 || channel >= channelCount)
        return 0;
    const auto& ring = rings[(size_t) channel]->samples;
    return ring.writtenCount() - ring.readCountValue();
}

void AsyncAnalysisRunner::workerLoop (int channel) noexcept
{
    Ring& ring = *rings[(size_t) channel];
    CanonicalTruePeakObserver observer;
    observer.clear();
    std::uint64_t localGeneration = generation.load (std::memory_order_acquire);
    std::int64_t resultIndex = 0;
    float batch[batchSamples];
    int emptyPolls = 0;

    for (;;)
    {
        const bool stopping = stopRequested.load (std::memory_order_acquire);

        const auto current = generation.load (std::memory_order_acquire);
        if (current != localGeneration)
        {
            observer.clear();
            resultIndex = 0;
            localGeneration = current;
        }

        ring.samples.discardBelow (ring.skipTo.load (std::memory_order_acquire));
        const auto count = std::min<std::size_t> (ring.samples.available(), (std::size_t) batchSamples);

        // Samples seen above were published after any generation change that preceded
        // them, so a changed generation now means they may belong to the new one: start
        // over instead of evaluating them with the old observer.
        if (count > 0 && generation.load (std::memory_order_acquire) != localGeneration)
            continue;

        if (count == 0)
        {
            if (stopping)
                return;
            backOff (emptyPolls);
            if (emptyPolls < yieldingPolls + shortSleepPolls)
                ++emptyPolls;
            continue;
        }

        // Copy out first: the ring space is free again before the evaluation starts.
        const auto taken = ring.samples.popInto (batch, count);
        for (std::size_t i = 0; i < taken; ++i)
        {
            const auto r = observer.feed ((double) batch[i]);
            if (sink != nullptr)
                sink->onResult ({ r.peak, r.position, r.primed, localGeneration, channel, resultIndex });
            ++resultIndex;
        }
        emptyPolls = 0;
    }
}

} // namespace kestovar::dsp
