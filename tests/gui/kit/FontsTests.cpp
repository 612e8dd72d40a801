/*
 * Checks that the font data built into the program is the Manrope family and that Fonts hands it
 * out. The first tests compare the embedded bytes with the installed files and then look at the
 * typefaces made from them; the next ones measure text through the accessors and ask for single
 * glyphs. The last builds a Fonts object of its own from unusable data to exercise the fallback.
 * The tests that use installed files need them in manropeFolder.
 */
#include "gui/kit/Fonts.h"
#include "resources/KestovarFontData.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

#include <cstring>

namespace FontsTests
{
namespace
{

namespace
{
    const juce::File manropeFolder ("/usr/share/fonts/truetype/manrope");

    struct EmbeddedFace
    {
        const char* name;
        const unsigned char* data;
        int size;
        const char* installedFile;
        const char* style;
        // A pointer to member, so one table can name the typeface to read from whichever Fonts
        // object a test holds.
        juce::Typeface::Ptr Fonts::*typeface;
    };

    const std::vector<EmbeddedFace> embeddedFaces {
        { "regular", KestovarFontData::satoshiRegularData, KestovarFontData::satoshiRegularDataSize, "Manrope-Regular.ttf", "Regular", &Fonts::regularTypeface },
        { "medium", KestovarFontData::satoshiMediumData, KestovarFontData::satoshiMediumDataSize, "Manrope-Medium.ttf", "Medium", &Fonts::mediumTypeface },
        { "light", KestovarFontData::satoshiLightData, KestovarFontData::satoshiLightDataSize, "Manrope-Light.ttf", "Light", &Fonts::lightTypeface },
    };

    // A file that cannot be read leaves the block empty, as the load result is not looked at here.
    // The byte comparison below turns the empty block into a "missing" message.
    juce::MemoryBlock installedFile (const char* fileName)
    {
        juce::MemoryBlock bytes;
        manropeFolder.getChildFile (fileName).loadFileAsData (bytes);
        return bytes;
    }
}

TEST (Fonts, EmbeddedDataIsTheInstalledManropeFileOfEachWeight)
{
    for (const auto& face : embeddedFaces)
    {
        SCOPED_TRACE (face.name);
        const auto reference = installedFile (face.installedFile);
        ASSERT_GT (reference.getSize(), 0u) << "missing " << face.installedFile;
        // The sizes must agree before the bytes are compared, because memcmp reads the reference's
        // length from the embedded array as well.
        ASSERT_EQ ((size_t) face.size, reference.getSize());
        EXPECT_EQ (std::memcmp (face.data, reference.getData(), reference.getSize()), 0);
    }
}

TEST (Fonts, TypefacesAreTheThreeEmbeddedWeights)
{
    for (const auto& face : embeddedFaces)
    {
        SCOPED_TRACE (face.name);
        const auto& typeface = Fonts::get().*(face.typeface);
        // A typeface that could not be opened is null, so the test has to stop here before it asks
        // for the name.
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Manrope");
        EXPECT_EQ (typeface->getStyle(), face.style);
    }
}

// The accessors carry the embedded typeface itself, so text measures as the installed
// Manrope file does and not as the platform's default sans-serif face.
TEST (Fonts, AccessorsGiveTheEmbeddedFaceAtTheRequestedHeight)
{
    const juce::String sample ("QUILLFEN. 0123456789 LUFS");
    struct Accessor { const char* name; juce::Font (Fonts::*get) (float) const; const char* installedFile; juce::Typeface::Ptr Fonts::*typeface; };

    for (const Accessor& accessor : { Accessor { "regular", &Fonts::regular, "Manrope-Regular.ttf", &Fonts::regularTypeface },
                                      Accessor { "medium", &Fonts::medium, "Manrope-Medium.ttf", &Fonts::mediumTypeface } })
    {
        const auto reference = installedFile (accessor.installedFile);
        // The expected widths come from a second typeface made from the installed file's bytes,
        // independent of the one Fonts holds.
        const juce::Font fromFile (juce::Typeface::createSystemTypefaceFor (reference.getData(), reference.getSize()));

        for (const float height : { 9.5f, 13.0f, 24.0f })
        {
            SCOPED_TRACE (juce::String (accessor.name) + " at " + juce::String (height));
            const auto font = (Fonts::get().*(accessor.get)) (height);
            // Compares the pointers: the font must carry the very typeface that Fonts holds, not
            // another one with the same name.
            EXPECT_EQ (font.getTypefacePtr(), Fonts::get().*(accessor.typeface));
            EXPECT_FLOAT_EQ (font.getHeight(), height);
            EXPECT_NEAR (font.getStringWidthFloat (sample), fromFile.withHeight (height).getStringWidthFloat (sample), 1.0e-3);
            // Matching the file alone would prove little if the default face happened to measure
            // the same, so the sample must also differ from it by more than half a pixel, even at
            // height 9.5.
            EXPECT_GT (std::abs (font.getStringWidthFloat (sample) - juce::Font (height).getStringWidthFloat (sample)), 0.5f);
        }
    }
}

TEST (Fonts, EmbeddedFacesHoldTheTypographicSigns)
{
    for (auto* typeface : { Fonts::get().regularTypeface.get(), Fonts::get().mediumTypeface.get() })
    {
        ASSERT_NE (typeface, nullptr);
        // Each entry is the UTF-8 encoding of one character, so exactly one glyph is expected for
        // it.
        for (const char* sign : { "\xe2\x80\x93", "\xc2\xb7", "\xe2\x88\x9e", "\xe2\x80\xa6" })
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            const auto text = juce::String::fromUTF8 (sign);
            typeface->getGlyphPositions (text, glyphs, offsets);
            ASSERT_EQ (glyphs.size(), 1) << text;
            juce::Path outline;
            typeface->getOutlineForGlyph (glyphs[0], outline);
            // A glyph number alone does not show that anything would be drawn; the outline must
            // hold a shape too.
            EXPECT_FALSE (outline.isEmpty()) << "no outline for " << text << " in " << typeface->getStyle();
        }
    }
}

// Data FreeType cannot open never reaches the framework: the accessors fall back to the
// default face at the requested height, and text still draws.
TEST (Fonts, UnopenableDataFallsBackToTheDefaultFaceAtTheRequestedHeight)
{
    const char garbage[] = "this is not a font file, only some bytes that look like nothing";
    // The first 64 bytes of a real font: it starts like one, but the rest of its contents is cut
    // off.
    const juce::MemoryBlock truncated (KestovarFontData::satoshiRegularData, 64);

    // Three ways to be unusable, one per weight: text that is no font, a font cut short, and no
    // data at all.
    const Fonts fonts ({ garbage, sizeof (garbage) }, { truncated.getData(), truncated.getSize() }, { nullptr, 0 });
    EXPECT_EQ (fonts.regularTypeface, nullptr);
    EXPECT_EQ (fonts.mediumTypeface, nullptr);
    EXPECT_EQ (fonts.lightTypeface, nullptr);

    for (const float height : { 9.5f, 13.0f, 24.0f })
    {
        for (const auto& font : { fonts.regular (height), fonts.medium (height) })
        {
            EXPECT_FLOAT_EQ (font.getHeight(), height);
            // Equality with a plain juce::Font of that height shows that the fallback changes
            // nothing else, such as the style.
            EXPECT_EQ (font, juce::Font (height));
            EXPECT_GT (font.getStringWidthFloat ("QUILLFEN."), 0.0f);
        }
    }

    // The software image type keeps the drawing in JUCE's own renderer, so the result does not
    // hang on the platform's graphics.
    juce::Image image (juce::Image::ARGB, 200, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (fonts.medium (24.0f));
        g.drawText ("QUILLFEN.", image.getBounds(), juce::Justification::centred, true);
    }
    quillfen::test::ImageProbe shot (image);
    // Antialiased edges are grey and fall outside the tolerance of 8, so this needs some pixels
    // fully inside a letter.
    EXPECT_GT (shot.countOf (juce::Colours::white, 8), 0);
}

} // namespace
} // namespace FontsTests
