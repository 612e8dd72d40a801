#pragma once

/** The logo: a 391 x 99 PNG with an alpha channel (resources/KestovarLogo.png). */
namespace KestovarLogoData
{
    extern const unsigned char pngData[];
    extern const int pngDataSize;
}
