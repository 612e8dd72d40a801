/*
 * Hands JUCE's accessibility handler the button role and a single press action, so that a press
 * from assistive technology runs the function the owner supplied.
 */
#include "gui/kit/PressableAccessibility.h"

namespace KestovarGUI
{

PressableAccessibility::PressableAccessibility (juce::Component& componentToWrap, std::function<void()> press)
    : juce::AccessibilityHandler (componentToWrap,
                                  juce::AccessibilityRole::button,
                                  juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, std::move (press)),
                                  Interfaces {})
{
}

PressableAccessibility::~PressableAccessibility() = default;

} // namespace KestovarGUI
