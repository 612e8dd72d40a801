#pragma once

#include <juce_graphics/juce_graphics.h>

#include "gui/kit/Fonts.h"

/** Text pieces and drawing that the views' lines share. */
namespace ViewText
{
    /** The " · " between the parts of a line. */
    inline juce::String separator() { return juce::String::fromUTF8 (" \xc2\xb7 "); }

    /** The regular face at `height`. */
    inline juce::Font regular (float height) { return Fonts::get().regular (height); }

    /** One line of text shortened with an ellipsis; nothing in a collapsed area. */
    inline void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                          juce::Colour colour, juce::Justification justification = juce::Justification::centredLeft)
    {
        if (area.isEmpty())
            return;
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, area, justification, true);
    }
}
