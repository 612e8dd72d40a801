#pragma once

#include "PdfImage.h"
#include "PdfTextFrame.h"
#include "PdfTextLine.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** A PDF document of US Letter pages (612 × 792 pt), written through cairo to a file or a
    stream as it is drawn.

    Coordinates are PDF points with the origin at the bottom left of the page and y upwards;
    rectangles are given by their bottom left corner. Colours are opaque device RGB.

    Every failure is kept and reported by finish(): a target that cannot be opened, a
    write that fails, text drawn with an invalid font, or anything cairo reports. Drawing
    after a failure does nothing. Message thread only. */
class PdfDocument
{
public:
    static constexpr double pageWidth = 612.0;
    static constexpr double pageHeight = 792.0;

    /** A document written to a file, which is created or replaced. isOpen() is false when
        the file cannot be opened for writing (a folder, a path under a plain file). */
    explicit PdfDocument (const juce::File& target);

    /** A document written to a stream, which must outlive the document. A write that the
        stream refuses fails the document. */
    explicit PdfDocument (juce::OutputStream& destination);

    /** Finishes the document when finish() was not called. */
    ~PdfDocument();

    PdfDocument (const PdfDocument&) = delete;
    PdfDocument& operator= (const PdfDocument&) = delete;

    /** False when the document could not be started: nothing can be drawn or written. */
    bool isOpen() const noexcept;

    /** True once anything has failed; finish() will then return a failure. */
    bool hasFailed() const;

    /** Starts a page; the previous page is ended first if it is still open. */
    void beginPage();
    /** Ends the current page. */
    void endPage();
    /** The pages ended so far. */
    int getNumPages() const noexcept { return numPages; }

    void fillRect (juce::Rectangle<double> rectangle, juce::Colour colour);

    /** Strokes the segments as one path with butt ends. */
    void strokeLines (const std::vector<juce::Line<double>>& segments, juce::Colour colour, double lineWidth);

    /** Draws the image scaled into the rectangle, smoothly interpolated; an invalid image
        draws nothing. */
    void drawImage (const PdfImage& image, juce::Rectangle<double> rectangle);

    /** Draws a line of text with its origin at the baseline point, in one colour. */
    void drawTextLine (const PdfTextLine& line, juce::Point<double> baseline, juce::Colour colour);

    /** Draws the lines of a frame at their origins, in their characters' colours. */
    void drawTextFrame (const PdfTextFrame& frame);

    /** Ends an open page and writes out the document. Fails when the document could not be
        opened, has no page, or when anything failed on the way, the final writes included. */
    juce::Result finish();

private:
    void start();
    void drawGlyphRuns (const PdfStyledText& text, juce::Range<int> characters, juce::Point<double> origin,
                        const juce::Colour* colourOfAll);
    void fail (const juce::String& reason);
    bool canDraw() const;

    struct Cairo;
    std::unique_ptr<juce::FileOutputStream> file;
    juce::OutputStream* stream = nullptr;
    std::unique_ptr<Cairo> cairo;
    bool streamFailed = false, pageOpen = false, finished = false;
    int numPages = 0;
    juce::String failure;
};
