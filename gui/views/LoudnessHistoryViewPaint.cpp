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
    constexpr float readoutBoxCorner = 3.0f;
    // The view frame's rim: along the sides its fill's edge and its outline lie within 2 px of
    // the view's edge, and its rounded corners (corner 6 from half a pixel in) within the
    // 8 px squares at the corners.
    constexpr int frameRim = 2;
    constexpr int frameCornerSquare = 8;
    const juce::Colour readoutBoxFill { ViewFrame::plotFill };
    const juce::Colour readoutBoxOutline { 0xff1e1e1e };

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
    // A solid line of more points than this is stroked in bands this wide.
    constexpr int pointsStrokedWhole = 64;
    constexpr int strokeBandWidth = 64;

    // A step trace's height changes below this are not drawn as steps (a quarter of a pixel:
    // under a fifth of the line's width).
    constexpr float stepHeightTolerance = 0.25f;

    // Values at or below this are the engine's "no value" and are not drawn.
    constexpr float noValueCeiling = -140.0f;

    // The empty message.
    const juce::Colour messageInk { 0xffa8a8a4 };
    constexpr float historyMessageFontHeight = 10.0f;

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
    const bool showBadge = ! fileMode && offlineRender;
    const auto layout = layoutFor ((float) getWidth(), (float) getHeight(), showBadge ? badgeTextWidth : 0.0f);
    const auto window = timeWindow();

    // The frame and the plots in it are kept in an image of the whole view. Within the
    // frame's rim its fill is opaque whatever lies behind the view, so there the image's
    // pixels are exactly those drawing here would give; the rim, whose rounded corners blend
    // with what lies behind, is drawn here.
    juce::RectangleList<int> insideTheRim (getLocalBounds().reduced (frameRim));
    for (const auto corner : { getLocalBounds().getTopLeft(), getLocalBounds().getTopRight(),
                               getLocalBounds().getBottomLeft(), getLocalBounds().getBottomRight() })
        insideTheRim.subtract (juce::Rectangle<int> (frameCornerSquare, frameCornerSquare)
                                   .withPosition (std::min (corner.x, getWidth() - frameCornerSquare),
                                                  std::min (corner.y, getHeight() - frameCornerSquare)));

    if (window.empty || insideTheRim.isEmpty())
    {
        ViewFrame::paint (g, getWidth(), getHeight(), KestovarGUIPalette::panel);
        if (window.empty)
        {
            g.setColour (messageInk);
            g.setFont (Theme::label (historyMessageFontHeight));
            g.drawText (emptyMessage(), layout.inner, juce::Justification::centred, true);
            return;
        }

        drawPlots (g, layout, window);
    }
    else
    {
        {
            const juce::Graphics::ScopedSaveState rimOnly (g);
            for (const auto& inside : insideTheRim)
                g.excludeClipRegion (inside);
            ViewFrame::paint (g, getWidth(), getHeight(), KestovarGUIPalette::panel);
        }

        const PlotImageKey key { samplesDigest(), getLocalBounds(), rangeBar.selectedIndex,
                                 g.getInternalContext().getPhysicalPixelScaleFactor() };
        if (! plotImage.isValid() || ! (key == plotImageKey))
            drawPlotImage (key, layout, window);

        const juce::Graphics::ScopedSaveState imageOnly (g);
        g.reduceClipRegion (insideTheRim);
        if (plotImage.getWidth() == getWidth() && plotImage.getHeight() == getHeight())
            g.drawImageAt (plotImage, 0, 0);
        else
            g.drawImageTransformed (plotImage, juce::AffineTransform::scale ((float) getWidth() / (float) plotImage.getWidth(),
                                                                             (float) getHeight() / (float) plotImage.getHeight()));
    }

    if (showBadge)
        drawBadge (g, layout.badge);
}

void LoudnessHistoryView::drawPlotImage (const PlotImageKey& key, const Layout& layout, const TimeWindow& window)
{
    // One image pixel per physical pixel.
    const float scale = key.scale > 0.0f && std::isfinite (key.scale) ? key.scale : 1.0f;
    const int imageWidth = std::max (juce::roundToInt ((float) key.area.getWidth() * scale), 1);
    const int imageHeight = std::max (juce::roundToInt ((float) key.area.getHeight() * scale), 1);
    if (! plotImage.isValid() || plotImage.getWidth() != imageWidth || plotImage.getHeight() != imageHeight)
        plotImage = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, false, juce::SoftwareImageType());

    // The rim of the image, never shown, is drawn over the panel.
    juce::Graphics g (plotImage);
    g.fillAll (KestovarGUIPalette::panel);
    g.addTransform (juce::AffineTransform::scale ((float) imageWidth / (float) key.area.getWidth(),
                                                  (float) imageHeight / (float) key.area.getHeight()));
    ViewFrame::paint (g, key.area.getWidth(), key.area.getHeight(), KestovarGUIPalette::panel);
    drawPlots (g, layout, window);
    plotImageKey = key;
}

void LoudnessHistoryView::drawPlots (juce::Graphics& g, const Layout& layout, const TimeWindow& window) const
{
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
}

void LoudnessHistoryView::drawPlotBox (juce::Graphics& g, juce::Rectangle<float> box) const
{
    g.setColour (readoutBoxFill);
    g.fillRoundedRectangle (box, readoutBoxCorner);
    g.setColour (readoutBoxOutline);
    g.drawRoundedRectangle (halfPixelInside (box), readoutBoxCorner, 1.0f);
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

    g.setColour (colour);
    if (! dashedSteps)
    {
        // Several points to a pixel column: the column's height is filled, in a fraction of
        // the time stroking thousands of overlapping segments takes.
        const float columnWidth = 1.0f / std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0e-3f);
        tracePoints.clear();
        for (juce::Path::Iterator it (tracePath); it.next();)
            tracePoints.push_back ({ it.x1, it.y1 });

        if ((float) tracePoints.size() > plot.getWidth() / columnWidth)
        {
            // One rectangle at a time: the renderer fills each directly, where a list of them
            // would first be turned into one edge table as wide as the plot.
            buildColumnSpans (traceSpans, tracePoints, columnWidth, thickness);
            for (const auto& columnSpan : traceSpans)
                g.fillRect (columnSpan);
            return;
        }
    }

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    if (dashedSteps)
    {
        stroke.createDashedStroke (dashedPath, tracePath, dashPattern, (int) std::size (dashPattern));
        g.fillPath (dashedPath);
        return;
    }

    if ((int) tracePoints.size() <= pointsStrokedWhole)
    {
        g.strokePath (tracePath, stroke);
        return;
    }

    // A long line is stroked in vertical bands, each clipped to its own columns and taking
    // only the segments that reach them: the renderer's cost grows with the edges crossing
    // one row, which across the whole plot runs into thousands for a line that moves on
    // every point.
    const float reach = thickness;   // beyond a round join's half thickness
    const auto rows = plot.expanded (reach).getSmallestIntegerContainer();
    size_t first = 0;
    for (int bandLeft = (int) std::floor (tracePoints.front().x - reach); bandLeft < tracePoints.back().x + reach;
         bandLeft += strokeBandWidth)
    {
        const float left = (float) bandLeft - reach, right = (float) (bandLeft + strokeBandWidth) + reach;
        while (first + 1 < tracePoints.size() && tracePoints[first + 1].x < left)
            ++first;

        bandPath.clear();
        bandPath.startNewSubPath (tracePoints[first]);
        for (size_t i = first + 1; i < tracePoints.size(); ++i)
        {
            bandPath.lineTo (tracePoints[i]);
            if (tracePoints[i].x > right)
                break;
        }

        const juce::Graphics::ScopedSaveState bandOnly (g);
        g.reduceClipRegion (rows.withX (bandLeft).withWidth (strokeBandWidth));
        g.strokePath (bandPath, stroke);
    }
}

void LoudnessHistoryView::buildColumnSpans (juce::RectangleList<float>& spans, const std::vector<juce::Point<float>>& points,
                                            float columnWidth, float thickness)
{
    spans.clear();   // keeps its storage
    if (points.empty() || ! (columnWidth > 0.0f))
        return;

    const float halfThickness = 0.5f * thickness;
    auto column = (int) std::floor (points.front().x / columnWidth);
    float low = points.front().y - halfThickness, high = points.front().y + halfThickness;

    const auto include = [&low, &high] (float top, float bottom)
    {
        low = std::min (low, top);
        high = std::max (high, bottom);
    };
    const auto closeColumn = [&]
    {
        spans.addWithoutMerging ({ (float) column * columnWidth, low, columnWidth, high - low });
    };

    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto from = points[i - 1], to = points[i];
        const int lastColumn = (int) std::floor (to.x / columnWidth);

        if (lastColumn > column && to.x > from.x)
        {
            // Where the segment crosses a column edge, the line's height there is its
            // thickness measured vertically, kept within the segment's own ends.
            const float slope = (to.y - from.y) / (to.x - from.x);
            const float crossingHalfHeight = halfThickness * std::sqrt (1.0f + slope * slope);
            const float segmentTop = std::min (from.y, to.y) - halfThickness;
            const float segmentBottom = std::max (from.y, to.y) + halfThickness;

            for (; column < lastColumn;)
            {
                const float edge = (float) (column + 1) * columnWidth;
                const float y = from.y + slope * (edge - from.x);
                const float top = std::max (y - crossingHalfHeight, segmentTop);
                const float bottom = std::min (y + crossingHalfHeight, segmentBottom);
                include (top, bottom);
                closeColumn();
                ++column;
                low = top;
                high = bottom;
            }
        }

        include (to.y - halfThickness, to.y + halfThickness);
    }

    closeColumn();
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
    g.fillRoundedRectangle (badge, readoutBoxCorner);
    g.setColour (badgeInk);
    g.drawRoundedRectangle (halfPixelInside (badge), readoutBoxCorner, 1.0f);
    g.setFont (Theme::label (badgeFontHeight));
    g.drawText (offlineBadgeText(), badge, juce::Justification::centred, true);
}
