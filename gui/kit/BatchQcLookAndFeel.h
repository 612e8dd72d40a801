#pragma once

#include "gui/kit/QuillfenLookAndFeel.h"

/** The look of the Batch QC workspace's framework controls: flat dark text buttons with
    small captions, combo boxes with an open chevron, text fields, list, scroll bars and
    popup menus in the palette's primary text colour. */
class BatchQcLookAndFeel : public QuillfenLookAndFeel
{
public:
    /** The ink of a Batch QC verdict word that is no judgement (QUEUED, SCANNING, SKIPPED,
        SCAN ERROR, CANCELLED). */
    static inline const juce::Colour pendingVerdictInk { 0xff8a8a86 };

    BatchQcLookAndFeel();
    ~BatchQcLookAndFeel() override;

    /** Ignores the colour passed in and the toggle state: accent tint while hovered or
        pressed, accent outline while pressed or holding the keyboard focus. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** The caption on one line, 6 px clear of each side. */
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    /** The box and its chevron; the box's own label draws the text. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchQcLookAndFeel)
};
