#include "WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <exception>

#if defined(__linux__)
 #include <sched.h>
#endif

namespace kestovar
{

namespace
{
    // An idle worker (and an owner waiting in finish()) keeps looking for work this long
    // before it sleeps. A pass hands out its groups a few hundred microseconds apart, and
    // waking sleepers costs far more than that: a system call and a cross-processor
    // interrupt per thread, paid by the thread that wakes them (measured at 60-200 us per
    // group on a virtual machine, a third of a batch pass's time). After a short plain spin
    // the looking yields the processor between looks, so that other runnable threads of
    // the machine are not held up by it.
    constexpr auto idleSpin = std::chrono::microseconds (500);
    constexpr auto plainSpin = std::chrono::microseconds (20);

    inline void cpuRelax() noexcept
    {
       #if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
       #endif
    }
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::start (int workers)
{
    stop();
    try
    {
        strands.reserve (maxStrands);
        for (int i = 0; i < workers; ++i)
            threads.emplace_back ([this] { workerLoop(); });
    }
    catch (const std::exception&)
    {
        stop();
        return false;
    }
    return true;
}

void WorkerPool::stop() noexcept
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping.store (true, std::memory_order_relaxed);
        for (auto* strand : strands)
        {
            strand->queued = 0;
            strand->listed = false;
        }
        strands.clear();
        listedStrands.store (0, std::memory_order_relaxed);
    }
    wakeWorkers (true);
    for (auto& thread : threads)
        thread.join();
    threads.clear();
    stopping.store (false, std::memory_order_relaxed);
}

int WorkerPool::defaultWorkerCount (int limit) noexcept
{
    int cores = (int) std::thread::hardware_concurrency();
   #if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
        cores = CPU_COUNT (&allowed);
   #endif
    return std::clamp (cores - 1, 0, std::max (limit, 0));
}

void WorkerPool::wakeWorkers (bool all) noexcept
{
    wakeSignal.fetch_add (1, std::memory_order_release);
    if (all)
        wakeSignal.notify_all();
    else
        wakeSignal.notify_one();
}

//==============================================================================
void WorkerPool::begin (TaskGroup& group, int count, TaskFunction function, void* context) noexcept
{
    if (runningGroup != nullptr)
        finish (*runningGroup);
    group.function = function;
    group.context = context;
    group.count = std::clamp (count, 0, maxTasks);
    group.running = true;
    runningGroup = &group;
    finishedTasks.store (0, std::memory_order_relaxed);

    ++round;
    const auto word = (round << (2 * indexBits)) | ((std::uint64_t) group.count << indexBits);
    claims.store (word, std::memory_order_release);
    if (group.count > 0 && ! threads.empty())
        wakeWorkers (group.count > 1);
}

bool WorkerPool::runClaimedTask() noexcept
{
    auto word = claims.load (std::memory_order_acquire);
    while (indexOf (word) < countOf (word))
    {
        if (claims.compare_exchange_weak (word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            auto& group = *runningGroup;
            group.function (group.context, indexOf (word));
            if (finishedTasks.fetch_add (1, std::memory_order_acq_rel) + 1 == countOf (word))
                finishedTasks.notify_all();
            return true;
        }
    }
    return false;
}

void WorkerPool::finish (TaskGroup& group) noexcept
{
    if (! group.running)
        return;

    while (runClaimedTask())
    {
    }

    // Those the workers took: spin a little, then sleep until the last one ends.
    const auto deadline = std::chrono::steady_clock::now() + idleSpin;
    for (int spins = 0;; ++spins)
    {
        const int done = finishedTasks.load (std::memory_order_acquire);
        if (done >= group.count)
            break;
        if (spins % 64 == 63 && std::chrono::steady_clock::now() > deadline)
            finishedTasks.wait (done, std::memory_order_acquire);
        else
            cpuRelax();
    }
    group.running = false;
    runningGroup = nullptr;
}

//==============================================================================
void WorkerPool::post (Strand& strand, TaskFunction function, void* context, int argument) noexcept
{
    if (threads.empty())
    {
        function (context, argument);
        return;
    }
    waitUntilAtMost (strand, Strand::capacity - 1);
    {
        const std::lock_guard<std::mutex> lock (mutex);
        strand.push ({ function, context, argument });
        if (! strand.busy && ! strand.listed)
        {
            strand.listed = true;
            strands.push_back (&strand);
            listedStrands.store ((int) strands.size(), std::memory_order_relaxed);
        }
    }
    wakeWorkers (false);
}

void WorkerPool::waitUntilAtMost (Strand& strand, int jobs) noexcept
{
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        if (strand.queued + (strand.busy ? 1 : 0) <= jobs)
            return;

        if (strand.listed && ! strand.busy)
        {
            // Nobody runs it yet: this thread takes its next job instead of waiting.
            strands.erase (std::remove (strands.begin(), strands.end(), &strand), strands.end());
            listedStrands.store ((int) strands.size(), std::memory_order_relaxed);
            strand.listed = false;
            const auto job = strand.pop();
            strand.busy = true;
            lock.unlock();
            job.function (job.context, job.argument);
            lock.lock();
            strand.busy = false;
            if (strand.queued > 0)
            {
                strand.listed = true;
                strands.push_back (&strand);
                listedStrands.store ((int) strands.size(), std::memory_order_relaxed);
            }
            continue;
        }
        strandDone.wait (lock);
    }
}

bool WorkerPool::runStrandJob() noexcept
{
    std::unique_lock<std::mutex> lock (mutex);
    if (strands.empty())
        return false;

    auto& strand = *strands.front();
    strands.erase (strands.begin());
    listedStrands.store ((int) strands.size(), std::memory_order_relaxed);
    strand.listed = false;
    const auto job = strand.pop();
    strand.busy = true;
    lock.unlock();
    job.function (job.context, job.argument);
    lock.lock();
    strand.busy = false;
    if (stopping.load (std::memory_order_relaxed))
        strand.queued = 0;
    const bool more = strand.queued > 0;
    if (more)
    {
        strand.listed = true;
        strands.push_back (&strand);
        listedStrands.store ((int) strands.size(), std::memory_order_relaxed);
    }
    lock.unlock();
    strandDone.notify_all();
    if (more)
        wakeWorkers (false);
    return true;
}

bool WorkerPool::hasWork() const noexcept
{
    const auto word = claims.load (std::memory_order_relaxed);
    return indexOf (word) < countOf (word) || listedStrands.load (std::memory_order_relaxed) > 0
        || stopping.load (std::memory_order_relaxed);
}

void WorkerPool::workerLoop() noexcept
{
    while (! stopping.load (std::memory_order_relaxed))
    {
        // Tasks first: a group holds up its owner.
        if (runClaimedTask() || runStrandJob())
            continue;

        // Idle. The signal is read before the last look for work, so a wake-up that comes
        // after the look changes it and the sleep below returns at once.
        const auto signal = wakeSignal.load (std::memory_order_acquire);
        if (hasWork())
            continue;
        const auto spinStart = std::chrono::steady_clock::now();
        const auto deadline = spinStart + idleSpin;
        const auto politeFrom = spinStart + plainSpin;
        bool woken = false;
        for (int spins = 0; ! woken; ++spins)
        {
            cpuRelax();
            woken = wakeSignal.load (std::memory_order_acquire) != signal || hasWork();
            if (spins % 64 == 63)
            {
                const auto now = std::chrono::steady_clock::now();
                if (now > deadline)
                    break;
                if (now > politeFrom)
                    std::this_thread::yield();
            }
        }
        if (! woken)
            wakeSignal.wait (signal, std::memory_order_acquire);
    }
}

} // namespace kestovar
