#pragma once

#include "gui/views/AnalysisView.h"
#include "processor/PluginProcessor.h"

/** The HISTORY view (view index 2): short-term and integrated loudness with the held true
    peak on one axis, crest factor and loudness range below, from the live analyzer's
    histories or the current file session's history up to its cursor.

    Its reset clears the live histories, so it is offered only while the view shows the live
    programme. Message thread only. */
class LoudnessHistoryView : public AnalysisView
{
public:
    explicit LoudnessHistoryView (QuillfenAudioProcessor& processor);
    ~LoudnessHistoryView() override;

    void paint (juce::Graphics&) override;

    juce::String getViewName() const override;
    juce::String getShortViewName() const override;
    juce::String getViewTooltip() const override;
    void refresh (double positionSeconds) override;
    /** True unless the last refresh saw the file source. */
    bool hasViewReset() const override;
    /** Clears the live analyzer's histories (the measurements go on) and repaints. */
    void onViewReset() override;
    juce::String getViewResetTooltip() const override;

    /** The processor's analysis source was the file at the last refresh. */
    bool fileMode = false;
    QuillfenAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessHistoryView)
};
