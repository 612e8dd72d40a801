#pragma once

/** Numbers that the spectral view's parts (intake, line, bars, third octaves, pointer and
    overlay) share. */
namespace SpectralViewConstants
{
    /** A third-octave band's edges relative to its centre: 10^−0.05 and 10^0.05. */
    inline constexpr double lowerEdgeRatio = 0.8912509381337456;
    inline constexpr double upperEdgeRatio = 1.1220184543019633;
    /** The index of the 1 kHz band among the third octaves. */
    inline constexpr int oneKilohertzBand = 17;
    /** The rainbow colouring: hue at the top of the range and saturation. */
    inline constexpr float rainbowTopHue = 0.8f;
    inline constexpr float rainbowSaturation = 0.85f;
    /** Smooth (2) is the only line response whose LINE reads the slow line. */
    inline constexpr int smoothLineResponse = 2;
}
