// The WAVE view's identity, its three strip selectors and the file seek with the mouse.
#include "gui/views/WaveView.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace WaveViewControlsTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** Clicks segment `index` of a bar as the user does. */
    void clickSegment (SegmentedBar& bar, int index)
    {
        // The bar gets a fixed size first, because the click point is the centre of a segment's
        // bounds and these tests never lay out the view.
        bar.setBounds (0, 0, 120, 20);
        // The handler is called directly and no release follows, so the selection has to change on
        // the press itself.
        bar.mouseDown (mouseEventOn (bar, bar.segmentBounds (index).getCentre()));
    }

    // The saved session as bytes, so that two moments can be compared as a whole instead of field
    // by field.
    juce::MemoryBlock stateOf (QuillfenAudioProcessor& p)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        return state;
    }
}

TEST (WaveView, AnswersTheViewContractAsTheWaveView)
{
    auto p = makeQuietProcessor();
    WaveView view (*p);

    EXPECT_EQ (view.getViewName(), "WAVE");
    EXPECT_EQ (view.getShortViewName(), "WAVE");
    EXPECT_EQ (view.getViewKey(), "wave");
    EXPECT_EQ (view.getComponentID(), "wave-view");
    EXPECT_TRUE (view.ownsCursorProbe());
    // The cast from the component base looks at the object's run-time class, so null means that
    // the view itself offers no tooltips.
    EXPECT_EQ (dynamic_cast<juce::TooltipClient*> (static_cast<juce::Component*> (&view)), nullptr);
    EXPECT_FALSE (view.hasViewReset());
    EXPECT_EQ (view.getPresentationGeneration(), 0u);

    // Nothing painted yet: no area, no span, no seek.
    EXPECT_TRUE (view.overviewArea.isEmpty());
    EXPECT_TRUE (view.detailArea.isEmpty());
    EXPECT_EQ (view.overviewSpanSeconds, 0.0);
    EXPECT_EQ (view.detailStartSeconds, 0.0);
    EXPECT_EQ (view.detailSpanSeconds, 0.0);
    EXPECT_FALSE (view.seeking);
    EXPECT_TRUE (view.seekInOverview);
    EXPECT_TRUE (view.columns.empty());
}

TEST (WaveView, StripLendsColourSpanAndScaleSelectorsInThatOrder)
{
    auto p = makeQuietProcessor();
    WaveView view (*p);

    const auto items = view.getControlStripItems();
    // Fatal on purpose: the lines below index items 0 to 2 and would read past the end of a
    // shorter list.
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].component, &view.colourBar);
    EXPECT_EQ (items[0].width, 108);
    EXPECT_EQ (items[1].component, &view.spanBar);
    EXPECT_EQ (items[1].width, 92);
    EXPECT_EQ (items[2].component, &view.scaleBar);
    EXPECT_EQ (items[2].width, 68);
    // The widths add up to 268, and 4 more for each of the three items makes 280.
    EXPECT_EQ (view.getWidestControlStripWidth(), 108 + 92 + 68 + 3 * 4);

    // What one bar must look like straight after construction. `selected` indexes `captions`, so
    // it must stay within them: 1 in the span row means "30s".
    struct Row
    {
        SegmentedBar* bar;
        juce::StringArray captions;
        juce::StringArray tooltips;
        int selected;
        bool underline;
    };
    const Row rows[] = {
        { &view.colourBar, { "LEVEL", "SPECTRAL" },
          { "Amplitude only. One color, maximum clarity of shape.",
            "Color follows the measured spectral balance -- low, mid and high energy blended continuously. It reports "
            "where energy is, not what instrument produced it." },
          0, false },
        { &view.spanBar, { "10s", "30s", "60s" },
          { "Detail view covers the last 10 seconds.", "Detail view covers the last 30 seconds.",
            "Detail view covers the last 60 seconds." },
          1, true },
        { &view.scaleBar, { "LIN", "dB" },
          { "Linear amplitude. The conventional waveform shape, and the one that separates a quiet passage from a loud "
            "one most strongly -- structure reads at a glance.",
            "Logarithmic amplitude, floor -36 dBFS. Compresses the loud material so detail INSIDE a quiet passage "
            "becomes visible. Better for finding low-level content, worse for seeing macro structure." },
          0, false },
    };
    for (const auto& row : rows)
    {
        // The first caption tells the bars apart in a failure message: LEVEL, 10s or LIN.
        const auto name = row.captions[0];
        EXPECT_EQ (row.bar->items, row.captions) << name;
        EXPECT_EQ (row.bar->itemTooltips, row.tooltips) << name;
        EXPECT_EQ (row.bar->selectedIndex, row.selected) << name;
        EXPECT_EQ (row.bar->underlineStyle, row.underline) << name;
        EXPECT_EQ (row.bar->fontHeight, 8.5f) << name;
        EXPECT_EQ (row.bar->getParentComponent(), &view) << name;
        EXPECT_TRUE (row.bar->isVisible()) << name;
        // Only the presence of a callback is checked here; what the colour callback does is tested
        // further down with real clicks.
        EXPECT_TRUE (row.bar->onChange) << name;
        EXPECT_EQ (row.bar->getDescription(), "Selected: " + row.captions[row.selected]) << name;
    }
}

TEST (WaveView, ColourSelectionStartsFromTheProcessorsFlag)
{
    auto p = makeQuietProcessor();
    // The flag is set before the view exists, because this test covers what the constructor reads,
    // not a later update.
    p->waveSpectralColour = true;
    WaveView view (*p);
    EXPECT_EQ (view.colourBar.selectedIndex, WaveView::spectral);
    EXPECT_EQ (view.colourBar.getDescription(), "Selected: SPECTRAL");
}

TEST (WaveView, ColourBarWritesTheSavedFlagWithoutCountingASessionChange)
{
    auto p = makeQuietProcessor();
    WaveView view (*p);
    // Taken after the view is built, so only the clicks can make the final comparison fail.
    const auto changes = p->sessionChangeCount;

    // Level is selected at the start, so the three clicks are real changes and cover both
    // directions, on, off and on again.
    clickSegment (view.colourBar, WaveView::spectral);
    EXPECT_TRUE (p->waveSpectralColour);
    clickSegment (view.colourBar, WaveView::level);
    EXPECT_FALSE (p->waveSpectralColour);
    clickSegment (view.colourBar, WaveView::spectral);
    EXPECT_TRUE (p->waveSpectralColour);
    EXPECT_EQ (p->sessionChangeCount, changes);
}

TEST (WaveView, SpanAndScaleChangeNothingButTheView)
{
    auto p = makeQuietProcessor();
    WaveView view (*p);
    const auto changes = p->sessionChangeCount;
    // The whole saved state is captured before the clicks. Equal bytes afterwards show that
    // neither choice reaches the session.
    const auto before = stateOf (*p);

    // Both targets differ from the starting selections (30 s and linear), so neither click is a
    // mere repeat of the current choice.
    clickSegment (view.spanBar, WaveView::sixtySeconds);
    clickSegment (view.scaleBar, WaveView::decibels);
    EXPECT_EQ (view.spanBar.selectedIndex, WaveView::sixtySeconds);
    EXPECT_EQ (view.scaleBar.selectedIndex, WaveView::decibels);
    EXPECT_EQ (p->sessionChangeCount, changes);
    EXPECT_EQ (stateOf (*p), before);
}

TEST (WaveView, SpanIndexMapsToTenThirtyOrSixtySeconds)
{
    auto p = makeQuietProcessor();
    WaveView view (*p);
    struct Case { int index; double seconds; };
    // Indices -1 and 3 lie just outside the three segments and must fall back to 30 seconds, the
    // same span as index 1.
    for (const auto& c : { Case { 0, 10.0 }, Case { 1, 30.0 }, Case { 2, 60.0 }, Case { -1, 30.0 }, Case { 3, 30.0 } })
    {
        // Written straight to the field, since a click could not produce the two indices outside
        // the bar.
        view.spanBar.selectedIndex = c.index;
        EXPECT_EQ (view.detailSpanSelected(), c.seconds) << c.index;
    }
}

TEST (WaveView, StateRoundTripKeepsSpectralColouringWhileSpanAndScaleStartAgain)
{
    auto p = makeQuietProcessor();
    // Declared outside the block because it must outlive the first view, which is destroyed before
    // the restore.
    juce::MemoryBlock saved;
    {
        WaveView view (*p);
        clickSegment (view.colourBar, WaveView::spectral);
        clickSegment (view.spanBar, WaveView::tenSeconds);
        clickSegment (view.scaleBar, WaveView::decibels);
        // Saved while the view is still alive, so the colour choice must already be in the
        // processor and cannot depend on the view's destructor.
        p->getStateInformation (saved);
    }

    // A fresh processor starts without the clicks above, so the flag can only arrive through the
    // saved bytes.
    auto restored = makeQuietProcessor();
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (restored->waveSpectralColour);

    // Built after the restore, so that its constructor sees the restored flag.
    WaveView view (*restored);
    EXPECT_EQ (view.colourBar.selectedIndex, WaveView::spectral);
    // Ten seconds was clicked before saving, so thirty here is the default of a new view and not a
    // restored value.
    EXPECT_EQ (view.spanBar.selectedIndex, WaveView::thirtySeconds);
    EXPECT_EQ (view.scaleBar.selectedIndex, WaveView::linear);
}

TEST (WaveView, RefreshKeepsTheTransportChipsCurrent)
{
    auto p = makeQuietProcessor();
    WaveView view (*p);
    p->loudnessMatch = true;
    // The chips are put into the state they must not keep, so the expectations below hold only if
    // the refresh really writes them.
    view.matchButton.setEnabledFlag (true);
    view.matchButton.toggleState = true;
    view.returnToStartButton.setEnabledFlag (true);

    view.refresh (12.0);   // nothing analysed
    EXPECT_FALSE (view.matchButton.enabled);
    // The chip shows off although `loudnessMatch` is true on the processor: with nothing analysed
    // there is nothing for it to show.
    EXPECT_FALSE (view.matchButton.toggleState);
    EXPECT_FALSE (view.returnToStartButton.enabled);
}

//==============================================================================
namespace
{
    /** A view over an analysed 40 s file in slot A, the file shown, with the plots placed as
        a paint would place them. */
    struct WaveViewSeek : ::testing::Test
    {
        // Runs before each seek test. A failed ASSERT here keeps the test body from running, so no
        // test works on a file that was not analysed.
        void SetUp() override
        {
            ASSERT_TRUE (analyseInSlot (*p, 0, writeTone (folder, "long.wav", fileSeconds, 8000.0)));
            p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
            // Later tests compare a cursor clamped to the file's end with `fileSeconds`, so the
            // length must match it first.
            ASSERT_NEAR (p->fileSessions[0].lengthSeconds(), fileSeconds, 1.0e-9);

            view.setBounds (0, 0, 700, 300);
            // Areas and spans are written by hand, so the tests need no paint and know the exact
            // geometry. The detail plot shows 10 s to 20 s of the file.
            view.overviewArea = overview;
            view.overviewSpanSeconds = fileSeconds;
            view.detailArea = detail;
            view.detailStartSeconds = 10.0;
            view.detailSpanSeconds = 10.0;
        }

        void press (float x, float y) { view.mouseDown (mouseEventOn (view, { x, y })); }
        void drag (float x, float y) { view.mouseDrag (mouseEventOn (view, { x, y })); }
        void release (float x, float y) { view.mouseUp (mouseEventOn (view, { x, y })); }
        double cursor() const { return p->fileSessions[0].cursorSeconds; }

        static constexpr double fileSeconds = 40.0;
        // x runs from 6 to 606 and y from 18 to 68. With 40 s across 600 pixels, one second is 15
        // pixels wide.
        const juce::Rectangle<float> overview { 6.0f, 18.0f, 600.0f, 50.0f };
        // x runs from 30 to 530 and y from 100 to 180. With 10 s across 500 pixels, one second is
        // 50 pixels wide.
        const juce::Rectangle<float> detail { 30.0f, 100.0f, 500.0f, 80.0f };

        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        TemporaryFolder folder;
        // Must stay declared after `p`: it is built from the processor, and members are destroyed
        // in reverse order, so the view goes first.
        WaveView view { *p };
    };

    /** The seek's own arithmetic: the fraction in single precision, then widened. */
    double timeAt (float x, juce::Rectangle<float> area, double start, double span)
    {
        // For x = 306 on the overview this is (306 - 6) / 600 = 0.5, which gives 20 s of 40. The
        // lower limit of 1 keeps an empty area from dividing by zero. The result is not clamped,
        // so points outside the plot give fractions below 0 or above 1.
        const float fraction = (x - area.getX()) / std::max (area.getWidth(), 1.0f);
        return start + span * (double) fraction;
    }
}

TEST_F (WaveViewSeek, PressOnAPlotSeeksToTheTimeUnderThePointer)
{
    // One press and its outcome. `seconds` and `inOverview` count only when `hit` is true.
    struct Case
    {
        const char* name;
        juce::Point<float> at;
        bool hit;
        bool inOverview;
        double seconds;
    };
    // Left and top edges belong to a plot, right and bottom edges do not: x = 6 hits the overview
    // and x = 606 misses it. The detail quarter is (155 - 30) / 500 = 0.25, so 10 + 10 * 0.25 =
    // 12.5 s.
    const Case cases[] = {
        { "overview left and top edges", { 6.0f, 18.0f }, true, true, 0.0 },
        { "overview middle", { 306.0f, 40.0f }, true, true, 20.0 },
        { "overview last pixel", { 605.5f, 67.5f }, true, true, timeAt (605.5f, overview, 0.0, 40.0) },
        { "overview right edge", { 606.0f, 40.0f }, false, false, 0.0 },
        { "overview bottom edge", { 300.0f, 68.0f }, false, false, 0.0 },
        { "detail left and top edges", { 30.0f, 100.0f }, true, false, 10.0 },
        { "detail quarter", { 155.0f, 150.0f }, true, false, 12.5 },
        { "detail right edge", { 530.0f, 150.0f }, false, false, 0.0 },
        { "detail bottom edge", { 100.0f, 180.0f }, false, false, 0.0 },
        { "between the plots", { 300.0f, 80.0f }, false, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        // No case expects 33 s from a hit, so a hit must move the cursor and a miss must leave it
        // here.
        p->setFileCursorSeconds (33.0);
        // Both flags start as the opposite of what is expected, so the press has to write them.
        // For a miss this means that a press outside the plots also ends a seek still marked as
        // running.
        view.seeking = ! c.hit;
        view.seekInOverview = ! c.inOverview;

        press (c.at.x, c.at.y);
        EXPECT_EQ (view.seeking, c.hit) << c.name;
        EXPECT_EQ (cursor(), c.hit ? c.seconds : 33.0) << c.name;
        if (c.hit)
        {
            EXPECT_EQ (view.seekInOverview, c.inOverview) << c.name;
        }
    }
}

TEST_F (WaveViewSeek, FractionIsTakenInSinglePrecision)
{
    const float x = 7.0f;
    const double single = timeAt (x, overview, 0.0, fileSeconds);
    // The same position, one pixel into the overview, worked out wholly in double precision. 1/600
    // has no exact binary form, so the two results part in their last digits.
    const double wide = fileSeconds * (7.0 - 6.0) / 600.0;
    ASSERT_NE (single, wide);   // the two arithmetics differ here

    press (x, 30.0f);
    // Compared exactly, since a tolerance would hide the very difference this test is about.
    EXPECT_EQ (cursor(), single);

    const double detailSingle = timeAt (31.0f, detail, 10.0, 10.0);
    ASSERT_NE (detailSingle, 10.0 + 10.0 * (1.0 / 500.0));
    press (31.0f, 150.0f);
    EXPECT_EQ (cursor(), detailSingle);
}

TEST_F (WaveViewSeek, PlotWithoutASpanTakesNoSeek)
{
    // The areas keep their size, so both points below still lie inside a plot and only the missing
    // span can refuse the seek.
    view.overviewSpanSeconds = 0.0;
    view.detailSpanSeconds = 0.0;
    p->setFileCursorSeconds (5.0);
    for (const auto at : { juce::Point<float> { 306.0f, 40.0f }, juce::Point<float> { 155.0f, 150.0f } })
    {
        press (at.x, at.y);
        EXPECT_FALSE (view.seeking);
        EXPECT_EQ (cursor(), 5.0);
    }
}

TEST_F (WaveViewSeek, DragSeeksOnThePlotWhereThePressLandedAndIsClampedToTheFile)
{
    // From the overview: beyond its right edge the time passes the end and is clamped.
    press (306.0f, 40.0f);
    // y = 250 lies below both plots, yet the drag counts: once a seek runs only x matters. Here
    // (456 - 6) / 600 = 0.75, or 30 s.
    drag (456.0f, 250.0f);
    EXPECT_EQ (cursor(), timeAt (456.0f, overview, 0.0, fileSeconds));
    // Unclamped this would be 894 / 600 * 40 = 59.6 s, and the next drag would give about -3.7 s.
    drag (900.0f, 40.0f);
    EXPECT_EQ (cursor(), fileSeconds);
    drag (-50.0f, 40.0f);
    EXPECT_EQ (cursor(), 0.0);

    // From the detail strip: a drag over the overview still reads the detail plot, and a
    // point beyond the plot gives a time beyond the strip, not limited to it.
    press (155.0f, 150.0f);
    // No release came in between, so the new press alone must switch the seek from the overview to
    // the detail plot.
    ASSERT_FALSE (view.seekInOverview);
    // (805 - 30) / 500 = 1.55 gives 10 + 15.5 = 25.5 s, past the strip's end at 20 s but within
    // the 40 s file, so no clamp applies.
    drag (805.0f, 40.0f);
    EXPECT_EQ (cursor(), timeAt (805.0f, detail, 10.0, 10.0));
    EXPECT_GT (cursor(), 20.0);

    // The pointer is outside both plots here, and the release must end the seek all the same.
    release (805.0f, 40.0f);
    EXPECT_FALSE (view.seeking);
    drag (155.0f, 150.0f);   // no seek runs any more
    // Had the last drag been taken, the cursor would stand at 12.5 s.
    EXPECT_EQ (cursor(), timeAt (805.0f, detail, 10.0, 10.0));
}

TEST_F (WaveViewSeek, LiveSourceStartsNoSeekAndIgnoresDrags)
{
    p->setFileCursorSeconds (5.0);
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::live;

    // With the file as source this same point would seek to 20 s.
    press (306.0f, 40.0f);
    EXPECT_FALSE (view.seeking);
    EXPECT_EQ (cursor(), 5.0);
    drag (406.0f, 40.0f);
    EXPECT_EQ (cursor(), 5.0);

    // A seek that was under way when the source turned live moves nothing either, and the
    // release still ends it.
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    press (306.0f, 40.0f);
    ASSERT_TRUE (view.seeking);
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::live;
    drag (406.0f, 40.0f);
    // Still the 20 s of the press; the drag would have given about 26.7 s. The source therefore
    // has to be checked on each drag and not only when the seek starts.
    EXPECT_EQ (cursor(), 20.0);
    release (406.0f, 40.0f);
    EXPECT_FALSE (view.seeking);
}

TEST (WaveViewSeekShortProgramme, ClickPastTheMeasuredPartSeeksToTheEnd)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    ASSERT_TRUE (analyseInSlot (*p, 0, writeTone (folder, "short.wav", 1.0)));
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    // Read from the session because the clamped cursor is compared with it exactly, while the
    // length is only known to be near 1 s.
    const double length = p->fileSessions[0].lengthSeconds();
    ASSERT_NEAR (length, 1.0, 1.0e-9);

    // The overview spans at least 30 s, so the programme fills only its first thirtieth.
    WaveView view (*p);
    view.setBounds (0, 0, 700, 300);
    view.overviewArea = { 6.0f, 18.0f, 600.0f, 50.0f };
    view.overviewSpanSeconds = 30.0;
    // The middle of the plot stands for 15 s, far beyond the 1 s programme, which ends 20 pixels
    // in at x = 26. The press still counts as a seek and is clamped to the end.
    view.mouseDown (mouseEventOn (view, { 306.0f, 40.0f }));
    EXPECT_TRUE (view.seeking);
    EXPECT_EQ (p->fileSessions[0].cursorSeconds, length);
}

TEST (WaveViewSeekBeforePaint, PressBeforeTheFirstPaintDoesNothing)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    ASSERT_TRUE (analyseInSlot (*p, 0, writeTone (folder, "a.wav", 2.0)));
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    // Neither the start nor the end of the 2 s file, so a stray seek clamped to either would show.
    p->setFileCursorSeconds (1.5);

    WaveView view (*p);
    view.setBounds (0, 0, 700, 300);
    // The origin is the delicate point: an area not yet placed is empty, and must not count its
    // own corner as a hit.
    for (const auto at : { juce::Point<float> { 0.0f, 0.0f }, juce::Point<float> { 300.0f, 150.0f } })
    {
        view.mouseDown (mouseEventOn (view, at));
        EXPECT_FALSE (view.seeking);
        // The drag follows a refused press, so it must find no seek to continue.
        view.mouseDrag (mouseEventOn (view, at));
        EXPECT_EQ (p->fileSessions[0].cursorSeconds, 1.5);
    }
}

} // namespace
} // namespace WaveViewControlsTests
