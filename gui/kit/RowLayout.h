#pragma once

#include <juce_graphics/juce_graphics.h>

/** Takes a row of at most `height` from the top of what is left of `area`. */
inline juce::Rectangle<float> takeRow (juce::Rectangle<float>& area, float height)
{
    return area.removeFromTop (juce::jmin (area.getHeight(), height));
}
