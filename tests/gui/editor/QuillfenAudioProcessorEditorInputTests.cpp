// The editor's keys and the files dropped on it: the cards take every key and only a plain
// Escape answers them; a focused text field and the Batch QC workspace keep their keys;
// Left, Right and Space move between analysed slots and audition; drags are accepted by
// type, and a drop analyses one file or hands several, or a folder, to Batch QC.
#include "EditorTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ShownWindow.h"

#include <functional>
#include <optional>

namespace QuillfenAudioProcessorEditorInputTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Source = QuillfenAudioProcessor::AnalysisSource;
    // Half a second keeps the many analyses in these tests short; no check depends on the length
    // itself.
    constexpr double toneSeconds = 0.5;

    // Carries no modifiers, unlike shiftEscape below, which has the same key code. The pair proves
    // that the editor looks at the modifiers too.
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress shiftEscape (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0);

    /** An editor whose slots hold finished analyses of short tones. */
    struct AnalysedEditor : EditorFixture
    {
        // Slot numbers count from 0, so 0 is A and 3 is D, and each slot's file is named after its
        // letter: slot 3 gets "D.wav". The base fixture is built first, so the processor already
        // exists when the body runs.
        explicit AnalysedEditor (std::initializer_list<int> slots, bool standalone = true) : EditorFixture (standalone)
        {
            // A failed analysis is reported with EXPECT and does not stop the loop, so a test that
            // starts with this failure may go on to report others that follow from it.
            for (int slot : slots)
                EXPECT_TRUE (analyseInSlot (*processor, slot, writeTone (folder, juce::String::charToString ('A' + slot) + ".wav", toneSeconds)));
        }

        // Writes the processor's fields directly and does not check that the slot holds anything.
        // Tests rely on this to start from an empty slot (2) or from sessions beyond the four
        // slots (4 and 5).
        void useFileSource (int session)
        {
            processor->analysisSource = (int) Source::file;
            processor->currentSession = session;
        }

        TemporaryFolder folder;
    };

    /** Keys that must not act behind a card, Escape with a modifier among them. */
    std::vector<juce::KeyPress> keysThatDoNothing()
    {
        // "Nothing" means no effect on the card or on what lies behind it. The editor must still
        // report these keys as consumed, or they would travel on to other handlers.
        return { juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress (juce::KeyPress::rightKey),
                 juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress (juce::KeyPress::returnKey),
                 juce::KeyPress ('a'), shiftEscape,
                 juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0),
                 juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0) };
    }
}

//==============================================================================
TEST (QuillfenAudioProcessorEditorKeys, EachCardTakesEveryKeyAndOnlyPlainEscapeAnswersIt)
{
    // Slot 0 is made current with slot 1 analysed beside it, so a leaked Right would have a slot
    // to move to and a leaked Space a file to play. Slot 1 is also what the rate card empties.
    AnalysedEditor f ({ 0, 1 });
    auto& e = *f.editor;
    auto& p = *f.processor;
    f.useFileSource (0);

    // Answers are collected in lists, not in a single flag, so a callback that runs twice fails
    // the check as surely as one given the wrong value.
    std::vector<bool> clearRecentAnswers;
    std::vector<QuillfenAudioProcessor::SessionSaveChoice> saveAnswers;

    // The overlay is a reference and the functions capture the test's locals by reference, so a
    // Case is valid only while the fixture lives.
    struct Case
    {
        const char* card;
        juce::Component& overlay;
        std::function<void()> raise;
        std::function<void()> checkAnswered;
    };
    // The order matters. The slot-load card needs the current slot occupied, and the rate card's
    // Escape empties slot 1 for the rest of the table. Slot 0 must stay analysed throughout, which
    // the clear-slot entry checks. By the final Right key there is no other slot to go to, so that
    // check looks at whether the key is consumed, not at a move.
    const std::vector<Case> cases {
        { "slot load", e.slotLoadOverlay,
          [&] { EXPECT_TRUE (p.requestFileAnalysis (writeTone (f.folder, "new.wav", toneSeconds))); },
          [&] { EXPECT_EQ (e.slotLoadOverlay.pendingFile, juce::File()); } },
        { "rate", e.rateMismatchOverlay,
          [&] { e.rateMismatchOverlay.slot = 1; OverlayFrame::show (e.rateMismatchOverlay); },
          [&] { EXPECT_FALSE (p.fileSessions[1].isOccupied()); } },
        { "clear recent", e.clearRecentOverlay,
          [&] { p.promptClearRecent ([&] (bool answer) { clearRecentAnswers.push_back (answer); }); },
          [&] { EXPECT_EQ (clearRecentAnswers, std::vector<bool> { false }); } },
        { "clear slot", e.clearSlotOverlay,
          [&] { e.analysisSurface.onSlotContextClick (0); },
          [&] { EXPECT_EQ (e.clearSlotOverlay.slot, -1); EXPECT_TRUE (p.fileSessions[0].isAnalysed()); } },
        { "save", e.saveSessionOverlay,
          [&] { p.promptSaveSession ("Mix", [&] (QuillfenAudioProcessor::SessionSaveChoice c) { saveAnswers.push_back (c); }); },
          [&] { ASSERT_EQ (saveAnswers.size(), 1u); EXPECT_EQ (saveAnswers[0], QuillfenAudioProcessor::SessionSaveChoice::cancel); } },
        { "session error", e.sessionErrorOverlay,
          [&] { p.showSessionMessage ("Could not open that session", "That session file no longer exists."); },
          [&] { EXPECT_TRUE (e.sessionErrorOverlay.title.isEmpty()); } },
        { "about", e.aboutCard, [&] { e.showAboutCard(); }, [] {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.card);
        c.raise();
        // Checked straight after raising, with no wait, so every entry has to show its card
        // synchronously. ASSERT stops here because key results mean nothing without a card.
        ASSERT_TRUE (c.overlay.isVisible());
        const int sessionBefore = p.currentSession;
        // Earlier entries have already added answers: by the "save" entry clearRecentAnswers holds
        // one. The check therefore compares totals before and after the keys instead of expecting
        // zero.
        const auto answersBefore = clearRecentAnswers.size() + saveAnswers.size();
        for (const auto& key : keysThatDoNothing())
        {
            // The key goes straight to the editor's handler, so the result does not depend on
            // which component has the focus.
            EXPECT_TRUE (e.keyPressed (key)) << key.getTextDescription();
            EXPECT_TRUE (c.overlay.isVisible()) << key.getTextDescription();
        }
        EXPECT_EQ (p.currentSession, sessionBefore);
        EXPECT_FALSE (p.filePlaybackEngine.playing.load());
        // An unchanged total shows that no key, Return included, was taken as an answer to the
        // prompt.
        EXPECT_EQ (clearRecentAnswers.size() + saveAnswers.size(), answersBefore);

        EXPECT_TRUE (e.keyPressed (escape));
        EXPECT_FALSE (c.overlay.isVisible());
        // Runs after the card has closed, because Escape must also give the answer that belongs to
        // that card: false for clear recent, cancel for save, slot 0 kept for clear slot, slot 1
        // emptied for rate.
        c.checkAnswered();
    }

    // With every card closed the keys reach the slots again.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
}

// Both cards are open at once, raised in one order and then the other. Two Escapes must close them
// in the same sequence both times, so the order comes from the editor's own priority and not from
// which card was raised last.
TEST (QuillfenAudioProcessorEditorKeys, EscapeClosesTheSlotLoadCardBeforeTheRateCardWhicheverIsInFront)
{
    for (bool rateInFront : { false, true })
    {
        SCOPED_TRACE (rateInFront ? "rate card in front" : "slot-load card in front");
        AnalysedEditor f ({ 0, 1 });
        auto& e = *f.editor;
        auto showRate = [&] { e.rateMismatchOverlay.slot = 1; OverlayFrame::show (e.rateMismatchOverlay); };
        if (! rateInFront)
            showRate();
        // The current slot is already occupied, so the request raises the slot-load card instead
        // of starting an analysis.
        ASSERT_TRUE (f.processor->requestFileAnalysis (writeTone (f.folder, "new.wav", toneSeconds)));
        if (rateInFront)
            showRate();

        EXPECT_TRUE (e.keyPressed (escape));
        EXPECT_FALSE (e.slotLoadOverlay.isVisible());
        EXPECT_TRUE (e.rateMismatchOverlay.isVisible());
        // Escape on the rate card would have emptied slot 1, so a slot that is still analysed
        // shows that the first Escape reached one card and not both.
        EXPECT_TRUE (f.processor->fileSessions[1].isAnalysed());

        EXPECT_TRUE (e.keyPressed (escape));
        EXPECT_FALSE (e.rateMismatchOverlay.isVisible());
        // The second Escape is the rate card's own answer, and its effect on slot 1 appears only
        // now.
        EXPECT_FALSE (f.processor->fileSessions[1].isOccupied());
    }
}

TEST (QuillfenAudioProcessorEditorKeys, LeftAndRightStepOnlyToAnalysedSlotsWithoutWrapping)
{
    // Slot 2 is left empty to make a gap: Right from 1 must land on 3, and Left from 3 must land
    // on 1.
    AnalysedEditor f ({ 0, 1, 3 });
    auto& e = *f.editor;
    const int shift = juce::ModifierKeys::shiftModifier, ctrl = juce::ModifierKeys::ctrlModifier,
               alt = juce::ModifierKeys::altModifier, none = 0;

    // Consumed and moved are separate results. Right on slot 3 is consumed although the session
    // stays at 3, while Shift+Right on slot 1 is not consumed at all.
    struct Case { int from; int key; int modifiers; bool consumed; int to; };
    const Case cases[] = {
        { 1, juce::KeyPress::rightKey, none, true, 3 },   // C is empty: D
        { 3, juce::KeyPress::rightKey, none, true, 3 },   // no wrap to A
        { 0, juce::KeyPress::leftKey, none, true, 0 },
        { 3, juce::KeyPress::leftKey, none, true, 1 },
        { 4, juce::KeyPress::leftKey, none, true, 3 },    // the batch session: D down to A
        { 4, juce::KeyPress::rightKey, none, true, 4 },
        { 5, juce::KeyPress::leftKey, none, true, 5 },    // the AAC preview: no slot either way
        { 5, juce::KeyPress::rightKey, none, true, 5 },
        { 1, juce::KeyPress::rightKey, shift, false, 1 },
        { 1, juce::KeyPress::rightKey, ctrl, false, 1 },
        { 1, juce::KeyPress::leftKey, alt, false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::KeyPress (c.key, c.modifiers, 0).getTextDescription());
        // Every row sets its own starting session, so the result of one row does not carry over
        // into the next.
        f.useFileSource (c.from);
        EXPECT_EQ (e.keyPressed (juce::KeyPress (c.key, c.modifiers, 0)), c.consumed);
        EXPECT_EQ (f.processor->currentSession, c.to);
    }

    // The live source leaves the arrows and Space to others.
    f.processor->analysisSource = (int) Source::live;
    // Slot 1 has analysed slots on both sides, 0 and 3, so either arrow would change the session
    // if it still acted under the live source.
    f.processor->currentSession = 1;
    for (int code : { (int) juce::KeyPress::leftKey, (int) juce::KeyPress::rightKey, (int) juce::KeyPress::spaceKey })
        EXPECT_FALSE (e.keyPressed (juce::KeyPress (code))) << code;
    EXPECT_EQ (f.processor->currentSession, 1);
    EXPECT_FALSE (f.processor->filePlaybackEngine.playing.load());
}

TEST (QuillfenAudioProcessorEditorKeys, SpaceTogglesAuditionOnlyForAnAnalysedCurrentSlot)
{
    // One analysed slot is enough: slot 0 is the one that can play, and slot 2 stands for an empty
    // one.
    AnalysedEditor f ({ 0 });
    auto& e = *f.editor;
    // A reference to the engine's own flag, so every load() below reads its state at that moment.
    auto& playing = f.processor->filePlaybackEngine.playing;
    const juce::KeyPress space (juce::KeyPress::spaceKey);

    f.useFileSource (2);
    // On an empty slot Space is left unconsumed, unlike an arrow with nowhere to go, which is
    // consumed without effect.
    EXPECT_FALSE (e.keyPressed (space));
    EXPECT_FALSE (playing.load());

    f.processor->analysisSource = (int) Source::file;
    f.processor->selectFileSession (0, false);
    // Tried while playback is stopped and the slot could play, so the refusal comes from the
    // modifier and not from the slot.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (playing.load());
    EXPECT_TRUE (e.keyPressed (space));
    EXPECT_TRUE (playing.load());
    // The second press has to stop what the first one started; both are consumed.
    EXPECT_TRUE (e.keyPressed (space));
    EXPECT_FALSE (playing.load());
}

TEST (QuillfenAudioProcessorEditorKeys, APlugInEditorLeavesEveryKeyToItsHost)
{
    // The second argument builds the editor as a plug-in. Slots 0 and 1 are both analysed, so
    // Right would have somewhere to go if the editor acted on it.
    AnalysedEditor f ({ 0, 1 }, false);
    auto& e = *f.editor;
    f.useFileSource (0);
    // An open card makes this the strictest case: in the standalone editor it would take all three
    // of these keys, and Escape would close it.
    e.showAboutCard();
    for (int code : { (int) juce::KeyPress::escapeKey, (int) juce::KeyPress::rightKey, (int) juce::KeyPress::spaceKey })
        EXPECT_FALSE (e.keyPressed (juce::KeyPress (code))) << code;
    // The card is still open after Escape, so the key was not acted on and then merely reported as
    // unused.
    EXPECT_TRUE (e.aboutCard.isVisible());
    EXPECT_EQ (f.processor->currentSession, 0);
}

TEST (QuillfenAudioProcessorEditorKeys, TheVisibleBatchQcWorkspaceAnswersTheKeys)
{
    AnalysedEditor f ({ 0, 1 });
    auto& e = *f.editor;
    f.useFileSource (0);
    // The workspace pointer is null until Batch QC is first needed, hence the ASSERT before it is
    // used.
    e.showBatchQc();
    ASSERT_NE (e.batchQcWorkspace, nullptr);
    ASSERT_TRUE (e.batchQcWorkspace->isVisible());

    for (int code : { (int) juce::KeyPress::rightKey, (int) juce::KeyPress::spaceKey })
    {
        const juce::KeyPress key (code);
        // The workspace is asked directly first and then through the editor, so it may see each
        // key twice. Equal answers show that the editor passes on the workspace's result; the
        // fixed expectation after the loop rules out both of them returning true.
        const bool workspaceAnswer = e.batchQcWorkspace->keyPressed (key);
        EXPECT_EQ (e.keyPressed (key), workspaceAnswer) << code;
    }
    // On the overview the workspace uses neither, and the slots did not move.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // Slot 1 is analysed, so the session would now be 1 if Right had fallen through to the slot
    // keys.
    EXPECT_EQ (f.processor->currentSession, 0);
}

//==============================================================================
TEST (QuillfenAudioProcessorEditorDrag, AcceptsSupportedFilesAndInTheApplicationFolders)
{
    TemporaryFolder folder;
    const auto existingFolder = folder.path().getFullPathName();
    // This path never exists on disk. Adding an extension to it shows that a drag is judged by
    // file name, without looking for the file.
    const auto missing = folder.file ("gone").getFullPathName();
    // The expected answer for each kind of editor. They differ in one row, the existing folder,
    // which only the standalone editor accepts.
    struct Case { juce::StringArray paths; bool standalone; bool plugIn; };
    // One supported path is enough even when it is not the first, as in the .txt and .flac row. A
    // relative path is refused although its extension is supported, and a missing path without an
    // extension does not count as a folder.
    const Case cases[] = {
        { { missing + ".wav" }, true, true },
        { { missing + ".aif" }, true, true },
        { { missing + ".aiff" }, true, true },
        { { missing + ".flac" }, true, true },
        { { missing + ".mp3" }, true, true },
        { { missing + ".WAV" }, true, true },
        { { missing + ".txt" }, false, false },
        { { missing + ".txt", missing + ".flac" }, true, true },
        { { existingFolder }, true, false },
        { { missing }, false, false },
        { { "relative.wav" }, false, false },
        { {}, false, false },
    };
    EditorFixture app (true), plugIn (false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paths.joinIntoString (" | "));
        EXPECT_EQ (app.editor->isInterestedInFileDrag (c.paths), c.standalone);
        EXPECT_EQ (plugIn.editor->isInterestedInFileDrag (c.paths), c.plugIn);
    }
}

TEST (QuillfenAudioProcessorEditorDrop, OneFileAnalysesInTheCurrentSlotAndSeveralGoToBatchQc)
{
    // The tones are written once and shared, while every block below builds a new editor, so slot
    // 0 starts empty each time.
    TemporaryFolder folder;
    const auto first = writeTone (folder, "first.wav", toneSeconds);
    const auto second = writeTone (folder, "second.wav", toneSeconds);

    {
        SCOPED_TRACE ("one file");
        EditorFixture f;
        // No fileDragExit comes between the enter and the drop, so filesDropped itself has to
        // clear the highlight that the enter may have set.
        f.editor->fileDragEnter ({ first.getFullPathName() }, 5, 5);
        f.editor->filesDropped ({ first.getFullPathName() }, 5, 5);
        EXPECT_FALSE (f.editor->fileDragOver);
        // The analysis ends some time after filesDropped returns, so the slot is polled, not
        // checked at once.
        EXPECT_TRUE (waitUntil ([&] { return f.processor->fileSessions[0].isAnalysed(); }));
        EXPECT_EQ (f.processor->fileSessions[0].analysis.file, first);
        // Once its analysis has ended, a tick hands the file to Batch QC as a reference, in a
        // workspace it creates hidden: the drop itself never shows Batch QC.
        const auto handedOver = [&] {
            // The pointer is read again on every poll, since it is null until the workspace has
            // been created.
            const auto* workspace = f.editor->batchQcWorkspace.get();
            return workspace != nullptr && workspace->entries.size() == 1 && workspace->entries.front().path == first;
        };
        EXPECT_TRUE (waitUntil (handedOver));
        EXPECT_FALSE (f.editor->batchOverview);
        ASSERT_NE (f.editor->batchQcWorkspace, nullptr);
        EXPECT_FALSE (f.editor->batchQcWorkspace->isVisible());
        EXPECT_NE (f.editor->analysisSurface.currentView, f.editor->deliveryViewIndex());
    }
    {
        SCOPED_TRACE ("a plug-in: the first file it accepts");
        EditorFixture f (false);
        // The text file is skipped and second.wav, the next in the list, is taken; first.wav is
        // dropped from consideration. The empty slot 1 below shows that the rest are not spread
        // over the other slots.
        f.editor->filesDropped ({ folder.file ("notes.txt").getFullPathName(), second.getFullPathName(), first.getFullPathName() }, 5, 5);
        EXPECT_TRUE (waitUntil ([&] { return f.processor->fileSessions[0].isAnalysed(); }));
        EXPECT_EQ (f.processor->fileSessions[0].analysis.file, second);
        EXPECT_FALSE (f.processor->fileSessions[1].isOccupied());
    }
    // The folder holds exactly these two tones, so dropping the pair or the folder must produce
    // the same list.
    for (const auto& paths : { juce::StringArray { first.getFullPathName(), second.getFullPathName() },
                               juce::StringArray { folder.path().getFullPathName() } })
    {
        SCOPED_TRACE (paths.joinIntoString (" | "));
        EditorFixture f;
        auto& e = *f.editor;
        e.filesDropped (paths, 5, 5);
        // There is no wait here: the workspace must exist and be filled by the time filesDropped
        // returns.
        ASSERT_NE (e.batchQcWorkspace, nullptr);
        EXPECT_TRUE (e.batchQcWorkspace->isVisible());
        EXPECT_TRUE (e.batchOverview);
        EXPECT_EQ (e.analysisSurface.currentView, e.deliveryViewIndex());
        juce::StringArray listed;
        for (const auto& entry : e.batchQcWorkspace->entries)
            listed.add (entry.path.getFileName());
        // Sorted before comparing, because the order in which a folder's files are found is not
        // part of what is tested.
        listed.sort (false);
        EXPECT_EQ (listed, (juce::StringArray { "first.wav", "second.wav" }));
        // Several files must leave the slots alone, even though slot 0 is free.
        EXPECT_FALSE (f.processor->fileSessions[0].isOccupied());
    }
}

TEST (QuillfenAudioProcessorEditorDrop, AnUnsupportedOrMissingSingleFileDoesNothing)
{
    TemporaryFolder folder;
    // This file really exists, so it can only be turned down for its type. The other path,
    // gone.wav, has a good extension and fails because nothing is there.
    const auto notes = folder.file ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not audio"));
    for (const auto& path : { notes.getFullPathName(), folder.file ("gone.wav").getFullPathName() })
    {
        SCOPED_TRACE (path);
        EditorFixture f;
        // Calls the drop directly, without asking isInterestedInFileDrag first, so the drop has to
        // do its own checking.
        f.editor->filesDropped ({ path }, 5, 5);
        EXPECT_FALSE (f.processor->fileSessions[0].isOccupied());
        // An empty queue shows that the file was not put aside to be loaded later, which the
        // unoccupied slot alone could not tell.
        EXPECT_TRUE (f.processor->queuedSlotFiles[0].isEmpty());
        EXPECT_EQ (f.editor->batchQcWorkspace, nullptr);
        EXPECT_FALSE (f.editor->slotLoadOverlay.isVisible());
    }
}

//==============================================================================
/** The editor in a window on the test display, fed drags and drops through its peer as the
    display's drag-and-drop delivers them. */
class EditorDropWindow : public ::testing::Test
{
protected:
    // After a skip or a failure here GoogleTest leaves out the test body but still calls TearDown,
    // so window may be null there.
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";
        f.editor->setTopLeftPosition (20, 20);
        window = std::make_unique<ShownWindow> (*f.editor, *f.editor);
        ASSERT_TRUE (window->isShown()) << window->failure();
    }

    // The window refers to the editor that f owns, so it has to go first.
    void TearDown() override { window.reset(); }

    // Builds what a display would report for files held over the window; the position is relative
    // to the window, not to the screen.
    juce::ComponentPeer::DragInfo drag (const juce::StringArray& paths) const
    {
        juce::ComponentPeer::DragInfo info;
        info.files = paths;
        info.position = { 300, 300 };
        return info;
    }

    /** Hovers `paths`, then drops them; the drop arrives through the message loop. */
    void dropAndWait (const juce::StringArray& paths, const std::function<bool()>& arrived)
    {
        // The drop is handled later on the message loop, so the outcome is polled through
        // `arrived`. A timeout is reported with EXPECT and the test goes on, so callers must still
        // check a pointer before using it.
        auto& peer = window->peer();
        peer.handleDragMove (drag (paths));
        peer.handleDragDrop (drag (paths));
        EXPECT_TRUE (waitUntil (arrived));
    }

    // The image is 1360 by 900, which places the probes: (680, 2) is the middle of the top edge
    // and (2, 450) the middle of the left edge.
    juce::Image snapshot() { return paintOver (*f.editor, 1360, 900, KestovarGUIPalette::background); }

    // Members are destroyed in reverse order: the window, then the editor and its processor, then
    // the folder with their files.
    TemporaryFolder folder;
    EditorFixture f;
    std::unique_ptr<ShownWindow> window;
};

// The refused file comes first and its drag is ended with an exit, so the .wav starts a new drag
// and not a change to the old one.
TEST_F (EditorDropWindow, HoveringAWavLightsTheOutlineAndATextFileDoesNot)
{
    auto& peer = window->peer();
    const auto notes = folder.file ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not audio"));

    peer.handleDragMove (drag ({ notes.getFullPathName() }));
    EXPECT_FALSE (f.editor->fileDragOver);
    ImageProbe refused (snapshot(), currentTestName() + "-txt");
    // Saved before the pixel check, so the picture is there to look at when the check fails.
    refused.save();
    EXPECT_TRUE (refused.pixelIs (680, 2, juce::Colour (0xff0a0a0a)));
    peer.handleDragExit (drag ({ notes.getFullPathName() }));

    // No such file is written; hovering goes by the name alone.
    const auto wav = folder.file ("hover.wav").getFullPathName();
    peer.handleDragMove (drag ({ wav }));
    EXPECT_TRUE (f.editor->fileDragOver);
    ImageProbe accepted (snapshot(), currentTestName() + "-wav");
    accepted.save();
    EXPECT_TRUE (accepted.pixelIs (680, 2, KestovarGUIPalette::brandPink, 40));
    EXPECT_TRUE (accepted.pixelIs (2, 450, KestovarGUIPalette::brandPink, 40));

    peer.handleDragExit (drag ({ wav }));
    EXPECT_FALSE (f.editor->fileDragOver);
}

TEST_F (EditorDropWindow, ADroppedWavAnalysesAndOnAnOccupiedSlotAsksFirst)
{
    const auto first = writeTone (folder, "first.wav", toneSeconds);
    // Slot 0 is empty, so the first drop is analysed without a question.
    dropAndWait ({ first.getFullPathName() }, [&] { return f.processor->fileSessions[0].isAnalysed(); });
    EXPECT_FALSE (f.editor->fileDragOver);
    EXPECT_EQ (f.processor->fileSessions[0].analysis.file, first);

    const auto second = writeTone (folder, "second.wav", toneSeconds);
    // Slot 0 is now occupied, so this waits for the card instead of an analysis.
    dropAndWait ({ second.getFullPathName() }, [&] { return f.editor->slotLoadOverlay.isVisible(); });
    EXPECT_EQ (f.editor->slotLoadOverlay.pendingFile, second);
    // While the card waits, the slot keeps its old file and the new one is held as pendingFile. It
    // is not moved on to the free slot 1 either.
    EXPECT_EQ (f.processor->fileSessions[0].analysis.file, first);
    EXPECT_FALSE (f.processor->fileSessions[1].isOccupied());
}

TEST_F (EditorDropWindow, TwoWavsGoToTheBatchQcOverview)
{
    const juce::StringArray paths { writeTone (folder, "one.wav", toneSeconds).getFullPathName(),
                                    writeTone (folder, "two.wav", toneSeconds).getFullPathName() };
    dropAndWait (paths, [&] { return f.editor->batchQcWorkspace != nullptr; });
    // dropAndWait does not stop the test on a timeout, so the pointer is checked again before it
    // is dereferenced.
    ASSERT_NE (f.editor->batchQcWorkspace, nullptr);
    EXPECT_TRUE (f.editor->batchQcWorkspace->isVisible());
    EXPECT_EQ (f.editor->batchQcWorkspace->entries.size(), 2u);
    EXPECT_FALSE (f.processor->fileSessions[0].isOccupied());
}

//==============================================================================
TEST (QuillfenAudioProcessorEditorKeysWindow, AFocusedTextFieldKeepsTheArrowsAndSpace)
{
    if (! displayAvailable())
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";
    AnalysedEditor f ({ 0, 1 });
    auto& e = *f.editor;
    f.useFileSource (0);
    juce::TextEditor field;
    field.setBounds (600, 300, 200, 24);
    // The field becomes a child of the editor, as a text field inside one of its own panels would
    // be.
    e.addAndMakeVisible (field);
    e.setTopLeftPosition (20, 20);
    ShownWindow window (e, field);
    ASSERT_TRUE (window.isShown()) << window.failure();

    // False leaves the key to the field, where arrows move the caret and Space types a character.
    for (int code : { (int) juce::KeyPress::leftKey, (int) juce::KeyPress::rightKey, (int) juce::KeyPress::spaceKey })
        EXPECT_FALSE (e.keyPressed (juce::KeyPress (code))) << code;
    EXPECT_EQ (f.processor->currentSession, 0);
    EXPECT_FALSE (f.processor->filePlaybackEngine.playing.load());

    // A read-only field takes no text: the editor has the keys again.
    field.setReadOnly (true);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // The same Right key that was refused above now moves from slot 0 to slot 1, so the field's
    // state made the difference.
    EXPECT_EQ (f.processor->currentSession, 1);
    e.removeChildComponent (&field);
}

// Here the keys enter at the window and follow the keyboard focus, so a focused button on a card
// could take Space or Return before the editor sees them. Calling keyPressed on the editor
// directly would not show that.
TEST (QuillfenAudioProcessorEditorKeysWindow, SpaceAndReturnAtTheWindowPressNothingOnAnyCard)
{
    if (! displayAvailable())
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";
    AnalysedEditor f ({ 0, 1 });
    auto& e = *f.editor;
    auto& p = *f.processor;
    f.useFileSource (0);
    e.setTopLeftPosition (20, 20);
    ShownWindow window (e, e);
    ASSERT_TRUE (window.isShown()) << window.failure();

    // Counts the answers from both the clear-recent and the save prompts; any answer before Escape
    // is a failure.
    int answers = 0;
    struct Case { const char* card; juce::Component& overlay; std::function<void()> raise; };
    // The about card is raised through its button. triggerClick acts later on the message loop, so
    // that entry waits for the card, while the others show theirs at once.
    const std::vector<Case> cases {
        { "slot load", e.slotLoadOverlay, [&] { p.requestFileAnalysis (writeTone (f.folder, "new.wav", toneSeconds)); } },
        { "rate", e.rateMismatchOverlay, [&] { e.rateMismatchOverlay.slot = 1; OverlayFrame::show (e.rateMismatchOverlay); } },
        { "clear recent", e.clearRecentOverlay, [&] { p.promptClearRecent ([&] (bool) { ++answers; }); } },
        { "clear slot", e.clearSlotOverlay, [&] { e.analysisSurface.onSlotContextClick (1); } },
        { "save", e.saveSessionOverlay, [&] { p.promptSaveSession ("Mix", [&] (QuillfenAudioProcessor::SessionSaveChoice) { ++answers; }); } },
        { "session error", e.sessionErrorOverlay, [&] { p.showSessionMessage ("Could not save", "That session could not be written."); } },
        { "about", e.aboutCard, [&] { e.logoButton.triggerClick(); waitUntil ([&] { return e.aboutCard.isVisible(); }); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.card);
        c.raise();
        ASSERT_TRUE (c.overlay.isVisible());
        for (int code : { (int) juce::KeyPress::spaceKey, (int) juce::KeyPress::returnKey, (int) juce::KeyPress::rightKey })
            window.pressKey (juce::KeyPress (code));
        EXPECT_TRUE (c.overlay.isVisible());
        EXPECT_EQ (answers, 0);
        // Slot 1 is analysed, so a Right that got past the card would show here as session 1.
        EXPECT_EQ (p.currentSession, 0);
        EXPECT_TRUE (p.fileSessions[1].isAnalysed());
        EXPECT_FALSE (p.filePlaybackEngine.playing.load());

        window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (c.overlay.isVisible());
        // Escape has just answered the prompt if this was the clear-recent or save card, which
        // leaves the count at 1. It must be 0 again for the next card.
        answers = 0;
        if (! p.fileSessions[1].isAnalysed()) // the rate card's Escape empties B
        {
            // Later entries need slot 1 analysed: it gives Right a target, the clear-slot card is
            // raised on it, and the check inside the loop expects it.
            ASSERT_TRUE (analyseInSlot (p, 1, writeTone (f.folder, "B.wav", toneSeconds)));
        }
    }
    // The argument false leaves out child components, so the editor itself must hold the focus,
    // not a button inside it.
    EXPECT_TRUE (e.hasKeyboardFocus (false)) << "the about card gives the focus back";
}

//==============================================================================
/** Drags from another client of the test display, as a file manager would: the drag
    source helper talks XDND to the editor's window while the test pumps the message loop. */
class EditorXdndDrop : public EditorDropWindow
{
protected:
    /** Runs the helper over the window's (300, 300) with `mode` ("drop" or "hover MS");
        `whileRunning` is polled on the message thread until it exits. Returns its exit code. */
    int drag (const juce::String& mode, const juce::StringArray& paths, const std::function<void()>& whileRunning = [] {})
    {
        // The helper is a separate client of the display and needs screen coordinates. With the
        // editor at (20, 20), as SetUp asks, this is (320, 320).
        const auto at = f.editor->getScreenPosition() + juce::Point<int> (300, 300);
        // The helper's arguments are the window's native handle as a decimal number, x, y, the
        // mode and then the paths.
        juce::StringArray command { QUILLFEN_XDND_SOURCE,
                                    juce::String ((juce::uint64) (juce::pointer_sized_uint) window->peer().getNativeHandle()),
                                    juce::String (at.x), juce::String (at.y) };
        // The mode is split at spaces, so "hover 700" becomes two arguments. The paths are added
        // whole, so a name with a space in it stays one argument.
        command.addTokens (mode, " ", {});
        command.addArray (paths);

        juce::ChildProcess helper;
        // Callers expect 0, so a helper that cannot be started fails their check.
        if (! helper.start (command))
            return -1;
        // Waiting this way keeps the message loop running, which the editor needs to answer the
        // helper's drag messages. Blocking on the process would stall both sides.
        waitUntil ([&] { whileRunning(); return ! helper.isRunning(); }, std::chrono::seconds (60));
        output = helper.readAllProcessOutput();
        return (int) helper.getExitCode();
    }

    // Kept as a member so that a failed exit-code check can print what the helper wrote.
    juce::String output;
};

TEST_F (EditorXdndDrop, ADroppedWavAnalysesInTheCurrentSlot)
{
    // The space in the name is deliberate: it has to survive both the helper's command line and
    // the drag data.
    const auto file = writeTone (folder, "dropped file.wav", toneSeconds);
    EXPECT_EQ (drag ("drop", { file.getFullPathName() }), 0) << output;
    // The helper can exit before the analysis has finished, so its exit code alone does not settle
    // the result.
    EXPECT_TRUE (waitUntil ([&] { return f.processor->fileSessions[0].isAnalysed(); }));
    EXPECT_EQ (f.processor->fileSessions[0].analysis.file, file);
    EXPECT_FALSE (f.editor->fileDragOver);
}

TEST_F (EditorXdndDrop, TwoDroppedWavsOpenTheBatchQcOverview)
{
    const juce::StringArray paths { writeTone (folder, "one.wav", toneSeconds).getFullPathName(),
                                    writeTone (folder, "two.wav", toneSeconds).getFullPathName() };
    EXPECT_EQ (drag ("drop", paths), 0) << output;
    ASSERT_TRUE (waitUntil ([&] { return f.editor->batchQcWorkspace != nullptr; }));
    EXPECT_TRUE (f.editor->batchQcWorkspace->isVisible());
    EXPECT_TRUE (f.editor->batchOverview);
    juce::StringArray listed;
    for (const auto& entry : f.editor->batchQcWorkspace->entries)
        listed.add (entry.path.getFullPathName());
    // Compared without sorting, so the workspace must list the files in the order they were
    // dropped.
    EXPECT_EQ (listed, paths);
    EXPECT_FALSE (f.processor->fileSessions[0].isOccupied());
}

TEST_F (EditorXdndDrop, HoveringAWavHighlightsAndATextFileDoesNot)
{
    const auto notes = folder.file ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not audio"));
    // Gathered over every poll, because the flag may be false again by the time the helper exits,
    // and a check made then would miss a brief highlight.
    bool everHighlighted = false;
    EXPECT_EQ (drag ("hover 700", { notes.getFullPathName() }, [&] { everHighlighted |= f.editor->fileDragOver; }), 0) << output;
    EXPECT_FALSE (everHighlighted);

    // A paint while the drag hovers: the outline's edge probe.
    std::optional<ImageProbe> hovered;
    EXPECT_EQ (drag ("hover 700", { folder.file ("hover.wav").getFullPathName() }, [&]
    {
        // The snapshot has to be taken during the drag, since the outline goes when the drag
        // leaves. The empty optional limits it to one picture, from the first poll that sees the
        // highlight.
        if (f.editor->fileDragOver && ! hovered)
            hovered.emplace (snapshot(), currentTestName() + "-wav");
        // Pauses briefly between polls until the highlight appears, and no longer once the picture
        // has been taken.
        if (! f.editor->fileDragOver && ! hovered)
            juce::Thread::sleep (1);
    }), 0) << output;
    // Without a highlight there is no picture, and using the empty optional below would be
    // undefined.
    ASSERT_TRUE (hovered.has_value());
    hovered->save();
    EXPECT_TRUE (hovered->pixelIs (680, 2, KestovarGUIPalette::brandPink, 40));
    // The editor may handle the drag's leaving after the helper has exited, so the flag is polled
    // for up to ten seconds.
    EXPECT_TRUE (waitUntil ([&] { return ! f.editor->fileDragOver; }, std::chrono::seconds (10))) << "the drag left";

    ImageProbe after (snapshot(), currentTestName() + "-after");
    // This is the colour the refused text file left at the same point, so the outline is gone from
    // the paint and not just from the flag.
    EXPECT_TRUE (after.pixelIs (680, 2, juce::Colour (0xff0a0a0a)));
}

} // namespace
} // namespace QuillfenAudioProcessorEditorInputTests
