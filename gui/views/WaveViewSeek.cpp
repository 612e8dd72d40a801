#include "gui/views/WaveView.h"

#include <algorithm>

bool WaveView::isFileSource() const noexcept
{
    return processor.analysisSource == (int) QuillfenAudioProcessor::AnalysisSource::file;
}

double WaveView::seekSecondsAt (float x, bool inOverview) const noexcept
{
    const auto& area = inOverview ? overviewArea : detailArea;
    const double start = inOverview ? 0.0 : detailStartSeconds;
    const double span = inOverview ? overviewSpanSeconds : detailSpanSeconds;

    // The fraction in single precision, as the pixel positions are; only then widened.
    const float fraction = (x - area.getX()) / std::max (area.getWidth(), 1.0f);
    return start + span * (double) fraction;
}

void WaveView::mouseDown (const juce::MouseEvent& e)
{
    if (! isFileSource())
        return;

    const auto p = e.position;
    bool hit = false;
    if (overviewArea.contains (p) && overviewSpanSeconds > 0.0)
    {
        seekInOverview = true;
        hit = true;
    }
    else if (detailArea.contains (p) && detailSpanSeconds > 0.0)
    {
        seekInOverview = false;
        hit = true;
    }

    seeking = hit;
    if (! hit)
        return;

    processor.setFileCursorSeconds (seekSecondsAt (p.x, seekInOverview));
    repaint();
}

void WaveView::mouseDrag (const juce::MouseEvent& e)
{
    if (! isFileSource() || ! seeking)
        return;

    // No containment: a drag beyond the plot asks for a time beyond it, which the processor
    // clamps to the file.
    processor.setFileCursorSeconds (seekSecondsAt (e.position.x, seekInOverview));
    repaint();
}

void WaveView::mouseUp (const juce::MouseEvent&)
{
    seeking = false;
}
