/*
 * Samples the stereo readings of the live input or of the current file session, smooths some of
 * them over time, and gathers sample pairs into a density picture whose older points are scaled
 * down on each pass. A sampling call takes the raw values, updates the smoothed ones, fills the
 * trace buffers, passes them to accumulate() and then renders the image. Live and file have their
 * own density grids, smoothing clocks and worst correlations, but share the trace buffers and the
 * raw values. A negative clock makes the next smoothed sample take its target outright.
 */
#include "gui/kit/StereoModule.h"

#include "engine/StereoReadings.h"
#include "gui/kit/MemberName.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Moves `smoothed` toward `target` by the share a first-order lag of time constant `tauMs`
    covers in `elapsedMs`. A fresh start, or a side that is not finite, takes the target. */
float smoothToward (float smoothed, float target, double elapsedMs, double tauMs, bool fresh) noexcept
{
    if (fresh || ! std::isfinite (smoothed) || ! std::isfinite (target))
        return target;
    // Basing the share on elapsed time keeps the pace the same when ticks come irregularly: after
    // one tauMs, a value going from 0 to 1 stands at about 0.63. A negative elapsed time counts as
    // 0, since it would otherwise push the value away from its target.
    const double share = 1.0 - std::exp (-std::max (0.0, elapsedMs) / tauMs);
    return (float) ((double) smoothed + ((double) target - (double) smoothed) * share);
}

// Mid (l + r) / 2 runs up the image and side (r − l) / 2 to the right: a full-scale pair
// moves 64 cells from the centre.
constexpr float densityCentre = 64.0f;
constexpr float cellsPerUnit = 32.0f;
} // namespace

StereoModule::StereoModule (QuillfenAudioProcessor& processorToRead)
    : InstrumentModule ("STEREO"),
      processor (processorToRead),
      densityImage (juce::Image::ARGB, densitySide, densitySide, true, juce::SoftwareImageType()),
      nowMs ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    setComponentID ("stereo-module");
    resetButton->setTooltip (resetTip);

    persistenceSlider.setComponentID ("goniometer-persistence");
    persistenceSlider.minimum = 0.0f;
    persistenceSlider.maximum = 1.0f;
    persistenceSlider.defaultValue = defaultPersistence;
    persistenceSlider.doubleClickResets = true;
    persistenceSlider.value = defaultPersistence;
    persistenceSlider.label = "FAST";
    persistenceSlider.valueText = "HOLD";
    persistenceSlider.setTooltip (persistenceTip);
    // No onChange: sampling reads the value on every tick, and it is not saved.
    addAndMakeVisible (persistenceSlider);
    KestovarGUI::nameMembers ({ { &persistenceSlider, "persistenceSlider" } });
}

StereoModule::~StereoModule() = default;

//==============================================================================
void StereoModule::sampleLive()
{
    // One clock reading serves the whole tick, so the elapsed time and both refresh deadlines
    // refer to the same instant.
    const double now = nowMs();
    auto& analyzer = processor.liveAnalyzer;
    const bool valid = analyzer.metersAreValid();

    // Relaxed loads do not order the three sums against each other, so they may stem from
    // different updates; the limits below hold width and balance in range even then.
    constexpr auto relaxed = std::memory_order_relaxed;
    const float sumLL = analyzer.stereoLL.load (relaxed);
    const float sumRR = analyzer.stereoRR.load (relaxed);
    const float sumLR = analyzer.stereoLR.load (relaxed);

    correlation = analyzer.getCorrelation();
    width = valid ? juce::jlimit (0.0f, 1.0f, kestovar::dsp::stereoWidth (sumLR, sumLL, sumRR)) : 0.0f;
    balance = valid ? juce::jlimit (-1.0f, 1.0f, kestovar::dsp::stereoBalance (sumLL, sumRR)) : 0.0f;
    dcL = valid ? (float) analyzer.dcMeanL.load (relaxed) : 0.0f;
    dcR = valid ? (float) analyzer.dcMeanR.load (relaxed) : 0.0f;

    const bool inputRunning = processor.liveInputState.load (std::memory_order_acquire) == QuillfenAudioProcessor::running;
    const bool sessionSettled = processor.liveSessionGeneration.load (std::memory_order_acquire)
                                == processor.liveSessionGenerationSeen.load (std::memory_order_acquire);

    // The live values advance only while the input runs and both generation counters agree. In any
    // other state they are dropped, and the first tick that qualifies again starts fresh.
    if (inputRunning && sessionSettled)
    {
        const bool fresh = liveClockMs < 0.0;
        const double elapsed = fresh ? 0.0 : now - liveClockMs;
        liveCorrelation = smoothToward (liveCorrelation, correlation, elapsed, correlationTimeConstantMs, fresh);
        liveBalance = smoothToward (liveBalance, balance, elapsed, balanceTimeConstantMs, fresh);
        liveWidth = smoothToward (liveWidth, width, elapsed, widthTimeConstantMs, fresh);

        // The shown width and DC are held between refreshes, while liveWidth goes on being
        // smoothed at every tick. The next deadline counts from now, so a late tick shifts the
        // schedule instead of causing refreshes to catch up.
        if (fresh || now >= widthRefreshAtMs)
        {
            shownWidth = liveWidth;
            widthRefreshAtMs = now + widthRefreshMs;
        }
        if (fresh || now >= dcRefreshAtMs)
        {
            shownDcL = dcL;
            shownDcR = dcR;
            dcRefreshAtMs = now + dcRefreshMs;
        }
        liveClockMs = now;
    }
    else
    {
        forgetLiveValues();
    }

    // The worst follows whether or not the input runs: an idle reading is 1 and never
    // lowers it.
    if (std::isfinite (correlation))
        worstLiveCorrelation = std::isfinite (worstLiveCorrelation) ? std::min (worstLiveCorrelation, correlation)
                                                                    : correlation;

    // Without valid meters the trace is zeroed but keeps its full length, so accumulate() puts all
    // its points on the centre cell.
    if (valid)
    {
        analyzer.copyGoniometer (traceL.data(), traceR.data());
    }
    else
    {
        traceL.fill (0.0f);
        traceR.fill (0.0f);
    }
    traceCount = traceCapacity;

    accumulate (liveDensity, traceCount);
    renderDensityImage();
}

void StereoModule::sampleFile()
{
    const double now = nowMs();
    const auto* session = processor.fileSessionAt (processor.currentSession);

    sampledSession = processor.currentSession;
    sampledAnalysisId = session != nullptr ? session->analysis.publication().analysisId : 0;
    // A null session counts as not ready, so the code after the early return below can use the
    // pointer without another test.
    sampledReady = session != nullptr && session->isAnalysed();

    auto& engine = processor.filePlaybackEngine;
    const auto serial = engine.commandSerial.load (std::memory_order_acquire);
    const bool auditionPlaying = engine.playing.load (std::memory_order_acquire)
                                 && engine.acknowledgedFileGeneration.load (std::memory_order_acquire)
                                        == engine.fileGeneration.load (std::memory_order_acquire);
    // A new command or a stopped audition restarts the smoothing, so the readings jump to the new
    // place instead of gliding there from the old one.
    if (serial != auditionSerialSeen || ! auditionPlaying)
        fileClockMs = -1.0;
    auditionSerialSeen = serial;

    if (! sampledReady)
    {
        // Nothing has measured this file yet: show no values rather than zeros.
        fileCorrelation = fileBalance = correlation = width = balance = dcL = dcR = noValue;
        worstFileCorrelation = noValue;
        fileClockMs = -1.0;
        traceL.fill (0.0f);
        traceR.fill (0.0f);
        traceCount = 0;
        density[fileDensity].fill (0.0f);
        densityPeak[fileDensity] = 0.0f;
        densityChanged (fileDensity);
        renderDensityImage();
        return;
    }

    const auto& analysis = session->analysis;
    const auto& result = analysis.result;
    const auto& frames = analysis.cursorCache.frames;
    // With cursor frames the readings follow the cursor; without them the analysis result's own
    // figures are used.
    if (! frames.empty())
    {
        const auto& frame = frames[analysis.cursorCache.indexFor (session->cursorSeconds)];
        correlation = frame.correlation;
        width = frame.width;
        balance = frame.balance;
    }
    else
    {
        correlation = result.correlation;
        width = result.width;
        balance = result.balance;
    }

    // Smoothing applies only during an audition. Otherwise the cursor's figures are shown as they
    // are, so moving the cursor takes effect at once.
    if (auditionPlaying)
    {
        const bool fresh = fileClockMs < 0.0;
        const double elapsed = fresh ? 0.0 : now - fileClockMs;
        fileCorrelation = smoothToward (fileCorrelation, correlation, elapsed, correlationTimeConstantMs, fresh);
        fileBalance = smoothToward (fileBalance, balance, elapsed, balanceTimeConstantMs, fresh);
        fileClockMs = now;
    }
    else
    {
        fileCorrelation = correlation;
        fileBalance = balance;
    }

    dcL = result.dcOffsetLeft;
    dcR = result.dcOffsetRight;
    worstFileCorrelation = result.delivery.correlationValid ? result.delivery.minCorrelation : noValue;

    // The probe's result is immutable once published: read it after the lock is released.
    const auto probed = processor.fileCursorProbe.latestResult();
    if (probed != nullptr && probed->pointCount > 0)
    {
        // The count is held to the capacity of both buffers, and the trace is cleared first so
        // that entries past a shorter result are zero.
        const int count = std::min (probed->pointCount, std::min (traceCapacity, FileCursorProbe::maxPoints));
        traceL.fill (0.0f);
        traceR.fill (0.0f);
        std::copy_n (probed->pointsL, count, traceL.begin());
        std::copy_n (probed->pointsR, count, traceR.begin());
        traceCount = count;
        accumulate (fileDensity, count);
    }
    else
    {
        // A count of 0 adds no points but still scales the cells, so the picture goes on fading
        // while the probe has nothing to give.
        accumulate (fileDensity, 0);
    }
    renderDensityImage();
}

//==============================================================================
void StereoModule::onSourceChanged()
{
    // The density grids and the worst correlations are not touched here, so each source's
    // accumulated picture survives the switch.
    liveCorrelation = liveBalance = shownWidth = shownDcL = shownDcR = noValue;
    liveClockMs = -1.0;
    fileClockMs = -1.0;
    sampledSession = -1;
    traceL.fill (0.0f);
    traceR.fill (0.0f);
    traceCount = 0;
    renderDensityImage();
}

void StereoModule::onFreezeChanged()
{
    // Restarting both clocks keeps the time spent frozen from counting as elapsed smoothing time.
    liveClockMs = -1.0;
    fileClockMs = -1.0;
}

void StereoModule::onModuleReset()
{
    // The file's values and trace belong to the file: R while it is shown changes nothing.
    if (sourceIsFile)
        return;
    clearLiveTrace();
}

void StereoModule::onLiveSessionReset()
{
    // Unlike onModuleReset(), this acts even while a file is shown, and it drops the smoothed
    // values along with the trace.
    forgetLiveValues();
    clearLiveTrace();
}

void StereoModule::clearLiveTrace()
{
    density[liveDensity].fill (0.0f);
    densityPeak[liveDensity] = 0.0f;
    densityChanged (liveDensity);
    worstLiveCorrelation = noValue;
    renderDensityImage();
}

void StereoModule::forgetLiveValues() noexcept
{
    // liveWidth and the refresh deadlines can stay as they are, because the negative clock makes
    // the next live sample overwrite them.
    liveCorrelation = liveBalance = shownWidth = shownDcL = shownDcR = noValue;
    liveClockMs = -1.0;
}

//==============================================================================
void StereoModule::accumulate (int index, int count) noexcept
{
    auto& cells = density[(size_t) index];
    auto& feed = lastFeed[(size_t) index];

    const float keep = persistenceSlider.value * maximumPersistence;
    // An identical feed may be skipped only when its last run left the cells as they were. While
    // the picture is still building up or fading, the same trace has to run again.
    if (feed.leftUnchanged && feed.keep == keep && feed.count == count
        && std::equal (traceL.begin(), traceL.begin() + count, feed.traceL.begin())
        && std::equal (traceR.begin(), traceR.begin() + count, feed.traceR.begin()))
        return;

    // Kept for the comparison after the update: with a keep of 0.5, a cell hit once per call
    // climbs 1, 1.5, 1.75 toward 2, and once it stops moving the pass counts as no change.
    cellsBefore = cells;
    if (keep <= 0.0f)
        cells.fill (0.0f);
    else
        for (auto& cell : cells)
            cell *= keep;

    for (int i = 0; i < count; ++i)
    {
        const float l = traceL[(size_t) i];
        const float r = traceR[(size_t) i];
        if (! std::isfinite (l) || ! std::isfinite (r))
            continue;

        // Truncation toward zero keeps (-1, 0) in the first row and column; testing the
        // range before converting keeps huge samples away from the conversion.
        const float row = densityCentre - cellsPerUnit * (l + r);
        // The pair l = 0, r = 0.5 gives row 64 - 16 = 48 and column 64 + 16 = 80, up and to the
        // right of the centre.
        const float column = densityCentre + cellsPerUnit * (r - l);
        if (! (row > -1.0f && row < (float) densitySide && column > -1.0f && column < (float) densitySide))
            continue;

        cells[(size_t) ((int) row * densitySide + (int) column)] += 1.0f;
    }

    const bool changed = cells != cellsBefore;
    feed.leftUnchanged = ! changed;
    feed.keep = keep;
    feed.count = count;
    // Only the first `count` entries are stored; the test at the top compares the counts before
    // the samples, so it does not read stale ones.
    std::copy_n (traceL.begin(), count, feed.traceL.begin());
    std::copy_n (traceR.begin(), count, feed.traceR.begin());
    if (changed)
        densityChangedSinceRender[(size_t) index] = true;
}

void StereoModule::densityChanged (int index) noexcept
{
    // Needed after a grid is rewritten outside accumulate(): the recorded feed no longer describes
    // these cells, and an identical trace would otherwise be skipped.
    lastFeed[(size_t) index].leftUnchanged = false;
    densityChangedSinceRender[(size_t) index] = true;
}
