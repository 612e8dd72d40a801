#include "WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <exception>

#if defined(__linux__)
 #include <sched.h>
 #include <sys/resource.h>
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
    // the machine are not held up by it. Whether to spin at all is each waiter's SpinJudge's
    // call: on a machine with every core taken, a spinning thread holds a core that a
    // working thread of this pass (or of anything else) is queued for.
    constexpr auto idleSpin = std::chrono::microseconds (500);
    constexpr auto plainSpin = std::chrono::microseconds (20);

    inline void cpuRelax() noexcept
    {
       #if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
       #endif
    }

    /** The times the calling thread lost its processor while it could have run on. A spin
        yields between its looks, and a yield gives the processor away only to a thread
        that was waiting for it, so a change across a spin means the machine had more
        runnable threads than cores. */
    inline long involuntarySwitches() noexcept
    {
       #if defined(__linux__) && defined(RUSAGE_THREAD)
        rusage usage {};
        if (getrusage (RUSAGE_THREAD, &usage) == 0)
            return usage.ru_nivcsw;
       #endif
        return 0;
    }
}

//==============================================================================
void WorkerPool::SpinJudge::record (Outcome outcome) noexcept
{
    switch (outcome)
    {
        case Outcome::spinFoundWork:
            credit = std::min (credit + 1, maxCredit);
            holdOff = 1;
            break;
        case Outcome::spinRanOut:
            --credit;
            holdOff = 1;
            break;
        case Outcome::spinPreempted:
            holdOffLeft = holdOff;
            holdOff = std::min (holdOff * 2, maxHoldOff);
            break;
        case Outcome::shortSleep:
        case Outcome::longSleep:
            if (holdOffLeft > 0)
                --holdOffLeft;
            else if (outcome == Outcome::shortSleep)
                credit = std::min (credit + 1, maxCredit);
            break;
    }
}

void WorkerPool::ShareJudge::record (bool shared, int tasks, std::int64_t nanoseconds) noexcept
{
    const double took = (double) std::max<std::int64_t> (nanoseconds, 0);
    const double taskCount = (double) std::max (tasks, 1);

    if (shared != preferShared)
    {
        // A group of a burst: the burst's average replaces what was known of that way. A
        // shared burst spans a few time slices, so that a stall that comes once in many
        // groups is in its average as often as it will be in the pass.
        burstNs += took;
        burstTasks += taskCount;
        ++burstGroups;
        const bool longEnough = burstGroups >= burstLength && (! shared || burstNs >= sharedBurstNanoseconds);
        if (inBurst && ! longEnough && burstGroups < maxBurstLength)
            return;
        otherCost = burstNs / burstTasks;
        burstNs = burstTasks = 0.0;
        burstGroups = 0;
        inBurst = false;
        if (otherCost < preferredCost)
        {
            std::swap (preferredCost, otherCost);
            preferShared = ! preferShared;
            burstGap = firstBurstGap;
        }
        else
        {
            burstGap = std::min (burstGap * 2, maxBurstGap);
        }
        gapLeft = burstGap;
        return;
    }

    // The way preferred: an average over about the last sixteen groups, so that one stall
    // moves it and a few of them turn it.
    constexpr double weight = 1.0 / 16.0;
    const double cost = took / taskCount;
    preferredCost = preferredCost < 0.0 ? cost : preferredCost + weight * (cost - preferredCost);
    if (otherCost >= 0.0 && otherCost < preferredCost)
    {
        std::swap (preferredCost, otherCost);
        preferShared = ! preferShared;
        burstGap = firstBurstGap;
        gapLeft = burstGap;
        return;
    }
    if (--gapLeft <= 0)
        inBurst = true;
}

WorkerPool::WaitCounts WorkerPool::waitCounts() const noexcept
{
    return { spinCount.load (std::memory_order_relaxed), sleepCount.load (std::memory_order_relaxed),
             preemptedCount.load (std::memory_order_relaxed), sharedGroupCount.load (std::memory_order_relaxed),
             aloneGroupCount.load (std::memory_order_relaxed), ownerWaitNs.load (std::memory_order_relaxed) };
}

template <typename Ready>
WorkerPool::SpinResult WorkerPool::spinUntil (SpinJudge& judge, WaitClock::time_point waitStart, Ready&& ready) noexcept
{
    if (spinPolicy != SpinPolicy::adaptive || ! judge.shouldSpin())
        return SpinResult::skipped;

    spinCount.fetch_add (1, std::memory_order_relaxed);
    const auto switchesBefore = involuntarySwitches();
    const auto deadline = waitStart + idleSpin;
    const auto politeFrom = waitStart + plainSpin;
    bool isReady = false;
    for (int spins = 0; ! isReady; ++spins)
    {
        cpuRelax();
        isReady = ready();
        if (spins % 64 == 63 && ! isReady)
        {
            const auto now = WaitClock::now();
            if (now > deadline)
                break;
            if (now > politeFrom)
                std::this_thread::yield();
        }
    }

    const bool preempted = involuntarySwitches() != switchesBefore;
    if (preempted)
        preemptedCount.fetch_add (1, std::memory_order_relaxed);
    judge.record (preempted ? SpinJudge::Outcome::spinPreempted
                  : isReady ? SpinJudge::Outcome::spinFoundWork
                            : SpinJudge::Outcome::spinRanOut);
    return isReady ? SpinResult::ready : SpinResult::ranOut;
}

void WorkerPool::recordSleep (SpinJudge& judge, SpinResult spin, WaitClock::time_point waitStart) noexcept
{
    // A sleep after a spin that ran out was judged with the spin; one without a spin tells
    // whether a spin would have found the work.
    if (spin == SpinResult::skipped)
        judge.record (WaitClock::now() - waitStart < idleSpin ? SpinJudge::Outcome::shortSleep
                                                              : SpinJudge::Outcome::longSleep);
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::start (int workers)
{
    stop();
    ownerJudge = {};
    shareJudge = {};
    for (auto* count : { &spinCount, &sleepCount, &preemptedCount, &sharedGroupCount, &aloneGroupCount, &ownerWaitNs })
        count->store (0, std::memory_order_relaxed);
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
    groupStart = WaitClock::now();
    groupShared = ! threads.empty() && (sharePolicy == SharePolicy::always || shareJudge.shouldShare());
    if (! groupShared)
        return; // finish() runs it whole; the claim word stays at the last round's end

    finishedTasks.store (0, std::memory_order_relaxed);
    ++round;
    const auto word = (round << (2 * indexBits)) | ((std::uint64_t) group.count << indexBits);
    claims.store (word, std::memory_order_release);
    if (group.count > 0)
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

    if (! groupShared)
    {
        for (int task = 0; task < group.count; ++task)
            group.function (group.context, task);
        endGroup (group);
        return;
    }

    while (runClaimedTask())
    {
    }

    // Those the workers took: spin a little when spinning pays, then sleep until the last
    // one ends.
    const auto waitStart = std::chrono::steady_clock::now();
    auto done = finishedTasks.load (std::memory_order_acquire);
    const auto spin = done >= group.count ? SpinResult::ready
                                          : spinUntil (ownerJudge, waitStart, [&] {
                                                done = finishedTasks.load (std::memory_order_acquire);
                                                return done >= group.count;
                                            });
    if (spin != SpinResult::ready)
    {
        sleepCount.fetch_add (1, std::memory_order_relaxed);
        while (done < group.count)
        {
            finishedTasks.wait (done, std::memory_order_acquire);
            done = finishedTasks.load (std::memory_order_acquire);
        }
        recordSleep (ownerJudge, spin, waitStart);
    }
    ownerWaitNs.fetch_add (std::chrono::duration_cast<std::chrono::nanoseconds> (WaitClock::now() - waitStart).count(),
                           std::memory_order_relaxed);
    endGroup (group);
}

void WorkerPool::endGroup (TaskGroup& group) noexcept
{
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds> (WaitClock::now() - groupStart).count();
    if (! threads.empty())
    {
        if (sharePolicy == SharePolicy::adaptive)
            shareJudge.record (groupShared, group.count, took);
        (groupShared ? sharedGroupCount : aloneGroupCount).fetch_add (1, std::memory_order_relaxed);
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
    SpinJudge judge;
    while (! stopping.load (std::memory_order_relaxed))
    {
        // Tasks first: a group holds up its owner.
        if (runClaimedTask() || runStrandJob())
            continue;
        workerWait (judge);
    }
}

void WorkerPool::workerWait (SpinJudge& judge) noexcept
{
    // The signal is read before the last look for work, so a wake-up that comes after the
    // look changes it and the sleep below returns at once.
    const auto signal = wakeSignal.load (std::memory_order_acquire);
    if (hasWork())
        return;

    const auto waitStart = std::chrono::steady_clock::now();
    const auto spin = spinUntil (judge, waitStart, [&] {
        return wakeSignal.load (std::memory_order_acquire) != signal || hasWork();
    });
    if (spin == SpinResult::ready)
        return;
    sleepCount.fetch_add (1, std::memory_order_relaxed);
    wakeSignal.wait (signal, std::memory_order_acquire);
    recordSleep (judge, spin, waitStart);
}

} // namespace kestovar
