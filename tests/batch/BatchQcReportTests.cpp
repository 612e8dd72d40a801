/*
 * Writes batch reports as real PDF files and checks them from outside, through their page count,
 * their extracted words and the pixels of rendered pages. One fixture document with six pages is
 * written once and shared by the layout, chart, style and locale tests; further tests write small
 * documents of their own for credits, page numbers, file replacement and failures. Word boxes and
 * sample points are in PDF points with y counted upwards, while rendered images count rows
 * downwards, so the helpers convert between the two. Tests must leave the shared workspace as they
 * found it.
 */
#include "batch/BatchQcReport.h"
#include "batch/BatchQcReportText.h"
#include "BatchQcTestSupport.h"
#include "PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace BatchQcReportTests
{
namespace
{

using namespace quillfen::test;

namespace
{
using Entry = BatchQcWorkspace::Entry;

/** The chart fixture's track length, and its findings: one inside, one before the start and
    one after the end. */
constexpr double passSeconds = 180.0;
// A quarter of the way into the 180 seconds, which puts its line at 48 + 516 * 0.25 = 177 pt
// across the page.
constexpr double insideFinding = 45.0;
/** The overview wave of the fixture's charted tracks: ±0.3 of full scale, with one loud
    column. */
constexpr float waveLevel = 0.3f;
// Far from the columns sampled for the ordinary level, so a chart that ignored single columns
// would be noticed.
constexpr int loudColumn = 500;

Entry track (const char* name, const char* verdict, const juce::String& report)
{
    Entry entry;
    entry.path = juce::File ("/masters/" + juce::String (name));
    entry.verdict = verdict;
    entry.report = report;
    return entry;
}

void giveWave (Entry& entry, double seconds)
{
    entry.seconds = seconds;
    entry.rate = 48000.0;
    // Each column is a pair of minimum and maximum, and the 768 columns cover the whole track.
    entry.wave.assign (768, { -waveLevel, waveLevel });
    entry.wave[loudColumn] = { -0.95f, 0.95f };
}

/** The fixture batch: PASS with wave and findings, REVIEW whose text needs two pages,
    SKIPPED and SCAN ERROR without wave data. */
std::vector<Entry> fixtureEntries()
{
    // The report text repeats the word PASS on purpose: the style test needs one PASS as the
    // verdict and one inside a body line.
    auto pass = track ("Opening.wav", "PASS", "TRUE PEAK   PASS   -1.20 dBTP\nLimit -1.0 dBTP\n\nRetained findings\n"
                                              "Highest true peak at 0:45");
    giveWave (pass, passSeconds);
    // The times are given unclamped; the chart has to move -4 s to its left edge and 200 s, beyond
    // the end at 180 s, to its right.
    pass.markers = { { -4.0, "Before the start" }, { insideFinding, "Highest true peak" }, { 200.0, "After the end" } };

    // Two opening lines and 58 numbered ones are more than a page with a chart can hold. The
    // number in the last line shows where the text ended.
    juce::StringArray long_ { "TRUE PEAK   REVIEW   -0.40 dBTP", "Limit -1.0 dBTP" };
    for (int i = 1; i <= 58; ++i)
        long_.add ("Inter-sample over " + juce::String (i) + " found near the chorus, held for review before delivery.");
    auto review = track ("Chorus.wav", "REVIEW", long_.joinIntoString ("\n"));
    giveWave (review, 240.0);
    review.markers = { { 120.0, "Inter-sample over" } };

    // These two have neither length nor wave, so their pages must come out without a chart.
    return { pass, review, track ("Notes.txt", "SKIPPED", "Not an audio file this batch reads."),
             track ("Broken.wav", "SCAN ERROR", "The file could not be read.") };
}

bool near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    // The tolerance depends on what is sampled: flat fills are checked with 0, finding lines with
    // 3 and the wave with 12.
    return sameColour (actual, expected, tolerance);
}

std::string rgb (juce::Colour colour)
{
    return juce::String (colour.getRed()).toStdString() + ", " + std::to_string (colour.getGreen()) + ", "
           + std::to_string (colour.getBlue());
}

/** How many pixels inside a word's box have the colour: glyph interiors at a high
    resolution are drawn in the text's own colour. */
int pixelsOfColour (const juce::Image& page, const PdfWord& word, juce::Colour colour, int dpi)
{
    // Pixels per point, 4 at 288 dpi. The page is 792 pt high and its y axis points up, so the
    // word's top edge gives the first row: a box from 700 to 710 pt covers rows 328 to 367.
    const auto scale = dpi / 72.0;
    int count = 0;
    for (auto y = static_cast<int> ((792.0 - word.yMax) * scale); y < static_cast<int> ((792.0 - word.yMin) * scale); ++y)
        for (auto x = static_cast<int> (word.xMin * scale); x < static_cast<int> (word.xMax * scale); ++x)
            count += near (page.getPixelAt (x, y), colour, 3) ? 1 : 0;
    return count;
}

const PdfWord* findWord (const std::vector<PdfWord>& words, const juce::String& text, int occurrence = 0, double rightOf = 0.0)
{
    // The occurrence is counted down only for words that match the text and lie far enough right,
    // as the conditions are tested in that order; 1 therefore means the second match. The result
    // points into the given vector, which must outlive it.
    for (const auto& word : words)
        if (word.text == text && word.xMin >= rightOf && occurrence-- == 0)
            return &word;
    return nullptr;
}

/** The first word in the overview's last column. */
const PdfWord* inLastColumn (const std::vector<PdfWord>& words, const juce::String& text)
{
    // The last column starts at 442 pt, so 300 separates it from the names and from words
    // elsewhere in a row.
    return findWord (words, text, 0, 300.0);
}

/** The colours down a column of the page, one per run of equal pixels (72 dpi), between two
    heights. */
std::vector<juce::Colour> coloursDown (const juce::Image& page, double x, double top, double bottom)
{
    std::vector<juce::Colour> runs;
    // Steps one point at a time from the top down. Samples of page, page, shade, shade, band give
    // the three runs page, shade, band; two touching areas of one colour count as a single run.
    for (auto y = top; y > bottom; y -= 1.0)
    {
        const auto colour = pixelAt (page, x, y);
        if (runs.empty() || runs.back() != colour)
            runs.push_back (colour);
    }
    return runs;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The whole PDF writer on a workspace holding the fixture batch, written once. */
class BatchQcReportFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the suite. The reference, the entries and the credit must be set before
        // the snapshot is taken, because the document is written from the snapshot alone.
        scratch = new PdfScratch();
        folder = new TemporaryFolder();
        workspace = new BatchQcWorkspace (nullptr, folder->file ("Quillfen-BatchQC-DesignTest.json"));
        workspace->referenceSelector.setSelectedId (6, juce::sendNotificationSync); // Spotify: a DELIVERY REFERENCE block
        workspace->entries = fixtureEntries();
        // The blanks around the credit are there to be trimmed; false avoids a change message.
        workspace->creditEditor.setText ("  Mastered at Harbour Lane  ", false);
        snapshot = new BatchQcReport::Snapshot (BatchQcReport::snapshot (*workspace));
        document = scratch->file ("fixture.pdf");
        // The name is passed without an extension, while the document is looked for under
        // "fixture.pdf".
        status = BatchQcReport::write (scratch->file ("fixture"), *snapshot);
        scratch->keep (document);
    }

    static void TearDownTestSuite()
    {
        // The workspace goes before the folder that its batch file lies in.
        delete snapshot;
        delete workspace;
        delete folder;
        delete scratch;
    }

    // Static because the suite functions fill them and each test has a fixture object of its own.
    // A change made by one test is seen by the next.
    static inline PdfScratch* scratch = nullptr;
    static inline TemporaryFolder* folder = nullptr;
    static inline BatchQcWorkspace* workspace = nullptr;
    static inline BatchQcReport::Snapshot* snapshot = nullptr;
    static inline juce::File document;
    static inline juce::String status;

    /** Pages of the fixture: overview, PASS, REVIEW (two), SKIPPED, SCAN ERROR. */
    static constexpr int overviewPage = 1, passPage = 2, reviewPage = 3, reviewSecondPage = 4, skippedPage = 5,
                         errorPage = 6, numPages = 6;
};
} // namespace

TEST_F (BatchQcReportFixture, TheSnapshotHoldsTheOverviewThenEveryTrackWithItsChart)
{
    // The overview and the four tracks, so track n is at index n + 1.
    ASSERT_EQ (snapshot->texts.size(), 5);
    EXPECT_EQ (snapshot->texts[0], workspace->overview (true, true));
    EXPECT_TRUE (snapshot->texts[0].contains ("DELIVERY REFERENCE   Spotify"));
    for (size_t n = 0; n < workspace->entries.size(); ++n)
        EXPECT_EQ (snapshot->texts[static_cast<int> (n) + 1], workspace->trackText (workspace->entries[n], true));
    EXPECT_EQ (snapshot->credit, "Mastered at Harbour Lane");

    ASSERT_EQ (snapshot->charts.size(), 5u);
    // The overview has an empty chart of its own, which keeps texts and charts at the same index.
    EXPECT_FALSE (snapshot->charts[0].isDrawn());
    EXPECT_TRUE (snapshot->charts[0].wave.empty() && snapshot->charts[0].markerSeconds.empty());
    const auto& pass = snapshot->charts[1];
    // The snapshot keeps the times as they are, even those outside the track; they are moved to
    // the edges when drawn.
    EXPECT_EQ (pass.markerSeconds, (std::vector<double> { -4.0, insideFinding, 200.0 }));
    EXPECT_EQ (pass.seconds, passSeconds);
    EXPECT_EQ (pass.wave.size(), 768u);
    EXPECT_TRUE (pass.isDrawn());
    EXPECT_TRUE (snapshot->charts[2].isDrawn());
    EXPECT_FALSE (snapshot->charts[3].isDrawn());
    EXPECT_FALSE (snapshot->charts[4].isDrawn());

    // A copy: the batch can change while the dialog is open.
    workspace->entries[0].markers.clear();
    workspace->entries[0].wave.clear();
    // pass refers to the snapshot, so these sizes show that clearing the workspace's vectors did
    // not reach it.
    EXPECT_EQ (pass.markerSeconds.size(), 3u);
    EXPECT_EQ (pass.wave.size(), 768u);
    // The workspace is shared by the suite, so the fixture batch is put back for the other tests.
    workspace->entries = fixtureEntries();
}

TEST_F (BatchQcReportFixture, WritesLetterPagesNumberedThroughTheWholeDocument)
{
    ASSERT_EQ (status, "PDF saved.");
    ASSERT_TRUE (document.existsAsFile());
    EXPECT_EQ (pdfInfo (document, "Page size"), "612 x 792 pts (letter)");
    EXPECT_EQ (pdfInfo (document, "Pages"), juce::String (numPages));

    for (int page = 1; page <= numPages; ++page)
    {
        SCOPED_TRACE (page);
        const auto text = pdfTextLines (document, page).joinIntoString ("\n");
        // pdftotext may collapse runs of blanks.
        const auto collapsed = text.replace ("   ", " ").replace ("  ", " ");
        EXPECT_TRUE (collapsed.contains ("QUILLFEN / MASTERING QC")) << text;
        // The number must be followed by a line end or the end of the text; otherwise a longer
        // number that begins with the same digit would match as well.
        EXPECT_TRUE (collapsed.contains ("BATCH QC / " + juce::String (page) + "\n")
                     || collapsed.endsWith ("BATCH QC / " + juce::String (page)))
            << text;
        EXPECT_TRUE (text.contains ("Mastered at Harbour Lane"));
    }

    const std::pair<int, const char*> firstLines[] { { passPage, "Opening.wav" }, { reviewPage, "Chorus.wav" },
                                                     { skippedPage, "Notes.txt" }, { errorPage, "Broken.wav" } };
    for (const auto& [page, name] : firstLines)
        EXPECT_TRUE (pdfTextLines (document, page).contains (name)) << page;
    // The last numbered line is on the second page, so no text was lost at the page break.
    EXPECT_TRUE (pdfTextLines (document, reviewSecondPage).joinIntoString ("\n").contains ("Inter-sample over 58 found"));
    // The continuation does not repeat the track's title.
    EXPECT_FALSE (pdfTextLines (document, reviewSecondPage).contains ("Chorus.wav"));
}

TEST_F (BatchQcReportFixture, EveryPageHasTheBandRuleLogoAndDarkBackground)
{
    for (int page = 1; page <= numPages; ++page)
    {
        SCOPED_TRACE (page);
        // Without a resolution argument one pixel is one point, so a letter page is 612 by 792
        // pixels and sample points can be read as page positions.
        const auto image = renderPage (document, page);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 612);
        EXPECT_EQ (image.getHeight(), 792);
        EXPECT_TRUE (near (pixelAt (image, 600, 40), reportInk::page, 0)) << rgb (pixelAt (image, 600, 40));
        EXPECT_TRUE (near (pixelAt (image, 5, 400), reportInk::page, 0));
        // Samples near the top of the page and at 703, just above the rule, show that the band
        // fills the space between them.
        EXPECT_TRUE (near (pixelAt (image, 600, 790), reportInk::band, 0));
        EXPECT_TRUE (near (pixelAt (image, 5, 703), reportInk::band, 0));
        EXPECT_TRUE (near (pixelAt (image, 300, 701.5), reportInk::rule, 0)) << rgb (pixelAt (image, 300, 701.5));
        // The rule does not reach this far left. Which of the two areas shows at this height is
        // left open.
        EXPECT_TRUE (near (pixelAt (image, 20, 701.5), reportInk::band, 0) || near (pixelAt (image, 20, 701.5), reportInk::page, 0));

        // The logo: 128 pt wide at 42, 734, and as tall as its aspect makes it.
        int logoPixels = 0;
        // Samples 126 by 31 points inside the logo's area. More than 200 of these 3906 must differ
        // from the band, which shows that something is drawn without fixing its shape.
        for (double y = 735; y < 766; y += 1)
            for (double x = 43; x < 169; x += 1)
                logoPixels += near (pixelAt (image, x, y), reportInk::band, 0) ? 0 : 1;
        EXPECT_GT (logoPixels, 200);
        // Clear rows just below and above the logo show that it is not drawn too large or too
        // high.
        for (double x = 30; x < 240; x += 1)
        {
            EXPECT_TRUE (near (pixelAt (image, x, 731), reportInk::band, 0)) << x;
            EXPECT_TRUE (near (pixelAt (image, x, 769), reportInk::band, 0)) << x;
        }
    }
}

TEST_F (BatchQcReportFixture, ChartsDrawWaveAndFindingsWithFindingsOutsideTheTrackAtTheEdges)
{
    // Four pixels per point, fine enough to tell the ends of lines from the area beside them.
    constexpr int dpi = 288;
    const auto pass = renderPage (document, passPage, dpi);
    ASSERT_TRUE (pass.isValid());

    // The panel, clear of wave and findings.
    EXPECT_TRUE (near (pixelAt (pass, 100, 56, dpi), reportInk::band, 0)) << rgb (pixelAt (pass, 100, 56, dpi));
    // The panel reaches from 48 to 564 pt across and from 55 to 126 pt up. The samples here lie
    // just inside these edges, the following ones just outside.
    EXPECT_TRUE (near (pixelAt (pass, 560, 124.5, dpi), reportInk::band, 0));
    // Outside it, the page.
    EXPECT_TRUE (near (pixelAt (pass, 46, 90, dpi), reportInk::page, 0));
    EXPECT_TRUE (near (pixelAt (pass, 566, 90, dpi), reportInk::page, 0));
    EXPECT_TRUE (near (pixelAt (pass, 300, 53.5, dpi), reportInk::page, 0));
    EXPECT_TRUE (near (pixelAt (pass, 300, 127, dpi), reportInk::page, 0));

    // Findings: before the start at the left edge, after the end at the right, and one inside,
    // from 58 to 123.
    const double findingXs[] { 48.0, 563.9, 48.0 + 516.0 * insideFinding / passSeconds };
    for (const auto x : findingXs)
    {
        SCOPED_TRACE (x);
        EXPECT_TRUE (near (pixelAt (pass, x, 90, dpi), reportInk::review, 3)) << rgb (pixelAt (pass, x, 90, dpi));
        EXPECT_TRUE (near (pixelAt (pass, x, 58.2, dpi), reportInk::review, 3));
        EXPECT_TRUE (near (pixelAt (pass, x, 122.8, dpi), reportInk::review, 3));
        // A point and a half beyond each end the panel must show again, so the lines do not run
        // its full height.
        EXPECT_TRUE (near (pixelAt (pass, x, 56.5, dpi), reportInk::band, 0)) << rgb (pixelAt (pass, x, 56.5, dpi));
        EXPECT_TRUE (near (pixelAt (pass, x, 124.5, dpi), reportInk::band, 0));
    }

    // The wave: a column spans its minimum to its maximum, mapped over 0.44 of the panel on
    // each side of its middle.
    const auto columnX = [] (int c) { return (c + 0.5) * 516.0 / 768.0 + 48.0; };
    // Level 0 is at 90.5 pt. The wave's 0.3 reaches (0.132 + 0.5) * 71 + 55 = 99.87, so the sample
    // at 0.25 (98.31) hits the wave and the one at 0.5 (106.12) hits the empty panel.
    const auto levelY = [] (double level) { return (level * 0.44 + 0.5) * 71.0 + 55.0; };
    const auto columnColour = [&] (int c, double level) { return pixelAt (pass, columnX (c), levelY (level), dpi); };
    // These columns are clear of the finding lines; the inside finding at 177 pt falls on column
    // 192.
    for (const int c : { 100, 300, 700 })
    {
        SCOPED_TRACE (c);
        EXPECT_TRUE (near (columnColour (c, 0.0), reportInk::caption, 12)) << rgb (columnColour (c, 0.0));
        EXPECT_TRUE (near (columnColour (c, 0.25), reportInk::caption, 12));
        EXPECT_TRUE (near (columnColour (c, -0.25), reportInk::caption, 12));
        EXPECT_TRUE (near (columnColour (c, 0.5), reportInk::band, 0)) << rgb (columnColour (c, 0.5));
        EXPECT_TRUE (near (columnColour (c, -0.5), reportInk::band, 0));
    }
    // 0.9 is inside the loud column's 0.95 but well outside the 0.3 of its neighbours.
    EXPECT_TRUE (near (columnColour (loudColumn, 0.9), reportInk::caption, 12)) << rgb (columnColour (loudColumn, 0.9));
    EXPECT_TRUE (near (columnColour (loudColumn, -0.9), reportInk::caption, 12));

    // The REVIEW track: a chart on its first page only.
    const auto review = renderPage (document, reviewPage, dpi);
    EXPECT_TRUE (near (pixelAt (review, 100, 56, dpi), reportInk::band, 0));
    // The finding at 120 s of 240 s is at the middle of the panel, 306 pt.
    EXPECT_TRUE (near (pixelAt (review, 48.0 + 516.0 * 0.5, 90, dpi), reportInk::review, 3));
    const auto afterChart = renderPage (document, reviewSecondPage, dpi);
    for (const auto page : { reviewSecondPage, skippedPage, errorPage })
    {
        const auto image = page == reviewSecondPage ? afterChart : renderPage (document, page, dpi);
        EXPECT_TRUE (near (pixelAt (image, 100, 56, dpi), reportInk::page, 0)) << page;
        // The continuation page is excused at this point, because its full-height text frame may
        // put a word there.
        EXPECT_TRUE (near (pixelAt (image, 306, 90, dpi), reportInk::page, 0) || page == reviewSecondPage) << page;
    }
}

TEST_F (BatchQcReportFixture, TextFramesLeaveRoomForTheChartOnlyOnAChartPage)
{
    // Finds the bottom of the body text. Words from the header and those of the page number are
    // left out, as they would hide the frame's real end. Plain numbers are dropped too, which is
    // harmless for a line like "over 58 found", since its other words still count. A page without
    // body words gives 792.
    const auto lowest = [] (const std::vector<PdfWord>& words)
    {
        double y = 792.0;
        for (const auto& word : words)
            if (! word.text.startsWith ("BATCH") && ! word.text.startsWith ("QC") && word.text != "/" && word.yMax < 700
                && ! word.text.containsOnly ("0123456789"))
                y = std::min (y, word.yMin);
        return y;
    };
    // The frame of a chart page ends at 146 pt; 3 pt are allowed for letters that reach below the
    // baseline.
    EXPECT_GE (lowest (pdfWords (document, reviewPage)), 146.0 - 3.0);
    EXPECT_LT (lowest (pdfWords (document, reviewPage)), 170.0) << "the chart page's frame should be full";
    EXPECT_LT (lowest (pdfWords (document, reviewSecondPage)), 120.0) << "the continuation uses the full-height frame";
    // Without a chart the frame reaches down to 53 pt, with the same allowance.
    EXPECT_GE (lowest (pdfWords (document, reviewSecondPage)), 53.0 - 3.0);
}

TEST_F (BatchQcReportFixture, StylesTitleVerdictSectionsAndOnlyTheOverviewsLastColumn)
{
    constexpr int dpi = 288;
    const auto words = [] (int page) { return pdfWords (document, page); };
    // Pages are rendered on first use and kept, as many words are examined on the same few pages.
    std::map<int, juce::Image> rendered;
    const auto inkOf = [&] (int page, const PdfWord* word, juce::Colour colour)
    {
        if (rendered.count (page) == 0)
            rendered[page] = renderPage (document, page, dpi);
        // A missing word gives -1, which fails both the "more than" checks and the checks for
        // exactly 0, without a null pointer being used.
        return word == nullptr ? -1 : pixelsOfColour (rendered[page], *word, colour, dpi);
    };

    // The first line in the title size.
    const auto overview = words (overviewPage);
    const auto* title = findWord (overview, "Batch");
    const auto* bodyWord = findWord (overview, "inputs");
    ASSERT_NE (title, nullptr);
    ASSERT_NE (bodyWord, nullptr);
    // Box heights follow the type sizes, so title to body should be near 23 / 10.5 = 2.19.
    EXPECT_NEAR ((title->yMax - title->yMin) / (bodyWord->yMax - bodyWord->yMin), 23.0 / 10.5, 0.25);
    // Kept in a variable, because the pointer from findWord refers into this vector.
    const auto passTitleWords = words (passPage);
    const auto* trackTitle = findWord (passTitleWords, "Opening.wav");
    ASSERT_NE (trackTitle, nullptr);
    EXPECT_NEAR (trackTitle->yMax - trackTitle->yMin, title->yMax - title->yMin, 1.0);

    // A track's second line: the verdict in the emphasis face and its colour.
    struct Verdict { int page; const char* word; juce::Colour colour; };
    const Verdict verdicts[] { { passPage, "PASS", reportInk::emphasis }, { reviewPage, "REVIEW", reportInk::review },
                               { skippedPage, "SKIPPED", reportInk::emphasis } };
    for (const auto& verdict : verdicts)
    {
        SCOPED_TRACE (verdict.word);
        const auto pageWords = words (verdict.page);
        const auto* word = findWord (pageWords, verdict.word);
        ASSERT_NE (word, nullptr);
        EXPECT_GT (inkOf (verdict.page, word, verdict.colour), 20);
        // No body-coloured pixel may be left, so the verdict is not merely drawn over or partly
        // coloured.
        EXPECT_EQ (inkOf (verdict.page, word, reportInk::body), 0);
    }
    // "SCAN ERROR": the whole line.
    const auto errorWords = words (errorPage);
    EXPECT_GT (inkOf (errorPage, findWord (errorWords, "ERROR"), reportInk::emphasis), 20);
    EXPECT_GT (inkOf (errorPage, findWord (errorWords, "SCAN"), reportInk::emphasis), 20);
    // A report line with a verdict word in it is body text; "Retained " lines are emphasised.
    const auto passWords = words (passPage);
    // Occurrence 1 is the second PASS on the page: the first is the verdict line, this one stands
    // in the report text.
    EXPECT_GT (inkOf (passPage, findWord (passWords, "PASS", 1), reportInk::body), 20);
    EXPECT_GT (inkOf (passPage, findWord (passWords, "Retained"), reportInk::emphasis), 20);
    EXPECT_GT (inkOf (passPage, findWord (passWords, "findings"), reportInk::emphasis), 20);
    EXPECT_EQ (inkOf (passPage, findWord (passWords, "findings"), reportInk::body), 0);

    // The overview: the last column of each tab line, the table header included, at 442 pt.
    struct Row { const char* name; const char* verdict; juce::Colour colour; };
    // SCAN ERROR is two words, so its row is found by ERROR here and by SCAN in the check of the
    // column's left edge.
    const Row rows[] { { "TRACK", "STATUS", reportInk::emphasis }, { "Opening", "PASS", reportInk::emphasis },
                       { "Chorus", "REVIEW", reportInk::review }, { "Notes", "SKIPPED", reportInk::emphasis },
                       { "Broken", "ERROR", reportInk::emphasis } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto* name = findWord (overview, row.name);
        const auto* verdict = inLastColumn (overview, row.verdict);
        ASSERT_NE (name, nullptr);
        ASSERT_NE (verdict, nullptr);
        // Body text is the only ink as bright as the body colour: emphasised text never reaches it.
        EXPECT_GT (inkOf (overviewPage, name, reportInk::body), 10);
        EXPECT_GT (inkOf (overviewPage, verdict, row.colour), 10);
        EXPECT_EQ (inkOf (overviewPage, verdict, reportInk::body), 0);
        // Name and verdict must share a baseline, otherwise the verdict found could belong to
        // another row.
        EXPECT_NEAR (verdict->yMin, name->yMin, 1.0);
    }
    for (const char* first : { "FINDING", "PASS", "REVIEW", "SKIPPED", "SCAN" })
    {
        ASSERT_NE (inLastColumn (overview, first), nullptr) << first;
        // Each of these is the first word of its cell, so its left edge is the column's own; a
        // second word such as STATUS would lie further right.
        EXPECT_NEAR (inLastColumn (overview, first)->xMin, 442.0, 1.5) << first;
    }
    // "DELIVERY REFERENCE" opens an emphasised line.
    EXPECT_GT (inkOf (overviewPage, findWord (overview, "Spotify"), reportInk::emphasis), 10);
    EXPECT_EQ (inkOf (overviewPage, findWord (overview, "Spotify"), reportInk::body), 0);
}

TEST_F (BatchQcReportFixture, OverviewRowsAreShadedAlternatelyAndTrackPagesNot)
{
    // Down a column left of the text: the five tab lines (header and four rows).
    const auto overview = renderPage (document, overviewPage);
    // At 40 pt the column is inside the shaded rows but left of the text, so no letter breaks a
    // run.
    auto runs = coloursDown (overview, 40, 690, 10);
    ASSERT_FALSE (runs.empty());
    EXPECT_EQ (runs.front(), reportInk::page);
    std::vector<juce::Colour> shades;
    for (const auto colour : runs)
        if (colour != reportInk::page)
            shades.push_back (colour);
    // Page colour is dropped, so gaps between rows do not matter. Two neighbouring rows in the
    // same shade without a gap would merge and give fewer than five.
    EXPECT_EQ (shades, (std::vector<juce::Colour> { reportInk::shade, reportInk::band, reportInk::shade, reportInk::band, reportInk::shade }));
    // A single run of page colour means that nothing is shaded from top to bottom.
    for (const auto page : { passPage, reviewPage, reviewSecondPage, skippedPage, errorPage })
        EXPECT_EQ (coloursDown (renderPage (document, page), 40, 690, 10), std::vector<juce::Colour> { reportInk::page }) << page;

    // Each shade sits under its row's words, 3 pt below the baseline, 14 pt high.
    const auto words = pdfWords (document, overviewPage);
    for (const char* name : { "TRACK", "Opening", "Chorus", "Notes", "Broken" })
    {
        const auto* word = findWord (words, name);
        ASSERT_NE (word, nullptr);
        const auto middle = (word->yMin + word->yMax) / 2;
        // 40 and 572 lie inside the shade, 36 and 576 outside it, which fixes both ends to within
        // 4 pt.
        EXPECT_NE (pixelAt (overview, 40, middle), reportInk::page) << name;
        EXPECT_NE (pixelAt (overview, 572, middle), reportInk::page) << name;
        EXPECT_EQ (pixelAt (overview, 36, middle), reportInk::page) << name;
        EXPECT_EQ (pixelAt (overview, 576, middle), reportInk::page) << name;
    }
}

TEST_F (BatchQcReportFixture, AGermanNumberLocaleDrawsTheSameDocument)
{
    // The locale holds until the end of the test, so it covers both the probe and the writing of
    // the document.
    const ScopedCommaDecimalLocale commaDecimals;
    if (! commaDecimals.active)
        return ScopedCommaDecimalLocale::reportMissing();
    char probe[16];
    // Proves that C formatting really uses a comma now; without that, the comparison below would
    // pass without testing anything. PDF numbers need a point whatever the locale is.
    std::snprintf (probe, sizeof (probe), "%.1f", 0.5);
    ASSERT_STREQ (probe, "0,5");

    const auto german = scratch->file ("german.pdf");
    ASSERT_EQ (BatchQcReport::write (german, *snapshot), "PDF saved.");
    EXPECT_EQ (pdfInfo (german, "Pages"), juce::String (numPages));
    EXPECT_EQ (pdfInfo (german, "Page size"), "612 x 792 pts (letter)");
    for (const auto page : { overviewPage, passPage })
    {
        const auto expected = renderPage (document, page, 144);
        const auto actual = renderPage (german, page, 144);
        ASSERT_TRUE (actual.isValid());
        // Both documents come from the same snapshot, so each pixel has to agree. A misplaced
        // coordinate would show up here even if the page count were right.
        int differing = 0;
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                differing += expected.getPixelAt (x, y) != actual.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << page;
    }
}

//==============================================================================
namespace
{
BatchQcReport::Snapshot plainSnapshot (const juce::String& credit, juce::StringArray texts = { "Batch QC report\nBody line" })
{
    BatchQcReport::Snapshot snapshot;
    snapshot.texts = texts;
    // One default chart, which is not drawn, for each text, so that texts and charts keep the same
    // length.
    snapshot.charts.resize (static_cast<size_t> (texts.size()));
    snapshot.credit = credit;
    return snapshot;
}

/** The words on the credit's baseline. */
juce::String creditLine (const juce::File& document)
{
    juce::StringArray found;
    double right = 0.0;
    // The height range picks the credit's line, and the left limit of 240 keeps out whatever
    // stands further left in the header.
    for (const auto& word : pdfWords (document))
        if (word.yMin < 735 && word.yMax > 727 && word.xMin >= 240)
        {
            found.add (word.text);
            right = std::max (right, word.xMax);
        }
    // The credit has 322 pt from 248, so it must end by 570, with half a point allowed for
    // rounding. The text returned instead of the credit makes the comparisons in the test fail and
    // shows the position.
    if (right > 248.0 + 322.0 + 0.5)
        return "too wide: " + juce::String (right);
    return found.joinIntoString (" ");
}
} // namespace

TEST (BatchQcReportCredit, EmptyDrawsNoneLongIsCutWithAnEllipsisShortStandsWhole)
{
    PdfScratch scratch;
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    const auto longCredit = juce::String ("Mastered by a studio whose name is far too long to fit into the header of any page");

    struct Case { const char* name; juce::String credit; std::function<void (const juce::String&)> check; };
    const Case cases[] {
        { "empty", "", [] (const juce::String& line) { EXPECT_EQ (line, ""); } },
        { "short", "Mastered at Harbour Lane", [] (const juce::String& line) { EXPECT_EQ (line, "Mastered at Harbour Lane"); } },
        { "long", longCredit, [&] (const juce::String& line)
          {
              // Where the cut falls depends on the font, so the test fixes just the start, the
              // ellipsis and that the line became shorter.
              EXPECT_TRUE (line.endsWith (ellipsis)) << line;
              EXPECT_TRUE (line.startsWith ("Mastered by a studio")) << line;
              EXPECT_LT (line.length(), longCredit.length());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (juce::String (c.name) + ".pdf");
        ASSERT_EQ (BatchQcReport::write (file, plainSnapshot (c.credit)), "PDF saved.");
        c.check (creditLine (file));
        if (c.credit.isEmpty())
        {
            // Extracted text alone would miss stray marks, so the place of the credit is checked
            // for plain band colour too.
            const auto page = renderPage (file, 1);
            for (double x = 240; x < 600; x += 1)
                EXPECT_TRUE (near (pixelAt (page, x, 733), reportInk::band, 0)) << x;
        }
    }
}

TEST (BatchQcReportPages, AnEmptyBatchGivesOnlyTheOverview)
{
    TemporaryFolder folder;
    BatchQcWorkspace workspace (nullptr, folder.file ("Quillfen-BatchQC-DesignTest.json"));
    const auto snapshot = BatchQcReport::snapshot (workspace);
    ASSERT_EQ (snapshot.texts.size(), 1);
    // An empty batch still has an overview text, and it must equal the one built directly from no
    // entries.
    EXPECT_EQ (snapshot.texts[0], BatchQcReportText::overview ({}, 1, true, true));

    PdfScratch scratch;
    const auto file = scratch.file ("empty.pdf");
    ASSERT_EQ (BatchQcReport::write (file, snapshot), "PDF saved.");
    EXPECT_EQ (pdfInfo (file, "Pages"), "1");
    EXPECT_EQ (pdfInfo (file, "Page size"), "612 x 792 pts (letter)");
    EXPECT_TRUE (pdfTextLines (file).contains ("Batch QC report"));
}

TEST (BatchQcReportPages, NumbersRunOnAfterATwoPageOverviewAndShadingRestartsPerPage)
{
    std::vector<Entry> entries;
    for (int i = 1; i <= 60; ++i)
    {
        // The name is left empty, as the numbered path is set in the next line. There is no wave,
        // so each track needs a single page without a chart.
        auto entry = track ("", i % 3 == 0 ? "REVIEW" : "PASS", "TRUE PEAK   PASS   -1.20 dBTP");
        entry.path = juce::File ("/masters/Track " + juce::String (i).paddedLeft ('0', 2) + ".wav");
        entry.seconds = 60.0;
        entries.push_back (entry);
    }
    BatchQcReport::Snapshot snapshot;
    snapshot.texts.add (BatchQcReportText::overview (entries, 1, true, true));
    // The overview's empty chart comes first, so that the track charts line up with their texts.
    snapshot.charts.emplace_back();
    for (const auto& entry : entries)
    {
        snapshot.texts.add (BatchQcReportText::trackText (entry, 1, true));
        snapshot.charts.push_back (BatchQcReport::Chart::of (entry));
    }

    PdfScratch scratch;
    const auto file = scratch.file ("long-overview.pdf");
    ASSERT_EQ (BatchQcReport::write (file, snapshot), "PDF saved.");
    // Two overview pages and sixty track pages, so the first track must be on page 3 and numbered
    // 3.
    ASSERT_EQ (pdfInfo (file, "Pages"), "62");
    EXPECT_TRUE (pdfTextLines (file, 3).contains ("Track 01.wav"));
    EXPECT_TRUE (pdfTextLines (file, 3).joinIntoString (" ").replace ("  ", " ").contains ("BATCH QC / 3"));
    EXPECT_TRUE (pdfTextLines (file, 62).joinIntoString (" ").replace ("  ", " ").contains ("BATCH QC / 62"));

    for (const int page : { 1, 2 })
    {
        std::vector<juce::Colour> shades;
        // The same column as in the fixture's shading test, left of the text and inside the shade.
        for (const auto colour : coloursDown (renderPage (file, page), 40, 690, 10))
            if (colour != reportInk::page)
                shades.push_back (colour);
        ASSERT_GE (shades.size(), 2u) << page;
        EXPECT_EQ (shades[0], reportInk::shade) << page;
        // Even positions take the first shade and odd ones the second, counted anew on each page.
        // Counting on from page 1 could start page 2 with the wrong one.
        for (size_t i = 1; i < shades.size(); ++i)
            EXPECT_EQ (shades[i], i % 2 == 0 ? reportInk::shade : reportInk::band) << page << " " << i;
    }
}

TEST (BatchQcReportFile, TheChosenNameTakesThePdfExtensionAndReplacesTheOldFile)
{
    PdfScratch scratch;
    const auto target = scratch.file ("report.pdf");
    for (const char* chosen : { "report", "report.txt", "report.pdf" })
    {
        SCOPED_TRACE (chosen);
        // Written anew for each name. This text is not a PDF, so a page count of 1 afterwards
        // shows that the file was replaced.
        ASSERT_TRUE (target.replaceWithText ("an older report"));
        EXPECT_EQ (BatchQcReport::write (scratch.file (chosen), plainSnapshot ("")), "PDF saved.");
        EXPECT_EQ (pdfInfo (target, "Pages"), "1");
        EXPECT_FALSE (scratch.file ("report.txt").exists());
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
        // Hidden files are counted here, unlike in the line above, so a hidden temporary file
        // would be found too.
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";
    }
}

TEST (BatchQcReportFile, FailuresLeaveTheTargetByteForByteAndNoTemporaryFile)
{
    int calls = 0;
    const SafeTextFile::WriteBytes refuseAll = [] (juce::OutputStream&, const void*, size_t) { return false; };
    // Returns success although half the data is missing, so the writer cannot rely on the return
    // value alone.
    const SafeTextFile::WriteBytes shortWrite = [] (juce::OutputStream& out, const void* data, size_t size)
    { return out.write (data, size / 2); };
    // The first three calls write normally and the fourth is refused, so the failure comes when
    // part of the document is already out. The counter is shared by reference and must be reset
    // for each case.
    const SafeTextFile::WriteBytes failLate = [&calls] (juce::OutputStream& out, const void* data, size_t size)
    { return ++calls < 4 && out.write (data, size); };

    struct Case
    {
        const char* name;
        BatchQcReport::Snapshot snapshot;
        SafeTextFile::WriteBytes writeBytes;
    };
    // The first two cases fail because of what they hold, with no special byte writer; the other
    // three have a valid snapshot and fail while writing.
    const Case cases[] {
        { "no text", plainSnapshot ("", juce::StringArray()), {} },
        { "an empty text", plainSnapshot ("", { "Batch QC report\nBody", "" }), {} },
        { "every write refused", plainSnapshot ("Credit"), refuseAll },
        { "short writes", plainSnapshot ("Credit"), shortWrite },
        { "a write refused late", plainSnapshot ("Credit"), failLate },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PdfScratch scratch;
        const auto target = scratch.file ("report.pdf");
        ASSERT_TRUE (target.replaceWithText ("the last good report"));
        // Compared as bytes, so that even a rewrite of the old file with slight changes would be
        // noticed.
        const auto before = bytesOf (target);
        calls = 0;
        EXPECT_EQ (BatchQcReport::write (scratch.file ("report"), c.snapshot, c.writeBytes), "Could not save the PDF.");
        EXPECT_EQ (bytesOf (target), before);
        // Just the old report; a temporary file from the failed attempt would make it 2.
        EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
}

TEST (BatchQcReportFile, UnwritablePlacesFailAndAFolderStays)
{
    PdfScratch scratch;
    // A folder at the target, even an empty one, is never replaced.
    const auto folderTarget = scratch.file ("folder.pdf");
    // The chosen name "folder" becomes "folder.pdf", so the report meets this directory at its
    // target.
    ASSERT_TRUE (folderTarget.createDirectory().wasOk());
    EXPECT_EQ (BatchQcReport::write (scratch.file ("folder"), plainSnapshot ("")), "Could not save the PDF.");
    EXPECT_TRUE (folderTarget.isDirectory());

    // A path under a plain file.
    const auto plain = scratch.file ("plain");
    ASSERT_TRUE (plain.replaceWithText ("not a folder"));
    EXPECT_EQ (BatchQcReport::write (plain.getChildFile ("report.pdf"), plainSnapshot ("")), "Could not save the PDF.");
    EXPECT_TRUE (plain.existsAsFile());
    EXPECT_EQ (plain.loadFileAsString(), "not a folder");

    // A missing folder.
    EXPECT_EQ (BatchQcReport::write (scratch.file ("missing/report.pdf"), plainSnapshot ("")), "Could not save the PDF.");
    // The missing parent folder must not be created as a side effect of the failed save.
    EXPECT_FALSE (scratch.file ("missing").exists());
    // The directory "folder.pdf" and the file "plain" from above, and nothing else.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST (BatchQcReportStyling, EachVerdictWordTakesItsInkAndTrackTabLinesStayPlain)
{
    // The first text is the overview, the others are track pages. Each puts an emphasised word or
    // a tab line next to plain text, so that a style applied too widely is caught.
    const juce::StringArray texts {
        "Batch QC report\n\nTRACK\tFINDING STATUS\nLoud\tATTENTION\nShort\tINCOMPLETE\nQuiet\tPASS",
        "Loud.wav\nATTENTION\n\nLeft column\tRight column\nATTENTION in a body line",
        "Short.wav\nINCOMPLETE\n\nDELIVERY REFERENCE notes\nplain",
    };
    PdfScratch scratch;
    const auto file = scratch.file ("inks.pdf");
    ASSERT_EQ (BatchQcReport::write (file, plainSnapshot ("", texts)), "PDF saved.");
    ASSERT_EQ (pdfInfo (file, "Pages"), "3");
    scratch.keep (file);

    constexpr int dpi = 288;
    struct Case { int page; const char* word; int occurrence; double rightOf; juce::Colour ink; };
    // The limit of 300 pt picks the overview's last column. Occurrence 1 on page 2 is the
    // ATTENTION inside a body line, which must stay plain, while "notes" shows that the whole
    // DELIVERY REFERENCE line is emphasised.
    const Case cases[] {
        { 1, "ATTENTION", 0, 300, reportInk::attention }, { 1, "INCOMPLETE", 0, 300, reportInk::emphasis },
        { 1, "PASS", 0, 300, reportInk::emphasis },       { 1, "Loud", 0, 0, reportInk::body },
        { 2, "ATTENTION", 0, 0, reportInk::attention },   { 2, "ATTENTION", 1, 0, reportInk::body },
        { 2, "Right", 0, 300, reportInk::body },          { 2, "Left", 0, 0, reportInk::body },
        { 3, "INCOMPLETE", 0, 0, reportInk::emphasis },   { 3, "DELIVERY", 0, 0, reportInk::emphasis },
        { 3, "notes", 0, 0, reportInk::emphasis },        { 3, "plain", 0, 0, reportInk::body },
    };
    std::map<int, juce::Image> rendered;
    // The words stay in this map for the whole loop, so the pointers from findWord remain valid.
    std::map<int, std::vector<PdfWord>> words;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.page) + " " + c.word + " " + juce::String (c.occurrence));
        if (rendered.count (c.page) == 0)
        {
            rendered[c.page] = renderPage (file, c.page, dpi);
            words[c.page] = pdfWords (file, c.page);
        }
        const auto* word = findWord (words[c.page], c.word, c.occurrence, c.rightOf);
        ASSERT_NE (word, nullptr);
        EXPECT_GT (pixelsOfColour (rendered[c.page], *word, c.ink, dpi), 10);
        // A word expected in body ink would fail the zero check below, so that check is for the
        // other inks only.
        if (c.ink != reportInk::body)
        {
            EXPECT_EQ (pixelsOfColour (rendered[c.page], *word, reportInk::body, dpi), 0);
        }
    }
    // The tab on a track page still aligns the column, but nothing is shaded.
    EXPECT_NEAR (findWord (pdfWords (file, 2), "Right")->xMin, 442.0, 1.5);
    // Just one run of page colour from top to bottom, although this page has a tab line.
    EXPECT_EQ (coloursDown (renderPage (file, 2), 40, 690, 10), std::vector<juce::Colour> { reportInk::page });
}

} // namespace
} // namespace BatchQcReportTests
