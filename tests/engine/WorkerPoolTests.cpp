// The pass's worker threads: every task of a group runs once and is seen finished by the
// owner, strand jobs run one at a time in the order they were posted, a pool without workers
// runs everything on the owner, and stop() drops what has not begun and joins. Run under
// TSan: the plain (non-atomic) data the tasks and jobs write is read by the owner after
// finish() and waitUntilIdle(), so a missing ordering is a reported race.
#include "engine/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
 #include <sched.h>
#endif

namespace WorkerPoolTests
{
namespace
{

using kestovar::WorkerPool;

namespace
{
    /** Plain slots the tasks write, one per task index. */
    struct GroupWork
    {
        std::vector<int> runs;
        int round = 0;

        static void task (void* context, int index) noexcept
        {
            auto& w = *static_cast<GroupWork*> (context);
            w.runs[(size_t) index] += 1 + w.round;
        }
    };

    /** A stream of jobs: each appends its argument, and notes any overlap with another. */
    struct StreamWork
    {
        std::vector<int> order;
        std::atomic<int> inside { 0 };
        std::atomic<int> overlaps { 0 };

        static void job (void* context, int argument) noexcept
        {
            auto& w = *static_cast<StreamWork*> (context);
            if (w.inside.fetch_add (1) != 0)
                w.overlaps.fetch_add (1);
            w.order.push_back (argument);
            w.inside.fetch_sub (1);
        }
    };
}

// Many rounds of groups of every size, on pools of several sizes: every task runs exactly once
// per round, and the owner sees what it wrote once finish() returns.
// With the adaptive policy the groups go to the workers or stay with the owner as the judge
// decides, so that the owner's groups and the shared ones follow each other.
TEST (WorkerPoolThreaded, EveryTaskOfAGroupRunsOnceAndIsSeenByTheOwner)
{
    for (const auto policy : { WorkerPool::SharePolicy::always, WorkerPool::SharePolicy::adaptive })
    for (const int workers : { 0, 1, 3 })
    {
        WorkerPool pool;
        pool.setSharePolicy (policy);
        ASSERT_TRUE (pool.start (workers));
        EXPECT_EQ (pool.getWorkerCount(), workers);

        WorkerPool::TaskGroup group;
        GroupWork work;
        for (int round = 0; round < 300; ++round)
        {
            const int count = 1 + (round * 7) % 23;
            work.runs.assign ((size_t) count, 0);
            work.round = round;
            pool.begin (group, count, &GroupWork::task, &work);
            EXPECT_TRUE (group.isRunning());
            pool.finish (group);
            EXPECT_FALSE (group.isRunning());
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (work.runs[(size_t) i], 1 + round) << "workers " << workers << " round " << round << " task " << i;
        }
        const auto counts = pool.waitCounts();
        EXPECT_EQ (counts.sharedGroups + counts.aloneGroups, workers > 0 ? 300 : 0);
        if (policy == WorkerPool::SharePolicy::always)
        {
            EXPECT_EQ (counts.aloneGroups, 0);
        }

        // An empty group ends at once.
        pool.begin (group, 0, &GroupWork::task, &work);
        pool.finish (group);
        EXPECT_FALSE (group.isRunning());
    }
}

// Jobs on three strands, more than a strand holds at once: each strand's jobs run in the order
// posted and never two at a time, while the strands run side by side.
TEST (WorkerPoolThreaded, StrandJobsRunOneAtATimeInOrder)
{
    for (const int workers : { 0, 2, 4 })
    {
        WorkerPool pool;
        ASSERT_TRUE (pool.start (workers));
        std::vector<WorkerPool::Strand> strands (3);
        std::vector<StreamWork> streams (3);
        constexpr int jobsPerStrand = 200;

        for (int j = 0; j < jobsPerStrand; ++j)
            for (size_t s = 0; s < strands.size(); ++s)
                pool.post (strands[s], &StreamWork::job, &streams[s], j);

        // Bounded waiting: at most a few jobs left, then none.
        pool.waitUntilAtMost (strands[0], 2);
        for (auto& strand : strands)
            pool.waitUntilIdle (strand);

        for (const auto& stream : streams)
        {
            ASSERT_EQ ((int) stream.order.size(), jobsPerStrand) << "workers " << workers;
            for (int j = 0; j < jobsPerStrand; ++j)
                ASSERT_EQ (stream.order[(size_t) j], j) << "workers " << workers;
            EXPECT_EQ (stream.overlaps.load(), 0);
        }
    }
}

// Groups and strands together, as a full pass uses them: the owner finishes its groups while
// the strands still work, and both come out complete.
TEST (WorkerPoolThreaded, GroupsAndStrandsShareTheWorkers)
{
    WorkerPool pool;
    pool.setSharePolicy (WorkerPool::SharePolicy::always);
    ASSERT_TRUE (pool.start (3));
    WorkerPool::Strand strand;
    StreamWork stream;
    WorkerPool::TaskGroup group;
    GroupWork work;

    for (int round = 0; round < 200; ++round)
    {
        pool.post (strand, &StreamWork::job, &stream, round);
        work.runs.assign (5, 0);
        work.round = round;
        pool.begin (group, 5, &GroupWork::task, &work);
        pool.finish (group);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ (work.runs[(size_t) i], 1 + round);
    }
    pool.waitUntilIdle (strand);
    ASSERT_EQ (stream.order.size(), 200u);
    for (int j = 0; j < 200; ++j)
        ASSERT_EQ (stream.order[(size_t) j], j);
}

// stop() in the middle of a stream: the job that runs ends, those not begun are dropped, the
// threads are joined, and the pool starts again and works.
TEST (WorkerPoolThreaded, StopDropsJobsNotBegunAndJoins)
{
    WorkerPool pool;
    ASSERT_TRUE (pool.start (2));
    WorkerPool::Strand strand;
    StreamWork stream;
    for (int j = 0; j < WorkerPool::Strand::capacity; ++j)
        pool.post (strand, &StreamWork::job, &stream, j);

    pool.stop();
    EXPECT_EQ (pool.getWorkerCount(), 0);
    // Nothing runs after stop(): the order is stable and a prefix of what was posted.
    const auto seen = stream.order;
    for (size_t j = 0; j < seen.size(); ++j)
        EXPECT_EQ (seen[j], (int) j);
    pool.waitUntilIdle (strand);
    EXPECT_EQ (stream.order, seen);

    ASSERT_TRUE (pool.start (2));
    pool.post (strand, &StreamWork::job, &stream, 1000);
    pool.waitUntilIdle (strand);
    ASSERT_FALSE (stream.order.empty());
    EXPECT_EQ (stream.order.back(), 1000);
}

TEST (WorkerPool, DefaultWorkerCountLeavesTheCallerACoreAndKeepsToTheLimit)
{
    EXPECT_GE (WorkerPool::defaultWorkerCount (64), 0);
    EXPECT_LE (WorkerPool::defaultWorkerCount (3), 3);
    EXPECT_EQ (WorkerPool::defaultWorkerCount (0), 0);
    EXPECT_EQ (WorkerPool::defaultWorkerCount (-1), 0);
}

// The judge of one waiter: which recent waits let the next one spin. A spin that runs out
// costs credit, one that finds work or a short sleep earns it back; a preempted spin stops
// spinning for a hold-off that doubles while preemptions follow each other.
TEST (WorkerPool, SpinJudgeSpinsOnlyWhileSpinningPays)
{
    using O = WorkerPool::SpinJudge::Outcome;
    struct Case
    {
        const char* name;
        std::vector<O> waits;
        bool spinsNext;
    };
    const std::vector<Case> cases {
        { "a fresh waiter spins", {}, true },
        { "spins that find work keep it spinning", { O::spinFoundWork, O::spinFoundWork, O::spinRanOut }, true },
        { "spins that run out stop it", { O::spinRanOut, O::spinRanOut }, false },
        { "long sleeps do not bring it back", { O::spinRanOut, O::spinRanOut, O::longSleep, O::longSleep, O::longSleep }, false },
        { "a short sleep brings it back", { O::spinRanOut, O::spinRanOut, O::longSleep, O::shortSleep }, true },
        { "a preempted spin stops it at once", { O::spinFoundWork, O::spinFoundWork, O::spinPreempted }, false },
        { "for one wait after the first preemption", { O::spinPreempted, O::longSleep }, true },
        { "for two waits after the second in a row", { O::spinPreempted, O::shortSleep, O::spinPreempted, O::shortSleep }, false },
        { "and then spins again", { O::spinPreempted, O::shortSleep, O::spinPreempted, O::shortSleep, O::shortSleep }, true },
        { "a spin not preempted ends the run of hold-offs",
          { O::spinPreempted, O::shortSleep, O::spinPreempted, O::shortSleep, O::shortSleep, O::spinFoundWork, O::spinPreempted, O::shortSleep },
          true },
        { "credit is bounded", std::vector<O> (20, O::spinFoundWork), true },
    };
    for (const auto& c : cases)
    {
        WorkerPool::SpinJudge judge;
        for (const auto outcome : c.waits)
            judge.record (outcome);
        EXPECT_EQ (judge.shouldSpin(), c.spinsNext) << c.name;
    }

    // Credit saturates: twenty good spins are undone by eight that run out.
    WorkerPool::SpinJudge judge;
    for (int i = 0; i < 20; ++i)
        judge.record (O::spinFoundWork);
    for (int i = 0; i < 7; ++i)
        judge.record (O::spinRanOut);
    EXPECT_TRUE (judge.shouldSpin());
    judge.record (O::spinRanOut);
    EXPECT_FALSE (judge.shouldSpin());

    // A long run of preemptions holds off for at most a bounded number of waits.
    for (int i = 0; i < 40; ++i)
    {
        judge.record (O::shortSleep);
        judge.record (O::spinPreempted);
    }
    int waitsWithoutSpin = 0;
    while (! judge.shouldSpin() && waitsWithoutSpin < 100000)
    {
        judge.record (O::shortSleep);
        ++waitsWithoutSpin;
    }
    EXPECT_TRUE (judge.shouldSpin());
    EXPECT_LE (waitsWithoutSpin, 1024);
}

namespace
{
    /** The ways a judge sends `groups` groups of ten tasks that cost `sharedNs` and `aloneNs`
        per task: true for a shared group. */
    std::vector<bool> judgeGroups (WorkerPool::ShareJudge& judge, int groups, std::int64_t sharedNs, std::int64_t aloneNs)
    {
        std::vector<bool> ways;
        for (int g = 0; g < groups; ++g)
        {
            const bool shared = judge.shouldShare();
            ways.push_back (shared);
            judge.record (shared, 10, 10 * (shared ? sharedNs : aloneNs));
        }
        return ways;
    }

    int countOf (const std::vector<bool>& ways, bool shared, size_t from = 0)
    {
        return (int) std::count (ways.begin() + (std::ptrdiff_t) from, ways.end(), shared);
    }
}

// The share judge of the owner, driven with the times groups took: it shares while sharing is
// cheaper, keeps the groups when they take longer shared (a machine whose cores are all taken),
// tries the other way in bursts at gaps that double up to a bound, and turns back when the
// machine changes: at once when the way it prefers gets dearer, at the next burst when the
// other way gets cheaper.
TEST (WorkerPool, ShareJudgeGoesTheCheaperWayAndTriesTheOtherInRareBursts)
{
    using Judge = WorkerPool::ShareJudge;
    constexpr int groups = 3000;
    // Bursts in `groups` groups once settled: gaps of 16, 32, ... up to the bound.
    int bursts = 0;
    for (int gap = Judge::firstBurstGap, seen = 0; seen < groups; gap = std::min (gap * 2, Judge::maxBurstGap))
    {
        seen += gap + Judge::burstLength;
        ++bursts;
    }

    struct Case
    {
        const char* name;
        std::int64_t sharedNs, aloneNs;
        bool shares;
    };
    const std::vector<Case> cases {
        { "sharing cheaper: shares", 300, 1000, true },
        { "sharing dearer: keeps the groups", 8000, 1000, false },
        { "a tie shares", 1000, 1000, true },
    };
    for (const auto& c : cases)
    {
        Judge judge;
        EXPECT_TRUE (judge.shouldShare()) << c.name << ": a fresh judge shares";
        const auto ways = judgeGroups (judge, groups, c.sharedNs, c.aloneNs);
        // The first gap is shared; afterwards only the bursts go the other way (a shared
        // burst lasts its time or its most groups; these groups are short).
        EXPECT_EQ (countOf (std::vector<bool> (ways.begin(), ways.begin() + Judge::firstBurstGap), true), Judge::firstBurstGap) << c.name;
        const int perBurst = c.shares ? Judge::burstLength : Judge::maxBurstLength;
        EXPECT_LE (countOf (ways, ! c.shares), (c.shares ? 0 : Judge::firstBurstGap) + bursts * perBurst) << c.name;
        // Even settled, the other way is tried within the bound.
        int longestRun = 0;
        for (size_t g = 0, run = 0; g < ways.size(); ++g)
        {
            run = ways[g] == c.shares ? run + 1 : 0;
            longestRun = std::max (longestRun, (int) run);
        }
        EXPECT_LE (longestRun, Judge::maxBurstGap) << c.name;
        EXPECT_GE (longestRun, Judge::maxBurstGap / 2) << c.name;
    }

    // A machine that fills up and empties again: the judge follows both changes.
    constexpr size_t lastThird = (size_t) groups * 2 / 3;
    constexpr int burstsAfterAChange = 8;
    Judge judge;
    judgeGroups (judge, groups, 300, 1000);
    const auto filled = judgeGroups (judge, groups, 8000, 1000);
    EXPECT_FALSE (filled[2]) << "the way preferred got dearer: turns within a few groups";
    EXPECT_LE (countOf (filled, true, lastThird), burstsAfterAChange * Judge::maxBurstLength) << "settled on the owner while the cores are taken";
    const auto emptied = judgeGroups (judge, groups, 300, 1000);
    EXPECT_LE (countOf (emptied, false, lastThird), burstsAfterAChange * Judge::burstLength) << "shares again once they are free";

    // Shared groups that are cheaper but for a stall of a time slice once in sixteen (a worker
    // holding a task loses its processor): dearer on average, so the groups stay with the
    // owner, however many bursts see no stall.
    {
        Judge stalls;
        constexpr std::int64_t sharedNs = 20000, stallNs = 500000, aloneNs = 30000;
        std::vector<bool> ways;
        int sharedSoFar = 0;
        for (int g = 0; g < groups; ++g)
        {
            const bool shared = stalls.shouldShare();
            ways.push_back (shared);
            const bool stalled = shared && ++sharedSoFar % 16 == 0;
            stalls.record (shared, 10, 10 * (shared ? (stalled ? stallNs : sharedNs) : aloneNs));
        }
        EXPECT_LE (countOf (ways, true, lastThird), 2 * Judge::maxBurstLength) << "stalls once in sixteen groups";
    }

    // One slow shared group among fast ones (a worker preempted once) does not turn it.
    Judge steady;
    judgeGroups (steady, 100, 300, 1000);
    ASSERT_TRUE (steady.shouldShare());
    steady.record (true, 10, 10 * 3000);
    EXPECT_TRUE (steady.shouldShare());
}

namespace
{
    template <typename Predicate>
    bool waitUntil (Predicate predicate)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! predicate())
        {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    /** Rounds of groups with a strand job beside each, checked as the pass's own would be. */
    void runGroupsAndStrand (WorkerPool& pool, int rounds)
    {
        WorkerPool::Strand strand;
        StreamWork stream;
        WorkerPool::TaskGroup group;
        GroupWork work;
        for (int round = 0; round < rounds; ++round)
        {
            pool.post (strand, &StreamWork::job, &stream, round);
            const int count = 1 + (round * 5) % 17;
            work.runs.assign ((size_t) count, 0);
            work.round = round;
            pool.begin (group, count, &GroupWork::task, &work);
            pool.finish (group);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ (work.runs[(size_t) i], 1 + round) << "round " << round << " task " << i;
        }
        pool.waitUntilIdle (strand);
        ASSERT_EQ ((int) stream.order.size(), rounds);
        for (int j = 0; j < rounds; ++j)
            ASSERT_EQ (stream.order[(size_t) j], j);
    }

    int coresOfThisProcess()
    {
       #if defined(__linux__)
        cpu_set_t allowed;
        CPU_ZERO (&allowed);
        if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
            return CPU_COUNT (&allowed);
       #endif
        return std::max (1, (int) std::thread::hardware_concurrency());
    }
}

// With spinning judged useless, every wait of the workers and the owner sleeps at once: the
// counts show no spin, and every task and job still runs.
TEST (WorkerPoolThreaded, WaitsSleepAtOnceWhenSpinningIsJudgedUseless)
{
    WorkerPool pool;
    pool.setSpinPolicy (WorkerPool::SpinPolicy::never);
    ASSERT_TRUE (pool.start (3));
    runGroupsAndStrand (pool, 300);
    EXPECT_TRUE (waitUntil ([&pool] { return pool.waitCounts().sleeps >= 3; })) << pool.waitCounts().sleeps;
    const auto counts = pool.waitCounts();
    EXPECT_EQ (counts.spins, 0);
    EXPECT_EQ (counts.preempted, 0);

    // start() counts afresh.
    ASSERT_TRUE (pool.start (1));
    EXPECT_EQ (pool.waitCounts().spins, 0);
}

// Every core of the process taken by a busy thread, and more workers than cores: the groups
// and the strand still complete with every result, and the counts stay consistent.
TEST (WorkerPoolThreaded, GroupsCompleteWhenThreadsOutnumberCores)
{
    const int cores = coresOfThisProcess();
    std::atomic<bool> quit { false };
    std::vector<std::thread> busy;
    for (int i = 0; i < cores; ++i)
        busy.emplace_back ([&quit] {
            while (! quit.load (std::memory_order_relaxed))
            {
            }
        });

    {
        WorkerPool pool;
        ASSERT_TRUE (pool.start (cores + 1));
        runGroupsAndStrand (pool, 200);
        const auto counts = pool.waitCounts();
        EXPECT_LE (counts.preempted, counts.spins);
        EXPECT_GE (counts.spins, 0);
        EXPECT_EQ (counts.sharedGroups + counts.aloneGroups, 200);
    }

    quit.store (true);
    for (auto& thread : busy)
        thread.join();
}

} // namespace
} // namespace WorkerPoolTests
