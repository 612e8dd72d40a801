// Background threads: moving one to the background lowers that thread and no other, the
// threads it starts afterwards (a pass's workers) run lowered too, and the process-wide
// switch decides whether background work lowers its thread at all. Each thread's policy and
// nice value are read back from the system by its thread id.
#include "engine/ThreadScheduling.h"
#include "engine/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#if defined(__linux__)
 #include <sched.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>

namespace ThreadSchedulingTests
{
namespace
{

using kestovar::ThreadScheduling;
using kestovar::WorkerPool;

namespace
{
    /** A thread's scheduling as the system reports it. */
    struct Scheduling
    {
        int policy = -1;
        int nice = 0;

        bool operator== (const Scheduling& other) const { return policy == other.policy && nice == other.nice; }
    };

    pid_t callingThreadId() { return (pid_t) syscall (SYS_gettid); }

    Scheduling schedulingOf (pid_t thread)
    {
        return { sched_getscheduler (thread), getpriority (PRIO_PROCESS, (id_t) thread) };
    }

    /** Whether `s` is what `outcome` promises. */
    bool isBackground (const Scheduling& s, ThreadScheduling::Outcome outcome)
    {
        switch (outcome)
        {
            case ThreadScheduling::Outcome::niced:     return s.policy == SCHED_OTHER && s.nice == ThreadScheduling::backgroundNice;
            case ThreadScheduling::Outcome::unchanged: return false;
        }
        return false;
    }

    /** Waits, within a bound, until `flag` is set. */
    bool waitFor (const std::atomic<bool>& flag)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (! flag.load())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }
}

// The moved thread reports the background nice value,
// while the main thread and a thread running beside it keep what they had.
TEST (ThreadSchedulingThreaded, MovingAThreadToTheBackgroundLowersThatThreadAlone)
{
    const auto mainThread = callingThreadId();
    const auto mainBefore = schedulingOf (mainThread);
    if (mainBefore.nice >= ThreadScheduling::backgroundNice)
        GTEST_SKIP() << "the tests run in the background already: a lowered thread looks like the others";

    std::atomic<pid_t> siblingId { 0 };
    std::atomic<bool> siblingStarted { false }, siblingMayEnd { false };
    std::thread sibling ([&] {
        siblingId = callingThreadId();
        siblingStarted = true;
        waitFor (siblingMayEnd);
    });
    ASSERT_TRUE (waitFor (siblingStarted));
    const auto siblingBefore = schedulingOf (siblingId);

    auto outcome = ThreadScheduling::Outcome::unchanged;
    Scheduling movedBefore, movedAfter;
    std::thread moved ([&] {
        const auto self = callingThreadId();
        movedBefore = schedulingOf (self);
        outcome = ThreadScheduling::moveCallingThreadToBackground();
        movedAfter = schedulingOf (self);
    });
    moved.join();

    const auto siblingAfter = schedulingOf (siblingId);
    siblingMayEnd = true;
    sibling.join();

    EXPECT_NE (outcome, ThreadScheduling::Outcome::unchanged) << "raising one's own nice value is always permitted";
    EXPECT_FALSE (isBackground (movedBefore, outcome));
    EXPECT_EQ (movedBefore, mainBefore) << "a new thread starts as its creator runs";
    EXPECT_TRUE (isBackground (movedAfter, outcome)) << "policy " << movedAfter.policy << ", nice " << movedAfter.nice;
    EXPECT_EQ (schedulingOf (mainThread), mainBefore);
    EXPECT_EQ (siblingAfter, siblingBefore);
    EXPECT_FALSE (isBackground (siblingAfter, outcome));
}

// A pass moves its own thread and then starts its workers: the workers and any thread it
// starts run in the background too, without calling anything themselves.
TEST (ThreadSchedulingThreaded, ThreadsStartedByABackgroundThreadRunInTheBackground)
{
    constexpr int workers = 3;
    auto outcome = ThreadScheduling::Outcome::unchanged;
    std::vector<Scheduling> taskScheduling (workers + 1);
    std::vector<pid_t> taskThreads (workers + 1, 0);
    Scheduling childScheduling;
    bool everyTaskMet = false;

    std::thread pass ([&] {
        outcome = ThreadScheduling::moveCallingThreadToBackground();

        std::thread child ([&] { childScheduling = schedulingOf (callingThreadId()); });
        child.join();

        // One task per thread of the pool: each waits until all have begun, so each runs on
        // a thread of its own, the owner's included.
        struct Context
        {
            std::vector<Scheduling>& scheduling;
            std::vector<pid_t>& threads;
            std::atomic<int> begun { 0 };
            std::atomic<bool> allMet { true };
        } context { taskScheduling, taskThreads };

        WorkerPool pool;
        if (! pool.start (workers))
            return;
        WorkerPool::TaskGroup group;
        pool.begin (group, workers + 1, [] (void* c, int index) noexcept {
            auto& ctx = *static_cast<Context*> (c);
            const auto self = callingThreadId();
            ctx.threads[(size_t) index] = self;
            ctx.scheduling[(size_t) index] = schedulingOf (self);
            ctx.begun.fetch_add (1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            while (ctx.begun.load() < (int) ctx.threads.size())
                if (std::chrono::steady_clock::now() > deadline)
                {
                    ctx.allMet = false;
                    break;
                }
        }, &context);
        pool.finish (group);
        pool.stop();
        everyTaskMet = context.allMet.load();
    });
    pass.join();

    ASSERT_NE (outcome, ThreadScheduling::Outcome::unchanged);
    EXPECT_TRUE (isBackground (childScheduling, outcome));
    ASSERT_TRUE (everyTaskMet);
    for (size_t i = 0; i < taskThreads.size(); ++i)
    {
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (taskThreads[i], taskThreads[j]);
        EXPECT_TRUE (isBackground (taskScheduling[i], outcome)) << "task " << i;
    }
}

// Background work lowers its thread only once the process has asked for that.
TEST (ThreadSchedulingThreaded, BackgroundWorkIsLoweredOnlyWhenTheProcessAsks)
{
    const bool wasLowered = ThreadScheduling::isBackgroundWorkLowered();
    for (const bool lowered : { false, true })
    {
        ThreadScheduling::setBackgroundWorkLowered (lowered);
        auto outcome = ThreadScheduling::Outcome::unchanged;
        Scheduling before, after;
        std::thread work ([&] {
            const auto self = callingThreadId();
            before = schedulingOf (self);
            outcome = ThreadScheduling::enterBackgroundWork();
            after = schedulingOf (self);
        });
        work.join();

        SCOPED_TRACE (lowered ? "lowered" : "not lowered");
        if (lowered)
        {
            EXPECT_NE (outcome, ThreadScheduling::Outcome::unchanged);
            EXPECT_TRUE (isBackground (after, outcome));
        }
        else
        {
            EXPECT_EQ (outcome, ThreadScheduling::Outcome::unchanged);
            EXPECT_EQ (after, before);
        }
    }
    ThreadScheduling::setBackgroundWorkLowered (wasLowered);
}

#endif

} // namespace
} // namespace ThreadSchedulingTests
