/*
 * Turns mouse, key and accessibility input into one press action and paints the chip from its
 * public flags. A mouse press sets `pressed`, and a release inside the bounds runs trigger(),
 * which Return, Space and an accessibility press reach as well. A double click on a
 * `doubleClickOnly` chip calls `onClick` directly. Handlers only change flags and ask for a
 * repaint, and paint() later derives the look from those flags through isLit().
 */
#include "gui/kit/ChipButton.h"

#include "gui/kit/FocusRing.h"
#include "gui/kit/PressableAccessibility.h"
#include "gui/kit/Theme.h"

namespace
{
    // Shades of the chip outside the palette's named colours.
    const juce::Colour pillFill { 0xff161616 };
    const juce::Colour idleOutline { 0xff3a3a3a };

    // Alpha out of 255: 0x29 is 41, so a lit chip is filled with about 16% of its accent; the
    // hover outline's 0x59 is 89, about 35%.
    constexpr juce::uint8 litFillAlpha = 0x29;
    constexpr juce::uint8 hoverOutlineAlpha = 0x59;
    constexpr float chipCornerRadius = 3.0f;
    constexpr float outlineWidth = 1.0f;
}

ChipButton::ChipButton()
{
    setWantsKeyboardFocus (true);
}

ChipButton::~ChipButton() = default;

void ChipButton::setEnabledFlag (bool shouldBeEnabled)
{
    // An unchanged flag returns early, so an owner may call this on each refresh without causing
    // repaints or rebuilding the accessibility handler.
    if (enabled == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled;
    repaint();
    // createAccessibilityHandler() picks a different handler for each state, so the old one has to
    // be dropped when the flag flips.
    invalidateAccessibilityHandler();
}

void ChipButton::trigger()
{
    // Toggles before the callback, so `onClick` already reads the new `toggleState`.
    if (clickToggles)
        toggleState = ! toggleState;
    if (onClick)
        onClick();
    repaint();
}

void ChipButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void ChipButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    // Clearing `pressed` as well keeps the chip from staying lit once the pointer has left it.
    pressed = false;
    repaint();
}

void ChipButton::mouseDown (const juce::MouseEvent&)
{
    // Set ahead of the test, so a press on a disabled or display-only chip also marks its focus as
    // coming from the mouse.
    focusFromMouse = true;
    if (interactive && enabled && ! doubleClickOnly)
    {
        pressed = true;
        repaint();
    }
}

void ChipButton::mouseUp (const juce::MouseEvent& e)
{
    // Covers a chip made display-only between press and release: the press is dropped without
    // triggering.
    if (! interactive)
    {
        pressed = false;
        repaint();
        return;
    }
    if (! enabled || doubleClickOnly)
        return;

    pressed = false;
    // Releasing outside the chip cancels the press; only the unlit look needs drawing then, since
    // trigger() repaints by itself.
    if (getLocalBounds().contains (e.getPosition()))
        trigger();
    else
        repaint();
}

void ChipButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (enabled && doubleClickOnly && onClick)
        onClick();
}

bool ChipButton::keyPressed (const juce::KeyPress& key)
{
    if (! enabled)
        return false;

    const int code = key.getKeyCode();
    // Returning false leaves the key unused, so JUCE offers it to the parent components.
    if (code != juce::KeyPress::returnKey && code != juce::KeyPress::spaceKey)
        return false;

    if (doubleClickOnly)
    {
        // A first press at 10000 ms is stored and consumed. A second at 10300 is 300 ms later,
        // within the window, and triggers; at 10600 it would be too late and become the first
        // press of a new pair.
        const juce::uint32 now = juce::Time::getMillisecondCounter();
        // Unsigned arithmetic: the difference stays right across the counter's wrap.
        if (now - keyPairStartMs > keyPairWindowMs)
        {
            keyPairStartMs = now;
            return true;
        }
        // Forgets the finished pair, so a quick third press starts a new pair instead of
        // triggering again.
        keyPairStartMs = 0;
    }

    trigger();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> ChipButton::createAccessibilityHandler()
{
    // A disabled chip is still announced as a button, but with no press action attached.
    if (! enabled)
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::button);

    // A handler outlives changes of `enabled` until the framework asks again: a press
    // that arrives while the chip is disabled does nothing.
    return std::make_unique<KestovarGUI::PressableAccessibility> (*this, [this]
    {
        if (enabled)
            trigger();
    });
}

void ChipButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (textOnly)
    {
        g.setColour (! enabled ? KestovarGUIPalette::disabledInk : hovered ? KestovarGUIPalette::textPrimary : KestovarGUIPalette::textMuted);
        g.setFont (Theme::label (fontHeight));
        g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification (textJustification), true);
    }
    else
    {
        // The half-pixel inset puts a one-pixel stroke along this rectangle exactly on the
        // outermost pixels. A 40 by 16 chip gives 39 by 15, and jmax keeps the size from going
        // negative on an empty chip.
        const juce::Rectangle<float> fill (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
        paintPill (g, fill, isLit());
    }

    if (showFocusRing)
        KestovarGUI::paintFocusRing (g, getLocalBounds().toFloat(), accentColour);
}

void ChipButton::paintPill (juce::Graphics& g, juce::Rectangle<float> fill, bool lit) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (lit ? accentColour.withAlpha (litFillAlpha) : pillFill);
    g.fillRoundedRectangle (fill, chipCornerRadius);

    const juce::Rectangle<float> outline (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));
    // Disabled wins over lit here and in the ink, while the fill follows `lit` alone: a disabled
    // chip that is toggled on keeps its accent tint but gets a grey border and caption.
    g.setColour (! enabled ? KestovarGUIPalette::border : lit ? accentColour : idleOutline);
    g.drawRoundedRectangle (outline, chipCornerRadius, outlineWidth);

    // Text and icon ink: grey while disabled, the accent while lit, else the idle shade.
    const auto ink = [&] (juce::Colour idle) { return ! enabled ? KestovarGUIPalette::disabledInk : lit ? accentColour : idle; };
    if (icon != none)
    {
        g.setColour (ink (KestovarGUIPalette::textPrimary));
        paintIcon (g, { w / 2.0f, h / 2.0f });
    }
    else
    {
        g.setColour (ink (KestovarGUIPalette::textMuted));
        g.setFont (Theme::label (fontHeight));
        g.drawText (text, fill, juce::Justification::centred, true);
    }

    // Drawn last and along `fill`, half a pixel outside the normal outline, so the translucent
    // accent lies over it. A lit chip already has an accent outline and gets none.
    if (hovered && enabled && interactive && ! lit)
    {
        g.setColour (accentColour.withAlpha (hoverOutlineAlpha));
        g.drawRoundedRectangle (fill, chipCornerRadius, outlineWidth);
    }
}

void ChipButton::paintIcon (juce::Graphics& g, juce::Point<float> centre) const
{
    const auto cx = centre.x;
    const auto cy = centre.y;
    juce::Path shape;

    switch (icon)
    {
        // paintPill() calls this only with an icon set; returning here keeps `none` from falling
        // into the default square.
        case none:
            return;
        case play:
            shape.addTriangle (cx - 3.0f, cy - 5.0f, cx - 3.0f, cy + 5.0f, cx + 5.0f, cy);
            break;
        case pause:
            shape.addRectangle (cx - 4.0f, cy - 5.0f, 2.5f, 10.0f);
            shape.addRectangle (cx + 1.5f, cy - 5.0f, 2.5f, 10.0f);
            break;
        case toStart:
            // The bar ends at cx - 3 and the triangle's tip is at cx - 2, leaving a one-pixel gap
            // between them.
            shape.addRectangle (cx - 5.0f, cy - 5.0f, 2.0f, 10.0f);
            shape.addTriangle (cx + 5.0f, cy - 5.0f, cx + 5.0f, cy + 5.0f, cx - 2.0f, cy);
            break;
        case stop:
        default:
            shape.addRectangle (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
            break;
    }

    g.fillPath (shape);
}
