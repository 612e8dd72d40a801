// The analysis surface in a window on the test display: Tab walks the toolbar in its focus
// order, and refresh rings the control focused by the keyboard, never one focused by a click.
#include "AnalysisSurfaceTestSupport.h"

#include "gui/views/WaveView.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ShownWindow.h"

namespace AnalysisSurfaceWindowTests
{
namespace
{

using namespace quillfen::test;

/** The surface as a window of its own, with the view selector focused. */
class AnalysisSurfaceWindow : public AnalysisSurfaceTest
{
protected:
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

        surface->setBounds (40, 40, surfaceWidth, surfaceHeight);
        window = std::make_unique<ShownWindow> (*surface, surface->viewSelector);
        ASSERT_TRUE (window->isShown()) << window->failure();
        surface->refresh (0.0);
    }

    void pressTab() { window->pressKey (juce::KeyPress (juce::KeyPress::tabKey)); }
    void clickAt (juce::Point<int> positionInSurface) { window->clickAt (positionInSurface); }

    /** Every control whose ring refresh decides, with its ring. */
    std::vector<std::pair<juce::Component*, bool>> rings()
    {
        std::vector<std::pair<juce::Component*, bool>> result {
            { &surface->viewSelector, surface->viewSelector.showFocusRing },
            { &surface->slotSelector, surface->slotSelector.showFocusRing },
        };
        auto& wave = *surface->waveView;
        for (auto* chip : { &surface->transportButton, &wave.returnToStartButton, &wave.matchButton, &surface->loadReferenceButton,
                            &surface->linkButton, &surface->followHostButton, &surface->referenceButton,
                            &surface->viewResetButton, &surface->aacPreviewButton })
            result.emplace_back (chip, chip->showFocusRing);
        return result;
    }

    /** Only `focused` shows a ring (none when null). */
    void expectRingOnlyOn (const juce::Component* focused)
    {
        for (const auto& [control, ring] : rings())
            EXPECT_EQ (ring, control == focused) << control->getTitle();
    }

    std::unique_ptr<ShownWindow> window;
};

TEST_F (AnalysisSurfaceWindow, TabWalksTheToolbarInItsFocusOrderAndRefreshRingsTheFocusedControl)
{
    // The view selector has the focus from the keyboard: its ring is on and its mark moved to
    // the selected segment when the ring turned on.
    expectRingOnlyOn (&surface->viewSelector);
    surface->viewSelector.showFocusRing = false;
    surface->viewSelector.focusedIndex = 3;
    surface->refresh (0.0);
    expectRingOnlyOn (&surface->viewSelector);
    EXPECT_EQ (surface->viewSelector.focusedIndex, surface->viewSelector.selectedIndex);

    // With a file source LINK and REF show: focus orders 2 to 7.
    surface->linkButton.setVisible (true);
    surface->referenceButton.setVisible (true);
    const std::vector<juce::Component*> order { &surface->linkButton, &surface->referenceButton, &surface->viewResetButton,
                                                &surface->transportButton, &surface->slotSelector,
                                                &surface->loadReferenceButton };
    for (auto* control : order)
    {
        pressTab();
        ASSERT_TRUE (control->hasKeyboardFocus (false)) << control->getTitle();
        surface->refresh (0.0);
        expectRingOnlyOn (control);
    }
    EXPECT_EQ (surface->slotSelector.focusedIndex, surface->slotSelector.selectedIndex);

    // The WAVE view's chips follow, in the toolbar, after the ordered controls.
    pressTab();
    EXPECT_TRUE (surface->waveView->returnToStartButton.hasKeyboardFocus (false));
    surface->refresh (0.0);
    expectRingOnlyOn (&surface->waveView->returnToStartButton);
    ImageProbe (surface->createComponentSnapshot ({ 0, 0, surfaceWidth, 70 }), currentTestName()).save();
}

TEST_F (AnalysisSurfaceWindow, ClickedFocusShowsNoRing)
{
    clickAt (surface->transportButton.getBounds().getCentre());
    ASSERT_TRUE (surface->transportButton.hasKeyboardFocus (false));
    surface->refresh (0.0);
    expectRingOnlyOn (nullptr);
    EXPECT_TRUE (surface->transportButton.focusFromMouse);

    // A click on a view segment: the view changes, and no ring either.
    clickAt (surface->viewSelector.getBounds().getTopLeft()
             + surface->viewSelector.segmentBounds (2).getCentre().roundToInt());
    EXPECT_EQ (surface->currentView, 2);
    ASSERT_TRUE (surface->viewSelector.hasKeyboardFocus (false));
    surface->refresh (0.0);
    expectRingOnlyOn (nullptr);
    EXPECT_FALSE (surface->transportButton.focusFromMouse) << "cleared once the chip lost the focus";

    // Tab on from there: the next control came by keyboard.
    pressTab();
    ASSERT_TRUE (surface->viewResetButton.hasKeyboardFocus (false)) << "HISTORY offers R for the live programme";
    surface->refresh (0.0);
    expectRingOnlyOn (&surface->viewResetButton);
}

} // namespace
} // namespace AnalysisSurfaceWindowTests
