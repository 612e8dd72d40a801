/*
 * Builds a two-page PDF laid out like a report, then reads it back with external tools to check
 * fonts, extracted text, colours, tab stops and baselines. ReportLikeDocument does all the drawing
 * in its constructor and keeps the text, frames and result, which the tests use as the expected
 * values. The fixture creates it once for the suite, so tests must treat it as read-only. A
 * separate test draws plain shapes and an image and measures where their ink lands. Page
 * coordinates are in points with the origin at the bottom left, while rendered images count rows
 * from the top.
 */
#include "PdfTestSupport.h"

#include <batch/PdfDocument.h>

#include <gtest/gtest.h>

#include <optional>

namespace PdfDocumentTests
{
namespace
{

using namespace quillfen::test;

namespace
{
// Used from the second page on. Its top edge is 53 + 621 = 674, the same as that of the shorter
// first-page frame.
const juce::Rectangle<double> textFrame { 42, 53, 528, 621 };
// Reaches from y 55 to 126, so it fits below the first page's text frame, which starts at 146.
const juce::Rectangle<double> chartPanel { 48, 55, 516, 71 };

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** The file name with CJK characters that Manrope lacks: drawn with a fallback face. */
const juce::String cjkFileName = utf8 ("\xe6\xaf\x8d\xe5\xb8\xa6\xe6\xb5\x8b\xe8\xaf\x95.wav"); // 母带测试.wav

// The three lines with tabs drive the row shading, the verdict colours and the tab stop test,
// which expect exactly three of them on the first page.
juce::String reportText()
{
    juce::StringArray lines {
        "Quillfen QC " + cjkFileName,
        "REVIEW",
        utf8 ("The office files were checked \xe2\x80\xa6 caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9 na\xc3\xafve."),
        "Track one\tPASS",
        "Track two\tREVIEW",
        "Track three\tATTENTION",
        "",
        "Retained findings",
    };
    // Enough paragraphs to spill onto a second page.
    for (int i = 1; i <= 25; ++i)
        lines.add ("Finding " + juce::String (i) + " of the long list: a true peak above the ceiling near the end of "
                   "the programme, held for review before delivery to the client.");
    return lines.joinIntoString ("\n");
}

/** A two-page document laid out as the batch report lays out its pages. */
struct ReportLikeDocument
{
    juce::File file;
    PdfFont body, title, emphasis;
    std::optional<PdfStyledText> text;
    std::vector<PdfTextFrame> frames;
    juce::Rectangle<double> logoRectangle;

    // Order matters throughout: fonts and colours are applied to the text before any frame is made
    // from it, and on each page backgrounds are painted before the text that lies on them.
    explicit ReportLikeDocument (const juce::File& target) : file (target)
    {
        body = manrope ("Regular", 10.5);
        title = manrope ("Medium", 23);
        emphasis = manrope ("Medium", 10.5);
        const auto logoPng = makePng (256, 64, juce::Colour (40, 120, 200));
        const auto logo = PdfImage::fromPng (logoPng.getData(), logoPng.getSize());
        // The height follows the image's proportions: 128 * 64 / 256 = 32 points.
        logoRectangle = { 42, 734, 128, 128.0 * logo.getHeight() / logo.getWidth() };

        const auto content = reportText();
        text.emplace (content, body, reportInk::body);
        const auto firstLineEnd = content.indexOf ("\n");
        // The first line, up to but not including its line break, gets the larger title font.
        text->setFont ({ 0, firstLineEnd }, title);
        // This pass colours both the heading and the verdict after the tab, so it has to run
        // before the next one, which gives the verdict its own colour.
        colourWord ("REVIEW", reportInk::emphasis, false);
        colourWord ("\tREVIEW", reportInk::review, true);
        colourWord ("\tATTENTION", reportInk::attention, true);
        colourWord ("\tPASS", reportInk::emphasis, true);
        colourWord ("Retained findings", reportInk::emphasis, false);

        const PdfTextLine caption ("QUILLFEN   /   MASTERING QC", body);
        // The text is deliberately wider than 322 points, so the truncation takes effect.
        const auto credit = PdfTextLine ("Mastered by a studio whose name is far too long to fit into the header "
                                         "of the report page",
                                         body)
                                .truncatedToWidth (322);

        PdfDocument document (file);
        int page = 0;
        // Each round sets one page and moves start to the end of what its frame could show, until
        // the whole text is placed.
        for (int start = 0; start < text->length();)
        {
            document.beginPage();
            ++page;
            document.fillRect ({ 0, 0, 612, 792 }, reportInk::page);
            document.fillRect ({ 0, 702, 612, 90 }, reportInk::band);
            document.fillRect ({ 42, 701, 528, 1 }, reportInk::rule);
            document.drawImage (logo, logoRectangle);
            document.drawTextLine (caption, { 248, 751 }, reportInk::caption);
            document.drawTextLine (credit, { 248, 731 }, reportInk::body);

            const auto withChart = start == 0;
            // The first page gives up height at the bottom for the chart. The frames are kept
            // because the tests compare the PDF with their lines.
            frames.emplace_back (*text, start, withChart ? juce::Rectangle<double> { 42, 146, 528, 528 } : textFrame);
            // The reference holds only until the next emplace_back, which may move the elements,
            // so it is taken anew for each page.
            const auto& frame = frames.back();
            if (withChart)
                drawChart (document);
            // Counts only lines with a tab, so the shades alternate between those rows whatever
            // lies between them. Line origins are relative to the frame, hence the added frame y.
            // Each band runs from 3 points below the baseline to 11 above it and reaches 4 points
            // past the frame on both sides.
            int shaded = 0;
            for (const auto& line : frame.getLines())
                if (content.substring (line.characters.getStart(), line.characters.getEnd()).containsChar ('\t'))
                    document.fillRect ({ 38, line.origin.y + frame.getBounds().getY() - 3, 536, 14 },
                                       shaded++ % 2 == 0 ? reportInk::shade : reportInk::band);
            // Drawn after the shading, which would otherwise cover the text.
            document.drawTextFrame (frame);
            document.drawTextLine (PdfTextLine ("BATCH QC  /  " + juce::String (page), body), { 48, 26 }, reportInk::caption);
            document.endPage();
            // A frame that shows nothing would leave start where it is, and the loop would add
            // pages without end.
            if (frame.getNumVisibleCharacters() == 0)
                break;
            start = frame.getVisibleRange().getEnd();
        }
        result = document.finish();
    }

    // Applies the emphasis font and a colour to every occurrence of the word, matching case. Words
    // given with a leading tab set skipFirstCharacter, so the tab helps to find the verdict but
    // keeps its own style.
    void colourWord (const juce::String& word, juce::Colour colour, bool skipFirstCharacter)
    {
        const auto content = text->getText();
        for (int at = content.indexOf (word); at >= 0; at = content.indexOf (at + 1, word))
        {
            // For "\tPASS" found at 100 the range is 101 to 105, which is the four letters without
            // the tab.
            const juce::Range<int> range (at + (skipFirstCharacter ? 1 : 0), at + word.length());
            text->setFont (range, emphasis);
            text->setColour (range, colour);
        }
    }

    static void drawChart (PdfDocument& document)
    {
        document.fillRect (chartPanel, reportInk::band);
        std::vector<juce::Line<double>> wave;
        constexpr int columns = 256;
        for (int c = 0; c < columns; ++c)
        {
            // Centres each of the 256 columns in its share of the panel: each is 516 / 256, about
            // 2.02 points wide, so the first line stands at about x 49.
            const auto x = (c + 0.5) * 516.0 / columns + 48.0;
            // A decaying sine that stays within 0.8 either way, giving the lines varied heights.
            const auto level = 0.8 * std::sin (c * 0.15) * std::exp (-c / 300.0);
            // Each line is mirrored about the panel's middle at 0.5 * 71 + 55 = 90.5 and reaches
            // at most about 25 points from it. The extra 0.5 keeps a level of zero visible: column
            // 0 runs from 90.5 to 91.
            wave.push_back ({ x, (-std::abs (level) * 0.44 + 0.5) * 71 + 55, x, (std::abs (level) * 0.44 + 0.5) * 71 + 55 + 0.5 });
        }
        document.strokeLines (wave, reportInk::caption, 0.5);
        // Two markers at 30 % and 80 % of the width, x 202.8 and 460.8, ending 3 points inside the
        // panel at top and bottom.
        document.strokeLines ({ { 48 + 516 * 0.3, 58, 48 + 516 * 0.3, 123 }, { 48 + 516 * 0.8, 58, 48 + 516 * 0.8, 123 } },
                              reportInk::review, 0.7);
    }

    // Initialised before the constructor body runs, which then stores what finish returned.
    // GoogleTest's fatal assertions cannot be used in a constructor, so a test checks it later.
    juce::Result result = juce::Result::ok();
};

class PdfReportLikeDocument : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The scratch object has to exist first, as it supplies the path the document is written
        // to.
        scratch = new PdfScratch();
        document = new ReportLikeDocument (scratch->file ("report-like.pdf"));
        scratch->keep (document->file);
    }

    static void TearDownTestSuite()
    {
        delete document;
        delete scratch;
        document = nullptr;
        scratch = nullptr;
    }

    /** The text of a frame's line as it should read in the PDF. */
    static juce::String lineText (const PdfTextFrame::Line& line)
    {
        // A line's character range counts from the start of the whole text, not of its frame.
        // Trimming drops the line break or the blank at a wrap.
        return document->text->getText().substring (line.characters.getStart(), line.characters.getEnd()).trimEnd();
    }

    static inline PdfScratch* scratch = nullptr;
    static inline ReportLikeDocument* document = nullptr;
};

} // namespace

TEST_F (PdfReportLikeDocument, WritesLetterPagesThatPdfinfoCounts)
{
    ASSERT_TRUE (document->result.wasOk()) << document->result.getErrorMessage();
    // Fatal, because the expectations that follow assume one frame per page.
    ASSERT_EQ (document->frames.size(), 2u) << "the text should need two pages";
    EXPECT_EQ (pdfInfo (document->file, "Page size"), "612 x 792 pts (letter)");
    EXPECT_EQ (pdfInfo (document->file, "Pages"), "2");
    // The last frame must end where the text ends, so no text was lost between pages or at the
    // end.
    EXPECT_EQ (document->frames.back().getVisibleRange().getEnd(), document->text->length());
}

TEST_F (PdfReportLikeDocument, EmbedsEveryFontAsSubset)
{
    const auto fonts = pdfFonts (document->file);
    juce::StringArray names;
    for (const auto& row : fonts)
    {
        // The font type can itself contain blanks, so the number of columns varies. The flags are
        // therefore counted from the end, where the object id takes up the last two tokens.
        auto columns = juce::StringArray::fromTokens (row, " ", "");
        columns.removeEmptyStrings();
        ASSERT_GE (columns.size(), 7) << row;
        const auto name = columns[0];
        // Expects six capital letters and a plus sign, as in ABCDEF+Manrope-Regular.
        EXPECT_TRUE (name.matchesWildcard ("??????+*", false) && name.substring (0, 6).containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            << "subset prefix missing: " << row;
        EXPECT_EQ (columns[columns.size() - 5], "yes") << "not embedded: " << row;
        EXPECT_EQ (columns[columns.size() - 4], "yes") << "not a subset: " << row;
        EXPECT_EQ (columns[columns.size() - 3], "yes") << "no Unicode map: " << row;
        // Drops the subset prefix so that the names can be compared below.
        names.add (name.fromFirstOccurrenceOf ("+", false, false));
    }
    EXPECT_TRUE (names.contains ("Manrope-Regular")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Manrope-Medium")) << names.joinIntoString (", ");
    // The CJK characters come from a fallback face of their own.
    EXPECT_GE (names.size(), 3) << names.joinIntoString (", ");
}

TEST_F (PdfReportLikeDocument, TextExtractsLineByLineAsWritten)
{
    for (int page = 1; page <= 2; ++page)
    {
        const auto extracted = pdfTextLines (document->file, page);
        juce::StringArray expected;
        // Pages count from 1 and frames from 0.
        for (const auto& line : document->frames[static_cast<size_t> (page - 1)].getLines())
            expected.add (lineText (line));
        // Header and footer lines, in reading order, around the frame's lines.
        SCOPED_TRACE ("page " + juce::String (page).toStdString());
        // The page also holds header and footer lines, so the extraction may have more lines than
        // the frame but not fewer.
        ASSERT_GE (extracted.size(), expected.size());
        // Columns on either side of a tab come out as blocks of their own.
        for (const auto& line : expected)
            for (const auto& column : juce::StringArray::fromTokens (line, "\t", ""))
                EXPECT_TRUE (extracted.contains (column)) << "missing line: " << column << "\nextracted:\n"
                                                          << extracted.joinIntoString ("\n");
    }
    // pdftotext reads a run of blanks as one.
    const auto first = pdfTextLines (document->file, 1);
    EXPECT_TRUE (first.contains ("Quillfen QC " + cjkFileName)) << first.joinIntoString ("\n");
    EXPECT_TRUE (first.contains (utf8 ("The office files were checked \xe2\x80\xa6 caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9 na\xc3\xafve.")));
    EXPECT_TRUE (first.contains ("QUILLFEN / MASTERING QC"));
    // Pins down where the 322 point limit cuts the credit line and which mark takes the place of
    // the rest.
    EXPECT_TRUE (first.contains (utf8 ("Mastered by a studio whose name is far too long to fit into the he\xe2\x80\xa6")));
    EXPECT_TRUE (first.contains ("BATCH QC / 1"));
    EXPECT_TRUE (pdfTextLines (document->file, 2).contains ("BATCH QC / 2"));
}

TEST_F (PdfReportLikeDocument, FillsHaveExactColoursAwayFromEdges)
{
    // At 72 dpi one pixel is one point, so the image measures exactly 612 x 792 and page
    // coordinates need no scaling.
    const auto page = renderPage (document->file, 1, 72);
    ASSERT_TRUE (page.isValid());
    ASSERT_EQ (page.getWidth(), 612);
    ASSERT_EQ (page.getHeight(), 792);

    struct Probe
    {
        double x, y;
        juce::Colour colour;
        const char* what;
    };
    // The points avoid edges and other ink. The rule is only 1 point high, so it is probed at its
    // middle, 701.5, and y 120 in the chart panel lies above the wave, which ends below 116.
    const Probe probes[] {
        { 20, 760, reportInk::band, "header band" },          { 600, 705, reportInk::band, "header band bottom" },
        { 20, 690, reportInk::page, "page background" },      { 600, 40, reportInk::page, "page background bottom" },
        { 300, 701.5, reportInk::rule, "rule" },               { 52, 120, reportInk::band, "chart panel" },
        { 80, 740, juce::Colour (40, 120, 200), "logo" },
    };
    for (const auto& probe : probes)
        EXPECT_TRUE (sameColour (pixelAt (page, probe.x, probe.y), probe.colour))
            << probe.what << ": " << pixelAt (page, probe.x, probe.y).toDisplayString (false) << " instead of "
            << probe.colour.toDisplayString (false);

    // The row shading behind the tab lines alternates, starting with the lighter shade.
    const auto& frame = document->frames.front();
    // Recomputes the page baselines of the tab lines in the same way as the drawing code placed
    // their shading.
    std::vector<double> shadedOrigins;
    for (const auto& line : frame.getLines())
        if (lineText (line).containsChar ('\t'))
            shadedOrigins.push_back (line.origin.y + frame.getBounds().getY());
    ASSERT_EQ (shadedOrigins.size(), 3u);
    for (size_t row = 0; row < shadedOrigins.size(); ++row)
        EXPECT_TRUE (sameColour (pixelAt (page, 560, shadedOrigins[row] + 4), row % 2 == 0 ? reportInk::shade : reportInk::band))
            << "row " << row;
}

TEST_F (PdfReportLikeDocument, RangeColoursReachTheirWords)
{
    // The high resolution gives the letter strokes pixels that are fully covered and so show the
    // unblended colour.
    const auto page = renderPage (document->file, 1, 300);
    ASSERT_TRUE (page.isValid());
    const auto scale = 300.0 / 72.0;

    // Edges blend the text colour with the background, so the brightest pixel of a word is
    // its own colour.
    const auto brightestInWord = [&] (const PdfWord& word)
    {
        // Starts as transparent black with a sum of 0, so the first pixel with any brightness
        // replaces it. The method depends on text that is lighter than its background.
        juce::Colour brightest;
        const auto sum = [] (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); };
        // Word boxes have y pointing up, so yMax gives the first pixel row and yMin the end of the
        // rows.
        for (auto y = juce::roundToInt ((792 - word.yMax) * scale); y < juce::roundToInt ((792 - word.yMin) * scale); ++y)
            for (auto x = juce::roundToInt (word.xMin * scale); x < juce::roundToInt (word.xMax * scale); ++x)
                if (const auto pixel = page.getPixelAt (x, y); sum (pixel) > sum (brightest))
                    brightest = pixel;
        return brightest;
    };

    struct Expectation
    {
        const char* word;
        juce::Colour colour;
    };
    // REVIEW is left out because it stands on the page twice in different colours, and the search
    // below takes only the first match.
    const Expectation expectations[] {
        { "ATTENTION", reportInk::attention }, { "PASS", reportInk::emphasis },   { "office", reportInk::body },
        { "three", reportInk::body },          { "Retained", reportInk::emphasis },
    };
    const auto words = pdfWords (document->file, 1);
    for (const auto& expectation : expectations)
    {
        const auto found = std::find_if (words.begin(), words.end(), [&] (const PdfWord& w) { return w.text == expectation.word; });
        ASSERT_NE (found, words.end()) << expectation.word;
        const auto brightest = brightestInWord (*found);
        // Allows a small difference, as even the brightest pixel may be slightly blended or
        // rounded.
        EXPECT_TRUE (sameColour (brightest, expectation.colour, 2))
            << expectation.word << ": " << brightest.toDisplayString (false) << " instead of "
            << expectation.colour.toDisplayString (false);
    }
}

TEST_F (PdfReportLikeDocument, TextAfterTheTabStartsAtTheTabStop)
{
    const auto words = pdfWords (document->file, 1);
    int verdicts = 0;
    // REVIEW is also a heading at the left edge, so only the one beyond x 200 counts as a verdict.
    for (const auto& word : words)
        if (word.text == "PASS" || word.text == "ATTENTION" || (word.text == "REVIEW" && word.xMin > 200))
        {
            // That is 400 points from the frame's left edge at 42.
            EXPECT_NEAR (word.xMin, 442.0, 0.05) << word.text;
            ++verdicts;
        }
    // Without the count, a verdict missing from the extracted words would go unnoticed.
    EXPECT_EQ (verdicts, 3);
}

TEST_F (PdfReportLikeDocument, LinesSitOnTheBaselinesOfTheFrame)
{
    // Each line's first word, as poppler places it, lies on the baseline the frame gave it:
    // consecutive body lines are one pitch apart.
    const auto words = pdfWords (document->file, 2);
    const auto& frame = document->frames[1];
    // Many lines begin with the same word, such as Finding, so the text alone does not identify a
    // line. Among equal words within half a point of the left edge, the one closest to the
    // expected baseline wins; the result is empty when there is none.
    const auto firstWordOf = [&] (const PdfTextFrame::Line& line)
    {
        const auto first = lineText (line).upToFirstOccurrenceOf (" ", false, false);
        const auto baseline = frame.getBounds().getY() + line.origin.y;
        std::optional<PdfWord> nearest;
        for (const auto& word : words)
            if (word.text == first && std::abs (word.xMin - frame.getBounds().getX()) < 0.5
                && (! nearest || std::abs (word.yMin - baseline) < std::abs (nearest->yMin - baseline)))
                nearest = word;
        return nearest;
    };
    const auto& lines = frame.getLines();
    // Also makes sure that the first two lines used for the pitch exist.
    ASSERT_GT (lines.size(), 10u);
    for (size_t i = 1; i < lines.size(); ++i)
    {
        const auto above = firstWordOf (lines[i - 1]), below = firstWordOf (lines[i]);
        ASSERT_TRUE (above && below) << "line " << i;
        // A word box need not end exactly on the baseline. Comparing distances between
        // neighbouring lines cancels that offset as long as both use the same font, which holds on
        // this page of plain body text.
        EXPECT_NEAR (above->yMin - below->yMin, lines[i - 1].origin.y - lines[i].origin.y, 0.01) << "line " << i;
    }
    const auto pitch = lines[0].origin.y - lines[1].origin.y;
    // The pitch is the font's ascent, descent and leading plus 2.5 points of extra line spacing.
    EXPECT_NEAR (pitch, document->body.getAscent() + document->body.getDescent() + document->body.getLeading() + 2.5, 1.0e-9);
}

namespace
{
/** The pixel bounds (left, top, right, bottom, exclusive) of everything in a region of a
    72 dpi page that differs from the background. */
juce::Rectangle<int> inkBounds (const juce::Image& page, juce::Rectangle<int> region, juce::Colour background)
{
    // The bounds start inside out, so the first differing pixel sets all four. A region without
    // ink keeps left at its right edge, and the comparison with the expected rectangle then fails.
    int left = region.getRight(), top = region.getBottom(), right = region.getX(), bottom = region.getY();
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (! sameColour (page.getPixelAt (x, y), background, 1))
            {
                left = std::min (left, x);
                // One past the pixel, since right and bottom are exclusive: a single pixel at x 5
                // gives 5 to 6.
                right = std::max (right, x + 1);
                top = std::min (top, y);
                bottom = std::max (bottom, y + 1);
            }
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

/** A rectangle of the page (origin bottom left) in the pixels of a 72 dpi rendering. */
juce::Rectangle<double> inPixels (juce::Rectangle<double> r)
{
    // getBottom is the larger y, which on the page is the upper edge. A fill at y 600 with height
    // 80 thus starts at pixel row 792 - 680 = 112.
    return { r.getX(), 792.0 - r.getBottom(), r.getWidth(), r.getHeight() };
}

// Edges that fall between pixels are blended into a neighbouring one, so each side may be off by
// one pixel.
void expectWithinOnePixel (juce::Rectangle<int> actual, juce::Rectangle<double> expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0) << what;
    EXPECT_NEAR (actual.getRight(), expected.getRight(), 1.0) << what;
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), 1.0) << what;
}
} // namespace

TEST (PdfDocument, ShapesAndImagesLandInTheirRectangles)
{
    PdfScratch scratch;
    const auto file = scratch.file ("geometry.pdf");
    const auto background = juce::Colours::white;

    struct Fill
    {
        juce::Rectangle<double> rectangle;
        juce::Colour colour;
    };
    // The fills lie 40 points apart, so the margin searched around one never touches the next. The
    // last has fractional sizes to cover edges inside a pixel.
    const Fill fills[] {
        { { 40, 600, 120, 80 }, juce::Colour (10, 10, 10) },   { { 200, 600, 120, 80 }, juce::Colour (224, 168, 61) },
        { { 360, 600, 120, 80 }, juce::Colour (216, 74, 74) }, { { 40, 480, 120, 80 }, juce::Colour (58, 58, 58) },
        { { 200, 480, 120, 80 }, juce::Colour (232, 232, 229) }, { { 360, 480, 120.5, 80.5 }, juce::Colour (1, 2, 3) },
    };
    // A horizontal and a vertical segment stroked as one path, 4 pt wide with butt ends; the
    // ink covers the segment's length and 2 pt to either side.
    const std::vector<juce::Line<double>> strokes { { 100, 300, 300, 300 }, { 400, 200, 400, 380 } };
    // Half of the 4 point width lies on either side of each segment, so the one at y 300 covers
    // 298 to 302.
    const juce::Rectangle<double> horizontalInk { 100, 298, 200, 4 }, verticalInk { 398, 200, 4, 180 };
    const juce::Rectangle<double> imageRectangle { 72, 72, 128, 32 };
    const auto imageColour = juce::Colour (40, 120, 200);

    {
        // The scope ends the document's lifetime before the file is rendered.
        PdfDocument document (file);
        ASSERT_TRUE (document.isOpen());
        document.beginPage();
        document.fillRect ({ 0, 0, 612, 792 }, background);
        for (const auto& fill : fills)
            document.fillRect (fill.rectangle, fill.colour);
        document.strokeLines (strokes, juce::Colours::black, 4.0);
        const auto png = makePng (256, 64, imageColour);
        document.drawImage (PdfImage::fromPng (png.getData(), png.getSize()), imageRectangle);
        ASSERT_TRUE (document.finish().wasOk());
    }
    scratch.keep (file);

    const auto page = renderPage (file, 1, 72);
    ASSERT_TRUE (page.isValid());
    for (const auto& fill : fills)
    {
        const auto centre = fill.rectangle.getCentre();
        EXPECT_TRUE (sameColour (pixelAt (page, centre.x, centre.y), fill.colour))
            << pixelAt (page, centre.x, centre.y).toDisplayString (false) << " instead of " << fill.colour.toDisplayString (false);
        // The margin of 6 pixels leaves room to notice ink that spills over the edge; a region cut
        // to the exact size would hide it.
        expectWithinOnePixel (inkBounds (page, inPixels (fill.rectangle).expanded (6).toNearestInt(), background),
                              inPixels (fill.rectangle), "fill");
    }
    // The regions for the strokes and the image are in pixels with y pointing down. The horizontal
    // stroke is expected in rows 490 to 494, inside the searched 470 to 514, and no other shape
    // reaches into that region.
    expectWithinOnePixel (inkBounds (page, { 80, 470, 240, 44 }, background), inPixels (horizontalInk), "horizontal stroke");
    expectWithinOnePixel (inkBounds (page, { 380, 400, 40, 200 }, background), inPixels (verticalInk), "vertical stroke");
    expectWithinOnePixel (inkBounds (page, { 50, 670, 180, 70 }, background), inPixels (imageRectangle), "image");
    const auto imageCentre = imageRectangle.getCentre();
    // Checks the colour as well, since the bounds alone would accept an image of the right size
    // with wrong content.
    EXPECT_TRUE (sameColour (pixelAt (page, imageCentre.x, imageCentre.y), imageColour, 1));
}

} // namespace
} // namespace PdfDocumentTests
