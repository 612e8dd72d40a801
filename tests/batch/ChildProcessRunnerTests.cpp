/*
 * Runs real child processes through ChildProcessRunner and checks the reported outcome, the
 * elapsed time and that the child has been reaped. runWith starts a child, records its process id
 * and times the call; isReaped then asks the kernel whether that id still exists. The cases cover
 * exit codes, deaths by signal, programs that cannot start, argument passing, stop requests and
 * time limits. They rely on a POSIX system with /bin/sh, sleep and /proc.
 */
#include "batch/ChildProcessRunner.h"
#include "support/processor/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace ChildProcessRunnerTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Outcome = ChildProcessRunner::Outcome;

    /** A child that is gone and reaped: not even a zombie answers signal 0. */
    bool isReaped (int processId)
    {
        // The guard matters because kill treats 0 and negative ids as process groups. Signal 0
        // delivers nothing and only checks for existence, so a zombie would still return 0 here.
        return processId > 0 && ::kill (processId, 0) == -1 && errno == ESRCH;
    }

    struct ChildRun
    {
        Outcome outcome = Outcome::notStarted;
        int processId = 0;
        double milliseconds = 0.0;
    };

    ChildRun runWith (const juce::StringArray& args, ChildProcessRunner::Options options = {})
    {
        ChildRun run;
        // Replaces a callback the caller may have set, so a test that needs its own onStarted has
        // to call run directly. processId stays 0 when no child was started.
        options.onStarted = [&run] (int id) { run.processId = id; };
        const auto start = juce::Time::getMillisecondCounterHiRes();
        run.outcome = ChildProcessRunner::run (args, options);
        run.milliseconds = juce::Time::getMillisecondCounterHiRes() - start;
        return run;
    }
}

TEST (ChildProcessRunner, OnlyANormalExitWithCodeZeroSucceeds)
{
    TemporaryFolder folder;
    const auto written = folder.file ("written.txt");
    // The shell takes the argument after the script as $0, so the path needs no quoting inside the
    // script. The ending runs after the echo, when the file already has content.
    const auto writeThen = [&written] (const juce::String& end)
    {
        return juce::StringArray { "/bin/sh", "-c", "echo output > \"$0\"; " + end, written.getFullPathName() };
    };

    struct Case
    {
        const char* name;
        juce::StringArray args;
        Outcome expected;
    };
    const std::vector<Case> cases {
        { "exit 0", { "/bin/sh", "-c", "exit 0" }, Outcome::succeeded },
        { "found on PATH", { "true" }, Outcome::succeeded },
        { "exit 1", { "/bin/sh", "-c", "exit 1" }, Outcome::failed },
        { "exit 255", { "/bin/sh", "-c", "exit 255" }, Outcome::failed },
        { "missing program", { folder.file ("no-such-tool").getFullPathName() }, Outcome::notStarted },
        { "a folder", { folder.path().getFullPathName() }, Outcome::notStarted },
        { "SIGSEGV after its output", writeThen ("kill -SEGV $$"), Outcome::killedBySignal },
        { "SIGKILL after its output", writeThen ("kill -KILL $$"), Outcome::killedBySignal },
        { "nothing to run", {}, Outcome::notStarted },
        { "an empty argument", { "/bin/sh", "-c", "exit 0", "" }, Outcome::notStarted },
        { "an empty program", { "", "-c", "exit 0" }, Outcome::notStarted },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the previous case wrote, so no case starts with an old output file.
        written.deleteFile();
        const auto run = runWith (c.args);
        EXPECT_EQ (run.outcome, c.expected);
        // Launches the same command a second time, so the outcome and the yes-or-no result come
        // from separate children.
        EXPECT_EQ (ChildProcessRunner::runToSuccess (c.args, {}), c.expected == Outcome::succeeded);
        // Cases that never start a child leave the id at 0 and have nothing to reap.
        if (run.processId != 0)
        {
            EXPECT_TRUE (isReaped (run.processId));
        }
    }

    // The crashing children really wrote before they died: their output alone proves nothing.
    written.deleteFile();
    EXPECT_EQ (runWith (writeThen ("kill -SEGV $$")).outcome, Outcome::killedBySignal);
    EXPECT_TRUE (written.existsAsFile());
}

TEST (ChildProcessRunner, ArgumentsPassAsTheyAreAndOutputGoesToNull)
{
    TemporaryFolder folder;
    const auto log = folder.file ("argv.txt");
    // Spaces, quotes and shell characters reach the program untouched: there is no shell.
    const juce::StringArray args { "/bin/sh", "-c",
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"; "
                                   "for fd in 0 1 2; do printf '%s\\n' \"$(readlink /proc/$$/fd/$fd)\" >> \"$0\"; done; "
                                   "echo noise; echo noise >&2",
                                   log.getFullPathName(), "two words", "$HOME", "a;b|c", "'quoted'" };
    EXPECT_EQ (runWith (args).outcome, Outcome::succeeded);
    // The first four entries are the arguments after $0, and the last three are the targets of
    // descriptors 0, 1 and 2. $$ remains the main shell's id inside $(...), so readlink looks at
    // that shell and not at the substitution's pipe.
    EXPECT_EQ (juce::StringArray::fromLines (log.loadFileAsString().trimEnd()).joinIntoString ("|"),
               "two words|$HOME|a;b|c|'quoted'|/dev/null|/dev/null|/dev/null");
}

TEST (ChildProcessRunner, AStopRequestKillsTheChildWithinOneSliceAndReapsIt)
{
    std::atomic<bool> stop { false };
    ChildProcessRunner::Options options;
    options.shouldStop = [&stop] { return stop.load(); };
    ChildRun run;
    // The stop flag is raised only once the child exists, so the test covers killing a running
    // child and not refusing to start one.
    options.onStarted = [&run, &stop] (int id)
    {
        run.processId = id;
        stop = true;
    };

    const auto start = juce::Time::getMillisecondCounterHiRes();
    run.outcome = ChildProcessRunner::run ({ "sleep", "30" }, options);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (run.outcome, Outcome::stopped);
    // One 75 ms slice, with room for a loaded machine; far below the child's 30 s.
    EXPECT_LT (elapsed, 1000.0);
    EXPECT_TRUE (isReaped (run.processId));
}

TEST (ChildProcessRunner, TheTimeLimitKillsTheChildAndFailsTheStep)
{
    ChildProcessRunner::Options options;
    options.timeLimitMs = 150.0;
    const auto run = runWith ({ "sleep", "30" }, options);

    EXPECT_EQ (run.outcome, Outcome::timedOut);
    EXPECT_FALSE (ChildProcessRunner::runToSuccess ({ "sleep", "30" }, options));
    // The lower bound shows that the limit does not fire early; the upper one that the 30 s sleep
    // was cut off.
    EXPECT_GE (run.milliseconds, 150.0);
    EXPECT_LT (run.milliseconds, 2000.0);
    EXPECT_TRUE (isReaped (run.processId));
}

TEST (ChildProcessRunner, AChildThatEndsInTimeIsNotCutShort)
{
    ChildProcessRunner::Options options;
    options.timeLimitMs = 5000.0;
    // Both checks are active here but neither should fire: the stop request stays false and 5 s is
    // far beyond the child's 0.3 s.
    options.shouldStop = [] { return false; };
    // Longer than several slices.
    const auto run = runWith ({ "/bin/sh", "-c", "sleep 0.3; exit 0" }, options);
    EXPECT_EQ (run.outcome, Outcome::succeeded);
    // The child sleeps for 300 ms; the 10 ms of slack allows for differences between clocks.
    EXPECT_GE (run.milliseconds, 290.0);
}

} // namespace
} // namespace ChildProcessRunnerTests
