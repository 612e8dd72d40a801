#pragma once

namespace kestovar
{

/** The scheduling of threads that do background work: whole-file analyses and scans, which
    must never take the processor from the audio thread, the audition producer or the
    message thread.

    On Linux a background thread is moved to the idle scheduling class (SCHED_IDLE), which
    runs only where no ordinary thread wants the core; where that is refused, it gets the
    weakest nice value instead. Either applies to the calling thread alone (it is addressed
    by its own thread id), and the threads it starts afterwards inherit it, as a new thread
    takes its creator's policy and nice value. So a background thread starts no thread that
    is to run at the usual priority: leaving the idle class again is not permitted to an
    ordinary process. Other systems leave every thread as it is.

    Whether a process lowers its background work is its own choice: tools and tests run
    their passes at the usual priority, so that they measure and finish as fast as the
    machine lets them; the product turns the lowering on when it creates its processor. */
class ThreadScheduling
{
public:
    /** What became of the calling thread. */
    enum class Outcome
    {
        idleClass, ///< it runs in the idle scheduling class
        niced,     ///< the idle class was refused; it runs at the weakest nice value
        unchanged  ///< nothing was permitted, or the system has neither
    };

    /** Moves the calling thread, and only it, to the background. Never fails loudly: a
        system that permits nothing leaves the thread as it was and returns unchanged. */
    static Outcome moveCallingThreadToBackground() noexcept;

    /** Any thread, for the background work that starts afterwards: whether
        enterBackgroundWork() lowers its thread. Off until a process turns it on. */
    static void setBackgroundWorkLowered (bool lowered) noexcept;

    static bool isBackgroundWorkLowered() noexcept;

    /** Called by a background thread (a file pass, a scan) when it starts: moves it to the
        background when this process asked for that. Returns unchanged when it did not. */
    static Outcome enterBackgroundWork() noexcept;
};

} // namespace kestovar
