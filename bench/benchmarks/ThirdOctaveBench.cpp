#include "engine/ThirdOctaveLivePublisher.h"
#include "engine/ThirdOctaveStereoTracker.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    void reportPerItem (benchmark::State& state, std::int64_t itemsPerIteration, const char* name)
    {
        state.SetItemsProcessed (state.iterations() * itemsPerIteration);
        state.counters[name] = benchmark::Counter ((double) state.iterations() * (double) itemsPerIteration,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                   benchmark::Counter::kIs1000);
    }
}

// The live path per stereo sample: two bank ticks, mid/side and the four averages.
// Argument: sample rate in Hz. Reports nanoseconds per stereo sample.
static void BM_ThirdOctaveProcessSample (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    auto tracker = std::make_unique<ThirdOctaveStereoTracker>();
    tracker->prepare (rate, 512);
    const auto noise = quillfen::test::makeWhiteNoise (rate, 2, 1.0, 0.5f);
    const float* left = noise.getReadPointer (0);
    const float* right = noise.getReadPointer (1);
    constexpr int blockSize = 512;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > noise.getNumSamples())
            position = 0;
        for (int i = position; i < position + blockSize; ++i)
            tracker->processSample (left[i], right[i]);
        position += blockSize;
        benchmark::DoNotOptimize (tracker->leftAverage.data());
    }
    reportPerItem (state, blockSize, "ns_per_stereo_sample");
}
BENCHMARK (BM_ThirdOctaveProcessSample)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);

// A file analysis's path per stereo sample: blocks through processBlock(), which runs the
// two banks section by section. Arguments: sample rate in Hz, block size.
static void BM_ThirdOctaveProcessBlock (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    auto tracker = std::make_unique<ThirdOctaveStereoTracker>();
    tracker->prepare (rate, blockSize);
    const auto noise = quillfen::test::makeWhiteNoise (rate, 2, 1.0, 0.5f);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > noise.getNumSamples())
            position = 0;
        tracker->processBlock (noise.getReadPointer (0, position), noise.getReadPointer (1, position), blockSize);
        position += blockSize;
        benchmark::DoNotOptimize (tracker->leftAverage.data());
    }
    reportPerItem (state, blockSize, "ns_per_stereo_sample");
}
BENCHMARK (BM_ThirdOctaveProcessBlock)->Args ({ 48000, 512 })->Args ({ 48000, 16384 })->Unit (benchmark::kMicrosecond);

// One bank tick alone (one channel, 31 bands). Argument: sample rate in Hz.
static void BM_ThirdOctaveBankTick (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    auto bank = std::make_unique<ThirdOctaveFilterBank>();
    bank->design (rate);
    bank->clearRunningState();
    const auto noise = quillfen::test::makeWhiteNoise (rate, 1, 1.0, 0.5f);
    const float* x = noise.getReadPointer (0);
    constexpr int blockSize = 512;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > noise.getNumSamples())
            position = 0;
        for (int i = position; i < position + blockSize; ++i)
            bank->tick (x[i]);
        position += blockSize;
        benchmark::DoNotOptimize (bank->sumSquares.data());
    }
    reportPerItem (state, blockSize, "ns_per_tick");
}
BENCHMARK (BM_ThirdOctaveBankTick)->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);

// The filter design of all 31 bands, as prepareToPlay and every file analysis run it at a
// new rate. Argument: sample rate in Hz.
static void BM_ThirdOctaveDesign (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    auto bank = std::make_unique<ThirdOctaveFilterBank>();
    for (auto _ : state)
    {
        bank->design (rate);
        benchmark::DoNotOptimize (bank->bandGain.data());
    }
}
BENCHMARK (BM_ThirdOctaveDesign)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);

// One live publication: a capture and the sequence-counter copy of the block.
static void BM_ThirdOctaveCaptureAndPublish (benchmark::State& state)
{
    auto tracker = std::make_unique<ThirdOctaveStereoTracker>();
    tracker->prepare (48000.0, 512);
    for (int i = 0; i < 4800; ++i)
        tracker->processSample (0.1 * (i % 7), -0.05 * (i % 5));
    auto publisher = std::make_unique<ThirdOctaveLivePublisher>();

    for (auto _ : state)
        publisher->publish (ThirdOctaveSnapshot::capture (*tracker, ThirdOctaveSnapshot::Scope::live, 0, 0, 4800));
}
BENCHMARK (BM_ThirdOctaveCaptureAndPublish)->Unit (benchmark::kMicrosecond);
