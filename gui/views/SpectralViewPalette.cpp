#include "gui/views/SpectralView.h"

#include "gui/kit/KestovarGUIPalette.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The darkest colour of the ramp: the accent's hue and saturation at 0.28 of its
    // brightness, then a little more saturated.
    constexpr float rampBaseHue = 0.6022495f;
    constexpr float rampBaseSaturation = 0.7276786f;
    constexpr float rampBaseBrightness = 0.2459608f;
    constexpr float rampBaseSaturationBoost = 1.15f;

    const juce::Colour nearClipPink { 0xfff0b8b8 };

    // Where the ramp reaches the accent and white, as a fraction of the range above FLOOR.
    constexpr float accentAt = 0.58f;
    constexpr float whiteAt = 0.93f;
    // The lowest eighth of the range fades in from transparent.
    constexpr float fadeInSlope = 8.0f;

    // A stored spectrogram byte b is the level b / 255 × 126 − 120 dB (−120 to +6 dB).
    constexpr float storedRangeDb = 126.0f;
    constexpr float storedBottomDb = -120.0f;
    constexpr float storedTopDb = 6.0f;
}

juce::Colour SpectralView::colourForT (float t)
{
    const auto base = juce::Colour::fromHSV (rampBaseHue, rampBaseSaturation, rampBaseBrightness, 1.0f)
                          .withMultipliedSaturation (rampBaseSaturationBoost);
    const juce::Colour accent { KestovarGUIPalette::accent };

    juce::Colour colour;
    if (t < accentAt)
        colour = base.interpolatedWith (accent, t / accentAt);
    else if (t < whiteAt)
        colour = accent.interpolatedWith (juce::Colours::white, (t - accentAt) / (whiteAt - accentAt));
    else
        colour = juce::Colours::white.interpolatedWith (nearClipPink, (t - whiteAt) / (1.0f - whiteAt));

    const float alpha = std::isnan (t) ? 0.0f : juce::jlimit (0.0f, 1.0f, fadeInSlope * t);
    // The default rounding mode rounds halves to even.
    const auto alphaByte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : (int) std::nearbyint (alpha * 255.0f);
    return colour.withAlpha ((juce::uint8) alphaByte);
}

void SpectralView::rebuildSpectrogramPalette()
{
    const float floorDb = floorSlider.value;
    const float span = juce::jmax (storedTopDb - floorDb, 1.0f);
    for (size_t b = 0; b < spectrogramPalette.size(); ++b)
    {
        const float levelDb = (float) b / 255.0f * storedRangeDb + storedBottomDb;
        const float t = (levelDb - floorDb) / span;
        spectrogramPalette[b] = t <= 0.0f ? 0u : colourForT (juce::jmin (t, 1.0f)).getARGB();
    }

    // A file's history is coloured again from its store by the next refresh. Live history
    // is recoloured now, shown or not, so that it is right when the layer comes back; a
    // display held empty for a pending live reset stays empty.
    if (showingFile)
    {
        lastFileRow = noFileRow;
        ++presentationGeneration;
    }
    else if (! liveResetPending())
    {
        const auto written = processor.liveSpectrum.rowsWritten.load();
        if (written > 0)
        {
            colourLiveRows (written, (int) std::min<std::uint64_t> (written, HighResSpectrum::maxRowsPerRefresh));
            rowsRendered = (std::int64_t) written;
        }
    }
    repaint();
}
