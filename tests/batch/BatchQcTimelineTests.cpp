// The Batch QC timeline drawn headless and probed at the pixels its geometry names, and its
// click handling driven with synthetic mouse events.
#include "batch/BatchQcTimeline.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace BatchQcTimelineTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Peak = FileAnalysisResult::WavePeak;

    /** Drawn over a colour the timeline never uses, so that what it leaves unpainted shows. */
    const juce::Colour underlay { 0xff123456 };

    /** A column whose minimum lies above its maximum: it draws nothing. */
    constexpr Peak silentColumn { 0.1f, -0.1f };

    // The timeline holds pointers to these two vectors, so a test edits them in place and the next
    // paint sees the change. The default wave draws no column, which leaves findings, playhead and
    // ruler unobscured.
    struct BatchQcTimelineTest : ::testing::Test
    {
        BatchQcTimeline timeline;
        std::vector<Peak> wave { silentColumn };
        std::vector<BatchQcMarker> markers;

        BatchQcTimelineTest()
        {
            timeline.wave = &wave;
            timeline.markers = &markers;
            timeline.seconds = 10.0;
        }

        ImageProbe paint (int width, int height, const juce::String& suffix = {})
        {
            // The suffix goes into the probe's name, so a test that saves several shots can tell
            // them apart.
            return ImageProbe (paintOver (timeline, width, height, underlay), currentTestName() + suffix);
        }
    };
}

TEST_F (BatchQcTimelineTest, WithoutWaveLengthOrWidthOnlyTheBackgroundIsDrawn)
{
    const std::vector<Peak> empty;
    struct Case { const char* what; const std::vector<Peak>* wave; double seconds; int width; };
    // Each row breaks one condition and keeps the others valid, so each is shown to be enough by
    // itself to stop the drawing.
    for (const auto& c : { Case { "no wave", nullptr, 10.0, 200 }, Case { "empty wave", &empty, 10.0, 200 },
                           Case { "zero length", &wave, 0.0, 200 }, Case { "negative length", &wave, -1.0, 200 },
                           Case { "one pixel wide", &wave, 10.0, 1 } })
    {
        timeline.wave = c.wave;
        timeline.seconds = c.seconds;
        markers = { { 5.0, "Highest true peak" } };
        const auto shot = paint (c.width, 58);
        // A full count rules out the finding, the ruler and any pixel of the underlay left
        // unpainted.
        EXPECT_EQ (shot.countOf (KestovarGUIPalette::background), c.width * 58) << c.what;
    }
}

TEST_F (BatchQcTimelineTest, WaveColumnsStandAtTheirRoundedPositionsBetweenTheClampedPeaks)
{
    // 101 x 58: a wave area of 40 rows, mid 20, amplitude 12. Columns at (i + 0.5) x 100 / 4:
    // 12.5 and 62.5 round to the even neighbour.
    wave = { { -0.5f, 0.5f }, { -2.0f, 2.0f }, { 0.25f, 0.25f }, { 0.5f, -0.5f } };
    // The playhead stands in column 0, away from all four wave columns; its 40 rows are the last
    // term subtracted in the background count.
    timeline.playheadSeconds = 0.0;
    const auto shot = paint (101, 58);

    struct Case { int x; juce::Rectangle<int> drawn; };
    // Peaks of 0.5 reach 6 rows either side of row 20, so rows 14 to 26 make 13. Peaks of 2 are
    // clamped to 1 and reach 12 rows, 8 to 32, making 25. Equal peaks of 0.25 still draw one row,
    // 17, and the inverted pair draws none. The columns at 37.5 and 87.5 round to 38 and 88.
    for (const auto& c : { Case { 12, { 12, 14, 1, 13 } }, Case { 38, { 38, 8, 1, 25 } }, Case { 62, { 62, 17, 1, 1 } },
                           Case { 88, {} } })
        EXPECT_EQ (shot.boundsOf (KestovarGUIPalette::textMuted, 0, { c.x, 0, 1, 40 }), c.drawn) << c.x;

    const juce::Rectangle<int> waveArea { 0, 0, 101, 40 };
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::textMuted, 0, waveArea), 13 + 25 + 1) << "no column elsewhere";
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::background, 0, waveArea), 101 * 40 - 39 - 40) << "all else background";
}

TEST_F (BatchQcTimelineTest, FindingsHaveHeadsAlwaysAndLinesOnlyWhenTheStripIsTallEnough)
{
    // 201 wide, 10 s: 20 pixels per second.
    markers = { { 2.5, "Inter-sample over" }, { 6.25, "Highest true peak" }, { 5.0, "Sustained DC" } };
    // The selection equals the time of the second finding, which therefore takes the primary ink
    // at x 125. The playhead falls at x 150, clear of every head.
    timeline.selectedSeconds = 6.25;
    timeline.playheadSeconds = 7.5;

    struct Case { int height; bool lines; int playheadRows; };
    // The ruler takes the bottom 18 rows, so the playhead gets height minus 18: 40 rows at 58, 3
    // at 21 and none at 18.
    for (const auto& c : { Case { 58, true, 40 }, Case { 21, true, 3 }, Case { 20, false, 2 }, Case { 19, false, 1 },
                           Case { 18, false, 0 } })
    {
        const auto shot = paint (201, c.height, "-" + juce::String (c.height));
        shot.save();
        struct Finding { int x; juce::Colour ink; };
        for (const auto& f : { Finding { 50, BatchQcTimeline::findingInk }, Finding { 125, KestovarGUIPalette::textPrimary },
                               Finding { 100, BatchQcTimeline::findingInk } })
        {
            // The searched box is wider than the 5 x 6 head, so a head drawn too wide or shifted
            // would change the bounds.
            EXPECT_EQ (shot.boundsOf (f.ink, 0, { f.x - 4, 0, 9, 8 }), juce::Rectangle<int> (f.x - 2, 2, 5, 6)) << c.height << " " << f.x;
            const juce::Rectangle<int> belowHead { f.x - 2, 8, 5, c.height - 8 };
            const auto line = shot.boundsOf (f.ink, 0, belowHead);
            // A line shows beneath the head only when the wave area reaches past row 8. At height
            // 58 it covers rows 8 to 39; at 21 the wave area ends at row 2, so nothing may appear
            // below the head.
            if (c.lines && c.height - 18 > 8)
                EXPECT_EQ (line, juce::Rectangle<int> (f.x, 8, 1, c.height - 18 - 8)) << c.height << " " << f.x;
            else
                EXPECT_TRUE (line.isEmpty()) << c.height << " " << f.x;
        }
        if (c.lines && c.height == 21)
        {
            EXPECT_TRUE (shot.pixelIs (50, 2, BatchQcTimeline::findingInk)) << "the one-row line under the head";
        }

        const auto playhead = shot.boundsOf (KestovarGUIPalette::brandPink);
        EXPECT_EQ (playhead, c.playheadRows > 0 ? juce::Rectangle<int> (150, 0, 1, c.playheadRows) : juce::Rectangle<int>()) << c.height;
    }
}

TEST_F (BatchQcTimelineTest, PlayheadIsClampedToTheStrip)
{
    struct Case { double seconds; int x; };
    // Ten seconds span 200 pixels, so 5 s is x 100. Times before the start stay in column 0, and
    // times past the end stay in column 200, the last one.
    for (const auto& c : { Case { -1.0, 0 }, Case { 5.0, 100 }, Case { 2.5, 50 }, Case { 99.0, 200 } })
    {
        timeline.playheadSeconds = c.seconds;
        const auto shot = paint (201, 58);
        EXPECT_EQ (shot.boundsOf (KestovarGUIPalette::brandPink), juce::Rectangle<int> (c.x, 0, 1, 40)) << c.seconds;
    }
}

TEST_F (BatchQcTimelineTest, RulerIntervalsFollowTheWidth)
{
    struct Case { int width; int intervals; };
    // The values follow the width divided by 105, rounded down and kept within 1 to 6: 209 gives
    // 1, 210 gives 2, 629 gives 5. At 104 the division gives 0, which is raised to 1, and 5000 is
    // capped at 6.
    for (const auto& c : { Case { 1, 1 }, Case { 104, 1 }, Case { 105, 1 }, Case { 209, 1 }, Case { 210, 2 },
                           Case { 629, 5 }, Case { 630, 6 }, Case { 5000, 6 } })
        EXPECT_EQ (BatchQcTimeline::rulerIntervals (c.width), c.intervals) << c.width;
}

TEST_F (BatchQcTimelineTest, RulerLabelsAreWholeMinutesAndSecondsRoundedHalfToEven)
{
    struct Case { int index; int intervals; double length; const char* text; };
    // The time is index / intervals x length, rounded before it is split into minutes and seconds.
    // Half of 5 s is 2.5 and becomes 0:02, half of 7 s is 3.5 and becomes 0:04, and 59.5 carries
    // over to 1:00. Minutes run on past an hour, as in 62:05.
    for (const auto& c : { Case { 0, 1, 10.0, "0:00" }, Case { 1, 1, 125.0, "2:05" }, Case { 6, 6, 3725.0, "62:05" },
                           Case { 1, 2, 5.0, "0:02" }, Case { 1, 2, 7.0, "0:04" }, Case { 1, 1, 59.5, "1:00" },
                           Case { 1, 1, 0.4, "0:00" }, Case { 3, 6, 7200.0, "60:00" } })
        EXPECT_EQ (BatchQcTimeline::rulerText (c.index, c.intervals, c.length), juce::String (c.text))
            << c.index << "/" << c.intervals << " of " << c.length;
}

TEST_F (BatchQcTimelineTest, RulerTicksAndLabelBoxesSitAtTheirMarks)
{
    timeline.seconds = 3725.0;
    timeline.playheadSeconds = -1.0;
    struct Case { int width; std::vector<int> ticks; std::vector<int> labelLefts; };
    // Ticks stand at index x (width - 1) / intervals, rounded half to even: at width 630 the third
    // is 3 x 629 / 6 = 314.5, so 314. Label boxes are 42 wide and centred on their tick, 105 - 21
    // = 84, except that the first starts at 0 and the last ends at the right edge, 211 - 42 = 169.
    for (const auto& c : { Case { 104, { 0, 103 }, { 0, 62 } },
                           Case { 211, { 0, 105, 210 }, { 0, 84, 169 } },
                           Case { 630, { 0, 105, 210, 314, 419, 524, 629 }, { 0, 84, 189, 293, 398, 503, 588 } } })
    {
        const auto shot = paint (c.width, 58, "-" + juce::String (c.width));
        shot.save();
        const juce::Rectangle<int> tickRows { 0, 40, c.width, 4 };
        for (const int x : c.ticks)
            EXPECT_EQ (shot.boundsOf (BatchQcTimeline::rulerInk, 0, { x, 40, 1, 4 }), juce::Rectangle<int> (x, 40, 1, 4)) << c.width << " " << x;
        // The total proves that no tick stands anywhere else in those rows.
        EXPECT_EQ (shot.countOf (BatchQcTimeline::rulerInk, 0, tickRows), 4 * (int) c.ticks.size()) << c.width;

        // Every label inside its box, nothing between the boxes; the first hugs the left edge,
        // the last the right one.
        const juce::Rectangle<int> labelRows { 0, 44, c.width, 14 };
        int clearFrom = 0;
        for (const int left : c.labelLefts)
        {
            EXPECT_FALSE (shot.boundsOfAllBut (KestovarGUIPalette::background, 0, { left, 44, 42, 14 }).isEmpty()) << c.width << " " << left;
            // The first box starts at 0 and has no gap before it. At width 104 the only gap runs
            // from 42 to 62.
            if (left > clearFrom)
            {
                EXPECT_TRUE (shot.boundsOfAllBut (KestovarGUIPalette::background, 0, { clearFrom, 44, left - clearFrom, 14 }).isEmpty())
                    << c.width << " before " << left;
            }
            clearFrom = left + 42;
        }
        const auto ink = shot.boundsOfAllBut (KestovarGUIPalette::background, 0, labelRows);
        EXPECT_LE (ink.getX(), 2) << c.width;
        // getRight is one past the last inked column, so at width 104 it must be at least 101.
        EXPECT_GE (ink.getRight(), c.width - 3) << c.width;
    }
}

TEST_F (BatchQcTimelineTest, ATrackAtItsSizeInTheWorkspace)
{
    // 768 columns of a decaying tone, findings spread over it, one selected.
    wave.clear();
    for (int i = 0; i < 768; ++i)
    {
        // The envelope decays from 0.9 to about 0.12 and the sine scales it by 0.2 to 1, so no
        // peak reaches the clamp. The upper peak is a little smaller, which makes the columns
        // asymmetric.
        const float level = 0.9f * std::exp (-2.0f * (float) i / 768.0f) * (0.6f + 0.4f * std::sin ((float) i * 0.11f));
        wave.push_back ({ -level, level * 0.95f });
    }
    timeline.seconds = 245.0;
    // At about 5.4 pixels per second, 40.0 and 41.5 land at x 217 and 225, near each other but
    // with separate heads. The last finding lands at x 1330, where its head is cut by the right
    // edge.
    for (const double at : { 3.2, 40.0, 41.5, 120.0, 244.9 })
        markers.push_back ({ at, "Inter-sample over" });
    timeline.selectedSeconds = 41.5;
    timeline.playheadSeconds = 90.0;

    const auto shot = paint (1332, 105);
    shot.save();
    // 90 s comes to 488.9, so column 489. The playhead is 105 - 18 = 87 rows high.
    const int playheadX = (int) std::nearbyint (90.0 / 245.0 * 1331.0);
    EXPECT_EQ (shot.boundsOf (KestovarGUIPalette::brandPink), juce::Rectangle<int> (playheadX, 0, 1, 87));
    EXPECT_EQ (shot.countOf (BatchQcTimeline::rulerInk, 0, { 0, 87, 1332, 4 }), 7 * 4) << "six intervals";
    // Only a lower bound, averaging more than ten rows per wave column, since findings and
    // playhead cover part of the wave.
    EXPECT_GT (shot.countOf (KestovarGUIPalette::textMuted, 0, { 0, 0, 1332, 87 }), 768 * 10);
    // Row 50 is below the head and inside the wave area, so this probe meets the selected
    // finding's line at x 225.
    EXPECT_TRUE (shot.pixelIs ((int) std::nearbyint (41.5 / 245.0 * 1331.0), 50, KestovarGUIPalette::textPrimary));
}

namespace
{
    /** 129 pixels for 128 s: one second per pixel, a snap tolerance of exactly 5 s. */
    struct BatchQcTimelineClick : BatchQcTimelineTest
    {
        // Every position handed to onSeek, in order; a test clears it between clicks.
        std::vector<double> sought;

        BatchQcTimelineClick()
        {
            timeline.seconds = 128.0;
            timeline.setBounds (0, 0, 129, 58);
            timeline.onSeek = [this] (double s) { sought.push_back (s); };
            // Out of time order, so that "earlier in the vector" and "earlier in time" differ.
            markers = { { 40.0, "b" }, { 30.0, "a" }, { 70.0, "c" } };
        }

        void click (float x) { timeline.mouseDown (mouseEventOn (timeline, { x, 30.0f })); }
    };
}

TEST_F (BatchQcTimelineClick, AClickSnapsToTheClosestFindingWithinFivePixelsElseSeeksWhereItFell)
{
    struct Case { float x; double sought; double selected; };
    // At 34 the distances are 4 and 6, so 30 wins. At 75 the finding at 70 is exactly 5 away and
    // still snaps, while 76 seeks to 76 and sets the selection to -1. An unsnapped click keeps its
    // fraction, as 100.5 does, and clicks outside the strip are clamped to 0 and 128.
    for (const auto& c : { Case { 34.0f, 30.0, 30.0 }, Case { 36.0f, 40.0, 40.0 },
                           Case { 35.0f, 40.0, 40.0 },   // a tie: the earlier in the vector
                           Case { 74.0f, 70.0, 70.0 }, Case { 75.0f, 70.0, 70.0 },
                           Case { 76.0f, 76.0, -1.0 }, Case { 64.0f, 64.0, -1.0 }, Case { 100.5f, 100.5, -1.0 },
                           Case { -10.0f, 0.0, -1.0 }, Case { 400.0f, 128.0, -1.0 } })
    {
        // 12 is neither a finding nor -1, so a click that left the selection alone would show up.
        timeline.selectedSeconds = 12.0;
        sought.clear();
        click (c.x);
        EXPECT_EQ (sought, std::vector<double> { c.sought }) << c.x;
        EXPECT_EQ (timeline.selectedSeconds, c.selected) << c.x;
    }
}

TEST_F (BatchQcTimelineClick, AClickIsIgnoredWithoutSeekLengthOrWidth)
{
    struct Case { const char* what; bool seek; double seconds; int width; };
    for (const auto& c : { Case { "no onSeek", false, 128.0, 129 }, Case { "no length", true, 0.0, 129 },
                           Case { "negative length", true, -5.0, 129 }, Case { "one pixel wide", true, 128.0, 1 } })
    {
        // With no onSeek nothing can be recorded, so for this row the unchanged selection is the
        // telling check.
        if (! c.seek)
            timeline.onSeek = nullptr;
        timeline.seconds = c.seconds;
        timeline.setSize (c.width, 58);
        timeline.selectedSeconds = 40.0;
        // Position 0 is inside the strip at every width used here, even one pixel.
        click (0.0f);
        EXPECT_TRUE (sought.empty()) << c.what;
        EXPECT_EQ (timeline.selectedSeconds, 40.0) << c.what;
        // Restored so that in the next row only the named condition can stop the click.
        timeline.onSeek = [this] (double s) { sought.push_back (s); };
    }
}

} // namespace
} // namespace BatchQcTimelineTests
