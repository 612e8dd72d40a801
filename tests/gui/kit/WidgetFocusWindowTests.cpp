// The chip and the bar in a window on the test display: focus reached by Tab and by a click,
// the focus-ring function, keys travelling through the window to the focused widget or its
// parent, and the accessibility handler the framework keeps for a shown component.
#include "gui/kit/ChipButton.h"
#include "gui/kit/FocusRing.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/SegmentedBar.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

namespace WidgetFocusWindowTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** A chip that counts its paints, to see the window repaint it. */
    struct CountingChip : ChipButton
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            ChipButton::paint (g);
        }
        int paints = 0;
    };

    /** The owning panel: a first focus stop, a chip, a bar and a second chip in focus order.
        It records the keys that reach it. */
    struct Panel : juce::Component
    {
        Panel()
        {
            start.setButtonText ("START");
            chip.text = "MATCH";
            chip.onClick = [this] { ++chipClicks; };
            bar.items = { "SPECTRAL", "WAVE", "HISTORY" };
            bar.onChange = [this] (int index) { barChanges.push_back (index); };
            second.text = "LINK";

            int order = 1;
            for (auto* child : std::initializer_list<juce::Component*> { &start, &chip, &bar, &second })
            {
                child->setExplicitFocusOrder (order++);
                addAndMakeVisible (child);
            }
            start.setBounds (10, 10, 60, 24);
            chip.setBounds (80, 10, 72, 22);
            bar.setBounds (160, 10, 240, 22);
            second.setBounds (410, 10, 60, 22);
        }

        void paint (juce::Graphics& g) override { g.fillAll (KestovarGUIPalette::panel); }

        bool keyPressed (const juce::KeyPress& key) override
        {
            if (key.isKeyCode (juce::KeyPress::tabKey))
                return false; // left to the window's focus traversal
            keysReachingPanel.push_back (key.getKeyCode());
            return true;
        }

        /** The owner's refresh: the focus-ring protocol for every widget it owns. */
        void refreshFocusRings()
        {
            KestovarGUI::refreshFocusRing (chip);
            KestovarGUI::refreshFocusRing (bar);
            KestovarGUI::refreshFocusRing (second);
        }

        juce::TextButton start;
        CountingChip chip;
        SegmentedBar bar;
        ChipButton second;
        int chipClicks = 0;
        std::vector<int> barChanges, keysReachingPanel;
    };

    constexpr int panelWidth = 480;
    constexpr int panelHeight = 44;
}

/** The panel as a window of its own, shown with the keyboard focus on its first stop. */
class WidgetFocusWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

        panel.setBounds (80, 80, panelWidth, panelHeight);
        window = std::make_unique<ShownWindow> (panel, panel.start);
        ASSERT_TRUE (window->isShown()) << window->failure();
    }

    void pressKey (int code, juce::ModifierKeys mods = {}) { window->pressKey (juce::KeyPress (code, mods, 0)); }

    /** A left click at `positionInPanel` delivered through the window, as the display does. */
    void clickAt (juce::Point<int> positionInPanel) { window->clickAt (positionInPanel); }

    void saveSnapshot (const juce::String& suffix)
    {
        ImageProbe (panel.createComponentSnapshot (panel.getLocalBounds()), currentTestName() + suffix).save();
    }

    Panel panel;
    std::unique_ptr<ShownWindow> window;
};

TEST_F (WidgetFocusWindow, TabFocusRingsAChipAndABarWithTheMarkOnTheSelectedSegment)
{
    panel.bar.selectedIndex = 2;
    panel.bar.focusedIndex = 0;

    pressKey (juce::KeyPress::tabKey);
    ASSERT_TRUE (panel.chip.hasKeyboardFocus (false));
    panel.refreshFocusRings();
    EXPECT_TRUE (panel.chip.showFocusRing);
    EXPECT_FALSE (panel.bar.showFocusRing);
    EXPECT_EQ (panel.bar.focusedIndex, 0);
    saveSnapshot ("-chip");

    pressKey (juce::KeyPress::tabKey);
    ASSERT_TRUE (panel.bar.hasKeyboardFocus (false));
    panel.refreshFocusRings();
    EXPECT_FALSE (panel.chip.showFocusRing);
    EXPECT_TRUE (panel.bar.showFocusRing);
    EXPECT_EQ (panel.bar.focusedIndex, 2) << "the mark starts on the selected segment";
    saveSnapshot ("-bar");

    // The keys of a focused bar: the mark moves, Return commits it. They stop at the bar.
    pressKey (juce::KeyPress::rightKey);
    EXPECT_EQ (panel.bar.focusedIndex, 0);
    pressKey (juce::KeyPress::rightKey);
    pressKey (juce::KeyPress::returnKey);
    EXPECT_EQ (panel.barChanges, (std::vector<int> { 1 }));
    EXPECT_TRUE (panel.keysReachingPanel.empty());

    // Later refreshes leave a ring that is already on, and its mark, alone.
    EXPECT_FALSE (KestovarGUI::refreshFocusRing (panel.bar));
    EXPECT_EQ (panel.bar.focusedIndex, 1);
}

TEST_F (WidgetFocusWindow, ClickFocusShowsNoRingUntilTabBringsTheFocusBack)
{
    clickAt (panel.chip.getBounds().getCentre());
    ASSERT_TRUE (panel.chip.hasKeyboardFocus (false));
    EXPECT_EQ (panel.chipClicks, 1);
    EXPECT_TRUE (panel.chip.focusFromMouse);
    panel.refreshFocusRings();
    EXPECT_FALSE (panel.chip.showFocusRing);

    clickAt (panel.bar.getBounds().getTopLeft() + juce::Point<int> (120, 11)); // segment 1
    ASSERT_TRUE (panel.bar.hasKeyboardFocus (false));
    EXPECT_EQ (panel.barChanges, (std::vector<int> { 1 }));
    panel.refreshFocusRings();
    EXPECT_FALSE (panel.bar.showFocusRing);
    EXPECT_FALSE (panel.chip.focusFromMouse) << "cleared once the chip lost the focus";
    saveSnapshot ("-clicked");

    // Tab away and back: now the focus came from the keyboard.
    pressKey (juce::KeyPress::tabKey);
    ASSERT_TRUE (panel.second.hasKeyboardFocus (false));
    panel.refreshFocusRings();
    EXPECT_TRUE (panel.second.showFocusRing);
    EXPECT_FALSE (panel.bar.focusFromMouse);
    pressKey (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    ASSERT_TRUE (panel.bar.hasKeyboardFocus (false));
    panel.refreshFocusRings();
    EXPECT_TRUE (panel.bar.showFocusRing);
    EXPECT_FALSE (panel.second.showFocusRing);
}

TEST_F (WidgetFocusWindow, FocusedChipTriggersOnReturnAndADisabledOneLeavesItToItsParent)
{
    pressKey (juce::KeyPress::tabKey);
    ASSERT_TRUE (panel.chip.hasKeyboardFocus (false));

    pressKey (juce::KeyPress::returnKey);
    pressKey (juce::KeyPress::spaceKey);
    EXPECT_EQ (panel.chipClicks, 2);
    EXPECT_TRUE (panel.keysReachingPanel.empty());

    panel.chip.setEnabledFlag (false);
    pressKey (juce::KeyPress::returnKey);
    pressKey (juce::KeyPress::spaceKey);
    EXPECT_EQ (panel.chipClicks, 2);
    EXPECT_EQ (panel.keysReachingPanel, (std::vector<int> { juce::KeyPress::returnKey, juce::KeyPress::spaceKey }));
}

TEST_F (WidgetFocusWindow, EnabledFlagSetterRepaintsAndRenewsTheAccessibilityHandler)
{
    const auto pressable = [] (juce::Component& widget)
    {
        auto* handler = widget.getAccessibilityHandler();
        return handler != nullptr && handler->getActions().contains (juce::AccessibilityActionType::press);
    };

    auto* chipHandler = panel.chip.getAccessibilityHandler();
    ASSERT_NE (chipHandler, nullptr);
    EXPECT_EQ (chipHandler->getRole(), juce::AccessibilityRole::button);
    EXPECT_TRUE (pressable (panel.chip));
    EXPECT_TRUE (chipHandler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (panel.chipClicks, 1);

    // Written directly, the flag leaves the framework's handler as it was made; its press
    // now does nothing. The setter with the same value changes nothing either.
    panel.chip.enabled = false;
    panel.chip.setEnabledFlag (false);
    EXPECT_TRUE (pressable (panel.chip));
    panel.chip.getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (panel.chipClicks, 1);

    // A change renews the handler and repaints.
    panel.chip.setEnabledFlag (true);
    EXPECT_TRUE (pressable (panel.chip));
    ASSERT_TRUE (waitUntil ([this] { return panel.chip.paints > 0; }));
    const int paintsBefore = panel.chip.paints;
    panel.chip.setEnabledFlag (false);
    EXPECT_FALSE (pressable (panel.chip));
    EXPECT_EQ (panel.chip.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::button);
    EXPECT_TRUE (waitUntil ([&] { return panel.chip.paints > paintsBefore; }));

    // The bar: a button whose press commits the mark while enabled, a group without actions after.
    panel.bar.focusedIndex = 2;
    auto* barHandler = panel.bar.getAccessibilityHandler();
    ASSERT_NE (barHandler, nullptr);
    EXPECT_EQ (barHandler->getRole(), juce::AccessibilityRole::button);
    EXPECT_TRUE (barHandler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (panel.barChanges, (std::vector<int> { 2 }));
    panel.bar.setEnabledFlag (false);
    EXPECT_EQ (panel.bar.getAccessibilityHandler()->getRole(), juce::AccessibilityRole::group);
    EXPECT_FALSE (pressable (panel.bar));
}

} // namespace
} // namespace WidgetFocusWindowTests
