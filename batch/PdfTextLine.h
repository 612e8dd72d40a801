#pragma once

#include "PdfStyledText.h"

/** A single line of text in one font, drawn at a baseline in the colour given when it is
    drawn (PdfDocument::drawTextLine); it never breaks. The layer's header caption, credit
    and page number. */
class PdfTextLine
{
public:
    PdfTextLine (const juce::String& text, const PdfFont& font);

    const juce::String& getText() const noexcept { return styled.getText(); }
    const PdfFont& getFont() const noexcept { return font; }

    /** The drawn width in points, trailing blanks excluded. */
    double getWidth() const;

    /** This line when it is at most `maximumWidth` wide; else the longest start of it that
        fits with "…" appended, cut between characters (blanks before the "…" dropped).
        When not even "…" alone fits, the line is returned whole. */
    PdfTextLine truncatedToWidth (double maximumWidth) const;

    const PdfStyledText& getStyledText() const noexcept { return styled; }

private:
    PdfFont font;
    PdfStyledText styled;
};
