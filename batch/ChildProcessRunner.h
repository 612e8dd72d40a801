#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Runs one external program to its end, without a shell.

    The framework's child-process class cannot tell a child killed by a signal from one that
    exited with code 0, so a converter that crashed after writing half a file would count as
    a success; this runner looks at the real wait status. The child's standard input, output
    and error are opened on /dev/null. The wait runs in slices, so that a caller's request to
    stop and a time limit are both seen within one slice; a child stopped either way is killed
    and reaped. Safe to call from any thread; it keeps no state. */
struct ChildProcessRunner
{
    enum class Outcome
    {
        succeeded,      ///< a normal exit with code 0
        failed,         ///< a normal exit with any other code
        killedBySignal, ///< ended by a signal it did not ask us for
        notStarted,     ///< empty arguments, or the program could not be started
        stopped,        ///< `shouldStop` answered true; the child was killed
        timedOut        ///< the time limit passed; the child was killed
    };

    struct Options
    {
        /** Looked at after each slice; a true answer kills the child. Empty: never. */
        std::function<bool()> shouldStop;
        /** The longest the child may run, on the high-resolution millisecond clock. */
        double timeLimitMs = 300000.0;
        /** One wait slice, and how often the child is looked at within it. */
        int sliceMs = 75;
        int lookEveryMs = 2;
        /** Told the child's process id once it runs (for tests that look after it). */
        std::function<void (int processId)> onStarted;
    };

    /** Runs `args[0]` (resolved as execvp resolves it) with `args` as its argument vector.
        An empty list, or one holding an empty argument, is refused: dropping the empty one
        would shift every later argument into another option's place. */
    static Outcome run (const juce::StringArray& args, const Options& options);

    /** run's outcome is `succeeded`. */
    static bool runToSuccess (const juce::StringArray& args, const Options& options)
    {
        return run (args, options) == Outcome::succeeded;
    }
};
