/*
 * Draws waveform columns as vertical lines in a left and a right lane, and derives a spectral
 * colour from three band energies. paintColumns reads the columns member, which must be filled
 * beforehand, and drawColumn places both ends of a line through amplitudeFraction, so the choice
 * in scaleBar takes effect at paint time. The colour path is separate: each step from levelsDb to
 * mix relies on the range the step before it leaves.
 */
#include "gui/views/WaveView.h"

#include "gui/kit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    // dB mapping: the floor at the lane centre, and the magnitude treated as silence.
    constexpr float decibelFloor = -36.0f;
    // This is -140 dB, far below the floor, so the early return gives the same 0 as the clamp
    // would and avoids the logarithm of zero.
    constexpr float silentMagnitude = 1.0e-7f;

    constexpr float columnThickness = 1.0f;
    /** The shortest column, so that silence still shows as a line. */
    constexpr float minimumColumnLength = 1.0f;

    // The lane letters: 14 × 11 boxes, 3 px in from the lane's left and 2 px down.
    constexpr float letterInsetX = 3.0f;
    constexpr float letterInsetY = 2.0f;
    constexpr float letterWidth = 14.0f;
    constexpr float letterHeight = 11.0f;
    constexpr float letterFontHeight = 8.0f;

    constexpr double fullByte = 255.0;
}

WaveView::Lanes WaveView::lanesOf (juce::Rectangle<float> plot)
{
    // The right lane takes whatever the left lane and the gap leave, so the three heights add up
    // to the plot's height.
    const float height = plot.getHeight();
    const float leftHeight = std::min (height, (height - laneGap) / 2.0f);
    const float gap = std::min (height - leftHeight, laneGap);

    Lanes lanes;
    lanes.left = { plot.getX(), plot.getY(), plot.getWidth(), leftHeight };
    lanes.right = { plot.getX(), plot.getY() + leftHeight + gap, plot.getWidth(), height - leftHeight - gap };
    return lanes;
}

//==============================================================================
float WaveView::amplitudeFraction (float value) const noexcept
{
    if (scaleBar.selectedIndex != decibels)
        return juce::jlimit (-1.0f, 1.0f, value);

    const float magnitude = std::abs (value);
    if (magnitude <= silentMagnitude)
        return 0.0f;

    // Levels clamp to -36..0 dB and map to 0..1: a magnitude of 0.5 is about -6 dB, giving 30 / 36
    // = 0.83. The sign is put back afterwards, so negative values extend below the centre.
    const float levelDb = std::min (std::max (20.0f * std::log10 (magnitude), decibelFloor), 0.0f);
    const float fraction = (levelDb - decibelFloor) / -decibelFloor;
    return value < 0.0f ? -fraction : fraction;
}

void WaveView::drawColumn (juce::Graphics& g, float x, float centreY, float halfHeight, float minValue, float maxValue,
                           bool clipped, juce::Colour colour) const
{
    // y grows downwards, so the maximum gives the top. On the linear scale, centre 50, half height
    // 40 and values -0.25..0.5 run from 30 to 60; silence runs from 50 to 51.
    const float top = centreY - amplitudeFraction (maxValue) * halfHeight;
    const float bottom = std::max (top + minimumColumnLength, centreY - amplitudeFraction (minValue) * halfHeight);

    // A vertical line of this thickness covers exactly this rectangle; filled as one, it
    // skips the path the line would be stroked through, which dominates a paint's cost.
    g.setColour (clipped ? clippedColour : colour);
    g.fillRect (juce::Rectangle<float> (x - columnThickness / 2.0f, top, columnThickness, bottom - top));
}

void WaveView::paintColumns (juce::Graphics& g, juce::Rectangle<float> leftLane, juce::Rectangle<float> rightLane,
                             float leftHalfHeight, float rightHalfHeight, int count) const
{
    const float leftCentre = leftLane.getCentreY();
    const float rightCentre = rightLane.getCentreY();
    const int drawn = juce::jlimit (0, (int) columns.size(), count);

    // Column i fills the pixel starting at i, since drawColumn takes half the thickness off the
    // 0.5 offset. An invalid column leaves its pixel bare without shifting the later ones.
    for (int i = 0; i < drawn; ++i)
    {
        const auto& column = columns[(size_t) i];
        if (! column.valid)
            continue;

        // Both lanes share the left lane's x.
        const float x = leftLane.getX() + (float) i + 0.5f;
        drawColumn (g, x, leftCentre, leftHalfHeight, column.minLeft, column.maxLeft, column.clipLeft, column.colour);
        drawColumn (g, x, rightCentre, rightHalfHeight, column.minRight, column.maxRight, column.clipRight, column.colour);
    }

    g.setFont (Theme::label (letterFontHeight));
    g.setColour (laneLetterColour);
    for (const auto& [letter, lane] : { std::pair { "L", leftLane }, std::pair { "R", rightLane } })
        g.drawText (letter, juce::Rectangle<float> (lane.getX() + letterInsetX, lane.getY() + letterInsetY, letterWidth, letterHeight),
                    juce::Justification::centredLeft, true);
}

//==============================================================================
juce::Colour WaveView::SpectralMix::colourOf (const Triple& energies, double frames, const Triple& referenceBandDb)
{
    // Returning here for fewer than one frame also keeps levelsDb from dividing by zero.
    if (energies[0] + energies[1] + energies[2] <= silentEnergy || frames < 1.0)
        return spectralFallbackColour;

    return mix (sharpened (normalised (rawWeights (levelsDb (energies, frames, referenceBandDb)))));
}

WaveView::SpectralMix::Triple WaveView::SpectralMix::levelsDb (const Triple& energies, double frames,
                                                              const Triple& referenceBandDb)
{
    Triple levels {};
    // Mean energy per frame in dB, relative to the band's reference: 0.01 is -20 dB, and against a
    // reference of -30 it becomes +10. The energy floor keeps an empty band's logarithm finite.
    for (size_t band = 0; band < levels.size(); ++band)
        levels[band] = 10.0 * std::log10 (std::max (energies[band] / frames, energyFloor)) - referenceBandDb[band];
    return levels;
}

WaveView::SpectralMix::Triple WaveView::SpectralMix::rawWeights (const Triple& levels)
{
    const double top = std::max ({ levels[0], levels[1], levels[2] });
    Triple weights {};
    // The loudest band gets 1, and one weightRangeDb or more below it gets 0. The sum is therefore
    // at least 1, which normalised needs for its division.
    for (size_t band = 0; band < weights.size(); ++band)
        weights[band] = std::max ((levels[band] - top) / weightRangeDb + 1.0, 0.0);
    return weights;
}

WaveView::SpectralMix::Triple WaveView::SpectralMix::normalised (const Triple& weights)
{
    const double sum = weights[0] + weights[1] + weights[2];
    return { weights[0] / sum, weights[1] / sum, weights[2] / sum };
}

WaveView::SpectralMix::Triple WaveView::SpectralMix::sharpened (const Triple& weights)
{
    // Squaring favours the dominant band: 0.5, 0.3, 0.2 becomes about 0.66, 0.24, 0.11.
    const Triple squared { weights[0] * weights[0], weights[1] * weights[1], weights[2] * weights[2] };
    const double sum = squared[0] + squared[1] + squared[2];
    if (! (sum > 0.0))
        return weights;
    return { squared[0] / sum, squared[1] / sum, squared[2] / sum };
}

juce::Colour WaveView::SpectralMix::mix (const Triple& weights)
{
    // The order must match the band order of the energies and references, because the weights are
    // applied by index.
    const juce::Colour bands[] = { lowBandColour, midBandColour, highBandColour };
    double red = 0.0, green = 0.0, blue = 0.0;
    for (size_t band = 0; band < weights.size(); ++band)
    {
        red += weights[band] * bands[band].getRed() / fullByte;
        green += weights[band] * bands[band].getGreen() / fullByte;
        blue += weights[band] * bands[band].getBlue() / fullByte;
    }
    return juce::Colour (componentByte (red), componentByte (green), componentByte (blue));
}

juce::uint8 WaveView::SpectralMix::componentByte (double fraction)
{
    // The negated test also sends a NaN to 0 before the cast. In between, values round to the
    // nearest step: 0.5 gives 127.5, hence 128.
    if (! (fraction > 0.0))
        return 0;
    if (fraction >= 1.0)
        return 255;
    return (juce::uint8) std::round (fullByte * fraction);
}
