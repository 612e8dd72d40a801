// What the six cards share, headless: the card table at the editor's size, the button row in
// whole pixels rounded half to even, narrow overlays, the painted frame, clicks swallowed by
// the dimmed window, and buttons that never take the keyboard focus.
#include "OverlayTestSupport.h"

#include "gui/editor/OverlayFrame.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace OverlayFrameTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // One expected layout per row, written as plain numbers rather than computed through
    // OverlayFrame, so a changed margin or rounding rule there shows up as a mismatch.
    struct CardCase
    {
        const char* card;
        OverlayFrame::CardSize size;
        juce::Rectangle<float> area;   // at 1360 × 900
        // An absolute y in the overlay: the card's rounded top plus its height less 26, which is
        // the 18 px row and the 8 px below it. For the slot-load card that is 384 + 132 − 26 =
        // 490.
        int buttonRowTop;
    };

    // Centred cards: x = (1360 − width) / 2, y = (900 − height) / 2; the button row ends 8 px
    // above the card's bottom (the 181 px card's top 359.5 rounds to the even 360).
    const CardCase cardTable[] {
        { "slot load", SlotLoadOverlay::cardSize, { 470.0f, 384.0f, 420.0f, 132.0f }, 384 + 106 },
        { "rate, USE shown", { RateMismatchOverlay::maximumCardWidth, RateMismatchOverlay::cardHeightWithSwitch },
          { 460.0f, 366.0f, 440.0f, 168.0f }, 366 + 142 },
        { "rate, no USE", { RateMismatchOverlay::maximumCardWidth, RateMismatchOverlay::cardHeightWithoutSwitch },
          { 460.0f, 359.5f, 440.0f, 181.0f }, 360 + 155 },
        { "clear slot", ClearSlotOverlay::cardSize, { 470.0f, 381.0f, 420.0f, 138.0f }, 381 + 112 },
        { "clear recent", ClearRecentOverlay::cardSize, { 470.0f, 389.0f, 420.0f, 122.0f }, 389 + 96 },
        { "save session", SaveSessionOverlay::cardSize, { 496.0f, 398.0f, 368.0f, 104.0f }, 398 + 78 },
        { "session error", SessionErrorOverlay::cardSize, { 496.0f, 397.0f, 368.0f, 106.0f }, 397 + 80 },
    };

    /** Three buttons in a row of its own, laid out as a card does. */
    struct ThreeButtons
    {
        // The parent does not own the buttons. Being declared last, it is destroyed first, while
        // they still exist.
        ChipButton first, second, third;
        juce::Component parent;

        ThreeButtons()
        {
            // The buttons must be visible, because the layout gives a hidden one no room.
            for (auto* b : { &first, &second, &third })
                parent.addAndMakeVisible (b);
        }

        // Runs the left-to-right layout and returns the three bounds in button order. They are in
        // the row's own coordinates, since the parent is never positioned. The minimum of the
        // first button can be raised to crowd the other two out sooner.
        std::vector<juce::Rectangle<int>> layOut (OverlayFrame::ButtonRow row, int minimumFirst = 60)
        {
            OverlayFrame::layOutFromLeft (row, { { &first, minimumFirst }, { &second, 60 }, { &third, 60 } });
            return { first.getBounds(), second.getBounds(), third.getBounds() };
        }
    };

    using Rects = std::vector<juce::Rectangle<int>>;
}

TEST (OverlayFrame, CardTableAtTheEditorsSmallestSize)
{
    for (const auto& c : cardTable)
    {
        SCOPED_TRACE (c.card);
        // The card area is compared unrounded: the 181 px card keeps its top of 359.5, and only
        // the button row is moved to whole pixels. The halves are exact in a float, so plain
        // equality is enough.
        EXPECT_EQ (OverlayFrame::cardArea (editorWidth, editorHeight, c.size), c.area);

        const auto row = OverlayFrame::buttonRow (editorWidth, editorHeight, c.size);
        // The row is inset 18 px from each side of the card, hence the 36 taken off its width
        // below: a 420 px card leaves 384.
        EXPECT_EQ (row.left, juce::roundToInt (c.area.getX()) + 18);
        EXPECT_EQ (row.top, c.buttonRowTop);
        EXPECT_EQ (row.width, (int) c.area.getWidth() - 36);
        // 18 px high, ending 8 px above the card's bottom edge (rounded top).
        EXPECT_EQ (row.top + OverlayFrame::buttonRowHeight + 8,
                   juce::roundToInt ((editorHeight - c.size.height) / 2.0f) + (int) c.size.height);
    }
}

// Extra window space goes to the margins and not to the card: (1920 − 420) / 2 = 750 and (1200 −
// 132) / 2 = 534.
TEST (OverlayFrame, WiderAndTallerWindowsKeepTheMaximumWidthCentred)
{
    const auto area = OverlayFrame::cardArea (1920, 1200, SlotLoadOverlay::cardSize);
    EXPECT_EQ (area, juce::Rectangle<float> (750.0f, 534.0f, 420.0f, 132.0f));
}

TEST (OverlayFrame, ButtonRowRoundsHalvesToEven)
{
    // It takes both sizes to pin the rule down. Truncating would also turn 470.5 into 470 but
    // would give 471 for 471.5; rounding halves up would also give 472 but would turn 470.5 into
    // 471. The heights cross-check the same way, with 385.5 going up and 384.5 going down.
    struct Case { int width, height; int left, top; };
    // Slot-load card 420 × 132: (W − 420) / 2 and (H − 132) / 2, halves to the even neighbour.
    const Case cases[] {
        { 1361, 903, 470 + 18, 386 + 106 },   // 470.5 → 470, 385.5 → 386
        { 1363, 901, 472 + 18, 384 + 106 },   // 471.5 → 472, 384.5 → 384
    };
    for (const auto& c : cases)
    {
        const auto row = OverlayFrame::buttonRow (c.width, c.height, SlotLoadOverlay::cardSize);
        EXPECT_EQ (row.left, c.left) << c.width;
        EXPECT_EQ (row.top, c.top) << c.height;
    }
}

// Each visible button gets an equal share of the width left after the 8 px gaps, raised to its
// minimum and then cut to what remains before the row's right edge. At the full 384 px the second
// button starts at 488 + 122 + 8 = 618. Once the row is used up, the remaining buttons collapse to
// zero width at its right end, x = 102 in the narrowest case, instead of running past it.
TEST (OverlayFrame, LeftToRightRowSharesTheWidthAndKeepsMinimumsWhileThereIsRoom)
{
    struct Case { int overlayWidth; Rects expected; };
    const int top = 384 + 106;
    const Case cases[] {
        // Card at its maximum: (384 − 16) / 3 = 122 each.
        { 1360, { { 488, top, 122, 18 }, { 618, top, 122, 18 }, { 748, top, 122, 18 } } },
        // W − 48 = 252: inner 216, (216 − 16) / 3 = 66.
        { 300, { { 42, top, 66, 18 }, { 116, top, 66, 18 }, { 190, top, 66, 18 } } },
        // inner 166: a share of 50 is raised to 60; the third gets what is left (30).
        { 250, { { 42, top, 60, 18 }, { 110, top, 60, 18 }, { 178, top, 30, 18 } } },
        // inner 60: the first takes it all, the others nothing.
        { 144, { { 42, top, 60, 18 }, { 102, top, 0, 18 }, { 102, top, 0, 18 } } },
    };

    for (const auto& c : cases)
    {
        ThreeButtons buttons;
        const auto row = OverlayFrame::buttonRow (c.overlayWidth, editorHeight, SlotLoadOverlay::cardSize);
        EXPECT_EQ (buttons.layOut (row), c.expected) << c.overlayWidth;
    }
}

TEST (OverlayFrame, HiddenButtonsTakeNoRoomAndNoGap)
{
    ThreeButtons buttons;
    // Hidden before the layout runs, since visibility counts at the time of the call. Two buttons
    // then share one gap: (384 − 8) / 2 = 188, and the third starts at 488 + 188 + 8 = 684.
    buttons.second.setVisible (false);
    const auto row = OverlayFrame::buttonRow (editorWidth, editorHeight, SlotLoadOverlay::cardSize);
    const auto bounds = buttons.layOut (row);
    EXPECT_EQ (bounds[0], juce::Rectangle<int> (488, 490, 188, 18));
    EXPECT_EQ (bounds[2], juce::Rectangle<int> (684, 490, 188, 18));
}

TEST (OverlayFrame, NoWidthIsEverNegativeOnANarrowOverlay)
{
    const OverlayFrame::CardSize sizes[] { SlotLoadOverlay::cardSize, ClearSlotOverlay::cardSize, SaveSessionOverlay::cardSize,
                                           SessionErrorOverlay::cardSize };
    // The sweep runs from no window at all, through widths below the 48 px of margin where W − 48
    // is negative, to beyond 468, where even the 420 px cards reach their full width.
    for (int width = 0; width <= 520; width += 3)
    {
        for (const auto& size : sizes)
        {
            const auto card = OverlayFrame::cardArea (width, 300, size);
            ASSERT_GE (card.getWidth(), 0.0f) << width;
            ASSERT_GE (OverlayFrame::contentColumn (card).getWidth(), 0.0f) << width;
            ASSERT_GE (OverlayFrame::buttonRow (width, 300, size).width, 0) << width;
        }

        ThreeButtons buttons;
        // A minimum of 118 for the first button uses up narrow rows early, so the later buttons
        // meet the case where nothing is left.
        const auto fromLeft = buttons.layOut (OverlayFrame::buttonRow (width, 300, SlotLoadOverlay::cardSize), 118);
        for (const auto& b : fromLeft)
            ASSERT_GE (b.getWidth(), 0) << width;

        ThreeButtons right;
        const auto row = OverlayFrame::buttonRow (width, 300, SaveSessionOverlay::cardSize);
        // This row is filled from its right end, so running out of room could also push a button
        // past the left edge. The positions are therefore checked against the row as well as the
        // widths.
        OverlayFrame::layOutFromRight (row, { { &right.first, 62 }, { &right.second, 84 }, { &right.third, 58 } });
        for (auto* b : { &right.first, &right.second, &right.third })
        {
            ASSERT_GE (b->getWidth(), 0) << width;
            ASSERT_GE (b->getX(), row.left) << width;
            ASSERT_LE (b->getRight(), row.left + row.width) << width;
        }
    }
}

// The list starts with the rightmost button. Widths are fixed and not shared out, so spare room
// stays empty on the left: at full size the third button starts at 626 while the column starts at
// 514. When room runs short, the buttons later in the list shrink first.
TEST (OverlayFrame, RightToLeftRowKeepsFixedWidthsAsFarAsTheColumnAllows)
{
    struct Case { int overlayWidth; Rects expected; };   // first, second, third given (right to left)
    const int top = 398 + 78;
    const Case cases[] {
        // Column 846 − 332 .. 846: CANCEL flush right, DON’T SAVE and SAVE to its left.
        { 1360, { { 784, top, 62, 18 }, { 692, top, 84, 18 }, { 626, top, 58, 18 } } },
        // W − 48 = 172: column 136 wide from 42 to 178: 62, gap, 66 of 84, nothing left.
        { 220, { { 116, top, 62, 18 }, { 42, top, 66, 18 }, { 42, top, 0, 18 } } },
    };
    for (const auto& c : cases)
    {
        ThreeButtons buttons;
        OverlayFrame::layOutFromRight (OverlayFrame::buttonRow (c.overlayWidth, editorHeight, SaveSessionOverlay::cardSize),
                                       { { &buttons.first, 62 }, { &buttons.second, 84 }, { &buttons.third, 58 } });
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ ((Rects { buttons.first.getBounds(), buttons.second.getBounds(), buttons.third.getBounds() }), c.expected)
            << c.overlayWidth;
    }
}

TEST (OverlayFrame, SlotLettersRunFromAToD)
{
    EXPECT_EQ (OverlayFrame::slotLetter (0), "A");
    EXPECT_EQ (OverlayFrame::slotLetter (3), "D");
}

//==============================================================================
class OverlayFramePaint : public ::testing::Test
{
protected:
    // Overlays and hosts made in a test body hold on to nothing longer than the body itself, while
    // this member lasts until the fixture is destroyed, so the processor outlives them.
    std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
};

TEST_F (OverlayFramePaint, DimsTheWindowAndDrawsThePanelCardWithAnAccentOutline)
{
    SessionErrorOverlay overlay;
    ImageProbe shot (paintOver (overlay, editorWidth, editorHeight, KestovarGUIPalette::background));

    // 0x8c black over 0xff0a0a0a: 10 × (1 − 0x8c / 255) ≈ 4.5.
    const juce::Colour dimmedBackground { 0xff050505 };
    // Three points lie well away from the card, and the last is only 6 px left of its edge at 496,
    // so the dimming has to reach right up to the outline.
    for (const auto p : { juce::Point<int> { 2, 2 }, { 1357, 897 }, { 680, 100 }, { 490, 450 } })
        EXPECT_TRUE (shot.pixelIs (p.x, p.y, dimmedBackground, 1)) << p.toString();

    // Card 496, 397, 368 × 106: panel inside, left of the text column.
    EXPECT_TRUE (shot.pixelIs (496 + 6, 397 + 53, KestovarGUIPalette::panel));
    EXPECT_TRUE (shot.pixelIs (496 + 360, 397 + 30, KestovarGUIPalette::panel));
    // The outline, on whole pixels at the card's edges (away from the rounded corners).
    EXPECT_TRUE (shot.pixelIs (496, 397 + 53, KestovarGUIPalette::accent, 2));
    // The last column of a 368 px card is at offset 367, and the last row of a 106 px card at
    // offset 105. Offset 184 is the middle of the width.
    EXPECT_TRUE (shot.pixelIs (496 + 367, 397 + 53, KestovarGUIPalette::accent, 2));
    EXPECT_TRUE (shot.pixelIs (496 + 184, 397, KestovarGUIPalette::accent, 2));
    EXPECT_TRUE (shot.pixelIs (496 + 184, 397 + 105, KestovarGUIPalette::accent, 2));
    // Nothing outside the card but the dimmed window.
    EXPECT_EQ (shot.boundsOfAllBut (dimmedBackground, 1), juce::Rectangle<int> (496, 397, 368, 106));
}

TEST_F (OverlayFramePaint, OutlineIsOnePixelOfAccentMagnified)
{
    // A window small enough to magnify; the card keeps its 420 px (W − 48 = 432).
    SlotLoadOverlay overlay (*processor);
    // Each logical pixel becomes four, so the outline column at x = 30 covers 120 to 123. Samples
    // at 121 and 122 must both be accent: a stroke centred on the card's edge would cover only 118
    // to 121 and fail at 122. The sample at 126 lies in the next logical pixel, which must already
    // be panel.
    constexpr int magnification = 4;
    ImageProbe shot (paintMagnified (overlay, 480, 200, KestovarGUIPalette::background, magnification));

    // Card (30, 34, 420 × 132): the outline covers x 30..31 exactly, the fill starts at 31.
    const int midY = (34 + 66) * magnification;
    EXPECT_TRUE (shot.pixelIs (30 * magnification + 1, midY, KestovarGUIPalette::accent));
    EXPECT_TRUE (shot.pixelIs (30 * magnification + 2, midY, KestovarGUIPalette::accent));
    EXPECT_TRUE (shot.pixelIs (31 * magnification + 2, midY, KestovarGUIPalette::panel));
    EXPECT_TRUE (shot.pixelIs ((30 + 420) * magnification - 2, midY, KestovarGUIPalette::accent));
}

TEST_F (OverlayFramePaint, EveryCardIsBuiltHiddenSwallowingClicksAndTakingTheFocusItself)
{
    OverlayHost host (*processor);

    for (auto* overlay : host.overlays())
    {
        SCOPED_TRACE (typeid (*overlay).name());
        EXPECT_FALSE (overlay->isVisible());
        bool interceptsSelf = false, interceptsChildren = false;
        overlay->getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
        EXPECT_TRUE (interceptsSelf);
        EXPECT_TRUE (interceptsChildren);
        EXPECT_TRUE (overlay->getWantsKeyboardFocus());

        // Without this check a card with no children would pass the loop below without testing
        // anything.
        ASSERT_GT (overlay->getNumChildComponents(), 0);
        for (auto* child : overlay->getChildren())
        {
            auto* chip = dynamic_cast<ChipButton*> (child);
            // Every direct child of a card has to be a ChipButton; a card given another kind of
            // child fails here, before the pointer is used.
            ASSERT_NE (chip, nullptr);
            EXPECT_FALSE (chip->getWantsKeyboardFocus());
            EXPECT_FLOAT_EQ (chip->fontHeight, 8.5f);
            EXPECT_FALSE (chip->textOnly);
            EXPECT_FALSE (chip->showFocusRing);
        }
    }
}

TEST_F (OverlayFramePaint, ClicksOnTheDimmedWindowNeverReachThePanelsBehind)
{
    OverlayHost host (*processor);
    // getComponentAt finds nothing in a hidden component, so the host itself must be visible for
    // the hit tests.
    host.setVisible (true);
    juce::Component panelBehind;
    // Index 0 places the panel behind the host's other children, the cards included.
    host.addAndMakeVisible (panelBehind, 0);
    panelBehind.setBounds (host.getLocalBounds());

    OverlayFrame::show (host.sessionError);
    for (const auto p : { juce::Point<int> { 5, 5 }, { 680, 120 }, { 500, 420 } })
        EXPECT_EQ (host.getComponentAt (p), &host.sessionError) << p.toString();
    // The button's bounds are relative to the overlay. They can be used as host coordinates
    // because the overlay starts at the host's origin.
    EXPECT_EQ (host.getComponentAt (host.sessionError.okButton.getBounds().getCentre()), &host.sessionError.okButton);

    host.sessionError.dismiss();
    // The same point now reaches the panel, which shows that the overlay was what stopped it
    // before.
    EXPECT_EQ (host.getComponentAt (juce::Point<int> { 5, 5 }), &panelBehind);
}

TEST_F (OverlayFramePaint, ShowingPutsTheCardInFrontOfEveryOtherChild)
{
    OverlayHost host (*processor);
    OverlayFrame::show (host.saveSession);
    OverlayFrame::show (host.clearRecent);
    // JUCE keeps children in back-to-front order, so the last one is in front. Showing a second
    // card leaves the first visible behind it.
    EXPECT_EQ (host.getChildren().getLast(), &host.clearRecent);
    EXPECT_TRUE (host.saveSession.isVisible());

    // This card is already visible, so showing it again must still move it to the front.
    OverlayFrame::show (host.saveSession);
    EXPECT_EQ (host.getChildren().getLast(), &host.saveSession);
}

} // namespace
} // namespace OverlayFrameTests
