#pragma once

#include "PdfStyledText.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The lines of a PdfStyledText that fit into a rectangle, from a start index: the layer's
    page frame. Draw it with PdfDocument::drawTextFrame.

    Lines break hard after "\n" ("\r\n", "\r"), softly after blanks, and inside a word only
    when the word alone is wider than the frame, so every line holds at least one character.
    Blanks at the end of a line hang past its right edge. The first baseline lies one ascent
    below the top of the frame; each further line is one pitch lower: the previous line's
    ascent + descent + leading plus the paragraph's line spacing adjustment. A line fits
    while its descent stays inside the frame.

    Coordinates are PDF points with the origin at the bottom left and y upwards. The frame
    refers to the text, which must outlive it. */
class PdfTextFrame
{
public:
    struct Line
    {
        /** The characters of the line, including its trailing blanks and line end. */
        juce::Range<int> characters;
        /** The line's origin on its baseline, relative to the frame's bottom left corner. */
        juce::Point<double> origin;
        double ascent = 0.0, descent = 0.0, leading = 0.0;
        /** The drawn width: trailing blanks and the line end excluded. */
        double width = 0.0;
    };

    /** Lays out `text` from `startIndex` into `bounds` (x, y of the bottom left corner). */
    PdfTextFrame (const PdfStyledText& text, int startIndex, juce::Rectangle<double> bounds);

    /** The characters placed: from the start index up to the end of the last line that fits;
        empty when not even one line fits, the start is past the text's end or a font of the
        text is invalid. */
    juce::Range<int> getVisibleRange() const noexcept { return visible; }
    int getNumVisibleCharacters() const noexcept { return visible.getLength(); }

    const std::vector<Line>& getLines() const noexcept { return lines; }
    juce::Rectangle<double> getBounds() const noexcept { return bounds; }
    const PdfStyledText& getText() const noexcept { return text; }

private:
    int findLineEnd (int start) const;

    const PdfStyledText& text;
    juce::Rectangle<double> bounds;
    juce::Range<int> visible;
    std::vector<Line> lines;
};
