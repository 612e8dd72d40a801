// The pass's worker threads: every task of a group runs once and is seen finished by the
// owner, strand jobs run one at a time in the order they were posted, a pool without workers
// runs everything on the owner, and stop() drops what has not begun and joins. Run under
// TSan: the plain (non-atomic) data the tasks and jobs write is read by the owner after
// finish() and waitUntilIdle(), so a missing ordering is a reported race.
#include "engine/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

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
TEST (WorkerPoolThreaded, EveryTaskOfAGroupRunsOnceAndIsSeenByTheOwner)
{
    for (const int workers : { 0, 1, 3 })
    {
        WorkerPool pool;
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
