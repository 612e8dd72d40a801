#include "gui/views/ChangedAreas.h"

#include <cstdint>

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
    if (areas.isEmpty())
        return;

    // Past the view's right side nothing it draws reaches: with the bounds of what is
    // painted ending there, no edge is moved (see the header).
    const auto bounds = areas.getBounds();
    if (bounds.getRight() < view.getWidth())
        areas.add ({ view.getWidth() - 1, bounds.getY(), 1, 1 });

    areas.consolidate();

    // Areas that fill most of their bounds are asked for as those bounds: one clip
    // rectangle paints as fast as several, and the rows kept are the areas' own.
    const auto all = areas.getBounds();
    std::int64_t covered = 0;
    for (const auto& area : areas)
        covered += (std::int64_t) area.getWidth() * area.getHeight();
    if (areas.getNumRectangles() > 1 && covered * 4 >= (std::int64_t) all.getWidth() * all.getHeight() * 3)
        areas = all;

    for (const auto& area : areas)
        view.repaint (area);
    areas.clear();
}
