/*
 * Checks the measured width of a single PDF text line and its shortening with an ellipsis, first
 * against the layout's own figures and then against the word boxes poppler reports. For the
 * comparison with poppler a line is drawn into a document in a scratch folder, which must be
 * finished before it is read back. Cases that fit return early and draw nothing.
 */
#include "PdfTestSupport.h"

#include <batch/PdfDocument.h>

#include <gtest/gtest.h>

namespace PdfTextLineTests
{
namespace
{

using namespace quillfen::test;

namespace
{
// A single character, so dropping one character from a shortened text removes the whole ellipsis.
const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
constexpr double creditWidth = 322.0;

struct TruncationCase
{
    const char* name;
    const char* text;
    // Whether the text is at most creditWidth wide in the body font. The test checks this against
    // the measured width, so a wrong flag fails instead of hiding a case.
    bool fits;
};

const TruncationCase truncationCases[] {
    { "ShortCreditFits", "Mastered by Example Studio", true },
    { "EmptyLineFits", "", true },
    { "LongCreditIsCut", "Mastered by a studio whose name is far too long to fit into the header of any report page", false },
    { "BlanksBeforeTheCutAreDropped", "Mastered at Example Studio by Somebody        Whose Name Goes On And On And On", false },
    { "OneLongWordIsCutBetweenCharacters", "Supercalifragilisticexpialidocious-Supercalifragilisticexpialidocious-Mastering", false },
    { "CjkCreditIsCut", "\xe6\xaf\x8d\xe5\xb8\xa6\xe5\xb7\xa5\xe4\xbd\x9c\xe5\xae\xa4\xe6\xaf\x8d\xe5\xb8\xa6\xe5\xb7\xa5\xe4\xbd\x9c\xe5\xae\xa4"
                        "\xe6\xaf\x8d\xe5\xb8\xa6\xe5\xb7\xa5\xe4\xbd\x9c\xe5\xae\xa4\xe6\xaf\x8d\xe5\xb8\xa6\xe5\xb7\xa5\xe4\xbd\x9c\xe5\xae\xa4"
                        "\xe6\xaf\x8d\xe5\xb8\xa6\xe5\xb7\xa5\xe4\xbd\x9c\xe5\xae\xa4\xe6\xaf\x8d\xe5\xb8\xa6\xe5\xb7\xa5\xe4\xbd\x9c\xe5\xae\xa4"
                        "\xe6\xaf\x8d\xe5\xb8\xa6\xe5\xb7\xa5\xe4\xbd\x9c\xe5\xae\xa4.wav", false },
};

/** poppler places glyphs by the widths the PDF font lists, in whole thousandths of an em,
    where the layout (and cairo's placement) uses the font's exact advances: over a line the
    two may part by a fraction of a point. */
double popplerTolerance (double width)
{
    // For a line of 322 points this allows 0.654 points.
    return 0.002 * width + 0.01;
}

/** pdftotext reads a run of blanks as one. */
juce::String collapseBlanks (juce::String text)
{
    // One pass only halves a long run: four blanks become two, and the next pass makes them one.
    while (text.contains ("  "))
        text = text.replace ("  ", " ");
    return text;
}

class PdfTextLineTruncation : public ::testing::TestWithParam<TruncationCase>
{
protected:
    PdfFont body = manrope ("Regular", 10.5);
};
} // namespace

TEST_P (PdfTextLineTruncation, KeepsALineThatFitsAndCutsAWiderOneWithAnEllipsis)
{
    const auto& c = GetParam();
    const auto original = juce::String::fromUTF8 (c.text);
    const PdfTextLine line (original, body);
    const auto truncated = line.truncatedToWidth (creditWidth);

    if (c.fits)
    {
        EXPECT_LE (line.getWidth(), creditWidth);
        EXPECT_EQ (truncated.getText(), original);
        return;
    }
    ASSERT_GT (line.getWidth(), creditWidth);
    ASSERT_TRUE (truncated.getText().endsWith (ellipsis)) << truncated.getText();
    EXPECT_LE (truncated.getWidth(), creditWidth);

    // The longest start that fits: with one more character it would not.
    const auto kept = truncated.getText().dropLastCharacters (1);
    // Blanks before the ellipsis are dropped, so the kept text can end earlier than the point
    // where the width ran out.
    EXPECT_FALSE (kept.endsWithChar (' '));
    ASSERT_TRUE (original.startsWith (kept));
    auto longer = original.substring (0, kept.length() + 1);
    // Adding just a blank and trimming it again would give back the kept text, which does fit. The
    // loop goes on until a visible character joins: had the cut come after "Somebody", it would
    // pass the blanks and stop at the "W" of "Whose".
    while (longer.endsWithChar (' ') && longer.length() < original.length())
        longer = original.substring (0, longer.length() + 1);
    EXPECT_GT (PdfTextLine (longer.trimEnd() + ellipsis, body).getWidth(), creditWidth) << longer;

    // Drawn, the line measures what it says: poppler's boxes of its words span at most 322 pt.
    PdfScratch scratch;
    const auto file = scratch.file ("credit.pdf");
    {
        PdfDocument document (file);
        document.beginPage();
        document.drawTextLine (truncated, { 248, 731 }, juce::Colours::black);
        ASSERT_TRUE (document.finish().wasOk());
    }
    const auto words = pdfWords (file);
    ASSERT_FALSE (words.empty());
    EXPECT_NEAR (words.front().xMin, 248.0, 0.01);
    // From the first word's left edge to the last word's right edge the span includes the gaps
    // between words, so it can stand for the width of the line.
    EXPECT_LE (words.back().xMax - words.front().xMin, creditWidth + 0.01);
    EXPECT_NEAR (words.back().xMax - words.front().xMin, truncated.getWidth(), popplerTolerance (truncated.getWidth()));
    // pdftotext may split the line at a wide gap, so the pieces are joined with a blank, and runs
    // of blanks are collapsed on both sides before comparing.
    EXPECT_EQ (collapseBlanks (pdfTextLines (file).joinIntoString (" ")), collapseBlanks (truncated.getText()));
}

INSTANTIATE_TEST_SUITE_P (Cases, PdfTextLineTruncation, ::testing::ValuesIn (truncationCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PdfTextLine, LineTooNarrowForTheEllipsisIsReturnedWhole)
{
    const PdfTextLine line ("Mastered by Example Studio", manrope ("Regular", 10.5));
    // Half a point cannot hold even the ellipsis, and the text then comes back unchanged. The
    // result can therefore be wider than the width asked for.
    EXPECT_EQ (line.truncatedToWidth (0.5).getText(), line.getText());
}

TEST (PdfTextLine, WidthMatchesWhatPopplerMeasures)
{
    const auto body = manrope ("Regular", 10.5);
    const auto title = manrope ("Medium", 23);
    // The last text has pairs such as AV and To, which fonts commonly kern; a width that ignored
    // kerning would part from the drawn one wherever the face does so.
    const juce::String texts[] { "QUILLFEN   /   MASTERING QC", "BATCH QC  /  12", "AVATAR Toyota office WAVE" };

    PdfScratch scratch;
    const auto file = scratch.file ("widths.pdf");
    {
        PdfDocument document (file);
        document.beginPage();
        double y = 700;
        for (const auto& text : texts)
            for (const auto* font : { &body, &title })
            {
                document.drawTextLine (PdfTextLine (text, *font), { 50, y }, juce::Colours::black);
                y -= 40;
            }
        ASSERT_TRUE (document.finish().wasOk());
    }
    const auto words = pdfWords (file);
    // The lines are found again by position alone: this walk must repeat the order and the step of
    // the drawing loop, with baselines at 700, 660 and so on down to 500.
    double y = 700;
    for (const auto& text : texts)
        for (const auto* font : { &body, &title })
        {
            // If no word matches, these extremes remain and the check of the left edge fails.
            double left = 1e9, right = -1e9;
            // A word belongs to the line when its box reaches the baseline within a point and
            // starts less than 20 points below it. Baselines are 40 points apart, so neighbouring
            // lines are not mixed in.
            for (const auto& word : words)
                if (word.yMin < y + 1 && word.yMax > y - 1 && word.yMin > y - 20)
                {
                    left = std::min (left, word.xMin);
                    right = std::max (right, word.xMax);
                }
            EXPECT_NEAR (left, 50.0, 0.01) << text;
            EXPECT_NEAR (right - left, PdfTextLine (text, *font).getWidth(), popplerTolerance (right - left))
                << text << " at " << font->getPointSize();
            y -= 40;
        }
}

} // namespace
} // namespace PdfTextLineTests
