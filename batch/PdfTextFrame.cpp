#include "PdfTextFrame.h"

namespace
{
// Lets a line that fits exactly by arithmetic also fit after rounding.
constexpr double fitTolerance = 1.0e-6;
} // namespace

PdfTextFrame::PdfTextFrame (const PdfStyledText& textToUse, int startIndex, juce::Rectangle<double> boundsToUse)
    : text (textToUse), bounds (boundsToUse), visible (startIndex, startIndex)
{
    if (startIndex < 0 || startIndex >= text.length() || ! text.hasValidFonts())
    {
        visible = {};
        return;
    }

    const auto lineSpacing = text.getParagraphStyle().lineSpacingAdjustment;
    double used = 0.0; // from the top of the frame down to the bottom of the previous line's pitch
    for (int start = startIndex; start < text.length();)
    {
        const auto end = findLineEnd (start);
        const auto metrics = text.getLineMetrics ({ start, end });
        if (used + metrics.ascent + metrics.descent > bounds.getHeight() + fitTolerance)
            break;

        Line line;
        line.characters = { start, end };
        line.origin = { 0.0, bounds.getHeight() - used - metrics.ascent };
        line.ascent = metrics.ascent;
        line.descent = metrics.descent;
        line.leading = metrics.leading;
        line.width = text.getLineWidth (line.characters);
        lines.push_back (line);

        used += metrics.ascent + metrics.descent + metrics.leading + lineSpacing;
        visible.setEnd (end);
        start = end;
    }
}

int PdfTextFrame::findLineEnd (int start) const
{
    using Kind = PdfStyledText::Kind;
    const auto& characters = text.getCharacters();
    const auto length = text.length();
    const auto width = bounds.getWidth();
    const auto kindAt = [&characters] (int i) { return characters[static_cast<size_t> (i)].kind; };

    double pen = 0.0;
    bool placedVisible = false; // blanks that open a line stay with its first word
    int lastBreak = -1;         // the start of the last word that follows blanks on this line
    for (int i = start; i < length;)
    {
        switch (kindAt (i))
        {
            case Kind::lineEnd:
                // "\r\n" ends one line.
                return (text.getCode (i) == '\r' && i + 1 < length && text.getCode (i + 1) == '\n') ? i + 2 : i + 1;
            case Kind::tab:
                pen = text.advanceTab (i, pen);
                ++i;
                continue;
            case Kind::blank:
                pen += characters[static_cast<size_t> (i)].advance;
                ++i;
                continue;
            case Kind::visible: break;
        }

        if (placedVisible && (kindAt (i - 1) == Kind::blank || kindAt (i - 1) == Kind::tab))
            lastBreak = i;

        // The cluster that starts here: the character and its marks.
        auto next = i + 1;
        while (next < length && ! characters[static_cast<size_t> (next)].startsCluster)
            ++next;
        const auto advance = characters[static_cast<size_t> (i)].advance;

        if (placedVisible && pen + advance > width + fitTolerance)
            return lastBreak > start ? lastBreak : i;

        placedVisible = true;
        pen += advance;
        i = next;
    }
    return length;
}
