// DeliveryView's drawing, rendered headless: the heading in the verdict colour, the layout of
// the rows, the context box and the log at several sizes, the chips, the cut of a short view,
// the lines the log has room for, the scope bar's visibility, and the tooltips answered from
// the areas the paint recorded.
#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "gui/views/DeliveryView.h"
#include "support/DeliveryFixtures.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace DeliveryViewPaintTests
{
namespace
{

using namespace quillfen::test;
using Snapshot = KestovarAnalyzer::DeliverySnapshot;
using Event = KestovarAnalyzer::DeliveryEvent;

namespace
{
    // The expected numbers in the tests follow from this size. With a 10 px margin the content is
    // 1236 px wide, and the rows and log run from y = 52 to 456, which gives the 404 px used
    // below.
    constexpr int viewWidth = 1256, viewHeight = 466; // the view in the 1360 x 900 editor

    // The pixel checks compare against these literals, so a changed drawing colour fails here
    // until the literal is changed as well.
    const juce::Colour panel { 0xff101010 };
    const juce::Colour rowFill { 0xff161616 };
    const juce::Colour logFill { 0xff070707 };
    const juce::Colour grey { 0xff4a4a48 }, passGrey { 0xff6e6e6c }, amber { 0xffe0a83d }, red { 0xffd84a4a };

    // The expected texts contain characters outside ASCII, such as the middle dot and the ≥ sign.
    // They have to be decoded as UTF-8, because juce::String built straight from a char pointer
    // expects plain ASCII.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A measured scope that passes every check. */
    Snapshot cleanSnapshot()
    {
        Snapshot s;
        s.measured = true;
        s.elapsedSeconds = 95.0;
        s.truePeakValid = true;
        // Below the -1.0 dBTP REVIEW boundary, so the peak row passes. Tests move this one value
        // to -0.5 for REVIEW and to 0.5 for ATTENTION.
        s.truePeakDbtp = -6.0f;
        s.complete = true;
        // Setting this to false turns the DC OFFSET chip into N/A, so it has to be true for a
        // scope that passes every check.
        s.dcDecisive = true;
        return s;
    }

    // A worst value of 0.5 stays under the 1.0 dB REVIEW boundary that the MONO FOLD tooltip
    // quotes.
    MonoFoldConsequence passingMonoFold()
    {
        auto m = monoFoldRecordWithWorst (0.5);
        m.sampleRate = 48000.0;
        return m;
    }

    // GoogleTest builds a new fixture for each test, so changes to the view do not leak from one
    // test to the next. Within a test they persist from one render to the next, which is why loops
    // over cases set their state again.
    struct DeliveryPaint : ::testing::Test
    {
        // Declared before the view, which is constructed from a reference to it. Members are
        // destroyed in reverse order, so the processor also outlives the view.
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        DeliveryView view { *p };

        DeliveryPaint()
        {
            // A live view whose both scopes pass, with the host position available.
            view.fileMode = false;
            view.passAvailable = true;
            // Both scopes start equal, so a test that spoils only one of them shows which scope
            // the view judged.
            view.sessionSnapshot = view.passSnapshot = cleanSnapshot();
            view.sessionMonoFold = view.passMonoFold = passingMonoFold();
            rebuild ({});
        }

        // Feeds the list to the view as a valid snapshot whose copied count equals the list's
        // size. It passes on the pass mono fold and the file mode as they stand at the call, so
        // set those first. An empty list is allowed.
        void rebuild (const std::vector<Event>& events)
        {
            KestovarAnalyzer::DeliveryEventSnapshot snapshot;
            snapshot.valid = true;
            snapshot.copiedEvents = (int) events.size();
            view.rebuildVisibleEvents (events.data(), (int) events.size(), snapshot, view.passMonoFold, view.fileMode);
        }

        // Painting is also what fills rowAreas and chipAreas and sets the scope bar's visibility,
        // so a test has to render before it reads any of them. The name labels the image; a test
        // that renders several times passes a different one for each case it wants to tell apart.
        ImageProbe render (int width = viewWidth, int height = viewHeight, const juce::String& name = currentTestName())
        {
            return ImageProbe (paintOver (view, width, height, KestovarGUIPalette::background), name);
        }
    };

    // Gives the opaque colour that a translucent layer leaves on its base. For example, amber's
    // red channel of 224 at alpha 0x1f (31 of 255) over the panel's 16 gives about 41.
    juce::Colour over (juce::Colour base, juce::Colour top) { return base.overlaidWith (top); }
}

//==============================================================================
TEST_F (DeliveryPaint, HeadingIsFilledAndOutlinedInTheVerdictColour)
{
    struct Case
    {
        const char* what;
        // Runs after the common reset, so it states only what differs from a clean live pass.
        std::function<void (DeliveryView&)> setUp;
        juce::Colour colour;
        const char* heading;
    };
    // The peak cases sit on either side of 0 dBTP: -0.5 is above the -1.0 REVIEW boundary only,
    // while 0.5 is above both. The session case spoils the session snapshot and leaves the pass
    // clean, so its REVIEW can only come from judging the selected scope.
    const Case cases[] {
        { "pass", [] (DeliveryView&) {}, passGrey, "CURRENT PASS · PASS" },
        { "review", [] (DeliveryView& v) { v.passSnapshot.truePeakDbtp = -0.5f; }, amber, "CURRENT PASS · REVIEW" },
        { "attention", [] (DeliveryView& v) { v.passSnapshot.truePeakDbtp = 0.5f; }, red, "CURRENT PASS · ATTENTION" },
        { "incomplete", [] (DeliveryView& v) { v.passSnapshot.complete = false; }, grey, "CURRENT PASS · INCOMPLETE" },
        { "session", [] (DeliveryView& v) { v.scopeBar.selectedIndex = DeliveryView::session; v.sessionSnapshot.clipFrames = 2; },
          amber, "SESSION · REVIEW" },
        { "no host position", [] (DeliveryView& v) { v.passAvailable = false; }, grey,
          "CURRENT PASS UNAVAILABLE · NO TRANSPORT POSITION" },
        { "file without a result", [] (DeliveryView& v) { v.fileMode = true; v.fileReady = false; }, grey,
          "WHOLE FILE · NOT MEASURED" },
    };
    for (const auto& c : cases)
    {
        // The cases share one view, so scope, availability, mode and snapshots go back to the
        // clean live state before each setup. Without this, a missing host position or file mode
        // would carry over into the next case.
        view.scopeBar.selectedIndex = DeliveryView::currentPass;
        view.passAvailable = true;
        view.fileMode = false;
        view.passSnapshot = view.sessionSnapshot = cleanSnapshot();
        c.setUp (view);

        // Goes through the view's own choice of scope, so the heading and verdict are checked for
        // the scope that is selected rather than for a fixed snapshot.
        const auto scope = view.judgedScope();
        const int verdict = DeliveryView::overallVerdict (scope.snapshot, scope.available, scope.monoFold, view.fileMode);
        EXPECT_EQ (view.headingText (scope, verdict), utf8 (c.heading)) << c.what;
        EXPECT_EQ (DeliveryView::statusColour (verdict), c.colour) << c.what;

        const auto shot = render (viewWidth, viewHeight, currentTestName() + "-" + c.what);
        // The layers are composed in drawing order: the fill at alpha 0x1f over the panel, then
        // the outline at 0x80 over that fill. Composing the outline straight onto the panel would
        // give a darker colour.
        const auto fill = over (panel, c.colour.withAlpha ((juce::uint8) 0x1f));
        const auto outline = over (fill, c.colour.withAlpha ((juce::uint8) 0x80));
        // The heading text is limited to the left half, from x = 20 to 628 at this width. This
        // point at x = 648 is past its end, so it shows the bare fill.
        EXPECT_TRUE (shot.pixelIs (viewWidth / 2 + 20, 26, fill, 2)) << c.what;
        // The four outline probes sit on the outermost pixels of the heading: columns 10 and 1245,
        // rows 10 and 41. The box is therefore 1236 x 32 px, and a shift of one pixel on any side
        // would be noticed.
        EXPECT_TRUE (shot.pixelIs (10, 26, outline, 2)) << c.what;
        EXPECT_TRUE (shot.pixelIs (viewWidth - 11, 26, outline, 2)) << c.what;
        EXPECT_TRUE (shot.pixelIs (400, 10, outline, 2)) << c.what;
        EXPECT_TRUE (shot.pixelIs (400, 41, outline, 2)) << c.what;
        EXPECT_TRUE (shot.pixelIs (400, 46, panel, 0)) << "the gap under the heading: " << c.what;
        // Comparing through std::string tests the characters; two const char pointers would be
        // compared by address.
        if (std::string (c.what) == "no host position")
            shot.save();
    }
}

TEST_F (DeliveryPaint, RowsSitBesideTheLogOnWidePanelsAndAboveItOnNarrowOnes)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> rows, log;
        // The full height of a row before the rows area cuts it. It can be larger than what the
        // last row actually gets.
        float rowHeight;
    };
    // In the first narrow case the rows area is 5 x 44 + 16 = 236 px, and the rows then share what
    // the four 5 px gaps leave: (236 - 20) / 5 = 43.2. In the low case the area is 238 - 60 - 8 =
    // 170 px, where an equal share would be 30 px, so the rows stay at 36.
    const Case cases[] {
        // Wide: the rows take 0.56 of the content width, the log the rest after 10 px.
        { 800, 466, { 10.0f, 52.0f, 436.8f, 404.0f }, { 456.8f, 52.0f, 333.2f, 404.0f }, 46.0f },
        { viewWidth, viewHeight, { 10.0f, 52.0f, 692.16f, 404.0f }, { 712.16f, 52.0f, 533.84f, 404.0f }, 46.0f },
        // Narrow: r = 44, the log takes max(404 - 236 - 8, 60) = 160 px at the bottom.
        { 700, 466, { 10.0f, 52.0f, 680.0f, 236.0f }, { 10.0f, 296.0f, 680.0f, 160.0f }, 43.2f },
        // Narrow and low: the log keeps its 60 px and the fifth row is cut to 6 px.
        { 700, 300, { 10.0f, 52.0f, 680.0f, 170.0f }, { 10.0f, 230.0f, 680.0f, 60.0f }, 36.0f },
    };
    for (const auto& c : cases)
    {
        // The layout is computed from the size alone, without painting. The same figures are then
        // compared with the areas the paint recorded, so the two cannot drift apart unnoticed.
        const auto layout = DeliveryView::layoutFor (c.width, c.height);
        const auto name = juce::String (c.width) + "x" + juce::String (c.height);
        EXPECT_NEAR (layout.rows.getX(), c.rows.getX(), 0.01f) << name;
        EXPECT_NEAR (layout.rows.getY(), c.rows.getY(), 0.01f) << name;
        EXPECT_NEAR (layout.rows.getWidth(), c.rows.getWidth(), 0.01f) << name;
        EXPECT_NEAR (layout.rows.getHeight(), c.rows.getHeight(), 0.01f) << name;
        EXPECT_NEAR (layout.log.getX(), c.log.getX(), 0.01f) << name;
        EXPECT_NEAR (layout.log.getY(), c.log.getY(), 0.01f) << name;
        EXPECT_NEAR (layout.log.getWidth(), c.log.getWidth(), 0.01f) << name;
        EXPECT_NEAR (layout.log.getHeight(), c.log.getHeight(), 0.01f) << name;

        const auto shot = render (c.width, c.height, currentTestName() + "-" + name);
        shot.save();
        for (int i = 0; i < DeliveryView::rowCount; ++i)
        {
            const auto row = view.rowAreas[(size_t) i];
            // Rows keep a pitch of their full height plus 5 px even when the last one is cut. At
            // 700 x 300 the fifth row starts at 52 + 4 x 41 = 216 and the area ends at 222, which
            // leaves 6 px.
            EXPECT_NEAR (row.getY(), c.rows.getY() + (float) i * (c.rowHeight + 5.0f), 0.01f) << name << " row " << i;
            // Cut to what is left of the rows area, never shrunk.
            const float expectedHeight = std::min (c.rowHeight, c.rows.getBottom() - row.getY());
            EXPECT_NEAR (row.getHeight(), expectedHeight, 0.01f) << name << " row " << i;
            EXPECT_EQ (row.getX(), c.rows.getX());
            EXPECT_NEAR (row.getWidth(), c.rows.getWidth(), 0.01f);
            // An offset of 4 px still lies inside the 6 px that remain of the most heavily cut
            // row.
            EXPECT_TRUE (shot.pixelIs ((int) row.getX() + 4, (int) row.getY() + 4, rowFill, 1)) << name << " row " << i;
        }
        const auto log = c.log.toNearestInt();
        EXPECT_TRUE (shot.pixelIs (log.getRight() - 5, log.getBottom() - 5, logFill, 1)) << name;
        EXPECT_TRUE (shot.pixelIs (log.getX() + 4, log.getBottom() - 5, logFill, 1)) << name;
    }
}

TEST_F (DeliveryPaint, AShortViewCutsItsLowerRowsInsteadOfShrinkingThem)
{
    // Rows area 138 px: below 5 x 36 + 20, so rows stay 36 px and the fourth is cut.
    const auto shot = render (1000, 200);
    shot.save();
    // The area ends at y = 190. The fourth row starts at 52 + 3 x 41 = 175 and keeps 15 px; the
    // fifth would start at 216, below the end, and gets no height.
    const float heights[] { 36.0f, 36.0f, 36.0f, 15.0f, 0.0f };
    for (int i = 0; i < DeliveryView::rowCount; ++i)
    {
        EXPECT_FLOAT_EQ (view.rowAreas[(size_t) i].getHeight(), heights[i]) << i;
        // A row with no height has an empty chip, so emptiness is accepted as the alternative to
        // lying inside the row.
        EXPECT_TRUE (view.rowAreas[(size_t) i].contains (view.chipAreas[(size_t) i]) || view.chipAreas[(size_t) i].isEmpty())
            << "a chip never reaches past its cut row " << i;
    }
    EXPECT_FLOAT_EQ (view.rowAreas[3].getBottom(), 190.0f);
    EXPECT_TRUE (view.chipAreas[4].isEmpty());
    EXPECT_TRUE (shot.pixelIs (14, 186, rowFill, 1));
    EXPECT_EQ (view.tooltipForPoint ({ 300, 195 }), juce::String()) << "under the content: nothing";
}

TEST_F (DeliveryPaint, ChipsAreAsWideAsTheirWordAndFilledInTheirColour)
{
    // TRUE PEAK ATTENTION, NEAR FULL SCALE REVIEW, INTER-SAMPLE OVERS CONTEXT, MONO FOLD
    // INCOMPLETE, DC OFFSET N/A.
    view.passSnapshot.truePeakDbtp = 0.5f;
    view.passSnapshot.clipFrames = 4;
    // Two overs are set so that the row has something to report; its chip still has to read
    // CONTEXT, since that row is not scored.
    view.passSnapshot.truePeakOverEvents = 2;
    view.passSnapshot.dcDecisive = false;
    view.passMonoFold.droppedWindows = 1;

    const auto shot = render();
    shot.save();
    // Indexed by row, so the order has to match the order in which the view draws its rows.
    const struct
    {
        const char* word;
        juce::Colour colour;
    } expected[] { { "ATTENTION", red }, { "REVIEW", amber }, { "CONTEXT", grey }, { "INCOMPLETE", grey }, { "N/A", grey } };

    for (int i = 0; i < DeliveryView::rowCount; ++i)
    {
        const auto row = view.rowAreas[(size_t) i];
        const auto chip = view.chipAreas[(size_t) i];
        // The word is measured in the chip's own font, with 8 px of padding on each side. A change
        // to the font or the padding in the view has to be repeated here.
        const float width = Theme::label (9.5f).getStringWidthFloat (expected[i].word) + 16.0f;
        EXPECT_NEAR (chip.getWidth(), width, 0.01f) << expected[i].word;
        EXPECT_FLOAT_EQ (chip.getHeight(), 14.0f);
        EXPECT_NEAR (chip.getRight(), row.getRight() - 10.0f, 0.01f) << "at the right end of the inner area";
        EXPECT_NEAR (chip.getCentreY(), row.getCentreY(), 0.01f);
        // The chip lies on a row, so its translucent fill is composed over the row's fill and not
        // over the panel.
        const auto fill = over (rowFill, expected[i].colour.withAlpha ((juce::uint8) 0x26));
        // Four pixels in is still within the 8 px padding, to the left of the first letter, so the
        // probe meets fill and not text.
        EXPECT_TRUE (shot.pixelIs ((int) chip.getX() + 4, (int) chip.getCentreY(), fill, 3)) << expected[i].word;
        EXPECT_TRUE (shot.pixelIs ((int) chip.getX() + 4, (int) chip.getY() - 3, rowFill, 1)) << "above the chip";
    }
}

TEST_F (DeliveryPaint, TheContextBoxIsDrawnLiveOnlyAndNeverInFileMode)
{
    // Rows 46 px high: the box starts 5 px under the fifth row and is 92 px high.
    const juce::Rectangle<int> box (10, 52 + 5 * 46 + 4 * 5 + 5, 692, 92);
    // The box covers y = 307 to 399. The view's usual height leaves 149 px below the rows and 900
    // leaves 583, and the box has to stay 92 px high in both instead of growing into the room.
    for (const int height : { viewHeight, 900 })
    {
        view.fileMode = false;
        const auto live = render (viewWidth, height, currentTestName() + "-live-" + juce::String (height));
        EXPECT_TRUE (live.pixelIs (box.getX() + 4, box.getBottom() - 4, rowFill, 1)) << height;
        EXPECT_TRUE (live.pixelIs (box.getX() + 4, box.getBottom() + 2, panel, 0)) << "92 px high, " << height;
        // Three pixels above the box is y = 304, inside the 5 px gap that starts under the fifth
        // row at 302.
        EXPECT_TRUE (live.pixelIs (box.getX() + 4, box.getY() - 3, panel, 0)) << height;

        view.fileMode = true;
        view.fileReady = true;
        const auto file = render (viewWidth, height, currentTestName() + "-file-" + juce::String (height));
        // The same spots that showed the box in the live image have to show bare panel here, so no
        // trace of the box remains in file mode.
        EXPECT_TRUE (file.pixelIs (box.getX() + 4, box.getBottom() - 4, panel, 0)) << height;
        EXPECT_TRUE (file.pixelIs (box.getCentreX(), box.getCentreY(), panel, 0)) << height;
        if (height == viewHeight)
        {
            live.save ("-live");
            file.save ("-file");
        }
    }

    // Too little room under the rows (under 78 px) draws no box either.
    view.fileMode = false;
    const auto low = render (viewWidth, 400);
    // The rows are still 46 px high at both of these heights, so the box would start at 307 each
    // time and only the room below it changes: 83 px at a height of 400, 73 px at 390.
    const int lowBoxTop = 52 + 250 + 5;
    EXPECT_EQ (400 - 10 - lowBoxTop, 83);
    EXPECT_TRUE (low.pixelIs (14, lowBoxTop + 10, rowFill, 1));
    const auto lower = render (viewWidth, 390);
    EXPECT_TRUE (lower.pixelIs (14, lowBoxTop + 10, panel, 0)) << "73 px left";
}

TEST_F (DeliveryPaint, WhenTheLogRunsOutOfLinesTheOldestListedEntriesAreNotDrawn)
{
    std::vector<Event> events;
    for (int i = 0; i < 9; ++i)
    {
        Event e;
        e.kind = Event::clip;
        e.startSeconds = i;
        // The long fraction is part of what makes these entries' text differ in width from the DC
        // entry's, which the check at the end of the test depends on.
        e.durationSeconds = 0.123456789;
        e.level = 1.0f;
        e.closed = true;
        events.push_back (e);
    }
    Event dc;
    dc.kind = Event::sustainedDc;
    dc.startSeconds = 9.0;
    dc.level = 0.005f;
    events.push_back (dc);
    // Copied from the first run, so it keeps the kind, level and closed state and differs only in
    // its start and length.
    Event shortRun = events[0];
    shortRun.startSeconds = 10.0;
    shortRun.durationSeconds = 0.002;
    events.push_back (shortRun);
    Event over;
    over.kind = Event::truePeakOver;
    over.startSeconds = 11.0;
    over.durationSeconds = 1.5;
    over.level = 0.5f;
    over.closed = true;
    events.push_back (over);
    rebuild (events);
    ASSERT_EQ (view.shownCount, 12);
    // Notes take their space from the bottom of the log. With none, the whole entries area is left
    // for lines and the count of three holds.
    ASSERT_EQ (view.logNotes().count, 0);

    // At 150 px the log's entries area is 150 - 62 - 10 - 15 = 63 px: three lines.
    constexpr int height = 150;
    const auto shot = render (viewWidth, height);
    shot.save();
    const auto layout = DeliveryView::layoutFor (viewWidth, height);
    // The text starts after the 8 px inset and a 58 px column to its left. The band measured below
    // begins there, so that column's ink is left out.
    const float textX = layout.log.getX() + 8.0f + 58.0f;
    const float entriesTop = layout.log.getY() + 5.0f + 15.0f;
    // Has to be the font the log draws with, because the entries are recognised by their measured
    // width.
    const auto font = Fonts::get().regular (13.0f);

    // Newest first: the over, the short run, the DC onset; never the oldest runs.
    const int expectedEntries[] { 11, 10, 9 };
    // The listed events are stored oldest first, so the first drawn line is index 11 and the third
    // is index 9. Indices 0 to 8, the long runs, get no line.
    for (int line = 0; line < 3; ++line)
    {
        const auto band = juce::Rectangle<float> (textX - 1.0f, entriesTop + 20.0f * (float) line,
                                                  layout.log.getRight() - 8.0f - textX, 20.0f)
                              .toNearestInt();
        const auto drawn = shot.boundsOfAllBut (logFill, 40, band);
        const auto text = view.logLineText (view.shownEvents[(size_t) expectedEntries[line]]);
        ASSERT_FALSE (drawn.isEmpty()) << line;
        // The image gives no text to read, so an entry is identified by where its ink ends: the
        // start of the text plus the width of the expected string, within 3 px.
        EXPECT_NEAR ((float) drawn.getRight(), textX + font.getStringWidthFloat (text), 3.0f)
            << "line " << line << " shows " << text;
    }
    // Matching by width proves something only if the candidates differ. A difference of more than
    // 20 px is far outside the 3 px tolerance above.
    EXPECT_LT (font.getStringWidthFloat (view.logLineText (view.shownEvents[9])) + 20.0f,
               font.getStringWidthFloat (view.logLineText (view.shownEvents[0])))
        << "the third line could not be mistaken for the oldest entry";
}

TEST_F (DeliveryPaint, PaintShowsTheScopeBarExactlyWhileAllowedAndLive)
{
    struct Case
    {
        bool allowed, fileMode, visible;
    };
    // The last case repeats the first, so the bar also has to come back after it was hidden.
    for (const auto& c : { Case { true, false, true }, Case { false, false, false }, Case { true, true, false },
                           Case { false, true, false }, Case { true, false, true } })
    {
        view.scopeBarAllowed = c.allowed;
        view.fileMode = c.fileMode;
        // The image is not needed; the paint itself applies the visibility that is read next.
        render();
        EXPECT_EQ (view.scopeBar.isVisible(), c.visible) << c.allowed << " " << c.fileMode;
    }
}

//==============================================================================
TEST_F (DeliveryPaint, TooltipsAnswerForChipsBeforeRowsAndNothingElsewhere)
{
    view.passSnapshot.truePeakDbtp = 0.5f;       // ATTENTION
    view.passSnapshot.clipFrames = 4;            // REVIEW
    view.passMonoFold.droppedWindows = 1;        // INCOMPLETE
    view.passSnapshot.dcDecisive = false;        // N/A
    // Tooltips are looked up in the areas recorded by the last paint, so the states above have to
    // be painted before any point is asked about.
    render();

    const auto chipAt = [this] (int i) { return view.chipAreas[(size_t) i].getCentre().roundToInt(); };
    // A point 20 px right and 10 px down from the row's corner is well away from the chip at the
    // right end, so the row's own tooltip answers.
    const auto labelAt = [this] (int i) { return view.rowAreas[(size_t) i].getPosition().roundToInt() + juce::Point<int> (20, 10); };
    const auto layout = DeliveryView::layoutFor (viewWidth, viewHeight);

    const juce::String monoTip = utf8 ("Estimates the excess level lost when the stereo program is summed to mono.\nUse MID "
                                       "solo to hear the mono sum. Correlation is shown as supporting evidence and is not "
                                       "the scored result.\nREVIEW ≥ 1.0 dB · ATTENTION ≥ 5.0 dB.");
    const juce::String dcTip = utf8 ("Scores sustained DC evidence across the selected scope, not the current reading.\nAn "
                                     "offset has to hold one sign long enough to qualify before it is scored, so this and "
                                     "the STEREO module's DC meter can legitimately differ. REVIEW ≥ -60.0 dBFS · "
                                     "ATTENTION ≥ -40.0 dBFS.");
    struct Case
    {
        const char* what;
        juce::Point<int> point;
        juce::String tip;
    };
    // The chip points lie inside their rows too, so they show that the chip is asked first. The
    // row's exact corner counts as inside, while the gap point is 2 px into the 5 px between the
    // first two rows. The context box point is at y = 342, inside the box's 307 to 399, and still
    // answers nothing.
    const Case cases[] {
        { "ATTENTION chip", chipAt (0),
          "ATTENTION: crossed the attention boundary.\nInspect the measurement beside it before delivery." },
        { "REVIEW chip", chipAt (1),
          "REVIEW: crossed the review boundary.\nCheck the measurement beside it. This is not by itself proof of "
          "audible damage." },
        { "CONTEXT chip", chipAt (2),
          "CONTEXT: reported for context and not scored separately.\nThe reconstruction behind it is scored by the TRUE "
          "PEAK row above, so scoring it here would raise one fact twice." },
        { "INCOMPLETE chip", chipAt (3),
          "INCOMPLETE: a verdict cannot be issued, because the evidence it would rest on is incomplete or cannot be "
          "trusted.\nEither part of this scope was never measured, or the evidence that exists came from a generation "
          "that failed its own authority checks. Measurements below may still be shown; the verdict is withheld, not "
          "failed." },
        { "N/A chip", chipAt (4),
          "N/A: no applicable qualified measurement for this check in the selected scope.\nEither nothing has been "
          "measured yet, the check does not apply to this source, or nothing in the program qualified -- silence and "
          "below-floor material reach here. It is not a failure." },
        { "TRUE PEAK row", labelAt (0),
          "The highest reconstructed peak in the selected scope.\nREVIEW above -1.0 dBTP, ATTENTION above 0.0 dBTP. A "
          "maximum that occurred only within the transport-start settle window is annotated and scored one tier lower." },
        { "NEAR FULL SCALE row", labelAt (1),
          "Counts each sample position once when either channel reaches 0.999 full scale or higher.\nThis flags "
          "proximity to the sample ceiling; it does not prove clipping. Clean audio peaking just below full scale "
          "counts here, and audio that was clipped and later attenuated below the threshold does not." },
        { "INTER-SAMPLE OVERS row", labelAt (2),
          "Groups reconstructed peaks above 0.0 dBTP, scored by TRUE PEAK above.\nIt can appear alongside NEAR FULL "
          "SCALE: the two checks measure different things and are not mutually exclusive." },
        { "MONO FOLD row", labelAt (3), monoTip },
        { "DC OFFSET row", labelAt (4), dcTip },
        { "row's top-left corner", view.rowAreas[0].getPosition().roundToInt(), DeliveryView::rowTooltip (0) },
        { "gap between rows", { 200, (int) view.rowAreas[0].getBottom() + 2 }, {} },
        { "heading", { 200, 26 }, {} },
        { "context box", { 200, (int) view.rowAreas[4].getBottom() + 40 }, {} },
        { "event log", layout.log.getCentre().roundToInt(), {} },
        { "outside the content", { 3, 3 }, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (view.tooltipForPoint (c.point), c.tip) << c.what;

    // A chip of a row that is not scored answers CONTEXT whatever its status; a status
    // without a word answers nothing.
    EXPECT_EQ (DeliveryView::chipTooltip (2, false), DeliveryView::chipTooltip (-1, false));
    // Status -3 has no word, so even a scored row gives an empty tooltip, whereas the unscored
    // call above ignores the status altogether.
    EXPECT_EQ (DeliveryView::chipTooltip (-3, true), juce::String());
    EXPECT_TRUE (DeliveryView::chipTooltip (0, true).startsWith ("PASS: measured, and within the boundary"));
}

TEST_F (DeliveryPaint, NotesTakeTheBottomOfTheLogBelowTheEntries)
{
    // One ATTENTION DC onset and twenty REVIEW clip runs: twelve listed, two notes.
    std::vector<Event> events;
    for (int i = 0; i < 20; ++i)
    {
        Event e;
        e.kind = Event::clip;
        e.startSeconds = 1.0 + i;
        // Lengths run from 1 to 20 ms, so no two of the runs are equal.
        e.durationSeconds = 0.001 * (i + 1);
        e.level = 1.0f;
        e.closed = true;
        events.push_back (e);
    }
    Event dc;
    dc.kind = Event::sustainedDc;
    dc.startSeconds = 30.0;
    // 0.02 of full scale is about -34 dBFS, above the -40 dBFS boundary, which makes this the
    // ATTENTION entry.
    dc.level = 0.02f;
    events.push_back (dc);
    rebuild (events);
    ASSERT_EQ (view.logNotes().count, 2);

    const auto shot = render();
    shot.save();
    const auto log = DeliveryView::layoutFor (viewWidth, viewHeight).log;
    const auto inner = log.reduced (8.0f, 5.0f);
    // Two notes of 14 px plus a 3 px gap take 31 px. The inner log ends at y = 451, so the notes
    // start at 420, while twelve 20 px lines under the 15 px at the top end at 312.
    const float notesTop = inner.getBottom() - (14.0f * 2.0f + 3.0f);
    const float linesBottom = inner.getY() + 15.0f + 12.0f * 20.0f;
    ASSERT_LT (linesBottom, notesTop) << "every listed line fits above the notes";

    const auto band = [&] (float top, float height)
    {
        return juce::Rectangle<float> (inner.getX(), top, inner.getWidth(), height).toNearestInt();
    };
    const juce::Colour noteInk (0xffa8a8a4);
    EXPECT_FALSE (shot.boundsOfAllBut (logFill, 40, band (notesTop, 14.0f)).isEmpty()) << "first note";
    EXPECT_FALSE (shot.boundsOfAllBut (logFill, 40, band (notesTop + 14.0f, 14.0f)).isEmpty()) << "second note";
    // Leaves one pixel free at each end, so the band covers y = 313 to 419 and touches neither the
    // last line nor the first note.
    EXPECT_TRUE (shot.boundsOfAllBut (logFill, 40, band (linesBottom + 1.0f, notesTop - linesBottom - 2.0f)).isEmpty())
        << "nothing between the last line and the notes";
    // The checks above accept ink of any colour; this one requires some of it to be close to the
    // notes' own colour.
    EXPECT_GT (shot.countOf (noteInk, 24, band (notesTop, 28.0f)), 0);
}

TEST_F (DeliveryPaint, AHeadingTooLongForItsHalfEndsInAnEllipsisWithinIt)
{
    view.passAvailable = false;
    // The heading is 400 px wide here, so its left half holds 190 px of text and ends at x = 210.
    constexpr int width = 420;
    const float half = (float) (width - 20 - 20) / 2.0f; // from x = 20, (W - 20) / 2 wide
    const auto text = utf8 ("CURRENT PASS UNAVAILABLE · NO TRANSPORT POSITION");
    ASSERT_GT (Theme::title (13.5f).getStringWidthFloat (text), half + 40.0f) << "the text must not fit";

    const auto shot = render (width, 300);
    shot.save();
    const auto fill = over (panel, grey.withAlpha ((juce::uint8) 0x1f));
    // The area starts inside the outline, so the border is not taken for text. It reaches 22 px
    // past x = 210, so text running beyond its half would be caught.
    const auto drawn = shot.boundsOfAllBut (fill, 6, { 12, 13, (int) half + 30, 26 });
    ASSERT_FALSE (drawn.isEmpty());
    EXPECT_GE (drawn.getX(), 20);
    EXPECT_LE ((float) drawn.getRight(), 20.0f + half + 1.0f) << "cut at the end of the left half";
    // Together with the check above, this puts the end of the ink between 180 and 211, so a
    // heading that is cut much too early fails as well.
    EXPECT_GT ((float) drawn.getRight(), 20.0f + half - 30.0f) << "the ellipsis uses the room there is";
}

} // namespace
} // namespace DeliveryViewPaintTests
