// The status row in a window on the test display: the focus rings refresh sets for the ten
// chips and the source bar (focus by Tab and by a click), and the accessibility handler the
// framework keeps for CLEAR SOLO.
#include "StatusBarTestSupport.h"

#include "gui/kit/PressableAccessibility.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ShownWindow.h"

namespace StatusBarWindowTests
{
namespace
{

using namespace quillfen::test;

/** The row as a window of its own, with the source bar focused. */
class StatusBarWindow : public StatusBarTest
{
protected:
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

        bar->setBounds (40, 40, minimumRowWidth, rowHeight);
        window = std::make_unique<ShownWindow> (*bar, bar->sourceBar);
        ASSERT_TRUE (window->isShown()) << window->failure();
        bar->refresh();
    }

    void pressTab() { window->pressKey (juce::KeyPress (juce::KeyPress::tabKey)); }
    void clickAt (juce::Point<int> positionInRow) { window->clickAt (positionInRow); }

    /** Every widget whose ring refresh decides, with its ring. */
    std::vector<std::pair<juce::Component*, bool>> rings()
    {
        std::vector<std::pair<juce::Component*, bool>> result { { &bar->sourceBar, bar->sourceBar.showFocusRing } };
        for (auto* chip : { &bar->liveInputChip, &bar->deliveryChip, &bar->stereoChip, &bar->leftChip, &bar->rightChip,
                            &bar->midChip, &bar->sideChip, &bar->bandChip, &bar->clearSoloChip, &bar->resetSessionChip })
            result.emplace_back (chip, chip->showFocusRing);
        return result;
    }

    /** Only `focused` shows a ring (none when null). */
    void expectRingOnlyOn (const juce::Component* focused)
    {
        for (const auto& [widget, ring] : rings())
            EXPECT_EQ (ring, widget == focused) << widget->getTitle();
    }

    std::unique_ptr<ShownWindow> window;
};

TEST_F (StatusBarWindow, TabWalksTheRowInItsFocusOrderAndRefreshRingsTheFocusedWidget)
{
    // The source bar has the focus from the keyboard: when its ring turns on, its mark moves
    // to the selection.
    expectRingOnlyOn (&bar->sourceBar);
    bar->sourceBar.showFocusRing = false;
    bar->sourceBar.focusedIndex = 1;
    bar->refresh();
    expectRingOnlyOn (&bar->sourceBar);
    EXPECT_EQ (bar->sourceBar.focusedIndex, bar->sourceBar.selectedIndex);

    // Focus orders 2 to 11: LIVE INPUT, DELIVERY, ST, L, R, M, S, BAND, CLEAR SOLO, RESET SESSION.
    // CLEAR SOLO takes the focus although it is disabled at rest (its keys do nothing then).
    const std::vector<ChipButton*> order { &bar->liveInputChip, &bar->deliveryChip, &bar->stereoChip, &bar->leftChip,
                                           &bar->rightChip, &bar->midChip, &bar->sideChip, &bar->bandChip,
                                           &bar->clearSoloChip, &bar->resetSessionChip };
    for (auto* chip : order)
    {
        pressTab();
        ASSERT_TRUE (chip->hasKeyboardFocus (false)) << chip->getTitle();
        bar->refresh();
        expectRingOnlyOn (chip);
        if (chip == &bar->deliveryChip)
            ImageProbe (bar->createComponentSnapshot (bar->getLocalBounds()), currentTestName() + "-delivery").save();
    }
}

TEST_F (StatusBarWindow, ClickedFocusShowsNoRing)
{
    clickAt (bar->bandChip.getBounds().getCentre());
    ASSERT_TRUE (bar->bandChip.hasKeyboardFocus (false));
    EXPECT_TRUE (processor->auditionPath.bandSolo.load()) << "the click went through";
    bar->refresh();
    expectRingOnlyOn (nullptr);
    EXPECT_TRUE (bar->bandChip.focusFromMouse);

    // Tab on from there: the next chip came by keyboard.
    pressTab();
    ASSERT_TRUE (bar->clearSoloChip.hasKeyboardFocus (false));
    bar->refresh();
    expectRingOnlyOn (&bar->clearSoloChip);
    EXPECT_FALSE (bar->bandChip.focusFromMouse) << "cleared once the chip lost the focus";
    ImageProbe (bar->createComponentSnapshot (bar->getLocalBounds()), currentTestName() + "-clear-solo").save();
}

TEST_F (StatusBarWindow, ClearSoloGetsANewAccessibilityHandlerExactlyWhenItsEnablementChanges)
{
    const auto hasPress = [this]
    {
        auto* handler = bar->clearSoloChip.getAccessibilityHandler();
        return handler != nullptr && handler->getActions().contains (juce::AccessibilityActionType::press);
    };

    auto* disabledHandler = bar->clearSoloChip.getAccessibilityHandler();
    ASSERT_NE (disabledHandler, nullptr);
    EXPECT_FALSE (hasPress());

    bar->refresh();
    EXPECT_EQ (bar->clearSoloChip.getAccessibilityHandler(), disabledHandler) << "unchanged: kept";

    processor->auditionPath.channelSolo.store (AuditionPath::mid);
    bar->refresh();
    EXPECT_TRUE (hasPress()) << "renewed with the press action";
    auto* enabledHandler = bar->clearSoloChip.getAccessibilityHandler();
    EXPECT_NE (dynamic_cast<KestovarGUI::PressableAccessibility*> (enabledHandler), nullptr);

    processor->auditionPath.bandSolo.store (true);
    bar->refresh();
    EXPECT_EQ (bar->clearSoloChip.getAccessibilityHandler(), enabledHandler) << "still enabled: kept";

    // Its press clears every solo, as a click does, and the chip refreshes itself away.
    enabledHandler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (processor->auditionPath.channelSolo.load(), AuditionPath::stereo);
    EXPECT_FALSE (processor->auditionPath.bandSolo.load());
    EXPECT_FALSE (hasPress());
}

TEST_F (StatusBarWindow, TheDeliveryChipDescribesItsVerdictToAccessibility)
{
    plantLivePass (*processor, { .truePeakDbtp = 0.5f });
    bar->refresh();
    auto* handler = bar->deliveryChip.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Delivery verdict");
    EXPECT_EQ (handler->getDescription(), "ATTENTION");
}

} // namespace
} // namespace StatusBarWindowTests
