#include "gui/kit/LoudnessModule.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Meters.h"
#include "gui/kit/Theme.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr float noLiveValue = -144.0f;

// Top row: the readouts' height and the INTEGRATED box's share of the width.
constexpr float topRowShare = 0.58f;
constexpr float topRowMaximum = 74.0f;
constexpr float threeBoxMinimumWidth = 300.0f; // narrower: no SHORT-TERM box
constexpr float integratedShareOfThree = 0.38f;
constexpr float integratedShareOfTwo = 0.5f;

// LRA row.
constexpr float lraGap = 4.0f;
constexpr float lraShare = 0.5f;
constexpr float lraMaximumWidth = 120.0f;
constexpr float lraRowHeight = 17.0f;
constexpr float lraTextHeight = 11.0f;
constexpr float noticeTextHeight = 9.0f;

// Distribution: shown only with this much height below the LRA row.
constexpr float distributionMinimumHeight = 30.0f;
constexpr float distributionGap = 4.0f;
constexpr float captionRowHeight = 12.0f;

// drawTimescale: the readout's height by weight, the ratio row, and the space kept free at
// the right of each box.
constexpr float primaryReadoutHeight = 48.0f;
constexpr float secondaryReadoutHeight = 40.0f;
constexpr float ratioRowHeight = 15.0f;
constexpr float ratioTextHeight = 10.5f;
constexpr float boxRightMargin = 10.0f;

const juce::String lufsUnit { "LUFS" };
} // namespace

LoudnessModule::LoudnessModule (QuillfenAudioProcessor& owner)
    : InstrumentModule ("LOUDNESS"), processor (owner)
{
    resetButton->setTooltip (resetTip);
}

LoudnessModule::~LoudnessModule() = default;

//==============================================================================
void LoudnessModule::sampleLive()
{
    const auto& analyzer = processor.liveAnalyzer;
    const auto& tracker = analyzer.loudness;

    // A value counts only when no full reset was pending before or after it was read: a
    // reset in between leaves the idle value.
    auto whileValid = [&analyzer] (auto read, float idle = noLiveValue)
    {
        if (! analyzer.metersAreValid())
            return idle;
        const float value = read();
        return analyzer.metersAreValid() ? value : idle;
    };

    integratedLufs = analyzer.getIntegratedLufs();
    momentaryLufs = whileValid ([&] { return tracker.getMomentaryLufs(); });
    shortTermLufs = whileValid ([&] { return tracker.getShortTermLufs(); });

    // PLR: the session's true peak over the integrated loudness shown.
    plrDb = noLiveValue;
    if (integratedLufs > noLiveValue && analyzer.sessionWindowIsValid())
    {
        const auto session = analyzer.sessionWindow.snapshot (analyzer.getSampleRate());
        if (session.truePeakValid && session.truePeakDbtp > noLiveValue)
            plrDb = session.truePeakDbtp - integratedLufs;
    }

    auto ratioTo = [&] (float loudness, const std::atomic<float>& truePeak)
    {
        if (loudness <= noLiveValue)
            return noLiveValue;
        const float peak = whileValid ([&] { return truePeak.load (std::memory_order_relaxed); });
        return peak > noLiveValue ? peak - loudness : noLiveValue;
    };
    pmrDb = ratioTo (momentaryLufs, analyzer.truePeakMax400msDb);
    psrDb = ratioTo (shortTermLufs, analyzer.truePeakMax3sDb);

    loudnessRangeLu = whileValid ([&] { return tracker.getLoudnessRangeDb(); }, 0.0f);
    windowComplete = tracker.isCapacityReached();

    distribution.copyFrom (processor.histograms.loudness);
}

void LoudnessModule::sampleFile()
{
    const FileSession* session = processor.fileSessionAt (processor.currentSession);
    windowComplete = false;
    pmrDb = noFileValue;

    if (session == nullptr || ! session->isAnalysed())
    {
        integratedLufs = momentaryLufs = shortTermLufs = noFileValue;
        plrDb = psrDb = loudnessRangeLu = noFileValue;
        distribution.clear();
        return;
    }

    const auto& analysis = session->analysis;
    integratedLufs = analysis.result.integratedLufs;
    loudnessRangeLu = analysis.result.loudnessRange;
    plrDb = analysis.result.plrDb;
    psrDb = analysis.result.psrDb;

    const auto& cache = analysis.cursorCache;
    if (cache.frames.empty())
    {
        momentaryLufs = shortTermLufs = noFileValue;
    }
    else
    {
        const auto& frame = cache.frames[cache.indexFor (session->cursorSeconds)];
        momentaryLufs = frame.momentaryLufs;
        shortTermLufs = frame.shortTermLufs;
    }

    distribution.copyFrom (analysis.histograms.loudness);
}

void LoudnessModule::onModuleReset()
{
    if (! sourceIsFile)
        onLiveSessionReset();
}

void LoudnessModule::onLiveSessionReset()
{
    processor.histograms.loudness.reset();
}

//==============================================================================
juce::String LoudnessModule::loudnessRangeText() const
{
    return Readout::valueText (loudnessRangeLu) + " LU";
}

juce::String LoudnessModule::distributionCaption() const
{
    return "SHORT-TERM DISTRIBUTION" + juce::String::fromUTF8 (" \u00b7 ") + "10 MIN";
}

juce::String LoudnessModule::medianText() const
{
    return std::isfinite (distribution.median) ? "MED " + juce::String (distribution.median, 1) : juce::String();
}

juce::String LoudnessModule::axisLowText() const
{
    return juce::String (distribution.rangeLow);
}

juce::String LoudnessModule::axisHighText() const
{
    return juce::String (distribution.rangeHigh) + " LUFS";
}

//==============================================================================
void LoudnessModule::drawTimescale (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& timescaleTitle,
                                    float valueLufs, const juce::String& ratioLabel, float ratioDb,
                                    Readout::Weight weight) const
{
    const float width = juce::jmax (0.0f, r.getWidth() - boxRightMargin);
    const float readoutHeight = juce::jmin (r.getHeight(), weight == Readout::Weight::primary ? primaryReadoutHeight
                                                                                              : secondaryReadoutHeight);

    Readout::draw (g, { r.getX(), r.getY(), width, readoutHeight }, timescaleTitle, Readout::valueText (valueLufs),
                   lufsUnit, weight, KestovarGUIPalette::textPrimary);
    Readout::row (g, { r.getX(), r.getY() + readoutHeight, width, juce::jmin (r.getHeight() - readoutHeight, ratioRowHeight) },
                  ratioLabel, Readout::valueText (ratioDb), Readout::captionColour, ratioTextHeight);
}

void LoudnessModule::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const float x = content.getX();
    const float y = content.getY();
    const float w = content.getWidth();
    const float h = content.getHeight();

    // Top row: INTEGRATED, then MOMENTARY and SHORT-TERM sharing the rest (MOMENTARY alone
    // when narrow).
    const float topRow = juce::jmin (h, topRowShare * h, topRowMaximum);
    const bool threeBoxes = w >= threeBoxMinimumWidth;
    const float integratedWidth = w * (threeBoxes ? integratedShareOfThree : integratedShareOfTwo);

    const juce::Rectangle<float> integratedBox { x, y, integratedWidth, topRow };
    tipZones.add (integratedBox, integratedTip);
    drawTimescale (g, integratedBox, "INTEGRATED", integratedLufs, "PLR", plrDb, Readout::Weight::primary);

    const float rest = w - integratedWidth;
    const float momentaryWidth = threeBoxes ? rest / 2.0f : rest;
    const juce::Rectangle<float> momentaryBox { x + integratedWidth, y, momentaryWidth, topRow };
    tipZones.add (momentaryBox, momentaryTip);
    drawTimescale (g, momentaryBox, "MOMENTARY", momentaryLufs, "PMR", pmrDb, Readout::Weight::secondary);

    if (threeBoxes)
    {
        const juce::Rectangle<float> shortTermBox { momentaryBox.getRight(), y, rest - momentaryWidth, topRow };
        tipZones.add (shortTermBox, shortTermTip);
        drawTimescale (g, shortTermBox, "SHORT-TERM", shortTermLufs, "PSR", psrDb, Readout::Weight::secondary);
    }

    // LRA row, with the full-store notice to its right.
    const float gapAboveLra = juce::jmin (lraGap, h - topRow);
    const float lraY = y + topRow + gapAboveLra;
    const float lraWidth = juce::jmin (w, lraShare * w, lraMaximumWidth);
    const float lraHeight = juce::jmin (h - topRow - gapAboveLra, lraRowHeight);

    const juce::Rectangle<float> lraArea { x, lraY, lraWidth, lraHeight };
    tipZones.add (lraArea, loudnessRangeTip);
    Readout::row (g, lraArea, "LRA", loudnessRangeText(), KestovarGUIPalette::textPrimary, lraTextHeight);

    if (windowComplete)
    {
        const juce::Rectangle<float> noticeArea { x + lraWidth, lraY, w - lraWidth, lraHeight };
        tipZones.add (noticeArea, windowCompleteTip);
        g.setFont (Theme::label (noticeTextHeight));
        g.setColour (windowCompleteColour);
        g.drawText (windowCompleteText, noticeArea, juce::Justification::centredRight, false);
    }

    // Distribution: caption row and chart, when there is room for them.
    const float belowLra = h - topRow - gapAboveLra - lraHeight;
    if (belowLra < distributionMinimumHeight)
        return;

    const float gapAboveCaption = juce::jmin (belowLra, distributionGap);
    const float captionHeight = juce::jmin (belowLra - gapAboveCaption, captionRowHeight);
    const juce::Rectangle<float> captionRow { x, lraY + lraHeight + gapAboveCaption, w, captionHeight };
    tipZones.add (captionRow, captionTip);
    ModuleDistribution::drawCaption (g, captionRow, distributionCaption());

    const juce::Rectangle<float> chart { x, captionRow.getBottom(), w, belowLra - gapAboveCaption - captionHeight };
    tipZones.add (chart, chartTip);
    const auto inner = distribution.drawChart (g, chart, axisLowText(), axisHighText());

    if (const auto median = medianText(); median.isNotEmpty())
    {
        g.setFont (Theme::numeric (ModuleDistribution::axisLabelHeight));
        g.setColour (Meters::markerColour);
        g.drawText (median, inner, juce::Justification::topRight, false);
    }
}
