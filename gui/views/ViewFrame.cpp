#include "gui/views/ViewFrame.h"

#include "gui/kit/KestovarGUIPalette.h"

#include <algorithm>

namespace ViewFrame
{
    namespace
    {
        constexpr float cornerRadius = 6.0f;
        constexpr float outlineThickness = 1.0f;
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
}
