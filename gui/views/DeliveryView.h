#pragma once

#include "gui/kit/SegmentedBar.h"
#include "gui/views/AnalysisView.h"
#include "processor/PluginProcessor.h"

/** The DELIVERY view (view index 4): the delivery checks of the judged scope (the live
    current pass, the live session or the whole file), each with the measurement and the
    threshold behind its status, and the event log.

    Its scope bar (CURRENT PASS / SESSION) is its only strip item; it shows only while the
    editor allows it (`scopeBarAllowed`, false while Batch QC occupies the delivery page)
    and the view judges the live programme. Message thread only. */
class DeliveryView : public AnalysisView,
                     public juce::TooltipClient
{
public:
    explicit DeliveryView (QuillfenAudioProcessor& processor);
    ~DeliveryView() override;

    void paint (juce::Graphics&) override;

    juce::String getViewName() const override;
    juce::String getShortViewName() const override;
    juce::String getViewTooltip() const override;
    /** Takes in the judged records and repaints; the position is not used. */
    void refresh (double positionSeconds) override;
    /** The scope bar at scopeBarWidth, in every mode. */
    std::vector<ControlStripItem> getControlStripItems() override;

    /** The tooltip of the row or log line under the mouse; empty elsewhere. */
    juce::String getTooltip() override;

    /** Shows the scope bar exactly while `scopeBarAllowed` is set and the view is not in
        file mode. */
    void updateScopeBarVisibility();

    /** The scope bar's segments. */
    enum Scope : int { currentPass = 0, session = 1 };
    static constexpr int scopeBarWidth = 150;

    QuillfenAudioProcessor& processor;
    /** "CURRENT PASS" (selected at construction) and "SESSION". */
    SegmentedBar scopeBar;
    /** Written by the editor: false while the Batch QC workspace occupies the delivery page. */
    bool scopeBarAllowed = true;
    /** The processor's analysis source was the file at the last refresh. */
    bool fileMode = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeliveryView)
};
