#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** A row of equal-width text segments of which one is selected: view, scope and strip-option
    selectors. Framed, with a pill behind the selected segment, or frameless with an accent
    underline under it (`underlineStyle`).

    Configured by writing the public members; the owner repaints after changing them and
    calls updateAccessibleDescription after writing `selectedIndex`. A click selects; a
    right- or ctrl-click goes to `onContextClick` when set; Left and Right move the keyboard
    mark (`focusedIndex`), Return and Space commit it. The owner decides the focus ring with
    KestovarGUI::refreshFocusRing on each of its refreshes. */
class SegmentedBar : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    SegmentedBar();
    ~SegmentedBar() override;

    /** Called with the new `selectedIndex`; also on a re-click of the selected segment when
        `reselectFires`. */
    std::function<void (int)> onChange;
    /** Called with the segment index, instead of selecting, on a right- or ctrl-click. */
    std::function<void (int)> onContextClick;
    bool showFocusRing = false;
    bool focusFromMouse = false;
    /** The segment carrying the keyboard mark. */
    int focusedIndex = 0;
    /** When false nothing is selectable and every segment draws disabled. */
    bool enabled = true;
    bool reselectFires = false;
    juce::StringArray items;
    juce::StringArray itemTooltips;
    /** Segments that can be neither selected nor focused; indexes beyond its size are enabled. */
    std::vector<bool> disabledItems;
    bool underlineStyle = false;
    int selectedIndex = 0;
    int hoveredIndex = -1;
    float fontHeight = 8.5f;

    /** Acts as a click on `focusedIndex` (Return, Space and the accessibility press). */
    void commitFocusedSegment();

    /** Sets the description to "Selected: " and the selected caption, only when it differs. */
    void updateAccessibleDescription();

    /** Writes `enabled`; when it changes, repaints and renews the accessibility handler. */
    void setEnabledFlag (bool shouldBeEnabled);

    /** True when `enabled` is false or `disabledItems` marks the segment. */
    bool isSegmentDisabled (int index) const noexcept;

    /** Segment `index`'s rectangle in a bar of the current size. */
    juce::Rectangle<float> segmentBounds (int index) const noexcept;

    /** The segment containing `position`, or -1. */
    int segmentAt (juce::Point<float> position) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    bool isMarkedDisabled (int index) const noexcept;
    /** Selects `index` clamped to the segments; repaints and reports when it changed. */
    void select (int index);
    void moveMark (int step);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedBar)
};
