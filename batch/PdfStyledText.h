#pragma once

#include "PdfFont.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct hb_buffer_t;

/** A text with a font and an RGB colour for every character, shaped once for the PDF
    layer: the source of PdfTextFrame layouts and PdfTextLine lines.

    Character indexes are those of juce::String (Unicode code points). Shaping maps the
    characters to glyphs of their font (or of a fallback face where the font lacks a
    character), applies kerning and leaves ligatures out, so that copying a word from the
    PDF gives the word as written. Shaping runs on the first layout after the last change
    of text attributes. Message thread only. */
class PdfStyledText
{
public:
    /** The paragraph style shared by every line. */
    struct ParagraphStyle
    {
        /** Added to every line's ascent + descent + leading to give the line pitch. */
        double lineSpacingAdjustment = 2.5;
        /** The single left-aligned tab stop, from the left edge of the line; a tab at or past
            it advances by the width of a blank. */
        double tabStop = 400.0;
    };

    /** The whole text in one font and colour, in the default paragraph style. */
    PdfStyledText (const juce::String& text, const PdfFont& font, juce::Colour colour);
    PdfStyledText (const juce::String& text, const PdfFont& font, juce::Colour colour, ParagraphStyle style);

    /** Sets the font or the colour of a range of characters (clipped to the text). */
    void setFont (juce::Range<int> characters, const PdfFont& font);
    void setColour (juce::Range<int> characters, juce::Colour colour);

    const juce::String& getText() const noexcept { return text; }
    int length() const noexcept { return static_cast<int> (codes.size()); }
    /** The character at an index (0 outside the text). */
    juce::juce_wchar getCode (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, length()) ? codes[static_cast<size_t> (index)] : 0;
    }
    const ParagraphStyle& getParagraphStyle() const noexcept { return style; }

    /** False when a font of the text is invalid: such a text lays out no characters and
        cannot be drawn. */
    bool hasValidFonts() const;

    //==============================================================================
    // For the layout classes of the PDF layer.

    enum class Kind : std::uint8_t
    {
        visible, ///< drawn with glyphs
        blank,   ///< a space: a place to break a line, drawn but never overflowing it
        tab,     ///< advances to the tab stop, never drawn
        lineEnd  ///< "\n", "\r" or "\r\n": ends a line, never drawn
    };

    /** One character after shaping. Only the first character of a cluster (a character with
        its combining marks) carries the cluster's advance and glyphs; lines break only
        between clusters. */
    struct Character
    {
        Kind kind = Kind::visible;
        bool startsCluster = true;
        int face = -1;          ///< index in getFaces()
        int firstGlyph = 0;     ///< the cluster's glyphs in getGlyphs()
        int numGlyphs = 0;
        double advance = 0.0;   ///< the cluster's advance in points (tabs: 0)
    };

    struct Glyph
    {
        std::uint32_t index = 0;
        double x = 0.0, y = 0.0; ///< from the cluster's pen position, y up, in points
    };

    /** Line extents in points. */
    struct LineMetrics
    {
        double ascent = 0.0, descent = 0.0, leading = 0.0;
    };

    /** The glyphs of one face in one colour along a line, ready for drawing: positions
        relative to the line's origin on the baseline (y up), with the run's text as UTF-8
        and its clusters as (bytes, glyphs) pairs in order. */
    struct GlyphRun
    {
        const PdfFontFace* face = nullptr;
        juce::Colour colour;
        std::vector<Glyph> glyphs;
        std::string utf8;
        std::vector<std::pair<int, int>> clusters;
    };

    const std::vector<Character>& getCharacters() const;
    const std::vector<Glyph>& getGlyphs() const;
    const std::vector<std::shared_ptr<PdfFontFace>>& getFaces() const;

    /** The pen position after a tab at `penX` in the line, for the tab's character. */
    double advanceTab (int tabCharacter, double penX) const;

    /** The largest ascent, descent and leading of the faces of the characters in a range. */
    LineMetrics getLineMetrics (juce::Range<int> characters) const;

    /** The width of a range laid out as one line, trailing blanks and line ends excluded. */
    double getLineWidth (juce::Range<int> characters) const;

    /** Calls `draw` for each run of a range laid out as one line. Trailing blanks, tabs and
        line ends are not drawn. */
    void forEachGlyphRun (juce::Range<int> characters, const std::function<void (const GlyphRun&)>& draw) const;

private:
    void shape() const;
    void shapeRun (hb_buffer_t* buffer, int start, int end) const;
    int fontIndexOf (const PdfFont&);

    juce::String text;
    std::vector<juce::juce_wchar> codes;
    std::vector<PdfFont> fonts;
    std::vector<std::uint16_t> fontOfCharacter;
    std::vector<juce::Colour> colourOfCharacter;
    ParagraphStyle style;

    // The shaping, made on demand (see shape()).
    struct Shaping
    {
        std::vector<Character> characters;
        std::vector<Glyph> glyphs;
        std::vector<std::shared_ptr<PdfFontFace>> faces;
    };
    mutable std::shared_ptr<Shaping> shaping;
};
