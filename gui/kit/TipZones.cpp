/*
 * Searches the zones in the order they were added, so where two overlap the earlier one answers.
 */
#include "gui/kit/TipZones.h"

void TipZones::add (juce::Rectangle<float> area, const juce::String& text)
{
    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f && text.isNotEmpty())
        zones.push_back ({ area, text });
}

juce::String TipZones::textAt (juce::Point<float> position) const
{
    // An x of 9.6 is tested as 10, outside a zone whose right edge is 10.
    const auto pixel = position.roundToInt().toFloat();

    for (const auto& zone : zones)
    {
        const auto& a = zone.area;
        if (pixel.x >= a.getX() && pixel.y >= a.getY() && pixel.x < a.getRight() && pixel.y < a.getBottom())
            return zone.text;
    }

    return {};
}
