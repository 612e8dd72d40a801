/*
 * Lets the pointer move the soloed band on the log frequency axis and writes the text shown when a
 * third-octave column is hovered. A press picks an edge or the whole band and records where the
 * band stood; each drag step computes the new edges from that record, and the release ends the
 * gesture. The edges are stored in the audition path, which the audio thread reads, and copied to
 * the processor's own fields. The tooltip half only reads the column layout and the third-octave
 * model.
 */
#include "gui/views/SpectralView.h"
#include "gui/views/SpectralViewConstants.h"

#include "gui/views/ThirdOctaveDisplay.h"

#include <cmath>
#include <cstdio>

namespace
{
    constexpr float axisLowHz = 20.0f;
    constexpr float axisHighHz = 20000.0f;
    // Reach on either side of a band edge, so each edge can be grabbed across a strip 14 pixels
    // wide.
    constexpr float edgeGrabPixels = 7.0f;
    // The high edge is kept at 1.05 times the low edge or more, for example 1050 Hz above a low
    // edge of 1000 Hz, except where the top of the axis leaves less room.
    constexpr float narrowestBandRatio = 1.05f;

    /** The position of `hz` on the 20 Hz to 20 kHz axis, 0..1. */
    double axisPosition (double hz)
    {
        // The axis spans a ratio of 20000 / 20 = 1000, hence the divisor. 200 Hz gives log 10 /
        // log 1000 = 1/3. Frequencies off the axis land on its ends, 0 or 1.
        return hz < axisLowHz ? 0.0 : std::log (std::min (hz, (double) axisHighHz) / axisLowHz) / std::log (1000.0);
    }

    // Inverse of axisPosition between 0 and 1: 1/3 gives 20 × 10 = 200 Hz. It does not limit `u`,
    // so callers do that first.
    double axisFrequency (double u) { return axisLowHz * std::pow (1000.0, u); }

    juce::String fixed (double value, int decimals)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    /** kHz with 3 decimals from 1 kHz, Hz with 2 decimals below 100 Hz, else with 1. */
    juce::String frequencyText (double hz)
    {
        // 1258.93 reads "1.259 kHz", 250 reads "250.0 Hz" and 31.62 reads "31.62 Hz".
        if (hz >= 1000.0)
            return fixed (hz / 1000.0, 3) + " kHz";
        return fixed (hz, hz < 100.0 ? 2 : 1) + " Hz";
    }

    // True for a single moment taken from a file. Such values come from a store with a limited
    // range, so the tooltip words silence and overflow differently and adds the frame time.
    bool fileMoment (const ThirdOctavePresentation::Model& model) { return model.fileSource && ! model.programme; }
}

//==============================================================================
bool SpectralView::plotContains (juce::Rectangle<float> area, juce::Point<float> position)
{
    // The left and top edges belong to the area, the right and bottom ones do not, so an empty
    // area contains no point.
    return position.x >= area.getX() && position.x < area.getRight() && position.y >= area.getY() && position.y < area.getBottom();
}

// Returns the index of the column under `x`, or -1 in a gap or outside the columns.
int SpectralView::thirdOctaveBandAt (float x) const
{
    for (int k = 0; k < thirdOctaveBandCount; ++k)
    {
        const auto& c = thirdOctaveColumns[(size_t) k];
        // A column without width is skipped. An `x` on the edge shared by two columns goes to the
        // right one; the last band has no right neighbour and takes its own right edge as well.
        if (c.leftX < c.rightX && c.leftX <= x && (x < c.rightX || (k == thirdOctaveBandCount - 1 && x == c.rightX)))
            return k;
    }
    return -1;
}

// Decides both the cursor shape and the drag mode, so what the cursor promises is what a press
// does. Without band solo, or outside the plot, there is nothing to grab.
SpectralView::BandDrag SpectralView::bandDragAt (juce::Point<float> position) const
{
    if (! processor.auditionPath.bandSolo.load() || ! plotContains (plotArea, position))
        return BandDrag::none;

    const auto xOf = [this] (float hz) { return plotArea.getX() + plotArea.getWidth() * (float) axisPosition (hz); };
    const float xLow = xOf (processor.auditionPath.bandLowHz.load());
    const float xHigh = xOf (processor.auditionPath.bandHighHz.load());

    // The low edge is tested first and wins where a narrow band puts both edges within reach. Both
    // edges come before the interior, otherwise their inner halves would drag the whole band.
    if (std::abs (position.x - xLow) <= edgeGrabPixels)
        return BandDrag::lowEdge;
    if (std::abs (position.x - xHigh) <= edgeGrabPixels)
        return BandDrag::highEdge;
    if (xLow < position.x && position.x < xHigh)
        return BandDrag::wholeBand;
    return BandDrag::none;
}

void SpectralView::mouseMove (const juce::MouseEvent& e)
{
    hoverPosition = e.position;
    hoverInPlot = plotContains (plotArea, e.position);
    setMouseCursor (bandDragAt (e.position) != BandDrag::none ? juce::MouseCursor::LeftRightResizeCursor
                                                               : juce::MouseCursor::CrosshairCursor);
    repaint();
}

void SpectralView::mouseExit (const juce::MouseEvent&)
{
    hoverInPlot = false;
    repaint();
}

void SpectralView::mouseDown (const juce::MouseEvent& e)
{
    // The platform counts only the right button as a popup click; ctrl is one here too.
    if ((e.mods.isPopupMenu() || e.mods.isCtrlDown()) && showLine)
    {
        openLineSpeedMenu();
        return;
    }

    // Fixed for the whole gesture: the pointer may cross the other edge or leave the plot without
    // changing what is being dragged.
    dragMode = bandDragAt (e.position);
    if (dragMode == BandDrag::none)
        return;

    // Drags are measured from these values, not from the previous step, so a band squeezed against
    // an axis end regains its width when the pointer comes back.
    dragStartLowHz = processor.auditionPath.bandLowHz.load();
    dragStartHighHz = processor.auditionPath.bandHighHz.load();
    dragStartPosition = juce::jlimit (0.0f, 1.0f, (e.position.x - plotArea.getX()) / std::max (plotArea.getWidth(), 1.0f));
}

void SpectralView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == BandDrag::none)
        return;

    // The pointer can be outside the plot during a drag, so its position is held to the axis. The
    // minimum width of 1 avoids a division by zero before the plot has a size.
    const double u = juce::jlimit (0.0, 1.0, (double) (e.position.x - plotArea.getX()) / std::max ((double) plotArea.getWidth(), 1.0));
    const double pointerHz = axisFrequency (u);

    double low = dragStartLowHz, high = dragStartHighHz;
    if (dragMode == BandDrag::lowEdge)
        low = pointerHz;
    else if (dragMode == BandDrag::highEdge)
        high = pointerHz;
    else
    {
        // Each edge moves by the same log distance and stops at the axis ends on its own.
        const double shift = u - dragStartPosition;
        // A shift of 0.1 multiplies by 1000^0.1, about 1.995, and turns 200 to 2000 Hz into about
        // 399 to 3991 Hz. With a shift of 0.5 the low edge reaches about 6325 Hz while the high
        // one stops at 20 kHz.
        low = axisFrequency (juce::jlimit (0.0, 1.0, axisPosition (dragStartLowHz) + shift));
        high = axisFrequency (juce::jlimit (0.0, 1.0, axisPosition (dragStartHighHz) + shift));
    }

    const float newLow = juce::jlimit (axisLowHz, axisHighHz, (float) low);
    float newHigh = juce::jlimit (axisLowHz, axisHighHz, (float) high);
    // The high edge always gives way. A low edge dragged to 5000 Hz past a high edge of 1000 Hz
    // pushes it to 5250 Hz, and a high edge dragged too far down stops at 1.05 times the low one.
    // At the axis top both edges can meet at 20 kHz.
    if (newHigh < narrowestBandRatio * newLow)
        newHigh = std::min (narrowestBandRatio * newLow, axisHighHz);

    // The audio thread glides to these each block; the edge that widens the band goes first
    // so that no block sees the low edge above the high one.
    auto& path = processor.auditionPath;
    // Moving 100 to 200 Hz up to 300 to 600 Hz stores 600 first, so a block in between sees 100 to
    // 600 and not 300 to 200. The default memory order keeps the two stores in this sequence for
    // the other thread.
    if (newLow < path.bandLowHz.load())
    {
        path.bandLowHz.store (newLow);
        path.bandHighHz.store (newHigh);
    }
    else
    {
        path.bandHighHz.store (newHigh);
        path.bandLowHz.store (newLow);
    }
    processor.auditionLowHz = newLow;
    processor.auditionHighHz = newHigh;

    // Runs after both copies hold the new edges, so a listener reads the finished band.
    if (onBandSoloChanged)
        onBandSoloChanged();
    repaint();
}

void SpectralView::mouseUp (const juce::MouseEvent&)
{
    dragMode = BandDrag::none;
}

//==============================================================================
juce::String SpectralView::getTooltip()
{
    if (! showThirdOctave)
        return {};

    // Rounded to nearest, halves to even: the default floating-point rounding mode.
    const auto mouse = getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition());
    // A null source component means screen coordinates, which is what the mouse source reports.
    return thirdOctaveTooltipAt ({ (int) std::nearbyint (mouse.x), (int) std::nearbyint (mouse.y) });
}

juce::String SpectralView::thirdOctaveTooltipAt (juce::Point<int> position) const
{
    using namespace ThirdOctavePresentation;

    if (! showThirdOctave)
        return {};

    const auto x = (float) position.x;
    if (! plotContains (thirdOctavePlotArea, position.toFloat()))
        return {};

    const int k = thirdOctaveBandAt (x);

    const auto& model = thirdOctaveModel;
    // Inside the plot but between columns there is no band to describe, so the text explains the
    // state of the display instead.
    if (k < 0)
        return ThirdOctaveDisplay::stateExplanation (model);

    const auto& column = thirdOctaveColumns[(size_t) k];
    const double nominal = ThirdOctaveDisplay::nominalCentreHz (k - SpectralViewConstants::oneKilohertzBand);
    juce::String text = nominal >= 1000.0 ? ThirdOctaveDisplay::trimmed (nominal / 1000.0, 2) + " kHz"
                                          : ThirdOctaveDisplay::trimmed (nominal, 1) + " Hz";
    text << " third-octave band\n";

    // The exact centre, beside the rounded nominal one in the heading. One band above 1 kHz it is
    // 1000 × 10^0.1 = 1258.93 Hz; ten bands below it is 100 Hz.
    const double centre = 1000.0 * std::pow (10.0, (k - SpectralViewConstants::oneKilohertzBand) / 10.0);
    const double lower = centre * SpectralViewConstants::lowerEdgeRatio, upper = centre * SpectralViewConstants::upperEdgeRatio;
    text << "Center " << frequencyText (centre) << juce::String::fromUTF8 (" \xc2\xb7 ") << "edges "
         << frequencyText (lower) << " to " << frequencyText (upper) << "\n";
    if (lower < axisLowHz || upper > axisHighHz)
        text << "The whole band is measured; its visible width is clipped by the shared 20 Hz to 20 kHz plot axis.\n";
    text << ThirdOctaveDisplay::contractLine (model) << "\n";

    const auto minus = juce::String::fromUTF8 ("\xe2\x88\x92");
    const auto infinity = juce::String::fromUTF8 ("\xe2\x88\x9e");
    switch (column.status)
    {
        case noValue:
            text << (model.hasValues ? juce::String ("Unavailable: this band has no trustworthy value.")
                                     : ThirdOctaveDisplay::stateExplanation (model));
            break;
        case value:
            text << fixed (column.levelDb, 2) << " dB";
            if (column.over)
                text << " -- above the visible range";
            else if (column.under)
                text << " -- below the display floor";
            break;
        case silence:
            text << "Silence (" << minus << infinity << " dB): the measured band power is exactly zero";
            if (fileMoment (model))
                text << ", or below the stored range (-327.66 dB)";
            text << ".";
            break;
        case absent:
        {
            const double kilohertz = model.sampleRate / 1000.0;
            // Within 0.05 of a whole number the rate loses its decimal: 48000 Hz reads "48", 44100
            // Hz reads "44.1".
            const auto rateText = std::abs (kilohertz - std::round (kilohertz)) <= 0.05 ? fixed (std::round (kilohertz), 0)
                                                                                         : fixed (kilohertz, 1);
            text << "Not measured at " << rateText << " kHz: this band's upper edge (" << frequencyText (upper)
                 << ") is at or above Nyquist (" << frequencyText (model.sampleRate / 2.0) << ").";
            break;
        }
        case overflow:
            text << (fileMoment (model) ? "Above the stored range (+" + infinity + "): beyond +327.66 dB."
                                        : "Above range (+" + infinity + " dB): the band power exceeds what can be represented.");
            break;
        default:
            break;
    }

    if (model.momentResolved && fileMoment (model))
        text << "\nFrame at " << fixed (model.momentSeconds, 3) << " s";
    // Values can be on display while the model is in some state other than ready; the explanation
    // is then added below them. Without values, the noValue case has already given it.
    if (model.hasValues && model.state != ready)
        text << "\n" << ThirdOctaveDisplay::stateExplanation (model);
    return text;
}
