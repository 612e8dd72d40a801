#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look-and-feel, and the base of the dialog, Batch QC and update-badge
    look-and-feels: the framework's V4 scheme with a dark window and popup menus, and
    menus set in the kit's regular face. */
class QuillfenLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuillfenLookAndFeel();
    ~QuillfenLookAndFeel() override;

    /** The regular face at height 13. */
    juce::Font getPopupMenuFont() override;

    // The palette's values, except two darker text colours for framework widgets.
    static inline const juce::Colour backgroundOuter { 0xff0a0a0a };
    static inline const juce::Colour backgroundPanel { 0xff101010 };
    static inline const juce::Colour borderIdle      { 0xff262626 };
    static inline const juce::Colour textPrimary     { 0xffd8d8d5 };
    static inline const juce::Colour textMuted       { 0xff565654 };
    static inline const juce::Colour accent          { 0xff3d7ce0 };
    static inline const juce::Colour clipWarning     { 0xffd84a4a };
    /** The warm top of a meter bar; also marks medians and bipolar values. */
    static inline const juce::Colour meterNearClip   { 0xfff0b8b8 };

    /** The popup menu's highlighted-item fill: the accent at alpha 0x3d. */
    static constexpr juce::uint8 popupHighlightAlpha = 0x3d;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillfenLookAndFeel)
};
