/*
 * Writes a Batch QC report as a PDF document. snapshot() first gathers the overview, the track
 * texts and their charts from the workspace, so that write() needs the snapshot alone. write()
 * sends the document through TemporaryFileStream into a temporary file and replaces the target
 * once every byte is accounted for. In between, drawPages() styles each text, breaks it into
 * frames and draws one page per frame, with the fonts, logo and header lines shared through
 * PageResources. Texts and charts are matched by index, and index 0 is the overview.
 */
#include "batch/BatchQcReport.h"

#include "batch/PdfDocument.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "resources/KestovarFontData.h"
#include "resources/KestovarLogoData.h"

#include <algorithm>
#include <optional>

// Takes the marker times without their labels, since the chart draws a plain line for each
// finding.
BatchQcReport::Chart BatchQcReport::Chart::of (const BatchQcWorkspace::Entry& entry)
{
    Chart chart;
    chart.wave = entry.wave;
    chart.markerSeconds.reserve (entry.markers.size());
    for (const auto& marker : entry.markers)
        chart.markerSeconds.push_back (marker.seconds);
    chart.seconds = entry.seconds;
    return chart;
}

BatchQcReport::Snapshot BatchQcReport::snapshot (const BatchQcWorkspace& workspace)
{
    Snapshot snapshot;
    snapshot.credit = workspace.creditEditor.getText().trim();
    snapshot.texts.add (workspace.overview (true, true));
    // An empty chart stands in for the overview, so that texts[i] and charts[i] belong to the same
    // track. Without it each track would get the chart of the next one.
    snapshot.charts.emplace_back();
    for (const auto& entry : workspace.entries)
    {
        snapshot.texts.add (workspace.trackText (entry, true));
        snapshot.charts.push_back (Chart::of (entry));
    }
    return snapshot;
}

namespace
{
/** What every page of one document shares, made once per export. */
struct PageResources
{
    PdfFont body, title, emphasis;
    PdfImage logo;
    // The caption is set by the constructor, so drawHeader() uses it without a test; the credit
    // stays empty when there is no credit text.
    std::optional<PdfTextLine> caption, credit;

    explicit PageResources (const juce::String& creditText)
        : body (PdfFont::fromMemory (KestovarFontData::satoshiRegularData,
                                     static_cast<size_t> (KestovarFontData::satoshiRegularDataSize), BatchQcReport::bodySize)),
          title (PdfFont::fromMemory (KestovarFontData::satoshiMediumData,
                                      static_cast<size_t> (KestovarFontData::satoshiMediumDataSize), BatchQcReport::titleSize)),
          emphasis (PdfFont::fromMemory (KestovarFontData::satoshiMediumData,
                                         static_cast<size_t> (KestovarFontData::satoshiMediumDataSize), BatchQcReport::bodySize)),
          logo (PdfImage::fromPng (KestovarLogoData::pngData, static_cast<size_t> (KestovarLogoData::pngDataSize)))
    {
        // The two lines are built in the constructor body because they need the finished body
        // font.
        caption.emplace (BatchQcReport::caption, body);
        // A credit that is too long is shortened once here to its width in the header, not on each
        // page.
        if (creditText.isNotEmpty())
            credit.emplace (PdfTextLine (creditText, body).truncatedToWidth (BatchQcReport::creditWidth));
    }
};

/** The ink of an emphasised word: the two words that call for action in their own colours. */
juce::Colour emphasisInk (const juce::String& word)
{
    // The whole word must match: "REVIEW" gets its own colour, while a longer line that merely
    // contains it gets the general emphasis colour.
    if (word == "ATTENTION")
        return KestovarGUIPalette::clipWarning;
    if (word == "REVIEW")
        return BatchQcReport::reviewColour;
    return BatchQcReport::emphasisColour;
}

/** Text `index` of the document in its fonts and colours: the title line, then the
    emphasised lines (the verdict line of a track, the section heads, the overview's last
    column). */
PdfStyledText styledText (const juce::String& text, int index, const PageResources& resources)
{
    // The whole text starts in the body font and the primary colour; the title and the emphasised
    // ranges below replace these for their characters.
    PdfStyledText styled (text, resources.body, KestovarGUIPalette::textPrimary, PdfStyledText::ParagraphStyle { 2.5, 400.0 });
    // A text without a line break is all title.
    const auto firstLineEnd = text.indexOfChar ('\n');
    styled.setFont ({ 0, firstLineEnd < 0 ? text.length() : firstLineEnd }, resources.title);

    const auto isOverview = index == 0;
    // The comparison is <= so that the empty line after a final newline is visited too. The loop
    // still ends, because lineStart moves to one past lineEnd: for "A\nB" it takes the values 0, 2
    // and 4, and 4 is beyond the length of 3.
    for (int lineStart = 0, lineNumber = 0; lineStart <= text.length(); ++lineNumber)
    {
        auto lineEnd = text.indexOfChar (lineStart, '\n');
        if (lineEnd < 0)
            lineEnd = text.length();
        const auto line = text.substring (lineStart, lineEnd);
        const auto hasTab = line.containsChar ('\t');
        const auto emphasised = line.startsWith ("Retained ") || line.startsWith ("DELIVERY REFERENCE")
                                || (! isOverview && lineNumber == 1) || (isOverview && hasTab);
        if (emphasised)
        {
            // In the overview row "Song\t-14.0\tREVIEW" the last tab is at 10, so the word starts
            // at 11 and just "REVIEW" is emphasised; other emphasised lines are taken whole.
            const auto wordStart = isOverview && hasTab ? line.lastIndexOfChar ('\t') + 1 : 0;
            const juce::Range<int> word (lineStart + wordStart, lineEnd);
            styled.setFont (word, resources.emphasis);
            styled.setColour (word, emphasisInk (line.substring (wordStart)));
        }
        lineStart = lineEnd + 1;
    }
    return styled;
}

// Draws the panel first, then the waveform, then the markers, so that the markers lie on top.
// Marker positions are divided by the track's length; drawPages() calls this after isDrawn() has
// answered true.
void drawChart (PdfDocument& document, const BatchQcReport::Chart& chart)
{
    const auto& panel = BatchQcReport::chartPanel;
    document.fillRect (panel, KestovarGUIPalette::panel);

    // Each column from its minimum to its maximum, over 88 % of the panel's height; the
    // half-point extension keeps a silent column visible.
    constexpr double waveSpan = 0.44, waveStrokeWidth = 0.5, silentColumnLength = 0.5;
    const auto levelY = [&panel] (float level)
    {
        // Level 0 lands at half the panel's height, 1 at 0.5 + 0.44 = 0.94 of it and -1 at 0.06.
        // The clamp keeps peaks above full scale inside the panel.
        return (std::clamp (static_cast<double> (level), -1.0, 1.0) * waveSpan + 0.5) * panel.getHeight() + panel.getY();
    };
    const auto columns = static_cast<double> (chart.wave.size());
    std::vector<juce::Line<double>> wave;
    wave.reserve (chart.wave.size());
    for (size_t c = 0; c < chart.wave.size(); ++c)
    {
        // The line stands in the middle of its column: with 100 columns on a width of 500, the
        // first is 2.5 from the left edge and the last 2.5 from the right. An empty wave never
        // gets here, so there is no division by zero.
        const auto x = (static_cast<double> (c) + 0.5) * panel.getWidth() / columns + panel.getX();
        wave.push_back ({ x, levelY (chart.wave[c].min), x, levelY (chart.wave[c].max) + silentColumnLength });
    }
    document.strokeLines (wave, BatchQcReport::captionColour, waveStrokeWidth);

    // A finding outside the track (a rounding at its end, a stale time) stays at an edge.
    constexpr double markerInset = 3.0, markerStrokeWidth = 0.7;
    std::vector<juce::Line<double>> markers;
    markers.reserve (chart.markerSeconds.size());
    for (const auto seconds : chart.markerSeconds)
    {
        // A finding at 30 s in a track of 120 s is drawn at a quarter of the panel's width.
        const auto x = std::clamp (seconds / chart.seconds, 0.0, 1.0) * panel.getWidth() + panel.getX();
        markers.push_back ({ x, panel.getY() + markerInset, x, panel.getBottom() - markerInset });
    }
    document.strokeLines (markers, BatchQcReport::reviewColour, markerStrokeWidth);
}

void drawHeader (PdfDocument& document, const PageResources& resources)
{
    // The page background has to come first, since later drawing covers what is already on the
    // page.
    document.fillRect ({ 0, 0, BatchQcReport::pageWidth, BatchQcReport::pageHeight }, KestovarGUIPalette::background);
    document.fillRect (BatchQcReport::headerBand, KestovarGUIPalette::panel);
    document.fillRect (BatchQcReport::headerRule, BatchQcReport::ruleColour);
    // Without a usable logo the rest of the header is still drawn. The height follows from the
    // image's proportions, so the logo is not distorted.
    if (resources.logo.isValid())
        document.drawImage (resources.logo, { BatchQcReport::logoOrigin.x, BatchQcReport::logoOrigin.y, BatchQcReport::logoWidth,
                                              BatchQcReport::logoWidth * resources.logo.getHeight() / resources.logo.getWidth() });
    document.drawTextLine (*resources.caption, BatchQcReport::captionBaseline, BatchQcReport::captionColour);
    if (resources.credit)
        document.drawTextLine (*resources.credit, BatchQcReport::creditBaseline, KestovarGUIPalette::textPrimary);
}

/** Shades the overview's tab rows of one page, alternating from the page's first one. */
void shadeRows (PdfDocument& document, const PdfTextFrame& frame)
{
    // The count starts again with each call, so every page begins with the same shade. It counts
    // shaded lines alone; lines without a tab between them do not disturb the alternation.
    int shaded = 0;
    for (const auto& line : frame.getLines())
    {
        bool hasTab = false;
        // The line's character range refers to the whole text, not to this page's part, so the
        // codes are read from the frame's full text.
        for (int i = line.characters.getStart(); i < line.characters.getEnd() && ! hasTab; ++i)
            hasTab = frame.getText().getCode (i) == '\t';
        if (! hasTab)
            continue;
        // The line's origin is relative to the frame, so the frame's own position is added to get
        // a place on the page.
        const auto y = frame.getBounds().getY() + line.origin.y - BatchQcReport::rowShadeBelowBaseline;
        document.fillRect ({ BatchQcReport::rowShadeX, y, BatchQcReport::rowShadeWidth, BatchQcReport::rowShadeHeight },
                           shaded++ % 2 == 0 ? BatchQcReport::firstRowShade : KestovarGUIPalette::panel);
    }
}

bool isPlaceable (const juce::String& text)
{
    // An empty text has to be refused here: the page loop would not run for it, and the text would
    // be missing from the document without any error.
    const auto* bytes = text.toRawUTF8();
    return text.isNotEmpty()
           && juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (text.getNumBytesAsUTF8()));
}

/** Lays out and draws every text on its pages; false as soon as a text cannot be placed
    whole, or `shouldStop` answers true before a page. */
bool drawPages (PdfDocument& document, const BatchQcReport::Snapshot& snapshot, const std::function<bool()>& shouldStop)
{
    if (snapshot.texts.isEmpty())
        return false;

    const PageResources resources (snapshot.credit);
    int pageNumber = 0;
    for (int i = 0; i < snapshot.texts.size(); ++i)
    {
        const auto& text = snapshot.texts[i];
        if (! isPlaceable (text))
            return false;
        const auto styled = styledText (text, i, resources);
        // A snapshot with fewer charts than texts is accepted; the texts without one are drawn
        // without a chart.
        const auto* chart = juce::isPositiveAndBelow (i, static_cast<int> (snapshot.charts.size()))
                                ? &snapshot.charts[static_cast<size_t> (i)] : nullptr;

        // One pass per page. If the first frame holds 1800 of 3000 characters, the second pass
        // starts at 1800 and a third is not needed.
        for (int start = 0; start < styled.length();)
        {
            // The chart belongs to the first page of its text; continuation pages use the ordinary
            // text frame.
            const auto withChart = start == 0 && chart != nullptr && chart->isDrawn();
            if (shouldStop && shouldStop())
                return false;
            const PdfTextFrame frame (styled, start, withChart ? BatchQcReport::chartPageTextFrame : BatchQcReport::textFrame);
            // A frame that shows nothing would leave start where it is and the loop would never
            // end. The test comes before beginPage(), so no page is left open on failure.
            if (frame.getNumVisibleCharacters() == 0)
                return false;

            document.beginPage();
            drawHeader (document, resources);
            if (withChart)
                drawChart (document, *chart);
            // The shading is drawn before the text, which would otherwise be covered by it.
            if (i == 0)
                shadeRows (document, frame);
            document.drawTextFrame (frame);
            // The number runs on across all texts of the document and is raised once for each page
            // drawn.
            document.drawTextLine (PdfTextLine (BatchQcReport::pageNumberPrefix + juce::String (++pageNumber), resources.body),
                                   BatchQcReport::pageNumberBaseline, BatchQcReport::captionColour);
            document.endPage();
            start = frame.getVisibleRange().getEnd();
        }
    }
    return true;
}

/** The document's bytes on their way into the temporary file, through a test's writer when
    one is given. */
class TemporaryFileStream : public juce::OutputStream
{
public:
    TemporaryFileStream (juce::FileOutputStream& fileToUse, const SafeTextFile::WriteBytes& writeBytesToUse)
        : file (fileToUse), writeBytes (writeBytesToUse)
    {
    }

    bool write (const void* data, size_t numBytes) override
    {
        // Counted before the write and whatever its result, so that write() can compare the bytes
        // asked for with those that reached the file.
        requested += static_cast<juce::int64> (numBytes);
        return writeBytes ? writeBytes (file, data, numBytes) : file.write (data, numBytes);
    }
    void flush() override { file.flush(); }
    // The stream can just be appended to; a request to move is refused.
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return requested; }

    /** Every byte the document wrote, whether or not it arrived. */
    juce::int64 getBytesRequested() const noexcept { return requested; }

private:
    juce::int64 requested = 0;
    // Both members are references, so the file and the writer must outlive this stream. In write()
    // the file is declared before it and is therefore destroyed after it.
    juce::FileOutputStream& file;
    const SafeTextFile::WriteBytes& writeBytes;
};
} // namespace

juce::String BatchQcReport::write (const juce::File& chosen, const Snapshot& snapshot, const SafeTextFile::WriteBytes& writeBytes,
                                   const std::function<bool()>& shouldStop)
{
    // The extension is replaced, not added: "Batch.txt" becomes "Batch.pdf". The checks below
    // therefore look at the target, not at the chosen name.
    const auto target = chosen.withFileExtension (".pdf");
    // A folder is never replaced: when the rename fails, the framework's move would delete an
    // empty folder and copy the document in its place.
    if (target.isDirectory() || target.getFullPathName().isEmpty())
        return failedText;

    // The temporary file is created in the target's own folder, so the final step can be a rename,
    // and the existing document stays untouched until then.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    auto written = false;
    {
        // The inner block closes the file before it is moved over the target.
        juce::FileOutputStream file (temporary.getFile());
        if (file.openedOk())
        {
            TemporaryFileStream stream (file, writeBytes);
            PdfDocument document (stream);
            const auto placed = drawPages (document, snapshot, shouldStop);
            // The document is finished even when a page failed or the export was stopped; the
            // result then counts for nothing, because placed is false.
            const auto finished = document.finish();
            // flush() also asks the system to put the bytes on the disk.
            file.flush();
            // A writer can report success and still lose bytes, so the status alone is not enough:
            // if the document asked for 1000 bytes and 900 arrived, the position and the size on
            // disk both reveal it. The size is reliable here because the file was flushed first.
            written = placed && finished.wasOk() && file.getStatus().wasOk()
                      && file.getPosition() == stream.getBytesRequested()
                      && temporary.getFile().getSize() == stream.getBytesRequested();
        }
    }

    // The target is replaced just when everything was written; after a failure or a stop an
    // earlier report remains as it was.
    const auto saved = written && temporary.overwriteTargetFileWithTemporary();
    // Runs on every outcome, so a failed export leaves no hidden file behind; after a successful
    // move there is nothing left to delete.
    temporary.deleteTemporaryFile();
    return saved ? savedText : failedText;
}
