// SegmentedBar headless: clicks, context clicks, keys, the accessibility press and the
// painted states (rings and outlines probed four times magnified).
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/PressableAccessibility.h"
#include "gui/kit/SegmentedBar.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace SegmentedBarTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr int barWidth = 240;
    constexpr int barHeight = 20;
    constexpr int segmentWidth = 80; // three segments
    // Paint tests scale the bar by four so that fractions of a pixel can be probed: logical x =
    // 1.5 becomes pixel 6, and a pixel p covers p / 4 to (p + 1) / 4.
    constexpr int magnification = 4;

    const juce::Colour panel = KestovarGUIPalette::panel;
    const juce::Colour frameFill { 0xff161616 };
    const juce::Colour accent { 0xff3d7ce0 };
    const juce::Colour disabledInk { 0xff4a4a48 };
    const juce::Colour framedCaption { 0xffa8a8a4 };
    const juce::Colour textPrimary { 0xffe8e8e5 };

    // The colour expected where a translucent layer is painted on an opaque base. Expected values
    // are blended this way so that they follow the palette.
    juce::Colour over (juce::Colour base, juce::Colour layer) { return base.overlaidWith (layer); }

    // The middle of a segment of the 240-px bar: index 1 gives 80 + 40 = 120. It does not hold for
    // tests that change the bar's width.
    juce::Point<float> inSegment (int index) { return { (float) (index * segmentWidth + segmentWidth / 2), 10.0f }; }

    const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
    const juce::ModifierKeys ctrlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

    // Drives a three-segment bar by calling its mouse and key handlers directly, with no window.
    // Both vectors keep the reported indices in order, so a test can tell a missing callback from
    // a repeated one. The context callback stays unset by default, because the bar behaves
    // differently without it.
    class SegmentedBarTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            bar.setBounds (0, 0, barWidth, barHeight);
            bar.items = { "SPECTRAL", "WAVE", "HISTORY" };
            bar.onChange = [this] (int index) { changes.push_back (index); };
        }

        void clickOn (int index, juce::ModifierKeys buttons = leftButton)
        {
            // Only the press is sent, never a release, so selection has to happen on mouse down.
            bar.mouseDown (mouseEventOn (bar, inSegment (index), buttons));
        }

        void recordContextClicks()
        {
            // Once this is set, right and ctrl clicks are reported here and no longer select.
            bar.onContextClick = [this] (int index) { contextClicks.push_back (index); };
        }

        bool press (int code) { return bar.keyPressed (juce::KeyPress (code)); }

        SegmentedBar bar;
        std::vector<int> changes, contextClicks;
    };
}

TEST_F (SegmentedBarTest, ClickSelectsMarksAndReportsTheSegment)
{
    clickOn (2);
    EXPECT_TRUE (bar.focusFromMouse);
    EXPECT_EQ (bar.selectedIndex, 2);
    EXPECT_EQ (bar.focusedIndex, 2);
    EXPECT_EQ (changes, (std::vector<int> { 2 }));
    EXPECT_EQ (bar.getDescription(), "Selected: HISTORY");
}

TEST_F (SegmentedBarTest, HitTestUsesTheFloatSegmentEdges)
{
    struct Case
    {
        float x, y;
        int segment;
    };
    // Left and top edges belong to a segment, right and bottom edges do not: x = 80 is already
    // segment 1, while x = 240 and y = 20 are outside and give -1.
    const Case cases[] = { { 0.0f, 0.0f, 0 }, { 79.99f, 10.0f, 0 }, { 80.0f, 10.0f, 1 }, { 239.99f, 19.99f, 2 },
                           { 240.0f, 10.0f, -1 }, { -0.01f, 10.0f, -1 }, { 100.0f, 20.0f, -1 }, { 100.0f, -0.5f, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (bar.segmentAt ({ c.x, c.y }), c.segment) << c.x << ", " << c.y;

    bar.setBounds (0, 0, 100, 20); // segments of 33.33 px
    EXPECT_EQ (bar.segmentAt ({ 33.3f, 5.0f }), 0);
    EXPECT_EQ (bar.segmentAt ({ 33.34f, 5.0f }), 1);
    // The last segment starts at 200 / 3 = 66.67 and keeps its fraction. Rounded bounds would
    // disagree with the hit test near the edges.
    EXPECT_EQ (bar.segmentBounds (2), juce::Rectangle<float> (200.0f / 3.0f, 0.0f, 100.0f / 3.0f, 20.0f));
}

TEST_F (SegmentedBarTest, ClickingTheSelectedSegmentCallsNothingUnlessReselectFires)
{
    clickOn (0);
    EXPECT_TRUE (changes.empty());

    bar.reselectFires = true;
    clickOn (0);
    EXPECT_EQ (changes, (std::vector<int> { 0 }));

    // The same through Return.
    changes.clear();
    bar.reselectFires = false;
    // The key counts as used even when it reports nothing, so it does not travel on to a parent
    // component.
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_TRUE (changes.empty());
    bar.reselectFires = true;
    EXPECT_TRUE (press (juce::KeyPress::spaceKey));
    EXPECT_EQ (changes, (std::vector<int> { 0 }));
}

TEST_F (SegmentedBarTest, PlainClickOnADisabledSegmentChangesNothingNotEvenTheMark)
{
    bar.disabledItems = { false, true };
    // The mark starts on 2, apart from both the selection (0) and the clicked segment (1), so a
    // move to either would show.
    bar.focusedIndex = 2;
    clickOn (1);
    EXPECT_EQ (bar.selectedIndex, 0);
    EXPECT_EQ (bar.focusedIndex, 2);
    EXPECT_TRUE (changes.empty());
    // Even an ignored click records that focus came from the mouse.
    EXPECT_TRUE (bar.focusFromMouse);

    // Segments beyond the vector's size are enabled.
    clickOn (2);
    EXPECT_EQ (bar.selectedIndex, 2);
}

TEST_F (SegmentedBarTest, ContextClickGoesToItsCallbackMovingOnlyAnEnabledSegmentsMark)
{
    recordContextClicks();
    bar.disabledItems = { false, true, false };

    struct Case
    {
        juce::ModifierKeys buttons;
        int segment;
        int markAfter;
    };
    // The rows run on one bar and build on each other: the second puts the mark on 0, which is why
    // the disabled segment 1 leaves it at 0 in the last two. A disabled segment is still reported
    // to the callback.
    const Case cases[] = {
        { rightButton, 2, 2 },
        { ctrlClick, 0, 0 },
        { rightButton, 1, 0 }, // disabled: the mark stays on 0
        { ctrlClick, 1, 0 },
    };
    for (const auto& c : cases)
    {
        clickOn (c.segment, c.buttons);
        EXPECT_EQ (bar.focusedIndex, c.markAfter) << c.segment;
        EXPECT_EQ (contextClicks.back(), c.segment);
        EXPECT_EQ (bar.selectedIndex, 0);
    }
    EXPECT_EQ (contextClicks.size(), 4u);
    EXPECT_TRUE (changes.empty());
}

TEST_F (SegmentedBarTest, WithoutAContextCallbackRightAndCtrlClicksActAsClicks)
{
    // With no callback to take them, these clicks fall through to ordinary selection and are
    // reported through onChange.
    clickOn (1, ctrlClick);
    EXPECT_EQ (bar.selectedIndex, 1);
    clickOn (2, rightButton);
    EXPECT_EQ (bar.selectedIndex, 2);
    EXPECT_EQ (changes, (std::vector<int> { 1, 2 }));

    // ... and a disabled segment still ignores them.
    bar.disabledItems = { true };
    clickOn (0, ctrlClick);
    EXPECT_EQ (bar.selectedIndex, 2);
}

TEST_F (SegmentedBarTest, DisabledBarIgnoresClicksContextClicksAndKeys)
{
    recordContextClicks();
    bar.enabled = false;
    clickOn (1);
    clickOn (2, rightButton);
    // The focus source is noted before the bar's enabled state matters; everything else about the
    // click is dropped.
    EXPECT_TRUE (bar.focusFromMouse);
    // A disabled bar returns false, unlike an enabled bar with nothing to commit, so the keys stay
    // available to other components.
    for (int code : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        EXPECT_FALSE (press (code)) << code;
    EXPECT_EQ (bar.selectedIndex, 0);
    EXPECT_EQ (bar.focusedIndex, 0);
    EXPECT_TRUE (changes.empty());
    EXPECT_TRUE (contextClicks.empty());
}

TEST_F (SegmentedBarTest, BarWithoutItemsIgnoresClicksAndKeys)
{
    recordContextClicks();
    bar.items.clear();
    clickOn (0);
    clickOn (0, rightButton);
    for (int code : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        EXPECT_FALSE (press (code)) << code;
    // A direct call skips the refusals in the key handler. With no items even mark 0 is out of
    // range, so the commit must stop before it looks up a segment.
    bar.commitFocusedSegment();
    EXPECT_EQ (bar.selectedIndex, 0);
    EXPECT_TRUE (changes.empty());
    EXPECT_TRUE (contextClicks.empty());
}

TEST_F (SegmentedBarTest, ArrowsMoveTheMarkCyclicallySkippingDisabledSegmentsAndReturnCommits)
{
    bar.items = { "A", "B", "C", "D" };
    bar.disabledItems = { false, false, true, false };

    struct Step
    {
        int key;
        int markAfter;
    };
    // Each step starts from the mark left by the one before: 0, 3, 1, 3, 0, 1. Segment 2 is passed
    // over in both directions.
    const Step steps[] = {
        { juce::KeyPress::leftKey, 3 },  // from 0 wraps to n - 1
        { juce::KeyPress::leftKey, 1 },  // skips 2
        { juce::KeyPress::rightKey, 3 }, // skips 2
        { juce::KeyPress::rightKey, 0 }, // from n - 1 wraps to 0
        { juce::KeyPress::rightKey, 1 },
    };
    for (const auto& step : steps)
    {
        EXPECT_TRUE (press (step.key));
        EXPECT_EQ (bar.focusedIndex, step.markAfter);
        EXPECT_EQ (bar.selectedIndex, 0) << "the selection waits for Return or Space";
    }
    EXPECT_TRUE (changes.empty());

    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (bar.selectedIndex, 1);
    EXPECT_EQ (changes, (std::vector<int> { 1 }));
    EXPECT_EQ (bar.getDescription(), "Selected: B");

    // From mark 1 the arrow skips the disabled 2 and lands on 3, which Space then commits.
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_TRUE (press (juce::KeyPress::spaceKey));
    EXPECT_EQ (bar.selectedIndex, 3);
    EXPECT_EQ (changes, (std::vector<int> { 1, 3 }));
}

TEST_F (SegmentedBarTest, ArrowsStartFromTheSelectionWhenTheMarkIsOutOfRange)
{
    bar.selectedIndex = 1;
    // The expected 2 is the selection plus one. Plain wrapping of the bad mark would give (-1 + 1)
    // % 3 = 0, (3 + 1) % 3 = 1 and (17 + 1) % 3 = 0, so none of these values can pass by accident.
    for (int outside : { -1, 3, 17 })
    {
        bar.focusedIndex = outside;
        EXPECT_TRUE (press (juce::KeyPress::rightKey));
        EXPECT_EQ (bar.focusedIndex, 2) << outside;
    }
}

TEST_F (SegmentedBarTest, ArrowsLeaveTheMarkWhenEverySegmentIsDisabled)
{
    // With no enabled segment to land on, the search has to give up after one round instead of
    // looping forever. The keys are still used, and Return refuses the disabled mark.
    bar.disabledItems = { true, true, true };
    bar.focusedIndex = 1;
    EXPECT_TRUE (press (juce::KeyPress::leftKey));
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_EQ (bar.focusedIndex, 1);
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (bar.selectedIndex, 0);
    EXPECT_TRUE (changes.empty());
}

// Returning false lets a key carry on: JUCE moves the focus on Tab only when no component has used
// the key.
TEST_F (SegmentedBarTest, OtherKeysAreNotUsed)
{
    // 63234 and 63235 are another platform's arrow codes.
    for (int code : { juce::KeyPress::escapeKey, juce::KeyPress::tabKey, juce::KeyPress::upKey, juce::KeyPress::downKey,
                      (int) 'a', 63234, 63235 })
        EXPECT_FALSE (press (code)) << code;
    EXPECT_EQ (bar.focusedIndex, 0);
}

TEST_F (SegmentedBarTest, CommitIgnoresAMarkOutOfRangeOrOnADisabledSegment)
{
    // Both sides of the valid range 0 .. 2 are tried; 3 is the first index past the end.
    for (int mark : { -1, 3 })
    {
        bar.focusedIndex = mark;
        bar.commitFocusedSegment();
    }
    bar.disabledItems = { false, false, true };
    bar.focusedIndex = 2;
    bar.commitFocusedSegment();
    EXPECT_EQ (bar.selectedIndex, 0);
    EXPECT_TRUE (changes.empty());
}

TEST_F (SegmentedBarTest, CommitClampsAnOutOfRangeSelection)
{
    // An owner left the selection beyond the items: committing segment 2 still reports it.
    bar.selectedIndex = 5;
    // Segment 2 is also what 5 clamps to among three items. Were the selection clamped before the
    // comparison, this commit would pass for a reselection and report nothing.
    bar.focusedIndex = 2;
    bar.commitFocusedSegment();
    EXPECT_EQ (bar.selectedIndex, 2);
    EXPECT_EQ (changes, (std::vector<int> { 2 }));
}

TEST_F (SegmentedBarTest, DescriptionNamesTheSelectedCaption)
{
    bar.updateAccessibleDescription();
    EXPECT_EQ (bar.getDescription(), "Selected: SPECTRAL");

    // An index past the items yields an empty caption, so the text ends after the colon and no
    // stale name is left behind.
    bar.selectedIndex = 7; // written by an owner
    bar.updateAccessibleDescription();
    EXPECT_EQ (bar.getDescription(), "Selected: ");

    bar.selectedIndex = 1;
    // Changing the items does not refresh the description by itself, so the update is called
    // again. The middle dot needs fromUTF8, because a plain char literal is taken as ASCII by
    // juce::String.
    bar.items.set (1, juce::String::fromUTF8 ("WAVE \xc2\xb7 L"));
    bar.updateAccessibleDescription();
    EXPECT_EQ (bar.getDescription(), juce::String::fromUTF8 ("Selected: WAVE \xc2\xb7 L"));
}

TEST_F (SegmentedBarTest, HoverSetsTheSegmentsTooltipAndASegmentWithoutOneKeepsThePrevious)
{
    // Two tooltips for three segments: segment 2 has none, so hovering it leaves the text of
    // segment 1 in place.
    bar.itemTooltips = { "Spectrum", "Waveform" };
    bar.setTooltip ("Views");

    const auto moveTo = [this] (juce::Point<float> at) { bar.mouseMove (mouseEventOn (bar, at, {})); };
    moveTo (inSegment (1));
    EXPECT_EQ (bar.hoveredIndex, 1);
    EXPECT_EQ (bar.getTooltip(), "Waveform");
    moveTo (inSegment (2));
    EXPECT_EQ (bar.hoveredIndex, 2);
    EXPECT_EQ (bar.getTooltip(), "Waveform");

    // A disabled bar still tracks the hovered segment but leaves the tooltip alone, although
    // segment 0 has one of its own.
    bar.enabled = false;
    moveTo (inSegment (0));
    EXPECT_EQ (bar.hoveredIndex, 0);
    EXPECT_EQ (bar.getTooltip(), "Waveform");

    bar.mouseExit (mouseEventOn (bar, { 300.0f, 10.0f }, {}));
    EXPECT_EQ (bar.hoveredIndex, -1);
}

// Accessibility ------------------------------------------------------------------------------

TEST_F (SegmentedBarTest, EnabledBarIsAButtonWhosePressCommitsTheMarkedSegment)
{
    // The mark differs from the selection, which shows that a press commits the mark and does not
    // merely repeat the selection.
    bar.focusedIndex = 2;
    const auto handler = bar.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_NE (dynamic_cast<KestovarGUI::PressableAccessibility*> (handler.get()), nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (bar.selectedIndex, 2);
    EXPECT_EQ (changes, (std::vector<int> { 2 }));
}

TEST_F (SegmentedBarTest, DisabledBarIsAGroupWithoutActions)
{
    bar.enabled = false;
    const auto handler = bar.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (dynamic_cast<KestovarGUI::PressableAccessibility*> (handler.get()), nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::press));
}

TEST_F (SegmentedBarTest, PressOfAHandlerMadeWhileEnabledDoesNothingOnceDisabled)
{
    bar.focusedIndex = 1;
    // A handler can outlive the state it was made in, so the press has to check the bar when it is
    // invoked. The same handler works again once the bar is enabled.
    const auto handler = bar.createAccessibilityHandler();
    bar.enabled = false;
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (bar.selectedIndex, 0);

    bar.enabled = true;
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (bar.selectedIndex, 1);
}

// Painting -----------------------------------------------------------------------------------

namespace
{
    ImageProbe paintedBar (SegmentedBar& bar, int magnify = 1, const juce::String& suffix = {})
    {
        // The suffix keeps image names apart when one test paints several states.
        return ImageProbe (magnify == 1 ? paintOver (bar, barWidth, barHeight, panel)
                                        : paintMagnified (bar, barWidth, barHeight, panel, magnify),
                           currentTestName() + suffix);
    }

    /** The pixel farthest from `ground` within `area`: the colour of a caption drawn there. */
    juce::Colour strongestInk (const ImageProbe& shot, juce::Rectangle<int> area, juce::Colour ground)
    {
        // Sum of the channel differences, 0 to 765. Anti-aliased edges mix ink with ground and so
        // score lower than a fully covered pixel: accent on the frame fill gives 39 + 102 + 202 =
        // 343, a half-covered pixel about 171. If nothing is drawn, the ground itself is returned.
        const auto distance = [ground] (juce::Colour c)
        {
            return std::abs (c.getRed() - ground.getRed()) + std::abs (c.getGreen() - ground.getGreen())
                 + std::abs (c.getBlue() - ground.getBlue());
        };
        juce::Colour strongest = ground;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = shot.image.getPixelAt (x, y); distance (c) > distance (strongest))
                    strongest = c;
        return strongest;
    }

    /** Segment i's caption area, magnified: clear of the pill's outline and the underline. */
    juce::Rectangle<int> captionArea (int index)
    {
        // Segment 1 gives x = (80 + 6) * 4 = 344, y = 16, width 272 and height 48. The area ends
        // at logical y = 16, above the underline that starts at 18.
        return { (index * segmentWidth + 6) * magnification, 4 * magnification, (segmentWidth - 12) * magnification,
                 (barHeight - 8) * magnification };
    }
}

TEST (SegmentedBarPaint, FramedBarDrawsItsFramePillAndHoverFill)
{
    SegmentedBar bar;
    bar.items = { "SPECTRAL", "WAVE", "HISTORY" };
    bar.selectedIndex = 0;
    bar.hoveredIndex = 1;
    auto shot = paintedBar (bar, magnification);
    shot.save();

    // Frame: filled 0xff161616, outlined 0xff262626 over 0..1 (magnified: pixels 0..3).
    EXPECT_TRUE (shot.pixelIs (1, 40, KestovarGUIPalette::border));
    EXPECT_TRUE (shot.pixelIs (600, 1, KestovarGUIPalette::border));
    // Pixel 320 is x = 80: the pill's outline ends at 78.5 and the hover fill starts at 82, so
    // bare frame shows.
    EXPECT_TRUE (shot.pixelIs (segmentWidth * magnification, 40, frameFill)); // between the pill and the hover fill

    // Selected pill, segment 0 reduced by 2: outline 0x8c accent over 1.5..2.5, fill 0x2e inside.
    const auto pillFill = over (frameFill, accent.withAlpha ((juce::uint8) 0x2e));
    // Pixel 7 covers 1.75 .. 2, where the outline lies outside the pill's fill and blends with the
    // frame alone. Pixel 9 covers 2.25 .. 2.5, where it lies on the fill and both layers add up.
    // Pixel 16, at x = 4, is past the outline.
    EXPECT_TRUE (shot.pixelIs (7, 40, over (frameFill, accent.withAlpha ((juce::uint8) 0x8c)), 2));
    EXPECT_TRUE (shot.pixelIs (9, 40, over (pillFill, accent.withAlpha ((juce::uint8) 0x8c)), 2));
    EXPECT_TRUE (shot.pixelIs (4 * magnification, 40, pillFill, 2));

    // Hovered segment 1: S reduced by 2 filled 0x123d7ce0, not outlined.
    const auto hoverFill = over (frameFill, juce::Colour (0x123d7ce0));
    EXPECT_TRUE (shot.pixelIs ((segmentWidth + 3) * magnification, 40, hoverFill, 2));
    // Pixels 329 and 327 lie on either side of the fill's edge at x = 82. An outline like the
    // pill's would tint both of them.
    EXPECT_TRUE (shot.pixelIs ((segmentWidth + 2) * magnification + 1, 40, hoverFill, 2));
    EXPECT_TRUE (shot.pixelIs ((segmentWidth + 2) * magnification - 1, 40, frameFill));

    // Segment 2: neither.
    EXPECT_TRUE (shot.pixelIs ((2 * segmentWidth + 3) * magnification, 40, frameFill));
}

TEST (SegmentedBarPaint, CaptionColoursFollowTheStateTable)
{
    struct Case
    {
        bool underline, enabled;
        int selected, hovered;
        std::vector<bool> disabledItems;
        juce::Colour caption0, caption1, caption2;
    };
    // Disabled wins over selected, and hovering leaves the caption colour as it was. Idle captions
    // differ by style: framedCaption in a frame, textPrimary with the underline.
    const Case cases[] = {
        { false, true, 0, 1, {}, accent, framedCaption, framedCaption },
        { false, true, 1, 2, { false, false, true }, framedCaption, accent, disabledInk },
        { false, false, 0, 1, {}, disabledInk, disabledInk, disabledInk },
        { false, true, 2, -1, { false, false, true }, framedCaption, framedCaption, disabledInk }, // selected yet disabled
        { true, true, 0, 1, {}, accent, textPrimary, textPrimary },
        { true, true, 1, -1, { true }, disabledInk, accent, textPrimary },
        { true, false, 0, 1, {}, disabledInk, disabledInk, disabledInk },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SegmentedBar bar;
        bar.items = { "SPECTRAL", "WAVE", "HISTORY" };
        bar.underlineStyle = c.underline;
        bar.enabled = c.enabled;
        bar.selectedIndex = c.selected;
        bar.hoveredIndex = c.hovered;
        bar.disabledItems = c.disabledItems;
        auto shot = paintedBar (bar, magnification, "-" + juce::String (index++));
        const juce::Colour captions[] = { c.caption0, c.caption1, c.caption2 };
        for (int i = 0; i < 3; ++i)
        {
            const auto area = captionArea (i);
            // The ground is read from each segment because the pill or hover fill changes what
            // lies under the caption. The area's corner is used as it is clear of the centred
            // text.
            const auto ground = shot.image.getPixelAt (area.getX() + 1, area.getY() + 1);
            EXPECT_TRUE (coloursMatch (strongestInk (shot, area, ground), captions[i], 2))
                << "case " << index << " segment " << i << ": 0x" << strongestInk (shot, area, ground).toDisplayString (true);
        }
    }
}

TEST (SegmentedBarPaint, UnderlineMarksTheSelectedSegmentOnlyWhileItIsEnabled)
{
    SegmentedBar bar;
    bar.items = { "SPECTRAL", "WAVE", "HISTORY" };
    bar.underlineStyle = true;
    bar.selectedIndex = 1;
    bar.hoveredIndex = 2;
    auto shot = paintedBar (bar);
    shot.save();

    // (S.x + 5, h - 2, S.width - 10, 2) in the accent; no frame.
    for (auto [x, y] : { std::pair { 85, 18 }, std::pair { 154, 19 }, std::pair { 120, 19 } })
        EXPECT_TRUE (shot.pixelIs (x, y, accent)) << x << ", " << y;
    // One pixel beyond the left, right and top of the line, then the bar's edge where a frame
    // would be, then the foot of an unselected segment.
    for (auto [x, y] : { std::pair { 84, 19 }, std::pair { 155, 19 }, std::pair { 120, 17 }, std::pair { 0, 10 }, std::pair { 40, 19 } })
        EXPECT_TRUE (shot.pixelIs (x, y, panel)) << x << ", " << y;
    // The hovered segment's fill, without a frame beneath it.
    EXPECT_TRUE (shot.pixelIs (164, 4, over (panel, juce::Colour (0x123d7ce0)), 2));
    EXPECT_TRUE (shot.pixelIs (161, 4, panel));

    // The underline goes away for either reason, the whole bar disabled or just the selected
    // segment.
    bar.enabled = false;
    EXPECT_TRUE (paintedBar (bar, 1, "-disabled").pixelIs (120, 19, panel));
    bar.enabled = true;
    bar.disabledItems = { false, true };
    EXPECT_TRUE (paintedBar (bar, 1, "-segment-disabled").pixelIs (120, 19, panel));
}

TEST (SegmentedBarPaint, FocusRingOutlinesTheMarkedSegmentWidenedToWholePixels)
{
    // 100 px in three: segment 1 spans 33.33 .. 66.67, widened to 33 .. 67.
    SegmentedBar bar;
    bar.items = { "A", "B", "C" };
    // Selecting segment 0 keeps the pill away from the ring: its outline ends at 31.3 + 0.5 =
    // 31.8, left of the probe at 32.75, which must show bare frame.
    bar.selectedIndex = 0;
    bar.focusedIndex = 1;
    bar.showFocusRing = true;
    ImageProbe shot (paintMagnified (bar, 100, barHeight, panel, magnification));
    shot.save();

    const auto ring = over (frameFill, accent.withAlpha ((juce::uint8) 0x8c));
    // Line 1.2 inside the widened edges: left 33 .. 34.2, right 65.8 .. 67, top 0 .. 1.2.
    EXPECT_TRUE (shot.pixelIs (33 * magnification, 40, ring, 2));
    EXPECT_TRUE (shot.pixelIs (33 * magnification + 3, 40, ring, 2));
    EXPECT_TRUE (shot.pixelIs (33 * magnification - 1, 40, frameFill));
    EXPECT_TRUE (shot.pixelIs (67 * magnification - 1, 40, ring, 2));
    EXPECT_TRUE (shot.pixelIs (67 * magnification - 4, 40, ring, 2));
    EXPECT_TRUE (shot.pixelIs (67 * magnification, 40, frameFill));
    // Along the bottom the ring covers the frame's own outline, so the blend starts from the
    // border colour. Pixel 78 is y = 19.5, inside the ring's 18.8 .. 20.
    EXPECT_TRUE (shot.pixelIs (50 * magnification, barHeight * magnification - 2, over (KestovarGUIPalette::border, accent.withAlpha ((juce::uint8) 0x8c)), 2));

    // No ring without the flag, or with the mark out of range.
    bar.showFocusRing = false;
    // Pixel 134 is x = 33.5, in the middle of where the ring's left line would be.
    EXPECT_TRUE (ImageProbe (paintMagnified (bar, 100, barHeight, panel, magnification), currentTestName() + "-off").pixelIs (33 * magnification + 2, 40, frameFill));
    bar.showFocusRing = true;
    bar.focusedIndex = 3;
    EXPECT_TRUE (ImageProbe (paintMagnified (bar, 100, barHeight, panel, magnification), currentTestName() + "-outside").pixelIs (33 * magnification + 2, 40, frameFill));
}

TEST (SegmentedBarPaint, BarWithoutItemsDrawsOnlyItsFrame)
{
    SegmentedBar bar;
    // The ring flag and the hovered index both ask for drawing on segment 0, which does not exist,
    // and must be ignored.
    bar.showFocusRing = true;
    bar.hoveredIndex = 0;
    for (bool underline : { false, true })
    {
        bar.underlineStyle = underline;
        ImageProbe shot (paintMagnified (bar, barWidth, barHeight, panel, magnification), currentTestName() + (underline ? "-underline" : "-framed"));
        const juce::Rectangle<int> inside (2 * magnification, 2 * magnification, (barWidth - 4) * magnification, (barHeight - 4) * magnification);
        // Every pixel has to match exactly: 944 x 64 = 60416 of them, inset by 2 px to leave out
        // the frame's outline.
        EXPECT_EQ (shot.countOf (underline ? panel : frameFill, 0, inside), inside.getWidth() * inside.getHeight());
        EXPECT_TRUE (shot.pixelIs (1, 40, underline ? panel : KestovarGUIPalette::border));
    }
}

TEST (SegmentedBarPaint, ZeroAndOnePixelWideBarsPaintCleanly)
{
    for (int width : { 0, 1 })
        for (bool underline : { false, true })
        {
            SegmentedBar bar;
            bar.items = { "SPECTRAL", "WAVE", "HISTORY" };
            bar.underlineStyle = underline;
            bar.hoveredIndex = 1;
            bar.showFocusRing = true;
            bar.focusedIndex = 2;
            bar.setBounds (0, 0, width, barHeight);

            // The image is wider than the bar, so paint that spills to the right stays visible and
            // can be measured.
            juce::Image image (juce::Image::ARGB, 8, barHeight, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                g.fillAll (panel);
                bar.paint (g);
            }
            // Painted without clipping: nothing lands beyond the selected pill's 2-px inset.
            ImageProbe shot (image, currentTestName() + "-" + juce::String (width));
            // Reducing such a narrow segment by 2 leaves no width but moves its left edge to x =
            // 2. Half of the 1-px outline then reaches 2.5, which touches the pixel column ending
            // at 3, hence the allowance.
            const auto drawn = shot.boundsOfAllBut (panel);
            EXPECT_LE (drawn.getRight(), width + 3) << width << underline << " " << drawn.toString();
        }
}

} // namespace
} // namespace SegmentedBarTests
