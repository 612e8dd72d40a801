/*
 * Measures how long JUCE components take to paint into a software image that is made once and
 * reused for the whole run. The plain runners time one paint per iteration, while the tick runners
 * time a caller's update and then the paint that follows, and report means, the best tick and the
 * repainted area as counters. To paint just what a tick asked for, they collect its repaint
 * requests, through RepaintCatcher or RepaintRecorder, and clip the drawing to them. The requests
 * must be cleared before a tick and read after it.
 */
#include "PaintBench.h"

#include "support/gui/RepaintRecorder.h"

#include <chrono>
#include <limits>
#include <memory>

namespace quillfen::bench
{

namespace
{
    using Clock = std::chrono::steady_clock;

    /** The target of every paint: made once, so that a paint's cost is the drawing only. */
    struct PaintTarget
    {
        /** Lays `componentToPaint` out at the image's size unless `keepBounds`; a kept larger
            component is painted clipped to the image, its top-left area. */
        PaintTarget (juce::Component& componentToPaint, int width, int height, bool keepBounds = false)
            : component (componentToPaint), image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType())
        {
            if (! keepBounds)
                component.setBounds (0, 0, width, height);
        }

        double paintOnceMicroseconds()
        {
            const auto start = Clock::now();
            {
                // The inner scope ends the Graphics before the clock is read, so its teardown
                // counts as part of the paint.
                juce::Graphics g (image);
                component.paintEntireComponent (g, true);
            }
            return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
        }

        juce::Component& component;
        juce::Image image;
    };

    /** One paint per iteration, with the mean and best paint as counters and the size as
        the label. */
    void runPaintLoop (benchmark::State& state, PaintTarget& target)
    {
        double best = std::numeric_limits<double>::infinity(), total = 0.0;

        for (auto _ : state)
        {
            const double microseconds = target.paintOnceMicroseconds();
            best = std::min (best, microseconds);
            total += microseconds;
        }

        const auto paints = (double) state.iterations();
        // Without an iteration the best would still be infinity and the mean a division by zero,
        // so both report 0. Paints of 120, 100 and 110 us give a mean of 110 and a best of 100.
        state.counters["us_per_paint"] = paints > 0 ? total / paints : 0.0;
        state.counters["best_us_per_paint"] = paints > 0 ? best : 0.0;
        state.SetLabel (std::to_string (target.image.getWidth()) + "x" + std::to_string (target.image.getHeight()));
    }
}

// Stands in for a component's cached image without caching anything. JUCE tells the cached image
// about each repaint request of a visible component, including those passed up from its children,
// which is how the regions are caught.
class RepaintCatcher::Hook final : public juce::CachedComponentImage
{
public:
    explicit Hook (juce::Component& c) : component (c) {}

    // Draws the component directly, as it would be without a cached image, so a parent painting it
    // still gets the normal picture.
    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // The list splits overlapping rectangles on adding, so summing their areas counts a pixel
        // once: two 10 x 10 requests 5 px apart sideways make 150 px, not 200.
        regions.add (area);
        // True lets the request carry on to the parent; false would stop it here.
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    juce::RectangleList<int> regions;
};

RepaintCatcher::RepaintCatcher (juce::Component& c) : component (c), wasVisible (c.isVisible())
{
    // JUCE drops repaint requests of an invisible component before they reach the hook, so it is
    // made visible here and the destructor restores the earlier state.
    component.setVisible (true);
    hook = new Hook (component);
    component.setCachedComponentImage (hook);   // the component owns it from here
    // Installing a cached image itself repaints the component, which the new hook has just
    // recorded as a request for the full bounds.
    hook->regions.clear();
}

RepaintCatcher::~RepaintCatcher()
{
    // This deletes the hook. The component must therefore outlive the catcher, and nothing else
    // may replace its cached image meanwhile, or the hook pointer would dangle.
    component.setCachedComponentImage (nullptr);
    component.setVisible (wasVisible);
}

const juce::RectangleList<int>& RepaintCatcher::regions() const noexcept { return hook->regions; }

void RepaintCatcher::clear() noexcept { hook->regions.clear(); }

// Paints the caught regions and returns the microseconds spent, or 0 if nothing was requested. The
// regions stay in the list afterwards, so callers can still add up their area; clear() is a
// separate step.
double RepaintCatcher::paintRequested (juce::Image& image)
{
    if (hook->regions.isEmpty())
        return 0.0;
    const auto start = Clock::now();
    {
        juce::Graphics g (image);
        // Pixels outside the requested regions keep what earlier paints left in the image.
        g.reduceClipRegion (hook->regions);
        component.paintEntireComponent (g, true);
    }
    return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
}

// Taking the minimum filters out paints slowed by other work on the machine. With no paints to
// run, the result is infinity.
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
    runPaintLoop (state, target);
}

void runClippedPaintBenchmark (benchmark::State& state, juce::Component& component, int width, int height)
{
    // The component keeps its own bounds, so the caller must have laid it out already.
    PaintTarget target (component, width, height, true);
    runPaintLoop (state, target);
}

// Times the tick alone, with a full paint, or with a paint of the requested regions, depending on
// the options. With paintRequestedOnly set but paint off, the requests are still caught and
// counted, though not drawn.
void runTickBenchmark (benchmark::State& state, juce::Component& component, const std::function<void()>& tick,
                       const TickOptions& options)
{
    component.setBounds (0, 0, options.width, options.height);
    juce::Image image (juce::Image::ARGB, options.width, options.height, true, juce::SoftwareImageType());
    const auto microsecondsSince = [] (Clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    };

    // The requested regions are caught only while the component is shown.
    std::unique_ptr<RepaintCatcher> catcher;
    if (options.paintRequestedOnly)
        catcher = std::make_unique<RepaintCatcher> (component);

    double refreshTotal = 0.0, paintTotal = 0.0, best = std::numeric_limits<double>::infinity();
    double repaintedPixels = 0.0, repaintingTicks = 0.0;
    for (auto _ : state)
    {
        if (options.beforeTick)
        {
            // The preparation is kept out of both clocks: the framework's is paused, and the local
            // one starts later.
            state.PauseTiming();
            options.beforeTick();
            state.ResumeTiming();
        }

        // Cleared after beforeTick, so requests made by the preparation are not charged to the
        // tick.
        if (catcher != nullptr)
            catcher->clear();
        const auto start = Clock::now();
        tick();
        const double refreshed = microsecondsSince (start);
        double painted = 0.0;
        if (options.paint && catcher != nullptr)
        {
            painted = catcher->paintRequested (image);
        }
        else if (options.paint)
        {
            const auto paintStart = Clock::now();
            juce::Graphics g (image);
            component.paintEntireComponent (g, true);
            painted = microsecondsSince (paintStart);
        }
        if (catcher != nullptr && ! catcher->regions().isEmpty())
        {
            repaintingTicks += 1.0;
            for (const auto& r : catcher->regions())
                repaintedPixels += (double) r.getWidth() * (double) r.getHeight();
        }
        refreshTotal += refreshed;
        paintTotal += painted;
        // The best is the cheapest single tick, refresh and paint together, not the sum of the
        // best of each.
        best = std::min (best, refreshed + painted);
    }
    catcher.reset();

    const auto ticks = (double) state.iterations();
    if (ticks > 0)
    {
        state.counters["us_per_tick"] = (refreshTotal + paintTotal) / ticks;
        state.counters["us_refresh"] = refreshTotal / ticks;
        state.counters["us_paint"] = paintTotal / ticks;
        state.counters["best_us_per_tick"] = best;
        if (options.paintRequestedOnly)
        {
            // Both are averages over all ticks, idle ones included: if one tick in four requests
            // 100 x 50 px, they read 1250 and 0.25.
            state.counters["repainted_px"] = repaintedPixels / ticks;
            state.counters["repainting_ticks"] = repaintingTicks / ticks;
        }
    }
    state.SetLabel (std::to_string (options.width) + "x" + std::to_string (options.height) + ", " + options.label
                    + (options.paintRequestedOnly ? ", requested regions" : ""));
}

void runRepaintTickBenchmark (benchmark::State& state, juce::Component& component, const std::function<void()>& tick,
                              const TickOptions& options)
{
    component.setBounds (0, 0, options.width, options.height);
    component.setVisible (true);
    juce::Image image (juce::Image::ARGB, options.width, options.height, true, juce::SoftwareImageType());
    const auto microsecondsSince = [] (Clock::time_point start)
    {
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    };

    // The window as it stands before the first timed tick.
    if (options.beforeTick)
        options.beforeTick();
    tick();
    {
        // The whole component is painted once, untimed, because the timed paints redraw just the
        // requested areas over this picture.
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
    }

    quillfen::test::RepaintRecorder recorder (component);
    const double componentArea = (double) options.width * (double) options.height;
    double refreshTotal = 0.0, paintTotal = 0.0, areaTotal = 0.0, best = std::numeric_limits<double>::infinity();
    std::int64_t paintingTicks = 0;

    for (auto _ : state)
    {
        if (options.beforeTick)
        {
            state.PauseTiming();
            options.beforeTick();
            state.ResumeTiming();
        }
        recorder.clear();

        const auto start = Clock::now();
        tick();
        const double refreshed = microsecondsSince (start);

        double painted = 0.0;
        // Works on a copy, so clipping and consolidating leave the recorder's own list alone.
        auto areas = recorder.areas();
        areas.clipTo (component.getLocalBounds());
        // A tick that requests nothing inside the bounds has a paint cost of 0 but still counts in
        // the means.
        if (! areas.isEmpty())
        {
            const auto paintStart = Clock::now();
            {
                juce::Graphics g (image);
                g.reduceClipRegion (areas);
                component.paintEntireComponent (g, true);
            }
            painted = microsecondsSince (paintStart);
            ++paintingTicks;

            // Merging the rectangles comes after the clock is read, so it adds nothing to the
            // paint time.
            areas.consolidate();
            for (const auto& area : areas)
                areaTotal += (double) area.getWidth() * (double) area.getHeight();
        }

        refreshTotal += refreshed;
        paintTotal += painted;
        best = std::min (best, refreshed + painted);
    }

    const auto ticks = (double) state.iterations();
    if (ticks > 0)
    {
        state.counters["us_per_tick"] = (refreshTotal + paintTotal) / ticks;
        state.counters["us_refresh"] = refreshTotal / ticks;
        state.counters["us_paint"] = paintTotal / ticks;
        state.counters["best_us_per_tick"] = best;
        state.counters["painting_ticks"] = (double) paintingTicks / ticks;
        // The share of the component repainted per tick: one 100 x 100 repaint in four ticks of a
        // 500 x 200 component gives 10000 / 400000 = 0.025.
        state.counters["painted_area"] = componentArea > 0.0 ? areaTotal / (componentArea * ticks) : 0.0;
    }
    state.SetLabel (std::to_string (options.width) + "x" + std::to_string (options.height) + ", " + options.label);
}

void runViewTickBenchmark (benchmark::State& state, AnalysisView& view, const std::string& label, int width, int height,
                           const std::function<void()>& beforeTick)
{
    // The braces fill TickOptions by position, so the order of its first four fields matters here;
    // the remaining options keep their defaults.
    runTickBenchmark (state, view, [&view] { view.refresh (0.0); }, { label, width, height, beforeTick });
}

} // namespace quillfen::bench
