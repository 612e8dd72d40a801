#include "batch/BatchQcWorkspace.h"

#include "gui/kit/Theme.h"

namespace
{
    // The chip's fill is its verdict ink at this alpha (about 16 %).
    constexpr juce::uint8 chipFillAlpha = 0x29;
    constexpr float chipCornerRadius = 3.0f;
    constexpr float chipOutlineWidth = 1.0f;

    constexpr float badgeMargin = 1.0f;
    constexpr float badgeFontHeight = 10.0f;
}

void BatchQcWorkspace::VerdictBadge::drawChip (juce::Graphics& g, juce::Rectangle<float> chip, const juce::String& verdict,
                                               float fontHeight)
{
    // A stroke around an empty chip would still draw a line.
    if (chip.isEmpty())
        return;

    const auto ink = verdictInk (verdict);
    g.setColour (ink.withAlpha (chipFillAlpha));
    g.fillRoundedRectangle (chip, chipCornerRadius);
    g.setColour (ink);
    // Half the line width in, so the whole stroke stays on the fill.
    g.drawRoundedRectangle (chip.reduced (chipOutlineWidth * 0.5f), chipCornerRadius, chipOutlineWidth);
    g.setFont (Theme::label (fontHeight));
    g.drawText (verdict, chip, juce::Justification::centred, true);
}

void BatchQcWorkspace::VerdictBadge::paint (juce::Graphics& g)
{
    drawChip (g, getLocalBounds().toFloat().reduced (badgeMargin), text, badgeFontHeight);
}
