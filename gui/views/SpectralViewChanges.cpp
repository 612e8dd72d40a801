// SpectralView: the record of what paint draws from, and the repaint a refresh asks for only
// when it changed.
#include "gui/views/SpectralView.h"

#include "gui/views/ThirdOctaveDisplay.h"

#include <algorithm>

// Gathers into one value what paint would draw from, so that repaintIfChanged can compare it with
// the record of the last requested repaint. Fields that a branch skips stay as Drawn starts them,
// so a change in hidden data causes no repaint. The line's levels are left out and compared
// separately against drawnLineDb.
SpectralView::Drawn SpectralView::takeDrawn() const
{
    // The branches follow paint's: a part not drawn adds nothing to the record.
    Drawn d;
    d.width = getWidth();
    d.height = getHeight();
    d.fileCard = showingFile && lineBins <= 0 && ! showThirdOctave;
    if (d.fileCard)
        return d;

    d.spectrogramShown = spectrogramShown;
    d.showLine = showLine;
    d.showBars = showBars;
    d.showThirdOctave = showThirdOctave;

    if (spectrogramShown)
    {
        d.rowsRendered = rowsRendered;
        d.spanSegment = spanBar.selectedIndex;
        if (rowsRendered > 0)
        {
            d.spectrogramRevision = spectrogramRevision;
            const auto& live = processor.liveSpectrum;
            // The floor of 1.0 keeps a zero rate from dividing by zero. A hop of 480 at a rate of
            // 48000 gives 0.01 s per row.
            d.rowSeconds = showingFile ? fileRowSeconds : live.hopSize / std::max (live.analysisRate, 1.0);
        }
        else
        {
            d.emptyStateText = emptyStateText();
        }
    }

    d.floorDb = floorSlider.value;
    d.dualBars = dualBarsShown();
    d.colorMode = processor.colorMode;

    // Only one of these displays is recorded: the line wins over the bars, and the bars over the
    // third octaves.
    if (showLine)
    {
        d.lineBins = lineBins;
        d.binHz = binHz;
        d.lineResponse = processor.liveSpectrum.lineResponse.load();
        d.session = processor.currentSession;
        if (showingFile)
            if (const auto* session = processor.fileSessionAt (processor.currentSession))
                d.analysisId = session->analysis.publication().analysisId;
    }
    else if (showBars)
    {
        d.bars = bars;
        d.barHolds = barHolds;
        if (d.dualBars)
        {
            d.barsLeft = barsLeft;
            d.barHoldsLeft = barHoldsLeft;
            d.barsRight = barsRight;
            d.barHoldsRight = barHoldsRight;
        }
    }
    else if (showThirdOctave)
    {
        const auto& model = thirdOctaveModel;
        d.thirdOctaveHasValues = model.hasValues;
        for (size_t k = 0; k < (size_t) thirdOctaveBandCount; ++k)
        {
            const auto& band = model.bands[k];
            // A NaN level would never equal itself, so storing it would make two otherwise
            // identical records differ on every refresh.
            d.bandStatus[k] = band.status;
            // Only a value is drawn from its level; the others are NaN or infinite by status.
            d.bandLevelDb[k] = band.status == ThirdOctavePresentation::value ? band.levelDb : 0.0;
        }
        if (! model.hasValues)
        {
            d.stateWord = ThirdOctaveDisplay::stateWord (model);
            d.stateExplanation = ThirdOctaveDisplay::stateExplanation (model);
        }
    }

    const auto& audition = processor.auditionPath;
    d.bandSolo = audition.bandSolo.load();
    if (d.bandSolo)
    {
        d.bandLowHz = audition.bandLowHz.load();
        d.bandHighHz = audition.bandHighHz.load();
        d.auditionRate = audition.sampleRate;
    }

    d.readout = readoutText();
    d.offlineRender = processor.liveAnalyzer.offlineRender.load (std::memory_order_relaxed);
    return d;
}

void SpectralView::repaintIfChanged()
{
    auto now = takeDrawn();
    // Limits the count to the levels that exist: 1025 bins with 1000 levels gives 1000, and a
    // negative count gives 0.
    const auto binsDrawn = (size_t) std::clamp (now.lineBins, 0, (int) lineDb.size());
    // The size test must come first, because this form of std::equal does not check the length of
    // drawnLineDb.
    const bool sameLine = ! now.showLine
                          || (drawnLineDb.size() == binsDrawn && std::equal (lineDb.begin(), lineDb.begin() + (std::ptrdiff_t) binsDrawn,
                                                                             drawnLineDb.begin()));
    // An unsettled line asks for a repaint even when the record and levels match.
    const bool lineMoving = now.showLine && ! now.fileCard && ! lineSettled;

    if (lastRequestValid && now == lastRequest && sameLine && ! lineMoving)
        return;

    // The record is moved from here, so later steps read lastRequest instead; binsDrawn was
    // already taken.
    lastRequest = std::move (now);
    if (lastRequest.showLine)
        drawnLineDb.assign (lineDb.begin(), lineDb.begin() + (std::ptrdiff_t) binsDrawn);
    lastRequestValid = true;
    repaint();
}
