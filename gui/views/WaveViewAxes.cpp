#include "gui/views/WaveView.h"

#include "gui/kit/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace
{
    constexpr float scaleFontHeight = 8.5f;

    // Amplitude labels: right-aligned in a box 10 high, centred on the label's position but
    // kept inside its lane.
    constexpr float timeScaleLabelHeight = 10.0f;

    // Time axis: one interval per 110 px, 3 to 10 of them; ticks 3 px long; labels centred
    // in a 52 × 10 box 2 px below the axis top, kept inside the axis.
    constexpr double pixelsPerInterval = 110.0;
    constexpr double fewestIntervals = 3.0;
    constexpr double mostIntervals = 10.0;
    constexpr std::array<double, 12> timeSteps { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0 };
    constexpr double fallbackTimeStep = 3600.0;
    constexpr double smallestAxisSpan = 1.0e-6;
    constexpr double endTolerance = 1.0e-6;
    /** Without `toRightEdge`, a tick closer than this to the right edge ends the axis. */
    constexpr float rightEdgeClearance = 6.0f;
    constexpr float tickLength = 3.0f;
    constexpr float tickThickness = 1.0f;
    constexpr float timeLabelWidth = 52.0f;
    constexpr float timeLabelHeight = 10.0f;
    constexpr float timeLabelDrop = 2.0f;
    /** Far more ticks than any axis of a real programme has (an hour a tick); it bounds the
        work for a corrupt span. */
    constexpr int mostTicks = 4096;

    constexpr double decimalTextBelow = 10.0;
    constexpr double secondsTextBelow = 60.0;
    constexpr std::int64_t secondsPerMinute = 60;
    constexpr std::int64_t secondsPerHour = 3600;

    /** The positions of a lane's labels, as fractions of its half height above the centre,
        and their texts, top first. */
    struct LabelMark
    {
        const char* text;
        float aboveCentre;
    };
    constexpr std::array<LabelMark, WaveView::scaleLabelsPerLane> linearMarks { { { "1.0", 1.0f }, { "0.5", 0.5f }, { "0", 0.0f } } };
    constexpr std::array<LabelMark, WaveView::scaleLabelsPerLane> decibelMarks { { { "0", 1.0f }, { "-6", 5.0f / 6.0f }, { "-18", 0.5f } } };
}

//==============================================================================
WaveView::ScaleLabel WaveView::amplitudeLabel (juce::Rectangle<float> scaleArea, juce::Rectangle<float> plot, int lane,
                                               int index) const
{
    const auto lanes = lanesOf (plot);
    const auto& area = lane == 0 ? lanes.left : lanes.right;
    const auto& marks = scaleBar.selectedIndex == decibels ? decibelMarks : linearMarks;
    const auto& mark = marks[(size_t) juce::jlimit (0, scaleLabelsPerLane - 1, index)];

    const float half = area.getHeight() / 2.0f;
    // The top label sits at the lane top exactly; the others are measured from the centre.
    const float position = index == 0 ? area.getY() : area.getCentreY() - half * mark.aboveCentre;

    float top = position - timeScaleLabelHeight / 2.0f;
    if (top < area.getY())
        top = area.getY();
    else
        top = std::min (top, area.getBottom() - timeScaleLabelHeight);

    return { mark.text, { (int) scaleArea.getX(), (int) top, (int) scaleArea.getWidth(), (int) timeScaleLabelHeight } };
}

void WaveView::drawAmplitudeScale (juce::Graphics& g, juce::Rectangle<float> scaleArea, juce::Rectangle<float> plot) const
{
    g.setFont (Theme::numeric (scaleFontHeight));
    g.setColour (scaleLabelColour);
    for (int lane = 0; lane < 2; ++lane)
        for (int index = 0; index < scaleLabelsPerLane; ++index)
        {
            const auto label = amplitudeLabel (scaleArea, plot, lane, index);
            g.drawText (label.text, label.box, juce::Justification::centredRight, true);
        }
}

//==============================================================================
double WaveView::timeAxisStep (float width, double spanSeconds)
{
    const double intervals = juce::jlimit (fewestIntervals, mostIntervals, (double) width / pixelsPerInterval);
    for (const double step : timeSteps)
        if (spanSeconds / step <= intervals)
            return step;
    return fallbackTimeStep;
}

WaveView::TimeTick WaveView::timeAxisTick (juce::Rectangle<float> area, double start, double end, int index)
{
    const double span = std::max (end - start, smallestAxisSpan);
    const double step = timeAxisStep (area.getWidth(), span);

    // Whole multiples of whole-second steps: adding the steps one by one gives these very
    // values.
    TimeTick tick;
    tick.seconds = std::ceil (start / step) * step + (double) index * step;
    tick.x = (float) ((double) area.getX() + (double) area.getWidth() * (tick.seconds - start) / span);

    float left = std::max (tick.x - timeLabelWidth / 2.0f, area.getX());
    left = std::min (left, area.getRight() - timeLabelWidth);
    tick.labelBox = { (int) left, (int) (area.getY() + timeLabelDrop), (int) timeLabelWidth, (int) timeLabelHeight };
    return tick;
}

int WaveView::timeAxisTickCount (juce::Rectangle<float> area, double start, double end, bool toRightEdge)
{
    // A span that is not finite has no ticks to count (and would never end).
    if (! std::isfinite (start) || ! std::isfinite (end))
        return 0;

    int count = 0;
    for (; count < mostTicks; ++count)
    {
        const auto tick = timeAxisTick (area, start, end, count);
        if (! (tick.seconds <= end + endTolerance))
            break;
        if (! toRightEdge && tick.x > area.getRight() - rightEdgeClearance)
            break;
    }
    return count;
}

void WaveView::drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> area, double start, double end,
                             bool toRightEdge) const
{
    g.setFont (Theme::numeric (scaleFontHeight));
    const int count = timeAxisTickCount (area, start, end, toRightEdge);
    for (int index = 0; index < count; ++index)
    {
        const auto tick = timeAxisTick (area, start, end, index);
        g.setColour (timeTickColour);
        g.drawLine (tick.x, area.getY(), tick.x, area.getY() + tickLength, tickThickness);
        g.setColour (scaleLabelColour);
        g.drawText (formatDuration (tick.seconds), tick.labelBox, juce::Justification::centred, true);
    }
}

//==============================================================================
juce::String WaveView::formatDuration (double seconds)
{
    if (! std::isfinite (seconds))
        seconds = 0.0;

    if (seconds < decimalTextBelow)
        return juce::String (seconds, 1) + "s";

    if (seconds < secondsTextBelow)
        return juce::String ((int) std::nearbyint (seconds)) + "s";   // the default rounding: halves to even

    // Far beyond any programme length; keeps the conversion defined.
    const auto s = (std::int64_t) std::floor (std::min (seconds, 1.0e15));
    if (s < secondsPerHour)
        return juce::String::formatted ("%d:%02d", (int) (s / secondsPerMinute), (int) (s % secondsPerMinute));

    return juce::String ((juce::int64) (s / secondsPerHour))
           + juce::String::formatted (":%02d:%02d", (int) ((s / secondsPerMinute) % secondsPerMinute),
                                      (int) (s % secondsPerMinute));
}
