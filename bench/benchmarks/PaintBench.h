#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/views/AnalysisView.h"

#include <functional>
#include <string>

#include <benchmark/benchmark.h>

namespace quillfen::bench
{

/** Paints `component` (with its children) at width x height into a software ARGB image,
    `paints` times, and returns the fastest paint in microseconds: the best of N, which is
    what the component costs when the machine is not busy with something else. */
double bestPaintMicroseconds (juce::Component& component, int width, int height, int paints = 200);

/** A Google Benchmark body for one component at one size: one paint per iteration into a
    software image, with the counters "us_per_paint" (mean) and "best_us_per_paint" (best of
    the iterations), and the size as the label.

        static void BM_PaintChipButton (benchmark::State& state)
        {
            ChipButton chip;
            quillfen::bench::runPaintBenchmark (state, chip, 120, 24);
        }
        BENCHMARK (BM_PaintChipButton)->Unit (benchmark::kMicrosecond);
*/
void runPaintBenchmark (benchmark::State& state, juce::Component& component, int width, int height);

/** As runPaintBenchmark, for a component left at its own bounds and painted clipped to the
    width x height area at its top left: one band of a larger component (a toolbar row), with
    its children where they are laid out. */
void runClippedPaintBenchmark (benchmark::State& state, juce::Component& component, int width, int height);

/** What one tick benchmark measures: the size painted, its label, work to run untimed
    before each tick (the threads that feed the component), and whether the tick's painting
    is timed after it (off for a tick that repaints nothing). */
struct TickOptions
{
    std::string label;
    int width = 0, height = 0;
    std::function<void()> beforeTick {};
    bool paint = true;
};

/** One 33 ms tick per iteration: `tick` (the refresh), then `component` painted whole into a
    software image at the options' size. Counters: the mean tick "us_per_tick", its parts
    "us_refresh" and "us_paint", and the best tick "best_us_per_tick". */
void runTickBenchmark (benchmark::State& state, juce::Component& component, const std::function<void()>& tick,
                       const TickOptions& options);

/** One 33 ms tick per iteration as a window paints it: `tick`, then only the areas the tick
    asked to repaint (the requests of `component` and of everything inside it), the component
    painted clipped to them into a software image; nothing when the tick asked for nothing.
    The options' `beforeTick` runs untimed first, and its own requests are not counted. One
    tick and a whole paint run untimed before the first iteration. Counters: "us_per_tick",
    its parts "us_refresh" and "us_paint", "best_us_per_tick", the share of ticks that
    painted ("painting_ticks") and the painted share of the component's area over all ticks
    ("painted_area"). */
void runRepaintTickBenchmark (benchmark::State& state, juce::Component& component, const std::function<void()>& tick,
                              const TickOptions& options);

/** One 33 ms editor tick of the current analysis view per iteration: refresh, then the whole
    view painted into a software image at width x height. `beforeTick`, when given, runs
    untimed before each tick (the work of the threads that feed the view). Counters: the mean
    tick "us_per_tick", its parts "us_refresh" and "us_paint", and the best tick. */
void runViewTickBenchmark (benchmark::State& state, AnalysisView& view, const std::string& label, int width, int height,
                           const std::function<void()>& beforeTick = {});

} // namespace quillfen::bench
