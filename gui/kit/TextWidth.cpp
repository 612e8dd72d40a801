/*
 * Lays the text out as glyphs and measures their joint bounds.
 */
#include "gui/kit/TextWidth.h"

namespace KestovarGUI
{

float textWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement line;
    line.addLineOfText (font, text, 0.0f, 0.0f);
    // A count of -1 takes in every glyph.
    return line.getBoundingBox (0, -1, true).getWidth();
}

} // namespace KestovarGUI
