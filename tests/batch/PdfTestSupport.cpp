/*
 * Builds fonts, images and scratch folders for the PDF tests and reads finished documents back
 * through poppler's command-line tools. The readers go through runTool, which turns a failed
 * start, a timeout or a non-zero exit into an empty string, so a missing tool shows up as absent
 * words, rows or values and not as an error of its own. Positions handed to the tests are PDF
 * points with y upwards; the flip from the tools' downward y assumes a page 792 points tall.
 */
#include "PdfTestSupport.h"

#include <cmath>

#include "processor/PrivateTemporaryFolder.h"

namespace quillfen::test
{

juce::MemoryBlock manropeBytes (const juce::String& style)
{
    juce::MemoryBlock bytes;
    // The result of the load is not passed on: without the installed file the block stays empty,
    // and a test has to notice through the font made from it.
    juce::File ("/usr/share/fonts/truetype/manrope/Manrope-" + style + ".ttf").loadFileAsData (bytes);
    return bytes;
}

PdfFont manrope (const juce::String& style, double pointSize)
{
    const auto bytes = manropeBytes (style);
    return PdfFont::fromMemory (bytes.getData(), bytes.getSize(), pointSize);
}

juce::MemoryBlock makePng (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    // The image is created without clearing, so its pixels are undefined until this fill.
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // Reading to the end of the output before waiting keeps the child from blocking on a full
    // pipe. The 60 seconds below therefore cover only the wait after its output has ended.
    const auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        return {};
    return output;
}

// ctest runs the tests as parallel processes: each needs a folder no other one can pick too.
PdfScratch::PdfScratch()
    : folder (PrivateTemporaryFolder::create ("quillfen-pdf-test"))
{
}

PdfScratch::~PdfScratch()
{
    PrivateTemporaryFolder::remove (folder);
}

void PdfScratch::keep (const juce::File& document) const
{
    const auto keepIn = juce::SystemStats::getEnvironmentVariable ("QUILLFEN_TEST_ARTIFACTS", {});
    if (keepIn.isEmpty())
        return;
    const juce::File artifacts (keepIn);
    artifacts.createDirectory();
    document.copyFileTo (artifacts.getChildFile (document.getFileName()));
    // The last argument is a root name, to which pdftoppm adds a page number and the extension,
    // giving one image per page.
    runTool ({ "pdftoppm", "-png", "-r", "100", document.getFullPathName(),
               artifacts.getChildFile (document.getFileNameWithoutExtension()).getFullPathName() });
}

std::vector<PdfWord> pdfWords (const juce::File& document, int page)
{
    const auto html = runTool ({ "pdftotext", "-bbox", "-f", juce::String (page), "-l", juce::String (page),
                                 document.getFullPathName(), "-" });
    std::vector<PdfWord> words;
    const auto attribute = [] (const juce::String& tag, const char* name)
    {
        // A missing attribute reads as 0, because that is the value of an empty string.
        return tag.fromFirstOccurrenceOf (juce::String (name) + "=\"", false, false).upToFirstOccurrenceOf ("\"", false, false).getDoubleValue();
    };
    for (const auto& line : juce::StringArray::fromLines (html))
    {
        const auto start = line.indexOf ("<word ");
        if (start < 0)
            continue;
        const auto tag = line.substring (start).upToFirstOccurrenceOf (">", false, false);
        PdfWord word;
        word.text = line.fromFirstOccurrenceOf (">", false, false).upToLastOccurrenceOf ("</word>", false, false)
                        .replace ("&amp;", "&").replace ("&lt;", "<").replace ("&gt;", ">").replace ("&quot;", "\"");
        word.xMin = attribute (tag, "xMin");
        word.xMax = attribute (tag, "xMax");
        // pdftotext measures y downwards from the top of the page.
        word.yMin = 792.0 - attribute (tag, "yMax");
        // Flipping swaps the two edges: a box from 50 to 62 below the top becomes 730 to 742 above
        // the bottom.
        word.yMax = 792.0 - attribute (tag, "yMin");
        words.push_back (word);
    }
    return words;
}

juce::StringArray pdfTextLines (const juce::File& document, int page)
{
    auto lines = juce::StringArray::fromLines (runTool ({ "pdftotext", "-f", juce::String (page), "-l",
                                                          juce::String (page), document.getFullPathName(), "-" }));
    // pdftotext closes a page with a form feed, which would otherwise count as a last line. Blank
    // lines inside the page stay.
    while (! lines.isEmpty() && lines[lines.size() - 1].trim().replace ("\f", "").isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}

juce::String pdfInfo (const juce::File& document, const juce::String& key)
{
    // The colon makes the whole key match, so "Page" does not pick up "Pages". The value starts
    // after the first colon and keeps later ones.
    for (const auto& line : juce::StringArray::fromLines (runTool ({ "pdfinfo", document.getFullPathName() })))
        if (line.startsWith (key + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

juce::StringArray pdfFonts (const juce::File& document)
{
    auto lines = juce::StringArray::fromLines (runTool ({ "pdffonts", document.getFullPathName() }).trimEnd());
    lines.removeRange (0, 2);
    return lines;
}

juce::Image renderPage (const juce::File& document, int page, int dpi)
{
    const auto stem = document.getSiblingFile (document.getFileNameWithoutExtension() + "-render-" + juce::String (page));
    // With -singlefile pdftoppm adds no page number, so the name of the image is known in advance.
    runTool ({ "pdftoppm", "-png", "-singlefile", "-r", juce::String (dpi), "-f", juce::String (page), "-l",
               juce::String (page), document.getFullPathName(), stem.getFullPathName() });
    const auto png = stem.withFileExtension ("png");
    auto image = juce::ImageFileFormat::loadFrom (png);
    // Deleting the image keeps a later render that fails from loading this one again.
    png.deleteFile();
    return image;
}

juce::Colour pixelAt (const juce::Image& page, double x, double y, int dpi)
{
    const auto scale = dpi / 72.0;
    // Rounding down picks the pixel that contains the point: at 144 dpi the scale is 2, and the
    // point (10, 782) reads pixel (20, 20). At 72 dpi y = 0 gives row 792, just past the last row,
    // so points need a y above 0.
    return page.getPixelAt (static_cast<int> (std::floor (x * scale)), static_cast<int> (std::floor ((792.0 - y) * scale)));
}

bool sameColour (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The channels are promoted to int, so a difference can be negative before abs. Alpha is not
    // compared.
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

} // namespace quillfen::test
