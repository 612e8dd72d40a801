/*
 * Decides and paints the keyboard-focus ring. Both refreshFocusRing() overloads pass their
 * widget's two flags by reference to one shared helper and repaint only if the ring changed, so
 * calling them on each refresh is cheap.
 */
#include "gui/kit/FocusRing.h"

#include "gui/kit/ChipButton.h"
#include "gui/kit/SegmentedBar.h"

namespace KestovarGUI
{

namespace
{
    constexpr float ringLineWidth = 1.2f;
    constexpr float ringCornerRadius = 3.0f;
    constexpr juce::uint8 ringAlpha = 0x8c;

    /** The protocol shared by every widget; returns true when the ring changed. */
    bool updateRingFlags (juce::Component& widget, bool& showFocusRing, bool& focusFromMouse)
    {
        const bool wasShowing = showFocusRing;
        if (juce::Component::getCurrentlyFocusedComponent() == &widget)
        {
            // A click on a widget that already shows its ring sets `focusFromMouse`, so the ring
            // goes at the next refresh.
            showFocusRing = ! focusFromMouse;
        }
        else
        {
            // Forgetting the mouse origin on focus loss lets a later Tab into the widget show the
            // ring.
            focusFromMouse = false;
            showFocusRing = false;
        }
        return showFocusRing != wasShowing;
    }
}

bool refreshFocusRing (ChipButton& chip)
{
    if (! updateRingFlags (chip, chip.showFocusRing, chip.focusFromMouse))
        return false;

    chip.repaint();
    return true;
}

bool refreshFocusRing (SegmentedBar& bar)
{
    if (! updateRingFlags (bar, bar.showFocusRing, bar.focusFromMouse))
        return false;

    // Past the early return the flag has just changed, so true here means the ring turned on now;
    // the mark is not moved on later refreshes.
    if (bar.showFocusRing)
        bar.focusedIndex = bar.selectedIndex;
    bar.repaint();
    return true;
}

void paintFocusRing (juce::Graphics& g, juce::Rectangle<float> outerEdge, juce::Colour accent)
{
    g.setColour (accent.withAlpha (ringAlpha));
    // Half of 1.2 is 0.6, which puts the stroke's outer side on `outerEdge`.
    g.drawRoundedRectangle (outerEdge.reduced (ringLineWidth / 2.0f), ringCornerRadius, ringLineWidth);
}

} // namespace KestovarGUI
