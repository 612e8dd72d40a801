#include "engine/InstructionSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace
{
    /** Takes `--instruction-set baseline|avx2|avx512` out of the arguments and keeps the
        engine's kernels to that instance or narrower, as on a processor without the wider
        units, so that every instance can be timed on one machine. Returns false for an
        unknown name. */
    bool applyInstructionSetOption (int& argc, char** argv)
    {
        using kestovar::dsp::InstructionSet;
        for (int i = 1; i < argc; ++i)
        {
            if (std::strcmp (argv[i], "--instruction-set") != 0 || i + 1 >= argc)
                continue;

            const char* name = argv[i + 1];
            if (std::strcmp (name, "baseline") == 0)    kestovar::dsp::InstructionSets::limitTo (InstructionSet::baseline);
            else if (std::strcmp (name, "avx2") == 0)   kestovar::dsp::InstructionSets::limitTo (InstructionSet::avx2);
            else if (std::strcmp (name, "avx512") == 0) kestovar::dsp::InstructionSets::limitTo (InstructionSet::avx512);
            else
            {
                std::fprintf (stderr, "--instruction-set must be baseline, avx2 or avx512\n");
                return false;
            }

            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            --i;
        }
        return true;
    }
}

// The benchmarks of the processor and the window need the framework's GUI side (a message
// manager, the desktop, typefaces). It lives for main only: held by a static object, it
// would be shut down during static destruction, after the framework's own function-local
// statics (the list of objects deleted at shutdown among them) are already gone.
int main (int argc, char** argv)
{
    if (! applyInstructionSetOption (argc, argv))
        return 1;

    const juce::ScopedJuceInitialiser_GUI framework;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
