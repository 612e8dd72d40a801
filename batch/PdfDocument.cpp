/*
 * Draws pages through a cairo PDF surface whose bytes go, as cairo produces them, through a
 * callback into a JUCE output stream. Both constructors settle on a stream and then call start(),
 * which makes the surface and its context. Drawing methods act only while canDraw() holds: between
 * beginPage() and endPage(), with nothing failed so far. The first failure reason is kept, and
 * finish() ends the page, closes cairo, then flushes the stream, and turns that reason into its
 * result.
 */
#include "PdfDocument.h"

#include "PdfFontFace.h"

#include <cairo-pdf.h>
#include <cairo.h>

// Owns the cairo objects; either may be null, since finish() destroys the context ahead of the
// surface.
struct PdfDocument::Cairo
{
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;

    ~Cairo()
    {
        if (context != nullptr)
            cairo_destroy (context);
        if (surface != nullptr)
            cairo_surface_destroy (surface);
    }
};

namespace
{
// cairo's user space has its origin at the top left with y downwards; the layer's
// coordinates are the page's own. This is the one place they meet.
double toCairoY (double y)
{
    // The page's bottom edge, 0, becomes 792; a baseline one inch up, at 72, becomes 720.
    return PdfDocument::pageHeight - y;
}

void setSource (cairo_t* context, juce::Colour colour)
{
    cairo_set_source_rgb (context, colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue());
}
} // namespace

PdfDocument::PdfDocument (const juce::File& target)
{
    file = std::make_unique<juce::FileOutputStream> (target);
    // An existing file is opened for appending: write it from its start instead.
    if (file->failedToOpen() || ! file->setPosition (0) || file->truncate().failed())
    {
        // The message reads the stream's status, so it has to be built before the stream is
        // dropped.
        fail ("cannot open " + target.getFullPathName() + " for writing: " + file->getStatus().getErrorMessage());
        file.reset();
        // With no cairo side made, isOpen() stays false, drawing is skipped and finish() returns
        // the reason kept above.
        return;
    }
    stream = file.get();
    start();
}

PdfDocument::PdfDocument (juce::OutputStream& destination) : stream (&destination)
{
    start();
}

// The result is lost here, so a caller who needs to know about failed writes has to call finish()
// first.
PdfDocument::~PdfDocument()
{
    if (! finished)
        finish();
}

void PdfDocument::start()
{
    // Captures nothing, so that it converts to the plain function pointer cairo takes; the
    // document arrives through the closure instead.
    const auto write = [] (void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t
    {
        auto& document = *static_cast<PdfDocument*> (closure);
        // After one refused write the stream is not touched again, so no later bytes can land
        // behind a gap.
        if (document.streamFailed || ! document.stream->write (data, length))
        {
            document.streamFailed = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    };

    cairo = std::make_unique<Cairo>();
    // The surface keeps this pointer for its callback, so the document must stay at its address
    // while the surface lives.
    cairo->surface = cairo_pdf_surface_create_for_stream (write, this, pageWidth, pageHeight);
    cairo->context = cairo_create (cairo->surface);
    // cairo_create returns a context even for a broken surface, carrying its error, so one check
    // covers both.
    if (cairo_status (cairo->context) != CAIRO_STATUS_SUCCESS)
        fail (juce::String ("cannot start the document: ") + cairo_status_to_string (cairo_status (cairo->context)));
}

bool PdfDocument::isOpen() const noexcept
{
    return cairo != nullptr && cairo->context != nullptr;
}

bool PdfDocument::hasFailed() const
{
    // cairo's errors stay on its own objects until finish() copies them into the failure text, so
    // they are asked for here too.
    return failure.isNotEmpty() || streamFailed
           || (isOpen() && (cairo_status (cairo->context) != CAIRO_STATUS_SUCCESS
                            || cairo_surface_status (cairo->surface) != CAIRO_STATUS_SUCCESS));
}

void PdfDocument::fail (const juce::String& reason)
{
    // The first reason wins; later failures often only follow from it.
    if (failure.isEmpty())
        failure = reason;
}

bool PdfDocument::canDraw() const
{
    jassert (pageOpen || ! isOpen()); // drawing belongs between beginPage() and endPage()
    return isOpen() && pageOpen && ! finished && ! hasFailed();
}

//==============================================================================
void PdfDocument::beginPage()
{
    if (pageOpen)
        endPage();
    // Stays false for a document that is closed or finished, which keeps endPage() away from a
    // null context.
    pageOpen = isOpen() && ! finished;
}

void PdfDocument::endPage()
{
    if (! pageOpen)
        return;
    cairo_show_page (cairo->context);
    pageOpen = false;
    ++numPages;
}

void PdfDocument::fillRect (juce::Rectangle<double> rectangle, juce::Colour colour)
{
    if (! canDraw())
        return;
    auto* context = cairo->context;
    setSource (context, colour);
    // With y upwards, JUCE's getBottom() (y plus height) is the upper edge, which cairo wants as
    // its start: y 100 and height 50 give 792 - 150 = 642, reaching down to 692.
    cairo_rectangle (context, rectangle.getX(), toCairoY (rectangle.getBottom()), rectangle.getWidth(), rectangle.getHeight());
    cairo_fill (context);
}

void PdfDocument::strokeLines (const std::vector<juce::Line<double>>& segments, juce::Colour colour, double lineWidth)
{
    if (! canDraw() || segments.empty())
        return;
    auto* context = cairo->context;
    cairo_new_path (context);
    for (const auto& segment : segments)
    {
        // Each move starts a new subpath, so consecutive segments are not joined to each other.
        cairo_move_to (context, segment.getStartX(), toCairoY (segment.getStartY()));
        cairo_line_to (context, segment.getEndX(), toCairoY (segment.getEndY()));
    }
    setSource (context, colour);
    cairo_set_line_width (context, lineWidth);
    cairo_set_line_cap (context, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join (context, CAIRO_LINE_JOIN_MITER);
    cairo_stroke (context);
}

void PdfDocument::drawImage (const PdfImage& image, juce::Rectangle<double> rectangle)
{
    // An empty rectangle would give a scale of zero, a matrix cairo cannot invert, and that error
    // would stick to the context.
    if (! canDraw() || ! image.isValid() || rectangle.isEmpty())
        return;
    auto* context = cairo->context;
    const auto width = image.getWidth(), height = image.getHeight();
    // Keeps the shift, scale and image source below from reaching later drawing calls.
    cairo_save (context);
    cairo_translate (context, rectangle.getX(), toCairoY (rectangle.getBottom()));
    // From here one unit is one image pixel: 200 pixels across a 100 pt rectangle scale by 0.5, so
    // filling width by height pixels covers the target exactly.
    cairo_scale (context, rectangle.getWidth() / width, rectangle.getHeight() / height);
    cairo_set_source_surface (context, image.surface.get(), 0.0, 0.0);
    // Smooth scaling; the PDF asks viewers to interpolate the image too.
    cairo_pattern_set_filter (cairo_get_source (context), CAIRO_FILTER_GOOD);
    cairo_rectangle (context, 0.0, 0.0, width, height);
    cairo_fill (context);
    cairo_restore (context);
}

void PdfDocument::drawTextLine (const PdfTextLine& line, juce::Point<double> baseline, juce::Colour colour)
{
    if (! canDraw())
        return;
    const auto& text = line.getStyledText();
    if (! text.hasValidFonts())
        return fail ("a line of text was drawn with a font that could not be made");
    drawGlyphRuns (text, { 0, text.length() }, baseline, &colour);
}

void PdfDocument::drawTextFrame (const PdfTextFrame& frame)
{
    if (! canDraw())
        return;
    const auto& text = frame.getText();
    if (! text.hasValidFonts())
        return fail ("a text frame was drawn with a font that could not be made");
    // Line origins are relative to the frame's bottom left corner; the null colour lets each run
    // keep its own.
    for (const auto& line : frame.getLines())
        drawGlyphRuns (text, line.characters, frame.getBounds().getPosition() + line.origin, nullptr);
}

void PdfDocument::drawGlyphRuns (const PdfStyledText& text, juce::Range<int> characters, juce::Point<double> origin,
                                 const juce::Colour* colourOfAll)
{
    auto* context = cairo->context;
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    text.forEachGlyphRun (characters, [&] (const PdfStyledText::GlyphRun& run)
    {
        glyphs.clear();
        // Offsets are added with y upwards and flipped only afterwards: origin 700 and glyph
        // offset 3 give 792 - 703 = 89.
        for (const auto& glyph : run.glyphs)
            glyphs.push_back ({ glyph.index, origin.x + glyph.x, toCairoY (origin.y + glyph.y) });
        clusters.clear();
        // The byte and glyph counts must add up to the whole of the run's text and glyphs, or
        // cairo reports an error.
        for (const auto& [numBytes, numGlyphs] : run.clusters)
            clusters.push_back ({ numBytes, numGlyphs });

        cairo_set_scaled_font (context, run.face->getScaledFont());
        setSource (context, colourOfAll != nullptr ? *colourOfAll : run.colour);
        // With the text beside its glyphs, the PDF maps each glyph back to the characters it
        // shows: copying and searching give the text as written.
        cairo_show_text_glyphs (context, run.utf8.data(), static_cast<int> (run.utf8.size()), glyphs.data(),
                                static_cast<int> (glyphs.size()), clusters.data(), static_cast<int> (clusters.size()),
                                static_cast<cairo_text_cluster_flags_t> (0));
    });
}

//==============================================================================
juce::Result PdfDocument::finish()
{
    // A second call skips all the work and returns the same result as the first.
    if (! finished)
    {
        if (pageOpen)
            endPage();
        finished = true;

        if (isOpen())
        {
            if (numPages == 0)
                fail ("the document has no page");
            // Read while the context still exists, because its error goes away with it.
            if (const auto status = cairo_status (cairo->context); status != CAIRO_STATUS_SUCCESS)
                fail (juce::String ("drawing failed: ") + cairo_status_to_string (status));

            cairo_destroy (cairo->context);
            // Cleared so that the Cairo destructor does not destroy the context a second time.
            cairo->context = nullptr;
            // Fonts, images and the cross-reference table are written here.
            cairo_surface_finish (cairo->surface);
            if (const auto status = cairo_surface_status (cairo->surface); status != CAIRO_STATUS_SUCCESS)
                fail (juce::String ("writing failed: ") + cairo_status_to_string (status));
            cairo.reset();
        }

        if (file != nullptr)
        {
            file->flush();
            // File output is buffered, so a full disk may show only after this flush.
            if (file->getStatus().failed())
                fail ("writing failed: " + file->getStatus().getErrorMessage());
            file.reset();
        }
        else if (stream != nullptr)
        {
            // The caller owns this stream, so it is flushed but left open.
            stream->flush();
        }
        if (streamFailed)
            fail ("the stream refused a write");
    }
    return failure.isEmpty() ? juce::Result::ok() : juce::Result::fail (failure);
}
