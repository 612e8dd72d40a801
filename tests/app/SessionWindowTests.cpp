// The application's window with its session wiring, built in this process on the test
// display: the File menu bar, the Options popup's session items and the question asked
// when a window with unsaved changes is closed.
#include "app/JackShellSupport.h"
#include "app/SessionPrompts.h"
#include "app/standalone/StandaloneApp.h"
#include "gui/editor/QuillfenAudioProcessorEditor.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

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

    juce::AlertWindow* shownAlert()
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        return manager->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0)) : nullptr;
    }

    juce::Button* buttonNamed (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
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

    processor->sessionChangeCount = 1;
    window->closeButtonPressed();
    ASSERT_TRUE (waitUntil ([] { return shownAlert() != nullptr; }));
    auto* alert = shownAlert();
    // The box describes itself (for screen readers) as its title and its message.
    EXPECT_EQ (alert->getDescription(), alert->getName() + ". " + SessionPrompts::saveQuestionFor ("Untitled"));
    EXPECT_EQ (alert->getNumButtons(), 3);
    ASSERT_NE (buttonNamed (*alert, "Save"), nullptr);
    ASSERT_NE (buttonNamed (*alert, "Don't Save"), nullptr);
    auto* cancel = buttonNamed (*alert, "Cancel");
    ASSERT_NE (cancel, nullptr);

    cancel->triggerClick();
    EXPECT_TRUE (waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    EXPECT_NE (app.getSessionWindow(), nullptr);
    EXPECT_EQ (processor->sessionChangeCount, 1u);

    // Save on an untitled session asks for a file; cancelling that keeps the program too.
    int chooserLaunches = 0;
    app.getSessionMenu()->launchChooser = [&] (const Quillfen::SessionMenu::ChooserRequest&, Quillfen::SessionMenu::ChooserCallback callback)
    {
        ++chooserLaunches;
        callback (juce::File());
    };
    window->closeButtonPressed();
    ASSERT_TRUE (waitUntil ([] { return shownAlert() != nullptr; }));
    buttonNamed (*shownAlert(), "Save")->triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return chooserLaunches == 1; }));
    EXPECT_TRUE (waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    EXPECT_EQ (processor->sessionChangeCount, 1u);

    processor->sessionChangeCount = 0;
    app.shutdown();
}
