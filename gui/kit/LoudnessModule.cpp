/*
 * Shows loudness readouts, their peak-to-loudness ratios, the loudness range and a distribution
 * chart, for the live signal or an analysed file. sampleLive() and sampleFile() copy values from
 * the processor into the same fields, and drawing reads those fields, so a frozen module keeps its
 * last readings. shown() turns them into display text and layoutOf() turns the content rectangle
 * into boxes. paintContent() and repaintChangedContent() both work from these two, which keeps the
 * regions asked for and the regions drawn in step.
 */
#include "gui/kit/LoudnessModule.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Meters.h"
#include "gui/kit/Theme.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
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
    // Uses the integrated value stored just above, so the ratio matches the number shown with it:
    // a true peak of -1.0 and a loudness of -14.0 give 13.0. At the idle -144 there is no loudness
    // to relate the peak to, and plrDb stays idle.
    if (integratedLufs > noLiveValue && analyzer.sessionWindowIsValid())
    {
        const auto session = analyzer.sessionWindow.snapshot (analyzer.getSampleRate());
        if (session.truePeakValid && session.truePeakDbtp > noLiveValue)
            plrDb = session.truePeakDbtp - integratedLufs;
    }

    // A missing loudness or peak makes the ratio idle; subtracting the idle value would show a
    // large false number, such as -1 - (-144) = 143.
    auto ratioTo = [&] (float loudness, const std::atomic<float>& truePeak)
    {
        if (loudness <= noLiveValue)
            return noLiveValue;
        const float peak = whileValid ([&] { return truePeak.load (std::memory_order_relaxed); });
        return peak > noLiveValue ? peak - loudness : noLiveValue;
    };
    // Each ratio pairs a loudness with the peak held over the same span: 400 ms for momentary, 3 s
    // for short-term.
    pmrDb = ratioTo (momentaryLufs, analyzer.truePeakMax400msDb);
    psrDb = ratioTo (shortTermLufs, analyzer.truePeakMax3sDb);

    // Idles at 0 because a range is a width in LU, not a level that could sit at -144.
    loudnessRangeLu = whileValid ([&] { return tracker.getLoudnessRangeDb(); }, 0.0f);
    windowComplete = tracker.isCapacityReached();

    // Drawing uses this copy, so a frozen chart does not follow the processor's histogram as it
    // changes.
    distribution.copyFrom (processor.histograms.loudness);
}

void LoudnessModule::sampleFile()
{
    const FileSession* session = processor.fileSessionAt (processor.currentSession);
    // Set ahead of the early return, because a file supplies neither this nor the PMR, analysed or
    // not.
    windowComplete = false;
    pmrDb = noFileValue;

    // Without an analysed session every reading is overwritten, so nothing from the live source or
    // an earlier file stays on screen.
    if (session == nullptr || ! session->isAnalysed())
    {
        integratedLufs = momentaryLufs = shortTermLufs = noFileValue;
        plrDb = psrDb = loudnessRangeLu = noFileValue;
        distribution.clear();
        return;
    }

    const auto& analysis = session->analysis;
    // These describe the whole file and stay put as the cursor moves; momentary and short-term
    // below follow the cursor.
    integratedLufs = analysis.result.integratedLufs;
    loudnessRangeLu = analysis.result.loudnessRange;
    plrDb = analysis.result.plrDb;
    psrDb = analysis.result.psrDb;

    const auto& cache = analysis.cursorCache;
    // The result of indexFor() is used as a subscript, so an empty cache has to be handled first.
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
    // A file's distribution comes from its stored analysis, so with a file source the live
    // histogram is left alone.
    if (! sourceIsFile)
        onLiveSessionReset();
}

void LoudnessModule::onLiveSessionReset()
{
    // Clears the processor's histogram, not this module's copy; the chart follows at the next
    // sampleLive(), which a frozen module does not run.
    processor.histograms.loudness.reset();
}

//==============================================================================
juce::String LoudnessModule::loudnessRangeText() const
{
    return Readout::valueText (loudnessRangeLu) + " LU";
}

juce::String LoudnessModule::distributionCaption() const
{
    // The middle dot is not ASCII, so it goes through fromUTF8() rather than the plain char
    // constructor.
    return "SHORT-TERM DISTRIBUTION" + juce::String::fromUTF8 (" \u00b7 ") + "10 MIN";
}

juce::String LoudnessModule::medianText() const
{
    // A non-finite median gives an empty string, which paintContent() takes as no label; -18.34
    // gives MED -18.3.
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
LoudnessModule::Layout LoudnessModule::layoutOf (juce::Rectangle<float> content)
{
    // Heights are handed out from the top, each limited to what is left, so no part gets a
    // negative height. A 360 by 200 content gives a top row of 74 (58% would be 116), a gap of 4
    // and an LRA row of 17, which leaves 105 for the distribution.
    const float x = content.getX();
    const float y = content.getY();
    const float w = content.getWidth();
    const float h = content.getHeight();
    Layout layout;

    // Top row: INTEGRATED, then MOMENTARY and SHORT-TERM sharing the rest (MOMENTARY alone
    // when narrow).
    const float topRow = juce::jmin (h, topRowShare * h, topRowMaximum);
    layout.threeBoxes = w >= threeBoxMinimumWidth;
    // At 360 wide INTEGRATED gets 136.8 and the other two 111.6 each. At 280 there are two boxes
    // of 140 and shortTerm is not set, so callers check threeBoxes before using it.
    const float integratedWidth = w * (layout.threeBoxes ? integratedShareOfThree : integratedShareOfTwo);
    layout.integrated = { x, y, integratedWidth, topRow };

    const float rest = w - integratedWidth;
    const float momentaryWidth = layout.threeBoxes ? rest / 2.0f : rest;
    layout.momentary = { x + integratedWidth, y, momentaryWidth, topRow };
    if (layout.threeBoxes)
        layout.shortTerm = { layout.momentary.getRight(), y, rest - momentaryWidth, topRow };

    // LRA row, with the full-store notice to its right.
    const float gapAboveLra = juce::jmin (lraGap, h - topRow);
    const float lraY = y + topRow + gapAboveLra;
    // At 360 wide, half would be 180, so the limit of 120 applies and the notice gets the other
    // 240.
    const float lraWidth = juce::jmin (w, lraShare * w, lraMaximumWidth);
    const float lraHeight = juce::jmin (h - topRow - gapAboveLra, lraRowHeight);
    layout.lra = { x, lraY, lraWidth, lraHeight };
    layout.notice = { x + lraWidth, lraY, w - lraWidth, lraHeight };

    // Distribution: caption row and chart, when there is room for them.
    const float belowLra = h - topRow - gapAboveLra - lraHeight;
    // First true at a content height of about 121.5: 42% of that, less 4 and 17, leaves 30. When
    // false, caption and chart are not set.
    layout.hasDistribution = belowLra >= distributionMinimumHeight;
    if (layout.hasDistribution)
    {
        const float gapAboveCaption = juce::jmin (belowLra, distributionGap);
        const float captionHeight = juce::jmin (belowLra - gapAboveCaption, ModuleDistribution::captionRowHeight);
        layout.caption = { x, lraY + lraHeight + gapAboveCaption, w, captionHeight };
        layout.chart = { x, layout.caption.getBottom(), w, belowLra - gapAboveCaption - captionHeight };
    }
    return layout;
}

juce::Rectangle<float> LoudnessModule::readoutArea (juce::Rectangle<float> box, Readout::Weight weight)
{
    // A 74-pixel box keeps 26 below a primary readout and 34 below a secondary one for the ratio
    // row.
    return { box.getX(), box.getY(), juce::jmax (0.0f, box.getWidth() - boxRightMargin),
             juce::jmin (box.getHeight(), weight == Readout::Weight::primary ? primaryReadoutHeight : secondaryReadoutHeight) };
}

juce::Rectangle<float> LoudnessModule::ratioArea (juce::Rectangle<float> box, Readout::Weight weight)
{
    const auto readout = readoutArea (box, weight);
    // Takes what the readout left, at most 15: a primary box 58 high leaves 10, and one of 48 or
    // less leaves an empty row.
    return { box.getX(), readout.getBottom(), readout.getWidth(), juce::jmin (box.getHeight() - readout.getHeight(), ratioRowHeight) };
}

void LoudnessModule::drawTimescale (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& timescaleTitle,
                                    float valueLufs, const juce::String& ratioLabel, float ratioDb,
                                    Readout::Weight weight) const
{
    Readout::drawCaption (g, readoutArea (r, weight), timescaleTitle, weight);
    drawTimescaleValues (g, r, ratioLabel, { Readout::valueText (valueLufs), Readout::valueText (ratioDb) }, weight);
}

void LoudnessModule::drawTimescaleValues (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& ratioLabel,
                                          const TimescaleShown& shown, Readout::Weight weight) const
{
    Readout::drawValue (g, readoutArea (r, weight), shown.value, lufsUnit, weight, KestovarGUIPalette::textPrimary);
    Readout::row (g, ratioArea (r, weight), ratioLabel, shown.ratio, Readout::captionColour, ratioTextHeight);
}

juce::Rectangle<int> LoudnessModule::timescalePixels (juce::Rectangle<float> box, const TimescaleShown& shown,
                                                      Readout::Weight weight)
{
    // Spans the value and the ratio row, the two things drawTimescaleValues() draws.
    // paintContent() tests its clip against the same rectangle that repaintChangedContent() asks
    // for, so change the drawing and this area together.
    const auto readout = readoutArea (box, weight);
    return Readout::valueBounds (readout, shown.value, lufsUnit, weight).getUnion (pixelsAround (ratioArea (box, weight)));
}

LoudnessModule::Shown LoudnessModule::shown() const
{
    // Regions are compared by this text rather than by number, so a change too small to alter the
    // text asks for no repaint.
    return { { Readout::valueText (integratedLufs), Readout::valueText (plrDb) },
             { Readout::valueText (momentaryLufs), Readout::valueText (pmrDb) },
             { Readout::valueText (shortTermLufs), Readout::valueText (psrDb) },
             loudnessRangeText(),
             windowComplete,
             distribution.picture() };
}

void LoudnessModule::drawCaptions (juce::Graphics& g, const Layout& layout) const
{
    // Like every part, the captions are drawn only where this paint's region reaches them.
    const auto caption = [&g] (juce::Rectangle<float> box, const char* text, Readout::Weight weight)
    {
        const auto area = readoutArea (box, weight);
        if (g.clipRegionIntersects (Readout::captionBounds (area, weight)))
            Readout::drawCaption (g, area, text, weight);
    };
    caption (layout.integrated, "INTEGRATED", Readout::Weight::primary);
    caption (layout.momentary, "MOMENTARY", Readout::Weight::secondary);
    if (layout.threeBoxes)
        caption (layout.shortTerm, "SHORT-TERM", Readout::Weight::secondary);

    if (layout.hasDistribution && g.clipRegionIntersects (pixelsAround (layout.caption)))
        ModuleDistribution::drawCaption (g, layout.caption, distributionCaption());
}

void LoudnessModule::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const auto layout = layoutOf (content);
    const auto now = shown();
    drawCaptions (g, layout);

    // Zones for every area; drawing only where this paint's region reaches.
    tipZones.add (layout.integrated, integratedTip);
    if (g.clipRegionIntersects (timescalePixels (layout.integrated, now.integrated, Readout::Weight::primary)))
        drawTimescaleValues (g, layout.integrated, "PLR", now.integrated, Readout::Weight::primary);

    tipZones.add (layout.momentary, momentaryTip);
    if (g.clipRegionIntersects (timescalePixels (layout.momentary, now.momentary, Readout::Weight::secondary)))
        drawTimescaleValues (g, layout.momentary, "PMR", now.momentary, Readout::Weight::secondary);

    if (layout.threeBoxes)
    {
        tipZones.add (layout.shortTerm, shortTermTip);
        if (g.clipRegionIntersects (timescalePixels (layout.shortTerm, now.shortTerm, Readout::Weight::secondary)))
            drawTimescaleValues (g, layout.shortTerm, "PSR", now.shortTerm, Readout::Weight::secondary);
    }

    tipZones.add (layout.lra, loudnessRangeTip);
    if (now.windowComplete)
        tipZones.add (layout.notice, windowCompleteTip);
    if (g.clipRegionIntersects (lraPixels (layout)))
    {
        Readout::row (g, layout.lra, "LRA", now.loudnessRange, KestovarGUIPalette::textPrimary, lraTextHeight);
        if (now.windowComplete)
        {
            g.setFont (Theme::label (noticeTextHeight));
            g.setColour (windowCompleteColour);
            g.drawText (windowCompleteText, layout.notice, juce::Justification::centredRight, false);
        }
    }

    if (! layout.hasDistribution)
        return;

    tipZones.add (layout.caption, captionTip);
    tipZones.add (layout.chart, chartTip);
    // Tested after the zones are added: InstrumentModule::paint() has already cleared them, so
    // leaving earlier would lose the tooltips.
    if (! g.clipRegionIntersects (pixelsAround (layout.chart)))
        return;

    // The median is drawn after the chart so that it lies on top, inside the rectangle drawChart()
    // returns.
    const auto inner = distribution.drawChart (g, layout.chart, axisLowText(), axisHighText());
    if (const auto median = medianText(); median.isNotEmpty())
    {
        g.setFont (Theme::numeric (ModuleDistribution::axisLabelHeight));
        g.setColour (Meters::markerColour);
        g.drawText (median, inner, juce::Justification::topRight, false);
    }
}

juce::Rectangle<int> LoudnessModule::lraPixels (const Layout& layout)
{
    // Includes the notice area even while it is empty, so the row is redrawn both when the notice
    // appears and when it goes.
    return pixelsAround (layout.lra.getUnion (layout.notice));
}

bool LoudnessModule::repaintChangedContent()
{
    // The same rectangle paint() passes to paintContent(), so both arrive at the same boxes.
    const auto layout = layoutOf (contentArea());
    const auto now = shown();
    bool asked = false;

    // |= evaluates its right side each time, so later regions are still checked after one has
    // asked; a short-circuiting || would skip them.
    asked |= integratedRegion.repaintIfChanged (*this, now.integrated,
                                                timescalePixels (layout.integrated, now.integrated, Readout::Weight::primary));
    asked |= momentaryRegion.repaintIfChanged (*this, now.momentary,
                                               timescalePixels (layout.momentary, now.momentary, Readout::Weight::secondary));
    if (layout.threeBoxes)
        asked |= shortTermRegion.repaintIfChanged (*this, now.shortTerm,
                                                   timescalePixels (layout.shortTerm, now.shortTerm, Readout::Weight::secondary));
    asked |= lraRegion.repaintIfChanged (*this, { now.loudnessRange, now.windowComplete }, lraPixels (layout));
    if (layout.hasDistribution)
        asked |= chartRegion.repaintIfChanged (*this, now.chart, pixelsAround (layout.chart));
    return asked;
}
