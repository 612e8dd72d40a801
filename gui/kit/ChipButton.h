#pragma once

#include "gui/kit/KestovarGUIPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small pill-shaped push or toggle button of the window: module header chips, status-bar
    and transport chips, overlay buttons, view strip chips and Batch QC buttons.

    It draws itself without a look-and-feel and is configured by writing its public members;
    the owner repaints it after changing them. It is triggered by a click, by Return or Space
    while it has keyboard focus, and by an accessibility press. The text style (`textOnly`)
    draws the caption alone, for link-like captions. The owner decides the keyboard-focus ring
    with KestovarGUI::refreshFocusRing on each of its refreshes. */
class ChipButton : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    /** Transport icons drawn instead of the text; any other non-zero value draws as `stop`. */
    enum Icon : int
    {
        none = 0,
        play = 1,
        pause = 2,
        toStart = 3,
        stop = 4
    };

    ChipButton();
    ~ChipButton() override;

    Icon icon = none;
    std::function<void()> onClick;
    bool showFocusRing = false;
    bool focusFromMouse = false;
    juce::uint32 keyPairStartMs = 0;
    juce::String text;
    bool clickToggles = false;
    bool toggleState = false;
    bool pressed = false;
    bool hovered = false;
    /** The chip's own enabled flag, independent of juce::Component::setEnabled. */
    bool enabled = true;
    /** Triggers only on a double click or on two key presses at most `keyPairWindowMs` apart. */
    bool doubleClickOnly = false;
    /** False for display-only chips: no mouse press, no hover outline (keys still trigger). */
    bool interactive = true;
    bool textOnly = false;
    /** juce::Justification flags of the text style; the pill always centres its text. */
    int textJustification = juce::Justification::centredRight;
    float fontHeight = 8.5f;
    juce::Colour accentColour { KestovarGUIPalette::accent };

    /** Writes `enabled`; when it changes, repaints and renews the accessibility handler,
        which reflects the flag as it was when the handler was made. */
    void setEnabledFlag (bool shouldBeEnabled);

    /** Lit: on, or held down while enabled. */
    bool isLit() const noexcept { return toggleState || (pressed && enabled); }

    /** The longest gap between the two key presses that trigger a `doubleClickOnly` chip. */
    static constexpr juce::uint32 keyPairWindowMs = 400;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    /** Toggles when `clickToggles`, calls `onClick`, repaints. */
    void trigger();

    void paintPill (juce::Graphics&, juce::Rectangle<float> fill, bool lit) const;
    void paintIcon (juce::Graphics&, juce::Point<float> centre) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChipButton)
};
