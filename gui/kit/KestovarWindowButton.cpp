/*
 * Paints a title-bar button as one filled glyph whose colour follows the mouse: muted at rest,
 * brighter under the mouse and brightest when pressed. The path is kept unscaled and fitted anew
 * at each paint, so it follows the button's size.
 */
#include "gui/kit/KestovarWindowButton.h"

#include "gui/kit/QuillfenLookAndFeel.h"

namespace
{
    /** The glyph keeps this fraction of the button's height clear on every side. */
    constexpr float glyphInsetPerHeight = 0.3f;
    constexpr juce::uint8 hoveredGlyphAlpha = 0xd9;
}

KestovarWindowButton::KestovarWindowButton (const juce::String& name, const juce::Path& shapeToUse)
    : juce::Button (name), shape (shapeToUse)
{
}

KestovarWindowButton::~KestovarWindowButton() = default;

void KestovarWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                        bool shouldDrawButtonAsDown)
{
    if (shouldDrawButtonAsDown)
        g.setColour (QuillfenLookAndFeel::textPrimary);
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (QuillfenLookAndFeel::textPrimary.withAlpha (hoveredGlyphAlpha));
    else
        g.setColour (QuillfenLookAndFeel::textMuted);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The height sets the margin on both axes: a 40 by 30 button has a margin of 9 and a target of
    // 22 by 12.
    const auto inset = glyphInsetPerHeight * h;
    const juce::Rectangle<float> target (inset, inset, juce::jmax (0.0f, w - 2.0f * inset),
                                         juce::jmax (0.0f, h - 2.0f * inset));

    // An empty target or path gives no scale to derive, so the identity is used.
    const auto transform = target.isEmpty() || shape.getBounds().isEmpty()
                               ? juce::AffineTransform()
                               : shape.getTransformToScaleToFit (target, true, juce::Justification::centred);
    g.fillPath (shape, transform);
}
