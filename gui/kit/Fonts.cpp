/*
 * Creates the embedded typefaces once and hands out fonts of a requested height from them. Each
 * face's bytes are first tried with FreeType; a face that fails is stored as null, and fontAt()
 * then uses JUCE's default font for it, so one bad face does not affect the others.
 */
#include "gui/kit/Fonts.h"

#include "resources/KestovarFontData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
    /** Whether FreeType opens `data` as a font face (face 0, as the framework opens it). */
    bool openableByFreeType (const Fonts::FaceData& data)
    {
        // Empty data is refused before FreeType is started.
        if (data.data == nullptr || data.size == 0)
            return false;

        FT_Library library = nullptr;
        if (FT_Init_FreeType (&library) != 0)
            return false;

        FT_Face face = nullptr;
        const bool opened = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data.data),
                                                (FT_Long) data.size, 0, &face) == 0;
        // The face belongs to the library, so it is released first; when opening failed there is
        // no face to release.
        if (opened)
            FT_Done_Face (face);
        FT_Done_FreeType (library);
        return opened;
    }
}

Fonts& Fonts::get()
{
    // Built on the first call, and C++ guarantees that this happens once even if several threads
    // arrive together.
    static Fonts instance;
    return instance;
}

Fonts::Fonts()
    : Fonts ({ KestovarFontData::satoshiRegularData, (size_t) KestovarFontData::satoshiRegularDataSize },
             { KestovarFontData::satoshiMediumData, (size_t) KestovarFontData::satoshiMediumDataSize },
             { KestovarFontData::satoshiLightData, (size_t) KestovarFontData::satoshiLightDataSize })
{
}

Fonts::Fonts (FaceData regularData, FaceData mediumData, FaceData lightData)
    : regularTypeface (createTypeface (regularData)),
      mediumTypeface (createTypeface (mediumData)),
      lightTypeface (createTypeface (lightData))
{
}

Fonts::~Fonts()
{
    lightTypeface = nullptr;
    mediumTypeface = nullptr;
    regularTypeface = nullptr;
}

juce::Font Fonts::regular (float height) const { return fontAt (regularTypeface, height); }
juce::Font Fonts::medium (float height) const  { return fontAt (mediumTypeface, height); }

juce::Typeface::Ptr Fonts::createTypeface (FaceData data)
{
    // The trial open comes first, so JUCE is handed only data that FreeType accepts.
    if (! openableByFreeType (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.data, data.size);
}

juce::Font Fonts::fontAt (const juce::Typeface::Ptr& typeface, float height)
{
    // The fallback keeps the requested height, so callers get a usable font without checking for
    // failure.
    if (typeface == nullptr)
        return juce::Font (height);

    juce::Font font (typeface);
    font.setHeight (height);
    return font;
}
