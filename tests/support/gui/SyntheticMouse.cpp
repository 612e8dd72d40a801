/*
 * Builds a mouse event by hand for tests that call a component's handlers directly. The event and
 * its press share one component, position and time, and it is marked as not dragged, so handlers
 * see a still pointer.
 */
#include "support/gui/SyntheticMouse.h"

namespace quillfen::test
{

juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys buttons, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, buttons,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                             clicks, false);
}

} // namespace quillfen::test
