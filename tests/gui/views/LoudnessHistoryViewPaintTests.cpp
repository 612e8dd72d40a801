// The HISTORY view's drawing, rendered headless at the surface's size for a view: the empty
// messages, the two plot boxes with their scales, the traces (their paths, colours and
// dashes), the legends and the offline-render badge.
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/TextWidth.h"
#include "gui/kit/Theme.h"
#include "gui/views/Axis.h"
#include "gui/views/LoudnessHistoryView.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace LoudnessHistoryViewPaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Series = FileHistory::Series;
    using Sample = LoudnessHistoryView::Sample;

    // Literal pixel positions in the paint tests, such as columns 400, 600 and 700, assume this
    // size. Another size means working them out again.
    constexpr int viewWidth = 1256, viewHeight = 466; // the view at the editor's minimum size

    // The plot box colour is matched exactly on bare box pixels and also serves as the base for
    // overlaidWith, which gives the expected result of translucent colours drawn over a box.
    const juce::Colour boxFill { 0xff070707 };
    const juce::Colour messageInk { 0xffa8a8a4 };
    const juce::Colour badgeInk { 0xffe0a83d };

    using PixelTest = std::function<bool (juce::Colour)>;
    // The three classifiers tell traces apart by channel differences rather than exact colours, so
    // antialiased edge pixels can still count. The channels are promoted to int before the
    // subtraction, so a difference may go negative without wrapping.
    bool isBright (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150; }
    bool isPink (juce::Colour c) { return c.getRed() - c.getGreen() > 12 && c.getRed() > 50; }
    // The integrated swatch, 0xbf3d7ce0 over the box fill, comes out near red 47 and blue 170: a
    // difference of about 122, well over 35.
    bool isBlue (juce::Colour c) { return c.getBlue() - c.getRed() > 35; }

    /** The smallest rectangle of `area` holding every pixel that passes `test`. */
    juce::Rectangle<int> boundsWhere (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test)
    {
        // Stays empty when no pixel passes; the tests read an empty result as "nothing of this
        // colour was drawn".
        juce::Rectangle<int> found;
        bool any = false;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                {
                    // A pixel is a 1 × 1 rectangle, so the right and bottom edges of the result
                    // are exclusive: a single hit at (5, 7) gives right 6 and bottom 8.
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    found = any ? found.getUnion (pixel) : pixel;
                    any = true;
                }
        return found;
    }

    /** The runs of consecutive pixels of row `y` from `x0` to `x1` that pass `test`, as
        (start, length). */
    std::vector<std::pair<int, int>> runsInRow (const juce::Image& image, int y, int x0, int x1, const PixelTest& test)
    {
        std::vector<std::pair<int, int>> runs;
        // The end `x1` is exclusive. Passing pixels at 3, 4, 5 and 8 give the runs (3, 3) and (8,
        // 1).
        for (int x = x0; x < x1; ++x)
        {
            if (! test (image.getPixelAt (x, y)))
                continue;
            // The last run goes on only if its end, start plus length, is exactly this column; a
            // gap of even one pixel starts a new run.
            if (! runs.empty() && runs.back().first + runs.back().second == x)
                ++runs.back().second;
            else
                runs.push_back ({ x, 1 });
        }
        return runs;
    }

    // A quiet processor and a view on it, with no window. Tests write samples straight into the
    // processor's live rings or file session, then call render(). The view is declared after the
    // processor it was built on, so it is destroyed first.
    struct HistoryPaint : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        std::unique_ptr<LoudnessHistoryView> view;

        void SetUp() override
        {
            // The step of 0.2 s matches the times the tests append at, and 3000 such steps make
            // 600 s, the ten minutes the longer tests fill. This runs before the view is built.
            for (auto& history : p->liveAnalyzer.history)
                history.prepare (3000, 0.2);
            view = std::make_unique<LoudnessHistoryView> (*p);
        }

        /** Appends `value` at 0.2, 0.4, … `seconds` to one live ring. */
        void appendConstant (Series series, double seconds, float value)
        {
            // The small tolerance keeps the last sample: 3 * 0.2 is slightly more than 0.6 in
            // double, so asking for 0.6 s would otherwise stop at 0.4. A failed ASSERT leaves this
            // helper but not the test that called it.
            for (int i = 1; i * 0.2 <= seconds + 1e-9; ++i)
                ASSERT_TRUE (p->liveAnalyzer.getHistory (series).append (i * 0.2, value));
        }

        // Brings the view up to date before painting, so whatever a test has just changed in the
        // rings, the cursor or the range bar is in the picture.
        ImageProbe render()
        {
            view->refresh (0.0);
            return ImageProbe (paintOver (*view, viewWidth, viewHeight, KestovarGUIPalette::background));
        }

        // Leaves out the badge's text width, so the badge rectangle is empty here; the badge test
        // calls layoutFor itself with the measured width.
        LoudnessHistoryView::Layout layout() const { return LoudnessHistoryView::layoutFor (viewWidth, viewHeight); }
    };
}

//==============================================================================
TEST (LoudnessHistoryViewLayout, BoxesSplitTheInnerAreaSixtyTwoToThirtyEightWithAnEightPixelGap)
{
    // The margin is 8 px on each side: 1256 − 16 = 1240 and 466 − 16 = 450.
    const auto layout = LoudnessHistoryView::layoutFor (1256.0f, 466.0f);
    // Inner 1240 × 450; the level box is (450 − 8) × 0.62 high.
    EXPECT_EQ (layout.inner, juce::Rectangle<float> (8.0f, 8.0f, 1240.0f, 450.0f));
    // 442 × 0.62 = 274.04, so the level box ends at 282.04, the lower box starts 8 px further down
    // at 290.04 and takes the remaining 167.96 px to 458.
    EXPECT_EQ (layout.levelBox, juce::Rectangle<float> (8.0f, 8.0f, 1240.0f, 442.0f * 0.62f));
    EXPECT_EQ (layout.levelPlot, juce::Rectangle<float> (11.0f, 11.0f, 1234.0f, 442.0f * 0.62f - 6.0f));
    EXPECT_FLOAT_EQ (layout.lowerBox.getY(), 8.0f + 442.0f * 0.62f + 8.0f);
    EXPECT_FLOAT_EQ (layout.lowerBox.getBottom(), 458.0f);
    EXPECT_EQ (layout.lowerPlot, layout.lowerBox.reduced (3.0f));
    EXPECT_TRUE (layout.badge.isEmpty());

    // The third argument is the width of the badge's text. With 150 the badge starts at 1256 − 150
    // − 26 = 1080 and is 16 px wider than the text, so it ends at 1246, 10 px short of the view's
    // right edge.
    const auto withBadge = LoudnessHistoryView::layoutFor (1256.0f, 466.0f, 150.0f);
    EXPECT_EQ (withBadge.badge, juce::Rectangle<float> (1256.0f - 150.0f - 26.0f, 6.0f, 166.0f, 13.0f));

    // Too small for anything: every size is clamped at 0.
    for (const auto size : { juce::Point<float> (10.0f, 10.0f), juce::Point<float> (0.0f, 0.0f), juce::Point<float> (300.0f, 20.0f) })
    {
        // A 10 px side less two 8 px margins would be −6, and a 20 px height leaves 4 px inside,
        // less than the 8 px gap between the boxes. Both have to end at 0 instead of a negative
        // size.
        const auto tiny = LoudnessHistoryView::layoutFor (size.x, size.y);
        for (const auto& box : { tiny.inner, tiny.levelBox, tiny.levelPlot, tiny.lowerBox, tiny.lowerPlot })
        {
            EXPECT_GE (box.getWidth(), 0.0f);
            EXPECT_GE (box.getHeight(), 0.0f);
        }
    }
}

// Checks the trace geometry without painting. In this plot a time t lies at x = 10 + 10t and a
// value v at y = 80 − 2(v + 30), so −15 at 0 s is the point (10, 50).
TEST (LoudnessHistoryViewTrace, SkipsAbsentValuesWithoutBreakingThePathHoldsValuesToThePlotAndJoinsLevelRuns)
{
    const juce::Rectangle<float> plot (10.0f, 20.0f, 100.0f, 60.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN, infinity, −144 and −140 count as absent while −139.9 is a value, so the limit sits at
    // −140 itself. Of the first eight samples, those at 0, 4, 6 and 7 s remain.
    const std::vector<Sample> samples {
        { 0.0, -15.0f }, { 1.0, -144.0f }, { 2.0, nan }, { 3.0, -140.0f }, { 4.0, -139.9f }, { 5.0, inf },
        { 6.0, 3.0f },   // above the top: held to the top edge
        { 7.0, -80.0f }, // below the floor: held to the bottom edge
        { 99.0, -1.0f }, // past the count: not drawn
    };

    struct Point { float x, y; };
    // Lists a path's points in drawing order and checks that it starts a subpath just once, so an
    // absent value joins its neighbours instead of leaving a gap. Reading x1 and y1 is enough for
    // move and line elements, whose one point they hold.
    const auto pointsOf = [] (const juce::Path& path)
    {
        std::vector<Point> points;
        int subPaths = 0;
        for (juce::Path::Iterator it (path); it.next();)
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                ++subPaths;
            points.push_back ({ it.x1, it.y1 });
        }
        EXPECT_EQ (subPaths, 1) << "one unbroken line";
        return points;
    };

    // Values −30 to 0 over the plot, time 0 to 10 s across it.
    juce::Path path;
    // The count of 8 is passed apart from the vector and ends the trace before the ninth sample.
    // The same path object goes into each later call, so the point counts also require that its
    // old contents are dropped.
    LoudnessHistoryView::buildTracePath (path, plot, 0.0, 10.0, samples, 8, -30.0f, 0.0f, false);
    auto points = pointsOf (path);
    ASSERT_EQ (points.size(), 4u);
    const float xs[] { 10.0f, 50.0f, 70.0f, 80.0f };
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR (points[i].x, xs[i], 1e-4) << i;
    EXPECT_NEAR (points[0].y, 50.0f, 1e-4);
    EXPECT_NEAR (points[1].y, 80.0f, 1e-4) << "-139.9 lies below the floor";
    EXPECT_NEAR (points[2].y, 20.0f, 1e-4) << "+3 dBTP at the top edge";
    EXPECT_NEAR (points[3].y, 80.0f, 1e-4);

    // Dashed steps go across at the previous value, then up or down.
    LoudnessHistoryView::buildTracePath (path, plot, 0.0, 10.0, samples, 8, -30.0f, 0.0f, true);
    points = pointsOf (path);
    ASSERT_EQ (points.size(), 7u);
    const Point expected[] { { 10, 50 }, { 50, 50 }, { 50, 80 }, { 70, 80 }, { 70, 20 }, { 80, 20 }, { 80, 80 } };
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR (points[i].x, expected[i].x, 1e-4) << i;
        EXPECT_NEAR (points[i].y, expected[i].y, 1e-4) << i;
    }

    // Times before the start or after the span are held to the edges; nothing kept, no path.
    const std::vector<Sample> outside { { -5.0, -10.0f }, { 50.0, -10.0f } };
    // Times of −5 and 50 s on a 0 to 10 s span would lie at x = −40 and 510; they are held to the
    // plot's edges, 10 and 110.
    LoudnessHistoryView::buildTracePath (path, plot, 0.0, 10.0, outside, 2, -30.0f, 0.0f, false);
    points = pointsOf (path);
    ASSERT_EQ (points.size(), 2u);
    EXPECT_NEAR (points[0].x, 10.0f, 1e-4);
    EXPECT_NEAR (points[1].x, 110.0f, 1e-4);

    // A run at one height is one segment, in both styles, and still reaches its last time.
    const std::vector<Sample> held { { 0.0, -6.0f }, { 1.0, -6.0f }, { 2.0, -6.0f }, { 3.0, -12.0f }, { 4.0, -12.0f }, { 5.0, -12.0f } };
    LoudnessHistoryView::buildTracePath (path, plot, 0.0, 10.0, held, 6, -30.0f, 0.0f, false);
    points = pointsOf (path);
    // −6 lies at y = 32 and −12 at 44. The middle sample of each run drops out, but its last one
    // must stay: without (30, 32) the line would slope down from x = 10 instead of from x = 30.
    const Point solidRuns[] { { 10, 32 }, { 30, 32 }, { 40, 44 }, { 60, 44 } };
    ASSERT_EQ (points.size(), std::size (solidRuns));
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR (points[i].x, solidRuns[i].x, 1e-4) << i;
        EXPECT_NEAR (points[i].y, solidRuns[i].y, 1e-4) << i;
    }
    LoudnessHistoryView::buildTracePath (path, plot, 0.0, 10.0, held, 6, -30.0f, 0.0f, true);
    points = pointsOf (path);
    // The step style needs no point at (30, 32), because the level is carried across to x = 40,
    // where the next value begins, before it drops.
    const Point stepRuns[] { { 10, 32 }, { 40, 32 }, { 40, 44 }, { 60, 44 } };
    ASSERT_EQ (points.size(), std::size (stepRuns));
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR (points[i].x, stepRuns[i].x, 1e-4) << i;
        EXPECT_NEAR (points[i].y, stepRuns[i].y, 1e-4) << i;
    }

    // A step trace runs on through steps too small to see (0.01 LU is 0.02 px here); a solid
    // line keeps every point that is not exactly level.
    const std::vector<Sample> settling { { 0.0, -6.0f }, { 1.0, -6.01f }, { 2.0, -6.02f }, { 3.0, -12.0f } };
    LoudnessHistoryView::buildTracePath (path, plot, 0.0, 10.0, settling, 4, -30.0f, 0.0f, true);
    points = pointsOf (path);
    // The trace stays at the height where the run began: y is 32 up to x = 40, not the 32.04 that
    // −6.02 would give.
    const Point settled[] { { 10, 32 }, { 40, 32 }, { 40, 44 } };
    ASSERT_EQ (points.size(), std::size (settled));
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_NEAR (points[i].x, settled[i].x, 1e-4) << i;
        EXPECT_NEAR (points[i].y, settled[i].y, 1e-4) << i;
    }
    LoudnessHistoryView::buildTracePath (path, plot, 0.0, 10.0, settling, 4, -30.0f, 0.0f, false);
    EXPECT_EQ (pointsOf (path).size(), 4u);

    // Checked with isEmpty rather than pointsOf, which expects one subpath and would fail on a
    // path that has none.
    const std::vector<Sample> absent { { 0.0, -144.0f }, { 1.0, nan } };
    LoudnessHistoryView::buildTracePath (path, plot, 0.0, 10.0, absent, 2, -30.0f, 0.0f, false);
    EXPECT_TRUE (path.isEmpty());
}

// Checks the other form of a trace: one rectangle per pixel column, from the line's highest to its
// lowest point there, widened by half of the 1.4 px thickness, 0.7, above and below.
TEST (LoudnessHistoryViewTrace, ColumnSpansCoverTheLineInEachPixelColumnWidenedByHalfItsThickness)
{
    using Point = juce::Point<float>;
    // Across a 45° line, 0.7 px at right angles to it measures 0.7 × √2, about 0.99 px,
    // vertically. A sloping line needs this larger margin where it passes a column edge, and plain
    // 0.7 at its ends.
    const float crossing45 = 0.7f * std::sqrt (2.0f); // half of 1.4 measured vertically across a 45° line

    struct Case
    {
        const char* name;
        std::vector<Point> points;
        float columnWidth;
        std::vector<juce::Rectangle<float>> expected; // x, top, width, height
    };
    // Takes top and bottom, the way the cases are worked out, and turns them into the height a
    // rectangle stores.
    const auto span = [] (float x, float top, float bottom, float width = 1.0f) { return juce::Rectangle<float> (x, top, width, bottom - top); };
    // In the 45 degree case, column 0 holds the line from (0.5, 10) to the edge at (1, 10.5): its
    // top is the end's 10 − 0.7 = 9.3 and its bottom the crossing's 10.5 + 0.99 = 11.49. The
    // half-pixel case shows that a line ending exactly on an edge, at 2.0, still fills the column
    // starting there.
    const Case cases[] {
        { "a level line: its thickness in every column it passes",
          { { 10.2f, 50.0f }, { 13.7f, 50.0f } }, 1.0f,
          { span (10, 49.3f, 50.7f), span (11, 49.3f, 50.7f), span (12, 49.3f, 50.7f), span (13, 49.3f, 50.7f) } },
        { "points sharing a column: the height between them, then the level line on",
          { { 20.1f, 40.0f }, { 20.4f, 60.0f }, { 20.8f, 45.0f }, { 21.5f, 45.0f } }, 1.0f,
          { span (20, 39.3f, 60.7f), span (21, 44.3f, 45.7f) } },
        { "a 45 degree line: its vertical thickness where it crosses a column edge, not past its ends",
          { { 0.5f, 10.0f }, { 2.5f, 12.0f } }, 1.0f,
          { span (0, 9.3f, 10.5f + crossing45), span (1, 10.5f - crossing45, 11.5f + crossing45),
            span (2, 11.5f - crossing45, 12.7f) } },
        { "half-pixel columns at twice the scale",
          { { 1.0f, 5.0f }, { 2.0f, 5.0f } }, 0.5f,
          { span (1.0f, 4.3f, 5.7f, 0.5f), span (1.5f, 4.3f, 5.7f, 0.5f), span (2.0f, 4.3f, 5.7f, 0.5f) } },
        { "one point: one column", { { 7.5f, 3.0f } }, 1.0f, { span (7, 2.3f, 3.7f) } },
        { "no point: nothing", {}, 1.0f, {} },
    };

    juce::RectangleList<float> spans;
    spans.add ({ 0.0f, 0.0f, 5.0f, 5.0f }); // cleared first
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoudnessHistoryView::buildColumnSpans (spans, c.points, c.columnWidth, 1.4f);
        ASSERT_EQ (spans.getNumRectangles(), (int) c.expected.size());
        for (int i = 0; i < spans.getNumRectangles(); ++i)
        {
            const auto got = spans.getRectangle (i), want = c.expected[(size_t) i];
            EXPECT_NEAR (got.getX(), want.getX(), 1e-4) << i;
            EXPECT_NEAR (got.getWidth(), want.getWidth(), 1e-4) << i;
            EXPECT_NEAR (got.getY(), want.getY(), 1e-4) << i;
            EXPECT_NEAR (got.getBottom(), want.getBottom(), 1e-4) << i;
        }
    }
}

//==============================================================================
TEST_F (HistoryPaint, WithoutSamplesOnlyTheMessageIsDrawnCentredAndNoPlot)
{
    auto shot = render();
    shot.save();
    EXPECT_EQ (shot.countOf (boxFill), 0) << "no plot box";
    EXPECT_GT (shot.countOf (messageInk, 16, layout().inner.toNearestInt()), 0);

    // Bounds whatever differs from the panel colour, so a stray rule, legend or box would widen
    // the rectangle and fail the centre or height checks below.
    const auto drawn = shot.boundsOfAllBut (KestovarGUIPalette::panel, 4, layout().inner.reduced (2).toNearestInt());
    ASSERT_FALSE (drawn.isEmpty());
    EXPECT_NEAR (drawn.getCentreX(), viewWidth / 2, 2);
    EXPECT_NEAR (drawn.getCentreY(), viewHeight / 2, 2);
    EXPECT_LT (drawn.getHeight(), 12) << "one line";
}

TEST_F (HistoryPaint, PlotBoxesLegendsAndTracesInTheirColours)
{
    // Ten minutes of a programme: short-term moving around −14, integrated settling, a held
    // true peak, crest and loudness range below.
    for (int i = 1; i <= 3000; ++i)
    {
        const double t = i * 0.2;
        auto& analyzer = p->liveAnalyzer;
        ASSERT_TRUE (analyzer.getHistory (Series::shortTermLufs).append (t, (float) (-14.0 + 4.0 * std::sin (t / 9.0))));
        ASSERT_TRUE (analyzer.getHistory (Series::integratedLufs).append (t, (float) (-14.5 + 2.0 / (1.0 + t / 30.0))));
        // The lower first stretch matters to the scan below. On the −30 floor, −3.2 lies about 29
        // px under the plot's top, while −0.8 lies only 7 px under it, within the 20 px that are
        // trimmed off.
        ASSERT_TRUE (analyzer.getHistory (Series::truePeakDbtp).append (t, t < 200.0 ? -3.2f : -0.8f));
        ASSERT_TRUE (analyzer.getHistory (Series::crestDb).append (t, (float) (11.0 + 2.0 * std::cos (t / 13.0))));
        ASSERT_TRUE (analyzer.getHistory (Series::loudnessRange).append (t, (float) std::min (6.5, t / 40.0)));
    }

    auto shot = render();
    shot.save();

    // Both boxes, and the panel between them.
    const auto l = layout();
    // Column 10 is inside the boxes, which start at 8, but left of the plots, which start at 11,
    // so the bare fill shows there.
    EXPECT_TRUE (shot.pixelIs (10, (int) l.levelBox.getCentreY(), boxFill));
    EXPECT_TRUE (shot.pixelIs (10, (int) l.lowerBox.getCentreY(), boxFill));
    EXPECT_TRUE (shot.pixelIs (600, (int) (l.levelBox.getBottom() + 4.0f), KestovarGUIPalette::panel));

    // The level legend's swatches at (74, 17): short-term, then integrated.
    EXPECT_TRUE (shot.pixelIs (77, 17, KestovarGUIPalette::textPrimary));
    // The second swatch's position depends on the measured width of the first label, so it follows
    // the font instead of being a fixed column.
    const auto integratedSwatchX = 74.0f + KestovarGUI::textWidth (Theme::label (9.0f), "LUFS-S") + 23.0f;
    // The blue is translucent (alpha 0xbf), so the expected pixel is its mix with the box fill,
    // allowing 2 for rounding.
    EXPECT_TRUE (shot.pixelIs ((int) integratedSwatchX + 4, 17, boxFill.overlaidWith (juce::Colour (0xbf3d7ce0)), 2));

    // Every trace is there, each in its colour, inside its plot.
    const auto level = l.levelPlot.toNearestInt().withTrimmedTop (20);
    const auto lower = l.lowerPlot.toNearestInt().withTrimmedTop (20);
    EXPECT_FALSE (boundsWhere (shot.image, level, isBright).isEmpty()) << "short-term";
    EXPECT_FALSE (boundsWhere (shot.image, level, isPink).isEmpty()) << "true peak";
    EXPECT_FALSE (boundsWhere (shot.image, level, isBlue).isEmpty()) << "integrated";
    EXPECT_FALSE (boundsWhere (shot.image, lower, isBright).isEmpty()) << "crest";
    EXPECT_FALSE (boundsWhere (shot.image, lower, isBlue).isEmpty()) << "loudness range";
}

TEST_F (HistoryPaint, HalfASecondOfHistoryFillsTheLeftHalfOfAOneSecondSpan)
{
    appendConstant (Series::shortTermLufs, 0.6, -10.0f); // 0.2 to 0.6 s
    auto shot = render();
    shot.save();

    const auto plot = layout().levelPlot;
    const auto drawn = boundsWhere (shot.image, plot.toNearestInt().withTrimmedTop (20), isBright);
    ASSERT_FALSE (drawn.isEmpty());
    EXPECT_NEAR (drawn.getX(), plot.getX(), 2.0f);
    EXPECT_NEAR (drawn.getRight(), plot.getX() + 0.4f * plot.getWidth(), 2.0f) << "0.6 s lies 0.4 s into the 1 s span";
    EXPECT_LT (drawn.getRight(), plot.getCentreX());
}

TEST_F (HistoryPaint, TruePeakAboveFullScaleRunsAlongTheTopEdge)
{
    appendConstant (Series::truePeakDbtp, 30.0, 2.5f);
    appendConstant (Series::shortTermLufs, 30.0, -144.0f); // no value: not drawn
    auto shot = render();
    shot.save();

    const auto plot = layout().levelPlot;
    // Starting at column 400 keeps the swatches at the left out of the scan, and starting at row 8
    // takes in the half of the line that lies above the plot's top edge at 11.
    const auto area = juce::Rectangle<int> (400, 8, 800, (int) plot.getBottom() - 8);
    const auto drawn = boundsWhere (shot.image, area, isPink);
    ASSERT_FALSE (drawn.isEmpty());
    EXPECT_GE (drawn.getY(), (int) plot.getY() - 2);
    EXPECT_LE (drawn.getBottom(), (int) plot.getY() + 2);
    EXPECT_TRUE (boundsWhere (shot.image, plot.toNearestInt().withTrimmedTop (20), isBright).isEmpty())
        << "the short-term history held no value";
}

TEST_F (HistoryPaint, StepTracesAreDashedFivePixelsOnAndFourOff)
{
    appendConstant (Series::integratedLufs, 60.0, -10.0f);
    auto shot = render();
    shot.save();

    // −10 LUFS on a −30 floor: two thirds up the level plot.
    const auto plot = layout().levelPlot;
    // (−10 + 30) / 30 is two thirds of the height. Flooring picks the pixel row that contains the
    // line's centre, where the dashes are strongest.
    const int y = (int) std::floor (plot.getBottom() - plot.getHeight() * 2.0f / 3.0f);
    const auto runs = runsInRow (shot.image, y, (int) plot.getX() + 40, (int) plot.getRight() - 40, isBlue);
    ASSERT_GT (runs.size(), 20u);

    // The mean distance between the starts of neighbouring dashes. A first dash cut by the scan
    // shifts its start by a few pixels at most, which spread over more than a hundred dashes stays
    // well within the 0.15 allowed.
    const double period = (double) (runs.back().first - runs.front().first) / (double) (runs.size() - 1);
    EXPECT_NEAR (period, 9.0, 0.15) << "5 on + 4 off";
    // The scanned stretch may cut the first and the last dash.
    for (size_t i = 1; i + 1 < runs.size(); ++i)
    {
        const auto& run = runs[i];
        // Each 5 px dash has round ends of half the 1.4 px line.
        EXPECT_GE (run.second, 5) << run.first;
        EXPECT_LE (run.second, 7) << run.first;
    }
}

// Draws one level line at −40 under each of the three floors and finds its height again in a
// single pixel column.
TEST_F (HistoryPaint, TheRangeBarMovesTheFloorOfTheLevelPlot)
{
    appendConstant (Series::shortTermLufs, 30.0, -40.0f);
    const auto plot = layout().levelPlot;
    const int column = 700;

    struct Case { int segment; float expectedY; };
    // With the plot about 268 px high, −40 lies 5/45 of it, some 30 px, above the bottom on the
    // −45 floor and 20/60, some 89 px, on the −60 floor.
    const Case cases[] {
        { LoudnessHistoryView::range30, plot.getBottom() },                           // below −30: the bottom edge
        { LoudnessHistoryView::range45, plot.getBottom() - plot.getHeight() * 5.0f / 45.0f },
        { LoudnessHistoryView::range60, plot.getBottom() - plot.getHeight() * 20.0f / 60.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.segment);
        view->rangeBar.selectedIndex = c.segment;
        auto shot = render();
        shot.save ("-" + view->rangeBar.items[c.segment]);
        // The scan runs 2 px past the plot's bottom, because a line held to the bottom edge has
        // half its thickness below it; cutting that off would shift the measured centre upwards.
        const auto drawn = boundsWhere (shot.image, { column, 30, 1, (int) plot.getBottom() + 2 - 30 }, isBright);
        ASSERT_FALSE (drawn.isEmpty());
        EXPECT_NEAR (drawn.toFloat().getCentreY(), c.expectedY, 1.5f);
    }

    // The scale's labels follow: 0 LUFS / dBTP down to -60 in five rules.
    const juce::StringArray labels { "0 LUFS / dBTP", "-15", "-30", "-45", "-60" };
    for (int i = 0; i < Axis::valueScaleRuleCount; ++i)
        EXPECT_EQ (Axis::valueScaleRule (plot, -60.0f, 0.0f, "LUFS / dBTP", i).label, labels[i]);
}

TEST_F (HistoryPaint, OfflineRenderBadgeOnlyOverLivePlots)
{
    appendConstant (Series::shortTermLufs, 10.0, -12.0f);
    p->liveAnalyzer.offlineRender = true;
    auto shot = render();
    shot.save();

    // The badge is sized to its text, so the test measures the same text in the same font to find
    // where it was drawn.
    const float textWidth = KestovarGUI::textWidth (Theme::label (LoudnessHistoryView::badgeFontHeight),
                                                    LoudnessHistoryView::offlineBadgeText());
    const auto badge = LoudnessHistoryView::layoutFor (viewWidth, viewHeight, textWidth).badge;
    const int middle = (int) badge.getCentreX();
    // Row 6 is the badge's top edge and lies above the level box, which starts at 8. Without a
    // badge the panel colour shows there, which the two later checks rely on.
    EXPECT_TRUE (shot.pixelIs (middle, 6, badgeInk, 2)) << "outline";
    // Row 12 is within both the badge and the level box, so the translucent fill is expected over
    // the box colour and not over the panel.
    EXPECT_TRUE (shot.pixelIs ((int) badge.getX() + 3, 12, boxFill.overlaidWith (juce::Colour (0x29e0a83d)), 2))
        << "fill, over the level box";
    EXPECT_GT (shot.countOf (badgeInk, 40, badge.reduced (4.0f, 2.0f).toNearestInt()), 0) << "text";

    // Not without samples (the message says it), and not once the render is over.
    for (auto& history : p->liveAnalyzer.history)
        history.clear();
    // The offline flag is still set here; only the samples are gone. The next part does the
    // reverse, with samples back and the flag cleared, so each condition is tested alone.
    auto empty = render();
    EXPECT_TRUE (empty.pixelIs (middle, 6, KestovarGUIPalette::panel));
    EXPECT_EQ (view->emptyMessage(), "HISTORY SUSPENDED DURING OFFLINE RENDER");

    appendConstant (Series::shortTermLufs, 10.0, -12.0f);
    p->liveAnalyzer.offlineRender = false;
    auto over = render();
    EXPECT_TRUE (over.pixelIs (middle, 6, KestovarGUIPalette::panel));
}

TEST_F (HistoryPaint, FileHistoryUpToTheCursor)
{
    TemporaryFolder folder;
    const auto file = folder.file ("steps.wav");
    ASSERT_TRUE (writeAudioFile (file, makeTones (48000.0, 2, { { 4.0, -18.0, 997.0 }, { 4.0, -6.0, 997.0 }, { 4.0, -30.0, 997.0 } }),
                                 48000.0, 24));
    ASSERT_TRUE (analyseInSlot (*p, 0, file));
    // The analysis has to be in the slot and the source switched to file before render(), since
    // the live rings of this processor hold nothing. The cursor at 10 s lies in the last of the
    // three 4 s tones.
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    p->fileSessions[0].cursorSeconds = 10.0;

    auto shot = render();
    shot.save();
    EXPECT_FALSE (view->hasViewReset());
    EXPECT_FALSE (boundsWhere (shot.image, layout().levelPlot.toNearestInt().withTrimmedTop (20), isBright).isEmpty());
    EXPECT_FALSE (boundsWhere (shot.image, layout().levelPlot.toNearestInt(), isPink).isEmpty());
}

//==============================================================================
namespace
{
    /** The number of pixels in which two renderings differ (all of them when the sizes do). */
    int pixelsDiffering (const juce::Image& a, const juce::Image& b)
    {
        // Images of different sizes cannot be compared pixel by pixel, so this returns the first
        // one's pixel count, which is above 0 for any image that is not empty.
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight();

        // One read-only mapping per image serves the whole loop, where getPixelAt would set up a
        // new one for each pixel.
        const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += pixelsA.getPixelColour (x, y) != pixelsB.getPixelColour (x, y) ? 1 : 0;
        return differing;
    }

    /** Ten minutes of measured-looking live history on the five rings, every trace moving. */
    void appendProgramme (QuillfenAudioProcessor& p, int firstIndex, int count)
    {
        // Seeding with the index makes the noise the same on each run, so a difference between two
        // renderings can be reproduced.
        juce::Random random (firstIndex);
        auto& analyzer = p.liveAnalyzer;
        for (int i = firstIndex; i < firstIndex + count; ++i)
        {
            // The index alone sets the time, so a caller has to continue where the last call
            // stopped: after 1 to 3000 comes 3001, then 3002 to 3006, then 3007.
            const double t = i * 0.2;
            analyzer.getHistory (Series::shortTermLufs).append (t, -32.0f + 24.0f * random.nextFloat());
            analyzer.getHistory (Series::integratedLufs).append (t, (float) (-14.5 + 2.0 / (1.0 + t / 30.0)));
            analyzer.getHistory (Series::truePeakDbtp).append (t, (float) (-1.5 + 0.8 * std::sin (t / 40.0)));
            analyzer.getHistory (Series::crestDb).append (t, 6.0f + 12.0f * random.nextFloat());
            analyzer.getHistory (Series::loudnessRange).append (t, (float) std::min (7.5, t / 40.0 + 0.3 * std::sin (t)));
        }
    }
}

// The view keeps its plots in an image between the ticks that bring something new; what it
// shows must stay exactly what a view drawing for the first time shows.
TEST_F (HistoryPaint, KeptDrawingEqualsAFreshDrawingAfterNewSamplesAResizeAFloorChangeAndAtTwiceTheScale)
{
    appendProgramme (*p, 1, 3000);

    // `change` runs before the painting. A case that names no size or magnification is painted at
    // the normal ones.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        int width = viewWidth, height = viewHeight, magnification = 1;
    };
    // The cases build on each other and depend on their order: the sample indices run on from case
    // to case, a chosen floor stays until another replaces it, and "resized back" needs the larger
    // size before it.
    const Case cases[] {
        { "unchanged", [] {} },
        { "one new sample", [this] { appendProgramme (*p, 3001, 1); } },
        { "five new samples", [this] { appendProgramme (*p, 3002, 5); } },
        { "resized", [] {}, 1360, 900 },
        { "resized back", [] {} },
        { "floor -60", [this] { view->rangeBar.selectedIndex = LoudnessHistoryView::range60; } },
        { "floor -45 and a new sample", [this] { view->rangeBar.selectedIndex = LoudnessHistoryView::range45; appendProgramme (*p, 3007, 1); } },
        { "twice the scale", [] {}, viewWidth, viewHeight, 2 },
        { "twice the scale, a new sample", [this] { appendProgramme (*p, 3008, 1); }, viewWidth, viewHeight, 2 },
        { "the history reset", [this] { view->onViewReset(); appendProgramme (*p, 3009, 3); } },
    };

    const auto paintAt = [] (LoudnessHistoryView& v, const Case& c)
    {
        v.refresh (0.0);
        return c.magnification == 1 ? paintOver (v, c.width, c.height, KestovarGUIPalette::background)
                                    : paintMagnified (v, c.width, c.height, KestovarGUIPalette::background, c.magnification);
    };

    // This first painting gives the view something to keep, so that the "unchanged" case already
    // tests a repeated painting.
    juce::Image previous = paintAt (*view, cases[0]);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        const auto kept = paintAt (*view, c);

        LoudnessHistoryView fresh (*p);
        // The floor belongs to the view and not to the processor, so a new view starts at its own
        // default and would differ from the −60 case on for that reason alone.
        fresh.rangeBar.selectedIndex = view->rangeBar.selectedIndex;
        const auto drawnAnew = paintAt (fresh, c);

        EXPECT_EQ (pixelsDiffering (kept, drawnAnew), 0);
        // Refreshes and paints once more with nothing new, which catches a kept image that was
        // right when made but is altered or misplaced when shown again.
        EXPECT_EQ (pixelsDiffering (paintAt (*view, c), drawnAnew), 0) << "painted again, unchanged";
        // Comparing with a std::string compares the text; two const char pointers would be
        // compared by address.
        if (c.name != std::string ("unchanged") && c.name != std::string ("resized back"))
        {
            EXPECT_GT (pixelsDiffering (kept, previous), 0) << "the change shows";
        }
        previous = kept;
    }
    ImageProbe (previous).save();
}

TEST_F (HistoryPaint, KeptFileDrawingFollowsTheCursor)
{
    auto& store = p->fileSessions[0].analysis.history;
    // 120 s at 48 kHz, filled with 600 entries below, makes one entry per 0.2 s.
    store.begin (48000.0, 48000LL * 120);
    juce::Random random (7);
    for (int i = 0; i < 600; ++i)
        store.append ({ -30.0f + 20.0f * random.nextFloat(), -14.2f, 4.0f, 6.0f + 10.0f * random.nextFloat(), 0.9f, -1.2f });
    store.publish();
    // No analysis runs in this test, so it fills and publishes the history itself and only then
    // stores the ready phase, combined in one word with a 1 at bit 2.
    p->fileSessions[0].analysis.status.store ((1u << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::ready);
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;

    juce::Image previous;
    // The positions cover a move within one 0.2 s step, a move by one value, a long jump ahead and
    // a jump back, where the kept drawing must lose values it already shows.
    for (const double cursor : { 30.0, 30.1, 30.2, 90.0, 12.4 })
    {
        SCOPED_TRACE (cursor);
        p->fileSessions[0].cursorSeconds = cursor;
        auto kept = render();

        LoudnessHistoryView fresh (*p);
        fresh.refresh (0.0);
        const auto drawnAnew = paintOver (fresh, viewWidth, viewHeight, KestovarGUIPalette::background);
        EXPECT_EQ (pixelsDiffering (kept.image, drawnAnew), 0);
        if (previous.isValid())
        {
            // 30.1 s holds the same 150 values as 30 s; every other move brings or drops some.
            if (cursor == 30.1)
            {
                // No difference at all is expected, so the time axis must follow the values held
                // and not the cursor's exact position.
                EXPECT_EQ (pixelsDiffering (kept.image, previous), 0);
            }
            else
            {
                EXPECT_GT (pixelsDiffering (kept.image, previous), 0);
            }
        }
        previous = kept.image;
    }
    // Takes back the ready phase set by hand before the fixture destroys the view and the
    // processor.
    p->fileSessions[0].analysis.status.store (0);
}

} // namespace
} // namespace LoudnessHistoryViewPaintTests
