#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A compact horizontal slider: a caption at the left, a value text at the right and a 3-px
    track with a round thumb between them.

    Configured by writing the public members; the owner formats `valueText` itself (usually
    in `onChange`) and repaints. `track` is laid out by every paint and read by the mouse
    handlers: a press before the first paint maps against a track of width 1. */
class MiniSlider : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    MiniSlider();
    ~MiniSlider() override;

    /** Called with the new value after a press, a drag or a double-click reset changed it. */
    std::function<void (float)> onChange;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float value = 0.5f;
    float defaultValue = 0.0f;
    bool doubleClickResets = false;
    juce::Rectangle<float> track;
    juce::String label;
    juce::String valueText;
    bool dragging = false;
    bool hovered = false;
    /** Chooses the active or the dimmed colours; it does not block the mouse. */
    bool enabled = true;

    /** Font of both texts. */
    static juce::Font textFont();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    /** The value under horizontal position `x` on the track, within the range. */
    float valueAt (float x) const noexcept;
    /** Takes `newValue` when it differs beyond float tolerance: repaints and reports it. */
    void take (float newValue);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniSlider)
};
