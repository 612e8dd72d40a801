#include "ThreadScheduling.h"

#include <atomic>

#if defined(__linux__)
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace kestovar
{

namespace
{
    std::atomic<bool> backgroundWorkLowered { false };
}

ThreadScheduling::Outcome ThreadScheduling::moveCallingThreadToBackground() noexcept
{
   #if defined(__linux__)
    // Linux schedules threads, not processes: the calls below given the thread's own id touch
    // this thread alone, where the process id would mean the main thread.
    const auto self = (pid_t) syscall (SYS_gettid);

    // Raising one's own nice value is always permitted; lowering it back is not, which is
    // why only threads that end with their work come here.
    if (getpriority (PRIO_PROCESS, (id_t) self) >= backgroundNice)
        return Outcome::niced;
    if (setpriority (PRIO_PROCESS, (id_t) self, backgroundNice) == 0)
        return Outcome::niced;
   #endif

    return Outcome::unchanged;
}

void ThreadScheduling::setBackgroundWorkLowered (bool lowered) noexcept
{
    backgroundWorkLowered.store (lowered, std::memory_order_relaxed);
}

bool ThreadScheduling::isBackgroundWorkLowered() noexcept
{
    return backgroundWorkLowered.load (std::memory_order_relaxed);
}

ThreadScheduling::Outcome ThreadScheduling::enterBackgroundWork() noexcept
{
    return isBackgroundWorkLowered() ? moveCallingThreadToBackground() : Outcome::unchanged;
}

} // namespace kestovar
