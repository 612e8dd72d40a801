#include "gui/views/SpectralView.h"

#include "gui/views/ViewFrame.h"

SpectralView::SpectralView (QuillfenAudioProcessor& p)
    : processor (p)
{
    spectrogramShown = processor.spectralSpectrogram.load();
    refreshStripEnablement();
}

SpectralView::~SpectralView() = default;

void SpectralView::paint (juce::Graphics& g)
{
    ViewFrame::paint (g, getWidth(), getHeight(), ViewFrame::plotFill);
}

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

void SpectralView::refresh (double)
{
    const bool file = processor.analysisSource == (int) QuillfenAudioProcessor::AnalysisSource::file;
    if (file != showingFile)
    {
        showingFile = file;
        invalidatePresentation();
    }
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
    invalidatePresentation();
}

juce::String SpectralView::getViewResetTooltip() const
{
    return "Clear the spectrogram history.\nOnly the spectrogram's scrolling history is cleared -- the LINE curve, "
           "BARS peak holds and 1/3 OCT are unaffected.";
}

juce::String SpectralView::getTooltip()
{
    return {};
}

void SpectralView::syncSpectrogramLayer()
{
    const bool requested = processor.spectralSpectrogram.load();
    if (requested == spectrogramShown)
        return;

    spectrogramShown = requested;
    refreshStripEnablement();
    invalidatePresentation();
}

void SpectralView::resetLiveDisplay()
{
    if (showingFile)
        return;

    invalidatePresentation();
}

void SpectralView::refreshStripEnablement() {}

void SpectralView::invalidatePresentation()
{
    ++presentationGeneration;
    repaint();
}
