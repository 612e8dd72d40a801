#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <cairo.h>
#include <hb.h>

/** One font face at one size, as the PDF layer draws and measures it: a FreeType face
    (drawn and embedded by cairo) and a HarfBuzz font over the same bytes (glyph mapping,
    advances, kerning and metrics).

    Internal to the PDF layer: the public classes are PdfFont, PdfStyledText, PdfTextFrame,
    PdfTextLine, PdfImage and PdfDocument.

    Lifetime: the FreeType face belongs to the cairo font face and is released only when
    cairo lets go of it, which may be after this object is gone (cairo keeps recently used
    fonts); the font bytes are held by both the FreeType face and the HarfBuzz blob, so they
    outlive both. */
class PdfFontFace
{
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    /** A face from font file bytes in memory; nullptr when FreeType or HarfBuzz cannot make
        a usable scalable face of them. */
    static std::shared_ptr<PdfFontFace> fromMemory (Bytes bytes, double pointSize);

    /** A face from a font file on disk (index: the face in a collection, as fontconfig gives
        it); nullptr when it cannot be made. */
    static std::shared_ptr<PdfFontFace> fromFile (const juce::String& path, int index, double pointSize);

    ~PdfFontFace();

    PdfFontFace (const PdfFontFace&) = delete;
    PdfFontFace& operator= (const PdfFontFace&) = delete;

    /** True when the face maps the character to a glyph of its own. */
    bool hasGlyph (juce::juce_wchar character) const;

    double getPointSize() const noexcept { return pointSize; }
    /** Distance above and below the baseline and the line gap, in points. */
    double getAscent() const noexcept { return ascent; }
    double getDescent() const noexcept { return descent; }
    double getLeading() const noexcept { return leading; }

    /** Points per font design unit (HarfBuzz advances and offsets come in design units). */
    double getPointsPerUnit() const noexcept { return pointsPerUnit; }

    /** OpenType weight class (400 regular, 500 medium ...) and whether the face is italic,
        for choosing fallback faces of the same look. */
    int getWeight() const noexcept { return weight; }
    bool isItalic() const noexcept { return italic; }

    juce::String getPostScriptName() const { return postScriptName; }

    hb_font_t* getShapingFont() const noexcept { return shapingFont; }
    cairo_scaled_font_t* getScaledFont() const noexcept { return scaledFont; }

private:
    PdfFontFace() = default;

    struct FreeTypeSide;
    static void releaseFreeTypeSide (void* side);
    static std::shared_ptr<PdfFontFace> make (std::unique_ptr<FreeTypeSide> freeType, hb_blob_t* blob, int index,
                                              double pointSize);

    cairo_scaled_font_t* scaledFont = nullptr;
    hb_font_t* shapingFont = nullptr;
    double pointSize = 0.0, pointsPerUnit = 0.0;
    double ascent = 0.0, descent = 0.0, leading = 0.0;
    int weight = 400;
    bool italic = false;
    juce::String postScriptName;
};
