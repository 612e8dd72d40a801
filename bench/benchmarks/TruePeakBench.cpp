#include "engine/CanonicalTruePeakObserver.h"
#include "engine/TruePeakTracker.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>

namespace
{
    /** The reference programmes (see the shared bench README), from QUILLFEN_BENCH_DIR or /tmp. */
    const juce::AudioBuffer<float>* loadProgramme (const char* name)
    {
        static std::map<std::string, std::unique_ptr<juce::AudioBuffer<float>>> cache;
        auto& slot = cache[name];
        if (slot == nullptr)
        {
            const char* dir = std::getenv ("QUILLFEN_BENCH_DIR");
            const juce::File file = juce::File (dir != nullptr ? dir : "/tmp").getChildFile (name);
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            if (reader == nullptr)
                return nullptr;
            slot = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (slot.get(), 0, (int) reader->lengthInSamples, 0, true, true);
        }
        return slot.get();
    }

    // Direct-mode true peak of a whole programme as file analysis runs it (16384-frame
    // blocks, zero context at both ends); reports how many times faster than real time.
    void truePeakDirectFile (benchmark::State& state, const char* name)
    {
        const auto* programme = loadProgramme (name);
        if (programme == nullptr)
        {
            state.SkipWithError ("reference programme not found; see the shared bench README");
            return;
        }
        constexpr int blockSize = 16384;
        std::vector<double> values (4 * blockSize), positions (4 * blockSize);
        double peak = 0.0;
        for (auto _ : state)
        {
            kestovar::TruePeakTracker tracker;
            tracker.prepare (48000.0, blockSize, true, true);
            tracker.pushZeroContext();
            for (int start = 0; start < programme->getNumSamples(); start += blockSize)
            {
                const int n = std::min (blockSize, programme->getNumSamples() - start);
                const float* channels[2] = { programme->getReadPointer (0, start), programme->getReadPointer (std::min (1, programme->getNumChannels() - 1), start) };
                tracker.submit (channels, 2, n);
                peak = std::max (peak, tracker.collect (values.data(), positions.data(), (int) values.size()).peak);
            }
            tracker.pushZeroContext();
            peak = std::max (peak, tracker.collect (values.data(), positions.data(), (int) values.size()).peak);
            benchmark::DoNotOptimize (peak);
        }
        const double seconds = programme->getNumSamples() / 48000.0;
        state.counters["xRealtime"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
        state.counters["truePeakDbtp"] = 20.0 * std::log10 (peak);
    }

    // One worker's exact evaluation per sample; cpuPerChannel48k is the share of one core a
    // worker needs for one channel at 48 kHz.
    void truePeakWorkerPerSample (benchmark::State& state)
    {
        std::mt19937 rng (3);
        std::normal_distribution<double> g (0.0, 0.3);
        std::vector<double> signal (1 << 16);
        for (auto& s : signal)
            s = std::tanh (g (rng));
        kestovar::dsp::CanonicalTruePeakObserver observer;
        observer.clear();
        size_t i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (observer.feed (signal[i]).peak);
            i = (i + 1) & (signal.size() - 1);
        }
        state.counters["cpuPerChannel48k"] = benchmark::Counter (48000.0 * (double) state.iterations(),
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK_CAPTURE (truePeakDirectFile, dynamic600, "dynamic600.wav")->Unit (benchmark::kSecond)->Iterations (2);
BENCHMARK_CAPTURE (truePeakDirectFile, hot600, "hot600.wav")->Unit (benchmark::kSecond)->Iterations (2);
BENCHMARK (truePeakWorkerPerSample);
