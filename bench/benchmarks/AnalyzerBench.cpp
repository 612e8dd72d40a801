#include "engine/KestovarAnalyzer.h"
#include "processor/PluginProcessor.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

namespace
{
    void runPushBlock (benchmark::State& state, bool live)
    {
        constexpr double sampleRate = 48000.0;
        const int blockSize = (int) state.range (0);
        KestovarAnalyzer analyzer;
        if (live)
            QuillfenAudioProcessor::configureLiveAnalyzer (analyzer, false);
        analyzer.prepare (sampleRate, blockSize);
        const auto signal = quillfen::test::makeSteppedNoise (sampleRate, 2, 10.0, 3);
        int position = 0;

        for (auto _ : state)
        {
            if (position + blockSize > signal.getNumSamples())
                position = 0;
            juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), 2, position, blockSize);
            analyzer.pushBlock (view);
            position += blockSize;
        }

        const double frames = (double) state.iterations() * blockSize;
        state.SetItemsProcessed ((std::int64_t) frames);
        // Audio-thread time per frame, and per second of audio: the share of real time
        // (2 ms per second of audio is 0.2 % of one core).
        state.counters["time_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                             benchmark::Counter::kIs1000);
        state.counters["time_per_audio_second"] = benchmark::Counter (frames / sampleRate,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// Loudness alone, the baseline of the block path.
static void BM_PushBlockLoudness48k (benchmark::State& state) { runPushBlock (state, false); }
BENCHMARK (BM_PushBlockLoudness48k)->Arg (512)->Unit (benchmark::kMicrosecond);

// The live analyzer's full block path at 48 kHz stereo: loudness, peaks, crest, stereo, DC
// with sustained-DC events, clip and over runs, both delivery windows.
static void BM_PushBlockLive48k (benchmark::State& state) { runPushBlock (state, true); }
BENCHMARK (BM_PushBlockLive48k)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);
