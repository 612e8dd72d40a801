#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ColorModeGradient
{
    /** The vertical fill of one meter bar in the KESTOVAR colour treatment.

        `x` is the bar's horizontal position, `bottom` and `top` the y of its empty and full
        ends, `level` the filled fraction and `marker` the fraction of the bar's height where
        the warm end begins (both clamped to 0..1). The gradient runs from (x, bottom) to the
        top of the filled part: dark blue, accent and light blue, and where the marker lies
        inside the filled part, white at the marker and the warm near-clip colour above it. */
    juce::ColourGradient kestovarGradient (float x, float bottom, float top, float level, float marker);
}
