/*
 * Supplies what a view falls back on when it overrides only the pure virtual operations. The
 * defaults call virtual functions in turn, so overriding getViewName also changes the key and the
 * short name, and overriding getControlStripItems also changes the strip widths.
 */
#include "gui/views/AnalysisView.h"

AnalysisView::~AnalysisView() = default;

juce::String AnalysisView::getViewKey() const
{
    return getViewName().toLowerCase();
}

juce::String AnalysisView::getShortViewName() const
{
    return getViewName();
}

bool AnalysisView::ownsCursorProbe() const
{
    return false;
}

std::vector<AnalysisView::ControlStripItem> AnalysisView::getControlStripItems()
{
    return {};
}

void AnalysisView::setControlStripCompact (bool) {}

int AnalysisView::getControlStripWidthFor (bool)
{
    return getWidestControlStripWidth();
}

int AnalysisView::getWidestControlStripWidth()
{
    // Items 40 and 60 wide give 44 + 64 = 108: the last item is followed by a gap too.
    int width = 0;
    for (const auto& item : getControlStripItems())
        width += item.width + stripItemGap;
    return width;
}

std::uint64_t AnalysisView::getPresentationGeneration() const
{
    return 0;
}

bool AnalysisView::hasViewReset() const
{
    return false;
}

void AnalysisView::onViewReset() {}

juce::String AnalysisView::getViewResetTooltip() const
{
    return {};
}
