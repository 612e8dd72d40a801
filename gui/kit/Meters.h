#pragma once

#include <juce_graphics/juce_graphics.h>

/** Meter drawing shared by the modules and the views. Stateless. */
namespace Meters
{
/** A bar histogram of `count` bins scaled to `maxCount`, each bar's opacity rising with its
    height, with an optional marker line at `marker` on the `low`..`high` axis. Null bins or
    a count or maxCount of 0 or less draw only "NO DISTRIBUTION YET"; a marker that is not
    finite or lies outside the axis draws no line. */
void distribution (juce::Graphics&, juce::Rectangle<float> r, const int* bins, int count, int maxCount,
                   juce::Colour barColour, float marker, float low, float high);

/** The share of the chart's height a bin of `count` is drawn at: count / maxCount, at most
    1, and 0 for an empty bin (which draws nothing). maxCount must be above 0. */
float barShare (int count, int maxCount) noexcept;

/** The marker's warm colour, whatever the bars' colour. */
inline const juce::Colour markerColour { 0xe6f0b8b8 };
/** The colour of the empty-state text. */
inline const juce::Colour emptyTextColour { 0xff8a8a86 };
} // namespace Meters
