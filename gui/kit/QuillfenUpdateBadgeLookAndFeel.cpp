/*
 * Reduces a text button to its caption: the background hook paints nothing, so the text hook makes
 * up the whole look. The highlight flag picks between full and 0.82 opacity, and the pressed flag
 * is ignored, so a press by itself changes nothing on screen.
 */
#include "gui/kit/QuillfenUpdateBadgeLookAndFeel.h"

#include "gui/kit/KestovarGUIPalette.h"

namespace
{
    constexpr float restingTextAlpha = 0.82f;
}

QuillfenUpdateBadgeLookAndFeel::QuillfenUpdateBadgeLookAndFeel() = default;

QuillfenUpdateBadgeLookAndFeel::~QuillfenUpdateBadgeLookAndFeel() = default;

void QuillfenUpdateBadgeLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&,
                                                           bool, bool)
{
}

void QuillfenUpdateBadgeLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                     bool shouldDrawButtonAsHighlighted, bool)
{
    g.setColour (KestovarGUIPalette::brandPink.withAlpha (shouldDrawButtonAsHighlighted ? 1.0f : restingTextAlpha));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}
