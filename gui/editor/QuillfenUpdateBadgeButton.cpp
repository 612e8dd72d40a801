/*
 * Records mouse presses and draws the focus ring over the button's normal look.
 */
#include "gui/editor/QuillfenUpdateBadgeButton.h"

#include <algorithm>

QuillfenUpdateBadgeButton::QuillfenUpdateBadgeButton() = default;
QuillfenUpdateBadgeButton::~QuillfenUpdateBadgeButton() = default;

void QuillfenUpdateBadgeButton::mouseDown (const juce::MouseEvent& e)
{
    focusFromMouse = true;
    juce::TextButton::mouseDown (e);
}

void QuillfenUpdateBadgeButton::paint (juce::Graphics& g)
{
    juce::TextButton::paint (g);

    if (! showFocusRing)
        return;

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (ringColour);
    // Half the 1.2 px stroke equals the 0.6 px inset, so the ring's outer edge meets the button's
    // edge. The max calls prevent negative sizes below 1.2 px.
    g.drawRoundedRectangle (bounds.getX() + ringInset, bounds.getY() + ringInset,
                            std::max (0.0f, bounds.getWidth() - 2.0f * ringInset),
                            std::max (0.0f, bounds.getHeight() - 2.0f * ringInset),
                            ringCorner, ringThickness);
}
