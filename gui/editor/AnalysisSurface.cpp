// AnalysisSurface: construction, view hosting, the view selector and the per-tick refresh.
#include "gui/editor/AnalysisSurface.h"

#include "gui/kit/FocusRing.h"
#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MemberName.h"
#include "gui/views/DeliveryView.h"
#include "gui/views/FileView.h"
#include "gui/views/LoudnessHistoryView.h"
#include "gui/views/SpectralView.h"
#include "gui/views/WaveView.h"
#include "processor/PluginProcessor.h"

namespace
{
    constexpr float viewSelectorFontHeight = 9.0f;
    constexpr float sourceNameFontHeight = 12.0f;
    constexpr float aacPreviewFontHeight = 9.0f;

    // JUCE visits positive focus orders in ascending sequence, so the view selector comes before
    // the reset chip.
    constexpr int viewSelectorFocusOrder = 1;
    constexpr int viewResetFocusOrder = 4;
}

// The order matters: buildViews fills the names that the selector copies and the view pointers
// named below, and applyView comes last because it needs the finished children for the first
// layout.
AnalysisSurface::AnalysisSurface (QuillfenAudioProcessor& p)
    : processor (p)
{
    setComponentID ("analysis-surface");

    buildViews();
    buildViewSelector();

    sourceNameLabel.setMinimumHorizontalScale (1.0f);
    sourceNameLabel.setFont (Fonts::get().regular (sourceNameFontHeight));
    sourceNameLabel.setColour (juce::Label::textColourId, KestovarGUIPalette::textPrimary);
    addAndMakeVisible (sourceNameLabel);

    aacPreviewButton.text = "AAC PREVIEW";
    aacPreviewButton.fontHeight = aacPreviewFontHeight;
    aacPreviewButton.accentColour = KestovarGUIPalette::brandPink;
    // Permanently lit; the chip's visibility, not its toggle state, tells whether a preview is
    // playing.
    aacPreviewButton.toggleState = true;
    aacPreviewButton.setTitle ("Return to original WAV");
    aacPreviewButton.setTooltip ("Return to the original WAV at the current playhead.");
    aacPreviewButton.onClick = [this]
    {
        if (onReturnToOriginal)
            onReturnToOriginal();
    };
    // Added without being made visible, so it starts hidden.
    addChildComponent (aacPreviewButton);

    addAndMakeVisible (viewSelector);

    buildToolbarControls();
    stripMetrics = computeStripMetrics();
    buildViewResetButton();

    // The views name their own controls, those they lend to the strip row and the toolbar too.
    KestovarGUI::nameMembers ({
        { &sourceNameLabel, "sourceNameLabel" }, { &positionLabel, "positionLabel" }, { &matchGainLabel, "matchGainLabel" },
        { &aacPreviewButton, "aacPreviewButton" }, { &viewSelector, "viewSelector" }, { &transportButton, "transportButton" },
        { &slotSelector, "slotSelector" }, { &loadReferenceButton, "loadReferenceButton" },
        { &followHostButton, "followHostButton" }, { &linkButton, "linkButton" }, { &referenceButton, "referenceButton" },
        { &viewResetButton, "viewResetButton" }, { spectralView, "spectralView" }, { waveView, "waveView" },
        { fileView, "fileView" },
    });

    applyView();
}

AnalysisSurface::~AnalysisSurface()
{
    // These handlers capture the surface, so they are cleared first; a view changing its strip
    // during teardown can then no longer reach applyView.
    for (auto& view : views)
        view->onControlStripChanged = nullptr;

    // The strip controls belong to the views, so they leave the surface while they still exist.
    // Removing a child does not delete it.
    for (auto* component : stripComponents)
        removeChildComponent (component);
    stripComponents.clear();

    // Popping from the back fixes the destruction order, which the vector's own destructor does
    // not promise.
    while (! views.empty())
        views.pop_back();
}

// The order of the push_back calls has to match ViewIndex, with FileView at referenceIndex. The
// raw pointers are taken before the moves, which leave the local unique_ptrs empty.
void AnalysisSurface::buildViews()
{
    auto spectral = std::make_unique<SpectralView> (processor);
    auto wave = std::make_unique<WaveView> (processor);
    auto file = std::make_unique<FileView> (processor);
    spectralView = spectral.get();
    waveView = wave.get();
    fileView = file.get();

    views.push_back (std::move (spectral));
    views.push_back (std::move (wave));
    views.push_back (std::make_unique<LoudnessHistoryView> (processor));
    views.push_back (std::move (file));
    views.push_back (std::make_unique<DeliveryView> (processor));

    for (auto& view : views)
    {
        // Names and tooltips are appended in the same pass, so an index means the same view in all
        // three lists.
        view->onControlStripChanged = [this] { applyView(); };
        viewNames.add (view->getViewName());
        viewTooltips.add (view->getViewTooltip());
        addChildComponent (*view);
    }
}

void AnalysisSurface::buildViewSelector()
{
    viewSelector.items = viewNames;
    viewSelector.itemTooltips = viewTooltips;
    viewSelector.selectedIndex = spectralIndex;
    viewSelector.focusedIndex = spectralIndex;
    viewSelector.setTitle ("View selector: " + viewNames.joinIntoString (", "));
    viewSelector.setExplicitFocusOrder (viewSelectorFocusOrder);
    viewSelector.fontHeight = viewSelectorFontHeight;
    viewSelector.underlineStyle = true;
    // Called once the items and the selection are set, and again in selectView when the selection
    // moves.
    viewSelector.updateAccessibleDescription();
    viewSelector.onChange = [this] (int segment) { selectView (segment); };
}

void AnalysisSurface::buildViewResetButton()
{
    viewResetButton.text = "R";
    viewResetButton.setTitle ("Reset this view's display");
    viewResetButton.setExplicitFocusOrder (viewResetFocusOrder);
    viewResetButton.onClick = [this]
    {
        // The view is looked up at click time, so one handler serves whichever view is shown. The
        // reset is checked again because it may have gone since the last refresh.
        if (auto* view = shownView(); view != nullptr && view->hasViewReset())
            view->onViewReset();
    };
    addChildComponent (viewResetButton);
}

AnalysisView* AnalysisSurface::shownView() const noexcept
{
    // currentView is public and may hold any number; with five views, -1 and 5 both give null.
    return juce::isPositiveAndBelow (currentView, (int) views.size()) ? views[(size_t) currentView].get() : nullptr;
}

//==============================================================================
void AnalysisSurface::applyView()
{
    // Also runs when the same view reports a changed strip, so the old controls are taken out
    // before the present list is read.
    for (auto* component : stripComponents)
        removeChildComponent (component);
    stripComponents.clear();

    for (size_t index = 0; index < views.size(); ++index)
        views[index]->setVisible ((int) index == currentView);

    if (auto* view = shownView())
    {
        for (const auto& item : view->getControlStripItems())
        {
            // A strip item may come without a component; it adds no child.
            if (item.component == nullptr)
                continue;

            addAndMakeVisible (item.component);
            stripComponents.push_back (item.component);
        }
        viewResetButton.setVisible (view->hasViewReset());
        viewResetButton.setTooltip (view->getViewResetTooltip());
    }
    else
    {
        viewResetButton.setVisible (false);
    }

    // Called directly because the surface's own size has not changed, so JUCE would not call it.
    resized();
    repaint();
}

void AnalysisSurface::selectView (int segment)
{
    if (! views.empty())
    {
        // Clamps a segment beyond the last view, so 7 becomes 4 with five views. The check for an
        // empty list above keeps the upper limit from being -1.
        const int view = juce::jlimit (0, (int) views.size() - 1, segment);
        if (view != currentView)
        {
            currentView = view;
            // Raising the count to at least 1 keeps the range valid for an empty selector, where
            // the result is 0.
            const int selected = juce::jlimit (0, juce::jmax (viewSelector.items.size(), 1) - 1, view);
            if (selected != viewSelector.selectedIndex)
            {
                viewSelector.selectedIndex = selected;
                viewSelector.updateAccessibleDescription();
                viewSelector.repaint();
            }
            applyView();
        }
    }

    // Reported even when the shown view stays the same, and with the segment as it came in, not
    // the clamped index.
    if (onViewChanged)
        onViewChanged (segment);
}

//==============================================================================
void AnalysisSurface::refresh (double positionSeconds)
{
    auto* view = shownView();
    if (view == nullptr)
        return;

    view->refresh (positionSeconds);
    refreshSlotSelector();

    const bool offersReset = view->hasViewReset();
    // Compared with the chip's present state, so the layout is redone when the reset comes or goes
    // and not on each tick.
    if (offersReset != viewResetButton.isVisible())
    {
        viewResetButton.setTooltip (view->getViewResetTooltip());
        viewResetButton.setVisible (offersReset);
        resized();
    }

    refreshFocusRings();
}

// Covers two chips that the WAVE view owns, whichever view is shown, so waveView has to be set;
// buildViews does that in the constructor.
void AnalysisSurface::refreshFocusRings()
{
    for (auto* chip : { &transportButton, &waveView->returnToStartButton, &waveView->matchButton, &loadReferenceButton,
                        &linkButton, &followHostButton, &referenceButton, &viewResetButton, &aacPreviewButton })
        KestovarGUI::refreshFocusRing (*chip);

    // These two are SegmentedBars and cannot join the list of ChipButton pointers above.
    KestovarGUI::refreshFocusRing (viewSelector);
    KestovarGUI::refreshFocusRing (slotSelector);
}
