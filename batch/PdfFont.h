#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

class PdfFontFace;

/** A font at one size for the PDF layer: a face made from font file bytes in memory, or the
    system face that fontconfig matches to a family name, plus fallback faces from fontconfig
    for characters the face lacks (a CJK file name in a Latin face).

    A light handle: copies share one font. Characters drawn with it come out in the PDF as
    embedded font subsets and copy and search as written. Message thread only. */
class PdfFont
{
public:
    /** The family asked of fontconfig when a face cannot be made from its bytes. */
    static constexpr const char* fallbackFamily = "Helvetica";

    /** An invalid font (isValid() false). */
    PdfFont() = default;

    /** A font from TrueType or OpenType file bytes (copied). When the bytes do not make a
        usable face, the font is the fontconfig match for "Helvetica" at the same size and
        isFallback() is true; when not even that can be made, isValid() is false. */
    static PdfFont fromMemory (const void* data, size_t numBytes, double pointSize);

    /** The face fontconfig matches to a family name, at a size; invalid when fontconfig finds
        no usable scalable face. */
    static PdfFont fromFamily (const juce::String& family, double pointSize);

    bool isValid() const noexcept { return impl != nullptr; }
    /** True when the bytes given to fromMemory were unusable and "Helvetica" stands in. */
    bool isFallback() const noexcept;
    double getPointSize() const noexcept;

    /** Ascent and descent about the baseline and the line gap of the main face, in points;
        0 for an invalid font. */
    double getAscent() const noexcept;
    double getDescent() const noexcept;
    double getLeading() const noexcept;

    /** The PostScript name of the main face ("Manrope-Regular"), as it is embedded. */
    juce::String getPostScriptName() const;

    bool operator== (const PdfFont& other) const noexcept { return impl == other.impl; }
    bool operator!= (const PdfFont& other) const noexcept { return impl != other.impl; }

    //==============================================================================
    // For the layout classes of the PDF layer.

    /** The main face; nullptr for an invalid font. */
    std::shared_ptr<PdfFontFace> getFace() const;

    /** The face that draws a character: the main face when it has a glyph for it, else the
        first fontconfig face of similar weight that has one (looked up once per character),
        else the main face (which then draws its missing-glyph mark). */
    std::shared_ptr<PdfFontFace> getFaceFor (juce::juce_wchar character) const;

private:
    struct Impl;
    explicit PdfFont (std::shared_ptr<Impl>);
    std::shared_ptr<Impl> impl;
};
