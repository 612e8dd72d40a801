#include "gui/views/SpectralView.h"
#include "gui/views/SpectralViewConstants.h"

#include "gui/kit/KestovarGUIPalette.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The frequency axis: 20 Hz to 20 kHz, logarithmic.
    constexpr double lowestHz = 20.0;
    constexpr double axisRatio = 1000.0;
    /** A column's peak never reads below this. */
    constexpr float columnFloorDb = -200.0f;

    // Smoothing: nine taps weighted 1 − 0.2 |k|, which sum to 5.
    constexpr int smoothingReach = 4;
    constexpr float smoothingTapFall = 0.2f;
    constexpr float smoothingWeightSum = 5.0f;

    // Ballistics per paint, rise and fall, for each line response.
    struct Coefficients { float rise, fall; };
    constexpr Coefficients fastResponse { 1.0f, 1.0f };
    constexpr Coefficients balancedResponse { 0.55f, 0.14f };
    constexpr Coefficients smoothResponse { 0.28f, 0.07f };
    constexpr int fastLineResponse = 0;

    /** A held peak glides down to the curve over this many refreshes (about 1.5 s). */
    constexpr float holdGlideRefreshes = 45.0f;

    /** The curve has a point every third column. */
    constexpr int pointStride = 3;

    // Colours: over the spectrogram accent blue and the primary text colour, else light blue.
    const juce::Colour lightBlue { 0xff85beff };
    constexpr float fillAlphaOverSpectrogram = 0.10f;
    constexpr float fillAlphaAlone = 0.06f;
    constexpr float holdAlpha = 0.3036f;
    constexpr float curveAlpha = 0.92f;
    constexpr float holdThickness = 1.0f;
    constexpr float curveThickness = 1.2f;

    double frequencyAt (double t) { return lowestHz * std::pow (axisRatio, t); }

    /** The ballistics the drawn curve moves by. The live spectrum already averages by the
        chosen speed, so live LINE always moves at the balanced rate; a file's single answer
        moves at the chosen one. */
    Coefficients displayCoefficients (bool showingFile, int lineResponse)
    {
        const int response = showingFile ? lineResponse : 1;
        return response == fastLineResponse ? fastResponse : response == SpectralViewConstants::smoothLineResponse ? smoothResponse : balancedResponse;
    }

    /** One paint's step of a drawn column toward its target. */
    float stepToward (float shown, float target, Coefficients c)
    {
        return shown + (target - shown) * (shown < target ? c.rise : c.fall);
    }

    /** `colour` at alpha `f`: f × 255 rounded, 0 at or below 0 and 255 at or above 1. */
    juce::Colour withAlphaShare (juce::Colour colour, float f)
    {
        const int alpha = f <= 0.0f ? 0 : f >= 1.0f ? 255 : juce::roundToInt (f * 255.0f);
        return colour.withAlpha ((juce::uint8) alpha);
    }

    /** A Catmull-Rom spline through `points` as cubic segments, appended to `path`; the
        first point starts a sub-path unless `continuing`. */
    void addSmoothPath (juce::Path& path, const std::vector<juce::Point<float>>& points, bool continuing)
    {
        const int last = (int) points.size() - 1;
        if (! continuing)
            path.startNewSubPath (points.front());
        for (int j = 0; j < last; ++j)
        {
            const auto& before = points[(size_t) std::max (j - 1, 0)];
            const auto& from = points[(size_t) j];
            const auto& to = points[(size_t) j + 1];
            const auto& after = points[(size_t) std::min (j + 2, last)];
            path.cubicTo (from + (to - before) / 6.0f, to - (after - from) / 6.0f, to);
        }
    }
}

//==============================================================================
void SpectralView::computeLineColumns (int columns)
{
    auto& values = plotCache.lineColumns;
    values.resize ((size_t) columns);
    const int bins = lineBins;
    const double width = binHz;

    for (int i = 0; i < columns; ++i)
    {
        const double t0 = std::min ((double) i / columns, 1.0);
        const double t1 = std::min ((double) (i + 1) / columns, 1.0);
        const auto b0 = (int) (frequencyAt (t0) / width);
        const auto b1 = (int) (frequencyAt (t1) / width);

        // Bin 0 holds DC and is never drawn.
        const int lo = b0 <= 0 ? 1 : std::min (b0, bins - 1);
        const int hi = lo > b1 ? lo : std::min (b1, bins - 1);

        float value;
        if (hi > lo)
        {
            // A column above a few hundred hertz spans several bins: it shows their peak.
            value = columnFloorDb;
            for (int k = lo; k <= hi; ++k)
                value = std::max (value, lineDb[(size_t) k]);
        }
        else
        {
            // Several columns share a bin: interpolate toward the neighbour on the side of
            // the column's centre frequency.
            const double centreHz = frequencyAt (std::clamp ((t0 + t1) / 2.0, 0.0, 1.0));
            const double binCentreHz = lo * width;
            int neighbour = centreHz < binCentreHz ? lo - 1 : lo + 1;
            neighbour = neighbour <= 0 ? 1 : std::min (neighbour, bins - 1);
            const double distance = neighbour * width - binCentreHz;
            const double u = std::abs (distance) < 1.0e-6 ? 0.0 : std::clamp ((centreHz - binCentreHz) / distance, 0.0, 1.0);
            value = (float) ((1.0 - u) * lineDb[(size_t) lo] + u * lineDb[(size_t) neighbour]);
        }
        values[(size_t) i] = value;
    }
}

void SpectralView::smoothLineColumns()
{
    const auto& columns = plotCache.lineColumns;
    auto& target = plotCache.lineTarget;
    const int n = (int) columns.size();
    target.resize ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int k = -smoothingReach; k <= smoothingReach; ++k)
            sum += (1.0f - smoothingTapFall * (float) std::abs (k)) * columns[(size_t) std::clamp (i + k, 0, n - 1)];
        target[(size_t) i] = sum / smoothingWeightSum;
    }
}

void SpectralView::stepLineDisplay (int columns)
{
    auto& cache = plotCache;
    const PlotCache::DisplayKey key { columns, lineBins, binHz, showingFile, processor.currentSession };
    if ((int) cache.lineDisplay.size() != columns || cache.lineDisplayKey != key)
    {
        cache.lineDisplay = cache.lineTarget;
        cache.lineDisplayKey = key;
        return;
    }

    const auto c = displayCoefficients (showingFile, processor.liveSpectrum.lineResponse.load());
    for (size_t i = 0; i < (size_t) columns; ++i)
        cache.lineDisplay[i] = stepToward (cache.lineDisplay[i], cache.lineTarget[i], c);
}

void SpectralView::stepLineHold (int columns)
{
    auto& cache = plotCache;
    std::uint64_t analysisId = 0;
    if (showingFile)
        if (const auto* session = processor.fileSessionAt (processor.currentSession))
            analysisId = session->analysis.publication().analysisId;

    const PlotCache::HoldKey key { lineBins, binHz, showingFile, processor.currentSession, analysisId };
    if ((int) cache.lineHold.size() != columns || cache.lineHoldKey != key)
    {
        cache.lineHold = cache.lineDisplay;
        cache.lineHoldCountdown.assign ((size_t) columns, 0.0f);
        cache.lineHoldKey = key;
        cache.lineHoldRefreshCount = refreshCount;
        return;
    }

    // The hold moves with the refreshes, not with the paints between them.
    if (cache.lineHoldRefreshCount == refreshCount)
        return;
    cache.lineHoldRefreshCount = refreshCount;

    for (size_t i = 0; i < (size_t) columns; ++i)
    {
        const float shown = cache.lineDisplay[i];
        auto& held = cache.lineHold[i];
        auto& countdown = cache.lineHoldCountdown[i];
        if (shown >= held)
        {
            held = shown;
            countdown = 0.0f;
            continue;
        }

        // A linear glide: each step covers an equal share of what is left.
        if (countdown <= 0.0f)
            countdown = holdGlideRefreshes;
        held += (shown - held) / countdown;
        countdown -= 1.0f;
        if (countdown <= 0.0f || shown >= held)
        {
            held = shown;
            countdown = 0.0f;
        }
    }
}

bool SpectralView::lineAtRest() const
{
    const auto& cache = plotCache;
    const size_t columns = cache.lineDisplay.size();
    if (cache.lineTarget.size() != columns || cache.lineHold.size() != columns || cache.lineHoldCountdown.size() != columns)
        return false;

    // A NaN never equals itself: a curve holding one counts as moving.
    const auto c = displayCoefficients (showingFile, processor.liveSpectrum.lineResponse.load());
    for (size_t i = 0; i < columns; ++i)
    {
        const float shown = cache.lineDisplay[i];
        if (stepToward (shown, cache.lineTarget[i], c) != shown || cache.lineHold[i] != shown
            || cache.lineHoldCountdown[i] != 0.0f)
            return false;
    }
    return true;
}

void SpectralView::collectLinePoints (const std::vector<float>& values, juce::Rectangle<float> plot)
{
    linePoints.clear();
    const int n = (int) values.size();
    for (int i = 0; i < n; i += pointStride)
        linePoints.push_back ({ plot.getX() + (float) i, levelY (values[(size_t) i], plot) });
    if (! linePoints.empty() && linePoints.back().x < plot.getRight())
        linePoints.push_back ({ plot.getRight(), levelY (values.back(), plot) });
}

//==============================================================================
void SpectralView::drawLineForeground (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const float opacity = foregroundOpacity();
    // One bin cannot make a curve (and bin 0 is never drawn).
    if (lineBins <= 1 || ! (binHz > 0.0))
        return;

    const int columns = std::max (2, (int) plot.getWidth());
    computeLineColumns (columns);
    smoothLineColumns();
    stepLineDisplay (columns);
    stepLineHold (columns);
    lineSettled = lineAtRest();

    const juce::Colour fillBase = spectrogramShown ? KestovarGUIPalette::accent : lightBlue;
    const juce::Colour strokeBase = spectrogramShown ? KestovarGUIPalette::textPrimary : lightBlue;
    const juce::PathStrokeType curveStroke (curveThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    collectLinePoints (plotCache.lineDisplay, plot);
    lineCurvePath.clear();
    addSmoothPath (lineCurvePath, linePoints, false);

    lineFillPath.clear();
    lineFillPath.startNewSubPath (linePoints.front().x, plot.getBottom());
    lineFillPath.lineTo (linePoints.front());
    addSmoothPath (lineFillPath, linePoints, true);
    lineFillPath.lineTo (plot.getRight(), plot.getBottom());
    lineFillPath.closeSubPath();
    g.setColour (withAlphaShare (fillBase, (spectrogramShown ? fillAlphaOverSpectrogram : fillAlphaAlone) * opacity));
    g.fillPath (lineFillPath);

    if (plotCache.lineHold.size() >= 2)
    {
        collectLinePoints (plotCache.lineHold, plot);
        if (linePoints.size() >= 2)
        {
            lineHoldPath.clear();
            addSmoothPath (lineHoldPath, linePoints, false);
            g.setColour (withAlphaShare (strokeBase, holdAlpha * opacity));
            g.strokePath (lineHoldPath, juce::PathStrokeType (holdThickness, juce::PathStrokeType::curved,
                                                              juce::PathStrokeType::rounded));
        }
    }

    g.setColour (withAlphaShare (strokeBase, curveAlpha * opacity));
    g.strokePath (lineCurvePath, curveStroke);
}
