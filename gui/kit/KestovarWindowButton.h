#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A title-bar button of the main window that draws only a line glyph: `shape`, a path in
    unit coordinates, scaled into the button with its proportions kept. No background. */
class KestovarWindowButton : public juce::Button
{
public:
    KestovarWindowButton (const juce::String& name, const juce::Path& shape);
    ~KestovarWindowButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path shape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestovarWindowButton)
};
