// The worker runner: draining on destruction, generations, and a submit path that neither
// allocates nor blocks.
#include "engine/AsyncAnalysisRunner.h"
#include "engine/TruePeakTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

//==============================================================================
// Counts allocations made by the thread that sets `countThisThread`.
namespace
{
    // Being thread local, the flag leaves allocations by the worker threads out of the count.
    thread_local bool countThisThread = false;
    std::atomic<long> countedAllocations { 0 };
}

// Every unaligned form is replaced together, so that whatever allocates through one of
// them is released through the matching replaced delete.
namespace
{
    void* countedMalloc (std::size_t size) noexcept
    {
        if (countThisThread)
            countedAllocations.fetch_add (1, std::memory_order_relaxed);
        // malloc may return null for 0 bytes, which countedMallocOrThrow would take for a failure,
        // so at least one byte is requested.
        return std::malloc (size == 0 ? 1 : size);
    }

    void* countedMallocOrThrow (std::size_t size)
    {
        if (void* p = countedMalloc (size))
            return p;
        throw std::bad_alloc();
    }
}

// These operators replace the global ones for the whole program they are linked into, not just for
// this test. While the flag is off they only pass through to malloc and free.
void* operator new (std::size_t size) { return countedMallocOrThrow (size); }
void* operator new[] (std::size_t size) { return countedMallocOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedMalloc (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedMalloc (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

namespace AsyncAnalysisRunnerTests
{
namespace
{

using kestovar::dsp::AsyncAnalysisRunner;
using kestovar::dsp::TruePeakSnapshot;

namespace
{
    /** Counts results per channel and generation; keeps the last index seen. */
    class CountingSink final : public kestovar::dsp::ResultSink
    {
    public:
        void onResult (const TruePeakSnapshot& s) override
        {
            // Generations from 3 upwards share the last slot. The count so far is also the index
            // expected next: after five results the sixth must carry index 5, so a gap, a repeat
            // or a swap sets outOfOrder. Loading and adding are separate steps, which relies on
            // one thread at a time delivering the results of a channel.
            auto& c = counts[(size_t) s.channel][(size_t) std::min<std::uint64_t> (s.generation, 3)];
            if (s.index != c.load (std::memory_order_relaxed))
                outOfOrder.store (true);
            c.fetch_add (1, std::memory_order_relaxed);
        }

        std::atomic<long> counts[2][4] {};
        std::atomic<bool> outOfOrder { false };
    };

    std::vector<float> ramp (int n)
    {
        std::vector<float> v ((size_t) n);
        // The values climb from -1 to 1 in steps of 1/8 and start over every 17 samples.
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) ((i % 17) - 8) / 8.0f;
        return v;
    }
}

TEST (AsyncAnalysisRunnerThreaded, DestructionDrainsQueuedSamples)
{
    // The sink is declared outside the runner's scope because workers still deliver results while
    // the runner is being destroyed.
    CountingSink sink;
    const auto samples = ramp (6000);
    const float* channels[2] = { samples.data(), samples.data() };
    {
        AsyncAnalysisRunner runner;
        runner.prepare (48000.0, 2, 8192, &sink);
        ASSERT_TRUE (runner.submit (channels, 6000));
    } // the destructor returns only after both workers evaluated everything
    // The first generation after prepare is number 1, so slot 0 stays unused.
    EXPECT_EQ (sink.counts[0][1].load(), 6000);
    EXPECT_EQ (sink.counts[1][1].load(), 6000);
    EXPECT_FALSE (sink.outOfOrder.load());
}

TEST (AsyncAnalysisRunnerThreaded, NewGenerationRestartsWorkersAndSkipsQueuedSamples)
{
    CountingSink sink;
    const auto samples = ramp (20000);
    const float* channels[2] = { samples.data(), samples.data() };
    {
        AsyncAnalysisRunner runner;
        runner.prepare (48000.0, 2, 32768, &sink);
        ASSERT_TRUE (runner.submit (channels, 20000));
        runner.startNewGeneration(); // most likely while the workers are inside a batch
        // Both blocks together are 23000 samples and fit in 32768, so this submit succeeds even if
        // the workers have not taken anything yet.
        ASSERT_TRUE (runner.submit (channels, 3000));
        EXPECT_EQ (runner.getGeneration(), 2u);
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        // How many old samples were evaluated before the switch depends on timing, so only an
        // upper limit can be checked.
        EXPECT_LE (sink.counts[ch][1].load(), 20000);
        EXPECT_EQ (sink.counts[ch][2].load(), 3000); // every new sample, indices from 0
    }
    EXPECT_FALSE (sink.outOfOrder.load());
}

TEST (AsyncAnalysisRunnerThreaded, BlockLargerThanTheRingCancelsTheGeneration)
{
    CountingSink sink;
    AsyncAnalysisRunner runner;
    runner.prepare (48000.0, 2, 1024, &sink);
    const auto samples = ramp (2000);
    const float* channels[2] = { samples.data(), samples.data() };
    // 2000 samples can never fit in 1024, so the refusal does not depend on how far the workers
    // have got. It cancels the generation, and only the start of a new one clears that state.
    EXPECT_FALSE (runner.submit (channels, 2000));
    EXPECT_TRUE (runner.isCancelled());
    runner.startNewGeneration();
    EXPECT_FALSE (runner.isCancelled());
}

TEST (AsyncAnalysisRunnerThreaded, TrackerResetDropsTheOldGeneration)
{
    kestovar::TruePeakTracker tracker;
    tracker.prepare (48000.0, 512, true, false);
    const auto samples = ramp (512);
    const float* channels[2] = { samples.data(), samples.data() };
    // This queues 10240 samples of the old stream, of which the workers may have handled any part
    // by the time of the reset.
    for (int i = 0; i < 20; ++i)
        tracker.submit (channels, 2, 512);
    tracker.reset();
    tracker.submit (channels, 2, 512);
    std::vector<double> v (2048), p (2048);
    std::vector<double> positions;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    // The workers run at their own pace, so the test polls; the deadline turns a stalled worker
    // into a failed check instead of an endless loop.
    while (tracker.getSamplesConsumed() < 512 - 47 && std::chrono::steady_clock::now() < deadline)
    {
        const auto c = tracker.collect (v.data(), p.data(), 2048);
        // Only the first c.valid entries belong to this call; the rest of the buffer may hold
        // older values.
        positions.insert (positions.end(), p.begin(), p.begin() + c.valid);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Of the 512 new samples 465 count as consumed, and the first 48 of those give no valid
    // result, which leaves 417 positions. Samples left over from the old stream would change these
    // numbers.
    ASSERT_EQ (tracker.getSamplesConsumed(), 512 - 47);
    ASSERT_EQ (positions.size(), (size_t) (512 - 47 - 48));
    // Positions restart with the stream: the first primed interval ends at sample 48.
    EXPECT_NEAR (positions.front(), 48.0, 1.0);
}

TEST (AsyncAnalysisRunnerThreaded, SubmitAndCollectAllocateNothing)
{
    kestovar::TruePeakTracker tracker;
    tracker.prepare (48000.0, 256, true, false);
    const auto samples = ramp (256);
    const float* channels[2] = { samples.data(), samples.data() };
    // The buffers are allocated before counting starts, so that they do not show up in the result.
    std::vector<double> v (1024), p (1024);

    countedAllocations = 0;
    countThisThread = true;
    for (int i = 0; i < 200; ++i)
    {
        tracker.submit (channels, 2, 256);
        tracker.collect (v.data(), p.data(), 1024);
    }
    // A reset and the collect after it have to get by without allocating as well, so they come
    // before the flag is cleared.
    tracker.reset();
    tracker.collect (v.data(), p.data(), 1024);
    // Counting stops before the check, since the test framework may allocate on this thread.
    countThisThread = false;
    EXPECT_EQ (countedAllocations.load(), 0);
}

} // namespace
} // namespace AsyncAnalysisRunnerTests
