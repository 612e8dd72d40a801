#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ChipButton;
class SegmentedBar;

/** The keyboard-focus ring of the kit's widgets.

    A widget never decides its own ring: on each of its refreshes the owning panel calls
    refreshFocusRing for every chip and bar it owns. While the widget has keyboard focus the
    ring shows exactly when that focus did not come from a mouse press (the widget's
    `mouseDown` sets `focusFromMouse`); without focus both flags are cleared. So focus
    reached by Tab shows a ring and focus reached by a click does not. */
namespace KestovarGUI
{

/** Runs the protocol for a chip. Returns true when `showFocusRing` changed; the chip has
    then been repainted. */
bool refreshFocusRing (ChipButton& chip);

/** Runs the protocol for a segmented bar; when its ring turns on, the keyboard mark moves
    to the selected segment. Returns true when `showFocusRing` changed; the bar has then
    been repainted. */
bool refreshFocusRing (SegmentedBar& bar);

/** Outlines `outerEdge` reduced by half the ring's line: the ring as the chip and the bar
    draw it (corner radius 3, line 1.2, `accent` at alpha 0x8c). */
void paintFocusRing (juce::Graphics& g, juce::Rectangle<float> outerEdge, juce::Colour accent);

} // namespace KestovarGUI
