/*
 * Pins where the workspace puts its controls in four views and at many sizes, without a window or
 * sound. show() picks the overview or a track, forces the transport controls on or off and lays
 * out the body; the tests then read visibility and bounds back. One test compares against fixed
 * rectangles, others check the limits where the layout changes and sweep sizes for rules that hold
 * throughout, and the last paints the views. show() adds its tracks to whatever the workspace
 * already holds, so a view with tracks needs a fresh workspace for each call.
 */
#include "BatchQcTestSupport.h"

#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace BatchQcWorkspaceLayoutTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Area = juce::Rectangle<int>;

    // The first two are both the overview and differ only in whether fill() has added tracks. The
    // last two are the two tracks that fill() adds.
    enum class Face
    {
        emptyOverview,
        overviewWithTracks,
        trackWithoutWave,
        trackWithWave
    };

    /** Which of the transport row's controls are shown beside the finding selector, and
        whether "Add to A/B" is offered. */
    struct Extras
    {
        // Tests fill this by position, so the order of the fields matters: { false, false, true,
        // false, false } is AAC Check alone. The first four take effect only for a track with wave
        // data.
        bool play = true;
        bool timeLabel = true;
        bool aacCheck = false;
        bool aacBar = false;
        bool addToSlot = false;
    };

    struct BatchQcWorkspaceLayoutTest : ::testing::Test
    {
        // No engine and no batch file: nothing plays and nothing is saved.
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());

        // Adds two tracks in a fixed order, which gives them fixed selector ids: 1 is the
        // overview, 2 is A.wav and 3 is B.txt. Only A.wav gets wave data, and that is what
        // separates the two track views.
        void fill()
        {
            ws->addEntry (juce::File ("/masters/A.wav"), "REVIEW", "TRUE PEAK   REVIEW   -0.42 dBTP");
            // Adding another entry may move the stored ones, so this reference must not be used
            // after the next addEntry.
            auto& a = ws->entries.back();
            a.seconds = 20.0;
            a.rate = 48000.0;
            a.wave.assign (768, { -0.5f, 0.5f });
            a.markers = { { 3.5, "Near full scale" }, { 12.345, "Highest true peak" } };
            ws->addEntry (juce::File ("/masters/B.txt"), "SKIPPED", "Not an audio file.");
        }

        /** Shows `face` at `width` × `height`, with the transport row's controls as `extras`
            says (set after showSelection, which leaves the AAC controls to their own logic). */
        void show (Face face, int width, int height, Extras extras = {})
        {
            if (face != Face::emptyOverview)
                fill();
            // Both callbacks are set and the slot is reported free, which is what makes the add
            // button appear for a track. This comes before the selection, so that showSelection
            // already finds them.
            if (extras.addToSlot)
            {
                ws->getComparisonSlot = [] (int, const juce::File&) { return BatchQcWorkspace::ComparisonSlot::free; };
                ws->loadIntoSlot = [] (int, const juce::File&) {};
            }
            const int id = face == Face::trackWithWave ? 2 : face == Face::trackWithoutWave ? 3 : 1;
            // A selector that is already on this id sends no change, so the view is refreshed by a
            // direct call as well.
            ws->trackSelector.setSelectedId (id, juce::sendNotificationSync);
            ws->showSelection();
            if (face == Face::trackWithWave)
            {
                ws->playButton.setVisible (extras.play);
                ws->timeLabel.setVisible (extras.timeLabel);
                ws->aacCheckButton.setVisible (extras.aacCheck);
                ws->aacSourceBar.setVisible (extras.aacBar);
            }
            // setSize lays out only if the size really changes, and showing or hiding a control
            // does not move its neighbours. The direct call to resized makes the positions fit the
            // flags set above.
            ws->setSize (width, height);
            ws->body.resized();
        }

        // Names the controls for the tables and the failure messages. The pointers belong to the
        // workspace held at the time of the call, so the map has to be fetched again once ws is
        // replaced.
        std::map<std::string, juce::Component*> controls() const
        {
            auto& w = *ws;
            return {
                { "aacCheck", &w.aacCheckButton }, { "aacBar", &w.aacSourceBar }, { "track", &w.trackSelector },
                { "findingSelector", &w.findingSelector }, { "reference", &w.referenceSelector },
                { "guidelines", &w.guidelinesButton }, { "back", &w.backButton }, { "add", &w.addToSlotButton },
                { "timeline", &w.timeline }, { "play", &w.playButton }, { "time", &w.timeLabel },
                { "report", &w.reportEditor }, { "credit", &w.creditEditor }, { "cancel", &w.cancelScanButton },
                { "savePdf", &w.savePdfButton }, { "choose", &w.chooseFolderButton }, { "clear", &w.clearBatchButton },
                { "status", &w.statusLabel }, { "creditLabel", &w.creditLabel }, { "heading", &w.listHeading },
                { "hint", &w.listHint }, { "title", &w.trackTitle }, { "summary", &w.trackSummary },
                { "list", &w.findingList }, { "badge", &w.verdictBadge },
            };
        }

        // isVisible is the control's own flag, so no window is needed, and a control squeezed to
        // nothing is still listed. Bounds are relative to the parent, so comparing them with each
        // other relies on a common parent.
        std::vector<std::pair<std::string, Area>> visibleBounds() const
        {
            std::vector<std::pair<std::string, Area>> shown;
            for (const auto& [name, control] : controls())
                if (control->isVisible())
                    shown.push_back ({ name, control->getBounds() });
            return shown;
        }
    };

    // A control that must be visible with exactly these bounds. The name has to be a key of
    // controls(), because the lookup with at() throws on an unknown one and a misspelt name cannot
    // pass.
    struct Placed
    {
        const char* control;
        Area bounds;
    };

    // One view at one size. A control in neither list is not checked, so a case can keep to what
    // it is about.
    struct LayoutCase
    {
        const char* name;
        Face face;
        int width, height;
        Extras extras;
        std::vector<Placed> placed;
        std::vector<const char*> hidden;
    };
}

//==============================================================================
// Expected rectangles worked out by hand from the table of sizes: a 14 px margin, rows of
// 32 and 34, slots inset by 3 px, labels not inset.
TEST_F (BatchQcWorkspaceLayoutTest, ControlsSitWhereTheTableOfSizesPutsThem)
{
    // With none of its controls shown the transport row gives up its 34 px: the list heading and
    // the report start at 239, right below the timeline, instead of at 273.
    const Extras externalTransport { false, false, false, false, false };
    // The row is filled from the left with slots of 75, 130, 108 and 126 px. At 877 px that
    // reaches from 14 to 453, and the finding selector gets the rest up to 863: 410 px, or 404
    // after the inset.
    const Extras fullTransport { true, true, true, true, true };
    // At 1360 px the inner area runs from 14 to 1346. Save PDF has the slot from 1231 to 1346, and
    // 3 px off each side give x 1234 and width 109. Clear, Cancel and Choose follow leftwards with
    // slots of 108, 110 and 115 px, which leaves 14 to 898 for the track selector. At 400 px the
    // same order leaves Choose 39 px of its 115 and the selector none: it stays visible with width
    // 0.
    const LayoutCase cases[] = {
        { "overview without tracks", Face::emptyOverview, 1360, 900, {},
          { { "savePdf", { 1234, 17, 109, 26 } }, { "clear", { 1126, 17, 102, 26 } }, { "cancel", { 1016, 17, 104, 26 } },
            { "choose", { 901, 17, 109, 26 } }, { "track", { 17, 17, 878, 26 } },
            { "reference", { 17, 49, 234, 28 } }, { "guidelines", { 257, 49, 124, 28 } },
            { "credit", { 1104, 49, 239, 28 } }, { "creditLabel", { 1019, 46, 82, 34 } }, { "status", { 388, 46, 627, 34 } },
            { "report", { 14, 80, 1332, 806 } } },
          { "heading", "hint", "list", "badge", "back", "add", "title", "summary", "timeline" } },
        { "overview squeezed to 400 px", Face::emptyOverview, 400, 300, {},
          { { "savePdf", { 274, 17, 109, 26 } }, { "clear", { 166, 17, 102, 26 } }, { "cancel", { 56, 17, 104, 26 } },
            { "choose", { 17, 17, 33, 26 } }, { "track", { 17, 17, 0, 26 } },
            { "reference", { 17, 49, 234, 28 } }, { "guidelines", { 257, 49, 124, 28 } },
            { "credit", { 387, 49, 0, 28 } }, { "creditLabel", { 384, 46, 0, 34 } }, { "status", { 388, 46, 0, 34 } },
            { "report", { 14, 80, 372, 206 } } },
          {} },
        { "overview with tracks", Face::overviewWithTracks, 1360, 900, {},
          { { "report", { 14, 80, 1332, 122 } }, { "heading", { 14, 202, 1332, 23 } }, { "hint", { 14, 225, 1332, 20 } },
            { "list", { 14, 245, 1332, 641 } }, { "track", { 17, 17, 878, 26 } } },
          { "badge", "back", "title", "summary", "timeline", "findingSelector" } },
        { "track without wave data", Face::trackWithoutWave, 1360, 900, {},
          { { "back", { 17, 17, 128, 26 } }, { "track", { 151, 17, 1192, 26 } }, { "badge", { 1218, 82, 128, 25 } },
            { "title", { 14, 80, 1204, 29 } }, { "summary", { 14, 109, 1332, 25 } }, { "report", { 14, 134, 1332, 752 } } },
          { "timeline", "findingSelector", "heading", "hint", "list", "add", "savePdf", "clear", "cancel", "choose",
            "play", "time" } },
        { "narrow track at 877 px", Face::trackWithWave, 877, 700, fullTransport,
          { { "back", { 17, 17, 128, 26 } }, { "add", { 736, 17, 124, 26 } }, { "track", { 151, 17, 579, 26 } },
            { "credit", { 621, 49, 239, 28 } }, { "creditLabel", { 536, 46, 82, 34 } }, { "status", { 388, 46, 144, 34 } },
            { "badge", { 735, 82, 128, 25 } }, { "title", { 14, 80, 721, 29 } }, { "summary", { 14, 109, 849, 25 } },
            { "timeline", { 14, 134, 849, 105 } }, { "play", { 17, 242, 69, 28 } }, { "time", { 89, 239, 130, 34 } },
            { "aacCheck", { 222, 242, 102, 28 } }, { "aacBar", { 330, 242, 120, 28 } },
            { "findingSelector", { 456, 242, 404, 28 } }, { "report", { 14, 273, 849, 413 } } },
          { "heading", "hint", "list" } },
        { "wide track at 878 px", Face::trackWithWave, 878, 700, fullTransport,
          { { "add", { 737, 17, 124, 26 } }, { "track", { 151, 17, 580, 26 } }, { "badge", { 736, 82, 128, 25 } },
            { "play", { 17, 242, 69, 28 } }, { "time", { 89, 239, 130, 34 } }, { "aacCheck", { 222, 242, 102, 28 } },
            { "aacBar", { 330, 242, 120, 28 } }, { "heading", { 579, 273, 285, 22 } }, { "hint", { 579, 295, 285, 20 } },
            { "list", { 579, 315, 285, 371 } }, { "report", { 14, 273, 555, 413 } } },
          { "findingSelector" } },
        { "wide track at 882 px", Face::trackWithWave, 882, 700, {},
          { { "list", { 583, 315, 285, 371 } }, { "report", { 14, 273, 559, 413 } } }, { "findingSelector" } },
        { "wide track at 883 px", Face::trackWithWave, 883, 700, {},
          { { "list", { 584, 315, 285, 371 } }, { "report", { 14, 273, 560, 413 } } }, {} },
        { "wide track at 886 px", Face::trackWithWave, 886, 700, {},
          { { "list", { 586, 315, 286, 371 } }, { "report", { 14, 273, 562, 413 } } }, {} },
        { "wide track at 1000 px", Face::trackWithWave, 1000, 700, {},
          { { "list", { 662, 315, 324, 371 } }, { "report", { 14, 273, 638, 413 } } }, {} },
        { "wide track at 1360 px", Face::trackWithWave, 1360, 900, {},
          { { "play", { 17, 242, 69, 28 } }, { "time", { 89, 239, 130, 34 } }, { "heading", { 951, 273, 395, 22 } },
            { "hint", { 951, 295, 395, 20 } }, { "list", { 951, 315, 395, 571 } }, { "report", { 14, 273, 927, 613 } } },
          { "findingSelector", "aacCheck", "aacBar", "add" } },
        { "wide track with an empty transport row", Face::trackWithWave, 1360, 900, externalTransport,
          { { "timeline", { 14, 134, 1332, 105 } }, { "heading", { 951, 239, 395, 22 } }, { "report", { 14, 239, 927, 647 } } },
          { "play", "time", "findingSelector" } },
        { "wide track with only AAC Check", Face::trackWithWave, 1360, 900, { false, false, true, false, false },
          { { "aacCheck", { 17, 242, 102, 28 } }, { "heading", { 951, 273, 395, 22 } } }, { "play", "time" } },
        { "narrow track with the AAC bar and the selector", Face::trackWithWave, 877, 700, { false, false, false, true, false },
          { { "aacBar", { 17, 242, 120, 28 } }, { "findingSelector", { 143, 242, 717, 28 } }, { "report", { 14, 273, 849, 413 } } },
          { "play", "time", "aacCheck", "list" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Tracks left from the case before would turn an empty overview into one with tracks.
        ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
        show (c.face, c.width, c.height, c.extras);
        auto named = controls();
        // The expected rectangles are in the body's coordinates, so the body has to cover the
        // whole workspace.
        EXPECT_EQ (ws->body.getBounds(), Area (0, 0, c.width, c.height));
        for (const auto& p : c.placed)
        {
            SCOPED_TRACE (p.control);
            EXPECT_TRUE (named.at (p.control)->isVisible());
            EXPECT_EQ (named.at (p.control)->getBounds(), p.bounds);
        }
        for (const auto* hidden : c.hidden)
            EXPECT_FALSE (named.at (hidden)->isVisible()) << hidden;
    }
}

TEST_F (BatchQcWorkspaceLayoutTest, ListColumnAppearsOnlyForATrackWithWaveDataFrom878Pixels)
{
    // The list stands for its heading, hint and rows together; the selector takes its place in a
    // narrow track view. The overview with tracks shows the list even at 600 px, so the width
    // limit concerns track views only.
    struct Row { Face face; int width; bool list; bool selector; };
    // 877 and 878 lie on either side of the limit: without the two margins they leave 849 and 850
    // px.
    const Row rows[] = {
        { Face::trackWithWave, 600, false, true },   { Face::trackWithWave, 877, false, true },
        { Face::trackWithWave, 878, true, false },   { Face::trackWithWave, 1800, true, false },
        { Face::trackWithoutWave, 1360, false, false }, { Face::emptyOverview, 1360, false, false },
        { Face::overviewWithTracks, 600, true, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.width);
        ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
        show (r.face, r.width, 700);
        for (auto* listPart : std::initializer_list<juce::Component*> { &ws->listHeading, &ws->listHint, &ws->findingList })
            EXPECT_EQ (listPart->isVisible(), r.list);
        EXPECT_EQ (ws->findingSelector.isVisible(), r.selector);
    }

    // Widening and narrowing the same track view moves the findings between the two.
    ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
    show (Face::trackWithWave, 877, 700);
    // show() is not called again between the sizes, so the switch has to come from the layout
    // itself and not from selecting a track.
    ws->setSize (1200, 700);
    EXPECT_TRUE (ws->findingList.isVisible());
    EXPECT_FALSE (ws->findingSelector.isVisible());
    ws->setSize (700, 700);
    EXPECT_FALSE (ws->findingList.isVisible());
    EXPECT_TRUE (ws->findingSelector.isVisible());
}

TEST_F (BatchQcWorkspaceLayoutTest, HeightUnder28GivesEveryControlNoHeight)
{
    // The margins take 14 px above and 14 px below, so under 28 px nothing is left between them in
    // any of the views.
    for (const auto face : { Face::emptyOverview, Face::overviewWithTracks, Face::trackWithoutWave, Face::trackWithWave })
        for (const int height : { 0, 1, 20, 27 })
        {
            ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
            // All extras are on, so that as many controls as possible are visible and get checked.
            show (face, 1360, height, { true, true, true, true, true });
            for (const auto& [name, bounds] : visibleBounds())
                EXPECT_EQ (bounds.getHeight(), 0) << name << " at height " << height;
        }

    // From 28 px on the button row has room again.
    show (Face::emptyOverview, 1360, 35);
    // 35 px less the margins leave 7 for the button row, and the inset of 3 px above and below
    // leaves 1.
    EXPECT_EQ (ws->trackSelector.getHeight(), 1);
}

// Every visible control with any area lies inside the 14 px margin, and no two overlap.
// The framework clamps a negative size to 0, so a wrong sum would show as a control pushed
// out of the inner area or over its neighbour.
TEST_F (BatchQcWorkspaceLayoutTest, SweepOfSizesKeepsEveryControlInsideAndApart)
{
    std::vector<int> widths, heights;
    // The steps alone give 87 widths and 74 heights. With the edges added below, each view is laid
    // out at 101 times 83 sizes, which is 8383.
    for (int w = 0; w <= 2000; w += 23)
        widths.push_back (w);
    for (int h = 0; h <= 1400; h += 19)
        heights.push_back (h);
    // Sizes where a sum changes its course. 28 is the two margins and 35 gives the first pixel
    // inside an inset slot. The expected list columns fit a third of the inner width, held between
    // 285 and 395: 883 gives 855 / 3 = 285 and 1213 gives 1185 / 3 = 395. 2000 is added because
    // the steps end at 1978.
    for (const int edge : { 27, 28, 29, 34, 35, 41, 300, 877, 878, 882, 883, 884, 1213, 2000 })
        widths.push_back (edge);
    // 60 is the margins plus the button row of 32, and 94 adds the row of 34, so 95 leaves the
    // first pixel below both. In a track view the title's 29 px are complete at 123. The steps end
    // at 1387, hence 1400.
    for (const int edge : { 27, 28, 29, 60, 66, 94, 95, 123, 1400 })
        heights.push_back (edge);

    for (const auto face : { Face::emptyOverview, Face::overviewWithTracks, Face::trackWithoutWave, Face::trackWithWave })
    {
        ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
        // Called once for each view, as a second call would add the tracks again. The size does
        // not matter, since the loops below set their own.
        show (face, 100, 100, { true, true, true, true, true });
        for (const int width : widths)
            for (const int height : heights)
            {
                // Resizes the body directly, which keeps the selection and the forced transport
                // controls. The call to resized covers a size equal to the one before.
                ws->body.setSize (width, height);
                ws->body.resized();
                // Under 28 px in either direction this area is empty and can contain no control
                // with any area, so there each control must have shrunk to nothing.
                const Area inner = Area (width, height).reduced (14);
                const auto shown = visibleBounds();
                for (size_t i = 0; i < shown.size(); ++i)
                {
                    const auto& [name, bounds] = shown[i];
                    // ASSERT, so that the first bad size ends the test instead of repeating the
                    // failure over thousands of sizes.
                    ASSERT_TRUE (bounds.getWidth() >= 0 && bounds.getHeight() >= 0) << name;
                    // A control without area covers nothing and may start outside the margin: at
                    // 400 px the credit field sits at x 387 with width 0, while the inner area
                    // ends at 386.
                    if (bounds.isEmpty())
                        continue;
                    ASSERT_TRUE (inner.contains (bounds))
                        << name << " " << bounds.toString() << " outside " << inner.toString() << " at " << width << "x" << height;
                    // Starts after i, so each pair is compared once and no control with itself.
                    for (size_t j = i + 1; j < shown.size(); ++j)
                        ASSERT_FALSE (shown[j].second.intersects (bounds))
                            << name << " " << bounds.toString() << " overlaps " << shown[j].first << " "
                            << shown[j].second.toString() << " at " << width << "x" << height;
                }
            }
    }
}

// The overview at the window's usual size and a track view narrow and wide, to look at.
TEST_F (BatchQcWorkspaceLayoutTest, FacesPaintedForALook)
{
    // The suffix keeps the three pictures of this test apart by name.
    struct Shot { Face face; int width; int height; const char* suffix; };
    // 760 px is below the limit of 878 and shows the finding selector; 1360 px is above it and
    // shows the list column.
    for (const auto& shot : { Shot { Face::overviewWithTracks, 1360, 900, "-overview" },
                              Shot { Face::trackWithWave, 760, 700, "-track-narrow" },
                              Shot { Face::trackWithWave, 1360, 900, "-track-wide" } })
    {
        ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
        show (shot.face, shot.width, shot.height, { true, true, false, false, true });
        // Magenta lies under the workspace, so a magenta pixel in the result is one that nothing
        // has painted.
        ImageProbe image (paintOver (*ws, shot.width, shot.height, juce::Colours::magenta), currentTestName() + shot.suffix);
        EXPECT_EQ (image.countOf (juce::Colours::magenta), 0);
        // The report editor's field is drawn where the layout put it.
        const auto report = ws->reportEditor.getBounds();
        // 20 px inside the lower right corner, so a field drawn that much too short or too narrow
        // would show another colour here.
        EXPECT_TRUE (image.pixelIs (report.getRight() - 20, report.getBottom() - 20, juce::Colour (0xff101010), 1));
        // The margin stays the workspace's background.
        EXPECT_TRUE (image.pixelIs (6, shot.height - 6, juce::Colour (0xff0a0a0a)));
        // The checks above are EXPECTs, so the picture is saved even when one of them fails and
        // can be looked at.
        image.save();
    }
}

} // namespace
} // namespace BatchQcWorkspaceLayoutTests
