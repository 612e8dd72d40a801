#include "PaintBench.h"
#include "gui/kit/StereoModule.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <chrono>
#include <limits>

namespace
{
    constexpr int moduleWidth = 445;  // the stereo module at the editor's default size
    constexpr int moduleHeight = 232;

    /** A live programme measured: the analyzer valid, its goniometer ring full of noise. */
    struct MeasuredProgramme
    {
        MeasuredProgramme()
        {
            harness.start();
            harness.processor->liveInputState = QuillfenAudioProcessor::running;
            harness.run (quillfen::test::makeSteppedNoise (48000.0, 2, 1.0, 11));
            module = std::make_unique<StereoModule> (*harness.processor);
            module->setBounds (0, 0, moduleWidth, moduleHeight);
        }

        quillfen::test::ProcessorHarness harness;
        std::unique_ptr<StereoModule> module;
    };

    using Clock = std::chrono::steady_clock;
}

// One tick of the stereo module as the editor drives it live: the full 8192-pair trace
// copied, the density decayed and accumulated, the image rendered, and a paint at 445 x 232.
static void BM_StereoModuleTick (benchmark::State& state)
{
    MeasuredProgramme programme;
    auto& module = *programme.module;
    juce::Image target (juce::Image::ARGB, moduleWidth, moduleHeight, true, juce::SoftwareImageType());
    double best = std::numeric_limits<double>::infinity(), total = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        module.sampleLive();
        {
            juce::Graphics g (target);
            module.paintEntireComponent (g, true);
        }
        const double microseconds = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
        best = std::min (best, microseconds);
        total += microseconds;
    }

    const auto ticks = (double) state.iterations();
    state.counters["us_per_tick"] = ticks > 0 ? total / ticks : 0.0;
    state.counters["best_us_per_tick"] = ticks > 0 ? best : 0.0;
}
BENCHMARK (BM_StereoModuleTick)->Unit (benchmark::kMicrosecond);

// The tick's parts: sampling alone (trace copy, density, image render), the render alone,
// and the paint alone.
static void BM_StereoModuleSampleLive (benchmark::State& state)
{
    MeasuredProgramme programme;
    for (auto _ : state)
        programme.module->sampleLive();
}
BENCHMARK (BM_StereoModuleSampleLive)->Unit (benchmark::kMicrosecond);

static void BM_StereoModuleRenderDensityImage (benchmark::State& state)
{
    MeasuredProgramme programme;
    programme.module->sampleLive();
    for (auto _ : state)
        programme.module->renderDensityImage();
}
BENCHMARK (BM_StereoModuleRenderDensityImage)->Unit (benchmark::kMicrosecond);

static void BM_PaintStereoModule (benchmark::State& state)
{
    MeasuredProgramme programme;
    for (int i = 0; i < 10; ++i)
        programme.module->sampleLive();
    quillfen::bench::runPaintBenchmark (state, *programme.module, moduleWidth, moduleHeight);
}
BENCHMARK (BM_PaintStereoModule)->Unit (benchmark::kMicrosecond);
