#include "PaintBench.h"
#include "gui/kit/DynamicsModule.h"
#include "gui/kit/LoudnessModule.h"
#include "gui/kit/MeterColumn.h"
#include "gui/kit/StereoModule.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorTestProbe.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

// The window's meters as one 33 ms tick drives them live at the editor's default size
// (1360 x 900): the loudness, dynamics and stereo modules sample the processor, the meter
// column takes its levels, and all four paint. The loudness and dynamics modules repaint
// on every second tick in the window, the stereo module and the column on every tick; here
// every part paints every tick, which is the heavier of the two ticks.
namespace
{
    using Clock = std::chrono::steady_clock;

    double microsecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }

    float levelDb (float linear) { return linear > 0.0f ? 20.0f * std::log10 (linear) : MeterColumn::noLevelDb; }

    /** A component and the image it paints into, made once. */
    struct Painted
    {
        Painted (juce::Component& c, int width, int height)
            : component (c), image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType())
        {
            component.setBounds (0, 0, width, height);
        }

        void paint()
        {
            juce::Graphics g (image);
            component.paintEntireComponent (g, true);
        }

        juce::Component& component;
        juce::Image image;
    };

    /** A processor that has measured 10 s of stepped noise, with both ten-minute histograms
        full, and the window's four meters on it at their default sizes. */
    struct MeterStrip
    {
        MeterStrip()
        {
            auto& p = *harness.processor;
            QuillfenAudioProcessorTestProbe::stopTimer (p);
            harness.start();
            p.liveInputState = QuillfenAudioProcessor::running;
            harness.run (quillfen::test::makeSteppedNoise (48000.0, 2, 10.0));

            for (int i = 0; i < 3000; ++i)
            {
                const double time = 0.2 * i;
                const auto wobble = (float) std::sin (i * 0.37) + 0.5f * (float) std::sin (i * 0.051);
                p.histograms.loudness.pushSample (-16.0f + 4.0f * wobble, time);
                p.histograms.crest.pushSample (9.0f + 3.0f * wobble, time);
            }
        }

        /** The column's live reading and display, as the tick writes them. */
        void sampleColumn()
        {
            auto& analyzer = harness.processor->liveAnalyzer;
            auto& reading = column.liveReading;
            reading.levelL = levelDb (analyzer.heldSamplePeakL.load());
            reading.levelR = levelDb (analyzer.heldSamplePeakR.load());
            reading.truePeak = levelDb (analyzer.truePeakTracker.heldPeak.load());
            reading.sourceActive = true;
            reading.raiseHolds();
            column.displays[MeterColumn::liveDisplay].update (juce::Time::getMillisecondCounterHiRes(), reading.levelL,
                                                              reading.levelR, reading.truePeak);
        }

        quillfen::test::ProcessorHarness harness { 48000.0, 512 };
        LoudnessModule loudness { *harness.processor };
        DynamicsModule dynamics { *harness.processor };
        std::unique_ptr<StereoModule> stereo = std::make_unique<StereoModule> (*harness.processor);
        MeterColumn column { *harness.processor };

        // The default window's bounds of each.
        Painted loudnessPaint { loudness, 519, 232 };
        Painted dynamicsPaint { dynamics, 272, 232 };
        Painted stereoPaint { *stereo, 445, 232 };
        Painted columnPaint { column, 66, 782 };
    };
}

static void BM_MeterStripTick (benchmark::State& state)
{
    MeterStrip strip;
    double best = std::numeric_limits<double>::infinity(), total = 0.0;
    double loudness = 0.0, dynamics = 0.0, stereo = 0.0, column = 0.0;

    for (auto _ : state)
    {
        const auto tickStart = Clock::now();

        auto start = Clock::now();
        strip.loudness.sampleLive();
        strip.loudnessPaint.paint();
        loudness += microsecondsSince (start);

        start = Clock::now();
        strip.dynamics.sampleLive();
        strip.dynamicsPaint.paint();
        dynamics += microsecondsSince (start);

        start = Clock::now();
        strip.stereo->sampleLive();
        strip.stereoPaint.paint();
        stereo += microsecondsSince (start);

        start = Clock::now();
        strip.sampleColumn();
        strip.columnPaint.paint();
        column += microsecondsSince (start);

        const double tick = microsecondsSince (tickStart);
        best = std::min (best, tick);
        total += tick;
    }

    const auto ticks = std::max (1.0, (double) state.iterations());
    state.counters["us_per_tick"] = total / ticks;
    state.counters["best_us_per_tick"] = best;
    state.counters["loudness_us"] = loudness / ticks;
    state.counters["dynamics_us"] = dynamics / ticks;
    state.counters["stereo_us"] = stereo / ticks;
    state.counters["column_us"] = column / ticks;
    state.SetLabel ("1360x900 strip and column");
}
BENCHMARK (BM_MeterStripTick)->Unit (benchmark::kMicrosecond);

// The same four meters as the window drives them now, with a tick's worth of programme (33 ms
// of noise) measured untimed before each tick: the modules sample and ask for the regions
// that changed (the loudness and dynamics modules on every second tick), the column asks
// for its changed rows and segments, and each is painted clipped to what it asked for.
static void BM_MeterStripTickRequestedRegions (benchmark::State& state)
{
    MeterStrip strip;
    const auto block = quillfen::test::makeWhiteNoise (48000.0, 2, 1600.0 / 48000.0, 0.3f, 11);
    quillfen::bench::RepaintCatcher loudness (strip.loudness), dynamics (strip.dynamics), stereo (*strip.stereo),
        column (strip.column);
    double total = 0.0, painting = 0.0, pixels = 0.0, clock = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        strip.harness.run (block);
        state.ResumeTiming();

        const auto start = Clock::now();
        for (auto* catcher : { &loudness, &dynamics, &stereo, &column })
            catcher->clear();
        clock += 0.033;
        strip.loudness.runTick (clock, false);
        strip.dynamics.runTick (clock, false);
        strip.stereo->runTick (clock, false);
        strip.sampleColumn();
        strip.column.repaintChanged();

        double painted = 0.0;
        painted += loudness.paintRequested (strip.loudnessPaint.image);
        painted += dynamics.paintRequested (strip.dynamicsPaint.image);
        painted += stereo.paintRequested (strip.stereoPaint.image);
        painted += column.paintRequested (strip.columnPaint.image);
        total += microsecondsSince (start);
        painting += painted;
        for (auto* catcher : { &loudness, &dynamics, &stereo, &column })
            for (const auto& r : catcher->regions())
                pixels += (double) r.getWidth() * (double) r.getHeight();
    }

    const auto ticks = std::max (1.0, (double) state.iterations());
    state.counters["us_per_tick"] = total / ticks;
    state.counters["us_paint"] = painting / ticks;
    state.counters["repainted_px"] = pixels / ticks;
    state.SetLabel ("1360x900 strip and column, programme running, requested regions");
}
BENCHMARK (BM_MeterStripTickRequestedRegions)->Unit (benchmark::kMicrosecond);
