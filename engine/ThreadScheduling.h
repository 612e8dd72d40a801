#pragma once

namespace kestovar
{

/** The scheduling of threads that do background work: whole-file analyses and scans, which
    must never take the processor from the audio thread, the audition producer or the
    message thread.

    On Linux a background thread gets nice value 10: where it shares a core with a thread of
    the usual priority it has about a tenth of the time, so audition and the window go first,
    while on a machine whose cores are all taken the analysis still ends (the idle class
    would stop it outright for as long as anything else runs). It applies to the calling
    thread alone (addressed by its own thread id), and the threads it starts afterwards
    inherit it, as a new thread takes its creator's nice value. So a background thread starts
    no thread that is to run at the usual priority: raising the priority again is not
    permitted to an ordinary process. Other systems leave every thread as it is.

    Whether a process lowers its background work is its own choice: tools and tests run
    their passes at the usual priority, so that they measure and finish as fast as the
    machine lets them; the product turns the lowering on when it creates its processor. */
class ThreadScheduling
{
public:
    /** The nice value of background threads. */
    static constexpr int backgroundNice = 10;

    /** What became of the calling thread. */
    enum class Outcome
    {
        niced,    ///< it runs at the background nice value
        unchanged ///< nothing was permitted, or the system has no such setting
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
