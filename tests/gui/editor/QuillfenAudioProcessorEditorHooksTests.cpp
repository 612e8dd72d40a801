// The questions the processor and the session menu ask the editor: each is answered by the
// editor's own card, returns at once, and an empty answer callback is never called; without
// an editor nothing is asked.
#include "EditorTestSupport.h"

#include "app/SessionController.h"
#include "app/SessionMenu.h"
#include "support/processor/AudioFileFixtures.h"

namespace QuillfenAudioProcessorEditorHooksTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using SaveChoice = QuillfenAudioProcessor::SessionSaveChoice;
    constexpr double toneSeconds = 0.5;

    // Each test, and each pass of the queued/missing loop, builds its own instance, so slots,
    // cards and audio files do not carry over from one case to the next.
    struct HookedEditor : EditorFixture
    {
        juce::File tone (const juce::String& name) { return writeTone (folder, name, toneSeconds); }
        // Naming the file after the slot's letter gives each slot a different path. A failed
        // analysis is recorded without stopping the test, so later failures may stem from here.
        void analyse (int slot) { EXPECT_TRUE (analyseInSlot (*processor, slot, tone (OverlayFrame::slotLetter (slot) + ".wav"))); }

        TemporaryFolder folder;
    };
}

TEST (QuillfenAudioProcessorEditorHooks, ADropOnAnOccupiedSlotAsksOnTheEditorsCardAndLoadsNothing)
{
    HookedEditor f;
    auto& e = *f.editor;
    auto& p = *f.processor;
    // Filling 0, 1 and 3 leaves slot 2 as the one free slot, so the card has to offer C.
    for (int slot : { 0, 1, 3 })
        f.analyse (slot);
    // The selected slot is the one a drop aims at. Slot 0 is occupied, and that is what turns the
    // drop into a question.
    p.selectFileSession (0, false);
    const auto before = p.fileSessions[0].analysis.file;

    const auto dropped = f.tone ("Dropped.wav");
    // True means the request was accepted, not that a load began: here it opened the card, while
    // in the last test the same result comes with a real load.
    EXPECT_TRUE (p.requestFileAnalysis (dropped));
    ASSERT_TRUE (e.slotLoadOverlay.isVisible());
    EXPECT_EQ (e.slotLoadOverlay.pendingFile, dropped);
    EXPECT_EQ (e.slotLoadOverlay.slot, 0);
    EXPECT_EQ (e.slotLoadOverlay.emptySlot, 2);
    EXPECT_EQ (e.slotLoadOverlay.replaceButton.text, "REPLACE A");
    EXPECT_EQ (e.slotLoadOverlay.replaceButton.getTooltip(), "Replace the file in slot A with Dropped.wav.");
    EXPECT_TRUE (e.slotLoadOverlay.loadIntoButton.isVisible());
    EXPECT_EQ (e.slotLoadOverlay.loadIntoButton.text, "LOAD INTO C");
    EXPECT_EQ (e.slotLoadOverlay.loadIntoButton.getTooltip(), "Keep slot A and load Dropped.wav into slot C.");
    EXPECT_EQ (e.slotLoadOverlay.cancelButton.getTooltip(), "Leave everything as it is and discard Dropped.wav.");
    EXPECT_EQ (e.slotLoadOverlay.getParentComponent(), &e);

    // Nothing loads before a button is pressed.
    juce::Thread::sleep (100);
    // The sleep gives a background load time to run, and pumping the message loop delivers what it
    // may have posted. Without both, the checks below could pass simply because they ran too
    // early.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (p.fileSessions[0].analysis.file, before);
    // A load into C could show up as an occupied slot or as a queued path, so both are checked.
    EXPECT_FALSE (p.fileSessions[2].isOccupied());
    EXPECT_TRUE (p.queuedSlotFiles[2].isEmpty());
}

TEST (QuillfenAudioProcessorEditorHooks, AMissingOrQueuedSlotCountsAsEmptyForLoadInto)
{
    for (bool queued : { false, true })
    {
        SCOPED_TRACE (queued ? "queued" : "missing");
        HookedEditor f;
        auto& p = *f.processor;
        f.analyse (0);
        p.selectFileSession (0, false);
        // The path is written straight into the processor's state, so slot 1 is marked as waiting
        // or missing without a load being started.
        if (queued)
            p.queuedSlotFiles[1] = f.folder.file ("waiting.wav").getFullPathName();
        else
            p.fileSessions[1].missingPath = f.folder.file ("gone.wav").getFullPathName();

        EXPECT_TRUE (p.requestFileAnalysis (f.tone ("Dropped.wav")));
        // Slots 2 and 3 are free as well, so this also pins the order: slot 1 comes first although
        // it already holds a path.
        EXPECT_EQ (f.editor->slotLoadOverlay.emptySlot, 1);
        EXPECT_EQ (f.editor->slotLoadOverlay.loadIntoButton.text, "LOAD INTO B");
    }
}

TEST (QuillfenAudioProcessorEditorHooks, SaveButtonsAnswerSaveDiscardAndCancelOnce)
{
    HookedEditor f;
    auto& e = *f.editor;
    auto& p = *f.processor;
    // The button is held by reference, so the click below runs the handler of the editor's own
    // button.
    struct Case { ChipButton& button; SaveChoice expected; };
    for (const auto& c : { Case { e.saveSessionOverlay.saveButton, SaveChoice::save },
                           Case { e.saveSessionOverlay.dontSaveButton, SaveChoice::discard },
                           Case { e.saveSessionOverlay.cancelButton, SaveChoice::cancel } })
    {
        SCOPED_TRACE (c.button.text);
        std::vector<SaveChoice> dropped, answered;
        EXPECT_TRUE (p.promptSaveSession ("Old", [&] (SaveChoice choice) { dropped.push_back (choice); }));
        // Asking again while the card is open replaces the first question. Its callback is dropped
        // without an answer, which is why the "Old" list must stay empty.
        EXPECT_TRUE (p.promptSaveSession ("Mix", [&] (SaveChoice choice) { answered.push_back (choice); }));
        ASSERT_TRUE (e.saveSessionOverlay.isVisible());
        EXPECT_EQ (e.saveSessionOverlay.sessionName, "Mix");
        c.button.onClick();
        EXPECT_FALSE (e.saveSessionOverlay.isVisible());
        EXPECT_TRUE (dropped.empty());
        EXPECT_EQ (answered, std::vector<SaveChoice> { c.expected });
        // The card is already closed here. Finishing it a second time must not reach the callback
        // again, so the count stays at 1.
        e.saveSessionOverlay.finish (SaveSessionOverlay::save);
        EXPECT_EQ (answered.size(), 1u);
    }
}

TEST (QuillfenAudioProcessorEditorHooks, AnEmptyAnswerCallbackIsNeverCalled)
{
    HookedEditor f;
    auto& e = *f.editor;
    auto& p = *f.processor;

    EXPECT_TRUE (p.promptSaveSession ("Mix", {}));
    // Calling an empty std::function throws std::bad_function_call, which this check would catch.
    EXPECT_NO_THROW (e.saveSessionOverlay.saveButton.onClick());
    // The click closed the card, so it is opened again to cover the second way out, Escape through
    // the editor's key handler.
    EXPECT_TRUE (p.promptSaveSession ("Mix", {}));
    EXPECT_NO_THROW (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.saveSessionOverlay.isVisible());

    EXPECT_TRUE (p.promptClearRecent ({}));
    EXPECT_NO_THROW (e.clearRecentOverlay.clearButton.onClick());
    EXPECT_TRUE (p.promptClearRecent ({}));
    EXPECT_NO_THROW (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (e.clearRecentOverlay.isVisible());
}

TEST (QuillfenAudioProcessorEditorHooks, ClearRecentAnswersTrueOnlyForClear)
{
    HookedEditor f;
    auto& e = *f.editor;
    std::vector<bool> answers;
    // Both rounds append to one list, so the final comparison checks the values, their order and
    // that each round answered once.
    auto ask = [&] { EXPECT_TRUE (f.processor->promptClearRecent ([&] (bool a) { answers.push_back (a); })); };
    ask();
    e.clearRecentOverlay.cancelButton.onClick();
    ask();
    e.clearRecentOverlay.clearButton.onClick();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ (answers, (std::vector<bool> { false, true }));
}

TEST (QuillfenAudioProcessorEditorHooks, ASessionMessageShowsTheCardAndALaterOneReplacesIt)
{
    HookedEditor f;
    auto& e = *f.editor;
    // Declared before the controller, which is given its address, so it is destroyed after it.
    juce::PropertySet settings;
    SessionController controller { *f.processor, &settings };
    Quillfen::SessionMenu menu { controller, f.processor.get() };

    menu.openFile (f.folder.file ("gone.qfnsession"));
    ASSERT_TRUE (e.sessionErrorOverlay.isVisible());
    EXPECT_EQ (e.sessionErrorOverlay.title, "Could not open that session");
    // The wording is left open here; it just has to say something.
    const auto first = e.sessionErrorOverlay.message;
    EXPECT_FALSE (first.isEmpty());

    // The first card is still open, so both title and message must change in place.
    EXPECT_TRUE (f.processor->showSessionMessage ("Could not save", "That session could not be written."));
    EXPECT_TRUE (e.sessionErrorOverlay.isVisible());
    EXPECT_EQ (e.sessionErrorOverlay.title, "Could not save");
    EXPECT_EQ (e.sessionErrorOverlay.message, "That session could not be written.");
}

TEST (QuillfenAudioProcessorEditorHooks, NewOnADirtyUntitledSessionAsksAndDontSaveStartsIt)
{
    HookedEditor f;
    auto& e = *f.editor;
    auto& p = *f.processor;
    juce::PropertySet settings;
    SessionController controller { p, &settings };
    Quillfen::SessionMenu menu { controller, &p };
    int choosers = 0;
    // Stands in for the file chooser, so no dialog opens and a call can be counted.
    menu.launchChooser = [&] (const Quillfen::SessionMenu::ChooserRequest&, Quillfen::SessionMenu::ChooserCallback) { ++choosers; };

    f.analyse (0);
    // Set by hand so that the session counts as changed when New is chosen.
    p.sessionChangeCount = 3;
    menu.menuItemSelected (Quillfen::SessionMenu::newSession, 0);
    ASSERT_TRUE (e.saveSessionOverlay.isVisible());
    EXPECT_EQ (e.saveSessionOverlay.sessionName, "Untitled");
    EXPECT_TRUE (p.fileSessions[0].isAnalysed()) << "nothing starts before the answer";

    e.saveSessionOverlay.dontSaveButton.onClick();
    // Discarding goes straight to the new session without asking where to save the old one.
    EXPECT_EQ (choosers, 0);
    EXPECT_FALSE (p.fileSessions[0].isOccupied());
    // A default juce::File means the new session has no file yet.
    EXPECT_EQ (controller.currentSessionFile, juce::File());
}

TEST (QuillfenAudioProcessorEditorHooks, SlotRightClickOpensTheClearCardOnlyForASlotWithSomething)
{
    HookedEditor f;
    auto& e = *f.editor;
    auto& p = *f.processor;
    f.analyse (0);
    const auto missing = f.folder.file ("gone.wav").getFullPathName();
    // Slot 2 has no analysis, just a remembered path. That is enough for the card to open and to
    // offer relinking.
    p.fileSessions[2].missingPath = missing;
    p.fileSessions[2].missingName = "gone.wav";

    for (int slot : { -1, 1, 3, 4, 5 }) // LIVE, empty slots, BATCH and beyond
    {
        e.analysisSurface.onSlotContextClick (slot);
        EXPECT_FALSE (e.clearSlotOverlay.isVisible()) << slot;
    }

    e.analysisSurface.onSlotContextClick (0);
    ASSERT_TRUE (e.clearSlotOverlay.isVisible());
    EXPECT_EQ (e.clearSlotOverlay.slot, 0);
    EXPECT_EQ (e.clearSlotOverlay.clearButton.text, "CLEAR A");
    // The middle sentence is taken from the card itself, so this checks how the tooltip is put
    // together; slot C below spells its reason out.
    EXPECT_EQ (e.clearSlotOverlay.clearButton.getTooltip(),
               "Empty slot A. " + e.clearSlotOverlay.reason() + " The audio file itself is not deleted.");
    EXPECT_EQ (e.clearSlotOverlay.cancelButton.getTooltip(), "Leave slot A as it is.");
    EXPECT_FALSE (e.clearSlotOverlay.relinkButton.isVisible());
    // Closes the card so that the next visibility check proves the click on slot 2 opened it.
    e.clearSlotOverlay.cancel();

    e.analysisSurface.onSlotContextClick (2);
    ASSERT_TRUE (e.clearSlotOverlay.isVisible());
    EXPECT_EQ (e.clearSlotOverlay.expectedPath, missing);
    EXPECT_EQ (e.clearSlotOverlay.clearButton.getTooltip(),
               "Empty slot C. The slot forgets the file it is still looking for. The audio file itself is not deleted.");
    EXPECT_TRUE (e.clearSlotOverlay.relinkButton.isVisible());
    EXPECT_EQ (e.clearSlotOverlay.relinkButton.getTooltip(),
               "Find gone.wav where it is now and analyze it in slot C; it need not still have that name.\n"
               "Last known location: " + missing);
}

TEST (QuillfenAudioProcessorEditorHooks, ClearRefreshesTheStatusRowAndSurface)
{
    HookedEditor f;
    auto& e = *f.editor;
    auto& p = *f.processor;
    f.analyse (0);
    p.selectFileSession (0, false);
    p.analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    // Both views are brought up to date first, so a later difference comes from clearing and not
    // from a stale start.
    e.statusBar.refresh();
    e.analysisSurface.refresh (0.0);
    ASSERT_TRUE (e.statusBar.showingFile);
    ASSERT_FALSE (e.statusBar.sourceBar.disabledItems[1]);
    // This is a copy; a reference would follow the refresh and compare equal to itself.
    const auto tooltipsBefore = e.analysisSurface.slotSelector.itemTooltips;

    e.analysisSurface.onSlotContextClick (0);
    // The test calls no refresh after this click, so the changes checked below must come from the
    // clear itself.
    e.clearSlotOverlay.clearButton.onClick();
    EXPECT_FALSE (p.fileSessions[0].isOccupied());
    EXPECT_NE (e.analysisSurface.slotSelector.itemTooltips, tooltipsBefore) << "the surface was refreshed";
    // The last slot emptied: back to the live programme, with FILE unavailable.
    EXPECT_FALSE (e.statusBar.showingFile);
    EXPECT_TRUE (e.statusBar.sourceBar.disabledItems[1]);
}

TEST (QuillfenAudioProcessorEditorHooks, WithoutAnEditorNothingAsksAndAnOccupiedSlotIsReplaced)
{
    HookedEditor f;
    auto& p = *f.processor;
    f.analyse (0);
    p.selectFileSession (0, false);
    f.editor.reset();
    // Destroying the editor has to empty the hooks, because the processor outlives it and would
    // otherwise call into a deleted object.
    EXPECT_FALSE (p.promptSlotLoad || p.promptClearRecent || p.promptSaveSession || p.showSessionMessage);

    const auto dropped = f.tone ("Dropped.wav");
    EXPECT_TRUE (p.requestFileAnalysis (dropped));
    // Loading finishes later, so the test waits. The file is compared too, since the old tone
    // already makes the slot count as analysed.
    EXPECT_TRUE (waitUntil ([&] { return p.fileSessions[0].isAnalysed() && p.fileSessions[0].analysis.file == dropped; }));
}

} // namespace
} // namespace QuillfenAudioProcessorEditorHooksTests
