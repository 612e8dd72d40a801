// The application's window with its session wiring, built in this process on the test
// display: the File menu bar, the Options popup's session items and the question asked
// when a window with unsaved changes is closed.
#include "app/JackShellSupport.h"
#include "app/standalone/StandaloneApp.h"
#include "gui/editor/QuillfenAudioProcessorEditor.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

namespace SessionWindowTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    struct Entry
    {
        int id;
        juce::String text;
        bool enabled;
    };

    std::vector<Entry> topLevel (const juce::PopupMenu& menu)
    {
        std::vector<Entry> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().itemID, it.getItem().isSeparator ? "-" : it.getItem().text, it.getItem().isEnabled });
        return items;
    }

}

/** The application built in this process on the test display. It opens the default device,
    which may be the JACK server's: one client named Quillfen at a time. */
class SessionWindowApp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";
        if (jackServerConfigured())
            turn = std::make_unique<JackServerTurn>();
        app.initialise ({});
        window = app.getSessionWindow();
        ASSERT_NE (window, nullptr);
    }

    std::unique_ptr<JackServerTurn> turn;
    Quillfen::StandaloneApp app;
    Quillfen::SessionWindow* window = nullptr;
};

TEST_F (SessionWindowApp, ShowsTheFileMenuAndRoutesThePopupToTheSameCommands)
{
    ASSERT_NE (app.getSessionMenu(), nullptr);

    // The File menu sits in the window above the editor, which keeps its size.
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);
    EXPECT_TRUE (waitUntil ([bar] { return bar->isShowing(); }));
    EXPECT_EQ (bar->getModel(), app.getSessionMenu());
    EXPECT_EQ (app.getSessionMenu()->getMenuBarNames(), juce::StringArray { "File" });
    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_GT (bar->getHeight(), 0);
    EXPECT_LE (bar->getBottom(), content->getY());
    EXPECT_EQ (content->getWidth(), 1360);
    EXPECT_EQ (content->getHeight(), 900);

    // The Options popup: the audio settings, then the session items one id above the bar's.
    auto items = topLevel (window->buildOptionsMenu());
    ASSERT_EQ (items.size(), 10u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, "Audio/MIDI Settings...");
    EXPECT_EQ (items[1].text, "-");
    EXPECT_EQ (items[2].id, 2);
    EXPECT_EQ (items[2].text, "New Session");
    EXPECT_EQ (items[6].id, 4);
    EXPECT_EQ (items[6].text, "Save Session");
    EXPECT_FALSE (items[6].enabled);

    std::vector<juce::String> chooserTitles;
    app.getSessionMenu()->launchChooser = [&] (const Quillfen::SessionMenu::ChooserRequest& request, auto)
    {
        chooserTitles.push_back (request.title);
    };
    window->handleOptionsResult (0);
    window->handleOptionsResult (5); // Save Session As..., menu-bar id 4
    window->handleOptionsResult (3); // Open Session..., menu-bar id 2
    EXPECT_EQ (chooserTitles, (std::vector<juce::String> { "Save Session As", "Open Session" }));

    // With a current session the popup enables Save Session, which writes without asking.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("Popup", ".qfnsession");
    app.getSessionController()->currentSessionFile = file;
    items = topLevel (window->buildOptionsMenu());
    EXPECT_TRUE (items[6].enabled);
    window->handleOptionsResult (4);
    EXPECT_TRUE (file.existsAsFile());
    file.deleteFile();

    app.shutdown();
    EXPECT_EQ (app.getSessionWindow(), nullptr);
}

TEST_F (SessionWindowApp, FileMenuBatchQcShowsTheBatchOverviewInTheWindowsEditor)
{
    auto* processor = dynamic_cast<QuillfenAudioProcessor*> (window->getPluginHolder()->processor.get());
    ASSERT_NE (processor, nullptr);
    auto* editor = dynamic_cast<QuillfenAudioProcessorEditor*> (processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    editor->makeViewCurrent (AnalysisSurface::spectralIndex);
    const int savedView = processor->viewIndex;

    app.getSessionMenu()->menuItemSelected (Quillfen::SessionMenu::batchQc, 0);
    EXPECT_EQ (editor->analysisSurface.currentView, AnalysisSurface::deliveryIndex);
    EXPECT_TRUE (editor->batchOverview);
    ASSERT_NE (editor->batchQcWorkspace, nullptr);
    EXPECT_TRUE (editor->batchQcWorkspace->isShowing());
    EXPECT_EQ (processor->viewIndex, savedView);

    // The window's Options popup reaches the same command (popup ids are one above).
    editor->batchOverview = false;
    editor->makeViewCurrent (AnalysisSurface::spectralIndex);
    editor->updateDeliveryWorkspace();
    window->handleOptionsResult (Quillfen::SessionMenu::batchQc + 1);
    EXPECT_EQ (editor->analysisSurface.currentView, AnalysisSurface::deliveryIndex);
    EXPECT_TRUE (editor->batchOverview);

    app.shutdown();
}

TEST_F (SessionWindowApp, ClosingWithUnsavedChangesAsksFirstAndCancelKeepsRunning)
{
    auto* processor = dynamic_cast<QuillfenAudioProcessor*> (window->getPluginHolder()->processor.get());
    ASSERT_NE (processor, nullptr);
    auto* editor = dynamic_cast<QuillfenAudioProcessorEditor*> (processor->getActiveEditor());
    ASSERT_NE (editor, nullptr);
    auto& card = editor->saveSessionOverlay;

    // The window's own card asks, in front of the editor; no dialog box opens.
    processor->sessionChangeCount = 1;
    window->closeButtonPressed();
    ASSERT_TRUE (waitUntil ([&] { return card.isShowing(); }));
    EXPECT_EQ (card.sessionName, "Untitled");
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    card.cancelButton.onClick();
    EXPECT_FALSE (card.isVisible());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (app.getSessionWindow(), window);
    EXPECT_EQ (processor->sessionChangeCount, 1u);

    // Escape answers as CANCEL does.
    window->closeButtonPressed();
    ASSERT_TRUE (waitUntil ([&] { return card.isShowing(); }));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (card.isVisible());
    EXPECT_EQ (app.getSessionWindow(), window);

    // Save on an untitled session asks for a file; cancelling that keeps the program too.
    int chooserLaunches = 0;
    app.getSessionMenu()->launchChooser = [&] (const Quillfen::SessionMenu::ChooserRequest&, Quillfen::SessionMenu::ChooserCallback callback)
    {
        ++chooserLaunches;
        callback (juce::File());
    };
    window->closeButtonPressed();
    ASSERT_TRUE (waitUntil ([&] { return card.isShowing(); }));
    card.saveButton.onClick();
    EXPECT_TRUE (waitUntil ([&] { return chooserLaunches == 1; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (app.getSessionWindow(), window);
    EXPECT_EQ (processor->sessionChangeCount, 1u);

    processor->sessionChangeCount = 0;
    app.shutdown();
}

} // namespace
} // namespace SessionWindowTests
