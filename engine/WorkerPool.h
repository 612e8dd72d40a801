#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace kestovar
{

/** Worker threads for an analysis that has a core of its own to wait on, never for the
    audio thread: a whole-file pass starts them, hands them work and joins them when it
    ends.

    Two kinds of work:
    - a TaskGroup: `count` independent tasks, taken by the workers and by the thread that
      started the group; finish() returns once every task has run. The waiting thread works
      instead of sleeping, so a group ends even while every worker is busy elsewhere. One
      group runs at a time.
    - a Strand: jobs that must run one at a time in the order they were posted, each on any
      worker. Strands are for work that follows a stream (one strand per store that is fed
      block by block).

    With no worker started, begin() runs nothing until finish(), which runs every task on
    the caller, and post() runs a job at once on the caller: the same work in the same order
    as straight-line code.

    Threads: start(), stop(), begin(), finish(), post(), waitUntilAtMost() and
    waitUntilIdle() are called by one owner thread. Tasks and jobs run on the workers and
    the owner.

    Ordering. A group's tasks are claimed from one atomic word holding the round, the task
    count and the next index: begin() writes the group's function and context, then
    publishes the word with release; a claim is a compare-and-swap with acquire that reads
    that store or a later claim (its release sequence), so the claimer sees the function and
    context, and the caller's data written before begin(). A claim can only succeed for an
    index below the count of the round it read, and a round ends only once every index has
    run, so a task never runs twice or with another round's function. Each task's end is a
    release increment of the finished count, which finish() reads with acquire. Strand jobs
    go through a mutex, whose lock and unlock order them after post() and before
    waitUntilAtMost(). Idle workers sleep on a wake-up counter that begin(), post() and
    stop() advance.

    Waiting. Before sleeping, an idle worker (and an owner waiting in finish()) may spin
    for a short while, which saves the cost of a wake-up when work comes soon. Each waiter
    has a SpinJudge that decides from its recent waits whether spinning pays: it stops
    spinning when its spins run out without finding work, and at once when a spin was
    preempted, a sign that other threads want the processor it holds.

    Sharing. The owner's ShareJudge decides for each group whether the workers are offered
    it at all: a group kept from them runs whole on the owner in finish(), so that a pass on
    a machine whose cores are all taken does not wait a time slice for a worker that holds a
    task but not a processor. Such a group leaves the claim word as the last shared round
    left it, every index taken, so no worker can claim from it. */
class WorkerPool
{
public:
    /** A task or a job: called with the context and the task index (the job's argument). */
    using TaskFunction = void (*) (void* context, int index);

    /** Tasks of one group; owned by the caller, idle between finish() and the next begin(). */
    class TaskGroup
    {
    public:
        TaskGroup() = default;
        TaskGroup (const TaskGroup&) = delete;
        TaskGroup& operator= (const TaskGroup&) = delete;

        /** True between begin() and finish(). */
        bool isRunning() const noexcept { return running; }

    private:
        friend class WorkerPool;
        TaskFunction function = nullptr;
        void* context = nullptr;
        int count = 0;
        bool running = false;
    };

    /** A queue of at most `capacity` jobs run in order, one at a time; owned by the caller. */
    class Strand
    {
    public:
        static constexpr int capacity = 16;

        Strand() = default;
        Strand (const Strand&) = delete;
        Strand& operator= (const Strand&) = delete;

    private:
        friend class WorkerPool;
        struct Job
        {
            TaskFunction function = nullptr;
            void* context = nullptr;
            int argument = 0;
        };
        // Guarded by the pool's mutex: a fixed ring, so that posting never allocates.
        std::array<Job, capacity> jobs {};
        int first = 0, queued = 0;
        bool busy = false;    // a job of it runs
        bool listed = false;  // in the pool's list of strands with work

        void push (const Job& job) noexcept { jobs[(size_t) ((first + queued++) % capacity)] = job; }
        Job pop() noexcept
        {
            const auto job = jobs[(size_t) first];
            first = (first + 1) % capacity;
            --queued;
            return job;
        }
    };

    /** Decides, from one waiter's recent waits, whether its next wait spins before it
        sleeps. Plain data for one thread; the pool keeps one per worker and one for the
        owner.

        Spinning starts allowed. A spin that finds work, and a sleep so short that a spin
        would have found the work, earn credit; a spin that runs out loses some. A spin
        during which the thread was preempted means the machine has more runnable threads
        than cores: spinning stops for a number of waits that doubles with every such spin
        in a row, so that a busy machine is probed rarely. */
    class SpinJudge
    {
    public:
        enum class Outcome
        {
            spinFoundWork,  // a spin ended because work came
            spinRanOut,     // a spin reached its budget with no work; the waiter slept
            spinPreempted,  // the waiter lost its processor to another thread while spinning
            shortSleep,     // a wait without spin slept less than a spin's budget
            longSleep       // a wait without spin slept longer
        };

        bool shouldSpin() const noexcept { return holdOffLeft == 0 && credit > 0; }
        void record (Outcome outcome) noexcept;

    private:
        static constexpr int maxCredit = 8;
        static constexpr int maxHoldOff = 1024;
        int credit = 2;
        int holdOff = 1;     // waits without spin after a preempted spin; doubles while they recur
        int holdOffLeft = 0; // of the current hold-off
    };

    /** Decides, from how long the owner's recent groups took, whether its next group is
        offered to the workers or run by the owner alone. Plain data for the owner thread.

        Sharing pays while the workers run beside the owner. On a machine with every core
        taken it can cost more than it gains: a worker woken for a group waits for a
        processor until the owner has run the group itself, and one that took a task and
        then lost its processor holds the owner up for a scheduler's time slice,
        milliseconds for a group that needs a fraction of one. Those stalls are rare and
        long, so the judge compares averages over many groups: it keeps a moving average of
        the time per task of the groups run the way it prefers, now and then runs a burst of
        groups the other way and takes their average, and goes the way that is cheaper. The
        gap between bursts doubles while they confirm the choice, so that a settled pass
        tries the other way rarely. */
    class ShareJudge
    {
    public:
        /** True when the next group is offered to the workers. */
        bool shouldShare() const noexcept { return inBurst ? ! preferShared : preferShared; }

        /** After a group of `tasks` tasks that took `nanoseconds` from begin() to the end of
            finish(), offered to the workers (`shared`) or run by the owner alone. */
        void record (bool shared, int tasks, std::int64_t nanoseconds) noexcept;

        /** Groups the other way in a row, at least. */
        static constexpr int burstLength = 8;
        /** A burst of shared groups lasts this long at least (or maxBurstLength groups): a
            few of the scheduler's time slices, the scale at which its stalls come. */
        static constexpr double sharedBurstNanoseconds = 12.0e6;
        static constexpr int maxBurstLength = 64;
        /** Groups the preferred way before the first burst after a change of way, and at
            most between two bursts. */
        static constexpr int firstBurstGap = 16;
        static constexpr int maxBurstGap = 1024;

    private:
        double preferredCost = -1.0, otherCost = -1.0; // nanoseconds per task; negative: not measured yet
        bool preferShared = true;
        int burstGap = firstBurstGap;
        int gapLeft = firstBurstGap; // preferred groups before the next burst
        bool inBurst = false;
        int burstGroups = 0;
        double burstNs = 0.0, burstTasks = 0.0;
    };

    /** Counts of how waits went since start(), for tests and benchmarks. */
    struct WaitCounts
    {
        std::int64_t spins = 0;    // waits that spun
        std::int64_t sleeps = 0;   // waits that slept (after a spin or without one)
        std::int64_t preempted = 0; // spins during which the waiter was preempted
        std::int64_t sharedGroups = 0; // groups offered to the workers
        std::int64_t aloneGroups = 0;  // groups the owner ran alone
        std::int64_t ownerWaitNanoseconds = 0; // the owner's waits in finish() for tasks workers took
    };

    /** How waiting is decided: `adaptive` asks each waiter's SpinJudge; `never` sleeps at
        once, as the judges would on a machine where spinning never pays. Set before
        start(). */
    enum class SpinPolicy { adaptive, never };
    void setSpinPolicy (SpinPolicy policy) noexcept { spinPolicy = policy; }

    /** Which groups are offered to the workers: `adaptive` asks the owner's ShareJudge;
        `always` offers every one. Set before start(). */
    enum class SharePolicy { adaptive, always };
    void setSharePolicy (SharePolicy policy) noexcept { sharePolicy = policy; }

    /** Any thread; the counts are relaxed and exact once the workers are idle or stopped. */
    WaitCounts waitCounts() const noexcept;

    /** Strands with work at once, at most: room for them is made by start(), so that
        nothing allocates afterwards. */
    static constexpr int maxStrands = 16;
    /** Tasks of one group, at most. */
    static constexpr int maxTasks = (1 << 20) - 1;

    WorkerPool() = default;
    /** Stops and joins the workers. */
    ~WorkerPool();

    WorkerPool (const WorkerPool&) = delete;
    WorkerPool& operator= (const WorkerPool&) = delete;

    /** Starts `workers` threads (none for 0 or less) after stopping any running ones.
        Returns false, with no worker running, when a thread could not be started. */
    bool start (int workers);

    /** Strand jobs not yet begun are dropped, running tasks and jobs end, and the threads
        are joined. Every strand is empty afterwards. A group still running is finished by
        the owner as usual. */
    void stop() noexcept;

    int getWorkerCount() const noexcept { return (int) threads.size(); }

    /** Offers `count` tasks (at most maxTasks) to the workers: `function (context, i)` for
        every i < count. Finishes the group first if it still runs. Allocates nothing. */
    void begin (TaskGroup& group, int count, TaskFunction function, void* context) noexcept;

    /** Runs the group's tasks not yet taken on this thread, then waits for those the
        workers took. Returns at once for a group that is not running. A group the owner's
        judge keeps from the workers runs here whole, in the order of its indices. */
    void finish (TaskGroup& group) noexcept;

    /** Queues the job `function (context, argument)` on a strand (runs it at once without
        workers), first waiting for room when the strand is full. Allocates nothing. */
    void post (Strand& strand, TaskFunction function, void* context, int argument) noexcept;

    /** Waits until the strand has no job left, queued or running. */
    void waitUntilIdle (Strand& strand) noexcept { waitUntilAtMost (strand, 0); }

    /** Waits until the strand has at most `jobs` jobs left, queued or running (so every job
        posted before the newest `jobs` has ended). While no worker runs the strand, this
        thread runs its oldest job itself. */
    void waitUntilAtMost (Strand& strand, int jobs) noexcept;

    /** The worker count a pass uses when it is left to choose: one fewer than the cores
        this process may run on, at most `limit`. */
    static int defaultWorkerCount (int limit) noexcept;

private:
    // The claim word: round (24 bits), task count (20 bits), next index (20 bits).
    static constexpr int indexBits = 20;
    static constexpr std::uint64_t indexMask = (std::uint64_t { 1 } << indexBits) - 1;
    static int indexOf (std::uint64_t word) noexcept { return (int) (word & indexMask); }
    static int countOf (std::uint64_t word) noexcept { return (int) ((word >> indexBits) & indexMask); }

    void workerLoop() noexcept;
    bool runClaimedTask() noexcept;
    bool runStrandJob() noexcept;
    bool hasWork() const noexcept;
    void wakeWorkers (bool all) noexcept;
    using WaitClock = std::chrono::steady_clock;
    enum class SpinResult { skipped, ready, ranOut };
    /** Spins until `ready()` returns true or the spin's budget from `waitStart` runs out,
        when spinning is allowed and the judge lets it; tells the judge how it went. */
    template <typename Ready>
    SpinResult spinUntil (SpinJudge& judge, WaitClock::time_point waitStart, Ready&& ready) noexcept;
    /** After a sleep that began a wait at `waitStart`. */
    void recordSleep (SpinJudge& judge, SpinResult spin, WaitClock::time_point waitStart) noexcept;
    void workerWait (SpinJudge& judge) noexcept;
    /** Ends the running group and tells the share judge how long it took. */
    void endGroup (TaskGroup& group) noexcept;

    std::atomic<std::uint64_t> claims { 0 };
    std::atomic<int> finishedTasks { 0 };
    TaskGroup* runningGroup = nullptr; // published through `claims`
    std::uint64_t round = 0;           // owner only

    std::atomic<std::uint32_t> wakeSignal { 0 };
    std::atomic<bool> stopping { false };

    std::mutex mutex;
    std::condition_variable strandDone;
    std::vector<Strand*> strands; // strands with a job ready to run, guarded by `mutex`
    std::atomic<int> listedStrands { 0 };
    std::vector<std::thread> threads;

    SpinPolicy spinPolicy = SpinPolicy::adaptive;
    SharePolicy sharePolicy = SharePolicy::adaptive;
    SpinJudge ownerJudge;   // owner only
    ShareJudge shareJudge;  // owner only
    WaitClock::time_point groupStart; // owner only
    bool groupShared = false;         // owner only
    std::atomic<std::int64_t> spinCount { 0 }, sleepCount { 0 }, preemptedCount { 0 };
    std::atomic<std::int64_t> sharedGroupCount { 0 }, aloneGroupCount { 0 }, ownerWaitNs { 0 };
};

} // namespace kestovar
