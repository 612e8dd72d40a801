#pragma once

#include "app/SessionController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Quillfen
{

/** The "File" menu of session commands: new, open, open recent, clear recent, save, save as
    and the entry to Batch QC. The same items appear in the window's Options popup, built by
    addSessionItems with another id base; whatever the source, commands arrive in
    menuItemSelected with the menu bar's ids.

    It also owns what those commands need: the unsaved-session prompt (askThen, also used by
    the quit request), the file choosers, saving to the current file or through a chooser,
    and the confirmation before the recent list is cleared. The questions go to the user
    interface through the processor's hooks; a missing hook leaves the question unasked.
    Message thread only. */
class SessionMenu : public juce::MenuBarModel
{
public:
    /** `processor` may be null: then no prompt or message is shown and Batch QC is not
        reachable. On macOS the menu is installed as the main menu bar. */
    SessionMenu (SessionController& controller, QuillfenAudioProcessor* processor);
    ~SessionMenu() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    /** The menu-bar ids of the commands; recent entry i is openRecentBase + i. */
    enum CommandId
    {
        newSession = 1,
        openSession = 2,
        saveSession = 3,
        saveSessionAs = 4,
        clearRecentSessions = 5,
        batchQc = 6,
        openRecentBase = 11
    };

    /** Adds the session items with ids counted from `base` (the menu bar uses 1). An empty
        `fileExists` counts every recent file as existing. */
    static void addSessionItems (juce::PopupMenu& menu, bool hasCurrentSession, int base,
                                 const juce::Array<juce::File>& recentFiles,
                                 std::function<bool (const juce::File&)> fileExists);

    /** Runs `continuation` now when the session has no unsaved changes; otherwise asks
        whether to save it first. Save runs it only after a successful save, Don't Save runs
        it, Cancel drops it; without a save prompt it is dropped. */
    void askThen (std::function<void()> continuation);

    /** Saves to the current session file, or asks for one; `done` (may be empty) learns
        whether the session was written. A failed write shows "Could not save". */
    void saveOrSaveAs (std::function<void (bool)> done);

    /** Asks for a file and saves to it; `done` gets false when the chooser is cancelled. */
    void saveAs (std::function<void (bool)> done);

    /** The "Quillfen Sessions" folder in the user's documents, created when missing. */
    static juce::File defaultDirectory();

    /** Reads, checks and applies a session file. A failure shows its message under "Could not
        open that session" and changes nothing, except that a file that no longer exists
        leaves the recent list. */
    void openFile (const juce::File& file);

    /** What a file chooser is asked: title, start file or folder, pattern and the file
        browser's mode flags. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File initialFile;
        juce::String pattern;
        int flags = 0;
    };
    using ChooserCallback = std::function<void (const juce::File&)>;

    /** Replaces the framework's file chooser (tests answer through it). When empty, a
        juce::FileChooser is launched; the callback receives the empty file on cancel. */
    std::function<void (const ChooserRequest&, ChooserCallback)> launchChooser;

    static constexpr int saveChooserFlags = juce::FileBrowserComponent::saveMode
                                          | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting;
    static constexpr int openChooserFlags = juce::FileBrowserComponent::openMode
                                          | juce::FileBrowserComponent::canSelectFiles;

    /** The Batch QC item's action on the processor's active editor, filled by the
        application, which knows the window's editor; the shell itself never does. Empty, or
        without an active editor, the item does nothing. */
    std::function<void (juce::AudioProcessorEditor&)> showBatchQcInEditor;

    /** Shows an opened session's saved view in the processor's active editor, filled by the
        application as the Batch QC action is: an open window otherwise reads the saved view
        only when it is built. */
    std::function<void (juce::AudioProcessorEditor&)> showSavedViewInEditor;

    SessionController& controller;
    QuillfenAudioProcessor* const processor;
    /** The one chooser that may be open; a new one replaces it and the old one's answer is
        ignored. */
    std::unique_ptr<juce::FileChooser> chooser;

private:
    void startNewSession();
    void chooseAndOpen();
    void clearRecentWithConfirmation();
    void answer (QuillfenAudioProcessor::SessionSaveChoice choice, std::function<void()> continuation);
    void showBatchQc();
    void showCouldNotSave();
    void runChooser (const ChooserRequest& request, ChooserCallback callback);

    /** Counts launched choosers, so only the latest one's answer is taken. */
    int chooserGeneration = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SessionMenu)
    JUCE_DECLARE_NON_COPYABLE (SessionMenu)
};

} // namespace Quillfen
