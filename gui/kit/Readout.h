#pragma once

#include <juce_graphics/juce_graphics.h>

/** One look for numbers in the modules and the analysis views: a caption above a large
    value with its unit, or a caption and a value on one line. Stateless; paints straight
    into the given context. */
namespace Readout
{
/** Text sizes of draw(): primary for the headline readouts, secondary for the smaller ones. */
enum class Weight
{
    primary = 0,
    secondary = 1
};

/** A caption row above the value, the unit following the full value text (even past r). */
void draw (juce::Graphics&, juce::Rectangle<float> r, const juce::String& label, const juce::String& value,
           const juce::String& unit, Weight, juce::Colour valueColour);

/** draw() in two parts: the caption row alone, which depends only on the label... */
void drawCaption (juce::Graphics&, juce::Rectangle<float> r, const juce::String& label, Weight);

/** The whole pixels drawCaption() can touch. */
juce::Rectangle<int> captionBounds (juce::Rectangle<float> r, Weight);

/** ...and the value with its unit below it. */
void drawValue (juce::Graphics&, juce::Rectangle<float> r, const juce::String& value, const juce::String& unit, Weight,
                juce::Colour valueColour);

/** The whole pixels drawValue() can touch for these texts: the value area, widened to the
    unit when that runs past r. */
juce::Rectangle<int> valueBounds (juce::Rectangle<float> r, const juce::String& value, const juce::String& unit, Weight);

/** The caption at the left and the value at the right of one line of the given height. The
    value keeps its room first; both shorten with an ellipsis when too long. */
void row (juce::Graphics&, juce::Rectangle<float> r, const juce::String& label, const juce::String& value,
          juce::Colour valueColour, float height);

/** True when a reading holds a value: finite and above −140 (live readings store −144 and
    file readings −1000 for none; ratios NaN). */
bool hasValue (float reading) noexcept;

/** The reading with one decimal, or "–" when it holds no value. */
juce::String valueText (float reading);

/** The caption colour of both readouts. */
inline const juce::Colour captionColour { 0xffa8a8a4 };
} // namespace Readout
