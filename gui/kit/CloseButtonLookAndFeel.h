#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the about card's close button: a dark rounded key, grey while hovered or
    pressed and accent while toggled on, with a medium-weight caption. */
class CloseButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CloseButtonLookAndFeel();
    ~CloseButtonLookAndFeel() override;

    /** Ignores the colour passed in; the toggle state wins over hover and press. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** The embedded medium face at 0.6 of the button's height, at most 14. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButtonLookAndFeel)
};
