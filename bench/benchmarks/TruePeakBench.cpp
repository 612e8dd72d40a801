#include "engine/CanonicalTruePeakObserver.h"
#include "engine/KestovarAnalyzer.h"
#include "engine/TruePeakTracker.h"
#include "processor/PluginProcessor.h"
#include "support/TestSignals.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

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

    //==============================================================================
    // The live true-peak path: a live analyzer's true-peak workers on a loud master.

    double cpuSeconds (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** Loud masters, synthesised at any rate: `hot` is the shared bench's hot programme
        (the same synthesis as gen_bench_signal's), `pink9` pink noise driven 9 dB into
        clipping. */
    const juce::AudioBuffer<float>& loudMaster (const std::string& name, double rate, double seconds)
    {
        static std::map<std::string, juce::AudioBuffer<float>> cache;
        const auto key = name + "@" + std::to_string ((int) rate) + "/" + std::to_string (seconds);
        auto found = cache.find (key);
        if (found == cache.end())
            found = cache.emplace (key, name == "hot" ? quillfen::test::makeBenchmarkProgramme (rate, seconds, true)
                                                      : quillfen::test::makePinkDrivenIntoClipping (rate, seconds, 9.0)).first;
        return found->second;
    }

    /** The live analyzer as the processor configures it. */
    void prepareLiveAnalyzer (KestovarAnalyzer& a, double rate, int blockSize, bool screening)
    {
        QuillfenAudioProcessor::configureLiveAnalyzer (a, screening);
        a.prepare (rate, blockSize);
    }

    juce::AudioBuffer<float> blockAt (const juce::AudioBuffer<float>& signal, int start, int length)
    {
        return juce::AudioBuffer<float> (const_cast<float* const*> (signal.getArrayOfReadPointers()), 2, start % signal.getNumSamples(),
                                         std::min (length, signal.getNumSamples() - start % signal.getNumSamples()));
    }

    /** CPU seconds of the true-peak workers per second of audio, before (every interval
        evaluated) and after (screening), on a loud master fed in 512-frame blocks as fast as
        the workers take them. Run the process on one core (taskset -c N) so that the
        figure is the workers' own work: workerCoreShare is the process's CPU time less the
        feeding thread's, per second of audio, that is the share of one core the two
        workers need; feederCoreShare is the feeding (audio) thread's whole analyzer,
        loudness and the rest included. */
    void truePeakLivePath (benchmark::State& state, const char* programme, double rate, bool screening)
    {
        constexpr int blockSize = 512;
        const double seconds = rate > 96000.0 ? 10.0 : 20.0;
        const auto& signal = loudMaster (programme, rate, seconds);
        double workers = 0.0, feeder = 0.0, evaluated = 0.0, peakDbtp = -144.0;
        bool complete = true;
        for (auto _ : state)
        {
            KestovarAnalyzer analyzer;
            prepareLiveAnalyzer (analyzer, rate, blockSize, screening);
            const auto& tracker = analyzer.truePeakTracker;
            const double process0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID), thread0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            for (int start = 0; start < signal.getNumSamples(); start += blockSize)
            {
                // Keep the workers' input rings (64 blocks) from overflowing.
                while (tracker.getRunner() != nullptr && tracker.getRunner()->queuedSamples (0) > 16 * blockSize)
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                analyzer.pushBlock (blockAt (signal, start, blockSize));
            }
            const juce::AudioBuffer<float> empty (2, 0);
            while (tracker.getSamplesConsumed() + KestovarAnalyzer::TruePeakTracker::latencySamples < tracker.getSamplesSubmitted())
            {
                std::this_thread::sleep_for (std::chrono::microseconds (200));
                analyzer.pushBlock (empty);
            }
            const double process1 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID), thread1 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            workers += (process1 - process0) - (thread1 - thread0);
            feeder += thread1 - thread0;
            evaluated += (double) tracker.getEvaluatedIntervals() / (2.0 * signal.getNumSamples());
            const auto session = analyzer.sessionWindow.snapshot (rate);
            peakDbtp = session.truePeakDbtp;
            complete = complete && session.complete;
        }
        const double audioSeconds = seconds * (double) state.iterations();
        state.counters["workerCoreShare"] = workers / audioSeconds;
        state.counters["feederCoreShare"] = feeder / audioSeconds;
        state.counters["evaluatedShare"] = evaluated / (double) state.iterations();
        state.counters["truePeakDbtp"] = peakDbtp;
        state.counters["complete"] = complete ? 1.0 : 0.0;
    }

    /** A minute of a loud master at real-time pace through a live analyzer with its
        asynchronous workers, as the audio thread would feed it (one block per block period,
        the first block at once). Reports whether the workers kept up: complete is 0 and
        unmeasuredSamples positive when their input rings overflowed and the windows went
        INCOMPLETE; maxLagMs is the longest queue a worker had, in milliseconds of audio.
        Meant to run, unpinned, while every core is busy: one `sh -c 'while :; do :; done'`
        per core beside it. */
    void truePeakLiveRealTime (benchmark::State& state, const char* programme, double rate, bool screening)
    {
        const int blockSize = (int) state.range (0);
        const double seconds = (double) state.range (1);
        const auto& signal = loudMaster (programme, rate, 20.0);
        const auto blockPeriod = std::chrono::duration<double> (blockSize / rate);
        double workers = 0.0, feeder = 0.0, lag = 0.0, evaluated = 0.0;
        std::int64_t unmeasured = 0;
        bool complete = true;
        for (auto _ : state)
        {
            KestovarAnalyzer analyzer;
            prepareLiveAnalyzer (analyzer, rate, blockSize, screening);
            const auto& tracker = analyzer.truePeakTracker;
            const double process0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID), thread0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            const auto begin = std::chrono::steady_clock::now();
            const auto blocks = (std::int64_t) (seconds * rate / blockSize);
            for (std::int64_t b = 0; b < blocks; ++b)
            {
                std::this_thread::sleep_until (begin + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockPeriod * (double) b));
                analyzer.pushBlock (blockAt (signal, (int) ((b * blockSize) % signal.getNumSamples()), blockSize));
                if (const auto* runner = tracker.getRunner())
                    lag = std::max (lag, (double) std::max (runner->queuedSamples (0), runner->queuedSamples (1)) / rate);
            }
            const double process1 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID), thread1 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            workers += (process1 - process0) - (thread1 - thread0);
            feeder += thread1 - thread0;
            evaluated += (double) tracker.getEvaluatedIntervals() / (2.0 * (double) blocks * blockSize);
            const auto session = analyzer.sessionWindow.snapshot (rate);
            complete = complete && session.complete;
            unmeasured += session.unmeasuredSamples;
        }
        const double audioSeconds = seconds * (double) state.iterations();
        state.counters["complete"] = complete ? 1.0 : 0.0;
        state.counters["unmeasuredSamples"] = (double) unmeasured;
        state.counters["maxLagMs"] = 1000.0 * lag;
        state.counters["workerCoreShare"] = workers / audioSeconds;
        state.counters["feederCoreShare"] = feeder / audioSeconds;
        state.counters["evaluatedShare"] = evaluated / (double) state.iterations();
    }
}

BENCHMARK_CAPTURE (truePeakLivePath, hot48k_everyInterval, "hot", 48000.0, false)->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK_CAPTURE (truePeakLivePath, hot48k_screened, "hot", 48000.0, true)->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK_CAPTURE (truePeakLivePath, pink9_48k_everyInterval, "pink9", 48000.0, false)->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK_CAPTURE (truePeakLivePath, pink9_48k_screened, "pink9", 48000.0, true)->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK_CAPTURE (truePeakLivePath, hot192k_everyInterval, "hot", 192000.0, false)->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK_CAPTURE (truePeakLivePath, hot192k_screened, "hot", 192000.0, true)->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK_CAPTURE (truePeakLivePath, pink9_192k_everyInterval, "pink9", 192000.0, false)->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK_CAPTURE (truePeakLivePath, pink9_192k_screened, "pink9", 192000.0, true)->Unit (benchmark::kSecond)->Iterations (1);
BENCHMARK_CAPTURE (truePeakLiveRealTime, pink9_192k_screened, "pink9", 192000.0, true)->Args ({ 512, 60 })->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (truePeakLiveRealTime, hot192k_screened, "hot", 192000.0, true)->Args ({ 512, 60 })->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK_CAPTURE (truePeakLiveRealTime, pink9_192k_everyInterval, "pink9", 192000.0, false)->Args ({ 512, 60 })->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();

BENCHMARK_CAPTURE (truePeakDirectFile, dynamic600, "dynamic600.wav")->Unit (benchmark::kSecond)->Iterations (2);
BENCHMARK_CAPTURE (truePeakDirectFile, hot600, "hot600.wav")->Unit (benchmark::kSecond)->Iterations (2);
BENCHMARK (truePeakWorkerPerSample);
