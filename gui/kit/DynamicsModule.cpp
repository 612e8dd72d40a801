/*
 * Copies crest-factor and true-peak readings from the live analyzer or the current file session,
 * then draws and compares only those copies. sampleLive() or sampleFile() fills the members,
 * shown() turns them into texts and a chart picture, and both paintContent() and
 * repaintChangedContent() work from that result. Both also take their rectangles from layoutOf(),
 * so what is invalidated and what is drawn agree. The live range is accumulated here from
 * successive samples, while the file's range comes ready from its analysis.
 */
#include "gui/kit/DynamicsModule.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Readout.h"
#include "gui/kit/RowLayout.h"
#include "gui/kit/ShownRegion.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// Rows from the top of the content, each at most this tall.
constexpr float crestFactorRowHeight = 48.0f;
constexpr float gapBelowCrestFactor = 4.0f;
constexpr float crestRangeRowHeight = 15.0f;
constexpr float crestRangeTextHeight = 10.0f;
constexpr float truePeakRowHeight = 15.0f;
constexpr float truePeakTextHeight = 10.5f;
constexpr float gapAboveDistribution = 5.0f;

// NaN marks an end with no value yet; it is tested with std::isfinite, because a comparison
// against NaN is false and would never let a first value in.
constexpr std::array<float, 2> noRange { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
} // namespace

DynamicsModule::DynamicsModule (QuillfenAudioProcessor& owner)
    : InstrumentModule ("DYNAMICS"), processor (owner)
{
    resetButton->setTooltip (resetTip);
}

DynamicsModule::~DynamicsModule() = default;

//==============================================================================
void DynamicsModule::sampleLive()
{
    const auto& analyzer = processor.liveAnalyzer;

    // A value counts only when no full reset was pending before or after it was read.
    auto whileValid = [&analyzer] (const std::atomic<float>& published)
    {
        if (! analyzer.metersAreValid())
            return noLiveValue;
        const float value = published.load (std::memory_order_relaxed);
        return analyzer.metersAreValid() ? value : noLiveValue;
    };

    crestDb = whileValid (analyzer.crestFactorDb);
    truePeak3sDb = whileValid (analyzer.truePeakMax3sDb);

    // Readings without a value are kept out of the range, otherwise the placeholder would become
    // its lowest end.
    if (Readout::hasValue (crestDb))
    {
        // References into `liveCrestRange`, so the assignments update it in place. From an empty
        // range, 9.3 sets both ends; a following 7.1 lowers only the first, giving 7.1 / 9.3.
        auto& [lowest, highest] = liveCrestRange;
        if (! std::isfinite (lowest) || crestDb < lowest)
            lowest = crestDb;
        if (! std::isfinite (highest) || crestDb > highest)
            highest = crestDb;
    }

    distribution.copyFrom (processor.histograms.crest);
}

void DynamicsModule::sampleFile()
{
    const FileSession* session = processor.fileSessionAt (processor.currentSession);
    truePeak3sDb = noFileValue; // a file shows no TP 3s

    // Without an analysed session each shown value is emptied, so nothing from an earlier file or
    // from live input stays on the panel.
    if (session == nullptr || ! session->isAnalysed())
    {
        crestDb = noFileValue;
        fileCrestRange = noRange;
        distribution.clear();
        return;
    }

    const auto& analysis = session->analysis;
    const auto& cache = analysis.cursorCache;
    // With cached frames the crest factor follows the session's cursor; with none it is the result
    // for the whole file. The range and the histogram below describe the whole file wherever the
    // cursor is.
    crestDb = cache.frames.empty() ? analysis.result.crestDb
                                   : cache.frames[cache.indexFor (session->cursorSeconds)].crestDb;
    fileCrestRange = analysis.result.crestRange;
    distribution.copyFrom (analysis.histograms.crest);
}

void DynamicsModule::onModuleReset()
{
    // While a file is shown, the live range and histogram are left as they are.
    if (! sourceIsFile)
        onLiveSessionReset();
}

void DynamicsModule::onLiveSessionReset()
{
    liveCrestRange = noRange;
    // Resets the processor's histogram, not the copy in `distribution`; the panel's chart follows
    // when sampleLive() next copies it.
    processor.histograms.crest.reset();
}

//==============================================================================
juce::String DynamicsModule::crestRangeText() const
{
    // Only a NaN end has no value: the file's range holds positive crest factors only.
    auto endText = [] (float end) { return std::isfinite (end) ? juce::String (end, 1) : juce::String::fromUTF8 ("\u2013"); };
    const auto& range = shownCrestRange();
    return endText (range[0]) + " / " + endText (range[1]);
}

juce::String DynamicsModule::distributionCaption() const
{
    return "DISTRIBUTION" + juce::String::fromUTF8 (" \u00b7 ") + "10 MIN";
}

juce::String DynamicsModule::axisLowText() const
{
    // Axis ends are shown as whole numbers, so a range end of 29.6 reads 30.
    return juce::String (juce::roundToInt (distribution.rangeLow));
}

juce::String DynamicsModule::axisHighText() const
{
    return juce::String (juce::roundToInt (distribution.rangeHigh)) + " dB";
}

//==============================================================================
DynamicsModule::Layout DynamicsModule::layoutOf (juce::Rectangle<float> content)
{
    Layout layout;
    auto rest = content;
    layout.crestFactor = takeRow (rest, crestFactorRowHeight);
    takeRow (rest, gapBelowCrestFactor);
    layout.crestRange = takeRow (rest, crestRangeRowHeight);
    layout.truePeak = takeRow (rest, truePeakRowHeight);

    // Tested before the gap is taken. At full height the rows above use 48 + 4 + 15 + 15 = 82, so
    // the chart needs content at least 126 high and 190 wide. At exactly 126, the gap leaves 39
    // for caption and chart together.
    layout.hasDistribution = content.getWidth() >= distributionMinimumWidth && rest.getHeight() >= distributionMinimumHeight;
    if (layout.hasDistribution)
    {
        takeRow (rest, gapAboveDistribution);
        layout.caption = takeRow (rest, ModuleDistribution::captionRowHeight);
        layout.chart = rest;
    }
    return layout;
}

DynamicsModule::Shown DynamicsModule::shown() const
{
    // Texts are built in one place, so a change is judged on the rounded text that is drawn: a
    // crest factor that moves without changing its text causes no repaint of its readout.
    return { Readout::valueText (crestDb), crestRangeText(), Readout::valueText (truePeak3sDb), distribution.picture() };
}

void DynamicsModule::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const float x = content.getX();
    const float w = content.getWidth();
    const auto layout = layoutOf (content);
    const auto now = shown();

    // Like every part, the captions are drawn only where this paint's region reaches them.
    if (g.clipRegionIntersects (Readout::captionBounds (layout.crestFactor, Readout::Weight::primary)))
        Readout::drawCaption (g, layout.crestFactor, "CREST FACTOR", Readout::Weight::primary);
    if (layout.hasDistribution && g.clipRegionIntersects (pixelsAround (layout.caption)))
        ModuleDistribution::drawCaption (g, layout.caption, distributionCaption());

    // Each zone keeps its row's full height even when the row itself is cut short.
    tipZones.add ({ x, layout.crestFactor.getY(), w, crestFactorRowHeight }, crestFactorTip);
    if (g.clipRegionIntersects (crestFactorPixels (layout, now)))
        Readout::drawValue (g, layout.crestFactor, now.crestFactor, "dB", Readout::Weight::primary, KestovarGUIPalette::textPrimary);

    tipZones.add ({ x, layout.crestRange.getY(), w, crestRangeRowHeight }, sourceIsFile ? fileCrestRangeTip : liveCrestRangeTip);
    if (g.clipRegionIntersects (pixelsAround (layout.crestRange)))
        Readout::row (g, layout.crestRange, "CREST RANGE", now.crestRange, Readout::captionColour, crestRangeTextHeight);

    tipZones.add ({ x, layout.truePeak.getY(), w, truePeakRowHeight }, truePeakTip);
    if (g.clipRegionIntersects (pixelsAround (layout.truePeak)))
        Readout::row (g, layout.truePeak, "TP 3s", now.truePeak3s, Readout::captionColour, truePeakTextHeight);

    if (! layout.hasDistribution)
        return;

    tipZones.add (layout.caption, captionTip);
    tipZones.add (layout.chart, chartTip);
    if (g.clipRegionIntersects (pixelsAround (layout.chart)))
        distribution.drawChart (g, layout.chart, axisLowText(), axisHighText());
}

juce::Rectangle<int> DynamicsModule::crestFactorPixels (const Layout& layout, const Shown& now)
{
    // The area depends on the value's text as well as the row. Painting tests the clip against
    // this same rectangle that repaintChangedContent() passes on, so the two must keep sharing it.
    return Readout::valueBounds (layout.crestFactor, now.crestFactor, "dB", Readout::Weight::primary);
}

bool DynamicsModule::repaintChangedContent()
{
    const auto layout = layoutOf (contentArea());
    const auto now = shown();
    bool asked = false;
    // `|=` evaluates its right side even when `asked` is already true. With a short-circuiting
    // `||`, the first changed region would keep the later ones from being compared and repainted.
    asked |= crestFactorRegion.repaintIfChanged (*this, now.crestFactor, crestFactorPixels (layout, now));
    asked |= crestRangeRegion.repaintIfChanged (*this, now.crestRange, pixelsAround (layout.crestRange));
    asked |= truePeakRegion.repaintIfChanged (*this, now.truePeak3s, pixelsAround (layout.truePeak));
    // With no room for the chart its region is not compared. The caption has no region of its own
    // because its text is constant.
    if (layout.hasDistribution)
        asked |= chartRegion.repaintIfChanged (*this, now.chart, pixelsAround (layout.chart));
    return asked;
}
