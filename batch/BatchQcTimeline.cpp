/*
 * Draws a track's strip and turns clicks on it into seek times. Painting goes back to front: wave,
 * findings, playhead, ruler, so the playhead stays visible over a finding at the same time. Times
 * and pixels are related by one scale, on which the length spans width - 1 pixels, and a click
 * inverts it. A click also stores the selected finding's time, which the next paint compares with
 * each marker to choose its colour.
 */
#include "batch/BatchQcTimeline.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Space between the top of the wave area's half and the loudest column. */
    constexpr float waveHeadroom = 8.0f;
    /** Findings' lines start below the top edge, where their heads sit. */
    constexpr int findingTop = 2;
    constexpr int findingHeadWidth = 5;
    constexpr int findingHeadHeight = 6;
    /** Below this height the wave area is too short for a finding's line under its head. */
    constexpr int findingLineMinHeight = 21;
    /** Below this height there is no wave area for the playhead. */
    constexpr int playheadMinHeight = 19;
    constexpr int labelWidth = 42;
    constexpr int labelHeight = 14;
    constexpr float labelFontHeight = 10.0f;
    /** Width per ruler interval, and the most intervals a ruler shows. */
    constexpr int pixelsPerInterval = 105;
    constexpr int maxIntervals = 6;

    /** Nearest integer, halves to even (the default rounding mode). */
    int roundEven (double value) { return (int) std::nearbyint (value); }

    /** Where a time falls on a strip `width` pixels wide standing for `length` seconds. */
    int xOfTime (double timeSeconds, double length, int width)
    {
        return roundEven (std::clamp (timeSeconds / length, 0.0, 1.0) * (width - 1));
    }
}

BatchQcTimeline::BatchQcTimeline() = default;

BatchQcTimeline::~BatchQcTimeline() = default;

// Widths up to 209 give one interval, 210 gives two, and from 630 on it stays at six. The result
// is at least 1, so callers may divide by it.
int BatchQcTimeline::rulerIntervals (int width)
{
    return width < pixelsPerInterval ? 1 : std::min (width / pixelsPerInterval, maxIntervals);
}

// The middle mark of two over 125 seconds lies at 62.5, which rounds to the even 62 and reads
// "1:02".
juce::String BatchQcTimeline::rulerText (int index, int intervals, double length)
{
    const auto total = (long long) std::nearbyint (index * length / intervals);
    return juce::String (total / 60) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
}

void BatchQcTimeline::mouseDown (const juce::MouseEvent& event)
{
    const int width = getWidth();
    if (! onSeek || seconds <= 0.0 || width < 2)
        return;

    const double clicked = std::clamp ((double) event.position.x / (width - 1), 0.0, 1.0) * seconds;
    // The snap distance expressed in seconds: on 101 pixels standing for 200 seconds, 5 pixels are
    // 5 * 200 / 100 = 10 seconds.
    const double tolerance = seconds * snapPixels / (width - 1);

    const BatchQcMarker* closest = nullptr;
    double closestDistance = 0.0;
    if (markers != nullptr)
    {
        for (const auto& marker : *markers)
        {
            const double distance = std::abs (clicked - marker.seconds);
            if (distance <= tolerance && (closest == nullptr || distance < closestDistance))
            {
                closest = &marker;
                closestDistance = distance;
            }
        }
    }

    const double target = closest != nullptr ? closest->seconds : clicked;
    // The marker's own time is copied unchanged, because paintFindings finds the selected marker
    // by exact equality. A click that snaps to nothing clears the selection.
    selectedSeconds = closest != nullptr ? closest->seconds : -1.0;
    repaint();
    // Called last, when the selection is already stored and the marker pointer is no longer
    // needed, so the callback may replace the markers.
    onSeek (target);
}

void BatchQcTimeline::paint (juce::Graphics& g)
{
    g.fillAll (KestovarGUIPalette::background);

    const int width = getWidth();
    const int height = getHeight();
    // The painting below divides by the length and the wave size and scales by width - 1, so it
    // relies on this check.
    if (wave == nullptr || wave->empty() || seconds <= 0.0 || width < 2)
        return;

    paintWave (g, width, height);
    paintFindings (g, width, height);
    paintPlayhead (g, width, height);
    paintRuler (g, width, height);
}

// At height 118 the middle is 50 and the amplitude 42, so a full-scale column runs from 8 to 92,
// plus one pixel. That extra pixel keeps silence visible as a thin line.
void BatchQcTimeline::paintWave (juce::Graphics& g, int width, int height) const
{
    const float mid = (float) (height - rulerHeight) / 2.0f;
    const float amp = mid - waveHeadroom;
    const auto columns = wave->size();

    g.setColour (KestovarGUIPalette::textMuted);
    for (size_t i = 0; i < columns; ++i)
    {
        const auto& peak = (*wave)[i];
        const float top = mid - std::clamp (peak.max, -1.0f, 1.0f) * amp;
        const float bottom = mid - std::clamp (peak.min, -1.0f, 1.0f) * amp + 1.0f;
        if (bottom > top)
        {
            // Uses the column's centre: the first of 4 columns on 101 pixels falls at 12.5 and is
            // drawn at 12.
            const int x = roundEven (((double) i + 0.5) * (width - 1) / (double) columns);
            g.fillRect ((float) x, top, 1.0f, bottom - top);
        }
    }
}

// At the minimum height of 21 the line is 21 - 18 - 2 = 1 pixel tall; on a shorter strip only the
// heads are drawn. Each head is centred by starting 2 pixels left of its line.
void BatchQcTimeline::paintFindings (juce::Graphics& g, int width, int height) const
{
    if (markers == nullptr)
        return;

    const int lineHeight = height - rulerHeight - findingTop;
    for (const auto& marker : *markers)
    {
        const int x = xOfTime (marker.seconds, seconds, width);
        g.setColour (marker.seconds == selectedSeconds ? KestovarGUIPalette::textPrimary : findingInk);
        if (height >= findingLineMinHeight)
            g.fillRect (x, findingTop, 1, lineHeight);
        g.fillRect (x - findingHeadWidth / 2, findingTop, findingHeadWidth, findingHeadHeight);
    }
}

void BatchQcTimeline::paintPlayhead (juce::Graphics& g, int width, int height) const
{
    if (height < playheadMinHeight)
        return;

    g.setColour (KestovarGUIPalette::brandPink);
    g.fillRect (xOfTime (playheadSeconds, seconds, width), 0, 1, height - rulerHeight);
}

void BatchQcTimeline::paintRuler (juce::Graphics& g, int width, int height) const
{
    const int intervals = rulerIntervals (width);
    const int waveBottom = height - rulerHeight;
    // Labels take the lowest 14 of the ruler's 18 pixels, which leaves 4 for the tick above them.
    const int labelTop = height - labelHeight;

    g.setColour (rulerInk);
    g.setFont (Theme::numeric (labelFontHeight));
    for (int i = 0; i <= intervals; ++i)
    {
        const int x = roundEven ((double) i * (width - 1) / intervals);
        g.fillRect (x, waveBottom, 1, labelTop - waveBottom);

        // Centres the label on its tick but keeps it inside the strip: at width 420 the last tick
        // is at 419, and its label starts at 378 instead of 398. A strip narrower than a label
        // starts it at 0.
        const int labelLeft = x < labelWidth / 2 ? 0 : std::min (x - labelWidth / 2, std::max (width, labelWidth) - labelWidth);
        const auto justification = i == 0           ? juce::Justification::centredLeft
                                   : i == intervals ? juce::Justification::centredRight
                                                    : juce::Justification::centred;
        g.drawText (rulerText (i, intervals, seconds), labelLeft, labelTop, labelWidth, labelHeight, justification, true);
    }
}
