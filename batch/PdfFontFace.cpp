#include "PdfFontFace.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <limits>

/** The FreeType side of a face: its own library (so faces never share FreeType state), the
    face, and the bytes a memory face reads from. The cairo font face owns it. */
struct PdfFontFace::FreeTypeSide
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Bytes bytes;

    ~FreeTypeSide()
    {
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }
};

namespace
{
const cairo_user_data_key_t freeTypeSideKey {};

void releaseBytes (void* bytes)
{
    delete static_cast<PdfFontFace::Bytes*> (bytes);
}
/** True when FreeType and HarfBuzz agree on the glyph of a character and FreeType can load
    its outline: a damaged file can keep a readable table directory and names while its
    character map or glyphs are gone. Tries "H", then the first characters the face maps. */
bool drawsAnOutline (FT_Face face, hb_font_t* shapingFont)
{
    constexpr int charactersToTry = 64;
    FT_UInt glyph = 0;
    FT_ULong character = 'H';
    if (FT_Get_Char_Index (face, character) == 0)
        character = FT_Get_First_Char (face, &glyph);

    for (int tried = 0; tried < charactersToTry; ++tried)
    {
        glyph = FT_Get_Char_Index (face, character);
        if (glyph == 0)
            return false;
        hb_codepoint_t shapedGlyph = 0;
        if (! hb_font_get_nominal_glyph (shapingFont, static_cast<hb_codepoint_t> (character), &shapedGlyph) || shapedGlyph != glyph
            || FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE) != 0)
            return false;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points > 0)
            return true;
        character = FT_Get_Next_Char (face, character, &glyph); // a blank: try the next character
    }
    return false;
}
} // namespace

void PdfFontFace::releaseFreeTypeSide (void* side)
{
    delete static_cast<FreeTypeSide*> (side);
}

std::shared_ptr<PdfFontFace> PdfFontFace::fromMemory (Bytes bytes, double pointSize)
{
    if (bytes == nullptr || bytes->empty() || bytes->size() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return nullptr;

    auto freeType = std::make_unique<FreeTypeSide>();
    freeType->bytes = bytes;
    if (FT_Init_FreeType (&freeType->library) != 0
        || FT_New_Memory_Face (freeType->library, bytes->data(), static_cast<FT_Long> (bytes->size()), 0, &freeType->face) != 0)
        return nullptr;

    // HarfBuzz reads the same bytes in place; the blob holds a reference of its own.
    auto* blob = hb_blob_create (reinterpret_cast<const char*> (bytes->data()), static_cast<unsigned int> (bytes->size()),
                                 HB_MEMORY_MODE_READONLY, new Bytes (bytes), releaseBytes);
    return make (std::move (freeType), blob, 0, pointSize);
}

std::shared_ptr<PdfFontFace> PdfFontFace::fromFile (const juce::String& path, int index, double pointSize)
{
    auto freeType = std::make_unique<FreeTypeSide>();
    if (FT_Init_FreeType (&freeType->library) != 0
        || FT_New_Face (freeType->library, path.toRawUTF8(), index, &freeType->face) != 0)
        return nullptr;

    auto* blob = hb_blob_create_from_file_or_fail (path.toRawUTF8());
    if (blob == nullptr)
        return nullptr;
    return make (std::move (freeType), blob, index, pointSize);
}

std::shared_ptr<PdfFontFace> PdfFontFace::make (std::unique_ptr<FreeTypeSide> freeType, hb_blob_t* blob, int index,
                                                double pointSize)
{
    const FT_Face face = freeType->face;
    if (! FT_IS_SCALABLE (face) || face->num_glyphs <= 0 || face->charmap == nullptr)
    {
        hb_blob_destroy (blob);
        return nullptr;
    }

    // The low 16 bits of a fontconfig index select the face in a collection, the high bits
    // a named instance of a variable face.
    auto* shapingFace = hb_face_create (blob, static_cast<unsigned int> (index & 0xffff));
    hb_blob_destroy (blob);
    const auto unitsPerEm = hb_face_get_upem (shapingFace);
    auto* shapingFont = hb_font_create (shapingFace);
    hb_face_destroy (shapingFace);
    if ((index >> 16) > 0)
        hb_font_set_var_named_instance (shapingFont, static_cast<unsigned int> ((index >> 16) - 1));

    if (unitsPerEm == 0 || ! drawsAnOutline (face, shapingFont))
    {
        hb_font_destroy (shapingFont);
        return nullptr;
    }

    // Outlines as designed: no hinting, so what is embedded and what is measured agree.
    auto* cairoFace = cairo_ft_font_face_create_for_ft_face (face, FT_LOAD_NO_HINTING);
    if (cairo_font_face_status (cairoFace) != CAIRO_STATUS_SUCCESS
        || cairo_font_face_set_user_data (cairoFace, &freeTypeSideKey, freeType.get(), releaseFreeTypeSide)
               != CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy (cairoFace);
        hb_font_destroy (shapingFont);
        return nullptr;
    }
    auto* side = freeType.release(); // now the cairo face's

    cairo_matrix_t fontMatrix, identity;
    cairo_matrix_init_scale (&fontMatrix, pointSize, pointSize);
    cairo_matrix_init_identity (&identity);
    auto* options = cairo_font_options_create();
    cairo_font_options_set_hint_style (options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
    auto* scaledFont = cairo_scaled_font_create (cairoFace, &fontMatrix, &identity, options);
    cairo_font_options_destroy (options);
    cairo_font_face_destroy (cairoFace); // the scaled font holds its own reference

    if (cairo_scaled_font_status (scaledFont) != CAIRO_STATUS_SUCCESS)
    {
        cairo_scaled_font_destroy (scaledFont);
        hb_font_destroy (shapingFont);
        return nullptr;
    }

    std::shared_ptr<PdfFontFace> result (new PdfFontFace());
    result->scaledFont = scaledFont;
    result->shapingFont = shapingFont;
    result->pointSize = pointSize;
    result->pointsPerUnit = pointSize / unitsPerEm;

    hb_font_extents_t extents {};
    hb_font_get_h_extents (shapingFont, &extents);
    result->ascent = extents.ascender * result->pointsPerUnit;
    result->descent = -extents.descender * result->pointsPerUnit;
    result->leading = std::max (0, extents.line_gap) * result->pointsPerUnit;

    if (auto* os2 = static_cast<const TT_OS2*> (FT_Get_Sfnt_Table (side->face, FT_SFNT_OS2)); os2 != nullptr && os2->version != 0xffff)
        result->weight = os2->usWeightClass;
    else
        result->weight = (side->face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
    result->italic = (side->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    if (const char* name = FT_Get_Postscript_Name (side->face))
        result->postScriptName = juce::String::fromUTF8 (name);
    return result;
}

PdfFontFace::~PdfFontFace()
{
    cairo_scaled_font_destroy (scaledFont);
    hb_font_destroy (shapingFont);
}

bool PdfFontFace::hasGlyph (juce::juce_wchar character) const
{
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph (shapingFont, static_cast<hb_codepoint_t> (character), &glyph) && glyph != 0;
}
