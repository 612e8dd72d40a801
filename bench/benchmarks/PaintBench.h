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

/** Catches the regions a component tree asks to repaint, as the window's peer would: while it
    lives, the component is shown and holds it as its cached image, to which the framework
    hands every repaint of the tree. paintRequested() then paints what a window would: the
    component clipped to those regions (nothing when there are none). */
class RepaintCatcher
{
public:
    explicit RepaintCatcher (juce::Component&);
    ~RepaintCatcher();

    const juce::RectangleList<int>& regions() const noexcept;
    void clear() noexcept;
    /** Paints the requested regions into `image` (at the component's own coordinates); the
        microseconds it took, 0 when nothing was requested. */
    double paintRequested (juce::Image& image);

private:
    class Hook;
    juce::Component& component;
    Hook* hook = nullptr;
    bool wasVisible = false;
};

/** What one tick benchmark measures: the size painted, its label, work to run untimed
    before each tick (the threads that feed the component), whether the tick's painting is
    timed after it (off for a tick that repaints nothing), and whether that painting is the
    whole component or only the regions the tick asked to repaint, as a window paints them. */
struct TickOptions
{
    std::string label;
    int width = 0, height = 0;
    std::function<void()> beforeTick {};
    bool paint = true;
    bool paintRequestedOnly = false;
};

/** One 33 ms tick per iteration: `tick` (the refresh), then `component` painted into a
    software image at the options' size: whole, or clipped to the regions the tick asked to
    repaint (nothing when it asked for none). Counters: the mean tick "us_per_tick", its
    parts "us_refresh" and "us_paint", the best tick "best_us_per_tick" and, when painting
    the requested regions, their mean area "repainted_px" and the share of ticks that asked
    for any repaint "repainting_ticks". */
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
