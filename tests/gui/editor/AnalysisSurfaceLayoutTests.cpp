// The analysis surface's layout: the caption widths, the toolbar's cells at full width and on
// narrow surfaces, the strip row of each kind of view and the view area.
#include "AnalysisSurfaceTestSupport.h"

#include "gui/kit/Theme.h"
#include "gui/views/DeliveryView.h"
#include "gui/views/WaveView.h"

#include <cmath>

namespace AnalysisSurfaceLayoutTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Bounds = juce::Rectangle<int>;

    /** The framework's own string width, rounded up: an independent measure of a caption. */
    int captionWidth (float height, const juce::String& text)
    {
        // Rounding up keeps the last fraction of a pixel: a caption of 23.2 needs 24.
        return (int) std::ceil (Theme::label (height).getStringWidthFloat (text));
    }

    /** One toolbar control in the order the toolbar lays them out. */
    struct Cell
    {
        juce::Component* control;
        int nominalWidth;
        // Also paid for out of the remaining width, so it shrinks to nothing once the room runs
        // out.
        int gapAfter;
        bool stretched;   // takes its cell's width (bars), or keeps its nominal width centred
    };

    /** The toolbar's cells as its table gives them, for a surface built as `surface` is. */
    std::vector<Cell> toolbarCells (AnalysisSurface& surface, bool standalone)
    {
        // The caption-dependent widths are read from the surface itself and the rest are literals.
        // The metrics have their own test, which measures the captions independently.
        const auto& metrics = surface.stripMetrics;
        std::vector<Cell> cells {
            { &surface.viewSelector, metrics.viewSelectorWidth, 18, true },
            { &surface.transportButton, 36, 8, false },
            { &surface.waveView->returnToStartButton, 36, 8, false },
            { &surface.positionLabel, 132, 8, false },
            { &surface.slotSelector, standalone ? 264 : 220, 8, false },
            { &surface.loadReferenceButton, 30, 8, false },
            { &surface.linkButton, metrics.linkWidth, 8, false },
        };
        // The HOST cell lies between LINK and REF, so it has to be added at this point. LINK and
        // REF are added without asking whether they are visible, because hidden they still keep
        // their cells.
        if (! standalone)
            cells.push_back ({ &surface.followHostButton, 60, 8, false });
        cells.push_back ({ &surface.referenceButton, metrics.referenceWidth, 8, false });
        cells.push_back ({ &surface.waveView->matchButton, metrics.referenceWidth + 6, 8, false });
        cells.push_back ({ &surface.matchGainLabel, 50, 8, false });
        // The one cell that depends on visibility. Its gap is 0, so the source name starts right
        // at its edge.
        if (surface.aacPreviewButton.isVisible())
            cells.push_back ({ &surface.aacPreviewButton, 92, 0, true });
        return cells;
    }

    /** Checks every cell of a surface `width` wide; returns where the source-name label starts. */
    void expectToolbar (AnalysisSurface& surface, bool standalone, int width)
    {
        // Four pixels stay free at each end. Below a width of 8 the budget is held at 0 instead of
        // turning negative.
        int x = 4, budget = std::max (width - 8, 0);
        for (const auto& cell : toolbarCells (surface, standalone))
        {
            // A cell gets what is left, up to its nominal width. With 20 left for a 36 px chip, w
            // is 20 and the chip keeps its 36 px but starts (36 - 20) / 2 = 8 px further left, so
            // it stays centred on the cut cell. A bar would simply be 20 wide.
            const int w = std::min (budget, cell.nominalWidth);
            const auto expected = cell.stretched ? Bounds (x, 3, w, 22)
                                                 : Bounds (x - (cell.nominalWidth - w) / 2, 4, cell.nominalWidth, 20);
            EXPECT_EQ (cell.control->getBounds(), expected) << cell.control->getTitle() << " at width " << width;
            x += w;
            // What x gains the budget loses, so their sum stays at the right end of the bar and
            // the source name fills exactly the rest.
            budget -= w;
            const int gap = std::min (budget, cell.gapAfter);
            x += gap;
            budget -= gap;
        }
        EXPECT_EQ (surface.sourceNameLabel.getBounds(), Bounds (x, 3, budget, 22)) << "width " << width;
    }
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, StripMetricsFitTheCaptionsInTheLabelStyle)
{
    int widestName = 0;
    for (const auto& name : { "SPECTRAL", "WAVE", "HISTORY", "REFERENCE", "DELIVERY" })
        widestName = std::max (widestName, captionWidth (9.0f, name));

    const auto& metrics = surface->stripMetrics;
    // All five segments are as wide as the widest name needs: a name of 45 px gives (45 + 8) * 5 =
    // 265. The 16 is the least a segment can have.
    EXPECT_EQ (metrics.viewSelectorWidth, std::max (16, widestName + 8) * 5);
    EXPECT_EQ (metrics.linkWidth, captionWidth (8.0f, "LINK") + 16);
    // Measured with a slot letter although the chip starts out as plain "REF", which leaves room
    // for the longer caption.
    EXPECT_EQ (metrics.referenceWidth, captionWidth (8.0f, "REF D") + 16);

    // Plausible for the embedded face: every caption is wider than it is tall.
    EXPECT_GT (widestName, 30);
    // The comparisons above use the same font on both sides and would still agree if it measured
    // nonsense; these plain inequalities would not.
    EXPECT_GT (metrics.referenceWidth, metrics.linkWidth);
}

TEST_F (AnalysisSurfaceTest, TheToolbarIs28PixelsWithEachControlInItsNominalCell)
{
    // The bar spans the full width; the 4 px side margins lie inside it.
    EXPECT_EQ (surface->toolbarBounds, Bounds (0, 0, surfaceWidth, 28));
    expectToolbar (*surface, true, surfaceWidth);

    // The first cells do not depend on the captions.
    const int afterSelector = 4 + surface->stripMetrics.viewSelectorWidth + 18;
    // Bars are 22 high at y 3 (28 - 2 * 3), chips 20 high at y 4 ((28 - 20) / 2).
    EXPECT_EQ (surface->viewSelector.getBounds(), Bounds (4, 3, surface->stripMetrics.viewSelectorWidth, 22));
    EXPECT_EQ (surface->transportButton.getBounds(), Bounds (afterSelector, 4, 36, 20));
    EXPECT_EQ (surface->slotSelector.getWidth(), 264);

    // Hidden LINK and REF keep their cells, with nothing between MATCH's readout and the label.
    EXPECT_FALSE (surface->linkButton.isVisible());
    EXPECT_EQ (surface->linkButton.getX(), surface->loadReferenceButton.getRight() + 8);
    // With the AAC PREVIEW chip hidden there is no cell here, only the readout's own gap of 8.
    EXPECT_EQ (surface->sourceNameLabel.getX(), surface->matchGainLabel.getRight() + 8);
    EXPECT_GT (surface->sourceNameLabel.getWidth(), 0);
}

TEST_F (PluginAnalysisSurfaceTest, APlugInToolbarHasANarrowerSlotSelectorAndTheHostCell)
{
    expectToolbar (*surface, false, surfaceWidth);
    // 264 for six segments and 220 for five both come to 44 per segment, so dropping BATCH leaves
    // the others as wide as before.
    EXPECT_EQ (surface->slotSelector.getWidth(), 220);
    EXPECT_EQ (surface->followHostButton.getBounds(), Bounds (surface->linkButton.getRight() + 8, 4, 60, 20));
    EXPECT_EQ (surface->referenceButton.getX(), surface->followHostButton.getRight() + 8);
}

TEST_F (AnalysisSurfaceTest, TheAacPreviewChipTakesACellOnlyWhileVisible)
{
    surface->aacPreviewButton.setVisible (true);
    // The size has not changed, so nothing else would trigger a layout after the change of
    // visibility.
    surface->resized();
    expectToolbar (*surface, true, surfaceWidth);
    EXPECT_EQ (surface->aacPreviewButton.getBounds(), Bounds (surface->matchGainLabel.getRight() + 8, 3, 92, 22));
    EXPECT_EQ (surface->sourceNameLabel.getX(), surface->aacPreviewButton.getRight()) << "no gap after the chip";
}

TEST_F (AnalysisSurfaceTest, NarrowingKeepsChipsAtNominalSizeOnShrinkingCellsWhileBarsShrinkToNothing)
{
    // Made visible first, so the narrow widths also cover the last stretched cell.
    surface->aacPreviewButton.setVisible (true);
    const int selector = surface->stripMetrics.viewSelectorWidth;

    // Widths that run out inside the view selector, in the transport's gap, inside the
    // transport's cell, inside the slot selector, and just short of the source name.
    for (int width : { 0, 60, 8 + selector + 4, 8 + selector + 18 + 10, 8 + selector + 18 + 36 + 8 + 36 + 8 + 132 + 8 + 100,
                       900, 1000, 1100 })
    {
        // A changed size makes JUCE call resized() by itself, so no explicit call is needed here.
        surface->setSize (width, surfaceHeight);
        expectToolbar (*surface, true, width);
    }

    // With no room left at all: the chips sit full-size centred on the right end.
    surface->setSize (8 + selector, surfaceHeight);
    const int end = 4 + selector;
    EXPECT_EQ (surface->viewSelector.getBounds(), Bounds (4, 3, selector, 22));
    // Each chip is centred on a cell of no width, so it starts half its own width before the end:
    // 18 for 36, 66 for 132 and 132 for 264. The chips overlap there.
    EXPECT_EQ (surface->transportButton.getBounds(), Bounds (end - 18, 4, 36, 20));
    EXPECT_EQ (surface->positionLabel.getBounds(), Bounds (end - 66, 4, 132, 20));
    EXPECT_EQ (surface->slotSelector.getBounds(), Bounds (end - 132, 4, 264, 20));
    // A stretched control takes its cell's width, so it disappears instead of piling up with the
    // chips.
    EXPECT_EQ (surface->aacPreviewButton.getBounds(), Bounds (end, 3, 0, 22));
    EXPECT_EQ (surface->sourceNameLabel.getBounds(), Bounds (end, 3, 0, 22));

    // Half the transport's cell: the chip moves left by half of what it lost.
    surface->setSize (8 + selector + 18 + 20, surfaceHeight);
    EXPECT_EQ (surface->transportButton.getBounds(), Bounds (4 + selector + 18 - 8, 4, 36, 20));
}

TEST_F (AnalysisSurfaceTest, AToolbarLowerThanItsChipsCentresThemOnTheBar)
{
    surface->setSize (surfaceWidth, 20);
    EXPECT_EQ (surface->toolbarBounds, Bounds (0, 0, surfaceWidth, 20));
    // Bar height 14: chips start at trunc ((14 - 20) / 2) + 3 = 0.
    EXPECT_EQ (surface->transportButton.getY(), 0);
    // Bars keep their 3 px above and below: 20 - 6 = 14.
    EXPECT_EQ (surface->viewSelector.getBounds().getHeight(), 14);
    // The toolbar uses up the whole height, so the gap under it is cut to nothing and the view
    // area is empty at the bottom edge.
    EXPECT_EQ (surface->viewBounds, Bounds (0, 20, surfaceWidth, 0));
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, AViewWithNeitherStripItemsNorAResetHasNoStripRow)
{
    showView (3);   // REFERENCE
    EXPECT_TRUE (surface->stripBounds.isEmpty());
    EXPECT_FALSE (surface->viewResetButton.isVisible());
    // 38 is the toolbar's 28 plus a gap of 10. Without a strip row the view starts right there.
    EXPECT_EQ (surface->viewBounds, Bounds (0, 38, surfaceWidth, surfaceHeight - 38));
    EXPECT_TRUE (surface->deliveryScopeBounds.isEmpty());
}

TEST_F (AnalysisSurfaceTest, WaveStripRowHoldsItsThreeSelectorsAtTheirWidthsWithoutAResetChip)
{
    showView (1);
    auto& wave = *surface->waveView;
    EXPECT_EQ (surface->stripBounds, Bounds (0, 38, surfaceWidth, 26));
    EXPECT_FALSE (surface->viewResetButton.isVisible());
    // Strip items keep 3 px above and below within the 26 px row: y is 38 + 3 = 41 and the height
    // 26 - 6 = 20.
    EXPECT_EQ (wave.colourBar.getBounds(), Bounds (4, 41, 108, 20));
    EXPECT_EQ (wave.spanBar.getBounds(), Bounds (4 + 108 + 4, 41, 92, 20));
    EXPECT_EQ (wave.scaleBar.getBounds(), Bounds (4 + 108 + 4 + 92 + 4, 41, 68, 20));
    for (auto* bar : { &wave.colourBar, &wave.spanBar, &wave.scaleBar })
    {
        // Like the transport chips, the bars belong to the view but are children of the surface
        // while WAVE is shown.
        EXPECT_EQ (bar->getParentComponent(), surface.get());
        EXPECT_TRUE (bar->isVisible());
    }
    // With a strip row the view starts at 38 + 26 + 10 = 74.
    EXPECT_EQ (surface->viewBounds, Bounds (0, 74, surfaceWidth, surfaceHeight - 74));
}

TEST_F (AnalysisSurfaceTest, SpectralAtTheMinimumSizeHasItsStripRowWithTheResetChipAtTheRightEnd)
{
    // Literal numbers rather than the fixture's constants, so a changed fixture size shows up
    // here: the view area's 466 is 540 - 74.
    EXPECT_EQ (surface->stripBounds, Bounds (0, 38, 1256, 26));
    EXPECT_EQ (surface->viewBounds, Bounds (0, 74, 1256, 466));
    EXPECT_TRUE (surface->viewResetButton.isVisible());
    // "R" is placed from the right end, inside the 4 px margin: 1256 - 4 - 20 = 1232.
    EXPECT_EQ (surface->viewResetButton.getBounds(), Bounds (1256 - 4 - 20, 41, 20, 20));
    EXPECT_TRUE (surface->deliveryScopeBounds.isEmpty());

    // Every view, shown or not, has the view area.
    for (auto& view : surface->views)
        EXPECT_EQ (view->getBounds(), surface->viewBounds) << view->getViewName();
}

TEST_F (AnalysisSurfaceTest, SpectralStripItemsAreEightPixelsWiderWithEightPixelGaps)
{
    StripControls controls;
    auto& spectral = replaceView (*surface, 0, std::make_unique<ScriptedView<SpectralView>> (*processor));
    // SPECTRAL is already the current view, so the strip change on the next line brings the new
    // layout. The offer has to be in place before it.
    spectral.offersReset = true;
    spectral.changeStrip (controls.make ({ 50, 60, 70 }));

    EXPECT_EQ (spectral.items[0].component->getBounds(), Bounds (4, 41, 58, 20));
    // Each item is its own width plus 8, then a gap of 8: 50 becomes 58, so the second starts at 4
    // + 58 + 8 = 70 and the third at 70 + 68 + 8 = 146.
    EXPECT_EQ (spectral.items[1].component->getBounds(), Bounds (4 + 58 + 8, 41, 68, 20));
    EXPECT_EQ (spectral.items[2].component->getBounds(), Bounds (4 + 58 + 8 + 68 + 8, 41, 78, 20));
    EXPECT_EQ (surface->viewResetButton.getBounds(), Bounds (1232, 41, 20, 20));
}

TEST_F (AnalysisSurfaceTest, OtherViewsKeepTheirItemWidthsWithFourPixelGaps)
{
    StripControls controls;
    auto& history = replaceView (*surface, 2, std::make_unique<ScriptedView<LoudnessHistoryView>> (*processor));
    // The items are set before the view is shown, because showing it lays out the strip.
    history.items = controls.make ({ 50, 60, 70 });
    showView (2);

    EXPECT_EQ (surface->stripBounds, Bounds (0, 38, 1256, 26));
    EXPECT_EQ (history.items[0].component->getBounds(), Bounds (4, 41, 50, 20));
    // 4 + 50 + 4 = 58, and after 60 px and another gap the third item starts at 122.
    EXPECT_EQ (history.items[1].component->getBounds(), Bounds (58, 41, 60, 20));
    EXPECT_EQ (history.items[2].component->getBounds(), Bounds (122, 41, 70, 20));
    EXPECT_FALSE (surface->viewResetButton.isVisible()) << "strip items alone make the row, without R";
    EXPECT_EQ (surface->viewBounds, Bounds (0, 74, 1256, 466));
}

TEST_F (AnalysisSurfaceTest, StripItemsThatDoNotFitAreCutAndTheRestGetNothing)
{
    StripControls controls;
    auto& history = replaceView (*surface, 2, std::make_unique<ScriptedView<LoudnessHistoryView>> (*processor));
    history.items = controls.make ({ 50, 60, 70 });
    history.offersReset = true;
    showView (2);

    // Budget 100: 50, gap 4, 46 of 60, nothing left for the gap, the third item or R.
    surface->setSize (108, surfaceHeight);
    EXPECT_EQ (history.items[0].component->getBounds(), Bounds (4, 41, 50, 20));
    // Starts at 58 and ends at 104, which is the right end less the margin: 108 - 4.
    EXPECT_EQ (history.items[1].component->getBounds(), Bounds (58, 41, 46, 20));
    // Items without room get no width but keep their row position and height.
    EXPECT_EQ (history.items[2].component->getBounds(), Bounds (104, 41, 0, 20));
    EXPECT_EQ (surface->viewResetButton.getBounds(), Bounds (104, 41, 0, 20));

    // Room for all three and 12 px more: R takes those 12 at the right end.
    surface->setSize (8 + 50 + 4 + 60 + 4 + 70 + 4 + 12, surfaceHeight);
    // The width is 212, so the budget is 204. Items and gaps, including the one after the third
    // item, take 192 and leave "R" 12 of its 20 px.
    EXPECT_EQ (history.items[2].component->getBounds().getWidth(), 70);
    EXPECT_EQ (surface->viewResetButton.getBounds(), Bounds (surface->getWidth() - 4 - 12, 41, 12, 20));
}

TEST_F (AnalysisSurfaceTest, AShortSurfaceGivesTheStripRowWhatIsLeftAndTheViewNothing)
{
    surface->setSize (surfaceWidth, 50);
    // The row wants 26 px but only 50 - 38 = 12 are left.
    EXPECT_EQ (surface->stripBounds, Bounds (0, 38, surfaceWidth, 12));
    // The 3 px above and below still come off: 12 - 6 = 6.
    EXPECT_EQ (surface->viewResetButton.getBounds().getHeight(), 6);
    EXPECT_EQ (surface->viewBounds, Bounds (0, 50, surfaceWidth, 0));

    surface->setSize (surfaceWidth, 33);
    // Here even the gap is cut, to 33 - 28 = 5, so the strip row and the view area both lie empty
    // on the bottom edge.
    EXPECT_EQ (surface->stripBounds, Bounds (0, 33, surfaceWidth, 0));
    EXPECT_EQ (surface->viewBounds, Bounds (0, 33, surfaceWidth, 0));
}

TEST_F (AnalysisSurfaceTest, DeliveryCentresTheScopeBoxInItsStripRow)
{
    showView (4);
    // Casting to a reference throws std::bad_cast if another view sits at index 4, so the test
    // stops there instead of checking the wrong one.
    auto& delivery = dynamic_cast<DeliveryView&> (*surface->views[4]);
    EXPECT_EQ (surface->stripBounds, Bounds (0, 38, 1256, 26));
    // Centred on the whole surface, not on the room beside the scope bar: (1256 - 216) / 2 = 520.
    // It takes the full height of the row, unlike the items in it.
    EXPECT_EQ (surface->deliveryScopeBounds, Bounds ((1256 - 216) / 2, 38, 216, 26));
    EXPECT_EQ (delivery.scopeBar.getBounds(), Bounds (4, 41, DeliveryView::scopeBarWidth, 20));
    EXPECT_EQ (surface->viewBounds, Bounds (0, 74, 1256, 466));

    surface->setSize (1000, surfaceHeight);
    // The box keeps its width and is centred anew after a resize: (1000 - 216) / 2 = 392.
    EXPECT_EQ (surface->deliveryScopeBounds, Bounds (392, 38, 216, 26));

    showView (0);
    // The bounds must be cleared on leaving DELIVERY, or the box would linger in another view's
    // strip row.
    EXPECT_TRUE (surface->deliveryScopeBounds.isEmpty());
}

TEST_F (PluginAnalysisSurfaceTest, APlugInDeliveryScopeBoxIs144Wide)
{
    showView (4);
    // The same centring with the narrower box: (1256 - 144) / 2 = 556.
    EXPECT_EQ (surface->deliveryScopeBounds, Bounds ((1256 - 144) / 2, 38, 144, 26));
}

} // namespace
} // namespace AnalysisSurfaceLayoutTests
