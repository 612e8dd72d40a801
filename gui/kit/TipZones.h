#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The tooltip areas of a panel that explains what it paints: each paint clears the list
    and adds a zone per explained area, and the panel's getTooltip() asks it with the mouse
    position. Valid only between one paint and the next. */
class TipZones
{
public:
    /** One explained area, in the owner's coordinates, with its tooltip text. */
    struct Zone
    {
        juce::Rectangle<float> area;
        juce::String text;
    };

    void clear() noexcept { zones.clear(); }

    /** Adds a zone, but only when the area has a positive width and height and the text is
        not empty: a collapsed area or a blank text never answers. */
    void add (juce::Rectangle<float> area, const juce::String& text);

    /** The text of the first zone containing the position rounded to whole pixels (left and
        top edges inclusive, right and bottom exclusive), or an empty string when none does. */
    juce::String textAt (juce::Point<float> position) const;

    const std::vector<Zone>& getZones() const noexcept { return zones; }
    bool isEmpty() const noexcept { return zones.empty(); }

private:
    std::vector<Zone> zones;
};
