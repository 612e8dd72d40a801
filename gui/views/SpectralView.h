#pragma once

#include "gui/views/AnalysisView.h"
#include "gui/views/ThirdOctavePresentation.h"
#include "processor/PluginProcessor.h"

#include <cstdint>
#include <functional>

/** The SPECTRAL view (view index 0): a frequency display with one foreground (LINE, BARS or
    1/3 OCT, or none) over an optional scrolling spectrogram layer, fed by the live programme
    or by the current file at its cursor. It posts its own file cursor-probe requests.

    The editor drives two operations from outside the view contract: syncSpectrogramLayer
    on every tick, and resetLiveDisplay after a live session reset. Message thread only. */
class SpectralView : public AnalysisView,
                     public juce::TooltipClient
{
public:
    explicit SpectralView (QuillfenAudioProcessor& processor);
    ~SpectralView() override;

    //==============================================================================
    void paint (juce::Graphics&) override;

    juce::String getViewName() const override;
    juce::String getShortViewName() const override;
    bool ownsCursorProbe() const override;
    juce::String getViewTooltip() const override;
    void refresh (double positionSeconds) override;
    std::uint64_t getPresentationGeneration() const override;
    bool hasViewReset() const override;
    void onViewReset() override;
    juce::String getViewResetTooltip() const override;

    /** The tooltip for the point under the mouse; empty where the view explains nothing. */
    juce::String getTooltip() override;

    //==============================================================================
    /** When the processor's `spectralSpectrogram` differs from what the view shows, takes
        it over, re-derives the strip enablement and invalidates the picture; otherwise does
        nothing. */
    void syncSpectrogramLayer();

    /** Empties the live picture after a live session reset; does nothing while the view
        shows a file. */
    void resetLiveDisplay();

    /** Re-derives which strip controls are shown and enabled. */
    void refreshStripEnablement();

    /** Rebuilds thirdOctaveModel from the processor: the live publisher's snapshot, or the
        current file session's analysis at its cursor, in the chosen scope and source. */
    void updateThirdOctaveModel();

    //==============================================================================
    /** Called after a band-solo edge drag moved the audition band; empty calls nothing. */
    std::function<void()> onBandSoloChanged;
    /** The last refresh saw the file as the analysis source. */
    bool showingFile = false;
    QuillfenAudioProcessor& processor;
    /** The spectrogram layer is shown. */
    bool spectrogramShown = true;
    /** Grows whenever what the view draws is invalidated. */
    std::uint64_t presentationGeneration = 0;
    /** What the 1/3 OCT display shows, refreshed by updateThirdOctaveModel. */
    ThirdOctavePresentation::Model thirdOctaveModel;

private:
    /** Marks the picture as changed and repaints. */
    void invalidatePresentation();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralView)
};
