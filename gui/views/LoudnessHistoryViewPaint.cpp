#include "gui/views/LoudnessHistoryView.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/QuillfenLookAndFeel.h"
#include "gui/kit/Theme.h"
#include "gui/views/Axis.h"
#include "gui/views/ViewFrame.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The frame's inner area, and the plot boxes inside it.
    constexpr float innerInset = 8.0f;
    constexpr float levelShareOfHeight = 0.62f;   // of the inner height less the gap
    constexpr float plotGap = 8.0f;
    constexpr float plotInset = 3.0f;
    constexpr float boxCorner = 3.0f;
    const juce::Colour boxFill { ViewFrame::plotFill };
    const juce::Colour boxOutline { 0xff1e1e1e };

    constexpr float levelTop = 0.0f;              // LUFS / dBTP
    constexpr float lowerBottom = 0.0f;           // dB / LU
    constexpr float lowerTop = 24.0f;

    // Traces: the short-term and crest lines strongest, the dashed steps of the slowly
    // moving integrated loudness and loudness range behind them.
    const juce::Colour solidTraceInk { KestovarGUIPalette::textPrimary };
    const juce::Colour dashedTraceInk { KestovarGUIPalette::accent.withAlpha ((juce::uint8) 0x73) };
    const juce::Colour truePeakTraceInk { QuillfenLookAndFeel::meterNearClip.withAlpha ((juce::uint8) 0xbf) };
    constexpr float traceThickness = 1.4f;
    constexpr float truePeakThickness = 1.0f;
    constexpr float dashPattern[] { 5.0f, 4.0f };   // on, off

    // A step trace's height changes below this are not drawn as steps (a quarter of a pixel:
    // under a fifth of the line's width).
    constexpr float stepHeightTolerance = 0.25f;

    // Values at or below this are the engine's "no value" and are not drawn.
    constexpr float noValueCeiling = -140.0f;

    // The empty message.
    const juce::Colour messageInk { 0xffa8a8a4 };
    constexpr float messageFontHeight = 10.0f;

    // The legend row: swatch, name, next entry.
    constexpr float legendRowDrop = 5.0f;
    constexpr float legendLeft = 66.0f;
    constexpr float swatchDrop = 4.0f;
    constexpr float swatchWidth = 8.0f;
    constexpr float swatchHeight = 2.0f;
    constexpr float legendTextGap = 11.0f;      // swatch left to text left
    constexpr float legendTextSlack = 4.0f;
    constexpr float legendTextHeight = 10.0f;
    constexpr float legendEntryGap = 23.0f;     // added to the text width

    // The offline-render badge in the top-right corner.
    const juce::Colour badgeInk { 0xffe0a83d };
    const juce::Colour badgeFill { badgeInk.withAlpha ((juce::uint8) 0x29) };
    constexpr float badgeRightMargin = 26.0f;   // from the view's right edge to the text's start, less padding
    constexpr float badgePadding = 16.0f;       // added to the text width
    constexpr float badgeTop = 6.0f;
    constexpr float badgeHeight = 13.0f;

    juce::Rectangle<float> halfPixelInside (juce::Rectangle<float> box)
    {
        return { box.getX() + 0.5f, box.getY() + 0.5f, std::max (box.getWidth() - 1.0f, 0.0f),
                 std::max (box.getHeight() - 1.0f, 0.0f) };
    }
}

LoudnessHistoryView::Layout LoudnessHistoryView::layoutFor (float width, float height, float badgeTextWidth)
{
    const float innerWidth = std::max (width - 2.0f * innerInset, 0.0f);
    const float innerHeight = std::max (height - 2.0f * innerInset, 0.0f);
    const float levelHeight = std::max (std::min (innerHeight, (innerHeight - plotGap) * levelShareOfHeight), 0.0f);
    const float gap = std::max (std::min (innerHeight - levelHeight, plotGap), 0.0f);

    Layout layout;
    layout.inner = { innerInset, innerInset, innerWidth, innerHeight };
    layout.levelBox = { innerInset, innerInset, innerWidth, levelHeight };
    layout.levelPlot = layout.levelBox.reduced (plotInset);
    layout.lowerBox = { innerInset, innerInset + levelHeight + gap, innerWidth,
                        std::max (innerHeight - levelHeight - gap, 0.0f) };
    layout.lowerPlot = layout.lowerBox.reduced (plotInset);
    if (badgeTextWidth > 0.0f)
        layout.badge = { width - badgeTextWidth - badgeRightMargin, badgeTop, badgeTextWidth + badgePadding, badgeHeight };
    return layout;
}

void LoudnessHistoryView::paint (juce::Graphics& g)
{
    ViewFrame::paint (g, getWidth(), getHeight(), KestovarGUIPalette::panel);

    const bool showBadge = ! fileMode && offlineRender;
    const auto layout = layoutFor ((float) getWidth(), (float) getHeight(), showBadge ? badgeTextWidth : 0.0f);
    const auto window = timeWindow();

    if (window.empty)
    {
        g.setColour (messageInk);
        g.setFont (Theme::label (messageFontHeight));
        g.drawText (emptyMessage(), layout.inner, juce::Justification::centred, true);
        return;
    }

    const auto count = [this] (Trace trace) { return sampleCounts[(size_t) trace]; };
    const auto drawOne = [&] (juce::Rectangle<float> plot, Trace trace, float bottom, float top, juce::Colour colour,
                              bool dashedSteps, float thickness)
    {
        drawTrace (g, plot, window.start, window.span, samplesOf (trace), count (trace), bottom, top, colour,
                   dashedSteps, thickness);
    };

    // Level plot: short-term, integrated and true peak on one axis, so headroom reads as
    // the gap between the traces.
    const float floor = floorForSegment (rangeBar.selectedIndex);
    drawPlotBox (g, layout.levelBox);
    Axis::drawValueScale (g, layout.levelPlot, floor, levelTop, "LUFS / dBTP");
    Axis::drawTimeGrid (g, layout.levelPlot, window.span);
    drawOne (layout.levelPlot, truePeak, floor, levelTop, truePeakTraceInk, false, truePeakThickness);
    drawOne (layout.levelPlot, integrated, floor, levelTop, dashedTraceInk, true, traceThickness);
    drawOne (layout.levelPlot, shortTerm, floor, levelTop, solidTraceInk, false, traceThickness);
    drawLegend (g, layout.levelBox, levelLegend);

    // Crest factor and loudness range.
    drawPlotBox (g, layout.lowerBox);
    Axis::drawValueScale (g, layout.lowerPlot, lowerBottom, lowerTop, "dB / LU");
    Axis::drawTimeGrid (g, layout.lowerPlot, window.span);
    drawOne (layout.lowerPlot, loudnessRange, lowerBottom, lowerTop, dashedTraceInk, true, traceThickness);
    drawOne (layout.lowerPlot, crest, lowerBottom, lowerTop, solidTraceInk, false, traceThickness);
    drawLegend (g, layout.lowerBox, lowerLegend);

    if (showBadge)
        drawBadge (g, layout.badge);
}

void LoudnessHistoryView::drawPlotBox (juce::Graphics& g, juce::Rectangle<float> box) const
{
    g.setColour (boxFill);
    g.fillRoundedRectangle (box, boxCorner);
    g.setColour (boxOutline);
    g.drawRoundedRectangle (halfPixelInside (box), boxCorner, 1.0f);
}

void LoudnessHistoryView::buildTracePath (juce::Path& path, juce::Rectangle<float> plot, double start, double span,
                                          const std::vector<Sample>& samples, int count, float minValue,
                                          float maxValue, bool dashedSteps)
{
    path.clear();
    const double width = span > 0.0 && std::isfinite (span) ? span : 1.0;
    const float valueRange = maxValue - minValue;
    const int usable = std::min (count, (int) samples.size());

    // A run of points at one height is one straight segment: its inner points are left out
    // (they would add nothing to the line but the cost of stroking it), and the run's last
    // point is added only when the height changes or the trace ends. A step trace also runs
    // on through steps too small to see, which a slowly settling value takes on every sample:
    // each would otherwise add two right-angled joints to stroke and dash.
    bool started = false, runPending = false;
    float previousY = 0.0f, runEndX = 0.0f;
    for (int i = 0; i < usable; ++i)
    {
        const auto& sample = samples[(size_t) i];
        if (! std::isfinite (sample.value) || sample.value <= noValueCeiling || ! std::isfinite (sample.timeSeconds))
            continue;

        const auto across = (float) std::clamp ((sample.timeSeconds - start) / width, 0.0, 1.0);
        const float up = valueRange > 0.0f ? std::clamp ((sample.value - minValue) / valueRange, 0.0f, 1.0f) : 0.0f;
        const float x = plot.getX() + across * plot.getWidth();
        const float y = plot.getBottom() - up * plot.getHeight();

        if (! started)
        {
            path.startNewSubPath (x, y);
            started = true;
        }
        else if (y == previousY || (dashedSteps && std::abs (y - previousY) < stepHeightTolerance))
        {
            runEndX = x;
            runPending = true;
            continue;
        }
        else
        {
            // A step goes across to the new time anyway, through the run's end.
            if (runPending && ! dashedSteps)
                path.lineTo (runEndX, previousY);
            if (dashedSteps)
                path.lineTo (x, previousY);
            path.lineTo (x, y);
        }

        runPending = false;
        previousY = y;
    }

    if (runPending)
        path.lineTo (runEndX, previousY);
}

void LoudnessHistoryView::drawTrace (juce::Graphics& g, juce::Rectangle<float> plot, double start, double span,
                                     const std::vector<Sample>& samples, int count, float minValue, float maxValue,
                                     juce::Colour colour, bool dashedSteps, float thickness) const
{
    if (count <= 0)
        return;

    buildTracePath (tracePath, plot, start, span, samples, count, minValue, maxValue, dashedSteps);
    if (tracePath.isEmpty())
        return;

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (colour);
    if (dashedSteps)
    {
        stroke.createDashedStroke (dashedPath, tracePath, dashPattern, (int) std::size (dashPattern));
        g.fillPath (dashedPath);
    }
    else
    {
        g.strokePath (tracePath, stroke);
    }
}

void LoudnessHistoryView::drawLegend (juce::Graphics& g, juce::Rectangle<float> box,
                                      const std::vector<LegendEntry>& entries) const
{
    g.setFont (Theme::label (legendFontHeight));
    const float rowTop = box.getY() + legendRowDrop;
    float x = box.getX() + legendLeft;

    for (const auto& entry : entries)
    {
        g.setColour (entry.colour);
        g.fillRect (x, rowTop + swatchDrop, swatchWidth, swatchHeight);
        g.drawText (entry.name, juce::Rectangle<float> { x + legendTextGap, rowTop, entry.textWidth + legendTextSlack, legendTextHeight },
                    juce::Justification::centredLeft, true);
        x += entry.textWidth + legendEntryGap;
    }
}

void LoudnessHistoryView::drawBadge (juce::Graphics& g, juce::Rectangle<float> badge) const
{
    g.setColour (badgeFill);
    g.fillRoundedRectangle (badge, boxCorner);
    g.setColour (badgeInk);
    g.drawRoundedRectangle (halfPixelInside (badge), boxCorner, 1.0f);
    g.setFont (Theme::label (badgeFontHeight));
    g.drawText (offlineBadgeText(), badge, juce::Justification::centred, true);
}
