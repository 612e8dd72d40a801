/*
 * Measures what the mono fold-down analysis costs per frame, first as two window analyzers fed
 * directly, then inside the analyzer's whole block path. Both benchmarks loop over the same
 * stepped noise, made before the timed loop, and read out the finished windows in each iteration,
 * so that reading is part of the figure. A shared helper then turns the iteration count into time
 * per frame.
 */
#include "engine/KestovarAnalyzer.h"
#include "engine/MonoFoldWindowAnalyzer.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

namespace
{
    void reportPerFrame (benchmark::State& state, int framesPerIteration)
    {
        state.SetItemsProcessed (state.iterations() * framesPerIteration);
        // A rate divides the frames by the measured time and the invert flag flips it to time per
        // frame: 1000 iterations of 512 frames in 5.12 ms give 10 ns.
        state.counters["time_per_frame"] = benchmark::Counter ((double) state.iterations() * framesPerIteration,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                             benchmark::Counter::kIs1000);
    }
}

// The mono fold-down stage alone: the session and the pass analyzers at 48 kHz, 0.05 s
// windows every 0.01 s, fed the same 512-frame chunks as pushBlock feeds them.
static void BM_MonoFoldSessionAndPass48k (benchmark::State& state)
{
    constexpr int chunk = 512;
    kestovar::dsp::MonoFoldWindowAnalyzer session, pass;
    session.prepare (48000.0, 0.05, 0.01);
    pass.prepare (48000.0, 0.05, 0.01);
    const auto signal = quillfen::test::makeSteppedNoise (48000.0, 2, 10.0, 3);
    const float* left = signal.getReadPointer (0);
    const float* right = signal.getReadPointer (1);
    int position = 0;
    std::int64_t consumed = 0;

    for (auto _ : state)
    {
        // Rewinds before a chunk would overrun the signal: of 480000 frames, 937 whole chunks are
        // used and the last 256 frames are skipped.
        if (position + chunk > signal.getNumSamples())
            position = 0;
        session.pushFrames (left + position, right + position, chunk);
        pass.pushFrames (left + position, right + position, chunk);
        position += chunk;
        // Keep the rings read, as the consumers would.
        consumed += session.readWindows ([] (const auto&) {}) + pass.readWindows ([] (const auto&) {});
    }
    benchmark::DoNotOptimize (consumed);
    reportPerFrame (state, chunk);
}
BENCHMARK (BM_MonoFoldSessionAndPass48k)->Unit (benchmark::kMicrosecond);

// The whole block path with both mono-fold scopes on (compare with BM_PushBlockLoudness48k).
static void BM_PushBlockWithMonoFold48k (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    KestovarAnalyzer analyzer;
    analyzer.monoFoldEnabled = true;
    analyzer.sessionMonoFoldEnabled = true;
    analyzer.passMonoFoldEnabled = true;
    analyzer.prepare (48000.0, blockSize);
    const auto signal = quillfen::test::makeSteppedNoise (48000.0, 2, 10.0, 3);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > signal.getNumSamples())
            position = 0;
        // The view refers to the signal's own samples without copying, and this constructor takes
        // writable pointers, hence the cast.
        juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), 2, position, blockSize);
        analyzer.pushBlock (view);
        position += blockSize;
        analyzer.sessionMonoFold.readWindows ([] (const auto&) {});
        analyzer.passMonoFold.readWindows ([] (const auto&) {});
    }
    reportPerFrame (state, blockSize);
}
BENCHMARK (BM_PushBlockWithMonoFold48k)->Arg (512)->Unit (benchmark::kMicrosecond);
