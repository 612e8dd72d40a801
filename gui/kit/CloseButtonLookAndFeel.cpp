/*
 * Paints a button's background as a bordered rounded rectangle and sizes its caption font from the
 * button's height. It keeps no state of its own: what it draws depends only on the arguments and
 * the button's toggle state.
 */
#include "gui/kit/CloseButtonLookAndFeel.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"

namespace
{
    const juce::Colour hoveredFill { 0xff4a4a4a };

    constexpr float buttonCornerSize = 4.02f;
    constexpr float buttonOutlineThickness = 1.0f;
    constexpr float fontPerButtonHeight = 0.6f;
    constexpr float maximumFontHeight = 14.0f;
}

CloseButtonLookAndFeel::CloseButtonLookAndFeel() = default;

CloseButtonLookAndFeel::~CloseButtonLookAndFeel() = default;

void CloseButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The half-pixel inset keeps the one-pixel border inside the button: 80 by 24 gives 79 by 23.
    // An empty button gives zero, not a negative size.
    const juce::Rectangle<float> area (0.5f, 0.5f, (float) juce::jmax (0, button.getWidth() - 1),
                                       (float) juce::jmax (0, button.getHeight() - 1));

    if (button.getToggleState())
        g.setColour (KestovarGUIPalette::accent);
    else if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
        g.setColour (hoveredFill);
    else
        g.setColour (KestovarGUIPalette::panel);

    g.fillRoundedRectangle (area, buttonCornerSize);
    g.setColour (KestovarGUIPalette::border);
    g.drawRoundedRectangle (area, buttonCornerSize, buttonOutlineThickness);
}

juce::Font CloseButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A height of 20 gives 12; a height of 24 would give 14.4 and is held at 14.
    return Fonts::get().medium (juce::jmin (fontPerButtonHeight * (float) buttonHeight, maximumFontHeight));
}
