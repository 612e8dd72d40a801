#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// The benchmarks of the processor and the window need the framework's GUI side (a message
// manager, the desktop, typefaces). It lives for main only: held by a static object, it
// would be shut down during static destruction, after the framework's own function-local
// statics (the list of objects deleted at shutdown among them) are already gone.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
