/*
 * Checks how PdfTextFrame breaks styled text into lines and places their baselines, first through
 * a table of cases and then for mixed font sizes, narrow frames, repeated layouts and an invalid
 * font. Character ranges are half open, and a line's range includes the line end or blanks that
 * close it, so the end of one frame's visible range is the start for the next. Expected positions
 * are computed from the font's own metrics, which ties each check to a font that loaded properly.
 */
#include "PdfTestSupport.h"

#include <batch/PdfTextFrame.h>
#include <batch/PdfTextLine.h>

#include <gtest/gtest.h>

namespace PdfTextFrameTests
{
namespace
{

using namespace quillfen::test;

namespace
{
struct BreakCase
{
    const char* name;
    const char* text;
    /** The frame is as wide as this text measures as one line, plus a hair; explicit
        width when null. */
    const char* widthOf;
    // Read only when widthOf is null; the other cases leave it at 0.
    double width;
    /** The frame is exactly tall enough for this many lines of the body font. */
    int linesTall;
    // The first character to lay out. Expected ranges still count from the beginning of the text,
    // so the case that starts at 6 expects { 6, 11 } first.
    int start;
    std::vector<std::pair<int, int>> expected;
};

// In OverlongWordStartsOnItsOwnLine the frame is four zeros wide: "ab " takes 0 to 3, then the ten
// zeros split into 4, 4 and 2, which gives 3 to 7, 7 to 11 and 11 to 13. A carriage return with
// its line feed is two characters but one break, so in "a\r\nb" the second line starts at 3.
const BreakCase breakCases[] {
    { "PlainLines", "alpha beta\ngamma", nullptr, 528, 10, 0, { { 0, 11 }, { 11, 16 } } },
    { "EmptyLines", "a\n\nb", nullptr, 528, 10, 0, { { 0, 2 }, { 2, 3 }, { 3, 4 } } },
    { "LineEndAlone", "\n", nullptr, 528, 10, 0, { { 0, 1 } } },
    { "CarriageReturnLineEndIsOneBreak", "a\r\nb", nullptr, 528, 10, 0, { { 0, 3 }, { 3, 4 } } },
    { "SoftBreakAfterBlanks", "alpha beta gamma", "alpha beta", 0, 10, 0, { { 0, 11 }, { 11, 16 } } },
    { "TrailingBlanksHangOnTheirLine", "alpha      beta", "alpha", 0, 10, 0, { { 0, 11 }, { 11, 15 } } },
    { "TrailingBlanksAtTheEnd", "alpha   ", "alpha", 0, 10, 0, { { 0, 8 } } },
    { "OverlongWordBreaksBetweenCharacters", "0000000000", "0000", 0, 10, 0, { { 0, 4 }, { 4, 8 }, { 8, 10 } } },
    { "OverlongWordStartsOnItsOwnLine", "ab 0000000000", "0000", 0, 10, 0, { { 0, 3 }, { 3, 7 }, { 7, 11 }, { 11, 13 } } },
    { "FrameNarrowerThanOneCharacterPlacesOneEach", "abc", nullptr, 1, 10, 0, { { 0, 1 }, { 1, 2 }, { 2, 3 } } },
    { "TabIsAPlaceToBreak", "Track one\tPASS", "Track one", 0, 10, 0, { { 0, 10 }, { 10, 14 } } },
    { "BlanksOpeningALineStayWithItsFirstWord", "   alpha beta", "   alpha", 0, 10, 0, { { 0, 9 }, { 9, 13 } } },
    { "StartInsideTheText", "alpha beta\ngamma", nullptr, 528, 10, 6, { { 6, 11 }, { 11, 16 } } },
    { "FrameHoldsOnlyWholeLines", "one\ntwo\nthree", nullptr, 528, 2, 0, { { 0, 4 }, { 4, 8 } } },
    { "FrameTooSmallForOneLine", "alpha", nullptr, 528, 0, 0, {} },
    { "StartAtTheEndPlacesNothing", "alpha", nullptr, 528, 10, 5, {} },
};

class PdfTextFrameBreaking : public ::testing::TestWithParam<BreakCase>
{
protected:
    PdfFont body = manrope ("Regular", 10.5);
    // The distance between two baselines: the font's ascent, descent and leading plus the 2.5
    // points expected between lines.
    double pitch() const { return body.getAscent() + body.getDescent() + body.getLeading() + 2.5; }
    double heightFor (int lines) const
    {
        // The last line needs no spacing below it, so two lines take one pitch plus one ascent and
        // descent. For no lines the height stops 0.01 short of a single line, which must then be
        // refused.
        return lines == 0 ? body.getAscent() + body.getDescent() - 0.01 : (lines - 1) * pitch() + body.getAscent() + body.getDescent();
    }
};
} // namespace

TEST_P (PdfTextFrameBreaking, PlacesRangesAndBaselines)
{
    const auto& c = GetParam();
    // Widths and positions below all derive from this font, so the case stops here if it is
    // invalid or a fallback.
    ASSERT_TRUE (body.isValid() && ! body.isFallback());
    const PdfStyledText text (juce::String::fromUTF8 (c.text), body, juce::Colours::white);
    // The extra 0.001 keeps rounding from pushing the reference text itself over the edge, and is
    // far too little to admit another character.
    const auto width = c.widthOf != nullptr ? PdfTextLine (c.widthOf, body).getWidth() + 0.001 : c.width;
    const juce::Rectangle<double> bounds (42, 53, width, heightFor (c.linesTall));
    const PdfTextFrame frame (text, c.start, bounds);

    std::vector<std::pair<int, int>> ranges;
    for (const auto& line : frame.getLines())
        ranges.emplace_back (line.characters.getStart(), line.characters.getEnd());
    EXPECT_EQ (ranges, c.expected);

    const auto visibleEnd = c.expected.empty() ? c.start : c.expected.back().second;
    // The count runs from the start index, not from 0: start 6 with a last range ending at 16
    // makes 10 visible characters.
    EXPECT_EQ (frame.getNumVisibleCharacters(), c.expected.empty() ? 0 : visibleEnd - c.start);

    // Baselines from the top of the frame, one pitch apart, relative to the frame's corner.
    for (size_t i = 0; i < frame.getLines().size(); ++i)
    {
        const auto& line = frame.getLines()[i];
        // The bounds begin at (42, 53), so an x of 0 shows that the origin is not in page
        // coordinates.
        EXPECT_DOUBLE_EQ (line.origin.x, 0.0);
        EXPECT_NEAR (line.origin.y, bounds.getHeight() - body.getAscent() - static_cast<double> (i) * pitch(), 1.0e-9) << "line " << i;
        // heightFor leaves no spare height, so the last line's descent ends right at the frame's
        // lower edge and rounding needs this small allowance.
        EXPECT_GE (line.origin.y - line.descent, -1.0e-9) << "line " << i << " reaches below the frame";
        // Explicit widths are left out because the 1 point frame holds characters wider than
        // itself. For the others the reported width must exclude hanging blanks: "alpha   " puts
        // eight characters on a line only as wide as "alpha".
        if (c.widthOf != nullptr)
        {
            EXPECT_LE (line.width, width) << "line " << i;
        }
    }
}

// The case names become test names, so they have to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P (Cases, PdfTextFrameBreaking, ::testing::ValuesIn (breakCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Code that continues each frame where the last one ended, as layOut below does, makes progress
// only if a frame with room for a line places something.
TEST (PdfTextFrame, EveryRemainderPlacesAtLeastOneCharacterWhenALineFits)
{
    const auto body = manrope ("Regular", 10.5);
    const PdfStyledText text ("Supercalifragilistic words keep coming", body, juce::Colours::white);
    const juce::Rectangle<double> oneLine (0, 0, 3, body.getAscent() + body.getDescent());
    for (int start = 0; start < text.length(); ++start)
    {
        // One character, with the blanks around it.
        const auto placed = PdfTextFrame (text, start, oneLine).getVisibleRange();
        EXPECT_GE (placed.getLength(), 1) << "from " << start;
        // Trimming removes blanks placed along with the character, so a start on a blank must
        // still yield exactly one visible character.
        EXPECT_EQ (text.getText().substring (placed.getStart(), placed.getEnd()).trim().length(), 1) << "from " << start;
    }
}

TEST (PdfTextFrame, LinesTakeTheHeightOfTheirLargestFont)
{
    const auto body = manrope ("Regular", 10.5);
    const auto title = manrope ("Medium", 23);
    PdfStyledText text ("Title line\nbody one\nbody two", body, juce::Colours::white);
    text.setFont ({ 0, 10 }, title);
    const juce::Rectangle<double> bounds (42, 53, 528, 621);
    const PdfTextFrame frame (text, 0, bounds);
    ASSERT_EQ (frame.getLines().size(), 3u);
    const auto& lines = frame.getLines();
    const auto titlePitch = title.getAscent() + title.getDescent() + title.getLeading() + 2.5;
    const auto bodyPitch = body.getAscent() + body.getDescent() + body.getLeading() + 2.5;
    EXPECT_NEAR (lines[0].origin.y, 621 - title.getAscent(), 1.0e-9);
    // The second baseline lies a whole title pitch plus the body's own ascent below the top, so a
    // larger font on one line moves every line after it.
    EXPECT_NEAR (lines[1].origin.y, 621 - titlePitch - body.getAscent(), 1.0e-9);
    EXPECT_NEAR (lines[2].origin.y, 621 - titlePitch - bodyPitch - body.getAscent(), 1.0e-9);
    // The line end belongs to the title line, whose font it carries.
    EXPECT_NEAR (lines[0].ascent, title.getAscent(), 1.0e-9);
}

TEST (PdfTextFrame, SameInputGivesTheSameLayout)
{
    const auto body = manrope ("Regular", 10.5);
    const auto emphasis = manrope ("Medium", 10.5);
    juce::String content;
    for (int i = 0; i < 60; ++i)
        content << "Line " << i << " with\ta tab and some words that wrap around the frame's right edge now and then\n";

    const auto layOut = [&]
    {
        PdfStyledText text (content, body, juce::Colours::white);
        text.setFont ({ 100, 400 }, emphasis);
        std::vector<std::tuple<int, int, double, double, double>> lines;
        for (int start = 0; start < text.length();)
        {
            const PdfTextFrame frame (text, start, { 42, 53, 528, 621 });
            // A frame that places nothing would leave start unchanged, so the loop has to end
            // here.
            if (frame.getNumVisibleCharacters() == 0)
                break;
            for (const auto& line : frame.getLines())
                lines.emplace_back (line.characters.getStart(), line.characters.getEnd(), line.origin.x, line.origin.y, line.width);
            start = frame.getVisibleRange().getEnd();
        }
        return lines;
    };
    const auto first = layOut();
    // The 60 source lines can give more than 100 laid out lines only by wrapping, so the
    // comparison covers soft breaks as well.
    EXPECT_GT (first.size(), 100u);
    // The tuples compare their doubles exactly: the same input must give identical positions, not
    // merely close ones.
    EXPECT_EQ (first, layOut());
}

TEST (PdfTextFrame, TextWithAnInvalidFontPlacesNothing)
{
    const PdfStyledText text ("alpha", PdfFont(), juce::Colours::white);
    EXPECT_FALSE (text.hasValidFonts());
    EXPECT_EQ (PdfTextFrame (text, 0, { 42, 53, 528, 621 }).getNumVisibleCharacters(), 0);
}

} // namespace
} // namespace PdfTextFrameTests
