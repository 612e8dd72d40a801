/*
 * Drives a BatchQcWorkspace directly and checks its finding list, verdict badge, selectors and
 * saved file. The track selector decides what the list's rows are: tracks in the overview, or one
 * track's findings. Painting tests render a row or the badge into an image and compare pixels with
 * the expected colours. Input tests send clicks and keys to the list, then read the selectors, the
 * playhead and the callbacks noted by a CallbackRecorder. Clicks on real rows need the workspace
 * sized first, and a click on an overview row takes effect after the message loop has run.
 */
#include "BatchQcTestSupport.h"

#include "processor/FileIdentity.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace BatchQcWorkspaceListTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // The expected palette is restated here instead of being read from the workspace, so a changed
    // colour has to be changed here too. Row 0 counts as even.
    const juce::Colour evenRow { 0xff101010 };
    const juce::Colour oddRow { 0xff161616 };
    // 0xff101010 moved a fifth of the way to the accent 0xff3d7ce0: 16 + 0.2 × (61 − 16) and so on.
    const juce::Colour selectedRow { 0xff19263a };
    const juce::Colour primaryInk { 0xffe8e8e5 };
    const juce::Colour quietInk { 0xff8a8a86 };
    const juce::Colour captionInk { 0xffa8a8a4 };
    const juce::Colour attentionInk { 0xffd84a4a };
    const juce::Colour reviewInk { 0xffe0a83d };

    /** `ink` at alpha 0x29 laid over the opaque `below`, channel by channel. */
    juce::Colour tinted (juce::Colour below, juce::Colour ink)
    {
        // 0x29 is 41 of 255, about 16 %. Red of attentionInk over evenRow: 16 + (216 − 16) × 41 /
        // 255 = 48.2, rounded to 48. The division is in floating point so that the rounding
        // happens once, at the end.
        const auto mix = [] (int under, int over) { return (juce::uint8) std::lround (under + (over - under) * 0x29 / 255.0); };
        return juce::Colour (mix (below.getRed(), ink.getRed()), mix (below.getGreen(), ink.getGreen()),
                             mix (below.getBlue(), ink.getBlue()));
    }


    // Delivers posted messages for the given time. Work that a control or the workspace defers is
    // not visible to a test until this has run.
    void runLoop (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    // Each test gets its own folder, batch file path and workspace. Members are destroyed in
    // reverse order, so the workspace goes before the folder that holds its files. A test may
    // reset `ws` early, but must not use it after that.
    struct BatchQcWorkspaceListTest : ::testing::Test
    {
        TemporaryFolder folder;
        juce::File batchFile = folder.file ("Quillfen-BatchQC-DesignTest.json");
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);

        /** A real tone file, analysed as a slot analysis hands it over, with two findings. */
        juce::File addTrack (const juce::String& name, const juce::String& verdict)
        {
            // The file is returned because callback expectations are built from it.
            const auto file = writeTone (folder, name, 20.0, 48000.0);
            ws->addAnalysedReference (file, analysedResult (20.0));
            EXPECT_TRUE (filesSettled (*ws));
            auto& entry = ws->entries.back();
            // Verdict and markers are written straight into the entry, replacing what came with
            // the analysis, so the tests know the exact texts and times: 3.5 s is row 0 and 12.345
            // s is row 1.
            entry.verdict = verdict;
            entry.markers = { { 3.5, "Near full scale" }, { 12.345, "Highest true peak" } };
            return file;
        }

        // Selector id 1 is the overview and track n has id n + 2, since a juce::ComboBox keeps id
        // 0 for no selection. Track 0 is therefore id 2, and index −1 would give the overview. The
        // synchronous notification lets the workspace react before this returns.
        void pick (int index) { ws->trackSelector.setSelectedId (index + 2, juce::sendNotificationSync); }

        /** `row` painted at `width` × 27 over magenta, as the list paints it. */
        juce::Image paintRow (int row, int width, bool selected, int height = 27)
        {
            // An image needs at least one pixel of width, so a width of 0 is raised for the image
            // alone; the row painter still receives 0. Magenta is no colour of the palette, so
            // whatever stays magenta was not painted.
            juce::Image image (juce::Image::ARGB, juce::jmax (width, 1), height, true);
            juce::Graphics g (image);
            g.fillAll (juce::Colours::magenta);
            ws->paintListBoxItem (row, g, width, height, selected);
            return image;
        }

        /** Clicks a row of the list as the mouse does: press and release on the component
            that draws the row. */
        void clickRow (int row)
        {
            // Row components exist for rows laid out on screen, so the workspace must have been
            // given a size before this is called. The lookup is in the coordinates of the viewed
            // component, with y = row × row height + 10: at 27 px a row, row 1 is found at y = 37.
            auto* rows = ws->findingList.getViewport()->getViewedComponent();
            ASSERT_NE (rows, nullptr);
            auto* rowComponent = rows->getComponentAt (30, row * ws->findingList.getRowHeight() + 10);
            ASSERT_NE (rowComponent, nullptr) << "row " << row << " is not on screen";
            // The position is relative to the row component, not to the list, so it is the same
            // for each row.
            const auto event = mouseEventOn (*rowComponent, { 30.0f, 10.0f });
            rowComponent->mouseDown (event);
            rowComponent->mouseUp (event);
        }
    };
}

//==============================================================================
TEST_F (BatchQcWorkspaceListTest, RowNamesAreTheFindingsOrTheTracksWithTheirVerdicts)
{
    addTrack ("Master.wav", "ATTENTION");
    // A second entry without findings: it has a row in the overview, but its own view is empty,
    // which the last case of the table expects.
    ws->addEntry (folder.file ("Notes.txt"), "SKIPPED", "Not an audio file.");

    // `track` is −1 for the overview, otherwise the index of the track shown. Row −1 and the row
    // one past the end must give an empty name in both kinds of view.
    struct Row { int track; int row; const char* name; };
    const Row rows[] = {
        { -1, 0, "Master.wav ATTENTION" }, { -1, 1, "Notes.txt SKIPPED" }, { -1, 2, "" }, { -1, -1, "" },
        { 0, 0, "3.500 s Near full scale" }, { 0, 1, "12.345 s Highest true peak" }, { 0, 2, "" }, { 0, -1, "" },
        { 1, 0, "" },
    };
    for (const auto& r : rows)
    {
        ws->trackSelector.setSelectedId (r.track + 2, juce::sendNotificationSync);
        EXPECT_EQ (ws->getNameForRow (r.row), r.name) << "track " << r.track << " row " << r.row;
    }
}

TEST_F (BatchQcWorkspaceListTest, RowsAreShadedEvenOddAndSelected)
{
    addTrack ("Master.wav", "PASS");
    addTrack ("Second.wav", "PASS");
    // The shading must be the same for track rows and for finding rows, so both views are painted.
    for (const int track : { -1, 0 })
    {
        ws->trackSelector.setSelectedId (track + 2, juce::sendNotificationSync);
        struct Shade { int row; bool selected; juce::Colour fill; };
        // Selection overrides the alternation: rows 0 and 1 share one fill once selected.
        for (const auto& s : { Shade { 0, false, evenRow }, Shade { 1, false, oddRow }, Shade { 0, true, selectedRow },
                               Shade { 1, true, selectedRow } })
        {
            ImageProbe shot (paintRow (s.row, 600, s.selected), currentTestName() + "-" + juce::String (track) + "-"
                                                                    + juce::String (s.row) + (s.selected ? "s" : ""));
            // Both sample points lie within 10 px of an end, where no text or chip is drawn, so
            // they show the bare fill.
            EXPECT_TRUE (shot.pixelIs (4, 4, s.fill, 1)) << "track " << track << " row " << s.row;
            EXPECT_TRUE (shot.pixelIs (595, 24, s.fill, 1)) << "track " << track << " row " << s.row;
            // Content keeps 10 px clear of both ends.
            EXPECT_EQ (shot.countOf (s.fill, 1, { 0, 0, 10, 27 }), 270);
            // 10 px × 27 px = 270 pixels, so a single pixel of content in the margin fails the
            // count.
            EXPECT_EQ (shot.countOf (s.fill, 1, { 590, 0, 10, 27 }), 270);
        }
    }
}

TEST_F (BatchQcWorkspaceListTest, RowsOutOfRangeAreNotPainted)
{
    addTrack ("Master.wav", "PASS");
    for (const int track : { -1, 0 })
    {
        ws->trackSelector.setSelectedId (track + 2, juce::sendNotificationSync);
        // One before the first row, one past the last and one far beyond. The second depends on
        // the view: row 1 for the single track, row 2 for its two findings.
        for (const int row : { -1, ws->getNumRows(), 1000 })
        {
            ImageProbe shot (paintRow (row, 300, false));
            EXPECT_EQ (shot.countOf (juce::Colours::magenta), 300 * 27) << "track " << track << " row " << row;
        }
    }
}

TEST_F (BatchQcWorkspaceListTest, FindingRowShowsItsTimeThenItsLabel)
{
    addTrack ("Master.wav", "REVIEW");
    pick (0);
    for (const bool selected : { false, true })
    {
        SCOPED_TRACE (selected ? "selected" : "not selected");
        ImageProbe shot (paintRow (1, 600, selected), currentTestName() + (selected ? "-selected" : ""));
        // The time is quiet until the row is selected, then takes the ink of the label. Row 1 is
        // odd, hence oddRow as the unselected background.
        const auto timeInk = selected ? primaryInk : quietInk;
        const auto background = selected ? selectedRow : oddRow;
        // "12.345 s" in its column of 85 px, in its ink.
        const auto time = shot.boundsOfAllBut (background, 6, { 10, 0, 85, 27 });
        EXPECT_FALSE (time.isEmpty());
        // Smoothed glyph edges mix ink with background, so no pixel should be brighter than the
        // ink, while thin strokes may fall short of it. For quietInk, red 138, the accepted range
        // is 98 to 141, which excludes the primary ink at 232.
        EXPECT_LE (brightestRed (shot.image, { 10, 0, 85, 27 }), timeInk.getRed() + 3);
        EXPECT_GE (brightestRed (shot.image, { 10, 0, 85, 27 }), timeInk.getRed() - 40);
        // The label right of that column in the primary ink.
        const auto label = shot.boundsOfAllBut (background, 6, { 95, 0, 495, 27 });
        EXPECT_FALSE (label.isEmpty());
        // The label has to begin within 5 px of the end of the time column at x = 95.
        EXPECT_LT (label.getX(), 100);
        EXPECT_GE (brightestRed (shot.image, label), primaryInk.getRed() - 40);
        shot.save();
    }
}

TEST_F (BatchQcWorkspaceListTest, TrackRowShowsNameFindingChipAndTruePeakFromTheRight)
{
    addTrack ("Master.wav", "ATTENTION");
    ws->entries[0].truePeak = 0.42f;
    addTrack ("Second.wav", "REVIEW");
    // Not-a-number stands for a true peak that is not known; the second row must show a dash for
    // it.
    ws->entries[1].truePeak = std::numeric_limits<float>::quiet_NaN();

    // 600 px: content 580 wide; true peak 94, chip 102 at x = 394, 384 left for the texts,
    // which after the 8 px gap split into a name of 188 and a finding of 188 (5 px insets).
    ImageProbe shot (paintRow (0, 600, false), currentTestName() + "-attention");
    // The chip is translucent, so its expected fill depends on the row beneath: evenRow here,
    // oddRow for the second track below.
    const auto chipFill = tinted (evenRow, attentionInk);
    // The chip covers x = 394 to 495 and y = 5 to 21. Its sides are sampled at mid-length, x = 445
    // and y = 13, away from the corners.
    EXPECT_TRUE (shot.pixelIs (445, 5, attentionInk, 3)) << "top of the outline";
    EXPECT_TRUE (shot.pixelIs (394, 13, attentionInk, 3)) << "left of the outline";
    EXPECT_TRUE (shot.pixelIs (495, 13, attentionInk, 3)) << "right of the outline";
    EXPECT_TRUE (shot.pixelIs (445, 21, attentionInk, 3)) << "bottom of the outline";
    EXPECT_TRUE (shot.pixelIs (398, 8, chipFill, 2)) << "fill";
    EXPECT_TRUE (shot.pixelIs (491, 18, chipFill, 2)) << "fill";
    EXPECT_TRUE (shot.pixelIs (445, 3, evenRow)) << "above the chip";
    EXPECT_TRUE (shot.pixelIs (498, 13, evenRow)) << "right of the chip";
    // The word is centred in the chip in its ink.
    const auto word = shot.boundsOf (attentionInk, 40, { 396, 7, 98, 13 });
    EXPECT_FALSE (word.isEmpty());
    // 445 is the middle of the chip: 394 + 102 / 2. The searched area starts inside the outline,
    // which has the same ink and would otherwise widen the bounds.
    EXPECT_NEAR (word.getCentreX(), 445, 3);

    // "0.42 dBTP" right-aligned in (501, 0, 84, 27), in the caption ink.
    const auto peak = shot.boundsOfAllBut (evenRow, 6, { 497, 0, 93, 27 });
    // The column starts at 590 − 94 = 496; insets of 5 px leave 501 to 585 for the figure. The
    // searched area is wider than that, so text running over an inset is caught.
    EXPECT_GT (peak.getWidth(), 40);
    EXPECT_GE (peak.getX(), 501);
    EXPECT_LE (peak.getRight(), 585);
    EXPECT_GE (peak.getRight(), 578);
    EXPECT_LE (brightestRed (shot.image, peak), captionInk.getRed() + 3);

    // The name from x = 10 in the primary ink, the main finding from x = 203 in the caption ink.
    const auto name = shot.boundsOfAllBut (evenRow, 6, { 10, 0, 188, 27 });
    EXPECT_FALSE (name.isEmpty());
    EXPECT_LT (name.getX(), 13);
    EXPECT_GE (brightestRed (shot.image, name), primaryInk.getRed() - 40);
    // The finding's cell is 198 to 386, or 203 to 381 inside its insets. The search goes on to the
    // chip at 394, so the 8 px gap is checked as well.
    const auto finding = shot.boundsOfAllBut (evenRow, 6, { 198, 0, 196, 27 });
    EXPECT_FALSE (finding.isEmpty());
    EXPECT_GE (finding.getX(), 203);
    EXPECT_LE (finding.getRight(), 381);
    EXPECT_LE (brightestRed (shot.image, finding), captionInk.getRed() + 3);
    EXPECT_GE (brightestRed (shot.image, finding), captionInk.getRed() - 40);
    shot.save();

    // An unknown true peak is a dash, far narrower than a figure.
    ImageProbe unknown (paintRow (1, 600, false), currentTestName() + "-unknown-peak");
    const auto dash = unknown.boundsOfAllBut (oddRow, 6, { 497, 0, 93, 27 });
    EXPECT_FALSE (dash.isEmpty());
    EXPECT_LT (dash.getWidth(), 15);
    EXPECT_LE (dash.getRight(), 585);
    EXPECT_TRUE (unknown.pixelIs (398, 8, tinted (oddRow, reviewInk), 2));
    unknown.save();
}

TEST_F (BatchQcWorkspaceListTest, LongNameStaysInItsHalfAndNarrowRowsDrawInsideThePadding)
{
    addTrack (juce::String::repeatedString ("Very long master name ", 6) + ".wav", "PASS");
    ImageProbe shot (paintRow (0, 600, false));
    // No primary-ink pixel reaches the finding's half.
    EXPECT_LE (brightestRed (shot.image, { 198, 0, 196, 27 }), captionInk.getRed() + 3);

    // Each of these widths leaves less than the 94 + 102 = 196 px that true peak and chip take
    // together; even 200 has just 180 inside the padding.
    for (const int width : { 0, 5, 20, 30, 104, 120, 200 })
    {
        // At width 0 the test asks no more than that painting returns. The image is one pixel wide
        // then, so there is nothing to measure.
        ImageProbe narrow (paintRow (0, width, false), currentTestName() + "-" + juce::String (width));
        if (width == 0)
            continue;
        // Nothing outside x = 10 .. width − 10 but the row's fill.
        const int w = juce::jmax (width - 20, 0);
        // With a tolerance of 0 any pixel that differs from the fill counts as drawn. Widths 5 and
        // 20 leave w = 0, so nothing can meet both limits and the row must be plain fill.
        const auto drawn = narrow.boundsOfAllBut (evenRow, 0);
        if (! drawn.isEmpty())
        {
            EXPECT_GE (drawn.getX(), 10) << width;
            EXPECT_LE (drawn.getRight(), 10 + w) << width;
        }
        // However narrow the row, its fill must still cover the full width.
        EXPECT_EQ (narrow.countOf (juce::Colours::magenta), 0) << width;
    }
}

TEST_F (BatchQcWorkspaceListTest, BadgeIsAChipOneAndAHalfPixelsInWithItsWordCentred)
{
    const juce::Colour background { 0xff0a0a0a };
    // The badge is painted on its own, so setting its text is enough to choose both the word and
    // the colour of the chip.
    auto& badge = ws->verdictBadge;
    badge.text = "ATTENTION";
    ImageProbe shot (paintOver (badge, 128, 25, background), currentTestName() + "-attention");
    const auto fill = tinted (background, attentionInk);
    // The image is 128 × 25, so the last column is 127 and the last row 24. One pixel further in,
    // the outline is expected at 1 and 126 across, and at 1 and 23 down.
    for (const auto& [x, y] : { std::pair { 0, 12 }, std::pair { 64, 0 }, std::pair { 127, 12 }, std::pair { 64, 24 } })
        EXPECT_TRUE (shot.pixelIs (x, y, background)) << "the 1 px margin at " << x << ", " << y;
    // The outline's stroke lies on the fill's first pixel inside.
    for (const auto& [x, y] : { std::pair { 1, 12 }, std::pair { 64, 1 }, std::pair { 126, 12 }, std::pair { 64, 23 } })
        EXPECT_TRUE (shot.pixelIs (x, y, attentionInk, 3)) << "the outline at " << x << ", " << y;
    for (const auto& [x, y] : { std::pair { 3, 12 }, std::pair { 10, 4 }, std::pair { 120, 20 } })
        EXPECT_TRUE (shot.pixelIs (x, y, fill, 2)) << "the fill at " << x << ", " << y;
    // The corners are rounded: the outermost corner pixel of the fill stays nearly background.
    EXPECT_TRUE (shot.pixelIs (1, 1, background, 40));
    const auto word = shot.boundsOf (attentionInk, 60, { 3, 3, 122, 19 });
    // An empty rectangle has no useful centre, so the test stops here instead of comparing one.
    ASSERT_FALSE (word.isEmpty());
    EXPECT_NEAR (word.getCentreX(), 64, 2);
    EXPECT_NEAR (word.getCentreY(), 12, 2);
    shot.save();

    // A word too long for the badge is cut inside the chip, its outline left whole.
    badge.text = "SCAN ERROR";
    ImageProbe cut (paintOver (badge, 40, 25, background), currentTestName() + "-cut");
    // This verdict is drawn in the quiet ink, so outline and tint are both derived from that.
    const auto cutFill = tinted (background, quietInk);
    EXPECT_FALSE (cut.boundsOfAllBut (cutFill, 12, { 3, 3, 34, 19 }).isEmpty()) << "some of the word";
    for (int y = 5; y < 20; ++y) // between the rounded corners
    {
        EXPECT_TRUE (cut.pixelIs (1, y, quietInk, 3)) << "the outline's left side";
        EXPECT_TRUE (cut.pixelIs (38, y, quietInk, 3)) << "the outline's right side";
        EXPECT_TRUE (cut.pixelIs (39, y, background)) << "the margin";
    }
    cut.save();

    // Nothing at all when the badge has no room.
    badge.text = "PASS";
    // The 1 px margins on the left and right use up a width of 2, so all 50 pixels must keep the
    // magenta.
    ImageProbe empty (paintOver (badge, 2, 25, juce::Colours::magenta));
    EXPECT_EQ (empty.countOf (juce::Colours::magenta), 2 * 25);
}

//==============================================================================
TEST_F (BatchQcWorkspaceListTest, FindingRowClickSeeksAtOnceAndMarksTheFinding)
{
    const auto file = addTrack ("Master.wav", "REVIEW");
    CallbackRecorder recorder (*ws);
    // Lays out the list, without which clickRow finds no row component.
    ws->setSize (1360, 900);
    pick (0);
    ASSERT_TRUE (ws->findingList.isVisible());
    // Drops whatever choosing the track reported, so the comparison below sees the calls of the
    // click alone.
    recorder.calls.clear();

    clickRow (1);
    // There is no runLoop between the click and these checks: a finding must be sought within the
    // click itself. The recorder must hold exactly one call, with the time to three decimals.
    EXPECT_EQ (ws->timeline.selectedSeconds, 12.345);
    EXPECT_EQ (ws->playheadSeconds, 12.345);
    EXPECT_EQ (recorder.calls, std::vector<std::string> { CallbackRecorder::named ("setAuditionCursor", file) + " 12.345" });
    EXPECT_EQ (ws->findingList.getSelectedRow(), 1);
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 2);
}

TEST_F (BatchQcWorkspaceListTest, OverviewRowClickIsTakenUpByTheMessageLoop)
{
    addTrack ("A.wav", "PASS");
    addTrack ("B.wav", "REVIEW");
    CallbackRecorder recorder (*ws);
    ws->setSize (1360, 900);
    ASSERT_TRUE (ws->findingList.isVisible());

    clickRow (1);
    // Id 1 is still the overview. The click has been noted, but neither the selector nor the
    // callbacks may move until messages are delivered.
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 1) << "not inside the list's own click";
    EXPECT_TRUE (recorder.calls.empty());
    runLoop (50);
    // Row 1 is track index 1, which is id 3 in the selector but 1 in the callback.
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 3);
    ASSERT_FALSE (recorder.calls.empty());
    EXPECT_EQ (recorder.calls.back(), "onTrackFocusChanged 1");
}

TEST_F (BatchQcWorkspaceListTest, PostedClickArrivingLateDoesNothing)
{
    addTrack ("A.wav", "PASS");
    addTrack ("B.wav", "REVIEW");
    ws->setSize (1360, 900);

    // Another track is chosen before the click arrives.
    clickRow (0);
    // The click on row 0 is still waiting when track 1 is chosen. If it were obeyed late, the
    // selector would end at id 2 instead of 3.
    pick (1);
    runLoop (50);
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 3);

    // The workspace goes before the click arrives.
    ws->trackSelector.setSelectedId (1, juce::sendNotificationSync);
    clickRow (0);
    // The click is still queued when the workspace is destroyed, so its handler must notice that
    // the workspace is gone before using it.
    ws.reset();
    runLoop (50);
    SUCCEED() << "the late click found no workspace";
}

TEST_F (BatchQcWorkspaceListTest, ReturnActivatesTheSelectedRowAndNavigationOnlyMoves)
{
    const auto a = addTrack ("A.wav", "PASS");
    addTrack ("B.wav", "REVIEW");
    CallbackRecorder recorder (*ws);
    ws->setSize (1360, 900);
    const juce::KeyPress returnKey (juce::KeyPress::returnKey), downKey (juce::KeyPress::downKey);

    // No selected row: Return does nothing.
    ASSERT_EQ (ws->findingList.getSelectedRow(), -1);
    // Covers both ways in: the key as the list receives it, and the callback called directly with
    // row −1.
    ws->findingList.keyPressed (returnKey);
    ws->returnKeyPressed (-1);
    runLoop (20);
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 1);

    // Arrows move the selection without showing a track.
    ws->findingList.keyPressed (downKey);
    // The first press goes from no selection to row 0, the second to row 1.
    ws->findingList.keyPressed (downKey);
    EXPECT_EQ (ws->findingList.getSelectedRow(), 1);
    runLoop (20);
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 1);
    EXPECT_TRUE (recorder.calls.empty());

    // Return shows the selected track at once.
    ws->findingList.keyPressed (returnKey);
    // Checked without running the loop: unlike a mouse click on an overview row, Return switches
    // the track before keyPressed returns.
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 3);

    // In a track view arrows move over the findings without seeking; Return seeks.
    pick (0);
    recorder.calls.clear();
    ws->findingList.keyPressed (downKey);
    // Row 1 was selected in the overview. Landing on row 0 shows that changing the view cleared
    // the selection, because a move down from row 1 of two would have stayed at 1.
    EXPECT_EQ (ws->findingList.getSelectedRow(), 0);
    EXPECT_TRUE (recorder.calls.empty());
    // −1 is the value while no time has been chosen.
    EXPECT_EQ (ws->timeline.selectedSeconds, -1.0);
    ws->findingList.keyPressed (returnKey);
    EXPECT_EQ (ws->timeline.selectedSeconds, 3.5);
    EXPECT_EQ (recorder.calls, std::vector<std::string> { CallbackRecorder::named ("setAuditionCursor", a) + " 3.500" });

    // Rows that are not there do nothing.
    recorder.calls.clear();
    // Both views have two rows here, so 2 is the first index past the end in the findings and,
    // further down, in the overview.
    for (const int row : { -1, 2, 99 })
        ws->returnKeyPressed (row);
    EXPECT_EQ (ws->timeline.selectedSeconds, 3.5);
    EXPECT_TRUE (recorder.calls.empty());
    ws->trackSelector.setSelectedId (1, juce::sendNotificationSync);
    for (const int row : { -1, 2, 99 })
        ws->returnKeyPressed (row);
    EXPECT_EQ (ws->trackSelector.getSelectedId(), 1);
}

//==============================================================================
TEST_F (BatchQcWorkspaceListTest, ChosenFindingMovesThePlayheadAndStaysShown)
{
    const auto file = addTrack ("Master.wav", "REVIEW");
    CallbackRecorder recorder (*ws);
    pick (0);
    recorder.calls.clear();

    // Finding ids are the index plus 1, not plus 2 as for tracks, because this selector has no
    // overview entry: id 2 is the marker at 12.345 s.
    ws->findingSelector.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (ws->timeline.selectedSeconds, 12.345);
    EXPECT_EQ (ws->playheadSeconds, 12.345);
    EXPECT_EQ (recorder.calls, std::vector<std::string> { CallbackRecorder::named ("setAuditionCursor", file) + " 12.345" });
    EXPECT_EQ (ws->findingSelector.getSelectedId(), 2);
    EXPECT_EQ (ws->findingSelector.getText(), "12.345 s   Highest true peak");

    // The transport's own refresh leaves the choice alone.
    ws->updateTransport();
    EXPECT_EQ (ws->findingSelector.getSelectedId(), 2);

    // Clearing the choice moves nothing.
    recorder.calls.clear();
    // Id 0 clears a juce::ComboBox. The notification still arrives, and must not be taken for a
    // finding: the selected time stays and no callback goes out.
    ws->findingSelector.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (ws->timeline.selectedSeconds, 12.345);
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (BatchQcWorkspaceListTest, CreditAndReferenceChangesSaveOnlyOutsideAScan)
{
    addTrack ("Master.wav", "PASS");
    ASSERT_TRUE (batchFile.deleteFile());

    struct Change { const char* what; bool scanning; bool saves; };
    const Change changes[] = {
        { "credit", false, true }, { "credit", true, false }, { "reference", false, true }, { "reference", true, false },
    };
    // Doubles as the selector id and as the number in the credit text, and rises with each case so
    // that each one is a real change. The reference cases use ids 4 and 5; id 1 is left out
    // because it has no guidelines page.
    int reference = 2;
    for (const auto& c : changes)
    {
        SCOPED_TRACE (juce::String (c.what) + (c.scanning ? " while scanning" : ""));
        // Removed before each change, so a file found afterwards was written by this case.
        batchFile.deleteFile();
        // A running scan timer is what makes the workspace count as scanning. At 60 s it does not
        // come due during the test, so no scan step runs.
        if (c.scanning)
            ws->startTimer (BatchQcWorkspace::scanTimer, 60000);
        if (juce::String (c.what) == "credit")
        {
            ws->creditEditor.setText ("Mastered by Ilse " + juce::String (reference), true);
            runLoop (50); // the editor reports the edit through the message loop
        }
        else
        {
            ws->referenceSelector.setSelectedId (reference, juce::sendNotificationSync);
            EXPECT_TRUE (ws->guidelinesButton.isEnabled());
            // The report must follow the reference at once, also during a scan; what the scan
            // holds back is the saving.
            EXPECT_EQ (ws->reportEditor.getText(), ws->overview (false, false));
            EXPECT_TRUE (ws->reportEditor.getText().contains ("DELIVERY REFERENCE"));
        }
        ws->stopTimer (BatchQcWorkspace::scanTimer);
        // Pending file work has to finish before the check, or a save still under way would look
        // like none.
        EXPECT_TRUE (filesSettled (*ws));
        EXPECT_EQ (batchFile.existsAsFile(), c.saves);
        ++reference;
    }

    // Back to "General QC": the guidelines have no page.
    ws->referenceSelector.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (ws->guidelinesButton.isEnabled());
}

TEST_F (BatchQcWorkspaceListTest, ConstructionAndDestructionWriteNothing)
{
    addTrack ("Master.wav", "PASS");
    ws->creditEditor.setText ("Mastered by Ilse", true);
    runLoop (50);
    ws.reset();
    // Taken once the first workspace is gone, so its own saves are already part of the state that
    // must not change.
    const auto stored = FileIdentity::read (batchFile);
    ASSERT_TRUE (batchFile.existsAsFile());

    // A rewrite would now carry a later modification time.
    juce::Thread::sleep (20);
    ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
    runLoop (50);
    EXPECT_TRUE (filesSettled (*ws));
    // Shows that the second workspace really loaded the file; otherwise an unchanged file would
    // prove little.
    EXPECT_EQ (ws->creditEditor.getText(), "Mastered by Ilse");
    ws.reset();
    // Gives anything posted during destruction the chance to write before the file is compared.
    runLoop (50);
    EXPECT_EQ (FileIdentity::read (batchFile).modifiedMs, stored.modifiedMs);
    EXPECT_EQ (FileIdentity::read (batchFile).sizeBytes, stored.sizeBytes);
}

} // namespace
} // namespace BatchQcWorkspaceListTests
