/*
 * Turns text with per-character fonts and colours into positioned glyphs, and measures or emits
 * any range of it as one line. Fonts and colours are stored per code point; the first query that
 * needs glyphs picks a face for each character, shapes stretches of equal face and caches the
 * result. Widths, metrics and glyph runs are then read from that cache, so laying out many lines
 * shapes the text once. Changing a font drops the cache, while colour is looked up only when runs
 * are emitted.
 */
#include "PdfStyledText.h"

#include "PdfFontFace.h"

#include <algorithm>
#include <map>

namespace
{
// Only the plain space is a blank. Other spaces, such as the no-break space, count as visible, so
// they offer no soft break and are not dropped at a line's end.
PdfStyledText::Kind kindOf (juce::juce_wchar code)
{
    switch (code)
    {
        case '\n':
        case '\r': return PdfStyledText::Kind::lineEnd;
        case '\t': return PdfStyledText::Kind::tab;
        case ' ': return PdfStyledText::Kind::blank;
        default: return PdfStyledText::Kind::visible;
    }
}

// Format characters count as marks too, so a zero-width joiner can stay in the face of the
// character before it instead of splitting the sequence.
bool isMark (juce::juce_wchar code)
{
    switch (hb_unicode_general_category (hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t> (code)))
    {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT: return true;
        default: return false;
    }
}

// Four bytes hold the longest UTF-8 form of a code point. The exact size is appended because the
// buffer has no terminator.
void appendUtf8 (std::string& out, juce::juce_wchar code)
{
    char bytes[4] {};
    juce::CharPointer_UTF8 writer (bytes);
    const auto size = juce::CharPointer_UTF8::getBytesRequiredFor (code);
    writer.write (code);
    out.append (bytes, size);
}

// For example, -2 to 5 in a text of length 3 becomes 0 to 3.
juce::Range<int> clipped (juce::Range<int> range, int length)
{
    return range.getIntersectionWith ({ 0, length });
}
} // namespace

PdfStyledText::PdfStyledText (const juce::String& textToUse, const PdfFont& font, juce::Colour colour)
    : PdfStyledText (textToUse, font, colour, ParagraphStyle())
{
}

PdfStyledText::PdfStyledText (const juce::String& textToUse, const PdfFont& font, juce::Colour colour, ParagraphStyle styleToUse)
    : text (textToUse), style (styleToUse)
{
    // Decoded once, because juce::String has no constant-time indexing and shaping needs an array
    // of code points.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        codes.push_back (p.getAndAdvance());
    fonts.push_back (font);
    fontOfCharacter.assign (codes.size(), 0);
    colourOfCharacter.assign (codes.size(), colour);
}

// Entries are never removed or reordered, so indexes already stored in fontOfCharacter stay valid.
int PdfStyledText::fontIndexOf (const PdfFont& font)
{
    const auto known = std::find (fonts.begin(), fonts.end(), font);
    if (known != fonts.end())
        return static_cast<int> (known - fonts.begin());
    fonts.push_back (font);
    return static_cast<int> (fonts.size()) - 1;
}

void PdfStyledText::setFont (juce::Range<int> characters, const PdfFont& font)
{
    const auto range = clipped (characters, length());
    if (range.isEmpty())
        return;
    const auto index = static_cast<std::uint16_t> (fontIndexOf (font));
    std::fill (fontOfCharacter.begin() + range.getStart(), fontOfCharacter.begin() + range.getEnd(), index);
    // Glyphs, advances and faces all depend on the font, so the next query has to shape again.
    shaping.reset();
}

void PdfStyledText::setColour (juce::Range<int> characters, juce::Colour colour)
{
    const auto range = clipped (characters, length());
    // The shaping stays, since it holds no colours.
    std::fill (colourOfCharacter.begin() + range.getStart(), colourOfCharacter.begin() + range.getEnd(), colour);
}

// Only fonts still used by some character count: an invalid font that setFont has replaced over
// the whole text does no harm, and an empty text passes.
bool PdfStyledText::hasValidFonts() const
{
    for (size_t i = 0; i < fonts.size(); ++i)
        if (! fonts[i].isValid()
            && std::find (fontOfCharacter.begin(), fontOfCharacter.end(), static_cast<std::uint16_t> (i)) != fontOfCharacter.end())
            return false;
    return true;
}

const std::vector<PdfStyledText::Character>& PdfStyledText::getCharacters() const
{
    shape();
    return shaping->characters;
}

const std::vector<PdfStyledText::Glyph>& PdfStyledText::getGlyphs() const
{
    shape();
    return shaping->glyphs;
}

const std::vector<std::shared_ptr<PdfFontFace>>& PdfStyledText::getFaces() const
{
    shape();
    return shaping->faces;
}

//==============================================================================
void PdfStyledText::shape() const
{
    // Copies of a text share one Shaping object. Changing a font resets only that text's own
    // pointer and a new object is built here, so the other copies keep a result that matches their
    // fonts.
    if (shaping != nullptr)
        return;
    shaping = std::make_shared<Shaping>();
    auto& characters = shaping->characters;
    characters.resize (codes.size());

    std::map<const PdfFontFace*, int> faceIndexes;
    // Gives each distinct face one index, equal to its position in shaping->faces, or -1 for no
    // face. The raw pointers used as keys stay valid because that vector holds the faces.
    const auto indexOf = [this, &faceIndexes] (std::shared_ptr<PdfFontFace> face)
    {
        if (face == nullptr)
            return -1;
        const auto [entry, added] = faceIndexes.emplace (face.get(), static_cast<int> (shaping->faces.size()));
        if (added)
            shaping->faces.push_back (std::move (face));
        return entry->second;
    };

    // Each character's face: its font's, or a fallback face for a character the font lacks.
    // A combining mark stays with the face of the character it belongs to.
    for (size_t i = 0; i < codes.size(); ++i)
    {
        auto& character = characters[i];
        const auto& font = fonts[fontOfCharacter[i]];
        character.kind = kindOf (codes[i]);
        // No fallback is needed for characters that are not drawn, but they still get a face: it
        // gives a line holding only "\n" its height, and advanceTab takes the blank's width from
        // it.
        if (character.kind == Kind::tab || character.kind == Kind::lineEnd)
            character.face = indexOf (font.getFace());
        else if (i > 0 && characters[i - 1].kind == Kind::visible && fontOfCharacter[i - 1] == fontOfCharacter[i]
                 && isMark (codes[i]))
            character.face = characters[i - 1].face;
        else
            character.face = indexOf (font.getFaceFor (codes[i]));
    }

    // Shape each stretch of drawn characters in one face.
    auto* buffer = hb_buffer_create();
    for (size_t start = 0; start < codes.size();)
    {
        const auto& first = characters[start];
        // Skipped characters keep their defaults: a cluster of their own, no glyphs and an advance
        // of 0.
        if (first.kind == Kind::tab || first.kind == Kind::lineEnd || first.face < 0)
        {
            ++start;
            continue;
        }
        auto end = start + 1;
        // Colour does not end a stretch, so kerning carries on across a colour change. With one
        // face throughout, "ab\tcd" is shaped as 0 to 2 and 3 to 5.
        while (end < codes.size() && (characters[end].kind == Kind::visible || characters[end].kind == Kind::blank)
               && characters[end].face == first.face)
            ++end;
        shapeRun (buffer, static_cast<int> (start), static_cast<int> (end));
        start = end;
    }
    hb_buffer_destroy (buffer);
}

// Shapes the characters from start up to end, which must share one valid face, and appends their
// glyphs to the shared list. The buffer is reused between runs, so it is cleared first.
void PdfStyledText::shapeRun (hb_buffer_t* buffer, int start, int end) const
{
    auto& characters = shaping->characters;
    const auto& face = *shaping->faces[static_cast<size_t> (characters[static_cast<size_t> (start)].face)];

    hb_buffer_clear_contents (buffer);
    // The whole text is the context, so shaping across a run boundary sees its neighbours.
    hb_buffer_add_utf32 (buffer, reinterpret_cast<const std::uint32_t*> (codes.data()), static_cast<int> (codes.size()),
                         static_cast<unsigned int> (start), end - start);
    // Fills in script and language from the text. The direction is set afterwards because the
    // guess may choose right to left.
    hb_buffer_guess_segment_properties (buffer);
    // Lines are laid out left to right in character order.
    hb_buffer_set_direction (buffer, HB_DIRECTION_LTR);
    // Marks merge into the cluster of their base, and cluster values keep to character order, so
    // the glyphs of a cluster are adjacent and firstGlyph with numGlyphs can describe them.
    hb_buffer_set_cluster_level (buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);

    // Kerning stays; ligatures go, so that every glyph stands for the characters it shows
    // and "office" copies out of the PDF as "office" in every viewer.
    static const hb_feature_t noLigatures[] = {
        { HB_TAG ('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END },
        { HB_TAG ('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END },
        { HB_TAG ('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END },
        { HB_TAG ('h', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END },
    };
    hb_shape (face.getShapingFont(), buffer, noLigatures, static_cast<unsigned int> (std::size (noLigatures)));

    // Characters start out as clusters of their own. Clearing that here leaves the flag set only
    // where the loop below finds a cluster's first glyph.
    for (int i = start; i < end; ++i)
    {
        auto& character = characters[static_cast<size_t> (i)];
        character.startsCluster = false;
        character.numGlyphs = 0;
        character.advance = 0.0;
    }

    unsigned int numGlyphs = 0;
    const auto* infos = hb_buffer_get_glyph_infos (buffer, &numGlyphs);
    const auto* positions = hb_buffer_get_glyph_positions (buffer, &numGlyphs);
    const auto scale = face.getPointsPerUnit();
    auto& glyphs = shaping->glyphs;
    double clusterPen = 0.0;
    for (unsigned int g = 0; g < numGlyphs; ++g)
    {
        // Cluster values count from the start of the whole text, not of the run, because the whole
        // text was added as context. They therefore index characters directly.
        auto& character = characters[infos[g].cluster];
        if (character.numGlyphs == 0)
        {
            character.startsCluster = true;
            character.firstGlyph = static_cast<int> (glyphs.size());
            clusterPen = 0.0;
        }
        // Positions are relative to the cluster's start, so a line can place the cluster anywhere.
        // At 0.01 points per unit, a base advancing 500 units is followed by a mark with offset
        // -250 at x = 5 - 2.5 = 2.5.
        glyphs.push_back ({ infos[g].codepoint, clusterPen + positions[g].x_offset * scale, positions[g].y_offset * scale });
        clusterPen += positions[g].x_advance * scale;
        character.advance += positions[g].x_advance * scale;
        ++character.numGlyphs;
    }
}

//==============================================================================
double PdfStyledText::advanceTab (int tabCharacter, double penX) const
{
    // With the stop at 400, a pen at 120 moves to 400, while a pen at 400 moves on by one blank.
    // The tolerance makes a pen that rounding left just short of the stop count as having reached
    // it.
    constexpr double tolerance = 1.0e-6;
    if (penX < style.tabStop - tolerance)
        return style.tabStop;

    // getCharacters() also makes sure that shaping exists before it is used below.
    const auto faceIndex = getCharacters()[static_cast<size_t> (tabCharacter)].face;
    if (faceIndex < 0)
        return penX;
    const auto& face = *shaping->faces[static_cast<size_t> (faceIndex)];
    hb_codepoint_t blank = 0;
    hb_font_get_nominal_glyph (face.getShapingFont(), ' ', &blank);
    return penX + hb_font_get_glyph_h_advance (face.getShapingFont(), blank) * face.getPointsPerUnit();
}

// The range is not clipped here, so it must lie within the text. An empty range, or one whose
// characters have no face, gives zeros.
PdfStyledText::LineMetrics PdfStyledText::getLineMetrics (juce::Range<int> range) const
{
    const auto& characters = getCharacters();
    LineMetrics metrics;
    int lastFace = -1;
    for (int i = range.getStart(); i < range.getEnd(); ++i)
    {
        const auto faceIndex = characters[static_cast<size_t> (i)].face;
        // Neighbours mostly share a face, and looking at the same one again cannot change a
        // maximum.
        if (faceIndex < 0 || faceIndex == lastFace)
            continue;
        lastFace = faceIndex;
        const auto& face = *shaping->faces[static_cast<size_t> (faceIndex)];
        metrics.ascent = std::max (metrics.ascent, face.getAscent());
        metrics.descent = std::max (metrics.descent, face.getDescent());
        metrics.leading = std::max (metrics.leading, face.getLeading());
    }
    return metrics;
}

namespace
{
/** The end of what is drawn of a line: trailing blanks, tabs and line ends hang. */
int drawnEnd (const std::vector<PdfStyledText::Character>& characters, juce::Range<int> range)
{
    // For "ab \n" over 0 to 4 this gives 2; a range without visible characters gives its own
    // start.
    auto end = range.getEnd();
    while (end > range.getStart() && characters[static_cast<size_t> (end - 1)].kind != PdfStyledText::Kind::visible)
        --end;
    return end;
}
} // namespace

double PdfStyledText::getLineWidth (juce::Range<int> characters) const
{
    const auto& all = getCharacters();
    const auto range = clipped (characters, length());
    double pen = 0.0;
    for (int i = range.getStart(), end = drawnEnd (all, range); i < end; ++i)
    {
        const auto& character = all[static_cast<size_t> (i)];
        // A tab's width depends on where the pen stands, so it cannot be stored as an advance and
        // is worked out for each line.
        if (character.kind == Kind::tab)
            pen = advanceTab (i, pen);
        else if (character.startsCluster)
            pen += character.advance;
    }
    return pen;
}

// Walks the line cluster by cluster and hands over a run whenever face or colour changes or a tab
// intervenes. The run passed to draw is cleared after the call, so the callback must copy what it
// wants to keep.
void PdfStyledText::forEachGlyphRun (juce::Range<int> characters, const std::function<void (const GlyphRun&)>& draw) const
{
    const auto& all = getCharacters();
    const auto range = clipped (characters, length());
    const auto end = drawnEnd (all, range);

    GlyphRun run;
    const auto flush = [&run, &draw]
    {
        if (! run.glyphs.empty())
            draw (run);
        // This also clears the face, so the next drawn cluster always sets face and colour afresh,
        // even when they are the same as before a tab.
        run = {};
    };

    double pen = 0.0;
    for (int i = range.getStart(); i < end; ++i)
    {
        const auto& character = all[static_cast<size_t> (i)];
        if (character.kind == Kind::tab || character.kind == Kind::lineEnd)
        {
            if (character.kind == Kind::tab)
                pen = advanceTab (i, pen);
            flush();
            continue;
        }
        if (! character.startsCluster)
            continue;
        if (character.face < 0 || character.numGlyphs == 0)
        {
            pen += character.advance;
            continue;
        }

        const auto* face = shaping->faces[static_cast<size_t> (character.face)].get();
        // The colour of a cluster's first character holds for the whole cluster, marks included.
        const auto colour = colourOfCharacter[static_cast<size_t> (i)];
        if (run.face != face || run.colour != colour)
        {
            flush();
            run.face = face;
            run.colour = colour;
        }

        const auto bytesBefore = run.utf8.size();
        auto next = i;
        // Collects the text of the whole cluster, so that copying from the PDF gives the marks
        // too. An "e" with a combining acute adds 1 + 2 = 3 bytes, and its entry is (3, 1) if the
        // face draws both with one glyph.
        do
            appendUtf8 (run.utf8, codes[static_cast<size_t> (next++)]);
        while (next < end && ! all[static_cast<size_t> (next)].startsCluster);

        for (int g = 0; g < character.numGlyphs; ++g)
        {
            const auto& glyph = shaping->glyphs[static_cast<size_t> (character.firstGlyph + g)];
            // Turns cluster-relative x into line-relative x; y already refers to the baseline.
            run.glyphs.push_back ({ glyph.index, pen + glyph.x, glyph.y });
        }
        run.clusters.emplace_back (static_cast<int> (run.utf8.size() - bytesBefore), character.numGlyphs);
        pen += character.advance;
    }
    flush();
}
