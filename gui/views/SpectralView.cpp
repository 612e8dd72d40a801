/*
 * Starts the SPECTRAL view from the processor's stored settings and empties its display on a
 * reset. The resets nest: restartSpectrogramDisplay adds an invalidation and a repaint to
 * clearSpectrogram, emptyLiveDisplay adds the bars, the holds and the kept spectrum, and
 * resetLiveDisplay adds the LINE caches. The user's own reset enters at the spectrogram level, so
 * the curve and the peak holds survive it.
 */
#include "gui/views/SpectralView.h"

#include "gui/kit/MemberName.h"

SpectralView::SpectralView (QuillfenAudioProcessor& p)
    : processor (p),
      spectrogramImage (juce::Image::ARGB, spectrogramImageWidth, spectrogramImageHeight, true)
{
    buildStripControls();
    applyLabelTier (LabelTier::full);
    refreshStripEnablement();

    floorSlider.minimum = floorMinimumDb;
    floorSlider.maximum = floorMaximumDb;
    floorSlider.value = floorDefaultDb;
    floorSlider.defaultValue = floorDefaultDb;
    floorSlider.doubleClickResets = true;
    floorSlider.setTitle ("FLOOR");
    floorSlider.onChange = [this] (float)
    {
        rebuildSpectrogramPalette();
        repaint();
    };
    addAndMakeVisible (floorSlider);

    KestovarGUI::nameMembers ({
        { &lineChip, "lineChip" }, { &barsChip, "barsChip" }, { &spectrogramChip, "spectrogramChip" },
        { &thirdOctaveChip, "thirdOctaveChip" }, { &speedChip, "speedChip" }, { &sourceBar, "sourceBar" },
        { &spanBar, "spanBar" }, { &colorModeBar, "colorModeBar" }, { &channelLayoutBar, "channelLayoutBar" },
        { &thirdOctaveScopeBar, "thirdOctaveScopeBar" }, { &thirdOctaveSourceBar, "thirdOctaveSourceBar" },
        { &floorSlider, "floorSlider" },
    });

    selectBarsFromSettings();

    // Both flags clear means no foreground was stored, which starts as LINE.
    applyForeground (processor.spectralThirdOctave ? Foreground::thirdOctave
                     : processor.spectralBars      ? Foreground::bars
                                                   : Foreground::line);
    applySource();

    // The per-channel arrays keep their zeros here; dualBarsValid starts false, which marks them
    // as not current.
    bars.fill (emptyBarDb);
    barHolds.fill (emptyBarDb);

    // FLOOR got its value before onChange was attached, so the first palette has to be built
    // explicitly.
    rebuildSpectrogramPalette();
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

SpectralView::~SpectralView() = default;

juce::String SpectralView::getViewName() const
{
    return "SPECTRAL";
}

juce::String SpectralView::getShortViewName() const
{
    return "SPEC";
}

bool SpectralView::ownsCursorProbe() const
{
    return true;
}

juce::String SpectralView::getViewTooltip() const
{
    return "Spectral analysis.\nChoose a foreground -- LINE (a smoothed FFT curve), BARS (48 log-spaced FFT estimates) "
           "or 1/3 OCT (a calibrated third-octave filter bank) -- with the spectrogram as an independent layer "
           "underneath any of them, or alone. All share one logarithmic frequency axis. Hover LINE or BARS for the "
           "frequency and level under the pointer; 1/3 OCT reads its own band instead.";
}

std::uint64_t SpectralView::getPresentationGeneration() const
{
    return presentationGeneration;
}

bool SpectralView::hasViewReset() const
{
    return true;
}

void SpectralView::onViewReset()
{
    // The audio thread clears the live spectrogram ring at its next block.
    processor.liveSpectrum.resetRequests.fetch_add (1);
    // The shown history goes at once, without waiting for the audio thread to take up the request.
    restartSpectrogramDisplay();
}

juce::String SpectralView::getViewResetTooltip() const
{
    return "Clear the spectrogram history.\nOnly the spectrogram's scrolling history is cleared -- the LINE curve, "
           "BARS peak holds and 1/3 OCT are unaffected.";
}

void SpectralView::syncSpectrogramLayer()
{
    const bool requested = processor.spectralSpectrogram.load();
    if (requested == spectrogramShown)
        return;

    spectrogramShown = requested;
    spectrogramChip.toggleState = requested;
    spectrogramChip.repaint();
    refreshStripEnablement();
    // With the LINE cache empty, the next paint snaps the curve to its target and restarts the
    // hold.
    plotCache.drop();
    ++presentationGeneration;
    repaint();
}

void SpectralView::resetLiveDisplay()
{
    // A file's picture does not come from the live session, so a live reset must leave it alone.
    if (showingFile)
        return;

    emptyLiveDisplay();
    plotCache.drop();
}

void SpectralView::emptyLiveDisplay()
{
    for (auto* levels : { &bars, &barHolds, &barsLeft, &barHoldsLeft, &barsRight, &barHoldsRight })
        levels->fill (emptyBarDb);
    dualBarsValid = false;
    // Otherwise a refresh that finds the same spectrum would skip its conversion and leave the
    // emptied values standing.
    keptLine.forget();
    restartSpectrogramDisplay();
}

void SpectralView::clearSpectrogram()
{
    spectrogramImage.clear (spectrogramImage.getBounds());
    // The drawn layer is keyed by this revision: without the step, paint would go on showing the
    // old rows.
    ++spectrogramRevision;
    rowsRendered = 0;
    // The lowest 64-bit value cannot equal a real row count, so no file row passes as already
    // shown.
    lastFileRow = noFileRow;
}

void SpectralView::restartSpectrogramDisplay()
{
    clearSpectrogram();
    ++presentationGeneration;
    repaint();
}

void SpectralView::clearHolds()
{
    for (auto* holds : { &barHolds, &barHoldsLeft, &barHoldsRight })
        holds->fill (emptyBarDb);
}

// lineColumns and lineTarget stay, as each LINE paint computes them afresh; the default keys have
// zero bins.
void SpectralView::PlotCache::drop()
{
    lineDisplay.clear();
    lineHold.clear();
    lineHoldCountdown.clear();
    lineDisplayKey = {};
    lineHoldKey = {};
}
