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
    if (areas.isEmpty())
        return;

    // Past the view's right side nothing it draws reaches: with the bounds of what is
    // painted ending there, no edge is moved (see the header).
    const auto bounds = areas.getBounds();
    if (bounds.getRight() < view.getWidth())
        areas.add ({ view.getWidth() - 1, bounds.getY(), 1, 1 });

    areas.consolidate();
    for (const auto& area : areas)
        view.repaint (area);
    areas.clear();
}
