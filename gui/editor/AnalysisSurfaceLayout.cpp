// AnalysisSurface: the caption widths, the layout of the toolbar, the strip row and the view
// area, and painting.
#include "gui/editor/AnalysisSurface.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/TextWidth.h"
#include "gui/kit/Theme.h"
#include "gui/views/SpectralView.h"
#include "gui/views/WaveView.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    //==========================================================================
    // Caption widths.

    constexpr float viewSelectorCaptionHeight = 9.0f;
    constexpr float toolbarChipCaptionHeight = 8.0f;
    /** Room beside the widest view name in each selector segment, and the narrowest segment. */
    constexpr int viewSegmentPadding = 8;
    constexpr int minimumViewSegmentWidth = 16;
    /** Room beside the LINK and REF captions. */
    constexpr int chipCaptionPadding = 16;
    /** The widest caption REF can carry. */
    constexpr const char* widestReferenceCaption = "REF D";

    int roundedUpWidth (const juce::Font& font, const juce::String& text)
    {
        return (int) std::ceil (KestovarGUI::textWidth (font, text));
    }

    //==========================================================================
    // The toolbar, left to right from its inset; a cell shrinks to the budget left.

    constexpr int toolbarInset = 4;
    /** The bars (view selector, AAC PREVIEW, source name) sit this far below the toolbar's
        top and as far above its bottom. */
    constexpr int barInset = 3;

    constexpr int viewSelectorGap = 18;
    constexpr int controlGap = 8;

    constexpr int transportWidth = 36;
    constexpr int returnToStartWidth = 36;
    constexpr int positionWidth = 132;
    constexpr int loadReferenceWidth = 30;
    constexpr int followHostWidth = 60;
    /** MATCH is this much wider than REF. */
    constexpr int matchExtraWidth = 6;
    constexpr int matchGainWidth = 50;
    constexpr int aacPreviewWidth = 92;

    //==========================================================================
    // The strip row.

    constexpr int stripInset = 4;
    /** Strip items sit this far below the row's top and as far above its bottom. */
    constexpr int stripItemInset = 3;
    /** The SPECTRAL view's items are this much wider than the view asks, with wider gaps. */
    constexpr int spectralItemExtraWidth = 8;
    constexpr int spectralItemGap = 8;
    constexpr int stripItemGap = 4;

    //==========================================================================
    // Painting.

    constexpr float panelCornerSize = 3.0f;
    constexpr juce::uint8 previewFrameAlpha = 0xa6;
    constexpr float previewFrameLineWidth = 1.0f;

    /** The cells of one row of controls, each taking what it asks for while the budget
        lasts; a cell and the gap after it never take more than is left. */
    struct CellRow
    {
        int x;
        int budget;

        /** The cell width for a control of `nominalWidth`; moves past the cell and its gap. */
        int take (int nominalWidth, int gap)
        {
            const int cell = juce::jmin (budget, nominalWidth);
            x += cell;
            budget -= cell;
            const int gapTaken = juce::jmin (budget, gap);
            x += gapTaken;
            budget -= gapTaken;
            return cell;
        }
    };

    /** The columns at each end of a panel that its rounded corners reach into. */
    constexpr int panelEndColumns = 3;

    /** Fills `band` as one rounded rectangle of the panel's corner size, drawn in three
        parts: the rounded ends as the rectangle's path, each clipped to its own columns
        and one more, then the straight middle as a plain rectangle over that extra column.
        The pixels are those of the path filled whole. A path's edge table is built over the
        bounds of what is being painted and keeps every edge beyond their right side a 256th
        of a pixel inside them: a path across the whole band would cover the last column of
        a narrower repaint (a readout's or a chip's, which repaint themselves) a little less
        than a whole paint does, where the plain middle is the same whatever is painted. */
    void fillPanel (juce::Graphics& g, juce::Rectangle<int> band)
    {
        const auto rounded = band.toFloat();
        const auto middle = band.reduced (panelEndColumns, 0);
        if (middle.isEmpty())
        {
            g.fillRoundedRectangle (rounded, panelCornerSize);
            return;
        }

        for (const auto& end : { band.withRight (middle.getX() + 1), band.withLeft (middle.getRight() - 1) })
        {
            const juce::Graphics::ScopedSaveState endOnly (g);
            g.reduceClipRegion (end);
            g.fillRoundedRectangle (rounded, panelCornerSize);
        }
        g.fillRect (middle);
    }
}

AnalysisSurface::StripMetrics AnalysisSurface::computeStripMetrics() const
{
    const auto selectorFont = Theme::label (viewSelectorCaptionHeight);
    int widestName = 0;
    for (const auto& name : viewNames)
        widestName = juce::jmax (widestName, roundedUpWidth (selectorFont, name));

    const auto chipFont = Theme::label (toolbarChipCaptionHeight);

    StripMetrics metrics;
    metrics.viewSelectorWidth = juce::jmax (minimumViewSegmentWidth, widestName + viewSegmentPadding)
                              * juce::jmax (1, viewNames.size());
    metrics.linkWidth = roundedUpWidth (chipFont, "LINK") + chipCaptionPadding;
    metrics.referenceWidth = roundedUpWidth (chipFont, widestReferenceCaption) + chipCaptionPadding;
    return metrics;
}

//==============================================================================
void AnalysisSurface::resized()
{
    const int height = juce::jmin (toolbarHeight, getHeight());
    toolbarBounds = { 0, 0, getWidth(), height };

    if (auto* view = shownView())
        view->setControlStripCompact (false);

    layoutToolbar (getWidth(), height);
    layoutBelowToolbar (getWidth(), getHeight(), height);
}

void AnalysisSurface::layoutToolbar (int width, int height)
{
    CellRow row { toolbarInset, juce::jmax (width - 2 * toolbarInset, 0) };
    const int barHeight = juce::jmax (height - 2 * barInset, 0);
    const int chipTop = (barHeight - chipHeight) / 2 + barInset;

    // Chips and readouts keep their nominal size, centred on a cell that may have shrunk.
    const auto placeCentred = [&] (juce::Component& control, int nominalWidth, int gap)
    {
        const int left = row.x;
        const int cell = row.take (nominalWidth, gap);
        control.setBounds (left - (nominalWidth - cell) / 2, chipTop, nominalWidth, chipHeight);
    };
    // Bars take the cell itself, down to nothing.
    const auto placeInCell = [&] (juce::Component& control, int nominalWidth, int gap)
    {
        const int left = row.x;
        const int cell = row.take (nominalWidth, gap);
        control.setBounds (left, barInset, cell, barHeight);
    };

    const bool standalone = processor.isStandalone();

    placeInCell (viewSelector, stripMetrics.viewSelectorWidth, viewSelectorGap);
    placeCentred (transportButton, transportWidth, controlGap);
    placeCentred (waveView->returnToStartButton, returnToStartWidth, controlGap);
    placeCentred (positionLabel, positionWidth, controlGap);
    placeCentred (slotSelector, standalone ? slotSelectorWidthStandalone : slotSelectorWidthPlugin, controlGap);
    placeCentred (loadReferenceButton, loadReferenceWidth, controlGap);
    placeCentred (linkButton, stripMetrics.linkWidth, controlGap);
    if (! standalone)
        placeCentred (followHostButton, followHostWidth, controlGap);
    placeCentred (referenceButton, stripMetrics.referenceWidth, controlGap);
    placeCentred (waveView->matchButton, stripMetrics.referenceWidth + matchExtraWidth, controlGap);
    placeCentred (matchGainLabel, matchGainWidth, controlGap);
    if (aacPreviewButton.isVisible())
        placeInCell (aacPreviewButton, aacPreviewWidth, 0);
    sourceNameLabel.setBounds (row.x, barInset, row.budget, barHeight);
}

void AnalysisSurface::layoutBelowToolbar (int width, int height, int top)
{
    int remaining = height - top;
    const auto skipGap = [&]
    {
        const int gap = juce::jmin (remaining, bandGap);
        top += gap;
        remaining -= gap;
    };
    skipGap();

    stripBounds = {};
    deliveryScopeBounds = {};

    if (auto* view = shownView())
    {
        const auto items = view->getControlStripItems();
        const bool offersReset = view->hasViewReset();
        if (! items.empty() || offersReset)
        {
            const int stripHeight = juce::jmin (remaining, stripRowHeight);
            stripBounds = { 0, top, width, stripHeight };

            const bool spectral = view == static_cast<AnalysisView*> (spectralView);
            const int extraWidth = spectral ? spectralItemExtraWidth : 0;
            const int gap = spectral ? spectralItemGap : stripItemGap;
            const int itemTop = top + stripItemInset;
            const int itemHeight = juce::jmax (stripHeight - 2 * stripItemInset, 0);

            CellRow row { stripInset, juce::jmax (width - 2 * stripInset, 0) };
            for (const auto& item : items)
            {
                const int left = row.x;
                const int cell = row.take (item.width + extraWidth, gap);
                if (item.component != nullptr)
                    item.component->setBounds (left, itemTop, cell, itemHeight);
            }

            if (offersReset)
            {
                const int resetWidth = juce::jmin (row.budget, viewResetWidth);
                viewResetButton.setBounds (row.x + row.budget - resetWidth, itemTop, resetWidth, itemHeight);
            }

            top += stripHeight;
            remaining -= stripHeight;
            skipGap();
        }

        if (view->getViewName() == "DELIVERY")
        {
            const int scopeWidth = processor.isStandalone() ? deliveryScopeWidthStandalone : deliveryScopeWidthPlugin;
            deliveryScopeBounds = { stripBounds.getX() + (stripBounds.getWidth() - scopeWidth) / 2,
                                    stripBounds.getY() + (stripBounds.getHeight() - deliveryScopeHeight) / 2,
                                    scopeWidth, deliveryScopeHeight };
        }
    }

    viewBounds = { 0, top, width, remaining };
    for (auto& view : views)
        view->setBounds (viewBounds);
}

//==============================================================================
void AnalysisSurface::paint (juce::Graphics& g)
{
    g.setColour (KestovarGUIPalette::panel);
    fillPanel (g, toolbarBounds);
    if (! stripBounds.isEmpty())
        fillPanel (g, stripBounds);

    if (aacPreviewButton.isVisible())
    {
        const auto framed = aacPreviewButton.getBounds().getUnion (sourceNameLabel.getBounds()).toFloat();
        g.setColour (KestovarGUIPalette::brandPink.withAlpha (previewFrameAlpha));
        g.drawRoundedRectangle (framed.getX() + 0.5f, framed.getY() + 0.5f,
                                juce::jmax (framed.getWidth() - 1.0f, 0.0f), juce::jmax (framed.getHeight() - 1.0f, 0.0f),
                                panelCornerSize, previewFrameLineWidth);
    }
}
