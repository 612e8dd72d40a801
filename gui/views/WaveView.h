#pragma once

#include "gui/kit/ChipButton.h"
#include "gui/views/AnalysisView.h"
#include "processor/PluginProcessor.h"

/** The WAVE view (view index 1): the programme as a peak envelope, an overview of
    everything measured over a detail strip, for the live programme or the current file
    session. It posts its own file cursor-probe requests and gives no pointer tooltips.

    It builds the RETURN TO START and MATCH chips and lends them to the analysis surface's
    toolbar, which shows them for the view's whole life; refreshTransport keeps them
    current and runs on every editor tick, whichever view is current. Message thread only. */
class WaveView : public AnalysisView
{
public:
    explicit WaveView (QuillfenAudioProcessor& processor);
    ~WaveView() override;

    void paint (juce::Graphics&) override;

    juce::String getViewName() const override;
    juce::String getShortViewName() const override;
    bool ownsCursorProbe() const override;
    juce::String getViewTooltip() const override;
    /** refreshTransport, then a repaint; the position is not used. */
    void refresh (double positionSeconds) override;

    /** Sets the return-to-start chip's enablement, the MATCH chip's enablement and lit state
        (the processor's `loudnessMatch` while the current session is analysed) and the MATCH
        tooltip with its status line. Each chip repaints only when its state changes. */
    void refreshTransport();

    /** The MATCH tooltip for the current state: the first line, and while MATCH is lit a
        status line (the gain, or why there is none). */
    juce::String matchTooltip() const;

    /** "RETURN TO START": moves the file cursor to 0. The surface draws it as an icon, wraps
        its click for Batch QC and parents it in its toolbar; the view owns it. */
    ChipButton returnToStartButton;
    /** "MATCH": toggles loudness matching of file playback; parented in the surface's
        toolbar, which reads its `toggleState`. */
    ChipButton matchButton;
    QuillfenAudioProcessor& processor;

private:
    /** Builds both chips as hidden children of the view. */
    void buildTransport();
    void returnToStart();
    void toggleMatch();

    /** The current session when it exists, its phase is ready and it has a result. */
    const FileSession* analysedSession() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveView)
};
