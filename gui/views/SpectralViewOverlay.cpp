/*
 * Draws two layers of the spectral view: the soloed band with its veil, response curve and edge
 * grips, and the readout that follows the pointer. The band layer loads its edges from the
 * processor's audition path and asks that path for the response, column by column. The readout
 * analyses nothing itself. It looks up the third-octave columns or the cached line columns, so the
 * line has to be computed before the readout can match the picture. Both layers take the pointer
 * from hoverPosition and place frequencies on the logarithmic axis of 20 Hz × 1000^t.
 */
#include "gui/views/SpectralView.h"
#include "gui/views/SpectralViewConstants.h"

#include "gui/kit/Theme.h"
#include "gui/views/Axis.h"
#include "gui/views/ThirdOctaveDisplay.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The leading byte of these colours is alpha: 0x73 is 115 of 255, about 45 %, so the spectrum
    // outside the band is dimmed, not hidden.
    const juce::Colour outsideBandVeil { 0x730a0a0a };
    const juce::Colour responseCurve { 0x73ffe0ff };
    const juce::Colour soloInk { 0xffffe0ff };
    const juce::Colour labelBacking { 0xe60a0a0a };
    const juce::Colour soloCaption { 0xbfffe0ff };
    const juce::Colour crosshair { 0x8cffe0ff };
    const juce::Colour pointerBoxFill { 0xeb0a0a0a };
    const juce::Colour pointerBoxOutline { 0x80ffe0ff };
    // Indexed by the line's place in the readout box: frequency or band name, then level or
    // status, then the curve's value. A fourth line would need a fourth ink.
    const juce::Colour lineInks[] { juce::Colour (0xffe8e8e5), juce::Colour (0xffa8a8a4), juce::Colour (0xffffe0ff) };

    constexpr float edgeReach = 7.0f;
    constexpr float idleEdgeAlpha = 0.85f;
    constexpr float gripWidth = 6.0f, gripHeight = 22.0f, gripCorner = 2.0f;
    constexpr float edgeLabelFont = 8.5f, edgeLabelPadding = 10.0f, edgeLabelGap = 3.0f;
    constexpr float edgeLabelTop = 3.0f, edgeLabelHeight = 13.0f, edgeLabelCorner = 3.0f;
    constexpr float captionMinimumWidth = 90.0f, captionTop = 20.0f, captionHeight = 12.0f, captionFont = 9.5f;
    // The response: 0 dB at 37 % of the plot's height, −60 dB and below at 2 %.
    constexpr float responseFloor = 0.02f, responseSpan = 0.35f, responseRangeDb = 60.0f;

    constexpr float boxFont = 9.0f, boxPadding = 14.0f, boxOffset = 10.0f, pointerBoxCorner = 3.0f;
    constexpr float boxLineHeight = 11.0f, boxTextInset = 6.0f, boxTextTop = 3.0f;
    constexpr float twoLineBox = 28.0f, threeLineBox = 40.0f;
    // Lies above the −200 dB at which a column's peak search starts, so a column that found
    // nothing higher gives no CURVE line and no dot.
    constexpr float noCurveDb = -190.0f;
    constexpr float dotSize = 5.0f;

    // The unit is chosen before rounding, so 999.6 gives "1000 Hz". Above that the decimals shrink
    // as the number grows: 2500 gives "2.50k Hz" and 12500 gives "12.5k Hz".
    juce::String edgeLabel (float hz)
    {
        if (hz < 1000.0f)
            return juce::String (juce::roundToInt (hz)) + " Hz";
        return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + "k Hz";
    }
}

void SpectralView::drawBandOverlay (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto& path = processor.auditionPath;
    // Each edge is loaded once, so the veil, the line, the grip and the label of one paint agree
    // even if the band changes meanwhile.
    const float lowHz = path.bandLowHz.load(), highHz = path.bandHighHz.load();
    const float xLow = frequencyX (lowHz, plot), xHigh = frequencyX (highHz, plot);

    g.setColour (outsideBandVeil);
    // The width is held at zero or more: an edge beyond the plot's side would otherwise give a
    // negative rectangle.
    g.fillRect (juce::Rectangle<float> (plot.getX(), plot.getY(), std::max (xLow - plot.getX(), 0.0f), plot.getHeight()));
    g.fillRect (juce::Rectangle<float> (xHigh, plot.getY(), std::max (plot.getRight() - xHigh, 0.0f), plot.getHeight()));

    const int columns = std::max (2, (int) plot.getWidth());
    juce::Path response;
    for (int j = 0; j < columns; ++j)
    {
        // Equal steps in pixels are equal ratios in frequency: halfway across, t = 0.5 gives 20 ×
        // √1000, about 632 Hz.
        const auto hz = (float) (20.0 * std::pow (1000.0, std::min ((double) j / columns, 1.0)));
        const float db = path.getBandMagnitudeDb (hz);
        // The limit keeps the curve in the plot's lower part whatever the gain. At −30 dB the
        // share is 0.5, so the point lies 2 % + 17.5 % = 19.5 % of the height above the bottom;
        // gains over 0 dB stay at 37 %.
        const float y = plot.getBottom() - responseFloor * plot.getHeight()
                      - responseSpan * plot.getHeight() * juce::jlimit (0.0f, 1.0f, (db + responseRangeDb) / responseRangeDb);
        if (j == 0)
            response.startNewSubPath (plot.getX(), y);
        else
            response.lineTo (plot.getX() + (float) j, y);
    }
    g.setColour (responseCurve);
    g.strokePath (response, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The highlight follows the last pointer position, the same reach as the drag's.
    const bool pointerInPlot = plotContains (plot, hoverPosition);
    const bool lowLit = pointerInPlot && std::abs (hoverPosition.x - xLow) <= edgeReach;
    // The low edge wins when both are in reach, so at most one lights up. With edges 10 pixels
    // apart and the pointer midway, only the low one does.
    const bool highLit = pointerInPlot && ! lowLit && std::abs (hoverPosition.x - xHigh) <= edgeReach;

    const auto labelFont = Theme::numeric (edgeLabelFont);
    const auto drawEdge = [&] (float x, float hz, bool lit, juce::Justification side)
    {
        const auto ink = soloInk.withAlpha (lit ? 1.0f : idleEdgeAlpha);
        g.setColour (ink);
        g.drawLine (x, plot.getY(), x, plot.getBottom(), lit ? 2.0f : 1.5f);
        g.fillRoundedRectangle (x - gripWidth / 2.0f, plot.getY() + plot.getHeight() / 2.0f - gripHeight / 2.0f,
                                gripWidth, gripHeight, gripCorner);

        const auto text = edgeLabel (hz);
        const float width = labelFont.getStringWidthFloat (text) + edgeLabelPadding;
        float x0 = side == juce::Justification::left ? x + edgeLabelGap : x - width - edgeLabelGap;
        // A label that would cross the plot's side slides back inside it, and then no longer keeps
        // its gap to the edge line.
        x0 = x0 < plot.getX() ? plot.getX() : std::min (x0, plot.getRight() - width);
        const juce::Rectangle<float> box { x0, plot.getY() + edgeLabelTop, width, edgeLabelHeight };
        g.setColour (labelBacking);
        g.fillRoundedRectangle (box, edgeLabelCorner);
        g.setColour (soloInk);
        g.setFont (labelFont);
        g.drawText (text, box, juce::Justification::centred, false);
    };
    // The low edge's label lies to its right, inside the band; the high edge's to its left.
    drawEdge (xLow, lowHz, lowLit, juce::Justification::left);
    // Drawn second, so in a narrow band where the two labels overlap the high edge's one lies on
    // top.
    drawEdge (xHigh, highHz, highLit, juce::Justification::right);

    // Narrower bands go without the caption. It starts 20 pixels down, clear of the edge labels,
    // which end at 3 + 13 = 16.
    if (xHigh - xLow > captionMinimumWidth)
    {
        g.setColour (soloCaption);
        g.setFont (Theme::label (captionFont));
        g.drawText ("BAND SOLO", juce::Rectangle<float> (xLow, plot.getY() + captionTop, xHigh - xLow, captionHeight),
                    juce::Justification::centred, false);
    }
}

// The caller passes a height that suits its number of lines; only the width is measured here. The
// box is placed from hoverPosition and `area` decides when it flips.
void SpectralView::drawReadoutBox (juce::Graphics& g, const juce::StringArray& lines, float height, juce::Rectangle<float> area) const
{
    const auto font = Theme::numeric (boxFont);
    float widest = 0.0f;
    for (const auto& line : lines)
        widest = std::max (widest, font.getStringWidthFloat (line));
    const float width = widest + boxPadding;

    float x = hoverPosition.x + boxOffset, y = hoverPosition.y + boxOffset;
    // Each axis flips on its own. With the pointer at 300, a width of 80 and a right edge at 350,
    // the box would end at 390, so it starts at 300 − 80 − 10 = 210 instead.
    if (x + width > area.getRight())
        x = hoverPosition.x - width - boxOffset;
    if (y + height > area.getBottom())
        y = hoverPosition.y - height - boxOffset;

    g.setColour (pointerBoxFill);
    g.fillRoundedRectangle (x, y, width, height, pointerBoxCorner);
    // The half-pixel inset centres the one-pixel outline on pixel middles, so it stays sharp and
    // within the fill.
    g.setColour (pointerBoxOutline);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (width - 1.0f, 0.0f), height - 1.0f, pointerBoxCorner, 1.0f);

    g.setFont (font);
    for (int k = 0; k < std::min (lines.size(), 3); ++k)
    {
        g.setColour (lineInks[k]);
        g.drawText (lines[k], juce::Rectangle<float> (x + boxTextInset, y + boxTextTop + boxLineHeight * (float) k,
                                                      std::max (width - 2.0f * boxTextInset, 0.0f), boxLineHeight),
                    juce::Justification::centredLeft, false);
    }
}

void SpectralView::drawPointerReadout (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    using namespace ThirdOctavePresentation;
    const float mx = hoverPosition.x, my = hoverPosition.y;

    if (showThirdOctave)
    {
        // Only rounding at a shared edge can leave the pointer outside every column.
        const int b = thirdOctaveBandAt (mx);
        if (b < 0)
            return;

        const auto& column = thirdOctaveColumns[(size_t) b];
        const auto area = thirdOctavePlotArea;
        g.setColour (crosshair);
        g.drawRect (juce::Rectangle<float> (column.leftX, area.getY(), column.rightX - column.leftX, area.getHeight()), 1.0f);

        // Bands are counted from the 1 kHz one here: column 17 becomes 0, and lower bands become
        // negative.
        const double nominal = ThirdOctaveDisplay::nominalCentreHz (b - SpectralViewConstants::oneKilohertzBand);
        const auto name = nominal < 1000.0 ? ThirdOctaveDisplay::trimmed (nominal, 1) + " Hz"
                                           : ThirdOctaveDisplay::trimmed (nominal / 1000.0, 2) + " kHz";
        // Without drawn values the model's state word stands in for the level, but an absent band
        // still reads NOT MEASURED, since that holds whatever state the model is in.
        juce::String status;
        if (! thirdOctaveDrawnHasValues && column.status != absent)
            status = ThirdOctaveDisplay::stateWord (thirdOctaveModel);
        else
            switch (column.status)
            {
                case noValue: status = "UNAVAILABLE"; break;
                case value: status = juce::String (column.levelDb, 1) + " dB"; break;
                case silence: status = juce::String::fromUTF8 ("SILENCE \xe2\x88\x92\xe2\x88\x9e"); break;
                case absent: status = "NOT MEASURED"; break;
                case overflow: status = juce::String::fromUTF8 ("ABOVE RANGE +\xe2\x88\x9e"); break;
                default: break;
            }
        drawReadoutBox (g, { name, status }, twoLineBox, area);
        return;
    }

    g.setColour (crosshair);
    g.drawLine (mx, plot.getY(), mx, plot.getBottom(), 1.0f);
    g.drawLine (plot.getX(), my, plot.getRight(), my, 1.0f);

    const auto range = levelRange();
    juce::String curve;
    const auto& columns = plotCache.lineColumns;
    if (showLine && ! columns.empty())
    {
        const int n = (int) columns.size();
        // There is one cached value per pixel column. The limit matters at the right edge, where
        // the offset can equal n, one past the last value.
        const int c = juce::jlimit (0, n - 1, (int) (mx - plot.getX()));
        const float v = columns[(size_t) c];
        if (v > noCurveDb)
        {
            curve = juce::String (v, 1) + " dB";
            // The dot sits on the drawn curve; the text gives the column's own value.
            const auto& shown = plotCache.lineDisplay;
            // The displayed curve is smoothed and eased, so it can differ from v. Unless both
            // caches have the same length, index c need not be valid in the displayed one, and v
            // is used.
            const float dot = shown.size() == columns.size() ? shown[(size_t) c] : v;
            g.setColour (soloInk);
            g.fillEllipse (mx - dotSize / 2.0f, levelY (dot, plot) - dotSize / 2.0f, dotSize, dotSize);
        }
    }

    // The divisor is at least 1, so a plot without width cannot divide by zero.
    const float t = juce::jlimit (0.0f, 1.0f, (mx - plot.getX()) / std::max (plot.getWidth(), 1.0f));
    juce::StringArray lines { Axis::formatHz ((float) (20.0 * std::pow (1000.0, (double) t))) + " Hz",
                              juce::String (range.getStart() + range.getLength()
                                                * juce::jlimit (0.0f, 1.0f, (plot.getBottom() - my) / std::max (plot.getHeight(), 1.0f)), 1)
                                  + " dB" };
    if (curve.isNotEmpty())
        lines.add ("CURVE " + curve);
    // The height must follow the number of lines: two end at 3 + 22 = 25 of 28 pixels, three at 3
    // + 33 = 36 of 40.
    drawReadoutBox (g, lines, curve.isNotEmpty() ? threeLineBox : twoLineBox, plot);
}
