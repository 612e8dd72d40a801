/*
 * Feeds broken fonts, broken images, unwritable targets and failing streams to the PDF writer and
 * checks which of them it survives. Bad font bytes must fall back to a system face and a bad image
 * must simply be left out, while output errors, an invalid font or a document without pages must
 * make finish report failure. Most cases draw the same small page through writeSimplePage, so the
 * outcome depends on the one input that was varied. Files that were written are read back with
 * external PDF tools.
 */
#include "PdfTestSupport.h"

#include <batch/PdfDocument.h>

#include <gtest/gtest.h>

namespace PdfDocumentFailureTests
{
namespace
{

using namespace quillfen::test;

namespace
{
/** Draws one page with a line of text and an image and finishes the document. */
juce::Result writeSimplePage (PdfDocument& document, const PdfFont& font, const PdfImage& image = {})
{
    document.beginPage();
    document.fillRect ({ 0, 0, 612, 792 }, juce::Colours::white);
    // With the default argument this passes an invalid image, which must not fail the document.
    document.drawImage (image, { 100, 500, 200, 100 });
    document.drawTextLine (PdfTextLine ("Fallback office text", font), { 72, 700 }, juce::Colours::black);
    return document.finish();
}

/** A stream that refuses every write once a number of bytes has been written. */
class FailingStream : public juce::OutputStream
{
public:
    explicit FailingStream (size_t bytesAccepted) : limit (bytesAccepted) {}

    bool write (const void* data, size_t numBytes) override
    {
        // A write that would pass the limit is refused whole and not counted. With a limit of 10
        // and 8 bytes written, 5 more are refused, yet a later write of 2 still fits.
        if (written + numBytes > limit)
            return false;
        written += numBytes;
        juce::ignoreUnused (data);
        return true;
    }
    void flush() override {}
    // Seeking is refused, so the document has to be written strictly front to back.
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return static_cast<juce::int64> (written); }

private:
    size_t limit, written = 0;
};

struct CorruptFont
{
    const char* name;
    juce::MemoryBlock bytes;
};

// Builds inputs that go wrong at different depths: no bytes, noise, a real font cut short, a real
// font with a damaged directory, and a valid file of another format.
std::vector<CorruptFont> corruptFonts()
{
    const auto manrope = manropeBytes ("Regular");
    juce::MemoryBlock garbage (4096);
    // The fixed seed gives the same noise on every run, so a failure can be reproduced.
    juce::Random random (53);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = static_cast<char> (random.nextInt (256));
    // Bytes 12 to 139 become zero, which is eight records of 16 bytes, while the header in front
    // still announces its tables.
    juce::MemoryBlock zeroedTables (manrope);
    // The table directory: 16-byte records after the 12-byte header.
    std::memset (static_cast<char*> (zeroedTables.getData()) + 12, 0, 16 * 8);
    return {
        { "Empty", {} },
        { "RandomBytes", garbage },
        { "TruncatedFile", juce::MemoryBlock (manrope.getData(), 2000) },
        { "ZeroedTableDirectory", zeroedTables },
        { "PngBytes", makePng (16, 16, juce::Colours::red) },
    };
}
} // namespace

TEST (PdfFont, CorruptFontBytesFallBackToTheHelveticaMatch)
{
    // The face that stands in for Helvetica depends on the fonts installed, so fontconfig is asked
    // at run time instead of fixing a name here.
    const auto helvetica = runTool ({ "fc-match", "-f", "%{postscriptname}", "Helvetica:scalable=true:outline=true" }).trim();
    ASSERT_TRUE (helvetica.isNotEmpty());

    for (const auto& corrupt : corruptFonts())
    {
        SCOPED_TRACE (corrupt.name);
        const auto font = PdfFont::fromMemory (corrupt.bytes.getData(), corrupt.bytes.getSize(), 10.5);
        ASSERT_TRUE (font.isValid());
        EXPECT_TRUE (font.isFallback());
        EXPECT_EQ (font.getPostScriptName(), helvetica);
        EXPECT_DOUBLE_EQ (font.getPointSize(), 10.5);

        PdfScratch scratch;
        const auto file = scratch.file ("fallback.pdf");
        PdfDocument document (file);
        ASSERT_TRUE (writeSimplePage (document, font).wasOk());
        const auto fonts = pdfFonts (file);
        ASSERT_EQ (fonts.size(), 1);
        // The first column holds a subset prefix, a plus sign and the PostScript name, so the
        // check covers the part from the plus sign on.
        EXPECT_TRUE (fonts[0].upToFirstOccurrenceOf (" ", false, false).endsWith ("+" + helvetica)) << fonts[0];
        EXPECT_EQ (pdfTextLines (file), juce::StringArray ("Fallback office text"));
    }
}

TEST (PdfFont, GoodFontBytesMakeTheirOwnFace)
{
    const auto font = manrope ("Medium", 23);
    ASSERT_TRUE (font.isValid());
    EXPECT_FALSE (font.isFallback());
    EXPECT_EQ (font.getPostScriptName(), "Manrope-Medium");
    EXPECT_GT (font.getAscent(), 0.0);
    EXPECT_GT (font.getDescent(), 0.0);
}

TEST (PdfImage, CorruptPngGivesNoImageAndTheDocumentStillSucceeds)
{
    const auto png = makePng (64, 32, juce::Colours::red);
    const juce::MemoryBlock corruptions[] {
        juce::MemoryBlock (png.getData(), png.getSize() / 2),
        juce::MemoryBlock ("not a png at all", 16),
        juce::MemoryBlock(),
    };
    // Half a PNG, plain text and an empty block must all give an invalid image of width 0.
    for (const auto& bytes : corruptions)
    {
        const auto image = PdfImage::fromPng (bytes.getData(), bytes.getSize());
        EXPECT_FALSE (image.isValid());
        EXPECT_EQ (image.getWidth(), 0);

        PdfScratch scratch;
        const auto file = scratch.file ("no-image.pdf");
        PdfDocument document (file);
        ASSERT_TRUE (writeSimplePage (document, manrope ("Regular", 10.5), image).wasOk());
        // Where the image would be, the page stays white.
        const auto page = renderPage (file, 1);
        ASSERT_TRUE (page.isValid());
        // The point (200, 550) is the centre of the 200 x 100 image rectangle at (100, 500). Page
        // y grows upwards and image rows grow downwards, hence 792 - 550 = 242.
        EXPECT_EQ (page.getPixelAt (200, 792 - 550).getARGB(), juce::Colours::white.getARGB());
    }

    const auto good = PdfImage::fromPng (png.getData(), png.getSize());
    ASSERT_TRUE (good.isValid());
    EXPECT_EQ (good.getWidth(), 64);
    EXPECT_EQ (good.getHeight(), 32);
}

TEST (PdfDocument, UnwritableTargetsReportFailure)
{
    PdfScratch scratch;
    const auto plainFile = scratch.file ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
    const auto folder = scratch.file ("a folder.pdf");
    ASSERT_TRUE (folder.createDirectory());

    // The first target has a regular file as its parent and the second is itself a folder, so
    // neither can be opened for writing.
    for (const auto& target : { plainFile.getChildFile ("report.pdf"), folder })
    {
        SCOPED_TRACE (target.getFullPathName().toStdString());
        PdfDocument document (target);
        EXPECT_FALSE (document.isOpen());
        EXPECT_TRUE (document.hasFailed());
        // Drawing into a document that never opened must be harmless, with the error coming out of
        // finish.
        const auto result = writeSimplePage (document, manrope ("Regular", 10.5));
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
    }
    // The failed attempts must leave both obstacles as they were.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (plainFile.loadFileAsString(), "not a folder");
}

TEST (PdfDocument, ExistingLongerFileIsReplacedWhole)
{
    PdfScratch scratch;
    const auto target = scratch.file ("report.pdf");
    // More than a million characters, far longer than the new PDF, so overwriting in place without
    // truncating would leave a visible tail.
    const auto filler = juce::String::repeatedString ("old content that must not survive at the end of the file\n", 20000);
    ASSERT_TRUE (target.replaceWithText (filler));

    PdfDocument document (target);
    ASSERT_TRUE (writeSimplePage (document, manrope ("Regular", 10.5)).wasOk());
    EXPECT_LT (target.getSize(), 100000);
    EXPECT_FALSE (target.loadFileAsString().contains ("old content"));
    EXPECT_EQ (pdfInfo (target, "Pages"), "1");
}

TEST (PdfDocument, FailingStreamReportsFailure)
{
    juce::MemoryOutputStream whole;
    {
        PdfDocument document (whole);
        ASSERT_TRUE (writeSimplePage (document, manrope ("Regular", 10.5)).wasOk());
    }
    // The length of a successful document gives the cut points below. Requiring more than 1000
    // bytes keeps size - 10 from wrapping around and the five points in ascending order.
    const auto size = whole.getDataSize();
    ASSERT_GT (size, 1000u);

    // At the header, in the page, and in the last bytes written when the document finishes.
    for (const size_t accepted : { size_t (0), size_t (10), size / 2, size - 10, size - 1 })
    {
        SCOPED_TRACE ("accepted " + std::to_string (accepted) + " of " + std::to_string (size));
        FailingStream stream (accepted);
        PdfDocument document (stream);
        const auto result = writeSimplePage (document, manrope ("Regular", 10.5));
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (document.hasFailed());
    }

    // With room to spare the same stream class succeeds, so the failures above come from the limit
    // and not from the missing seek support.
    FailingStream roomy (size + 4096);
    PdfDocument document (roomy);
    EXPECT_TRUE (writeSimplePage (document, manrope ("Regular", 10.5)).wasOk());
}

TEST (PdfDocument, TextInAFontThatCouldNotBeMadeFailsTheDocument)
{
    juce::MemoryOutputStream out;
    PdfDocument document (out);
    // A default-constructed font is invalid, unlike corrupt bytes, which yield a usable fallback.
    const auto result = writeSimplePage (document, PdfFont());
    EXPECT_TRUE (result.failed());
}

TEST (PdfDocument, DocumentWithoutPagesFails)
{
    juce::MemoryOutputStream out;
    PdfDocument document (out);
    EXPECT_TRUE (document.finish().failed());
}

} // namespace
} // namespace PdfDocumentFailureTests
