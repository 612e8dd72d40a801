#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <benchmark/benchmark.h>

// processBlock with everything live (analyzer with asynchronous true peak, third octave,
// spectrum, waveform) on the calling thread; the share of real time is one core's load.
static void BM_ProcessBlockLive (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    constexpr int blockSize = 512;
    auto processor = quillfen::test::makeStandaloneProcessor();
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    processor->liveInputState = QuillfenAudioProcessor::running;

    const auto signal = quillfen::test::makeSteppedNoise (rate, 2, 10.0, 5);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > signal.getNumSamples())
            position = 0;
        block.copyFrom (0, 0, signal, 0, position, blockSize);
        block.copyFrom (1, 0, signal, 1, position, blockSize);
        processor->processBlock (block, midi);
        position += blockSize;
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Seconds of processing per second of audio: the audio thread's share of one core.
    state.counters["share_of_real_time"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ProcessBlockLive)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond)->UseRealTime();
