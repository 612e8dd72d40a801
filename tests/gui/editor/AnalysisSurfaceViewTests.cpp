// Hosting the views: applyView's strip row, the view selector, and what refresh refreshes.
#include "AnalysisSurfaceTestSupport.h"

#include "gui/views/DeliveryView.h"
#include "gui/views/WaveView.h"
#include "support/gui/SyntheticMouse.h"

#include <algorithm>

namespace AnalysisSurfaceViewTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Bounds = juce::Rectangle<int>;

    // Looks at direct children only; JUCE returns -1 for a component that is not among them, so
    // index 0 counts as found.
    bool isChildOf (const juce::Component& parent, const juce::Component* child)
    {
        return parent.getIndexOfChildComponent (child) >= 0;
    }

    /** A left click on segment `index` of `bar`. */
    void clickSegment (SegmentedBar& bar, int index)
    {
        // Press and release share one event at the centre of the segment, which makes it a click
        // without any drag.
        const auto event = mouseEventOn (bar, bar.segmentBounds (index).getCentre());
        bar.mouseDown (event);
        bar.mouseUp (event);
    }
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, ApplyViewSwapsTheStripControlsWithoutDestroyingThem)
{
    // Casting to a reference throws if the view at index 4 is of another type, so the test fails
    // here and not later on a null pointer.
    auto& delivery = dynamic_cast<DeliveryView&> (*surface->views[4]);

    showView (4);
    EXPECT_TRUE (delivery.isVisible());
    EXPECT_FALSE (surface->views[0]->isVisible());
    EXPECT_TRUE (isChildOf (*surface, &delivery.scopeBar));
    EXPECT_TRUE (delivery.scopeBar.isVisible());
    // Compares the whole list, so a control left over from the previous view would fail the test
    // as well.
    EXPECT_EQ (surface->stripComponents, std::vector<juce::Component*> { &delivery.scopeBar });
    EXPECT_FALSE (surface->viewResetButton.isVisible()) << "DELIVERY has no reset";

    showView (0);
    EXPECT_FALSE (isChildOf (*surface, &delivery.scopeBar));
    // The control has no parent at all, so it has been taken out of the surface and not merely
    // hidden. The view still owns it, which is what lets it come back.
    EXPECT_EQ (delivery.scopeBar.getParentComponent(), nullptr);
    EXPECT_EQ (surface->stripComponents.size(), surface->views[0]->getControlStripItems().size()) << "SPECTRAL's own controls";
    EXPECT_EQ (delivery.scopeBar.items.size(), 2) << "still the view's, intact";
    EXPECT_TRUE (surface->viewResetButton.isVisible());

    // Back again: the same control returns.
    showView (4);
    EXPECT_TRUE (isChildOf (*surface, &delivery.scopeBar));
}

TEST_F (AnalysisSurfaceTest, AViewThatChangesItsStripIsLaidOutAgainAtOnce)
{
    // Makes bare controls of given widths, so the positions below do not depend on the real view's
    // buttons.
    StripControls controls;
    auto& spectral = replaceView (*surface, 0, std::make_unique<ScriptedView<SpectralView>> (*processor));
    spectral.changeStrip (controls.make ({ 40, 40 }));
    // A copy, because the next change replaces the view's list and the old controls are still
    // needed to check that they have left.
    const auto first = spectral.items;
    ASSERT_TRUE (isChildOf (*surface, first[0].component));
    EXPECT_TRUE (first[0].component->isVisible());

    // Its LINE, BARS and 1/3 OCT set changes: the old controls leave, the new ones are placed.
    spectral.changeStrip (controls.make ({ 30, 30, 30 }));
    for (const auto& item : first)
        EXPECT_FALSE (isChildOf (*surface, item.component));
    ASSERT_EQ (surface->stripComponents.size(), 3u);
    // A width of 30 is placed as 38, with a gap of 8 after each item. Starting at x = 4, the third
    // item lies at 4 + 2 * 46 = 96. The row begins at y = 38 and is 26 high, so a control of 20 at
    // y = 41 has 3 above and 3 below.
    EXPECT_EQ (spectral.items[2].component->getBounds(), Bounds (4 + 2 * (38 + 8), 41, 38, 20));
    EXPECT_EQ (surface->stripBounds, Bounds (0, 38, surfaceWidth, 26)) << "items alone keep the row";

    // No items and no reset: the row goes.
    spectral.changeStrip ({});
    EXPECT_TRUE (surface->stripComponents.empty());
    EXPECT_TRUE (surface->stripBounds.isEmpty());
    // The view moves up to where the row began, so no empty band is left.
    EXPECT_EQ (surface->viewBounds.getY(), 38);
}

TEST_F (AnalysisSurfaceTest, AStripChangeOfAHiddenViewKeepsTheShownViewsStrip)
{
    auto& delivery = dynamic_cast<DeliveryView&> (*surface->views[4]);
    showView (4);
    // The HISTORY view at index 2 is hidden and reports a change. The surface has to check who is
    // shown before it swaps anything, or DELIVERY would lose its scope bar.
    surface->views[2]->onControlStripChanged();
    EXPECT_TRUE (delivery.isVisible());
    EXPECT_TRUE (isChildOf (*surface, &delivery.scopeBar));
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, TheViewSelectorSwitchesTheViewAndReportsTheSegment)
{
    // Collects each reported index in order, so a second or missing report is seen as well as a
    // wrong one.
    std::vector<int> reported;
    surface->onViewChanged = [&reported] (int segment) { reported.push_back (segment); };

    clickSegment (surface->viewSelector, 3);
    EXPECT_EQ (surface->currentView, 3);
    EXPECT_TRUE (surface->views[3]->isVisible());
    EXPECT_FALSE (surface->views[0]->isVisible());
    EXPECT_EQ (surface->viewSelector.getDescription(), "Selected: REFERENCE");
    EXPECT_EQ (reported, std::vector<int> { 3 });
    EXPECT_TRUE (surface->stripBounds.isEmpty()) << "laid out for REFERENCE";

    // The selected segment again: the selector does not fire.
    clickSegment (surface->viewSelector, 3);
    // Still one entry: clicking the selected segment adds nothing.
    EXPECT_EQ (reported, std::vector<int> { 3 });

    clickSegment (surface->viewSelector, 4);
    EXPECT_EQ (surface->currentView, 4);
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces.
    EXPECT_EQ (reported, (std::vector<int> { 3, 4 }));
}

TEST_F (AnalysisSurfaceTest, TheSelectorHandlerClampsTheViewAndReportsTheIndexItWasGiven)
{
    std::vector<int> reported;
    surface->onViewChanged = [&reported] (int segment) { reported.push_back (segment); };

    // Keyboard commits and the accessibility press reach the handler the same way.
    surface->viewSelector.onChange (9);
    // 9 is past the last of the five views, so it is clamped to 4, and the selector has to follow
    // the clamped index.
    EXPECT_EQ (surface->currentView, 4);
    EXPECT_EQ (surface->viewSelector.selectedIndex, 4);
    EXPECT_EQ (surface->viewSelector.getDescription(), "Selected: DELIVERY");
    EXPECT_TRUE (surface->views[4]->isVisible());

    // The same view: nothing to switch, but the editor still hears of it.
    surface->viewSelector.onChange (4);
    // The first entry is the raw 9 and not the 4 that was shown. The second shows that the handler
    // reports even when the view stays the same, unlike a click on the selected segment.
    EXPECT_EQ (reported, (std::vector<int> { 9, 4 }));

    // Without a callback the handler still has to switch the view; -3 is clamped to 0.
    surface->onViewChanged = nullptr;
    surface->viewSelector.onChange (-3);
    EXPECT_EQ (surface->currentView, 0);
    EXPECT_EQ (surface->viewSelector.selectedIndex, 0);
}

TEST_F (AnalysisSurfaceTest, TheEditorShowsAViewBySettingTheIndexAndApplying)
{
    // Nothing is clicked here, so the selector's description has to be brought up to date by
    // applying the view.
    showView (2);
    EXPECT_TRUE (surface->views[2]->isVisible());
    EXPECT_EQ (surface->viewSelector.getDescription(), "Selected: HISTORY");
    for (int i : { 0, 1, 3, 4 })
        EXPECT_FALSE (surface->views[(size_t) i]->isVisible()) << i;
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, RefreshRefreshesOnlyTheCurrentViewWithThePosition)
{
    // The replacements count their refreshes and keep the last position. HISTORY is replaced while
    // it is hidden, SPECTRAL while it is shown.
    auto& history = replaceView (*surface, 2, std::make_unique<ScriptedView<LoudnessHistoryView>> (*processor));
    auto& spectral = replaceView (*surface, 0, std::make_unique<ScriptedView<SpectralView>> (*processor));

    surface->refresh (12.5);
    EXPECT_EQ (spectral.refreshes, 1);
    EXPECT_EQ (spectral.lastPosition, 12.5);
    EXPECT_EQ (history.refreshes, 0);

    showView (2);
    surface->refresh (3.0);
    surface->refresh (4.0);
    // SPECTRAL's count stands still while HISTORY's grows by one for each refresh, so a hidden
    // view costs no work.
    EXPECT_EQ (spectral.refreshes, 1);
    EXPECT_EQ (history.refreshes, 2);
    EXPECT_EQ (history.lastPosition, 4.0);

    // No view at that index: nothing happens at all.
    surface->currentView = -1;
    // -1 and 5 lie just outside the valid 0 to 4 on either side, and refresh has to check the
    // index before using it.
    surface->refresh (5.0);
    surface->currentView = 5;
    surface->refresh (5.0);
    // One refresh of SPECTRAL and two of HISTORY make 3, so the two calls with a bad index added
    // none.
    EXPECT_EQ (spectral.refreshes + history.refreshes, 3);
}

TEST_F (AnalysisSurfaceTest, RefreshKeepsTheWaveViewsToolbarChipsCurrentWhicheverViewIsShown)
{
    // MATCH reads the processor's state through the WAVE view even while SPECTRAL is shown;
    // with no analysed session it stays unlit and disabled.
    processor->loudnessMatch = true;
    // Forces the chip on first, so that finding it disabled afterwards proves that the refresh
    // wrote to it.
    surface->waveView->matchButton.setEnabledFlag (true);
    surface->refresh (0.0);
    EXPECT_FALSE (surface->waveView->matchButton.enabled);
    EXPECT_FALSE (surface->waveView->matchButton.toggleState);
}

TEST_F (AnalysisSurfaceTest, HistoryShowsTheResetChipOnlyForTheLiveProgrammeFromTheNextRefresh)
{
    showView (2);
    surface->refresh (0.0);
    EXPECT_TRUE (surface->viewResetButton.isVisible());
    EXPECT_EQ (surface->viewResetButton.getTooltip(), surface->views[2]->getViewResetTooltip());
    EXPECT_EQ (surface->stripBounds, Bounds (0, 38, surfaceWidth, 26));

    // The field is set directly, so none of the processor's switching code runs and the surface
    // can learn of the change only from its next refresh.
    processor->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    EXPECT_TRUE (surface->viewResetButton.isVisible()) << "nothing changes before the refresh";
    surface->refresh (0.0);
    EXPECT_FALSE (surface->viewResetButton.isVisible());
    EXPECT_EQ (surface->stripBounds, Bounds (0, 38, surfaceWidth, 26)) << "the range bar keeps the row";
    // The views begin at 74: the row ends at 38 + 26 = 64 and a gap of 10 follows. They stay there
    // because the row stays, although the chip has gone.
    EXPECT_EQ (surface->viewBounds, Bounds (0, 74, surfaceWidth, surfaceHeight - 74));
    // Hidden views get the same bounds as the shown one, so switching to them needs no catching
    // up.
    for (auto& view : surface->views)
        EXPECT_EQ (view->getBounds(), surface->viewBounds);

    processor->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::live;
    surface->refresh (0.0);
    EXPECT_TRUE (surface->viewResetButton.isVisible());
    // The chip is 20 wide and starts 24 from the right edge, which leaves the same margin of 4
    // that the first item has on the left.
    EXPECT_EQ (surface->viewResetButton.getBounds(), Bounds (surfaceWidth - 24, 41, 20, 20));
    EXPECT_EQ (surface->viewBounds.getY(), 74);
}

} // namespace
} // namespace AnalysisSurfaceViewTests
