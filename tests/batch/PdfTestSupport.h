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

} // namespace quillfen::test
