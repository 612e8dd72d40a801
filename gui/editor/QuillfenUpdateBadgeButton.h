#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The header's "UPDATE AVAILABLE" notice: a text button drawn by the update-badge look,
    with the keyboard-focus ring that the editor's tick decides (focus reached by Tab shows
    it, focus reached by a click does not). */
class QuillfenUpdateBadgeButton : public juce::TextButton
{
public:
    QuillfenUpdateBadgeButton();
    ~QuillfenUpdateBadgeButton() override;

    /** Notes that the focus came from the mouse, then presses as any button does. */
    void mouseDown (const juce::MouseEvent&) override;
    /** The button as its look draws it, then the focus ring while `showFocusRing` is set. */
    void paint (juce::Graphics&) override;

    bool showFocusRing = false;
    bool focusFromMouse = false;

    /** The ring: inset 0.6 px, corner 3 px, 1.2 px wide. */
    static constexpr float ringInset = 0.6f;
    static constexpr float ringCorner = 3.0f;
    static constexpr float ringThickness = 1.2f;
    static inline const juce::Colour ringColour { 0x8c6e6e6c };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillfenUpdateBadgeButton)
};
