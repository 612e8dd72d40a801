/*
 * Times the PDF layer at three scopes: one page, text layout without drawing, and a whole report
 * written to a temporary file. Text from trackText is styled by Resources, which finds the ranges
 * to emphasise by searching for the strings trackText wrote. It is then cut into frames, each
 * starting where the visible characters of the last one ended. Drawing goes between beginPage and
 * endPage, with one finish after the last page. Work outside a benchmark loop is untimed, so where
 * Resources is built decides whether making fonts and logo is measured.
 */
#include "batch/PdfDocument.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The PDF layer with pages laid out as the batch report lays them out: dark header band,
// logo, caption, credit, a framed text with emphasised words and tab rows, a waveform chart
// on a track's first page, and the page number.

namespace
{
// Needs the Manrope fonts installed under this path; a file that can't be read leaves the block
// empty.
juce::MemoryBlock fontBytes (const char* style)
{
    juce::MemoryBlock bytes;
    juce::File (juce::String ("/usr/share/fonts/truetype/manrope/Manrope-") + style + ".ttf").loadFileAsData (bytes);
    return bytes;
}

// Encoded as PNG so that building Resources includes decoding an image. At 512 x 128 it has the
// 4:1 shape of the 128 x 32 box it is drawn in, so it isn't distorted.
juce::MemoryBlock logoPng()
{
    juce::Image image (juce::Image::ARGB, 512, 128, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (232, 232, 229));
    g.fillRoundedRectangle (8, 8, 496, 112, 24);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A track report of about three pages: verdict, sections, retained findings. */
juce::String trackText (int track)
{
    juce::String text;
    text << "Track " << track << " - Example master " << track << ".wav\n";
    text << (track % 3 == 0 ? "ATTENTION" : "REVIEW") << "\n";
    text << "INTEGRATED LOUDNESS   REVIEW   -13.42 LUFS against the target of -14.0 LUFS\n";
    text << "TRUE PEAK   PASS   -1.20 dBTP\n\n";
    text << "Retained findings\n";
    // The tab before the verdict is what Resources::style searches for. Multiples of 7 from 0 to
    // 84 give 13 emphasised rows out of 90; an ATTENTION on the second line follows a line break,
    // so it stays plain.
    for (int i = 0; i < 90; ++i)
        text << "Finding " << i << "\t" << (i % 7 == 0 ? "ATTENTION" : "REVIEW") << "\n";
    for (int i = 0; i < 12; ++i)
        text << "Note " << i << ": the short-term loudness exceeded the ceiling around this point of the programme, "
                "held for review before delivery to the client office.\n";
    return text;
}

struct Resources
{
    // Members are initialised in declaration order, so body has to stay ahead of caption and
    // credit, which are shaped with it.
    PdfFont body, title, emphasis;
    PdfImage logo;
    PdfTextLine caption, credit;

    Resources()
        : body (make ("Regular", 10.5)), title (make ("Medium", 23)), emphasis (make ("Medium", 10.5)),
          logo (image()), caption ("QUILLFEN   /   MASTERING QC", body),
          credit (PdfTextLine ("Mastered by Example Studio for the client", body).truncatedToWidth (322))
    {
    }

    static PdfFont make (const char* style, double size)
    {
        const auto bytes = fontBytes (style);
        return PdfFont::fromMemory (bytes.getData(), bytes.getSize(), size);
    }

    static PdfImage image()
    {
        const auto png = logoPng();
        return PdfImage::fromPng (png.getData(), png.getSize());
    }

    // The title font covers the text up to its first line break, so the text must contain one:
    // indexOfChar gives -1 otherwise.
    PdfStyledText style (const juce::String& text) const
    {
        PdfStyledText styled (text, body, juce::Colour (232, 232, 229));
        styled.setFont ({ 0, text.indexOfChar ('\n') }, title);
        // A match sits on the tab, so the nine letters of the word fill at + 1 up to, but not
        // including, at + 10. Searching again from at + 1 steps past the match just handled.
        for (int at = text.indexOf ("\tATTENTION"); at >= 0; at = text.indexOf (at + 1, "\tATTENTION"))
        {
            styled.setFont ({ at + 1, at + 10 }, emphasis);
            styled.setColour ({ at + 1, at + 10 }, juce::Colour (216, 74, 74));
        }
        return styled;
    }
};

void drawChart (PdfDocument& document)
{
    document.fillRect ({ 48, 55, 516, 71 }, juce::Colour (16, 16, 16));
    std::vector<juce::Line<double>> wave;
    constexpr int columns = 768;
    for (int c = 0; c < columns; ++c)
    {
        // Centres each line in its column: columns are 516 / 768 = 0.67 wide, so x runs from about
        // 48.34 to 563.66, inside the background.
        const auto x = (c + 0.5) * 516.0 / columns + 48.0;
        const auto level = 0.8 * std::abs (std::sin (c * 0.05));
        // The line is mirrored about the chart's middle, y = 90.5. The extra 0.5 keeps silent
        // columns visible: at c = 0 the level is 0 and the line still runs from 90.5 to 91.
        wave.push_back ({ x, (-level * 0.44 + 0.5) * 71 + 55, x, (level * 0.44 + 0.5) * 71 + 55 + 0.5 });
    }
    document.strokeLines (wave, juce::Colour (138, 138, 134), 0.5);
    document.strokeLines ({ { 100, 58, 100, 123 }, { 300, 58, 300, 123 } }, juce::Colour (224, 168, 61), 0.7);
}

/** Lays out and draws every page of one text; returns the next page number. */
int drawText (PdfDocument& document, const Resources& resources, const PdfStyledText& text, int pageNumber)
{
    for (int start = 0; start < text.length();)
    {
        // Only the frame at the start of the text shares its page with the chart. Both frames end
        // at y = 674, under the header band; y grows upwards, so the first starts at 146 instead
        // of 53 to clear the chart, whose top is at 126.
        const auto chartPage = start == 0;
        const PdfTextFrame frame (text, start, chartPage ? juce::Rectangle<double> { 42, 146, 528, 528 }
                                                         : juce::Rectangle<double> { 42, 53, 528, 621 });
        // A frame that fits no characters would leave start where it is and loop forever. Checking
        // before beginPage also avoids adding a blank page.
        if (frame.getNumVisibleCharacters() == 0)
            break;
        document.beginPage();
        document.fillRect ({ 0, 0, 612, 792 }, juce::Colour (10, 10, 10));
        document.fillRect ({ 0, 702, 612, 90 }, juce::Colour (16, 16, 16));
        document.fillRect ({ 42, 701, 528, 1 }, juce::Colour (58, 58, 58));
        document.drawImage (resources.logo, { 42, 734, 128, 32 });
        document.drawTextLine (resources.caption, { 248, 751 }, juce::Colour (138, 138, 134));
        document.drawTextLine (resources.credit, { 248, 731 }, juce::Colour (232, 232, 229));
        if (chartPage)
            drawChart (document);
        document.drawTextFrame (frame);
        document.drawTextLine (PdfTextLine ("BATCH QC  /  " + juce::String (pageNumber++), resources.body), { 48, 26 },
                               juce::Colour (138, 138, 134));
        document.endPage();
        start = frame.getVisibleRange().getEnd();
    }
    return pageNumber;
}
} // namespace

// One page of a running document: layout and drawing, without the document's start and
// finish (fonts embedded, file written), which the 300-page benchmark includes.
static void BM_PdfReportPage (benchmark::State& state)
{
    const Resources resources;
    const auto text = resources.style (trackText (1));
    juce::MemoryOutputStream out;
    PdfDocument document (out);
    int page = 1;
    // Each iteration adds another page to the same document, always the text's first frame with
    // the chart, so the output grows with the iteration count.
    for (auto _ : state)
    {
        const PdfTextFrame frame (text, 0, { 42, 146, 528, 528 });
        document.beginPage();
        document.fillRect ({ 0, 0, 612, 792 }, juce::Colour (10, 10, 10));
        document.fillRect ({ 0, 702, 612, 90 }, juce::Colour (16, 16, 16));
        document.drawImage (resources.logo, { 42, 734, 128, 32 });
        document.drawTextLine (resources.caption, { 248, 751 }, juce::Colour (138, 138, 134));
        document.drawTextLine (resources.credit, { 248, 731 }, juce::Colour (232, 232, 229));
        drawChart (document);
        document.drawTextFrame (frame);
        document.drawTextLine (PdfTextLine ("BATCH QC  /  " + juce::String (page++), resources.body), { 48, 26 },
                               juce::Colour (138, 138, 134));
        document.endPage();
    }
    // Finishing happens once, after the timed loop, and a failure still marks the run as an error.
    if (! document.finish().wasOk())
        state.SkipWithError ("the document failed");
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_PdfReportPage)->Unit (benchmark::kMicrosecond);

// Shaping one track text and laying out all its frames, without drawing.
static void BM_PdfTrackTextLayout (benchmark::State& state)
{
    const Resources resources;
    const auto content = trackText (1);
    int pages = 0;
    for (auto _ : state)
    {
        // Styling is inside the loop because it is part of what is measured; the fonts and the raw
        // text are made once outside.
        const auto text = resources.style (content);
        for (int start = 0; start < text.length();)
        {
            const PdfTextFrame frame (text, start, { 42, 53, 528, 621 });
            benchmark::DoNotOptimize (frame.getLines().data());
            start = frame.getVisibleRange().getEnd();
            ++pages;
        }
    }
    // The total over the run is divided by the iterations, giving the pages of one text.
    state.counters["pages"] = benchmark::Counter (pages, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_PdfTrackTextLayout)->Unit (benchmark::kMicrosecond);

// The whole export of a 300-page report to a file: fonts and logo made, 75 track texts of
// four pages each styled, laid out and drawn, the document finished and written.
static void BM_Pdf300PageDocument (benchmark::State& state)
{
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillfen-bench", ".pdf");
    juce::StringArray texts;
    for (int track = 1; track <= 75; ++track)
        texts.add (trackText (track));

    int pages = 0;
    for (auto _ : state)
    {
        // Built anew for each document, so loading fonts and decoding the logo count towards the
        // export time.
        const Resources resources;
        PdfDocument document (target);
        int next = 1;
        for (const auto& content : texts)
            next = drawText (document, resources, resources.style (content), next);
        if (! document.finish().wasOk())
            state.SkipWithError ("the document failed");
        // Numbering starts at 1 and next is the number after the last page, so 301 would mean 300
        // pages.
        pages = next - 1;
    }
    state.counters["pages"] = pages;
    // pages holds one document's count; this flag multiplies it by the iterations before dividing
    // by the time.
    state.counters["pages_per_second"] = benchmark::Counter (pages, benchmark::Counter::kIsIterationInvariantRate);
    // The size has to be read before the file is deleted.
    state.counters["file_MB"] = static_cast<double> (target.getSize()) / 1.0e6;
    target.deleteFile();
}
BENCHMARK (BM_Pdf300PageDocument)->Unit (benchmark::kMillisecond)->Iterations (3);
