// The File menu's items and commands: prompts, choosers, saving, opening and the recent list.

#include "app/SessionFileFormat.h"
#include "app/SessionMenu.h"
#include "gui/editor/QuillfenAudioProcessorEditor.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace SessionMenuTests
{
namespace
{

using namespace quillfen::test;
using Choice = QuillfenAudioProcessor::SessionSaveChoice;
using Quillfen::SessionMenu;

namespace
{
    // One menu row reduced to what the tests compare, so a whole menu can be checked as a plain
    // list.
    struct Item
    {
        int id;
        juce::String text;
        bool enabled;
        // EXPECT_EQ on vectors and on single items needs this; all three fields must match.
        bool operator== (const Item& other) const { return id == other.id && text == other.text && enabled == other.enabled; }
    };

    // GoogleTest finds this through the namespace of Item and uses it to show rows readably when a
    // comparison fails. It has to stay in the same namespace.
    void PrintTo (const Item& item, std::ostream* os) { *os << item.id << " '" << item.text << "' " << item.enabled; }

    /** The menu flattened: separators as id 0 "-", a submenu's title as id 0 followed by
        its items indented with "> ". */
    std::vector<Item> flatten (const juce::PopupMenu& menu, const juce::String& prefix = {})
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                items.push_back ({ 0, prefix + "-", false });
            else if (item.subMenu != nullptr)
            {
                items.push_back ({ 0, prefix + item.text, item.isEnabled });
                // Each level adds its own "> " to the prefix it was given, so rows of nested
                // submenus stay in menu order and show their depth.
                for (auto& inner : flatten (*item.subMenu, prefix + "> "))
                    items.push_back (inner);
            }
            else
                items.push_back ({ item.itemID, prefix + item.text, item.isEnabled });
        }
        return items;
    }

    // Puts recorders in place of the dialogs and file choosers. A command runs until it asks
    // something, its callback is kept, and the test then gives the answer itself, so the state
    // between question and answer can be checked without a window.
    struct MenuFixture : ::testing::Test
    {
        MenuFixture()
        {
            processor->promptSaveSession = [this] (const juce::String& name, std::function<void (Choice)> answer)
            {
                promptedNames.add (name);
                // The answer is kept and not given here, so the command returns first, as it would
                // with a dialog that answers later.
                pendingAnswer = std::move (answer);
                return true;
            };
            processor->showSessionMessage = [this] (const juce::String& title, const juce::String& message)
            {
                messages.add (title + " | " + message);
                return true;
            };
            processor->promptClearRecent = [this] (std::function<void (bool)> answer)
            {
                ++clearPrompts;
                pendingClear = std::move (answer);
                return true;
            };
            // The chooser is a hook of the menu, while the three prompts are hooks of the
            // processor. That is why a menu without a processor cannot ask or show anything.
            menu.launchChooser = [this] (const SessionMenu::ChooserRequest& request, SessionMenu::ChooserCallback callback)
            {
                requests.push_back (request);
                pendingChooser = std::move (callback);
            };
        }

        // Plays the user's choice in the open chooser; an empty File means it was cancelled. The
        // assertion leaves only this helper when no chooser is waiting, so the test itself would
        // go on.
        void answerChooser (const juce::File& file)
        {
            ASSERT_TRUE (pendingChooser);
            // The callback is taken out before it runs, because it may launch another chooser and
            // store a new callback in the same member. It also means that one request can be
            // answered only once.
            auto callback = std::exchange (pendingChooser, nullptr);
            callback (file);
        }

        // Answers the waiting save question. It takes the callback out first for the same reason
        // as the chooser, since a "save" answer can lead to further questions.
        void answerPrompt (Choice choice)
        {
            ASSERT_TRUE (pendingAnswer);
            auto answer = std::exchange (pendingAnswer, nullptr);
            answer (choice);
        }

        /** New Session ran: it empties the current file and forgets the last path. */
        bool newSessionRan() const { return ! settings.containsKey ("lastSessionPath") && controller.currentSessionFile == juce::File(); }

        std::unique_ptr<QuillfenAudioProcessor> processor = makeStandaloneProcessor();
        juce::PropertySet settings;
        SessionController controller { *processor, &settings };
        // The order of these members matters: the menu refers to the controller, which refers to
        // the processor and the settings, so each is destroyed before what it uses.
        SessionMenu menu { controller, processor.get() };
        TemporaryFolder scratch;

        juce::StringArray promptedNames, messages;
        std::function<void (Choice)> pendingAnswer;
        std::function<void (bool)> pendingClear;
        int clearPrompts = 0;
        std::vector<SessionMenu::ChooserRequest> requests;
        SessionMenu::ChooserCallback pendingChooser;
    };

    // Matches the way the fixture joins a title and its message, so the tests only add the
    // message.
    const juce::String openTitle = "Could not open that session | ";
}

//==============================================================================
TEST (SessionMenuItems, ItemTableForEachBaseAndRecentState)
{
    const juce::Array<juce::File> recent { juce::File ("/s/Mix.qfnsession"), juce::File ("/s/Gone.qfnsession"),
                                           juce::File ("/s/Final.v2.qfnsession") };
    // The existence test is passed in, so the table needs no files on disk and can call one entry
    // missing.
    const auto exists = [] (const juce::File& f) { return f.getFileName() != "Gone.qfnsession"; };

    juce::PopupMenu bar;
    SessionMenu::addSessionItems (bar, false, 1, recent, exists);
    // With base 1 the commands take the ids 1 to 6 and the recent entries start at 11, which is
    // the base plus 10. A missing file keeps its own id, 12, although it is disabled, so the ids
    // after it still match their place in the list. Only the last extension is dropped from a
    // title, which leaves "Final.v2". Save Session is off because the second argument is false.
    const std::vector<Item> expectedBar {
        { 1, "New Session", true },
        { 2, "Open Session...", true },
        { 0, "Recent Sessions", true },
        { 11, "> Mix", true },
        { 12, "> Gone   (not found)", false },
        { 13, "> Final.v2", true },
        { 0, "> -", false },
        { 5, "> Clear Recent Sessions", true },
        { 0, "-", false },
        { 3, "Save Session", false },
        { 4, "Save Session As...", true },
        { 0, "-", false },
        { 6, "Batch QC...", true },
    };
    EXPECT_EQ (flatten (bar), expectedBar);

    juce::PopupMenu popup;
    SessionMenu::addSessionItems (popup, true, 2, {}, {});
    // Base 2 moves each command id up by one. Without recent sessions a disabled line with id -1
    // takes their place and Clear Recent Sessions is left out, yet Batch QC keeps its distance
    // from the base: its id is 7, and 6 stays unused.
    const std::vector<Item> expectedPopup {
        { 2, "New Session", true },
        { 3, "Open Session...", true },
        { 0, "Recent Sessions", true },
        { -1, "> No recent sessions", false },
        { 0, "-", false },
        { 4, "Save Session", true },
        { 5, "Save Session As...", true },
        { 0, "-", false },
        { 7, "Batch QC...", true },
    };
    EXPECT_EQ (flatten (popup), expectedPopup);

    // An empty existence test counts every file as existing.
    juce::PopupMenu all;
    SessionMenu::addSessionItems (all, false, 1, recent, {});
    // Row 4 is the second recent entry, after New, Open, the submenu title and the first entry.
    EXPECT_EQ (flatten (all)[4], (Item { 12, "> Gone", true }));
}

TEST_F (MenuFixture, MenuBarShowsTheCurrentStateEachTime)
{
    EXPECT_EQ (menu.getMenuBarNames(), juce::StringArray { "File" });
    // The index and the name passed in make no difference; the same File menu is built from the
    // controller's present state.
    auto items = flatten (menu.getMenuForIndex (3, "anything"));
    // The tests pick rows by position: 0 to 2 are New, Open and the submenu title, so 3 is the
    // first line in the submenu. With nothing in the list, Save Session is row 5.
    EXPECT_EQ (items[3], (Item { -1, "> No recent sessions", false }));
    EXPECT_EQ (items[5], (Item { 3, "Save Session", false }));

    const auto present = scratch.file ("Here.qfnsession");
    ASSERT_TRUE (present.replaceWithText ("x"));
    controller.writeRecent ({ present, scratch.file ("Away.qfnsession") });
    controller.currentSessionFile = present;
    // Built again after the changes, this time with a real check of the files on disk. The two
    // entries, a separator and the clear command push Save Session down to row 8.
    items = flatten (menu.getMenuForIndex (0, "File"));
    EXPECT_EQ (items[3], (Item { 11, "> Here", true }));
    EXPECT_EQ (items[4], (Item { 12, "> Away   (not found)", false }));
    EXPECT_EQ (items[8], (Item { 3, "Save Session", true }));
}

//==============================================================================
TEST_F (MenuFixture, CleanSessionRunsAtOnceAndDirtySessionAsksByName)
{
    int runs = 0;
    menu.askThen ([&] { ++runs; });
    EXPECT_EQ (runs, 1);
    EXPECT_TRUE (promptedNames.isEmpty());

    // Any count other than zero makes the session dirty, and askThen then holds the continuation
    // back until the prompt is answered.
    processor->sessionChangeCount = 1;
    menu.askThen ([&] { ++runs; });
    EXPECT_EQ (promptedNames, juce::StringArray { "Untitled" });
    // Discard runs the continuation but leaves the count at 1, so the next call asks again.
    answerPrompt (Choice::discard);
    EXPECT_EQ (runs, 2);

    controller.currentSessionFile = scratch.file ("Mix.qfnsession");
    menu.askThen ([&] { ++runs; });
    // The prompt names the session by its file without the extension, or "Untitled" while it has
    // no file.
    EXPECT_EQ (promptedNames[1], "Mix");
    answerPrompt (Choice::cancel);
    // Cancel drops the continuation: the count of runs stays where it was.
    EXPECT_EQ (runs, 2);

    // Saved to the current file without a chooser, then it goes on.
    menu.askThen ([&] { ++runs; });
    answerPrompt (Choice::save);
    EXPECT_EQ (runs, 3);
    EXPECT_TRUE (requests.empty());
    EXPECT_TRUE (scratch.file ("Mix.qfnsession").existsAsFile());
    EXPECT_EQ (processor->sessionChangeCount, 0u);

    // Without a prompt the continuation is dropped.
    processor->sessionChangeCount = 1;
    // With unsaved changes and no way to ask, the continuation does not run, so the changes are
    // not lost without a question.
    processor->promptSaveSession = nullptr;
    menu.askThen ([&] { ++runs; });
    EXPECT_EQ (runs, 3);
}

TEST_F (MenuFixture, SaveAnswerOnAnUntitledSessionAsksForAFileFirst)
{
    // A marker that New Session would remove. As long as it is there, the command has not run.
    settings.setValue ("lastSessionPath", "/before");
    processor->sessionChangeCount = 4;
    menu.menuItemSelected (SessionMenu::newSession, 0);
    answerPrompt (Choice::save);

    // The save answer cannot go on without a file, so a Save As chooser stands between the answer
    // and the new session.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Save Session As");
    EXPECT_EQ (requests[0].initialFile,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Quillfen Sessions/Untitled.qfnsession"));
    // The folder for sessions is created before the chooser opens, so the chooser can start in it.
    // It lies in the real documents folder of the user who runs the tests.
    EXPECT_TRUE (requests[0].initialFile.getParentDirectory().isDirectory());
    EXPECT_EQ (requests[0].pattern, "*.qfnsession");
    EXPECT_EQ (requests[0].flags, 134);

    // Cancelling the chooser drops New Session.
    answerChooser (juce::File());
    EXPECT_EQ (settings.getValue ("lastSessionPath"), "/before");
    // A cancelled chooser is not a save, so the changes still count as unsaved.
    EXPECT_EQ (processor->sessionChangeCount, 4u);

    // Choosing a file writes it and then starts the new session.
    menu.menuItemSelected (SessionMenu::newSession, 0);
    answerPrompt (Choice::save);
    answerChooser (scratch.file ("Chosen"));
    EXPECT_TRUE (scratch.file ("Chosen.qfnsession").existsAsFile());
    EXPECT_TRUE (newSessionRan());
    // The new session cleared the last path, but the file just saved stays first in the recent
    // list.
    EXPECT_EQ (controller.getRecentSessions()[0], scratch.file ("Chosen.qfnsession"));
    EXPECT_TRUE (messages.isEmpty());

    // Open waits behind the same question: a cancelled Save As drops it too.
    controller.currentSessionFile = juce::File();
    processor->sessionChangeCount = 1;
    menu.menuItemSelected (SessionMenu::openSession, 0);
    answerPrompt (Choice::save);
    EXPECT_EQ (requests.back().title, "Save Session As");
    // Opening would launch a chooser of its own, so an unchanged number of requests after the
    // cancel shows that the command stopped.
    const auto launched = requests.size();
    answerChooser (juce::File());
    EXPECT_EQ (requests.size(), launched);
    EXPECT_EQ (processor->sessionChangeCount, 1u);
}

TEST_F (MenuFixture, FailedSaveShowsItsMessageAndStopsTheCommand)
{
    // No folder can be created under /proc, so each save to this place fails, for the superuser as
    // well.
    controller.currentSessionFile = juce::File ("/proc/quillfen-test/Mix.qfnsession");
    settings.setValue ("lastSessionPath", "/before");
    processor->sessionChangeCount = 2;

    menu.menuItemSelected (SessionMenu::newSession, 0);
    answerPrompt (Choice::save);
    EXPECT_EQ (messages, juce::StringArray { "Could not save | That session could not be written." });
    // The new session must not start after the failed save, or the unsaved changes would be gone.
    EXPECT_EQ (settings.getValue ("lastSessionPath"), "/before");
    EXPECT_EQ (processor->sessionChangeCount, 2u);

    // A failing Save As reports the same way and hands false on.
    std::optional<bool> result;
    // The optional tells a callback that was never called from one that was called with false.
    menu.saveAs ([&] (bool saved) { result = saved; });
    // The failed save left the current file in place, so Save As offers its name again.
    EXPECT_EQ (requests.back().initialFile.getFileName(), "Mix.qfnsession");
    answerChooser (juce::File ("/proc/quillfen-test/Other.qfnsession"));
    EXPECT_EQ (result, std::optional<bool> (false));
    EXPECT_EQ (messages.size(), 2);

    // Save Session and Save As do not ask first.
    menu.menuItemSelected (SessionMenu::saveSession, 0);
    // Save Session writes straight to the current file, fails like the others and adds the third
    // message.
    EXPECT_EQ (messages.size(), 3);
    // The one prompt recorded is still the one from New Session at the top.
    EXPECT_EQ (promptedNames.size(), 1);
}

TEST_F (MenuFixture, OpenAsksThenChoosesThenReads)
{
    const auto file = scratch.file ("Good.qfnsession");
    // The text of a default session is enough to be read as a valid file.
    ASSERT_TRUE (file.replaceWithText (SessionFileFormat::toText (SessionState())));

    processor->sessionChangeCount = 1;
    menu.menuItemSelected (SessionMenu::openSession, 0);
    answerPrompt (Choice::discard);
    // The chooser appears only after the save question has been answered.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].title, "Open Session");
    EXPECT_EQ (requests[0].initialFile, SessionMenu::defaultDirectory());
    EXPECT_EQ (requests[0].flags, 5);

    answerChooser (file);
    EXPECT_EQ (controller.currentSessionFile, file);
    // Opening counts as a clean start: the earlier change is dropped and the opened file becomes
    // the current, last and most recent session.
    EXPECT_EQ (processor->sessionChangeCount, 0u);
    EXPECT_EQ (settings.getValue ("lastSessionPath"), file.getFullPathName());
    EXPECT_EQ (controller.getRecentSessions()[0], file);

    // Cancelling the chooser opens nothing; a replaced chooser's late answer is ignored.
    const auto other = scratch.file ("Other.qfnsession");
    ASSERT_TRUE (other.replaceWithText (SessionFileFormat::toText (SessionState())));
    menu.menuItemSelected (SessionMenu::openSession, 0);
    // Keeps the first chooser's callback aside without answering it, so that it can answer after
    // the second one has been launched.
    auto first = std::exchange (pendingChooser, nullptr);
    menu.menuItemSelected (SessionMenu::openSession, 0);
    // The late answer must not open its file, as it belongs to a chooser that has been replaced.
    first (other);
    EXPECT_EQ (controller.currentSessionFile, file);
    answerChooser (juce::File());
    EXPECT_EQ (controller.currentSessionFile, file);
}

// Every way a file can fail to open ends in its message, with nothing changed.
TEST_F (MenuFixture, BadSessionFilesShowTheirMessageAndChangeNothing)
{
    // Writes one broken file and returns it for the table. It uses EXPECT because ASSERT returns
    // without a value and so cannot be used in a function that returns one.
    const auto write = [this] (const char* name, const juce::String& text)
    {
        const auto f = scratch.file (name);
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    };
    // The root and its version are right here, so only the depth of the elements can make the
    // reader refuse the file.
    const auto deep = "<QuillfenSession version=\"1\">" + juce::String::repeatedString ("<slot>", 100000);
    // Bytes of an audio file header and noise, as a renamed audio file would hold.
    juce::MemoryBlock binary ("RIFF\x10\0\0\0WAVEfmt ", 16);
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    juce::Random noise (7);
    for (int i = 0; i < 4096; ++i)
        binary.append (std::array<char, 1> { (char) noise.nextInt (256) }.data(), 1);
    const auto binaryFile = scratch.file ("Binary.qfnsession");
    ASSERT_TRUE (binaryFile.replaceWithData (binary.getData(), binary.getSize()));
    const auto huge = scratch.file ("Huge.qfnsession");
    {
        // The inner scope closes the stream, so its text is on disk before the file is resized.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        out << SessionFileFormat::toText (SessionState());
    }
    // Stretches the valid session to 50 MiB with zero bytes at the end. The correct text at the
    // start must not be enough to have it accepted.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 50 * 1024 * 1024);
    const auto folder = scratch.file ("Folder.qfnsession");
    ASSERT_TRUE (folder.createDirectory());

    // Removing 40 characters takes the 20 of the closing line and 20 more from the line above, so
    // the cut text ends inside the workspace tag. A folder and an empty File get the same message
    // as a missing file, because none of them is an existing file.
    const struct { juce::File file; const char* message; } cases[] = {
        { write ("Empty.qfnsession", ""), "This file could not be read as a session." },
        { write ("Words.qfnsession", "not xml at all"), "This file could not be read as a session." },
        { write ("Cut.qfnsession", SessionFileFormat::toText (SessionState()).dropLastCharacters (40)), "This file could not be read as a session." },
        { write ("Deep.qfnsession", deep), "This file could not be read as a session." },
        { binaryFile, "This file could not be read as a session." },
        { huge, "This file could not be read as a session." },
        { write ("Other.qfnsession", "<OtherThing version=\"1\"/>"), "This is not a Quillfen session." },
        { write ("NoVersion.qfnsession", "<QuillfenSession Version=\"1\"/>"), "This session does not say what version it is." },
        { write ("Newer.qfnsession", "<QuillfenSession version=\"2\"/>"), "This session was saved by a newer version of Quillfen." },
        { scratch.file ("Missing.qfnsession"), "That session file no longer exists." },
        { folder, "That session file no longer exists." },
        { juce::File(), "That session file no longer exists." },
    };

    const auto current = scratch.file ("Current.qfnsession");
    // Fills each value that opening would replace, so that any change made by a failed attempt
    // shows up.
    controller.currentSessionFile = current;
    controller.writeRecent ({ current });
    settings.setValue ("lastSessionPath", current.getFullPathName());
    processor->sessionChangeCount = 9;
    // Joins all keys and values into one text, which also catches a setting that is added or
    // removed and not only one that changes.
    const auto settingsBefore = settings.getAllProperties().getAllKeys().joinIntoString (",")
                              + settings.getAllProperties().getAllValues().joinIntoString (",");

    for (const auto& c : cases)
    {
        messages.clear();
        // openFile asks nothing although the count is 9; the question belongs to the menu commands
        // that lead to it.
        menu.openFile (c.file);
        EXPECT_EQ (messages, juce::StringArray { openTitle + c.message }) << c.file.getFullPathName();
        EXPECT_EQ (controller.currentSessionFile, current);
        EXPECT_EQ (processor->sessionChangeCount, 9u);
        EXPECT_EQ (settings.getAllProperties().getAllKeys().joinIntoString (",")
                       + settings.getAllProperties().getAllValues().joinIntoString (","),
                   settingsBefore);
    }

    // Without the message hook a failure is silent, and still changes nothing.
    processor->showSessionMessage = nullptr;
    messages.clear();
    // Uses the file written for the table above, so the failure is a real one and only the message
    // is absent.
    menu.openFile (scratch.file ("Newer.qfnsession"));
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (controller.currentSessionFile, current);
}

//==============================================================================
TEST_F (MenuFixture, RecentEntriesOpenAndVanishedOnesLeaveTheList)
{
    const auto a = scratch.file ("A.qfnsession");
    const auto b = scratch.file ("B.qfnsession");
    ASSERT_TRUE (a.replaceWithText (SessionFileFormat::toText (SessionState())));
    ASSERT_TRUE (b.replaceWithText (SessionFileFormat::toText (SessionState())));
    // The third entry differs from b only in letter case, so the list reads back as a and b.
    controller.writeRecent ({ a, b, b.getSiblingFile ("b.QFNSESSION") });

    menu.menuItemSelected (SessionMenu::openRecentBase + 1, 0);
    EXPECT_EQ (controller.currentSessionFile, b);
    // Opening an entry moves it to the front, which changes what each id means: a is now the
    // second entry.
    EXPECT_EQ (controller.getRecentSessions(), (juce::Array<juce::File> { b, a }));

    // Deleted between the menu and the click: the message, and the entry leaves the list.
    ASSERT_TRUE (a.deleteFile());
    // The same id as before now stands for a, whose file is gone.
    menu.menuItemSelected (SessionMenu::openRecentBase + 1, 0);
    EXPECT_EQ (messages, juce::StringArray { openTitle + "That session file no longer exists." });
    // Only the vanished entry leaves the list; b stays both listed and current.
    EXPECT_EQ (controller.getRecentSessions(), juce::Array<juce::File> { b });
    EXPECT_EQ (controller.currentSessionFile, b);

    // Ids past the list do nothing; a dirty session asks before opening an entry.
    menu.menuItemSelected (SessionMenu::openRecentBase + 5, 0);
    menu.menuItemSelected (99, 0);
    // Still the one message from the vanished file, so neither id opened or reported anything.
    EXPECT_EQ (messages.size(), 1);
    processor->sessionChangeCount = 1;
    // Clears the current file, so the prompt says "Untitled" and the opening of b can be seen
    // afterwards.
    controller.currentSessionFile = juce::File();
    menu.menuItemSelected (SessionMenu::openRecentBase, 0);
    EXPECT_EQ (promptedNames, juce::StringArray { "Untitled" });
    // Nothing is opened while the question is still waiting for its answer.
    EXPECT_EQ (controller.currentSessionFile, juce::File());
    answerPrompt (Choice::discard);
    EXPECT_EQ (controller.currentSessionFile, b);
}

TEST_F (MenuFixture, ClearRecentAsksAndRemovesOnlyTheList)
{
    menu.menuItemSelected (SessionMenu::clearRecentSessions, 0);
    EXPECT_EQ (clearPrompts, 0); // nothing to clear

    controller.rememberLastSession (scratch.file ("One.qfnsession"));
    const auto lastPath = settings.getValue ("lastSessionPath");
    const auto savedAt = settings.getValue ("lastSessionSavedAt");

    menu.menuItemSelected (SessionMenu::clearRecentSessions, 0);
    ASSERT_EQ (clearPrompts, 1);
    // Takes the callback out and answers it in one step; false stands for a refusal, and the list
    // stays.
    std::exchange (pendingClear, nullptr) (false);
    EXPECT_EQ (controller.getRecentSessions().size(), 1);

    menu.menuItemSelected (SessionMenu::clearRecentSessions, 0);
    std::exchange (pendingClear, nullptr) (true);
    // The key itself is removed, not just set to an empty text.
    EXPECT_FALSE (settings.containsKey ("recentSessions"));
    EXPECT_EQ (settings.getValue ("lastSessionPath"), lastPath);
    EXPECT_EQ (settings.getValue ("lastSessionSavedAt"), savedAt);
    // Clearing has a prompt of its own and never asks about unsaved changes.
    EXPECT_TRUE (promptedNames.isEmpty());

    // Without the hook nothing happens.
    controller.rememberLastSession (scratch.file ("Two.qfnsession"));
    processor->promptClearRecent = nullptr;
    menu.menuItemSelected (SessionMenu::clearRecentSessions, 0);
    // The earlier list was cleared, so the one entry is "Two", and it survives because nobody
    // could be asked.
    EXPECT_EQ (controller.getRecentSessions().size(), 1);
}

TEST (SessionMenu, WithoutAProcessorNothingIsAskedOrShown)
{
    auto processor = makeStandaloneProcessor();
    juce::PropertySet settings;
    SessionController controller (*processor, &settings);
    // The controller still has its processor; only the menu's own pointer, through which it would
    // ask and show messages, is null.
    SessionMenu menu (controller, nullptr);

    processor->sessionChangeCount = 1;
    int runs = 0;
    menu.askThen ([&] { ++runs; });
    // The controller's session is dirty and there is nothing to ask through, so the continuation
    // is dropped as with a missing prompt.
    EXPECT_EQ (runs, 0);

    controller.rememberLastSession (juce::File ("/x/Y.qfnsession"));
    menu.menuItemSelected (SessionMenu::clearRecentSessions, 0);
    menu.menuItemSelected (SessionMenu::batchQc, 0);
    menu.openFile (juce::File ("/x/missing.qfnsession"));
    // Clearing could not ask, and the failed opening had nowhere to report, so the list stays as
    // it was.
    EXPECT_EQ (settings.getValue ("recentSessions"), "/x/Y.qfnsession");
}

// The Batch QC item reaches the editor only through the application's hook, and only while
// the processor has an editor to show it in.
TEST_F (MenuFixture, BatchQcItemHandsTheActiveEditorToTheApplicationsHook)
{
    // Collects the addresses of the editors passed to the hook, so the test can check both how
    // often it ran and with which editor.
    std::vector<juce::AudioProcessorEditor*> shownIn;
    menu.menuItemSelected (SessionMenu::batchQc, 0);   // no hook yet: nothing to call

    menu.showBatchQcInEditor = [&] (juce::AudioProcessorEditor& editor) { shownIn.push_back (&editor); };
    menu.menuItemSelected (SessionMenu::batchQc, 0);
    // The hook is set, but it takes a reference to an editor, so it cannot be called while none
    // exists.
    EXPECT_TRUE (shownIn.empty()) << "no editor is open";

    // The caller owns the returned editor, while the processor keeps it as its active one until it
    // is destroyed.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    menu.menuItemSelected (SessionMenu::batchQc, 0);
    ASSERT_EQ (shownIn.size(), 1u);
    EXPECT_EQ (shownIn[0], editor.get());

    editor.reset();
    menu.menuItemSelected (SessionMenu::batchQc, 0);
    // Destroying the editor ended its time as the active one, so the hook is not called with a
    // dead object.
    EXPECT_EQ (shownIn.size(), 1u);
    EXPECT_TRUE (promptedNames.isEmpty());
    EXPECT_TRUE (messages.isEmpty());
}

// An open window reads the saved view when it is built; a session opened later shows its
// view through the application's hook, handed the active editor only when a file was read.
TEST_F (MenuFixture, OpenedSessionShowsItsViewInTheOpenEditor)
{
    processor->viewIndex = 3;
    const auto saved = scratch.file ("Reference.qfnsession");
    ASSERT_TRUE (controller.saveAs (saved));
    // Moves away from the saved view 3 before the editor is built, so the later change to 3 can
    // only come from opening the file.
    processor->viewIndex = 0;

    // The window's editor, as the application's entry point installs it.
    struct WindowFactory
    {
        // The factory is shared by all processors. Setting it in a constructor and clearing it in
        // the destructor keeps it from reaching later tests, even when an assertion ends this one
        // early.
        WindowFactory() { QuillfenAudioProcessor::setEditorFactory ([] (QuillfenAudioProcessor& p) -> juce::AudioProcessorEditor* { return new QuillfenAudioProcessorEditor (p); }); }
        ~WindowFactory() { QuillfenAudioProcessor::setEditorFactory (nullptr); }
    } factory;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* window = dynamic_cast<QuillfenAudioProcessorEditor*> (editor.get());
    ASSERT_NE (window, nullptr);
    ASSERT_EQ (window->analysisSurface.currentView, 0);

    std::vector<juce::AudioProcessorEditor*> shownIn;
    // Does what the application's hook is meant to do, and records each call so that the failed
    // openings below can be told from the good one.
    menu.showSavedViewInEditor = [&] (juce::AudioProcessorEditor& e)
    {
        shownIn.push_back (&e);
        if (auto* w = dynamic_cast<QuillfenAudioProcessorEditor*> (&e))
            w->showSavedView();
    };

    menu.openFile (scratch.file ("Missing.qfnsession"));
    ASSERT_TRUE (saved.getSiblingFile ("Broken.qfnsession").replaceWithText ("not a session"));
    menu.openFile (saved.getSiblingFile ("Broken.qfnsession"));
    // Neither the missing nor the broken file was read, so the hook did not run and the window
    // keeps its view.
    EXPECT_TRUE (shownIn.empty());
    EXPECT_EQ (window->analysisSurface.currentView, 0);

    menu.openFile (saved);
    ASSERT_EQ (shownIn.size(), 1u);
    EXPECT_EQ (shownIn[0], editor.get());
    EXPECT_EQ (processor->viewIndex, 3);
    // The processor's index alone does not move the window; the hook's call to showSavedView() has
    // to bring the surface and its selector along.
    EXPECT_EQ (window->analysisSurface.currentView, 3);
    EXPECT_EQ (window->analysisSurface.viewSelector.selectedIndex, 3);

    editor.reset();
    // The session still opens without a window; only the step that shows the view is left out.
    menu.openFile (saved);
    EXPECT_EQ (shownIn.size(), 1u) << "no editor is open";
}

// A saved session opened in another processor restores the same files and workspace.
TEST_F (MenuFixture, SavedSessionReopensElsewhere)
{
    const auto audio = writeTone (scratch, "Reference.wav", 0.4, 48000.0);
    ASSERT_TRUE (analyseInSlot (*processor, 0, audio));
    // Lies inside the 0.4 s tone, so it is a position that can be restored.
    processor->fileSessions[0].cursorSeconds = 0.3;
    processor->fileSessions[2].missingPath = "/nowhere/Old.wav";
    processor->fileSessions[2].missingName = "Old";
    processor->viewIndex = 2;
    processor->positionLink = false;
    const auto file = scratch.file ("RoundTrip.qfnsession");
    ASSERT_TRUE (controller.saveAs (file));

    // A second processor with its own settings and menu, so whatever it ends up with can have come
    // only from the file.
    auto other = makeStandaloneProcessor();
    juce::PropertySet otherSettings;
    SessionController otherController (*other, &otherSettings);
    Quillfen::SessionMenu otherMenu (otherController, other.get());
    other->sessionChangeCount = 1; // openFile itself does not ask
    otherMenu.openFile (file);

    EXPECT_EQ (otherController.currentSessionFile, file);
    EXPECT_EQ (otherController.getRecentSessions()[0], file);
    // The files are analysed again after openFile has returned, so the checks must wait until the
    // restore is no longer pending. 60 seconds is only an upper limit.
    ASSERT_TRUE (waitUntil ([&] { return ! other->sessionRestorePending; }, std::chrono::seconds (60)));
    EXPECT_TRUE (other->fileSessions[0].isAnalysed());
    EXPECT_EQ (other->fileSessions[0].analysis.file, audio);
    EXPECT_NEAR (other->fileSessions[0].cursorSeconds, 0.3, 1e-12);
    EXPECT_EQ (other->fileSessions[2].missingPath, "/nowhere/Old.wav");
    EXPECT_EQ (other->fileSessions[2].missingName, "Old");
    EXPECT_EQ (other->viewIndex, 2);
    EXPECT_FALSE (other->positionLink);
    // The changes made while restoring do not count as edits, and the earlier count of 1 is gone.
    EXPECT_EQ (other->sessionChangeCount, 0u);
    // Captures the restored state again and compares the whole text, which also covers the values
    // not checked one by one above.
    EXPECT_EQ (SessionFileFormat::toText (otherController.captureSession()), file.loadFileAsString());
}

} // namespace
} // namespace SessionMenuTests
