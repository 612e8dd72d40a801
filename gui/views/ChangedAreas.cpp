#include "gui/views/ChangedAreas.h"

namespace
{
    /** Antialiasing reaches at most this far beyond a drawing's geometric bounds. */
    constexpr int antialiasingMargin = 1;
}

void ChangedAreas::add (juce::Rectangle<float> area)
{
    add (area.getSmallestIntegerContainer().expanded (antialiasingMargin));
}

void ChangedAreas::add (juce::Rectangle<int> area)
{
    if (! area.isEmpty())
        areas.add (area);
}

void ChangedAreas::request (juce::Component& view)
{
    areas.clipTo (view.getLocalBounds());
    areas.consolidate();
    for (const auto& area : areas)
        view.repaint (area);
    areas.clear();
}
