#include "engine/KestovarAnalyzer.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

// The live analyzer's block path at 48 kHz stereo; reports nanoseconds per frame.
static void BM_PushBlockLoudness48k (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    KestovarAnalyzer analyzer;
    analyzer.prepare (48000.0, blockSize);
    const auto signal = quillfen::test::makeSteppedNoise (48000.0, 2, 10.0, 3);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > signal.getNumSamples())
            position = 0;
        juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), 2, position, blockSize);
        analyzer.pushBlock (view);
        position += blockSize;
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["time_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                         benchmark::Counter::kIs1000);
}
BENCHMARK (BM_PushBlockLoudness48k)->Arg (512)->Unit (benchmark::kMicrosecond);
