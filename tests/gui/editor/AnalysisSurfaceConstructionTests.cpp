// The analysis surface as constructed: its views, the view selector, the toolbar's controls
// with their captions, titles, focus orders and visibility, standalone and in a plug-in host,
// and the reset and AAC PREVIEW chips' clicks.
#include "AnalysisSurfaceTestSupport.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "gui/views/DeliveryView.h"
#include "gui/views/FileView.h"
#include "gui/views/WaveView.h"
#include "support/gui/SyntheticMouse.h"

namespace AnalysisSurfaceConstructionTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** A left click in the middle of `component`, delivered to its handlers. */
    void click (juce::Component& component)
    {
        // The point is taken from the control's own bounds, so the control should have been laid
        // out before the click.
        const auto event = mouseEventOn (component, component.getLocalBounds().getCentre().toFloat());
        // The handlers are called directly, without hit testing, so a hidden or covered control
        // receives the click as well.
        component.mouseDown (event);
        component.mouseUp (event);
    }
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, BuildsTheFiveViewsInSelectorOrderAsHiddenChildrenShowingTheFirst)
{
    EXPECT_EQ (surface->getComponentID(), "analysis-surface");
    // An ASSERT, because the lines below index up to views[4].
    ASSERT_EQ (surface->views.size(), 5u);

    // The list holds base-class pointers, so the casts check which concrete view sits at each
    // index. Selector, names and tooltips all use the same index.
    EXPECT_NE (dynamic_cast<SpectralView*> (surface->views[0].get()), nullptr);
    EXPECT_NE (dynamic_cast<WaveView*> (surface->views[1].get()), nullptr);
    EXPECT_NE (dynamic_cast<LoudnessHistoryView*> (surface->views[2].get()), nullptr);
    EXPECT_NE (dynamic_cast<FileView*> (surface->views[3].get()), nullptr);
    EXPECT_NE (dynamic_cast<DeliveryView*> (surface->views[4].get()), nullptr);
    // These members point at the same objects as the list does, so whoever reorders the views has
    // to keep both in step.
    EXPECT_EQ (surface->spectralView, surface->views[0].get());
    EXPECT_EQ (surface->waveView, surface->views[1].get());
    EXPECT_EQ (surface->fileView, surface->views[3].get());

    EXPECT_EQ (surface->viewNames, juce::StringArray ({ "SPECTRAL", "WAVE", "HISTORY", "REFERENCE", "DELIVERY" }));
    for (size_t i = 0; i < surface->views.size(); ++i)
    {
        auto& view = *surface->views[i];
        EXPECT_EQ (view.getParentComponent(), surface.get()) << i;
        EXPECT_EQ (view.isVisible(), i == 0) << i;
        // The surface's tooltip list has to match what each view says about itself, index by
        // index.
        EXPECT_EQ (surface->viewTooltips[(int) i], view.getViewTooltip()) << i;
        // Hidden views have the callback too, since any of them may report a strip change.
        EXPECT_TRUE ((bool) view.onControlStripChanged) << i;
        // Views sit under the toolbar and the strip: added before any of them.
        EXPECT_EQ (surface->getIndexOfChildComponent (&view), (int) i);
    }
    EXPECT_EQ (surface->currentView, 0);
}

TEST_F (AnalysisSurfaceTest, EveryViewsStripChangeShowsTheCurrentViewAgain)
{
    // The editor moves to HISTORY without applying; the view's own call applies it.
    surface->currentView = 2;
    // The call comes from DELIVERY, which is neither the view on show nor the new current one. The
    // surface therefore has to go by currentView and not by who called.
    surface->views[4]->onControlStripChanged();
    EXPECT_TRUE (surface->views[2]->isVisible());
    EXPECT_FALSE (surface->views[0]->isVisible());
}

TEST_F (AnalysisSurfaceTest, TheViewSelectorCarriesTheViewNamesAndTooltipsInItsUnderlinedStyle)
{
    const auto& selector = surface->viewSelector;
    EXPECT_EQ (selector.items, surface->viewNames);
    EXPECT_EQ (selector.itemTooltips, surface->viewTooltips);
    EXPECT_EQ (selector.getTitle(), "View selector: SPECTRAL, WAVE, HISTORY, REFERENCE, DELIVERY");
    EXPECT_EQ (selector.fontHeight, 9.0f);
    EXPECT_TRUE (selector.underlineStyle);
    EXPECT_FALSE (selector.reselectFires);
    // Selection and keyboard focus are separate indices; both start on the first segment.
    EXPECT_EQ (selector.selectedIndex, 0);
    EXPECT_EQ (selector.focusedIndex, 0);
    EXPECT_EQ (selector.getDescription(), "Selected: SPECTRAL");
    EXPECT_TRUE (selector.isVisible());
    EXPECT_EQ (selector.getParentComponent(), surface.get());
}

TEST_F (AnalysisSurfaceTest, ToolbarControlsHaveTheirExplicitFocusOrders)
{
    // The order does not follow the toolbar from left to right: LINK, REF and "R" come before
    // PLAY, which is laid out right after the view selector. JUCE visits components with a
    // positive order before those without one.
    const std::pair<juce::Component*, int> orders[] {
        { &surface->viewSelector, 1 }, { &surface->linkButton, 2 }, { &surface->referenceButton, 3 },
        { &surface->viewResetButton, 4 }, { &surface->transportButton, 5 }, { &surface->slotSelector, 6 },
        { &surface->loadReferenceButton, 7 },
    };
    for (const auto& [control, order] : orders)
        EXPECT_EQ (control->getExplicitFocusOrder(), order) << control->getTitle();
}

//==============================================================================
namespace
{
    struct ChipRow
    {
        // A pointer to member, so the table can be built without a surface and applied to the one
        // each test gets from its fixture.
        ChipButton AnalysisSurface::* chip;
        const char* caption;
        float fontHeight;
        const char* title;
        // An empty string demands an empty tooltip, while nullptr leaves the tooltip out of the
        // table's check.
        const char* tooltip;
        // The state right after construction, with SPECTRAL as the current view.
        bool visible;
    };

    const ChipRow chipTable[] {
        { &AnalysisSurface::transportButton, "PLAY", 9.0f, "Play or pause the selected reference", "", true },
        { &AnalysisSurface::loadReferenceButton, "+", 10.0f, "Load reference",
          "Load a reference file into the first empty slot and compare it against the live program.", true },
        { &AnalysisSurface::linkButton, "LINK", 8.5f, "POSITION LINK",
          "Keeps all file slots at the same playback position; turn it off to give each slot an independent position.", false },
        { &AnalysisSurface::referenceButton, "REF", 8.5f, "Loudness reference slot", "", false },
        { &AnalysisSurface::viewResetButton, "R", 8.5f, "Reset this view's display", nullptr, true },
        { &AnalysisSurface::aacPreviewButton, "AAC PREVIEW", 9.0f, "Return to original WAV",
          "Return to the original WAV at the current playhead.", false },
    };
}

TEST_F (AnalysisSurfaceTest, ToolbarChipsCarryTheirCaptionsTitlesTooltipsAndStartingVisibility)
{
    for (const auto& row : chipTable)
    {
        // The surface is held by a smart pointer, which has no ->* of its own, so it is
        // dereferenced first.
        auto& chip = (*surface).*(row.chip);
        SCOPED_TRACE (row.caption);
        EXPECT_EQ (chip.text, row.caption);
        EXPECT_EQ (chip.fontHeight, row.fontHeight);
        EXPECT_EQ (chip.getTitle(), row.title);
        // Skips "R", whose tooltip comes from the view on show; it is compared with that view's
        // own text after the loop.
        if (row.tooltip != nullptr)
        {
            EXPECT_EQ (chip.getTooltip(), row.tooltip);
        }
        EXPECT_EQ (chip.isVisible(), row.visible);
        EXPECT_EQ (chip.getParentComponent(), surface.get());
    }

    EXPECT_EQ (surface->transportButton.icon, ChipButton::play);
    EXPECT_EQ (surface->aacPreviewButton.accentColour, juce::Colour (0xffffe0ff));
    // The chip is already toggled on although it starts hidden, so showing it needs no change of
    // state.
    EXPECT_TRUE (surface->aacPreviewButton.toggleState);
    // SPECTRAL is shown and offers a reset: "R" carries its tooltip.
    EXPECT_EQ (surface->viewResetButton.getTooltip(), surface->spectralView->getViewResetTooltip());
}

TEST_F (AnalysisSurfaceTest, TheWaveViewsTransportChipsLiveInTheToolbarWhileTheViewOwnsThem)
{
    auto& wave = *surface->waveView;
    for (auto* chip : { &wave.returnToStartButton, &wave.matchButton })
    {
        // The chips are members of the wave view but children of the surface. As children of the
        // view they would vanish whenever another view is shown.
        EXPECT_EQ (chip->getParentComponent(), surface.get());
        EXPECT_TRUE (chip->isVisible());
        // getIndexOfChildComponent returns -1 for a component that is not a child.
        EXPECT_EQ (wave.getIndexOfChildComponent (chip), -1);
    }
    EXPECT_EQ (wave.returnToStartButton.icon, ChipButton::toStart);
    EXPECT_EQ (wave.returnToStartButton.getTitle(), "Return to start");
    EXPECT_EQ (wave.matchButton.text, "MATCH");

    // They stay in the toolbar whichever view is shown.
    showView (1);
    // Showing WAVE and then leaving it covers both directions: neither step may pull the chips
    // back into the view or hide them.
    showView (3);
    EXPECT_EQ (wave.returnToStartButton.getParentComponent(), surface.get());
    // isShowing() needs a visible chain up to a window on the desktop, so it is only demanded when
    // the surface itself is showing. The isVisible() check below applies in either case.
    EXPECT_TRUE (wave.matchButton.isShowing() || ! surface->isShowing());
    EXPECT_TRUE (wave.matchButton.isVisible());
}

TEST_F (AnalysisSurfaceTest, LabelsUseTheirTextStylesAndTheSourceNameIsNeverSqueezed)
{
    // A juce::Label may narrow its text down to this scale to make it fit; 1.0 rules narrowing
    // out.
    EXPECT_EQ (surface->sourceNameLabel.getMinimumHorizontalScale(), 1.0f);
    EXPECT_EQ (surface->sourceNameLabel.getFont(), Fonts::get().regular (12.0f));
    EXPECT_EQ (surface->sourceNameLabel.findColour (juce::Label::textColourId), juce::Colour (0xffe8e8e5));
    EXPECT_EQ (surface->positionLabel.getFont(), Theme::numeric (11.0f));
    EXPECT_EQ (surface->positionLabel.findColour (juce::Label::textColourId), juce::Colour (0xffe8e8e5));
    EXPECT_EQ (surface->positionLabel.getTitle(), "File position and duration");
    EXPECT_EQ (surface->matchGainLabel.getFont(), Theme::numeric (10.0f));
    for (auto* label : { &surface->sourceNameLabel, &surface->positionLabel, &surface->matchGainLabel })
    {
        EXPECT_TRUE (label->isVisible());
        EXPECT_EQ (label->getParentComponent(), surface.get());
    }
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, TheStandaloneSlotSelectorHasBatchAndThereIsNoHostChip)
{
    const auto& slots = surface->slotSelector;
    EXPECT_EQ (slots.items, juce::StringArray ({ "LIVE", "A", "B", "C", "D", "BATCH" }));
    EXPECT_EQ (slots.fontHeight, 10.0f);
    EXPECT_TRUE (slots.underlineStyle);
    // The view selector has this flag off, so the two selectors must not share one set of
    // settings.
    EXPECT_TRUE (slots.reselectFires);
    EXPECT_EQ (slots.selectedIndex, 0);
    EXPECT_EQ (slots.getTitle(), "Comparison source: LIVE, or reference slot A, B, C or D");
    EXPECT_TRUE (slots.isVisible());

    // The button is a member in both builds, so its being absent here shows in the missing parent
    // and the empty caption.
    EXPECT_EQ (surface->followHostButton.getParentComponent(), nullptr);
    EXPECT_TRUE (surface->followHostButton.text.isEmpty()) << "not set up in the standalone build";
}

TEST_F (PluginAnalysisSurfaceTest, APlugInSurfaceHasTheHostChipAndNoBatchSegment)
{
    // BATCH is the last item in the standalone list, so leaving it out keeps LIVE and A to D at
    // the same indices in both builds.
    EXPECT_EQ (surface->slotSelector.items, juce::StringArray ({ "LIVE", "A", "B", "C", "D" }));

    auto& host = surface->followHostButton;
    EXPECT_EQ (host.getParentComponent(), surface.get());
    EXPECT_TRUE (host.isVisible());
    EXPECT_EQ (host.text, "HOST");
    EXPECT_EQ (host.getTitle(), "Follow Host transport");
    EXPECT_EQ (host.getTooltip(), "Toggle reference playback following the DAW playhead.");
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, TheResetChipResetsTheShownViewOnlyWhileItOffersAReset)
{
    // SPECTRAL's own reset asks the audio thread to clear the live spectrogram.
    const int before = processor->liveSpectrum.resetRequests.load();
    click (surface->viewResetButton);
    // Compared with the count read beforehand, so requests made while the surface was being set up
    // do not matter.
    EXPECT_EQ (processor->liveSpectrum.resetRequests.load(), before + 1);

    // Swaps in a view whose offer the test can switch and whose resets it can count; the base
    // class matches the view that belongs at index 2.
    auto& history = replaceView (*surface, 2, std::make_unique<ScriptedView<LoudnessHistoryView>> (*processor));
    // Set before the view is shown, since showing it is what refreshes the chip.
    history.offersReset = true;
    showView (2);
    click (surface->viewResetButton);
    EXPECT_EQ (history.resets, 1);

    // The chip is still there (nothing refreshed), but the view no longer offers a reset.
    history.offersReset = false;
    // The click handler has to ask the view at the moment of the click; the chip's being there is
    // not proof enough.
    click (surface->viewResetButton);
    EXPECT_EQ (history.resets, 1);

    // No view at all: nothing happens.
    surface->currentView = 7;
    // Index 7 lies past the five views, so the handler must check the range before looking one up.
    // The offer is switched back on so that a click still reaching HISTORY would raise the count.
    history.offersReset = true;
    click (surface->viewResetButton);
    EXPECT_EQ (history.resets, 1);
}

TEST_F (AnalysisSurfaceTest, AacPreviewCallsReturnToOriginalWhenSet)
{
    auto& chip = surface->aacPreviewButton;
    // The chip starts hidden and has a cell only while visible, so it needs a new layout before
    // its centre means anything.
    chip.setVisible (true);
    surface->resized();
    // Calling an empty std::function throws, so the callback has to be tested before it is used.
    click (chip);   // no callback: nothing to call

    int calls = 0;
    surface->onReturnToOriginal = [&calls] { ++calls; };
    click (chip);
    // One call in total: the click made before the callback was set is not made up for later.
    EXPECT_EQ (calls, 1);
}

} // namespace
} // namespace AnalysisSurfaceConstructionTests
