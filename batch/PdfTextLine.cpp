#include "PdfTextLine.h"

PdfTextLine::PdfTextLine (const juce::String& text, const PdfFont& fontToUse)
    : font (fontToUse), styled (text, fontToUse, juce::Colours::black)
{
}

double PdfTextLine::getWidth() const
{
    return styled.getLineWidth ({ 0, styled.length() });
}

PdfTextLine PdfTextLine::truncatedToWidth (double maximumWidth) const
{
    using Kind = PdfStyledText::Kind;
    constexpr double tolerance = 1.0e-6;
    if (getWidth() <= maximumWidth + tolerance)
        return *this;

    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    const auto ellipsisWidth = PdfTextLine (ellipsis, font).getWidth();
    const auto& characters = styled.getCharacters();
    const auto length = styled.length();

    // The drawn width of every start of the line that ends between clusters (blanks at its
    // end dropped); -1 inside a cluster.
    std::vector<double> widthOfStart (static_cast<size_t> (length) + 1, -1.0);
    double pen = 0.0, drawn = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto& character = characters[static_cast<size_t> (i)];
        if (character.startsCluster)
            widthOfStart[static_cast<size_t> (i)] = drawn;
        if (character.kind == Kind::tab)
            pen = styled.advanceTab (i, pen);
        else if (character.startsCluster)
            pen += character.advance;
        if (character.kind == Kind::visible)
            drawn = pen;
    }

    // The longest start that fits by the sum of advances, checked by measuring it with the
    // ellipsis attached (kerning against the ellipsis may add a little).
    for (int end = length - 1; end >= 0; --end)
    {
        const auto width = widthOfStart[static_cast<size_t> (end)];
        if (width < 0.0 || width + ellipsisWidth > maximumWidth + tolerance)
            continue;
        PdfTextLine candidate (styled.getText().substring (0, end).trimEnd() + ellipsis, font);
        if (candidate.getWidth() <= maximumWidth + tolerance)
            return candidate;
    }
    return *this;
}
