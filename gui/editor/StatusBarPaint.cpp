// StatusBar: painting. Draws only what refresh and resized stored.
#include "gui/editor/StatusBar.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/ShownRegion.h"

namespace
{
    // Shades outside the palette's named colours.
    const juce::Colour soloLabelIdle { 0xff8a8a86 };
    constexpr juce::uint8 soloFillAlpha = 0x1a;
    constexpr juce::uint8 soloOutlineAlpha = 0x8c;

    constexpr float chipCornerRadius = 3.0f;
    // The fill covers every pixel this far inside the row fully, clear of the outline.
    constexpr int interiorInset = 4;
    constexpr float outlineWidth = 1.0f;

    // The time text starts right of the live-input chip (standalone) or the source bar.
    constexpr int timeTextLeftStandalone = 202;
    constexpr int timeTextLeftPlugin = 108;
    constexpr int timeTextMaxWidth = 140;
}

juce::Rectangle<int> StatusBar::interiorArea() const
{
    return getLocalBounds().reduced (interiorInset);
}

juce::Rectangle<float> StatusBar::timeTextArea() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const int timeLeft = standalone ? timeTextLeftStandalone : timeTextLeftPlugin;
    return { (float) timeLeft + 0.5f, 0.5f, juce::jmin (juce::jmax (w - 1.0f - (float) timeLeft, 0.0f), (float) timeTextMaxWidth),
             h - 1.0f };
}

void StatusBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (soloActive ? KestovarGUIPalette::brandPink.withAlpha (soloFillAlpha) : KestovarGUIPalette::panel);
    if (interiorArea().contains (g.getClipBounds()))
    {
        // A repaint inside the interior: the fill alone, as whole pixels. A path reaching
        // past the clip's right edge would cover its last column at 255/256.
        g.fillRect (interiorArea());
    }
    else
    {
        g.fillRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) }, chipCornerRadius);
        g.setColour (soloActive ? KestovarGUIPalette::brandPink.withAlpha (soloOutlineAlpha) : KestovarGUIPalette::border);
        g.drawRoundedRectangle ({ 1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) }, chipCornerRadius,
                                outlineWidth);
    }

    // The texts are drawn only where this paint's region reaches them.
    const auto timeArea = timeTextArea();
    if (g.clipRegionIntersects (pixelsAround (timeArea)))
    {
        g.setFont (labelFont);
        g.setColour (timeColour);
        g.drawText (timeText, timeArea, juce::Justification::centredLeft, true);
    }

    if (statusTextBounds.getWidth() > 0.0f && statusTextBounds.getHeight() > 0.0f
        && g.clipRegionIntersects (pixelsAround (statusTextBounds)))
    {
        g.setFont (statusFont);
        g.setColour (statusColour);
        g.drawText (statusText, statusTextBounds, juce::Justification::centredLeft, true);
    }

    if (g.clipRegionIntersects (pixelsAround (soloLabelBounds)))
    {
        g.setFont (labelFont);
        g.setColour (soloActive ? KestovarGUIPalette::brandPink : soloLabelIdle);
        g.drawText ("SOLO", soloLabelBounds, juce::Justification::centredRight, true);
    }
}
