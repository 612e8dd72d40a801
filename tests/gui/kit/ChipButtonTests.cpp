// ChipButton headless: mouse, keys and the accessibility press driven directly, painting
// probed in images magnified four times (a one-pixel outline on a half-pixel edge covers
// whole pixels only when magnified).
#include "gui/kit/ChipButton.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/PressableAccessibility.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <optional>

namespace ChipButtonTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr int chipWidth = 60;
    constexpr int chipHeight = 20;
    // A 60 x 20 chip becomes an image of 240 x 80; probe positions in the painting tests are in
    // those magnified pixels.
    constexpr int magnification = 4;

    const juce::Point<float> insideChip { 30.0f, 10.0f };
    const juce::Point<float> rightOfChip { 70.0f, 10.0f };

    const juce::Colour panel = KestovarGUIPalette::panel;
    // These are literal values, unlike the panel colour above, so editing the palette does not
    // change what the tests expect of them.
    const juce::Colour pillFill { 0xff161616 };
    const juce::Colour disabledInk { 0xff4a4a48 };
    const juce::Colour accent { 0xff3d7ce0 };

    juce::KeyPress key (int code) { return juce::KeyPress (code); }

    // Gives each test a fresh 60 x 20 chip and calls its mouse and key handlers directly, without
    // a window or message loop. The callback records into a vector, from which tests read both how
    // often the chip triggered and whether it had already toggled by then.
    class ChipButtonTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            chip.setBounds (0, 0, chipWidth, chipHeight);
            chip.text = "MATCH";
            // Stores the toggle state as the callback sees it, not as it is after the click; that
            // is what makes the order of toggling and callback testable.
            chip.onClick = [this] { toggleStateAtClick.push_back (chip.toggleState); };
        }

        void press (juce::Point<float> at) { chip.mouseDown (mouseEventOn (chip, at)); }
        void release (juce::Point<float> at) { chip.mouseUp (mouseEventOn (chip, at)); }
        void click (juce::Point<float> at = insideChip) { press (at); release (at); }
        int clicks() const { return (int) toggleStateAtClick.size(); }

        ChipButton chip;
        // One entry per trigger. Starting from off, two clicks on a toggling chip leave { true,
        // false }, and two on a plain one { false, false }.
        std::vector<bool> toggleStateAtClick;
    };
}

TEST_F (ChipButtonTest, PressAndReleaseInsideTriggersOnceTogglingBeforeOnClick)
{
    chip.clickToggles = true;

    press (insideChip);
    EXPECT_TRUE (chip.pressed);
    EXPECT_TRUE (chip.focusFromMouse);
    // The toggle state is still off here, so it is the press alone that lights the chip.
    EXPECT_TRUE (chip.isLit());
    EXPECT_EQ (clicks(), 0);

    release (insideChip);
    EXPECT_FALSE (chip.pressed);
    // The recorded true proves the order: a chip that toggled after the callback would have left
    // false here.
    EXPECT_EQ (toggleStateAtClick, (std::vector<bool> { true }));
    EXPECT_TRUE (chip.toggleState);

    click();
    EXPECT_EQ (toggleStateAtClick, (std::vector<bool> { true, false }));
}

TEST_F (ChipButtonTest, APlainChipTriggersWithoutToggling)
{
    click();
    EXPECT_EQ (toggleStateAtClick, (std::vector<bool> { false }));
    EXPECT_FALSE (chip.toggleState);
}

TEST_F (ChipButtonTest, ReleaseOutsideClearsPressedWithoutTriggering)
{
    // Each edge just outside the local bounds, in whole pixels.
    for (auto outside : { rightOfChip, juce::Point<float> (-1.0f, 10.0f), juce::Point<float> (60.0f, 10.0f),
                          juce::Point<float> (30.0f, -1.0f), juce::Point<float> (30.0f, 20.0f) })
    {
        // Pressed anew for each point, since the release before it cleared the state. The points
        // at x = 60 and y = 20 lie on the exclusive right and bottom edges, so they already count
        // as outside.
        press (insideChip);
        ASSERT_TRUE (chip.pressed);
        release (outside);
        EXPECT_FALSE (chip.pressed) << outside.toString();
    }
    EXPECT_EQ (clicks(), 0);

    // The last pixel inside still counts.
    click ({ 59.0f, 19.0f });
    EXPECT_EQ (clicks(), 1);
}

TEST_F (ChipButtonTest, LeavingTheChipClearsHoverAndPress)
{
    chip.mouseEnter (mouseEventOn (chip, insideChip));
    EXPECT_TRUE (chip.hovered);
    press (insideChip);
    // The button is still down when the pointer leaves, so the press is dropped together with the
    // hover and does not wait for a release.
    chip.mouseExit (mouseEventOn (chip, rightOfChip));
    EXPECT_FALSE (chip.hovered);
    EXPECT_FALSE (chip.pressed);
}

TEST_F (ChipButtonTest, DisabledChipIsNeverPressedNorTriggeredAndLeavesKeysToItsParent)
{
    chip.enabled = false;
    chip.clickToggles = true;

    press (insideChip);
    EXPECT_FALSE (chip.pressed);
    EXPECT_FALSE (chip.isLit());
    // The mark that focus came from the mouse is set even though the press itself is refused.
    EXPECT_TRUE (chip.focusFromMouse);
    release (insideChip);
    chip.mouseDoubleClick (mouseEventOn (chip, insideChip, juce::ModifierKeys::leftButtonModifier, 2));

    // A false result tells JUCE that the key was not used, so it is offered to the parent
    // component next.
    for (int code : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
        EXPECT_FALSE (chip.keyPressed (key (code))) << code;

    chip.doubleClickOnly = true;
    chip.mouseDoubleClick (mouseEventOn (chip, insideChip, juce::ModifierKeys::leftButtonModifier, 2));
    // Two Returns in a row would form a triggering pair on an enabled chip. Here both are refused,
    // so the parent gets both.
    EXPECT_FALSE (chip.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_FALSE (chip.keyPressed (key (juce::KeyPress::returnKey)));

    // Checked once at the end, so it covers the mouse, the double clicks and the keys in both
    // modes.
    EXPECT_EQ (clicks(), 0);
    EXPECT_FALSE (chip.toggleState);
}

TEST_F (ChipButtonTest, DisplayOnlyChipIsNeverPressedYetReturnAndSpaceTriggerIt)
{
    // This flag holds back the mouse press but not the keys: Return and Space below still trigger
    // and toggle.
    chip.interactive = false;
    chip.clickToggles = true;

    press (insideChip);
    EXPECT_FALSE (chip.pressed);
    EXPECT_TRUE (chip.focusFromMouse);
    release (insideChip);
    EXPECT_EQ (clicks(), 0);

    EXPECT_TRUE (chip.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_TRUE (chip.keyPressed (key (juce::KeyPress::spaceKey)));
    // Two entries from two key presses: in this mode a single press is enough, and each one
    // toggles before the callback.
    EXPECT_EQ (toggleStateAtClick, (std::vector<bool> { true, false }));
}

TEST_F (ChipButtonTest, OnlyReturnAndSpaceAreUsed)
{
    // Each of these has to come back as unused, so that keys for navigation or shortcuts still
    // reach the parent.
    for (int code : { juce::KeyPress::escapeKey, juce::KeyPress::tabKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey,
                      (int) 'a', juce::KeyPress::F1Key, 63234 })
        EXPECT_FALSE (chip.keyPressed (key (code))) << code;
    EXPECT_EQ (clicks(), 0);

    EXPECT_TRUE (chip.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_TRUE (chip.keyPressed (key (juce::KeyPress::spaceKey)));
    EXPECT_EQ (clicks(), 2);
}

TEST_F (ChipButtonTest, DoubleClickOnlyChipTriggersOnADoubleClickWithoutTogglingOrPressing)
{
    chip.doubleClickOnly = true;
    chip.clickToggles = true;
    chip.interactive = false; // not consulted by the double click

    press (insideChip);
    EXPECT_FALSE (chip.pressed);
    release (insideChip);
    EXPECT_EQ (clicks(), 0);

    chip.mouseDoubleClick (mouseEventOn (chip, insideChip, juce::ModifierKeys::leftButtonModifier, 2));
    // The false is recorded although clickToggles is set: the double click calls the callback
    // without toggling, unlike the key pair in the next test.
    EXPECT_EQ (toggleStateAtClick, (std::vector<bool> { false }));
    EXPECT_FALSE (chip.toggleState);

    // A chip that is not double-click-only ignores the double click itself.
    chip.doubleClickOnly = false;
    chip.mouseDoubleClick (mouseEventOn (chip, insideChip, juce::ModifierKeys::leftButtonModifier, 2));
    // Still the one trigger from before.
    EXPECT_EQ (clicks(), 1);
}

TEST_F (ChipButtonTest, DoubleClickOnlyKeysTriggerOnTheSecondPressOfAPair)
{
    chip.doubleClickOnly = true;
    chip.clickToggles = true;

    EXPECT_TRUE (chip.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (clicks(), 0);
    // Zero stands for no open pair; the first key stores its time here and is reported as used,
    // although nothing triggers yet.
    EXPECT_NE (chip.keyPairStartMs, 0u);
    // Return followed by Space counts as a pair, so the two keys need not be the same.
    EXPECT_TRUE (chip.keyPressed (key (juce::KeyPress::spaceKey)));
    // The pair toggles before the callback, whereas a mouse double click on the same chip leaves
    // the toggle state alone.
    EXPECT_EQ (toggleStateAtClick, (std::vector<bool> { true }));
    // Closing the pair keeps the third press from triggering against the old start time.
    EXPECT_EQ (chip.keyPairStartMs, 0u);

    // A third press starts a new pair.
    EXPECT_TRUE (chip.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (clicks(), 1);
    EXPECT_TRUE (chip.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (clicks(), 2);
}

TEST_F (ChipButtonTest, DoubleClickOnlyKeyPairIsAtMost400MsLong)
{
    chip.doubleClickOnly = true;

    // Whether Return, pressed `gapMs` after the first press of the pair, triggers the chip;
    // nothing when the millisecond counter moved during the press (then try again).
    const auto secondPressAfter = [this] (juce::uint32 gapMs) -> std::optional<bool>
    {
        const auto before = juce::Time::getMillisecondCounter();
        // Moves the start of the pair into the past instead of sleeping. With the counter at 10000
        // and a gap of 400 the pair began at 9600. This also overwrites whatever the previous
        // attempt left behind.
        chip.keyPairStartMs = before - gapMs;
        const int clicksBefore = clicks();
        EXPECT_TRUE (chip.keyPressed (key (juce::KeyPress::returnKey)));
        // If the counter moved on, the chip may have measured 401 ms where 400 was meant, which
        // would turn the result at the limit around, so the attempt does not count.
        if (juce::Time::getMillisecondCounter() != before)
            return std::nullopt;
        // Compared with the count just before the press, because discarded attempts may have
        // triggered too.
        return clicks() != clicksBefore;
    };

    // 400 and 401 sit on the two sides of the limit. A gap of 0 checks that a second press within
    // the same millisecond still closes the pair.
    for (auto [gapMs, triggers] : { std::pair { 400u, true }, std::pair { 401u, false }, std::pair { 0u, true },
                                    std::pair { 5000u, false } })
    {
        std::optional<bool> triggered;
        for (int attempt = 0; attempt < 100 && ! triggered.has_value(); ++attempt)
            triggered = secondPressAfter (gapMs);
        // Has to stop the test here, because the next line reads the optional's value.
        ASSERT_TRUE (triggered.has_value()) << gapMs;
        EXPECT_EQ (*triggered, triggers) << gapMs << " ms";
    }
}

// Accessibility ------------------------------------------------------------------------------

TEST_F (ChipButtonTest, EnabledChipIsAButtonWhosePressTriggersIt)
{
    chip.clickToggles = true;
    chip.doubleClickOnly = true; // the press ignores both
    chip.interactive = false;

    const auto handler = chip.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    // The handler's type tells the two cases apart: an enabled chip gets the pressable one, and a
    // disabled chip, in the next test, does not.
    EXPECT_NE (dynamic_cast<KestovarGUI::PressableAccessibility*> (handler.get()), nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::press));
    // Toggle is absent even though this chip toggles on a click; assistive technology is offered a
    // press instead.
    for (auto other : { juce::AccessibilityActionType::toggle, juce::AccessibilityActionType::focus,
                        juce::AccessibilityActionType::showMenu })
        EXPECT_FALSE (handler->getActions().contains (other));

    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    // A single invocation is enough despite doubleClickOnly, and it toggles before the callback
    // just as a mouse click does.
    EXPECT_EQ (toggleStateAtClick, (std::vector<bool> { true }));
}

TEST_F (ChipButtonTest, DisabledChipIsAButtonWithoutActions)
{
    chip.enabled = false;
    const auto handler = chip.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (dynamic_cast<KestovarGUI::PressableAccessibility*> (handler.get()), nullptr);
    // The role stays that of a button, so the disabled chip is still announced as one but offers
    // nothing to do.
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::press));
    // invoke returns false for an action that was not registered, and nothing is called.
    EXPECT_FALSE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (clicks(), 0);
}

TEST_F (ChipButtonTest, PressOfAHandlerMadeWhileEnabledDoesNothingOnceDisabled)
{
    // The handler and its press action are made while the chip is enabled and kept across the
    // changes below. The action must therefore look at the flag when it is invoked, not when it
    // was made.
    const auto handler = chip.createAccessibilityHandler();
    chip.enabled = false;
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (clicks(), 0);

    // The same handler works again without being recreated.
    chip.enabled = true;
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (clicks(), 1);
}

TEST_F (ChipButtonTest, EnabledFlagSetterWritesOnlyChanges)
{
    chip.setEnabledFlag (false);
    EXPECT_FALSE (chip.enabled);
    // Setting the same value twice must leave it as it is; a setter that flipped the flag would
    // fail here.
    chip.setEnabledFlag (false);
    EXPECT_FALSE (chip.enabled);
    chip.setEnabledFlag (true);
    EXPECT_TRUE (chip.enabled);
}

// Painting -----------------------------------------------------------------------------------

namespace
{
    /** The chip at 60 x 20 over a panel, magnified four times. */
    ImageProbe magnifiedChip (ChipButton& chip, const juce::String& suffix = {})
    {
        // The suffix keeps the images of one test apart by name when it paints several chips.
        return ImageProbe (paintMagnified (chip, chipWidth, chipHeight, panel, magnification), currentTestName() + suffix);
    }

    // Probe points in the magnified image, halfway down the chip's left edge and on the
    // horizontal middle of the top edge (no text reaches either):
    //   x 0..1: outside the fill (0.5..), under the hover outline (0..1) and the ring (0..1.2);
    //   x 3:    under the pill outline (0.5..1.5);
    //   x 12:   the pill's fill alone.
    constexpr int outsideFillX = 1, pillOutlineX = 3, pillFillX = 12, middleY = 40, topOutlineY = 3, middleX = 120;

    // The expected colour where a translucent layer lies on an opaque base. An alpha of 0x29 is 41
    // / 255, so the result moves about 16 % of the way from the base to the layer.
    juce::Colour over (juce::Colour base, juce::Colour layer) { return base.overlaidWith (layer); }
}

TEST (ChipButtonPaint, PillFillAndOutlineFollowTheLitAndEnabledTable)
{
    const juce::Colour customAccent { 0xffd84a4a };
    // One state of the chip with the colours it must show. The fields are set directly, which also
    // allows combinations the mouse handlers refuse, such as pressed while disabled.
    struct Case
    {
        bool toggled, pressed, enabled;
        juce::Colour accentColour, outline, fill;
    };
    // The outline turns to the accent when the chip is lit and enabled, while the tinted fill
    // needs only lit. The row with the custom accent shows that both take the chip's own colour.
    const Case cases[] = {
        { false, false, true,  accent,       juce::Colour (0xff3a3a3a), pillFill },
        { true,  false, true,  accent,       accent,                    over (panel, accent.withAlpha ((juce::uint8) 0x29)) },
        { false, true,  true,  accent,       accent,                    over (panel, accent.withAlpha ((juce::uint8) 0x29)) },
        { true,  false, true,  customAccent, customAccent,              over (panel, customAccent.withAlpha ((juce::uint8) 0x29)) },
        { false, false, false, accent,       juce::Colour (0xff262626), pillFill },
        // Lit by its toggle while disabled: the fill does not depend on enabled.
        { true,  false, false, accent,       juce::Colour (0xff262626), over (panel, accent.withAlpha ((juce::uint8) 0x29)) },
        // Held down while disabled is not lit.
        { false, true,  false, accent,       juce::Colour (0xff262626), pillFill },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        ChipButton chip;
        chip.text = "MATCH";
        chip.toggleState = c.toggled;
        chip.pressed = c.pressed;
        chip.enabled = c.enabled;
        chip.accentColour = c.accentColour;
        // Image names count from 0, but the index has moved on by the time the checks print it, so
        // the image ending in -0 belongs to messages showing 1.
        auto shot = magnifiedChip (chip, "-" + juce::String (index++));
        // The outline runs from 0.5 to 1.5 chip pixels, which is 2 to 6 when magnified, so pixel 3
        // is wholly covered and needs no tolerance.
        EXPECT_TRUE (shot.pixelIs (pillOutlineX, middleY, c.outline)) << index;
        EXPECT_TRUE (shot.pixelIs (middleX, topOutlineY, c.outline)) << index;
        // The tinted fill is blended, so a difference of 2 is allowed for rounding.
        EXPECT_TRUE (shot.pixelIs (pillFillX, middleY, c.fill, 2)) << index;
        // Pixel 1 ends at half a chip pixel, where the fill begins, so without hover or ring the
        // panel shows through untouched.
        EXPECT_TRUE (shot.pixelIs (outsideFillX, middleY, panel)) << index;
    }
}

TEST (ChipButtonPaint, HoverOutlineShowsOnlyWhenHoveredEnabledInteractiveAndNotLit)
{
    struct Case
    {
        bool hovered, enabled, interactive, toggled;
        bool outlined;
    };
    // The first row meets all four conditions; each row after it breaks exactly one of them.
    const Case cases[] = {
        { true,  true,  true,  false, true },
        { false, true,  true,  false, false },
        { true,  false, true,  false, false },
        { true,  true,  false, false, false },
        { true,  true,  true,  true,  false },
    };

    // 0x59 is 89 / 255, so about 35 % of the accent over the panel.
    const auto hoverOutline = over (panel, accent.withAlpha ((juce::uint8) 0x59));
    int index = 0;
    for (const auto& c : cases)
    {
        ChipButton chip;
        chip.text = "MATCH";
        chip.hovered = c.hovered;
        chip.enabled = c.enabled;
        chip.interactive = c.interactive;
        chip.toggleState = c.toggled;
        auto shot = magnifiedChip (chip, "-" + juce::String (index++));
        EXPECT_TRUE (shot.pixelIs (outsideFillX, middleY, c.outlined ? hoverOutline : panel, 2)) << index;
    }

    // With an icon as well.
    ChipButton chip;
    // No text is set here, so the hover outline is shown to depend on neither caption nor style of
    // content.
    chip.icon = ChipButton::play;
    chip.hovered = true;
    EXPECT_TRUE (magnifiedChip (chip, "-icon").pixelIs (outsideFillX, middleY, hoverOutline, 2));
}

TEST (ChipButtonPaint, FocusRingShowsInBothStyles)
{
    // 0x8c is 140 / 255, about 55 % of the accent, which makes the ring clearly stronger than the
    // hover outline.
    const auto ring = over (panel, accent.withAlpha ((juce::uint8) 0x8c));
    for (bool textOnly : { false, true })
    {
        ChipButton chip;
        chip.text = "MATCH";
        chip.textOnly = textOnly;

        // Set by hand, so the ring can be painted without the chip holding keyboard focus.
        chip.showFocusRing = true;
        auto ringed = magnifiedChip (chip, textOnly ? "-text" : "-pill");
        ringed.save();
        // The 1.2-px line covers 0..1.2 of the edge: magnified, pixels 0 to 3 entirely.
        for (int x : { 0, outsideFillX })
            EXPECT_TRUE (ringed.pixelIs (x, middleY, ring, 2)) << textOnly;
        EXPECT_TRUE (ringed.pixelIs (middleX, 0, ring, 2)) << textOnly;
        // On the far sides the line covers 58.8 to 60 across and 18.8 to 20 down, or 235.2 to 240
        // and 75.2 to 80 magnified; 238 and 78 lie well inside.
        EXPECT_TRUE (ringed.pixelIs (chipWidth * magnification - 2, middleY, ring, 2)) << textOnly;
        EXPECT_TRUE (ringed.pixelIs (middleX, chipHeight * magnification - 2, ring, 2)) << textOnly;

        chip.showFocusRing = false;
        // The same pixel without the ring is plain panel, so the match above came from the ring
        // and not from the pill or the text.
        EXPECT_TRUE (magnifiedChip (chip).pixelIs (outsideFillX, middleY, panel)) << textOnly;
    }
}

TEST (ChipButtonPaint, RingTakesTheChipsAccentColour)
{
    ChipButton chip;
    chip.accentColour = juce::Colour (0xffd84a4a);
    chip.showFocusRing = true;
    EXPECT_TRUE (magnifiedChip (chip).pixelIs (outsideFillX, middleY, over (panel, chip.accentColour.withAlpha ((juce::uint8) 0x8c)), 2));
}

TEST (ChipButtonPaint, TextStyleDrawsNoPillEvenWhenOn)
{
    ChipButton chip;
    chip.text = "MATCH";
    chip.textOnly = true;
    // Toggled and pressed together would give a pill its accent outline and tinted fill; the text
    // style must leave the panel bare at those very points.
    chip.toggleState = true;
    chip.pressed = true;
    auto shot = magnifiedChip (chip);
    for (int x : { outsideFillX, pillOutlineX, pillFillX })
        EXPECT_TRUE (shot.pixelIs (x, middleY, panel)) << x;
    EXPECT_TRUE (shot.pixelIs (middleX, topOutlineY, panel));
}

namespace
{
    /** The pixel of `area` farthest from `ground`: where a text or shape of one colour is
        drawn, its own colour (every other pixel of it blends towards the ground). */
    juce::Colour strongestInk (const ImageProbe& shot, juce::Rectangle<int> area, juce::Colour ground)
    {
        // Sums the differences of the three channels and ignores alpha. From 0x161616 to 0x6e6e6c
        // that is 88 + 88 + 86 = 262.
        const auto distance = [ground] (juce::Colour c)
        {
            return std::abs (c.getRed() - ground.getRed()) + std::abs (c.getGreen() - ground.getGreen())
                 + std::abs (c.getBlue() - ground.getBlue());
        };
        // Starting from the ground, at distance 0, means that an empty area or one without ink
        // returns the ground itself, and inkIs then fails unless that was the colour expected.
        juce::Colour strongest = ground;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = shot.image.getPixelAt (x, y); distance (c) > distance (strongest))
                    strongest = c;
        return strongest;
    }

    ::testing::AssertionResult inkIs (const ImageProbe& shot, juce::Rectangle<int> area, juce::Colour ground, juce::Colour ink)
    {
        const auto strongest = strongestInk (shot, area, ground);
        if (coloursMatch (strongest, ink, 2))
            return ::testing::AssertionSuccess();
        // Reports the colour found as well as the area and image, since a bare false would not
        // show how far off the ink was.
        return ::testing::AssertionFailure() << "the strongest ink in " << area.toString() << " of " << shot.name << " is 0x"
                                             << strongest.toDisplayString (true) << ", expected 0x" << ink.toDisplayString (true);
    }

    /** The magnified chip's inside, clear of the outline and its rounded corners. */
    juce::Rectangle<int> insideOutline()
    {
        // Gives x 16 to 224 and y 16 to 64 in the magnified image, which is a margin of 4 chip
        // pixels on each side.
        return { 4 * magnification, 4 * magnification, (chipWidth - 8) * magnification, (chipHeight - 8) * magnification };
    }

    const juce::Colour textMuted { 0xff6e6e6c }, textPrimary { 0xffe8e8e5 };
}

TEST (ChipButtonPaint, TextColourFollowsLitAndEnabled)
{
    struct Case
    {
        bool toggled, enabled;
        juce::Colour ink;
    };
    // Disabled wins over lit: the last row is toggled on, yet its text takes the disabled colour.
    const Case cases[] = { { false, true, textMuted }, { true, true, accent }, { false, false, disabledInk }, { true, false, disabledInk } };

    int index = 0;
    for (const auto& c : cases)
    {
        ChipButton chip;
        chip.text = "MATCH";
        chip.toggleState = c.toggled;
        chip.enabled = c.enabled;
        // Ink is measured by its distance from what lies beneath it, so the ground has to be the
        // fill of this state. A toggled chip has the tinted fill even when disabled.
        const auto ground = c.toggled ? over (panel, accent.withAlpha ((juce::uint8) 0x29)) : pillFill;
        EXPECT_TRUE (inkIs (magnifiedChip (chip, "-" + juce::String (index++)), insideOutline(), ground, c.ink));
    }
}

TEST (ChipButtonPaint, TextStyleColourFollowsHoverOnlyAndItsJustification)
{
    struct Case
    {
        bool hovered, enabled, toggled;
        juce::Colour ink;
    };
    // The first row is toggled on and still muted, so this style ignores the toggle. The last is
    // hovered but disabled, and disabled wins.
    const Case cases[] = { { false, true, true, textMuted }, { true, true, false, textPrimary }, { true, false, false, disabledInk } };

    // The text style has no outline to avoid, so the whole image can be searched.
    const juce::Rectangle<int> whole (0, 0, chipWidth * magnification, chipHeight * magnification);
    for (const auto& c : cases)
    {
        ChipButton chip;
        chip.text = "LINK";
        chip.textOnly = true;
        chip.hovered = c.hovered;
        chip.enabled = c.enabled;
        chip.toggleState = c.toggled;
        EXPECT_TRUE (inkIs (magnifiedChip (chip), whole, panel, c.ink));
    }

    // Centred right by default; left when asked.
    ChipButton chip;
    chip.text = "LINK";
    chip.textOnly = true;
    // The tolerance of 8 leaves out the faintest pixels at the letters' edges, which would
    // otherwise widen the bounds.
    const auto right = magnifiedChip (chip, "-right").boundsOfAllBut (panel, 8);
    chip.textJustification = juce::Justification::centredLeft;
    const auto left = magnifiedChip (chip, "-left").boundsOfAllBut (panel, 8);
    // The edges of an empty rectangle say nothing about the text, so the comparisons below need
    // ink on both sides.
    ASSERT_FALSE (right.isEmpty());
    ASSERT_FALSE (left.isEmpty());
    // The text must end within 2 chip pixels of the right edge, at 232 or beyond, and stay wholly
    // in the right half, past 120. The left-justified text has the mirrored limits, 8 and 120.
    EXPECT_GE (right.getRight(), chipWidth * magnification - 2 * magnification);
    EXPECT_GT (right.getX(), chipWidth * magnification / 2);
    EXPECT_LE (left.getX(), 2 * magnification);
    EXPECT_LT (left.getRight(), chipWidth * magnification / 2);
}

TEST (ChipButtonPaint, IconsReplaceTheTextWithTheirShapes)
{
    // Shapes around the centre (30, 10) of a 60 x 20 chip, in chip pixels: left, top, right, bottom.
    struct Case
    {
        ChipButton::Icon icon;
        // The box around all of the icon's shapes together; how they divide it is left to the gap.
        juce::Rectangle<float> hull;
        std::optional<juce::Point<float>> gap; // a point between two shapes
    };
    // Play spans 27 to 35 across and 5 to 15 down, so 108 to 140 and 20 to 60 when magnified. Its
    // box is centred on 31, one pixel right of the chip's centre. Icon value 9 must draw the same
    // square as stop.
    const Case cases[] = {
        { ChipButton::play, juce::Rectangle<float>::leftTopRightBottom (27, 5, 35, 15), std::nullopt },
        { ChipButton::pause, juce::Rectangle<float>::leftTopRightBottom (26, 5, 34, 15), juce::Point<float> (30, 10) },
        { ChipButton::toStart, juce::Rectangle<float>::leftTopRightBottom (25, 5, 35, 15), juce::Point<float> (27.5f, 10) },
        { ChipButton::stop, juce::Rectangle<float>::leftTopRightBottom (26, 6, 34, 14), std::nullopt },
        { (ChipButton::Icon) 9, juce::Rectangle<float>::leftTopRightBottom (26, 6, 34, 14), std::nullopt },
    };

    const auto inside = insideOutline();
    for (const auto& c : cases)
    {
        ChipButton chip;
        chip.icon = c.icon;
        chip.text = "WIDE CAPTION TEXT"; // never drawn beside an icon: it would widen the hull
        auto shot = magnifiedChip (chip, "-" + juce::String ((int) c.icon));
        // With no tolerance even partly covered edge pixels count as drawn, so the bounds reach
        // the outermost trace of the icon.
        const auto drawn = shot.boundsOfAllBut (pillFill, 0, inside);
        const auto expected = (c.hull * (float) magnification).getSmallestIntegerContainer();
        // One magnified pixel is a quarter of a chip pixel, which leaves room for such edge pixels
        // but not for a shape in the wrong place.
        EXPECT_LE (std::abs (drawn.getX() - expected.getX()), 1) << c.icon << " " << drawn.toString();
        EXPECT_LE (std::abs (drawn.getY() - expected.getY()), 1) << c.icon << " " << drawn.toString();
        EXPECT_LE (std::abs (drawn.getRight() - expected.getRight()), 1) << c.icon << " " << drawn.toString();
        EXPECT_LE (std::abs (drawn.getBottom() - expected.getBottom()), 1) << c.icon << " " << drawn.toString();
        if (c.gap.has_value())
        {
            // A single filled box would have the same hull as two separate shapes; the fill
            // showing between them tells the two apart. For pause the probe is at (120, 40).
            EXPECT_TRUE (shot.pixelIs ((int) (c.gap->x * magnification), (int) (c.gap->y * magnification), pillFill)) << c.icon;
        }
    }
}

TEST (ChipButtonPaint, IconColourFollowsLitAndEnabled)
{
    struct Case
    {
        bool toggled, enabled;
        juce::Colour ink;
    };
    // An idle icon uses the primary text colour, whereas an idle caption uses the muted one.
    const Case cases[] = { { false, true, textPrimary }, { true, true, accent }, { false, false, disabledInk } };
    for (const auto& c : cases)
    {
        ChipButton chip;
        chip.icon = ChipButton::stop;
        chip.toggleState = c.toggled;
        chip.enabled = c.enabled;
        // (120, 40) is the middle of the stop square, far from its edges, so the colour must match
        // exactly.
        EXPECT_TRUE (magnifiedChip (chip).pixelIs (30 * magnification, 10 * magnification, c.ink)) << c.toggled << c.enabled;
    }
}

TEST (ChipButtonPaint, ZeroAndOnePixelWideChipsPaintCleanly)
{
    // At these widths insets and margins exceed the chip's size, so paint has to cope with areas
    // that have no width left.
    for (int width : { 0, 1 })
        for (bool textOnly : { false, true })
            for (int icon : { 0, 1, 3 })
            {
                ChipButton chip;
                chip.text = "A LONG CAPTION";
                chip.icon = (ChipButton::Icon) icon;
                chip.textOnly = textOnly;
                chip.hovered = true;
                chip.showFocusRing = true;
                chip.setBounds (0, 0, width, chipHeight);

                // The image is wider than the chip, so anything painted past the chip's right edge
                // stays visible and can be measured.
                juce::Image image (juce::Image::ARGB, 8, chipHeight, true, juce::SoftwareImageType());
                {
                    // The scope ends the drawing context before the image is read.
                    juce::Graphics g (image);
                    g.fillAll (panel);
                    // Called directly, paint gets no clip to the chip's bounds as it would when
                    // JUCE paints the component.
                    chip.paint (g);
                }
                // Painted without clipping: the pill, text and ring stay within the ring's line
                // right of the chip's edge (icons keep their size around the centre).
                ImageProbe shot (image, currentTestName() + "-" + juce::String (width));
                const auto drawn = shot.boundsOfAllBut (panel);
                if (icon == 0 || textOnly)
                {
                    // Drawing may reach column 1 for width 0 and column 2 for width 1, which
                    // leaves room for the ring's line but not for a caption running on.
                    EXPECT_LE (drawn.getRight(), width + 2) << width << textOnly << icon << " " << drawn.toString();
                }
            }
}

} // namespace
} // namespace ChipButtonTests
