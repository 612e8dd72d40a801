#include "gui/views/LoudnessHistoryView.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/ViewFrame.h"

LoudnessHistoryView::LoudnessHistoryView (QuillfenAudioProcessor& p)
    : processor (p)
{
}

LoudnessHistoryView::~LoudnessHistoryView() = default;

void LoudnessHistoryView::paint (juce::Graphics& g)
{
    ViewFrame::paint (g, getWidth(), getHeight(), KestovarGUIPalette::panel);
}

juce::String LoudnessHistoryView::getViewName() const
{
    return "HISTORY";
}

juce::String LoudnessHistoryView::getShortViewName() const
{
    return "HIST";
}

juce::String LoudnessHistoryView::getViewTooltip() const
{
    return "Loudness history.\nShort-term and integrated loudness with true peak on one axis, so headroom reads as "
           "the gap between the traces. Crest factor and loudness range are plotted below.";
}

void LoudnessHistoryView::refresh (double)
{
    fileMode = processor.analysisSource == (int) QuillfenAudioProcessor::AnalysisSource::file;
    repaint();
}

bool LoudnessHistoryView::hasViewReset() const
{
    return ! fileMode;
}

void LoudnessHistoryView::onViewReset()
{
    processor.liveAnalyzer.resetHistory();
    repaint();
}

juce::String LoudnessHistoryView::getViewResetTooltip() const
{
    return "Clear all plotted history.\nThe underlying loudness measurements are not restarted -- use the Session "
           "Reset in the header for that.";
}
