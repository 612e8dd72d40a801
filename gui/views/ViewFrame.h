#pragma once

#include <juce_graphics/juce_graphics.h>

/** The rounded frame that the SPECTRAL, WAVE, HISTORY and DELIVERY views draw first: a
    fill with corner 6 over the whole view, and a 1-px outline in the palette's border
    colour half a pixel inside it. */
namespace ViewFrame
{
    /** The fill of the plot views (SPECTRAL, WAVE), darker than a panel. */
    inline const juce::Colour plotFill { 0xff070707 };

    /** Fills and outlines the frame of a view `width` × `height` pixels in size. */
    void paint (juce::Graphics& g, int width, int height, juce::Colour fill);

    /** The pixels of a view `width` × `height` that paint() covers with its fill alone, clear
        of the outline and the rounded corners: after paint() each holds exactly the fill. */
    juce::Rectangle<int> fillOnlyArea (int width, int height);
}
