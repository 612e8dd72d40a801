#include "WorkerPool.h"

#include <algorithm>
#include <exception>

#if defined(__linux__)
 #include <sched.h>
#endif

namespace kestovar
{

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::start (int workers)
{
    stop();
    try
    {
        groups.reserve (maxGroupsAndStrands);
        strands.reserve (maxGroupsAndStrands);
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
        stopping = true;
        // Tasks nobody took count as done, so that a finish() still to come returns.
        for (auto* group : groups)
        {
            group->finished += group->count - group->next;
            group->next = group->count;
        }
        groups.clear();
        for (auto* strand : strands)
        {
            strand->queued = 0;
            strand->listed = false;
        }
        strands.clear();
    }
    workAvailable.notify_all();
    for (auto& thread : threads)
        thread.join();
    threads.clear();

    const std::lock_guard<std::mutex> lock (mutex);
    stopping = false;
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

//==============================================================================
void WorkerPool::begin (TaskGroup& group, int count, TaskFunction function, void* context) noexcept
{
    finish (group);
    {
        const std::lock_guard<std::mutex> lock (mutex);
        group.function = function;
        group.context = context;
        group.count = std::max (count, 0);
        group.next = 0;
        group.finished = 0;
        group.running = true;
        if (group.count > 0 && ! threads.empty())
            groups.push_back (&group);
    }
    if (group.count > 1)
        workAvailable.notify_all();
    else
        workAvailable.notify_one();
}

void WorkerPool::finish (TaskGroup& group) noexcept
{
    if (! group.running)
        return;

    std::unique_lock<std::mutex> lock (mutex);
    while (group.next < group.count)
    {
        const int index = group.next++;
        if (group.next == group.count)
            groups.erase (std::remove (groups.begin(), groups.end(), &group), groups.end());
        lock.unlock();
        runTask (group, index);
        lock.lock();
        ++group.finished;
    }
    workDone.wait (lock, [&group] { return group.finished >= group.count; });
    group.running = false;
}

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
        }
    }
    workAvailable.notify_one();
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
            }
            workDone.notify_all();
            continue;
        }
        workDone.wait (lock);
    }
}

//==============================================================================
bool WorkerPool::runOneLocked (std::unique_lock<std::mutex>& lock) noexcept
{
    if (! groups.empty())
    {
        auto& group = *groups.front();
        const int index = group.next++;
        if (group.next == group.count)
            groups.erase (groups.begin());
        lock.unlock();
        runTask (group, index);
        lock.lock();
        if (++group.finished == group.count)
            workDone.notify_all();
        return true;
    }

    if (! strands.empty())
    {
        auto& strand = *strands.front();
        strands.erase (strands.begin());
        strand.listed = false;
        const auto job = strand.pop();
        strand.busy = true;
        lock.unlock();
        job.function (job.context, job.argument);
        lock.lock();
        strand.busy = false;
        if (stopping)
            strand.queued = 0;
        if (strand.queued > 0)
        {
            strand.listed = true;
            strands.push_back (&strand);
            workAvailable.notify_one();
        }
        workDone.notify_all();
        return true;
    }
    return false;
}

void WorkerPool::workerLoop() noexcept
{
    std::unique_lock<std::mutex> lock (mutex);
    while (! stopping)
        if (! runOneLocked (lock))
            workAvailable.wait (lock);
}

} // namespace kestovar
