// StatusBar: painting. Draws only what refresh and resized stored.
#include "gui/editor/StatusBar.h"

#include "gui/kit/KestovarGUIPalette.h"

namespace
{
    // Shades outside the palette's named colours.
    const juce::Colour soloLabelIdle { 0xff8a8a86 };
    constexpr juce::uint8 soloFillAlpha = 0x1a;
    constexpr juce::uint8 soloOutlineAlpha = 0x8c;

    constexpr float cornerRadius = 3.0f;
    constexpr float outlineWidth = 1.0f;

    // The time text starts right of the live-input chip (standalone) or the source bar.
    constexpr int timeTextLeftStandalone = 202;
    constexpr int timeTextLeftPlugin = 108;
    constexpr int timeTextMaxWidth = 140;
}

void StatusBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (soloActive ? KestovarGUIPalette::brandPink.withAlpha (soloFillAlpha) : KestovarGUIPalette::panel);
    g.fillRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) }, cornerRadius);
    g.setColour (soloActive ? KestovarGUIPalette::brandPink.withAlpha (soloOutlineAlpha) : KestovarGUIPalette::border);
    g.drawRoundedRectangle ({ 1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) }, cornerRadius,
                            outlineWidth);

    const int timeLeft = standalone ? timeTextLeftStandalone : timeTextLeftPlugin;
    const juce::Rectangle<float> timeArea ((float) timeLeft + 0.5f, 0.5f,
                                           juce::jmin (juce::jmax (w - 1.0f - (float) timeLeft, 0.0f), (float) timeTextMaxWidth),
                                           h - 1.0f);
    g.setFont (labelFont);
    g.setColour (timeColour);
    g.drawText (timeText, timeArea, juce::Justification::centredLeft, true);

    if (statusTextBounds.getWidth() > 0.0f && statusTextBounds.getHeight() > 0.0f)
    {
        g.setFont (statusFont);
        g.setColour (statusColour);
        g.drawText (statusText, statusTextBounds, juce::Justification::centredLeft, true);
    }

    g.setFont (labelFont);
    g.setColour (soloActive ? KestovarGUIPalette::brandPink : soloLabelIdle);
    g.drawText ("SOLO", soloLabelBounds, juce::Justification::centredRight, true);
}
