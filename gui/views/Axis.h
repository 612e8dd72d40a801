#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** The stateless drawing helpers the analysis views share for their scales and grids:
    horizontal value rules, vertical time rules counted back from "NOW", and the logarithmic
    20 Hz to 20 kHz frequency grid, with the short frequency text that labels it.

    Each draw function lays out its rules with the functions below (which the tests read as
    well) and only then draws; none keeps anything between calls. Message thread, inside a
    view's paint. */
namespace Axis
{
    /** One straight rule, 1 px thick, and the label drawn beside it. */
    struct Rule
    {
        juce::Line<float> line;
        juce::Colour colour;
        juce::String label;                        ///< empty: the rule carries no label
        juce::Rectangle<float> labelArea;
        juce::Justification labelJustification { juce::Justification::centred };
    };

    /** The helpers' own shades (none is a palette colour). */
    inline const juce::Colour strongRule { 0xe61e1e1e };         ///< a value scale's edges; labelled frequency rules
    inline const juce::Colour innerRule { 0x8c1e1e1e };          ///< a value scale's inner rules
    inline const juce::Colour timeRule { 0xb21e1e1e };
    inline const juce::Colour unlabelledFrequencyRule { 0x801e1e1e };
    inline const juce::Colour labelText { 0xff8a8a86 };          ///< every label, "NOW" included

    constexpr float ruleThickness = 1.0f;
    constexpr float labelFontHeight = 8.5f;

    /** The frequency axis: 20 Hz at the left edge, 20 kHz at the right, logarithmic. */
    constexpr float lowestHz = 20.0f;
    constexpr float highestHz = 20000.0f;

    /** The label font: the numeric style at 8.5. */
    juce::Font labelFont();

    //==============================================================================
    /** Five rules across the full width of `area`, the top one at `topValue`, the bottom
        one at `bottomValue`, each labelled with its value; the top label adds `unit`. */
    void drawValueScale (juce::Graphics&, juce::Rectangle<float> area, float bottomValue, float topValue,
                         const juce::String& unit);

    /** Vertical rules counted back in time from "NOW" at the right edge; the left edge lies
        `spanSeconds` before now. Draws nothing at all for a span that is not above 0 or
        not finite. */
    void drawTimeGrid (juce::Graphics&, juce::Rectangle<float> area, double spanSeconds);

    /** The twelve rules of the frequency grid, labelled at 50, 100, 200, 500 Hz, 1, 2, 5 and
        10 kHz unless `labelsSuppressed`; the edges carry neither a rule nor a label. */
    void drawFrequencyGrid (juce::Graphics&, juce::Rectangle<float> area, bool labelsSuppressed);

    /** The grid's frequency text: "10.0k" from 10 kHz on, "1.25k" from 1 to 2 kHz, "5.0k"
        from 2 to 10 kHz, and rounded whole hertz below 1 kHz ("50", "-3"). Decimals are
        rounded half away from zero. An empty text for a value that is not finite. */
    juce::String formatHz (float hz);

    /** `value` with exactly `decimals` decimals (none when `decimals` ≤ 0) in fixed
        notation, rounded half away from zero; "-0" never appears. Empty when not finite. */
    juce::String formatFixed (double value, int decimals);

    //==============================================================================
    // The layout the draw functions follow.

    constexpr int valueScaleRuleCount = 5;

    /** Rule `index` of a value scale, 0 the top edge to 4 the bottom edge. */
    Rule valueScaleRule (juce::Rectangle<float> area, float bottomValue, float topValue, const juce::String& unit,
                         int index);

    /** The interval between time rules: the first of 1, 2, 5, 10, 15, 30, 60, 120 and 300 s
        that divides the span into at most 8 intervals, else 600 s. */
    double timeGridStep (double spanSeconds);

    /** How many time rules a span has: one per whole step strictly before the left edge;
        0 for a span that is not above 0 or not finite. */
    std::int64_t timeGridRuleCount (double spanSeconds);

    /** Time rule `index` (0 the newest, at one step before now). */
    Rule timeGridRule (juce::Rectangle<float> area, double spanSeconds, std::int64_t index);

    /** Where "NOW" is drawn, right-aligned. */
    juce::Rectangle<float> nowLabelArea (juce::Rectangle<float> area);

    constexpr int frequencyGridRuleCount = 12;

    /** Frequency rule `index`, 0 (30 Hz) to 11 (15 kHz). */
    Rule frequencyGridRule (juce::Rectangle<float> area, int index, bool labelsSuppressed);

    /** The x of `hz` on a frequency axis from `left`, `width` wide; `hz` is held to 20 Hz
        to 20 kHz. */
    float xForFrequency (float left, float width, float hz);
}
