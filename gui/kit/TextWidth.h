#pragma once

#include <juce_graphics/juce_graphics.h>

namespace KestovarGUI
{

/** The width in pixels of `text` laid out as one line in `font`: the width of the bounding
    box of all its glyphs, trailing and leading whitespace included, with the font's
    tracking. 0 for an empty text. Layouts that size a box to its caption (toolbar cells,
    cards) measure with this one function so that they agree with one another. */
float textWidth (const juce::Font& font, const juce::String& text);

} // namespace KestovarGUI
