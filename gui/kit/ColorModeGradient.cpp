/*
 * Builds a meter bar's gradient by placing colour stops at fractions of the filled part, not of
 * the whole bar.
 */
#include "gui/kit/ColorModeGradient.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/QuillfenLookAndFeel.h"

namespace
{
    const juce::Colour barBottom      { 0xff1b3a6b };  // dark blue
    const juce::Colour barBelowMarker { 0xff85beff };  // light blue
    const juce::Colour barAtMarker    { 0xffffffff };
    constexpr float accentPosition = 0.5f;
}

juce::ColourGradient ColorModeGradient::kestovarGradient (float x, float bottom, float top, float level, float marker)
{
    level = juce::jlimit (0.0f, 1.0f, level);
    marker = juce::jlimit (0.0f, 1.0f, marker);
    const float end = bottom + (top - bottom) * level;
    const bool reachesMarker = level >= marker;

    juce::ColourGradient gradient (barBottom, x, bottom,
                                   reachesMarker ? QuillfenLookAndFeel::meterNearClip : barBelowMarker, x, end,
                                   false);
    // An empty bar has both gradient ends at the same point and needs no inner stops; leaving here
    // also keeps `level` from being a zero divisor below.
    if (level <= 0.0f)
        return gradient;

    if (! reachesMarker)
    {
        gradient.addColour (accentPosition, KestovarGUIPalette::accent);
        return gradient;
    }

    // Where the marker lies along the filled part.
    const float m = juce::jmin (1.0f, marker / level);
    // Level 0.8 and marker 0.6 give m = 0.75: accent at 0.5, light blue at 0.625, white at 0.75.
    // With m at or below 0.5 both lower stops are left out, so stops stay in rising order.
    if (m > accentPosition)
    {
        gradient.addColour (accentPosition, KestovarGUIPalette::accent);
        gradient.addColour ((m + accentPosition) / 2.0f, barBelowMarker);
    }
    gradient.addColour (m, barAtMarker);
    return gradient;
}
