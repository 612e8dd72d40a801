#include "PaintBench.h"
#include "gui/kit/DynamicsModule.h"
#include "gui/kit/LoudnessModule.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorTestProbe.h"

#include <cmath>
#include <memory>

// The loudness and dynamics modules as the editor's tick drives them in live mode: a
// sampleLive per 33 ms tick, and a paint every second tick, with both live histograms full
// (3000 values, ten minutes) and a measured programme in the analyzer.
namespace
{
    /** A processor that has measured 10 s of stepped noise, with both ten-minute histograms
        full of a spread of values. Each benchmark makes its own: a processor kept past main
        would outlive the framework's shutdown. */
    struct MeasuredProcessor
    {
        MeasuredProcessor()
        {
            auto& p = *harness.processor;
            QuillfenAudioProcessorTestProbe::stopTimer (p);
            harness.start();
            p.liveInputState = QuillfenAudioProcessor::running;

            auto programme = quillfen::test::makeSteppedNoise (48000.0, 2, 10.0);
            juce::MidiBuffer midi;
            for (int start = 0; start + 512 <= programme.getNumSamples(); start += 512)
            {
                juce::AudioBuffer<float> view (programme.getArrayOfWritePointers(), 2, start, 512);
                p.processBlock (view, midi);
            }

            // 3000 values each, one per 0.2 s: short-term loudness around −16 LUFS and crest
            // factors around 9 dB, spread over a dozen bins.
            for (int i = 0; i < 3000; ++i)
            {
                const double time = 0.2 * i;
                const auto wobble = (float) std::sin (i * 0.37) + 0.5f * (float) std::sin (i * 0.051);
                p.histograms.loudness.pushSample (-16.0f + 4.0f * wobble, time);
                p.histograms.crest.pushSample (9.0f + 3.0f * wobble, time);
            }
        }

        quillfen::test::ProcessorHarness harness { 48000.0, 512 };
    };

    template <typename Module>
    void sampleLiveBenchmark (benchmark::State& state)
    {
        MeasuredProcessor measured;
        Module module (*measured.harness.processor);
        for (auto _ : state)
            module.sampleLive();
        state.SetLabel ("us per tick");
    }

    template <typename Module>
    void paintBenchmark (benchmark::State& state)
    {
        MeasuredProcessor measured;
        Module module (*measured.harness.processor);
        module.sampleLive();
        quillfen::bench::runPaintBenchmark (state, module, (int) state.range (0), 232);
    }
}

static void BM_LoudnessModuleSampleLive (benchmark::State& state) { sampleLiveBenchmark<LoudnessModule> (state); }
BENCHMARK (BM_LoudnessModuleSampleLive)->Unit (benchmark::kMicrosecond);

static void BM_DynamicsModuleSampleLive (benchmark::State& state) { sampleLiveBenchmark<DynamicsModule> (state); }
BENCHMARK (BM_DynamicsModuleSampleLive)->Unit (benchmark::kMicrosecond);

// The editor's default module sizes: 519 × 232 and 272 × 232.
static void BM_PaintLoudnessModule (benchmark::State& state) { paintBenchmark<LoudnessModule> (state); }
BENCHMARK (BM_PaintLoudnessModule)->Arg (519)->Arg (272)->Unit (benchmark::kMicrosecond);

static void BM_PaintDynamicsModule (benchmark::State& state) { paintBenchmark<DynamicsModule> (state); }
BENCHMARK (BM_PaintDynamicsModule)->Arg (519)->Arg (272)->Unit (benchmark::kMicrosecond);
