#include "AsyncAnalysisRunner.h"
#include "CanonicalTruePeakBatch.h"
#include "CanonicalTruePeakObserver.h"
#include "CanonicalTruePeakScreen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace kestovar::dsp
{

namespace
{
    // A worker that finds its ring empty yields a few times, then sleeps 100 µs a few times
    // (a block arriving meanwhile costs its owner nothing), then parks until the owner wakes
    // it. Polling on in short sleeps costs a wake-up every 100 µs for as long as the stream
    // pauses or between two blocks, which on a virtual machine is most of what the worker
    // spends; a parked worker costs one wake-up per block.
    constexpr int yieldingPolls = 32;
    constexpr int shortSleepPolls = 3;
    constexpr auto shortSleep = std::chrono::microseconds (100);

    void backOff (int emptyPolls) noexcept
    {
        if (emptyPolls < yieldingPolls)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (shortSleep);
    }

    constexpr int contextSamples = CanonicalTruePeakObserver::historyLength - 1;
    // Intervals a screening worker evaluates at once: enough lanes to overlap the
    // evaluations, few enough that the running best of a group stays close behind the walk.
    constexpr int evaluationBatch = 8;
}

/** A screening worker's working storage: the batch after its 95 samples of context, the
    bounds of its intervals and their exact values. */
struct AsyncAnalysisRunner::ScreenedChannel
{
    ScreenedChannel()
        : window ((size_t) (contextSamples + batchSamples)),
          maxima ((size_t) batchSamples), coarse ((size_t) batchSamples), middles ((size_t) batchSamples),
          quartic ((size_t) batchSamples), peaks ((size_t) batchSamples), mus ((size_t) batchSamples),
          scratch ((size_t) CanonicalTruePeakScreen::scratchSize (batchSamples)),
          quarticDone ((size_t) (batchSamples / 8 + 1)), evaluated ((size_t) batchSamples)
    {
    }

    /** A new generation: a history of zeros, as a cleared observer has, and no facts. */
    void clear() noexcept
    {
        std::fill (window.begin(), window.end(), 0.0);
        known = {};
        groupStart = -1;
        best = 0.0;
    }

    std::vector<double> window, maxima, coarse, middles, quartic, peaks, mus, scratch;
    std::vector<std::uint8_t> quarticDone, evaluated;
    Needs known;                  ///< the owner's latest facts of this generation
    std::int64_t groupStart = -1; ///< the group `best` belongs to
    double best = 0.0;            ///< largest exact peak found in that group
};

AsyncAnalysisRunner::AsyncAnalysisRunner() = default;

AsyncAnalysisRunner::~AsyncAnalysisRunner()
{
    stopWorkers();
    rings.clear();
}

void AsyncAnalysisRunner::setScreening (const ScreenSettings& settings) noexcept
{
    overLevel.store (settings.overLevel, std::memory_order_relaxed);
    logDecayPerResult.store (std::min (0.0, settings.logDecayPerResult), std::memory_order_relaxed);
    firstUsedResult.store (settings.firstUsedResult, std::memory_order_relaxed);
    screeningEnabled.store (settings.enabled, std::memory_order_release);
}

void AsyncAnalysisRunner::stopWorkers()
{
    stopRequested.store (true, std::memory_order_seq_cst);
    for (auto& ring : rings)
        wake (*ring);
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
    screened.clear();
    for (int c = 0; c < channelCount; ++c)
    {
        rings.push_back (std::make_unique<Ring> (ringCapacity));
        screened.push_back (std::make_unique<ScreenedChannel>());
    }
    publishedNeeds.publish (Needs {});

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

    // Pairs with the fence in park(): either the worker sees these samples before it sleeps,
    // or this sees it parked.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    for (int c = 0; c < channelCount; ++c)
        if (auto& ring = *rings[(size_t) c]; ring.parked.load (std::memory_order_relaxed))
            wake (ring);
    return accepted;
}

void AsyncAnalysisRunner::wake (Ring& ring) noexcept
{
    ring.wakeups.fetch_add (1, std::memory_order_seq_cst);
    ring.wakeups.notify_one();
}

void AsyncAnalysisRunner::park (Ring& ring) noexcept
{
    const auto ticket = ring.wakeups.load (std::memory_order_acquire);
    ring.parked.store (true, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    if (ring.samples.available() == 0 && ! stopRequested.load (std::memory_order_relaxed))
        ring.wakeups.wait (ticket, std::memory_order_acquire);
    ring.parked.store (false, std::memory_order_relaxed);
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
    ScreenedChannel& state = *screened[(size_t) channel];
    CanonicalTruePeakObserver observer;
    observer.clear();
    state.clear();
    std::uint64_t localGeneration = generation.load (std::memory_order_acquire);
    bool screening = screeningEnabled.load (std::memory_order_acquire);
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
            state.clear();
            resultIndex = 0;
            localGeneration = current;
            screening = screeningEnabled.load (std::memory_order_acquire);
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
            if (emptyPolls < yieldingPolls + shortSleepPolls)
                backOff (emptyPolls++);
            else
                park (ring);
            continue;
        }

        // Copy out first: the ring space is free again before the evaluation starts.
        const auto taken = ring.samples.popInto (batch, count);
        if (screening)
        {
            screenBatch (state, channel, batch, (int) taken, localGeneration, resultIndex);
            resultIndex += (std::int64_t) taken;
        }
        else
        {
            // Counted before the results are handed over, so that a reader who has them
            // sees the count too.
            evaluatedIntervals.fetch_add (taken, std::memory_order_relaxed);
            for (std::size_t i = 0; i < taken; ++i)
            {
                const auto r = observer.feed ((double) batch[i]);
                if (sink != nullptr)
                    sink->onResult ({ r.peak, r.position, r.primed, localGeneration, channel, resultIndex });
                ++resultIndex;
            }
        }
        emptyPolls = 0;
    }
}

void AsyncAnalysisRunner::screenBatch (ScreenedChannel& state, int channel, const float* batch, int count,
                                       std::uint64_t localGeneration, std::int64_t firstIndex) noexcept
{
    double* window = state.window.data();
    double* newest = window + contextSamples; // interval k ends at newest[k]
    for (int k = 0; k < count; ++k)
        newest[k] = (double) batch[k];

    CanonicalTruePeakScreen::Run run;
    run.samples = newest;
    run.count = count;
    run.maxima = state.maxima.data();
    run.coarse = state.coarse.data();
    run.middles = state.middles.data();
    run.quartic = state.quartic.data();
    run.quarticDone = state.quarticDone.data();
    run.screenCoarse (state.scratch.data());

    // The owner's latest facts; an older copy of the same generation is still a safe one
    // (its floor only falls with time, its group only moves on), another generation's none.
    Needs fresh;
    if (publishedNeeds.read (fresh) && fresh.generation == localGeneration)
        state.known = fresh;
    const Needs& known = state.known;
    const bool knowsNeeds = known.generation == localGeneration && localGeneration != 0;
    if (knowsNeeds && known.groupStart != state.groupStart)
    {
        state.groupStart = known.groupStart;
        state.best = 0.0;
    }

    const double over = overLevel.load (std::memory_order_relaxed);
    const double logDecay = logDecayPerResult.load (std::memory_order_relaxed);
    const std::int64_t firstUsed = firstUsedResult.load (std::memory_order_relaxed);
    const double floorStep = std::exp (logDecay);
    double holdFloor = knowsNeeds ? known.heldLevel * std::exp (logDecay * (double) (firstIndex - known.taken)) : 0.0;

    std::fill (state.evaluated.begin(), state.evaluated.begin() + count, (std::uint8_t) 0);
    int candidates[evaluationBatch], newestIndices[evaluationBatch];
    double candidatePeaks[evaluationBatch], candidateMus[evaluationBatch];
    int pending = 0;
    int evaluatedCount = 0;
    const auto evaluatePending = [&]
    {
        if (pending == 0)
            return;
        for (int i = 0; i < pending; ++i)
            newestIndices[i] = contextSamples + candidates[i];
        CanonicalTruePeakBatch::evaluate (window, newestIndices, pending, candidatePeaks, candidateMus);
        for (int i = 0; i < pending; ++i)
        {
            const int k = candidates[i];
            state.peaks[(size_t) k] = candidatePeaks[i];
            state.mus[(size_t) k] = candidateMus[i];
            state.evaluated[(size_t) k] = 1;
            const std::int64_t index = firstIndex + k;
            if (knowsNeeds && index >= known.groupStart && index <= known.groupEnd)
                state.best = std::max (state.best, candidatePeaks[i]);
        }
        evaluatedCount += pending;
        pending = 0;
    };

    for (int k = 0; k < count; ++k, holdFloor *= floorStep)
    {
        const std::int64_t index = firstIndex + k;
        if (index < firstUsed)
            continue;
        const bool inKnownGroup = knowsNeeds && index >= known.groupStart && index <= known.groupEnd;
        const double best = state.best;
        const auto matters = [&] (double bound)
        {
            return bound > 0.0 && (bound > over || bound >= holdFloor || ! inKnownGroup || bound >= best);
        };
        if (! run.mayReach (k, matters))
            continue;
        candidates[pending++] = k;
        if (pending == evaluationBatch)
            evaluatePending();
    }
    evaluatePending();
    evaluatedIntervals.fetch_add ((std::uint64_t) evaluatedCount, std::memory_order_relaxed);

    for (int k = 0; k < count; ++k)
    {
        const std::int64_t index = firstIndex + k;
        const bool exact = state.evaluated[(size_t) k] != 0;
        const double mu = exact ? state.mus[(size_t) k] : 0.0;
        const double position = (double) index - (double) CanonicalTruePeakObserver::latencySamples - mu;
        if (sink != nullptr)
            sink->onResult ({ exact ? state.peaks[(size_t) k] : 0.0, position, index >= contextSamples, localGeneration, channel,
                              index });
    }

    // The last 95 samples are the next batch's context.
    std::memmove (window, window + count, sizeof (double) * (size_t) contextSamples);
}

} // namespace kestovar::dsp
