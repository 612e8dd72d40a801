/*
 * Paints captions with numbers, and works out the pixel bounds of the stacked form from the same
 * sizes and font widths that the painting uses. The caption row is cut from the top of the
 * rectangle and the value takes what remains, so the separately callable halves agree on where the
 * split falls. A change to a size, gap or margin has to reach drawValue() and valueBounds() alike,
 * or the bounds stop covering what is painted.
 */
#include "gui/kit/Readout.h"

#include "gui/kit/Theme.h"

#include <cmath>

namespace
{
struct WeightSizes
{
    float caption, value, unit;
};

constexpr WeightSizes sizesOf (Readout::Weight weight)
{
    return weight == Readout::Weight::primary ? WeightSizes { 9.0f, 26.0f, 8.5f }
                                              : WeightSizes { 8.0f, 15.0f, 7.5f };
}

constexpr float captionRowPadding = 3.0f; // caption row height = caption size + this
constexpr float unitGap = 3.0f;           // between the value text and its unit
constexpr float unitBoxMargin = 4.0f;     // the unit's box reaches past its text
constexpr float rowValueMargin = 2.0f;    // the row's value box reaches past its text
constexpr float captionValueGap = 6.0f;   // between the row's caption and its value
constexpr float noValueCeiling = -140.0f; // readings at or below this hold no value

// A rectangle shorter than the caption row gives its whole height to the caption and leaves the
// value an empty area. Otherwise the row is 9 + 3 = 12 high for primary and 8 + 3 = 11 for
// secondary.
float captionRowHeight (juce::Rectangle<float> r, Readout::Weight weight)
{
    return juce::jmin (r.getHeight(), sizesOf (weight).caption + captionRowPadding);
}
} // namespace

bool Readout::hasValue (float reading) noexcept
{
    // Positive infinity would pass the second test, so finiteness is tested as well. A reading of
    // exactly -140 holds no value.
    return std::isfinite (reading) && reading > noValueCeiling;
}

juce::String Readout::valueText (float reading)
{
    if (! hasValue (reading))
        return juce::String::fromUTF8 ("\u2013");
    // A value that rounds to zero from below (a sine's PLR, −0.004) reads 0.0, not -0.0.
    return std::abs (reading) < 0.05f ? juce::String ("0.0") : juce::String (reading, 1);
}

void Readout::draw (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label,
                    const juce::String& value, const juce::String& unit, Weight weight, juce::Colour valueColour)
{
    drawCaption (g, r, label, weight);
    drawValue (g, r, value, unit, weight, valueColour);
}

void Readout::drawCaption (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, Weight weight)
{
    const auto sizes = sizesOf (weight);
    g.setFont (Theme::label (sizes.caption));
    g.setColour (captionColour);
    g.drawText (label, r.withHeight (captionRowHeight (r, weight)), juce::Justification::centredLeft, true);
}

juce::Rectangle<int> Readout::captionBounds (juce::Rectangle<float> r, Weight weight)
{
    return r.withHeight (captionRowHeight (r, weight)).getSmallestIntegerContainer().expanded (1);
}

void Readout::drawValue (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& value,
                         const juce::String& unit, Weight weight, juce::Colour valueColour)
{
    const auto sizes = sizesOf (weight);
    const auto valueArea = r.withTrimmedTop (captionRowHeight (r, weight));
    const auto valueFont = Theme::numeric (sizes.value);
    g.setFont (valueFont);
    g.setColour (valueColour);

    if (unit.isEmpty())
    {
        g.drawText (value, valueArea, juce::Justification::centredLeft, false);
        return;
    }

    // The value's box is exactly as wide as its text, so the unit sits right after it.
    const float valueWidth = valueFont.getStringWidthFloat (value);
    g.drawText (value, valueArea.withWidth (valueWidth), juce::Justification::centredLeft, false);

    const auto unitFont = Theme::label (sizes.unit);
    g.setFont (unitFont);
    g.setColour (captionColour);
    // With r starting at x = 10 and a value 40 wide, the unit's box starts at 10 + 40 + 3 = 53. It
    // has the value area's full height, so the unit is centred vertically on the value rather than
    // sharing its baseline.
    g.drawText (unit, juce::Rectangle<float> { r.getX() + valueWidth + unitGap, valueArea.getY(), unitFont.getStringWidthFloat (unit) + unitBoxMargin, valueArea.getHeight() },
                juce::Justification::centredLeft, false);
}

juce::Rectangle<int> Readout::valueBounds (juce::Rectangle<float> r, const juce::String& value, const juce::String& unit,
                                           Weight weight)
{
    const auto sizes = sizesOf (weight);
    auto area = r.withTrimmedTop (captionRowHeight (r, weight));
    // A text drawn left-aligned without an ellipsis runs on past its box when it is wider.
    float right = r.getX() + Theme::numeric (sizes.value).getStringWidthFloat (value);
    // Mirrors the unit's placement in drawValue(): a value 40 wide with a unit 12 wide reaches 40
    // + 3 + 12 + 4 = 59 from the left edge.
    if (unit.isNotEmpty())
        right += unitGap + Theme::label (sizes.unit).getStringWidthFloat (unit) + unitBoxMargin;
    // The area is only ever widened, so short texts still report the full width of r.
    if (right > area.getRight())
        area.setRight (right);
    return area.getSmallestIntegerContainer().expanded (1);
}

void Readout::row (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label,
                   const juce::String& value, juce::Colour valueColour, float height)
{
    const auto valueFont = Theme::numeric (height);
    // The value claims its width first, then the gap, and the caption gets the rest. In a row 100
    // wide, value text of 38 takes 40, the gap 6 and the caption 54; value text of 97 takes 99,
    // the gap 1, and no caption is drawn.
    const float valueWidth = juce::jmin (r.getWidth(), valueFont.getStringWidthFloat (value) + rowValueMargin);
    const float gap = juce::jmin (r.getWidth() - valueWidth, captionValueGap);
    const float captionWidth = r.getWidth() - valueWidth - gap;

    if (captionWidth > 0.0f)
    {
        g.setFont (Theme::label (height - 1.0f));
        g.setColour (captionColour);
        g.drawText (label, r.withWidth (captionWidth), juce::Justification::centredLeft, true);
    }

    if (valueWidth > 0.0f)
    {
        g.setFont (valueFont);
        g.setColour (valueColour);
        // Right alignment leaves the box's spare margin on the left of the text, beside the gap.
        g.drawText (value, r.withLeft (r.getRight() - valueWidth), juce::Justification::centredRight, true);
    }
}
