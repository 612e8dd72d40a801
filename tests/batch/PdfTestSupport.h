#pragma once

#include <batch/PdfFont.h>

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace quillfen::test
{

/** The Manrope faces of the system's font package, as the report embeds them. */
juce::MemoryBlock manropeBytes (const juce::String& style);
PdfFont manrope (const juce::String& style, double pointSize);

/** A PNG of a solid colour, made with the framework's own encoder. */
juce::MemoryBlock makePng (int width, int height, juce::Colour colour);

/** Runs a program and returns its standard output; empty when it cannot start or fails. */
juce::String runTool (const juce::StringArray& command);

/** A folder for one test's documents, removed afterwards. When QUILLFEN_TEST_ARTIFACTS names
    a folder, keep() copies documents and their rendered pages there for a look. */
struct PdfScratch
{
    PdfScratch();
    ~PdfScratch();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    void keep (const juce::File& document) const;

    juce::File folder;
};

/** A word as `pdftotext -bbox` reports it, converted to PDF points with the origin at the
    bottom left of the page (yMin: the lower edge). */
struct PdfWord
{
    juce::String text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
std::vector<PdfWord> pdfWords (const juce::File& document, int page = 1);

/** The text of one page as `pdftotext` gives it in reading order, split into lines: runs
    of blanks read as one, and text on both sides of a tab gap as separate blocks. */
juce::StringArray pdfTextLines (const juce::File& document, int page = 1);

/** A value of `pdfinfo` ("Pages", "Page size"). */
juce::String pdfInfo (const juce::File& document, const juce::String& key);

/** The rows of `pdffonts` after its two header lines. */
juce::StringArray pdfFonts (const juce::File& document);

/** One page rendered by `pdftoppm -png` at a resolution; invalid when it cannot be. */
juce::Image renderPage (const juce::File& document, int page, int dpi = 72);

/** The pixel under a point of a page (PDF points, origin bottom left) rendered at `dpi`. */
juce::Colour pixelAt (const juce::Image& page, double x, double y, int dpi = 72);

/** Whether two colours agree in red, green and blue within `tolerance`. */
bool sameColour (juce::Colour actual, juce::Colour expected, int tolerance = 0);

/** The report's inks, as the design gives them. */
namespace reportInk
{
    inline const juce::Colour page (10, 10, 10);
    inline const juce::Colour band (16, 16, 16);
    inline const juce::Colour shade (22, 22, 22);
    inline const juce::Colour rule (58, 58, 58);
    inline const juce::Colour caption (138, 138, 134);
    inline const juce::Colour body (232, 232, 229);
    inline const juce::Colour review (224, 168, 61);
    inline const juce::Colour attention (216, 74, 74);
    inline const juce::Colour emphasis (168, 168, 164);
}

} // namespace quillfen::test
