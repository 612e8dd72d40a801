#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillfen::test
{

/** A mouse event on `component` at its local `position`, as the framework delivers one to a
    component's mouse handlers: `buttons` held (left by default, e.g. ModifierKeys::rightButtonModifier
    or with ModifierKeys::ctrlModifier added), the press at the same position, and `clicks` the
    count of a multiple click (2 for the second press of a double click). Works headless. */
juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier,
                               int clicks = 1);

} // namespace quillfen::test
