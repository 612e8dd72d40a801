#include "batch/BatchQcAacPreview.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
    /** The reference programme (see the shared bench README), from QUILLFEN_BENCH_DIR or /tmp. */
    juce::File programmeFile (const char* name)
    {
        const char* dir = std::getenv ("QUILLFEN_BENCH_DIR");
        return juce::File (dir != nullptr ? dir : "/tmp").getChildFile (name);
    }

    // The AAC check's wall time on a whole programme: the encode and decode through Debian's
    // ffmpeg (the preview thread), then the decoded file's full analysis (its session). The
    // step limit of one tool is 300 s, so xRealtime says how long a programme can be before
    // the check gives up on it.
    void aacRoundTrip (benchmark::State& state, const char* name)
    {
        const auto file = programmeFile (name);
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
        {
            state.SkipWithError ("reference programme not found; see the shared bench README");
            return;
        }
        const double rate = reader->sampleRate;
        const double seconds = (double) reader->lengthInSamples / rate;
        reader.reset();

        BatchQcAacPreview::Tools tools;
        tools.ffmpegCandidates = { "/usr/bin/ffmpeg" };
        double encodeDecode = 0.0, analysis = 0.0;
        bool ok = true;

        for (auto _ : state)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            BatchQcAacPreview preview (file, rate, seconds, tools);
            while (preview.status.load() == BatchQcAacPreview::running)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            const auto decoded = juce::Time::getMillisecondCounterHiRes();
            ok = ok && preview.status.load() == BatchQcAacPreview::ffmpegEncoder;

            preview.session->analysis.analyse (preview.decodedFile, FileAnalysis::Mode::full);
            while (preview.session->analysis.publication().phase == FileAnalysis::AnalysisPhase::analysing)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            const auto analysed = juce::Time::getMillisecondCounterHiRes();
            ok = ok && preview.session->isAnalysed();

            encodeDecode += (decoded - start) / 1000.0;
            analysis += (analysed - decoded) / 1000.0;
        }

        if (! ok)
            state.SkipWithError ("the round trip failed");
        const auto runs = (double) state.iterations();
        state.counters["encodeDecodeSeconds"] = encodeDecode / runs;
        state.counters["analysisSeconds"] = analysis / runs;
        state.counters["xRealtime"] = seconds * runs / (encodeDecode + analysis);
        state.counters["encodeDecodeXRealtime"] = seconds * runs / encodeDecode;
    }
}

BENCHMARK_CAPTURE (aacRoundTrip, dynamic600, "dynamic600.wav")->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
