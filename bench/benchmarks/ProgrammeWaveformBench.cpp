#include "processor/ProgrammeWaveform.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

// The waveform's push with the overview on stereo noise; "realtime_percent" is the processing
// time per second of audio on one core, in percent (shown with a seconds suffix).
static void BM_ProgrammeWaveformPush (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    auto waveform = std::make_unique<ProgrammeWaveform>();
    waveform->prepare (rate);
    const auto signal = quillfen::test::makeWhiteNoise (rate, 2, 4.0, 0.5f, 3);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > signal.getNumSamples())
            position = 0;
        juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), 2, position, blockSize);
        waveform->pushBlock (view, true);
        position += blockSize;
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_percent"] = benchmark::Counter ((double) state.iterations() * blockSize / rate / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ProgrammeWaveformPush)->Args ({ 48000, 512 })->Args ({ 192000, 512 })->Unit (benchmark::kMicrosecond);
