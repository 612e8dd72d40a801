/*
 * Offers the File menu and carries out its commands on the session. Commands that would replace
 * the session go through askThen(), which first settles unsaved changes and then runs a
 * continuation; saving, choosing and opening are chained the same way. Prompts and file dialogs
 * answer later, so their callbacks hold a weak reference and do nothing once the menu is gone.
 * Files are written by the SessionController, while opening reads through SessionFileFormat and
 * applies the result to the processor. The processor pointer used for prompts and messages may be
 * null; controller.processor is a reference and is used for the session itself.
 */
#include "app/SessionMenu.h"

#include "app/SessionFileFormat.h"
#include "processor/FileChooserPolicy.h"

namespace Quillfen
{

namespace
{
    constexpr const char* untitledName = "Untitled";
    constexpr const char* sessionPattern = "*.qfnsession";
}

SessionMenu::SessionMenu (SessionController& controllerToUse, QuillfenAudioProcessor* processorToUse)
    : controller (controllerToUse), processor (processorToUse)
{
   #if JUCE_MAC
    juce::MenuBarModel::setMacMainMenu (this, nullptr);
   #endif
}

SessionMenu::~SessionMenu()
{
   #if JUCE_MAC
    // The system menu bar holds a pointer to this model, so it must be detached before the object
    // goes away.
    juce::MenuBarModel::setMacMainMenu (nullptr, nullptr);
   #endif
    chooser.reset();
}

juce::StringArray SessionMenu::getMenuBarNames()
{
    return { "File" };
}

juce::PopupMenu SessionMenu::getMenuForIndex (int, const juce::String&)
{
    juce::PopupMenu menu;
    // The menu is built anew on each call, so the recent files and their existence are current.
    // The base of 1 gives New Session id 1, and recent files start at 11.
    addSessionItems (menu, controller.currentSessionFile != juce::File(), 1, controller.getRecentSessions(),
                     [] (const juce::File& file) { return file.existsAsFile(); });
    return menu;
}

void SessionMenu::addSessionItems (juce::PopupMenu& menu, bool hasCurrentSession, int base,
                                   const juce::Array<juce::File>& recentFiles,
                                   std::function<bool (const juce::File&)> fileExists)
{
    // The ids are offsets from base and have to agree with the constants menuItemSelected()
    // switches on.
    menu.addItem (base, "New Session", true, false);
    menu.addItem (base + 1, "Open Session...", true, false);

    juce::PopupMenu recentMenu;
    for (int i = 0; i < recentFiles.size(); ++i)
    {
        const auto& file = recentFiles.getReference (i);
        // Without a fileExists function every entry counts as present. Entries not found stay
        // visible but disabled.
        const bool exists = ! fileExists || fileExists (file);
        // Recent entries take the ids from base + 10 upwards, above the fixed commands at base to
        // base + 5. A new fixed command must stay below that range.
        recentMenu.addItem (base + 10 + i, file.getFileNameWithoutExtension() + (exists ? "" : "   (not found)"),
                            exists, false);
    }
    if (recentFiles.isEmpty())
    {
        recentMenu.addItem (-1, "No recent sessions", false, false);
    }
    else
    {
        recentMenu.addSeparator();
        recentMenu.addItem (base + 4, "Clear Recent Sessions", true, false);
    }
    menu.addSubMenu ("Recent Sessions", recentMenu, true);

    menu.addSeparator();
    menu.addItem (base + 2, "Save Session", hasCurrentSession, false);
    menu.addItem (base + 3, "Save Session As...", true, false);
    menu.addSeparator();
    menu.addItem (base + 5, "Batch QC...", true, false);
}

void SessionMenu::menuItemSelected (int menuItemID, int)
{
    juce::WeakReference<SessionMenu> self (this);

    switch (menuItemID)
    {
        case newSession:
            askThen ([self] { if (self != nullptr) self->startNewSession(); });
            return;
        case openSession:
            askThen ([self] { if (self != nullptr) self->chooseAndOpen(); });
            return;
        case saveSession:         saveOrSaveAs ({}); return;
        case saveSessionAs:       saveAs ({}); return;
        case clearRecentSessions: clearRecentWithConfirmation(); return;
        case batchQc:             showBatchQc(); return;
        default: break;
    }

    // The item id gives only a position, so the list is read again here. The range check covers a
    // list that has become shorter since the menu was built, and ids that belong to no command.
    const int index = menuItemID - openRecentBase;
    const auto recent = controller.getRecentSessions();
    if (index < 0 || index >= recent.size())
        return;

    // The file is copied into the continuation, because the list may change before the user
    // answers the prompt.
    const auto file = recent[index];
    askThen ([self, file] { if (self != nullptr) self->openFile (file); });
}

void SessionMenu::askThen (std::function<void()> continuation)
{
    // With no changes since the last save, the continuation runs at once, before askThen()
    // returns.
    if (controller.processor.sessionChangeCount == 0)
    {
        continuation();
        return;
    }

    // With unsaved changes and no way to ask, the command is dropped rather than discarding them.
    if (processor == nullptr || ! processor->promptSaveSession)
        return;

    const auto& current = controller.currentSessionFile;
    const juce::String name = current == juce::File() ? juce::String (untitledName) : current.getFileNameWithoutExtension();
    juce::WeakReference<SessionMenu> self (this);
    processor->promptSaveSession (name, [self, continuation] (QuillfenAudioProcessor::SessionSaveChoice choice)
    {
        if (self != nullptr)
            self->answer (choice, continuation);
    });
}

void SessionMenu::answer (QuillfenAudioProcessor::SessionSaveChoice choice, std::function<void()> continuation)
{
    switch (choice)
    {
        case QuillfenAudioProcessor::SessionSaveChoice::save:
            // The continuation waits for a successful save. After a failed write or a cancelled
            // Save As dialog, the open or new-session command does not go ahead and the current
            // session stays.
            saveOrSaveAs ([continuation] (bool saved)
            {
                if (saved && continuation)
                    continuation();
            });
            break;
        case QuillfenAudioProcessor::SessionSaveChoice::discard:
            if (continuation)
                continuation();
            break;
        case QuillfenAudioProcessor::SessionSaveChoice::cancel:
            break;
    }
}

void SessionMenu::saveOrSaveAs (std::function<void (bool)> done)
{
    // An untitled session has no file to write to, so Save becomes Save As and the result arrives
    // later through the dialog. With a file, done is called before this method returns.
    if (controller.currentSessionFile == juce::File())
    {
        saveAs (std::move (done));
        return;
    }

    const bool saved = controller.saveAs (controller.currentSessionFile);
    if (! saved)
        showCouldNotSave();
    if (done)
        done (saved);
}

void SessionMenu::saveAs (std::function<void (bool)> done)
{
    const auto& current = controller.currentSessionFile;
    const juce::String name = current == juce::File() ? juce::String (untitledName) : current.getFileNameWithoutExtension();

    ChooserRequest request;
    request.title = "Save Session As";
    // The dialog starts in the default sessions folder, not in the current file's folder; only the
    // name is carried over, such as "Mix.qfnsession", or "Untitled.qfnsession" for a new session.
    request.initialFile = defaultDirectory().getChildFile (name + SessionFileFormat::fileExtension);
    request.pattern = sessionPattern;
    request.flags = saveChooserFlags;

    juce::WeakReference<SessionMenu> self (this);
    runChooser (request, [self, done] (const juce::File& file)
    {
        if (self == nullptr)
            return;

        bool saved = false;
        // An empty file means the dialog was cancelled: no message is shown, but done still
        // receives false.
        if (file != juce::File())
        {
            saved = self->controller.saveAs (file);
            if (! saved)
                self->showCouldNotSave();
        }
        // done is not called at all when the menu is gone or a newer dialog has replaced this one,
        // so callers must not depend on it for cleanup.
        if (done)
            done (saved);
    });
}

void SessionMenu::chooseAndOpen()
{
    ChooserRequest request;
    request.title = "Open Session";
    request.initialFile = defaultDirectory();
    request.pattern = sessionPattern;
    request.flags = openChooserFlags;

    juce::WeakReference<SessionMenu> self (this);
    runChooser (request, [self] (const juce::File& file)
    {
        if (self != nullptr && file != juce::File())
            self->openFile (file);
    });
}

void SessionMenu::runChooser (const ChooserRequest& request, ChooserCallback callback)
{
    // Each dialog gets its own number, and only the latest may deliver a result. If dialog 1 is
    // still open when dialog 2 starts, the counter is 2 and a late answer from 1 is ignored.
    const int generation = ++chooserGeneration;
    juce::WeakReference<SessionMenu> self (this);
    auto onlyLatest = [self, generation, callback] (const juce::File& file)
    {
        if (self != nullptr && self->chooserGeneration == generation)
            callback (file);
    };

    // When launchChooser is set it stands in for the JUCE dialog, with the same check on its
    // result.
    if (launchChooser)
    {
        launchChooser (request, onlyLatest);
        return;
    }

    // The chooser is kept as a member because it must live until its asynchronous callback; a
    // local object would be destroyed when this method returns. Assigning a new one destroys the
    // previous chooser.
    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.pattern,
                                                   FileChooserPolicy::useNativeDialog, false, nullptr);
    chooser->launchAsync (request.flags, [onlyLatest] (const juce::FileChooser& finished)
    {
        onlyLatest (finished.getResult());
    });
}

juce::File SessionMenu::defaultDirectory()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Quillfen Sessions");
    // Created on each call, so that the dialog has an existing folder to start in.
    folder.createDirectory();
    return folder;
}

void SessionMenu::openFile (const juce::File& file)
{
    // The file is read and checked completely before anything changes, so a failed open leaves the
    // current session as it was.
    const auto read = SessionFileFormat::readFile (file);

    if (read.status != SessionFileFormat::Status::ok)
    {
        // Only a vanished file leaves the recent list; an unreadable one or one from a newer
        // version stays listed.
        if (read.status == SessionFileFormat::Status::missing)
        {
            auto recent = controller.getRecentSessions();
            const int before = recent.size();
            recent.removeIf ([&file] (const juce::File& entry)
            {
                return entry.getFullPathName().equalsIgnoreCase (file.getFullPathName());
            });
            // The setting is written only if an entry was really removed, as a file picked in the
            // dialog may never have been listed.
            if (recent.size() != before)
                controller.writeRecent (recent);
        }

        if (processor != nullptr && processor->showSessionMessage)
            processor->showSessionMessage (SessionFileFormat::openErrorTitle, SessionFileFormat::messageFor (read.status));
        return;
    }

    // There is no question about unsaved changes here: callers must have gone through askThen()
    // first.
    controller.processor.applySession (read.state);
    controller.currentSessionFile = file;
    controller.rememberLastSession (file);

    // The view comes last, after the session has been applied, and only when an editor is open.
    if (showSavedViewInEditor)
        if (auto* editor = controller.processor.getActiveEditor())
            showSavedViewInEditor (*editor);
}

void SessionMenu::startNewSession()
{
    // A default SessionState stands for the empty session. Clearing the current file makes the
    // next Save ask for a name, and the empty file passed below forgets the last session but keeps
    // the recent list.
    controller.processor.applySession (SessionState());
    controller.currentSessionFile = juce::File();
    controller.rememberLastSession (juce::File());
}

void SessionMenu::clearRecentWithConfirmation()
{
    // An empty list needs no question, and without a prompt nothing is cleared.
    if (controller.getRecentSessions().isEmpty() || processor == nullptr || ! processor->promptClearRecent)
        return;

    juce::WeakReference<SessionMenu> self (this);
    processor->promptClearRecent ([self] (bool confirmed)
    {
        // The settings are checked again when the answer arrives, as they may be null. Only the
        // recent list goes; the last session path stays.
        if (confirmed && self != nullptr && self->controller.userSettings != nullptr)
            self->controller.userSettings->removeValue ("recentSessions");
    });
}

void SessionMenu::showBatchQc()
{
    // Batch QC lives in the analysis editor; the active editor is asked to show it when it
    // offers the workspace. Any other editor (or none) leaves the command without effect.
    if (processor == nullptr || ! showBatchQcInEditor)
        return;
    if (auto* editor = processor->getActiveEditor())
        showBatchQcInEditor (*editor);
}

void SessionMenu::showCouldNotSave()
{
    // Without a message handler the failure goes unshown, but callers still pass false to done.
    if (processor != nullptr && processor->showSessionMessage)
        processor->showSessionMessage ("Could not save", "That session could not be written.");
}

} // namespace Quillfen
