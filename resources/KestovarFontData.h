#pragma once

/** The interface's typeface in three weights (Manrope Regular, Medium and Light), as the
    TrueType files' bytes. Fonts makes the kit's typefaces from them; the PDF report embeds
    them too. */
namespace KestovarFontData
{
    extern const unsigned char satoshiRegularData[];
    extern const int satoshiRegularDataSize;

    extern const unsigned char satoshiMediumData[];
    extern const int satoshiMediumDataSize;

    extern const unsigned char satoshiLightData[];
    extern const int satoshiLightDataSize;
}
