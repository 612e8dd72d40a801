/*
 * Turns mouse positions into a value and draws the result. A press or drag maps its x through
 * valueAt(), a double click supplies the default, and both end in take(), the one place here that
 * changes the value and calls the owner. paint() measures the texts first, gives the track what is
 * left and stores it, so the next mouse event maps against the geometry last drawn.
 */
#include "gui/kit/MiniSlider.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"

namespace
{
    // Shades of the slider outside the palette's named colours.
    const juce::Colour activeText { 0xff8a8a86 };
    const juce::Colour sliderTrackFill { 0xff161616 };
    const juce::Colour activeFill { 0xbf3d7ce0 };
    const juce::Colour disabledFill { 0x804a4a48 };
    const juce::Colour idleThumb { 0xffa8a8a4 };

    constexpr float textHeight = 9.5f;
    constexpr float textPadding = 5.0f;      // added to each text's width
    constexpr float trackEndInset = 4.0f;    // free space at both ends of the track
    constexpr float minimumTrackWidth = 10.0f;
    constexpr float sliderTrackHeight = 3.0f;
    constexpr float trackCornerRadius = 1.5f;
    constexpr float thumbDiameter = 7.0f;
    constexpr float smallestSpan = 1.0e-6f;  // keeps an empty range at p = 0
}

MiniSlider::MiniSlider() = default;

MiniSlider::~MiniSlider() = default;

juce::Font MiniSlider::textFont()
{
    return Theme::label (textHeight);
}

// The fraction along the track is clamped first, so a drag past either end stays at that end. With
// a track from x = 40, 100 wide, and a range of 0..1, x = 65 gives 0.25 and x = 200 gives 1. The
// width floor of 1 avoids dividing by zero while the track is still empty. minimum must not exceed
// maximum.
float MiniSlider::valueAt (float x) const noexcept
{
    const auto t = juce::jlimit (0.0f, 1.0f, (x - track.getX()) / juce::jmax (track.getWidth(), 1.0f));
    return juce::jlimit (minimum, maximum, minimum + (maximum - minimum) * t);
}

void MiniSlider::take (float newValue)
{
    if (juce::approximatelyEqual (newValue, value))
        return;

    // Stored before the callback, so an owner reading the member in onChange sees the new value.
    // repaint() only marks the area, so text the callback writes is in time for that paint.
    value = newValue;
    repaint();
    if (onChange)
        onChange (value);
}

void MiniSlider::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void MiniSlider::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void MiniSlider::mouseDown (const juce::MouseEvent& e)
{
    // The second press of a double click belongs to the reset.
    if (doubleClickResets && e.getNumberOfClicks() > 1)
        return;

    dragging = true;
    take (valueAt (e.position.x));
}

void MiniSlider::mouseDrag (const juce::MouseEvent& e)
{
    take (valueAt (e.position.x));
}

void MiniSlider::mouseUp (const juce::MouseEvent&)
{
    // A drag keeps the thumb highlighted even outside the component; releasing there must repaint
    // to drop it.
    dragging = false;
    repaint();
}

void MiniSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! doubleClickResets)
        return;

    dragging = false;
    // The clamp keeps a default outside the range from being taken as it is: 0 in a range of 1..10
    // gives 1.
    take (juce::jlimit (minimum, maximum, defaultValue));
}

void MiniSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto font = textFont();

    g.setFont (font);
    g.setColour (enabled ? activeText : KestovarGUIPalette::disabledInk);

    auto area = juce::Rectangle<float> (0.0f, 0.0f, w, h);
    if (label.isNotEmpty())
    {
        const auto labelWidth = juce::jmin (w, font.getStringWidthFloat (label) + textPadding);
        g.drawText (label, area.removeFromLeft (labelWidth), juce::Justification::centredLeft, true);
    }
    if (valueText.isNotEmpty())
    {
        const auto valueWidth = juce::jmin (area.getWidth(), font.getStringWidthFloat (valueText) + textPadding);
        g.drawText (valueText, area.removeFromRight (valueWidth), juce::Justification::centredRight, true);
    }

    // At least a 10-px track, even where it overlaps the texts.
    const auto roomForTrack = juce::jmax (area.getWidth() - 2.0f * trackEndInset, 0.0f);
    const auto trackWidth = juce::jmax (area.getWidth() - 2.0f * trackEndInset, minimumTrackWidth);
    // When the room is below the minimum, the difference is split to keep the track centred: an
    // area 14 wide leaves 6, so the 10-px track starts at 4 - 2 = 2.
    track = { area.getX() + trackEndInset + (roomForTrack - trackWidth) / 2.0f, (h - sliderTrackHeight) / 2.0f, trackWidth, sliderTrackHeight };
    g.setColour (sliderTrackFill);
    g.fillRoundedRectangle (track, trackCornerRadius);

    const auto p = (value - minimum) / juce::jmax (maximum - minimum, smallestSpan);
    g.setColour (enabled ? activeFill : disabledFill);
    g.fillRoundedRectangle (track.withWidth (juce::jmax (0.0f, track.getWidth() * p)), trackCornerRadius);

    g.setColour (! enabled ? KestovarGUIPalette::disabledInk : (dragging || hovered) ? KestovarGUIPalette::textPrimary : idleThumb);
    const juce::Point<float> thumbCentre (track.getX() + track.getWidth() * p, track.getY() + sliderTrackHeight / 2.0f);
    g.fillEllipse (juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre (thumbCentre));
}
