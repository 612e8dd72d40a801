#include "PaintBench.h"

#include <chrono>
#include <limits>

namespace quillfen::bench
{

namespace
{
    using Clock = std::chrono::steady_clock;

    /** The target of every paint: made once, so that a paint's cost is the drawing only. */
    struct PaintTarget
    {
        PaintTarget (juce::Component& componentToPaint, int width, int height)
            : component (componentToPaint), image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType())
        {
            component.setBounds (0, 0, width, height);
        }

        double paintOnceMicroseconds()
        {
            const auto start = Clock::now();
            {
                juce::Graphics g (image);
                component.paintEntireComponent (g, true);
            }
            return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
        }

        juce::Component& component;
        juce::Image image;
    };
}

double bestPaintMicroseconds (juce::Component& component, int width, int height, int paints)
{
    PaintTarget target (component, width, height);
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < paints; ++i)
        best = std::min (best, target.paintOnceMicroseconds());
    return best;
}

void runPaintBenchmark (benchmark::State& state, juce::Component& component, int width, int height)
{
    PaintTarget target (component, width, height);
    double best = std::numeric_limits<double>::infinity(), total = 0.0;

    for (auto _ : state)
    {
        const double microseconds = target.paintOnceMicroseconds();
        best = std::min (best, microseconds);
        total += microseconds;
    }

    const auto paints = (double) state.iterations();
    state.counters["us_per_paint"] = paints > 0 ? total / paints : 0.0;
    state.counters["best_us_per_paint"] = paints > 0 ? best : 0.0;
    state.SetLabel (std::to_string (width) + "x" + std::to_string (height));
}

} // namespace quillfen::bench
