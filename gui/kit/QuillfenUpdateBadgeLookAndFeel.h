#pragma once

#include "gui/kit/QuillfenLookAndFeel.h"

/** The look of the update badge in the editor's header: bare brand-pink text, brighter while
    the mouse is over it, with no background or outline. */
class QuillfenUpdateBadgeLookAndFeel : public QuillfenLookAndFeel
{
public:
    QuillfenUpdateBadgeLookAndFeel();
    ~QuillfenUpdateBadgeLookAndFeel() override;

    /** Draws nothing. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** The text centred on the whole button, clipped rather than shortened. */
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillfenUpdateBadgeLookAndFeel)
};
