// Where the editor puts its children at the default, largest and odd sizes, with and
// without a logo, and what it paints under and over them: the margin, the drop highlight
// and the solo frame.
#include "EditorTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"

namespace QuillfenAudioProcessorEditorLayoutTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Bounds = juce::Rectangle<int>;

    struct Placement
    {
        const char* child;
        juce::Component QuillfenAudioProcessorEditor::* member;
        Bounds expected;
    };
}

// The numbers add up from the 1360 x 900 window inwards. A 14 px margin leaves 1332 x 872; the 66
// px meter column and a 10 px gap leave 1256 for the surface. The modules and their two gaps fill
// the same width: 519 + 10 + 272 + 10 + 445 = 1256.
TEST (QuillfenAudioProcessorEditorLayout, DefaultSizeMatchesTheLayoutTable)
{
    EditorFixture f;
    auto& e = *f.editor;
    // The 105 px width expected of the logo button depends on the logo having loaded; without one
    // the button is 0 px wide.
    ASSERT_TRUE (e.brandHeader.logo.isValid());
    EXPECT_EQ (e.brandHeader.getBounds(), Bounds (14, 14, 1332, 40));
    EXPECT_EQ (e.logoButton.getBounds(), Bounds (14, 14, 105, 40));
    // The badge ends 14 px before the header's right edge (1182 + 150 = 1332, against 1346) and is
    // centred in its height: 14 + (40 - 22) / 2 = 23.
    EXPECT_EQ (e.updateBadge.getBounds(), Bounds (1182, 23, 150, 22));
    EXPECT_EQ (e.statusBar.getBounds(), Bounds (14, 60, 1332, 34));
    EXPECT_EQ (e.meterColumn.getBounds(), Bounds (1280, 104, 66, 782));
    EXPECT_EQ (e.analysisSurface.getBounds(), Bounds (14, 346, 1256, 540));
    EXPECT_EQ (e.loudnessModule.getBounds(), Bounds (14, 104, 519, 232));
    EXPECT_EQ (e.dynamicsModule.getBounds(), Bounds (543, 104, 272, 232));
    EXPECT_EQ (e.stereoModule.getBounds(), Bounds (825, 104, 445, 232));

    // The overlays and the about card ignore the margin and cover the whole window.
    for (auto* full : std::initializer_list<juce::Component*> { &e.slotLoadOverlay, &e.rateMismatchOverlay, &e.clearRecentOverlay,
                                                                 &e.clearSlotOverlay, &e.saveSessionOverlay,
                                                                 &e.sessionErrorOverlay, &e.aboutCard })
        EXPECT_EQ (full->getBounds(), Bounds (0, 0, 1360, 900));
}

// The extra height goes to the surface and the meter column, while the module strip keeps its 232
// px, so the surface still starts at 346 and is 1600 - 14 - 346 = 1240 high.
TEST (QuillfenAudioProcessorEditorLayout, LargestSizeStretchesTheSurfaceAndModules)
{
    EditorFixture f;
    auto& e = *f.editor;
    // setSize() runs resized() before it returns, so the bounds can be read straight away.
    e.setSize (2400, 1600);
    EXPECT_EQ (e.analysisSurface.getBounds(), Bounds (14, 346, 2296, 1240));
    EXPECT_EQ (e.loudnessModule.getWidth(), 956);
    EXPECT_EQ (e.dynamicsModule.getWidth(), 501);
    EXPECT_EQ (e.stereoModule.getWidth(), 819);
    EXPECT_EQ (e.meterColumn.getBounds(), Bounds (2320, 104, 66, 1482));
    EXPECT_EQ (e.updateBadge.getBounds(), Bounds (2222, 23, 150, 22));
    EXPECT_EQ (e.aboutCard.getBounds(), Bounds (0, 0, 2400, 1600));
}

// The expected widths fit shares of 42, 22 and 36 percent of the strip less its gaps. For 1269
// that is 1249 px: 524.58, 274.78 and 449.64 round to 1250 in sum, so the widest drops from 525 to
// 524. For 700 it is 680 px: the middle module stays at 200 instead of about 150, and the outer
// two shrink to 240 each.
TEST (QuillfenAudioProcessorEditorLayout, ModuleWidthsShareTheStripAndTheLargestGivesWayFirst)
{
    struct Case { int strip; std::array<int, 3> widths; };
    for (const auto& c : { Case { 1256, { 519, 272, 445 } },
                           Case { 1269, { 524, 275, 450 } },   // rounded to 525, 275, 450: one too many
                           Case { 2296, { 956, 501, 819 } },
                           Case { 700, { 240, 200, 240 } } })   // below the minimums the largest keep giving way, the first of equals first
    {
        SCOPED_TRACE (c.strip);
        const auto widths = QuillfenAudioProcessorEditor::moduleWidths (c.strip);
        EXPECT_EQ (widths, c.widths);
        // The 20 px are the two 10 px gaps. A sum above this would push the last module past the
        // end of the strip.
        EXPECT_LE (widths[0] + widths[1] + widths[2], c.strip - 20);
    }

    EditorFixture f;
    // 13 px more than the default width gives a strip of 1256 + 13 = 1269, the rounding case
    // above, this time through the real layout.
    f.editor->setSize (1373, 900);
    EXPECT_EQ (f.editor->loudnessModule.getWidth(), 524);
    EXPECT_EQ (f.editor->dynamicsModule.getWidth(), 275);
    EXPECT_EQ (f.editor->stereoModule.getWidth(), 450);
    // Both right edges come to 1283: 14 + 524 + 10 + 275 + 10 + 450 for the modules and 14 + 1269
    // for the surface.
    EXPECT_EQ (f.editor->stereoModule.getRight(), f.editor->analysisSurface.getRight());
}

// A low window gets a strip of 178 px instead of 232, and the surface moves up by the difference.
// The test fixes the strip at 651, 652 and 1000 px but not the height at which it switches.
TEST (QuillfenAudioProcessorEditorLayout, ShortEditorGetsTheShortModuleStrip)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.setBounds (0, 0, 1360, 651);   // below the limits, as a host may still lay it out
    EXPECT_EQ (e.loudnessModule.getHeight(), 178);
    // The surface starts 10 px below the short strip, at 292, and still ends 14 px above the
    // bottom edge, which leaves it 345 px.
    EXPECT_EQ (e.analysisSurface.getBounds(), Bounds (14, 104 + 178 + 10, 1256, 651 - 14 - 104 - 178 - 10));
    e.setBounds (0, 0, 1360, 652);
    EXPECT_EQ (e.loudnessModule.getHeight(), 178);
    e.setBounds (0, 0, 1360, 1000);
    EXPECT_EQ (e.loudnessModule.getHeight(), 232);
}

TEST (QuillfenAudioProcessorEditorLayout, WithoutALogoTheLogoButtonIsEmptyAndNothingElseMoves)
{
    EditorFixture f;
    auto& e = *f.editor;
    std::vector<Bounds> before;
    // The bounds are stored in child order and compared by index below, so no child may be added,
    // removed or reordered in between.
    for (auto* child : e.getChildren())
        before.push_back (child->getBounds());

    e.brandHeader.logo = {};
    // The window size has not changed, so JUCE would not lay the editor out again by itself.
    e.resized();
    // The button keeps its place and height and loses its width, so there is nothing left to
    // click.
    EXPECT_EQ (e.logoButton.getBounds(), Bounds (14, 14, 0, 40));
    for (int i = 0; i < e.getNumChildComponents(); ++i)
    {
        if (e.getChildComponent (i) == &e.logoButton)
            continue;
        EXPECT_EQ (e.getChildComponent (i)->getBounds(), before[(size_t) i]) << "child " << i;
    }
}

// The sizes are the two limits, one odd size in between, and an almost full width with almost the
// least height, where rounding and uneven stretching would show.
TEST (QuillfenAudioProcessorEditorLayout, EverySizeWithinTheLimitsKeepsChildrenInsideTheMargin)
{
    EditorFixture f;
    auto& e = *f.editor;
    for (const auto& size : { juce::Point<int> (1360, 900), juce::Point<int> (1777, 1013), juce::Point<int> (2400, 1600),
                              juce::Point<int> (2399, 901) })
    {
        e.setSize (size.x, size.y);
        const Bounds content (14, 14, size.x - 28, size.y - 28);
        for (auto* child : std::initializer_list<juce::Component*> { &e.brandHeader, &e.statusBar, &e.loudnessModule,
                                                                      &e.dynamicsModule, &e.stereoModule, &e.analysisSurface,
                                                                      &e.meterColumn, &e.updateBadge })
            EXPECT_TRUE (content.contains (child->getBounds())) << size.x << " x " << size.y;
        EXPECT_EQ (e.meterColumn.getRight(), size.x - 14);
        EXPECT_EQ (e.analysisSurface.getBottom(), size.y - 14);
        EXPECT_EQ (e.stereoModule.getRight(), e.analysisSurface.getRight());
        // The 10 px gap between surface and meter column is fixed; extra width goes into the
        // surface.
        EXPECT_EQ (e.meterColumn.getX() - e.analysisSurface.getRight(), 10);
    }
}

//==============================================================================
TEST (QuillfenAudioProcessorEditorPaint, MarginIsTheBackgroundColour)
{
    EditorFixture f;
    // White lies under the editor, so a spot it failed to paint would show up as white instead of
    // the background colour.
    ImageProbe shot (paintOver (*f.editor, 1360, 900, juce::Colours::white));
    // Three points lie in the outer margin. The other two lie in the gaps between children: y 57
    // is between the header (ends at 54) and the status bar (starts at 60), and x 1275 is between
    // the surface (ends at 1270) and the meter column (starts at 1280).
    for (const auto& p : { juce::Point<int> (3, 3), juce::Point<int> (1356, 450), juce::Point<int> (680, 896),
                           juce::Point<int> (680, 57), juce::Point<int> (1275, 500) })
        EXPECT_TRUE (shot.pixelIs (p.x, p.y, KestovarGUIPalette::background)) << p.x << ", " << p.y;
    // The editor does not promise JUCE that it covers its whole area, even though it paints these
    // points solidly.
    EXPECT_FALSE (f.editor->isOpaque());
    shot.save();
}

TEST (QuillfenAudioProcessorEditorPaint, DropHighlightFramesTheWindowAndCentresItsBox)
{
    EditorFixture f;
    auto& e = *f.editor;
    // The drag is called by hand, with a path the test never creates.
    e.fileDragEnter ({ "/tmp/a.wav" }, 10, 10);
    ASSERT_TRUE (e.fileDragOver);
    ImageProbe shot (paintOver (e, 1360, 900, KestovarGUIPalette::background));
    shot.save();

    // The box: 420 x 56 at (470, 422), its outline in brand pink, its inside the panel colour.
    const auto boxOutline = shot.boundsOf (KestovarGUIPalette::brandPink, 40, { 440, 410, 480, 80 });
    // The box is centred: 470 + 420 + 470 = 1360 and 422 + 56 + 422 = 900. The search area stops
    // well short of the window edges, so the pink window frame cannot widen the result.
    EXPECT_EQ (boxOutline, Bounds (470, 422, 420, 56));
    // 0xeb is 235 of 255, about 92 percent, so the expected colour is the panel mixed with a
    // little of the background under it.
    const auto boxFill = KestovarGUIPalette::background.overlaidWith (KestovarGUIPalette::panel.withAlpha ((juce::uint8) 0xeb));
    EXPECT_TRUE (shot.pixelIs (480, 470, boxFill, 3));

    // The frame: 2.5 px of pink around (2, 2), with a faint pink wash inside.
    EXPECT_TRUE (shot.pixelIs (680, 2, KestovarGUIPalette::brandPink, 40));
    EXPECT_TRUE (shot.pixelIs (2, 450, KestovarGUIPalette::brandPink, 40));
    // Column 8 lies inside the frame line, which ends a little past 3 px, so only the wash is left
    // there: 0x1a is 26 of 255, about 10 percent pink.
    EXPECT_TRUE (shot.pixelIs (8, 450, KestovarGUIPalette::background.overlaidWith (KestovarGUIPalette::brandPink.withAlpha ((juce::uint8) 0x1a)), 3));

    e.fileDragExit ({ "/tmp/a.wav" });
    ImageProbe after (paintOver (e, 1360, 900, KestovarGUIPalette::background), currentTestName() + "-after");
    EXPECT_TRUE (after.pixelIs (8, 450, KestovarGUIPalette::background));
    EXPECT_TRUE (after.pixelIs (680, 2, KestovarGUIPalette::background));
}

TEST (QuillfenAudioProcessorEditorPaint, SoloFrameFollowsTheTickAndLiesOverTheDropHighlight)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.processor->auditionPath.engaged = true;
    EXPECT_FALSE (e.soloFrameShown);
    // The flag alone changes nothing on screen; the tick copies it into the frame's state.
    e.timerCallback();
    EXPECT_TRUE (e.soloFrameShown);

    e.fileDragEnter ({ "/tmp/a.wav" }, 10, 10);
    ImageProbe shot (paintOver (e, 1360, 900, KestovarGUIPalette::background));
    shot.save();
    // The 3 px frame centred 1.5 px in covers pixel rows 0..2, pink at alpha 0xd9; the drop
    // frame under it covers only a quarter of row 0, so row 0 is almost the frame alone.
    EXPECT_TRUE (shot.pixelIs (680, 1, KestovarGUIPalette::brandPink, 3));
    EXPECT_TRUE (shot.pixelIs (680, 0, KestovarGUIPalette::background.overlaidWith (KestovarGUIPalette::brandPink.withAlpha ((juce::uint8) 0xd9)), 12));
    // Column 1 lies under both frames. The solo frame's 85 percent pink falls on the drop frame's
    // pink, so hardly any background shows through.
    EXPECT_TRUE (shot.pixelIs (1, 450, KestovarGUIPalette::brandPink, 12));

    f.processor->auditionPath.engaged = false;
    e.timerCallback();
    e.fileDragExit ({});
    ImageProbe after (paintOver (e, 1360, 900, KestovarGUIPalette::background), currentTestName() + "-after");
    // Both frames touch row 0, so plain background here shows that the solo frame and the drop
    // frame have both gone.
    EXPECT_TRUE (after.pixelIs (680, 0, KestovarGUIPalette::background));
}

} // namespace
} // namespace QuillfenAudioProcessorEditorLayoutTests
