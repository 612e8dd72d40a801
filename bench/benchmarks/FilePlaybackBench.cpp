#include "processor/AuditionResampler.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

// The playback thread's work: reading a 16-bit WAV file and converting it to a 48 kHz device
// in the 6000-frame chunks the producer writes at 48 kHz / 512. "realtime_percent" is the
// processing time per second of device audio on one core, in percent (shown with a seconds
// suffix).
static void BM_FilePlaybackConversion (benchmark::State& state)
{
    const double fileRate = (double) state.range (0);
    constexpr double deviceRate = 48000.0;
    constexpr int chunkFrames = 6000;

    const auto file = juce::File::createTempFile (".wav");
    {
        const auto content = quillfen::test::makeSteppedNoise (fileRate, 2, 10.0, 5);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), fileRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (content, 0, content.getNumSamples());
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AuditionResampler resampler;
    resampler.prepare (fileRate, deviceRate);
    resampler.restart (reader->lengthInSamples, 0);
    std::vector<float> left (chunkFrames), right (chunkFrames);

    std::int64_t frames = 0;
    for (auto _ : state)
    {
        int produced = resampler.produce (*reader, false, chunkFrames, left.data(), right.data());
        if (produced == 0)
        {
            resampler.restart (reader->lengthInSamples, 0);
            produced = resampler.produce (*reader, false, chunkFrames, left.data(), right.data());
        }
        benchmark::DoNotOptimize (left.data());
        frames += produced;
    }
    state.SetItemsProcessed (frames);
    state.counters["realtime_percent"] = benchmark::Counter ((double) frames / deviceRate / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    reader.reset();
    file.deleteFile();
}
BENCHMARK (BM_FilePlaybackConversion)->Arg (44100)->Arg (96000)->Arg (48000)->Unit (benchmark::kMillisecond);
