#include "gui/views/ViewFrame.h"

#include "gui/kit/KestovarGUIPalette.h"

#include <algorithm>

namespace ViewFrame
{
    namespace
    {
        constexpr float cornerRadius = 6.0f;
        constexpr float outlineThickness = 1.0f;
        /** The outline reaches 1.5 px in, the corners' arcs 7 px: a pixel this far in or
            further from every edge is touched by neither. */
        constexpr int fillOnlyInset = 8;
    }

    void paint (juce::Graphics& g, int width, int height, juce::Colour fill)
    {
        const auto w = (float) width, h = (float) height;
        g.setColour (fill);
        g.fillRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), cornerRadius);
        g.setColour (KestovarGUIPalette::border);
        g.drawRoundedRectangle (1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f), cornerRadius,
                                outlineThickness);
    }

    juce::Rectangle<int> fillOnlyArea (int width, int height)
    {
        return juce::Rectangle<int> (width, height).reduced (fillOnlyInset);
    }
}
