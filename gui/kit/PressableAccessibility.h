#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace KestovarGUI
{

/** The accessibility handler of an enabled chip or segmented bar: the button role and one
    press action. The owner's press function decides what a press does, including whether
    the widget still accepts it. */
class PressableAccessibility : public juce::AccessibilityHandler
{
public:
    PressableAccessibility (juce::Component& componentToWrap, std::function<void()> press);
    ~PressableAccessibility() override;
};

} // namespace KestovarGUI
