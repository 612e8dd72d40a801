// The slot selector: captions, tooltips and enablement per slot state, LIVE and BATCH, the
// selected segment, clicks, right-clicks and the "+" chip.
#include "AnalysisSurfaceTestSupport.h"

namespace AnalysisSurfaceSlotSelectorTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    // juce::String's plain char constructor takes ASCII only, so both characters come in as UTF-8
    // bytes through fromUTF8.
    const juce::String enDash = juce::String::fromUTF8 ("\xe2\x80\x93");
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    // The leading newline makes this a line of its own when it is appended to a tooltip.
    const juce::String rightClickToEmpty = "\nRight-click to empty this slot.";
    const juce::String standaloneLiveTooltip = "Show and hear the live input. Use LIVE INPUT to start measuring it.";
    const juce::String noBatchTooltip = "Choose a track in Batch QC to prepare it for metering.";

    // Taking juce::String elements lets one braced list mix plain literals with strings joined by
    // +, such as "B" + enDash.
    juce::StringArray texts (std::initializer_list<juce::String> list)
    {
        juce::StringArray result;
        for (const auto& text : list)
            result.add (text);
        return result;
    }

    // Between these two lie the file slots: slot n is segment n + 1, so slot (1), B, is segment 2.
    // A plug-in's bar ends at D and has no segment 5.
    constexpr int liveSegment = 0;
    constexpr int batchSegment = 5;

    const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
    // A left click with ctrl held carries no right-button flag, so it has to be tried separately
    // from the right button.
    const juce::ModifierKeys ctrlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
}

//==============================================================================
TEST_F (SurfaceToolbarTest, EachSlotsCaptionTooltipAndEnablementFollowItsState)
{
    // Each file is analysed first and its phase then overwritten, which holds C at "analysing" and
    // D at "failed" however fast the real analysis was. B is left untouched as the empty slot.
    const auto ready = fill (0, "Master Final.wav");
    fill (2, "Analysing.wav");
    setPhase (slot (2), Phase::analysing);
    fill (3, "Broken.wav");
    setPhase (slot (3), Phase::failed);

    surface->refreshSlotSelector();
    // A reference, so the checks after the later refresh read the updated bar.
    const auto& bar = surface->slotSelector;
    // The suffix carries the state: none for ready, a dash for empty, an ellipsis while analysing,
    // an exclamation mark for failed.
    EXPECT_EQ (bar.items, texts ({ "LIVE", "A", "B" + enDash, "C" + ellipsis, "D!", "BATCH" }));
    EXPECT_EQ (bar.itemTooltips[1], "File slot A -- Master Final.wav\n" + folder.path().getFullPathName() + rightClickToEmpty);
    // The tooltip's folder line was compared with this same string, so this pins down that the
    // folder is shown without a trailing slash.
    EXPECT_FALSE (folder.path().getFullPathName().endsWithChar ('/'));
    EXPECT_EQ (bar.itemTooltips[2], "File slot B -- empty. Use + LOAD REFERENCE to load a file into it.");
    EXPECT_EQ (bar.itemTooltips[3], "File slot C -- analyzing Analysing.wav." + rightClickToEmpty);
    EXPECT_EQ (bar.itemTooltips[4], "File slot D -- that file could not be analyzed." + rightClickToEmpty);
    // In segment order: only LIVE and the ready slot A can be chosen. B is empty, C unfinished, D
    // failed, and there is no batch session.
    EXPECT_EQ (bar.disabledItems, std::vector<bool> ({ false, false, true, true, true, true }));
    EXPECT_EQ (bar.getDescription(), "Selected: LIVE");

    // B remembers a restored file that was not found; D waits for C's analysis to end.
    slot (1).missingPath = "/music/gone/Old Mix.wav";
    slot (1).missingName = "Old Mix.wav";
    // D still holds its failed analysis from above; clearing it leaves the queued path as the
    // slot's only content. Next.wav is never written to disk, as only its name is needed.
    slot (3).analysis.clear();
    processor->queuedSlotFiles[3] = folder.file ("Next.wav").getFullPathName();
    surface->refreshSlotSelector();
    // A missing file shares its mark with a failed analysis, and a waiting one shares the ellipsis
    // with a running one; only the tooltips tell them apart.
    EXPECT_EQ (bar.items[2], "B!");
    EXPECT_EQ (bar.itemTooltips[2], "File slot B -- FILE MISSING\nOld Mix.wav\n/music/gone/Old Mix.wav\n"
                                    "Right-click to relink it where it is now, or to empty the slot.");
    EXPECT_EQ (bar.items[4], "D" + ellipsis);
    EXPECT_EQ (bar.itemTooltips[4], "File slot D -- waiting to analyze Next.wav." + rightClickToEmpty);
    // Disabled only bars choosing the slot: the right-click that B's tooltip offers still has to
    // arrive.
    EXPECT_TRUE (bar.isSegmentDisabled (2));
    EXPECT_TRUE (bar.isSegmentDisabled (4));
    EXPECT_FALSE (bar.isSegmentDisabled (1));
    EXPECT_EQ (slot (0).analysis.file, ready);
}

TEST_F (SurfaceToolbarTest, TheReferenceSlotsTooltipSaysSoBeforeTheRightClickLine)
{
    fill (1, "Reference.wav");
    processor->referenceSlot = 1;
    surface->refreshSlotSelector();

    const auto lines = juce::StringArray::fromLines (surface->slotSelector.itemTooltips[2]);
    // Splitting at the newlines checks the order too: name, folder, reference note, then the
    // right-click hint.
    EXPECT_EQ (lines, texts ({ "File slot B -- Reference.wav", folder.path().getFullPathName(),
                                           "The loudness reference.", "Right-click to empty this slot." }));
}

TEST_F (SurfaceToolbarTest, LiveIsAlwaysEnabledAndBatchOnlyWithAReadyBatchSession)
{
    surface->refreshSlotSelector();
    auto& bar = surface->slotSelector;
    EXPECT_EQ (bar.itemTooltips[liveSegment], standaloneLiveTooltip);
    EXPECT_FALSE (bar.isSegmentDisabled (liveSegment));
    EXPECT_EQ (bar.itemTooltips[batchSegment], noBatchTooltip);
    EXPECT_TRUE (bar.isSegmentDisabled (batchSegment));

    const auto track = writeTone (folder, "Batch Track.wav", 0.5);
    processor->prepareBatchFile (track);
    // The session exists as soon as the file is prepared, so its presence alone must not enable
    // BATCH; the analysis has to be finished as well.
    ASSERT_NE (processor->batchSession, nullptr);
    surface->refreshSlotSelector();
    EXPECT_TRUE (bar.isSegmentDisabled (batchSegment)) << "still analysing";

    ASSERT_TRUE (waitUntil ([this] { return processor->batchSession->isAnalysed(); }));
    // The bar is refreshed again because the analysis ended after the previous refresh.
    surface->refreshSlotSelector();
    EXPECT_EQ (bar.itemTooltips[batchSegment], "Audition Batch QC track: Batch Track.wav");
    EXPECT_FALSE (bar.isSegmentDisabled (batchSegment));
}

TEST_F (PluginSurfaceToolbarTest, APlugInsLiveSpeaksOfTheHostProgramAndThereIsNoBatch)
{
    surface->refreshSlotSelector();
    const auto& bar = surface->slotSelector;
    // LIVE and the four slots.
    EXPECT_EQ (bar.items.size(), 5);
    EXPECT_EQ (bar.itemTooltips, juce::StringArray ({ "Show and hear the host program. This is the normal workflow.",
                                                      "File slot A -- empty. Use + LOAD REFERENCE to load a file into it.",
                                                      "File slot B -- empty. Use + LOAD REFERENCE to load a file into it.",
                                                      "File slot C -- empty. Use + LOAD REFERENCE to load a file into it.",
                                                      "File slot D -- empty. Use + LOAD REFERENCE to load a file into it." }));
}

//==============================================================================
TEST_F (SurfaceToolbarTest, ClicksChooseTheShownAndHeardSource)
{
    fill (0, "a.wav", 2.0);
    fill (1, "b.wav", 2.0);
    // No editor ticks in this test, so the engine is given A's file by hand before the first
    // click.
    bindPlayback();
    int transportChanges = 0;
    surface->onTransportChanged = [&transportChanges] { ++transportChanges; };
    auto& bar = surface->slotSelector;
    const auto& engine = processor->filePlaybackEngine;

    // Live with A current: LIVE is marked.
    surface->refreshSlotSelector();
    // The current session and the marked segment are separate: A is current here, yet LIVE is
    // marked because the source is live.
    ASSERT_EQ (processor->currentSession, 0);
    EXPECT_EQ (bar.selectedIndex, liveSegment);

    // A click on A auditions A.
    clickBarSegment (bar, 1);
    EXPECT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::file);
    EXPECT_TRUE (engine.playing.load());
    EXPECT_EQ (bar.selectedIndex, 1);
    EXPECT_EQ (bar.getDescription(), "Selected: A");
    EXPECT_EQ (transportChanges, 1);

    // Again on A: it keeps playing.
    clickBarSegment (bar, 1);
    // A second click is no pause toggle, but it is still reported as a transport change.
    EXPECT_TRUE (engine.playing.load());
    EXPECT_EQ (transportChanges, 2);

    // B takes over the audition.
    clickBarSegment (bar, 2);
    EXPECT_EQ (processor->currentSession, 1);
    // The engine may not have B ready at once, so a start that is still pending counts as well.
    // bindPlayback is not called again: the click itself has to hand over B's file.
    EXPECT_TRUE (engine.playing.load() || engine.playWhenReady.load());
    EXPECT_EQ (engine.file, slot (1).analysis.file);
    EXPECT_EQ (bar.selectedIndex, 2);

    // LIVE stops it and drops a batch audition still waiting.
    processor->batchAuditionPending = processor->batchAuditionPlay = true;
    clickBarSegment (bar, liveSegment);
    EXPECT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::live);
    EXPECT_FALSE (engine.playing.load());
    // A pending start must go too, or B could begin to sound after the switch to LIVE.
    EXPECT_FALSE (engine.playWhenReady.load());
    EXPECT_FALSE (processor->batchAuditionPending);
    EXPECT_FALSE (processor->batchAuditionPlay);
    EXPECT_EQ (bar.selectedIndex, liveSegment);
    EXPECT_EQ (processor->currentSession, 1) << "the processor keeps its current session";
    // One report for each click: A, A again, B, LIVE.
    EXPECT_EQ (transportChanges, 4);
}

TEST_F (SurfaceToolbarTest, AClickOnAnEmptySlotSelectsNothing)
{
    fill (0, "a.wav");
    surface->refreshSlotSelector();
    int transportChanges = 0;
    surface->onTransportChanged = [&transportChanges] { ++transportChanges; };

    // Segment 3 is slot C, which was never filled.
    clickBarSegment (surface->slotSelector, 3);
    EXPECT_EQ (processor->currentSession, 0);
    EXPECT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::live);
    EXPECT_EQ (transportChanges, 0);
}

TEST_F (SurfaceToolbarTest, BatchIsMarkedForTheBatchAndTheAacPreviewSessions)
{
    const auto track = writeTone (folder, "Batch Track.wav", 0.5);
    processor->prepareBatchFile (track);
    ASSERT_TRUE (waitUntil ([this] { return processor->batchSession->isAnalysed(); }));

    processor->selectFileSession (Processor::batchSessionIndex, false);
    // Without the file source LIVE would stay marked, whichever session is current.
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    surface->refreshSlotSelector();
    EXPECT_EQ (surface->slotSelector.selectedIndex, batchSegment);
    EXPECT_EQ (surface->sourceNameLabel.getText(), "Batch Track.wav");

    processor->aacSession = std::make_shared<FileSession>();
    processor->aacSession->analysis.analyse (writeTone (folder, "decoded.wav", 0.5), FileAnalysis::Mode::full);
    ASSERT_TRUE (waitUntil ([this] { return processor->aacSession->isAnalysed(); }));
    processor->selectFileSession (Processor::aacSessionIndex, false);
    // Had the selection been refused, the batch session would still be current and the last check
    // would pass for the wrong reason.
    ASSERT_EQ (processor->currentSession, Processor::aacSessionIndex);
    surface->refreshSlotSelector();
    EXPECT_EQ (surface->slotSelector.selectedIndex, batchSegment);
}

TEST_F (SurfaceToolbarTest, RightAndCtrlClicksReachTheSlotHandlerOnDisabledSlotsButNotFromLive)
{
    fill (0, "a.wav");
    // The bar now covers a ready slot, a missing file, two empty slots and a BATCH without a
    // session.
    slot (1).missingPath = "/gone/b.wav";
    surface->refreshSlotSelector();
    std::vector<int> asked;
    surface->onSlotContextClick = [&asked] (int s) { asked.push_back (s); };

    for (const auto& buttons : { rightButton, ctrlClick })
    {
        // Each kind of click is judged on its own list.
        asked.clear();
        for (int segment = 0; segment < surface->slotSelector.items.size(); ++segment)
            clickBarSegment (surface->slotSelector, segment, buttons);
        // The editor's handler ignores the batch session's 4.
        EXPECT_EQ (asked, std::vector<int> ({ 0, 1, 2, 3, 4 }));
    }
    EXPECT_EQ (surface->slotSelector.selectedIndex, liveSegment) << "a context click selects nothing";
    EXPECT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::live);
}

TEST_F (SurfaceToolbarTest, PlusMakesTheFirstIdleSlotCurrentBeforeAskingForAFile)
{
    // -1 means the callback never ran, which session 0 could not show. Reading the session inside
    // the callback proves that the switch came before the request.
    int currentWhenAsked = -1;
    surface->onLoadReference = [this, &currentWhenAsked] { currentWhenAsked = processor->currentSession; };

    fill (0, "a.wav");
    // A failed slot is not idle, so the search passes over A and B and stops at C, index 2.
    setPhase (slot (1), Phase::failed);
    slot (2).missingPath = "/gone/c.wav";   // a missing file leaves the slot idle
    clickChip (surface->loadReferenceButton);
    EXPECT_EQ (currentWhenAsked, 2);
    EXPECT_EQ (processor->currentSession, 2);

    // All four in use: the current session stays.
    fill (2, "c.wav");
    fill (3, "d.wav");
    // B differs from the session chosen above, so an unwanted switch would show.
    processor->selectFileSession (1, false);
    currentWhenAsked = -1;
    clickChip (surface->loadReferenceButton);
    // With no idle slot left, the file is still asked for, now with B current.
    EXPECT_EQ (currentWhenAsked, 1);
    EXPECT_EQ (processor->currentSession, 1);
}

} // namespace
} // namespace AnalysisSurfaceSlotSelectorTests
