/*
 * Runs a program as a child process with its standard streams on /dev/null and blocks the calling
 * thread until it ends, is stopped or runs out of time. Arguments and spawn attributes are
 * prepared first, and a failure there or in the spawn gives notStarted. After that the child is
 * polled without blocking, in slices, with the stop callback and the deadline looked at between
 * slices. Each return after a successful start comes after a reap, so no zombie is left behind.
 */
#include "batch/ChildProcessRunner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
/** Reaps `processId`, retrying when a signal interrupts the wait; true with `status` set
    when it had ended. */
bool reap (pid_t processId, int options, int& status)
{
    for (;;)
    {
        const auto result = ::waitpid (processId, &status, options);
        if (result == processId)
            return true;
        // Zero comes back only with WNOHANG, while the child is still running.
        if (result == 0)
            return false;
        if (errno != EINTR)
        {
            // Someone else reaped it (a SIGCHLD handler set to ignore, say): treat it as gone
            // without an exit code we can trust.
            status = -1;
            return true;
        }
    }
}

// Exit code 0 gives succeeded and 3 gives failed; a signal's end, or the -1 that reap sets when
// the status is lost, gives killedBySignal.
ChildProcessRunner::Outcome outcomeOf (int status)
{
    if (status != -1 && WIFEXITED (status))
        return WEXITSTATUS (status) == 0 ? ChildProcessRunner::Outcome::succeeded : ChildProcessRunner::Outcome::failed;
    return ChildProcessRunner::Outcome::killedBySignal;
}

// The blocking reap collects the killed child; its status is ignored, since the caller already
// knows why it ended.
ChildProcessRunner::Outcome killAndReap (pid_t processId, ChildProcessRunner::Outcome outcome)
{
    ::kill (processId, SIGKILL);
    int status = 0;
    reap (processId, 0, status);
    return outcome;
}
} // namespace

ChildProcessRunner::Outcome ChildProcessRunner::run (const juce::StringArray& args, const Options& options)
{
    if (args.isEmpty())
        return Outcome::notStarted;

    // Owns the characters argv points into, so it must stay unchanged until the spawn has
    // returned.
    std::vector<std::string> storage;
    storage.reserve ((size_t) args.size());
    for (const auto& argument : args)
    {
        if (argument.isEmpty())
            return Outcome::notStarted;
        storage.emplace_back (argument.toStdString());
    }

    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return Outcome::notStarted;

    bool prepared = posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0) == 0
                 && posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0) == 0
                 && posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0) == 0;

    posix_spawnattr_t attributes;
    // Kept apart from `prepared`, because attributes that were initialised need destroying even
    // when a later setter fails.
    bool attributesMade = false;
    if (prepared)
    {
        attributesMade = posix_spawnattr_init (&attributes) == 0;
        // The child starts with default signal dispositions and an empty mask, whatever the
        // calling thread blocks or ignores.
        sigset_t defaults, empty;
        sigfillset (&defaults);
        sigemptyset (&empty);
        // Without these flags the spawn would ignore both signal sets.
        prepared = attributesMade && posix_spawnattr_setsigdefault (&attributes, &defaults) == 0
                && posix_spawnattr_setsigmask (&attributes, &empty) == 0
                && posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    }

    pid_t processId = 0;
    const bool started = prepared
                      && posix_spawnp (&processId, argv.front(), &actions, attributesMade ? &attributes : nullptr,
                                       argv.data(), environ) == 0;

    posix_spawn_file_actions_destroy (&actions);
    if (attributesMade)
        posix_spawnattr_destroy (&attributes);

    if (! started)
        return Outcome::notStarted;

    if (options.onStarted)
        options.onStarted ((int) processId);

    // The clock starts once onStarted has returned.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + options.timeLimitMs;
    const auto lookEvery = std::chrono::milliseconds (juce::jmax (1, options.lookEveryMs));

    for (;;)
    {
        // The deadline is checked only between slices: with a limit of 1000 ms and slices of 300
        // ms, the child is killed at about 1200 ms.
        const auto sliceEnd = juce::Time::getMillisecondCounterHiRes() + juce::jmax (1, options.sliceMs);
        int status = 0;

        for (;;)
        {
            if (reap (processId, WNOHANG, status))
                return outcomeOf (status);
            if (juce::Time::getMillisecondCounterHiRes() >= sliceEnd)
                break;
            std::this_thread::sleep_for (lookEvery);
        }

        // Asked before the deadline, so stopped wins when both apply.
        if (options.shouldStop && options.shouldStop())
            return killAndReap (processId, Outcome::stopped);
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return killAndReap (processId, Outcome::timedOut);
    }
}
