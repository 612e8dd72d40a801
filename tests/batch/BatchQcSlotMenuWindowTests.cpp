// The "Add to A/B" menu on the test display: the framework's own popup menu opens at its
// button, and the slot chosen in it receives the track that was clicked for.
#include "BatchQcTestSupport.h"

#include "support/gui/ImageProbe.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

namespace BatchQcSlotMenuWindowTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** A window holding the workspace with one analysed track shown and its button placed. */
    struct BatchQcSlotMenuWindow : ::testing::Test
    {
        TemporaryFolder folder;
        juce::Component host;
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
        std::unique_ptr<CallbackRecorder> recorder = std::make_unique<CallbackRecorder> (*ws);
        std::unique_ptr<ShownWindow> window;
        juce::File track;

        void SetUp() override
        {
            if (! displayAvailable())
                GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

            track = writeTone (folder, "Track.wav", 2.0, 48000.0);
            ws->addAnalysedReference (track, analysedResult (2.0));
            ws->trackSelector.setSelectedId (2, juce::sendNotificationSync);
            ASSERT_TRUE (ws->addToSlotButton.isVisible());

            host.setBounds (40, 40, 640, 240);
            host.addAndMakeVisible (*ws);
            ws->setBounds (host.getLocalBounds());
            ws->addToSlotButton.setBounds (400, 20, 120, 28);
            window = std::make_unique<ShownWindow> (host);
            ASSERT_TRUE (window->isShown()) << window->failure();
        }

        void TearDown() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            waitUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, std::chrono::seconds (5));
        }

        /** Clicks "Add to A/B" and returns the menu once it shows, or null. */
        juce::Component* openMenu()
        {
            window->clickAt (ws->addToSlotButton.getBoundsInParent().getCentre());
            juce::Component* menu = nullptr;
            waitUntil ([&menu]
            {
                menu = juce::Component::getCurrentlyModalComponent();
                return menu != nullptr && menu->isShowing();
            });
            return menu;
        }

        std::vector<std::string> slotLoads() const
        {
            std::vector<std::string> loads;
            for (const auto& call : recorder->calls)
                if (call.rfind ("loadIntoSlot", 0) == 0)
                    loads.push_back (call);
            return loads;
        }
    };
}

TEST_F (BatchQcSlotMenuWindow, TheMenuOpensAtItsButtonAndTheChosenSlotGetsThePathOfTheClick)
{
    using S = BatchQcWorkspace::ComparisonSlot;
    recorder->slots = { S::occupied, S::loadedElsewhere, S::free, S::occupied };
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr) << "the slot menu never opened";

    const auto buttonOnScreen = ws->addToSlotButton.getScreenBounds();
    const auto menuOnScreen = menu->getScreenBounds();
    EXPECT_GE (menuOnScreen.getY(), buttonOnScreen.getY());
    EXPECT_LT (std::abs (menuOnScreen.getX() - buttonOnScreen.getX()), 40);
    ImageProbe (menu->createComponentSnapshot (menu->getLocalBounds()), currentTestName() + "-menu").save();

    // The track's entry changes while the menu is open: the slot still gets the clicked file.
    ws->entries.front().path = folder.file ("Renamed.wav");

    // Down from no highlighted item skips the disabled A and B and reaches "Slot C".
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (waitUntil ([this] { return ! slotLoads().empty(); })) << "the choice never arrived";
    EXPECT_EQ (slotLoads(), std::vector<std::string> { CallbackRecorder::named ("loadIntoSlot", track) + " 2" });
}

TEST_F (BatchQcSlotMenuWindow, ADismissedMenuOrAWorkspaceGoneBeforeTheChoiceLoadsNothing)
{
    ASSERT_NE (openMenu(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (slotLoads().empty());

    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    juce::Component::SafePointer<juce::Component> openMenuWindow (menu);
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    ws.reset();
    if (openMenuWindow != nullptr)
        openMenuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (slotLoads().empty()) << "nothing reached the gone workspace's editor";
}

} // namespace
} // namespace BatchQcSlotMenuWindowTests
