// The clear-slot card, opened as the slot's right-click opens it: its lines and reasons, the
// missing path shortened from its start, and CLEAR, which empties exactly the slot it named
// (stopping audition, probe and scan when it is the current one) or nothing at all.
#include "OverlayTestSupport.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace ClearSlotOverlayTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Phase = FileAnalysis::AnalysisPhase;
    using Source = QuillfenAudioProcessor::AnalysisSource;

    // The character lies outside ASCII, so it is built through fromUTF8. It counts as one
    // character, which is why the tests strip it with substring (1).
    const juce::String ellipsis = juce::String::fromUTF8 ("…");
    const juce::String notDeleted = "The audio file itself is not deleted.";

    // Fixture that drives the real overlay and processor without the editor: slots are filled or
    // faked through the helpers, buttons are pressed by calling onClick, and the card's two
    // callbacks are recorded for the tests to compare.
    class ClearSlotCard : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // 48000 Hz is the target rate that the audition tests pass to the peak scan, against
            // 44100 Hz for the file.
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            // The callbacks append instead of storing the last slot, so a second, unwanted report
            // shows up as an extra entry.
            card().onCleared = [this] (int slot) { cleared.push_back (slot); };
            card().onRelink = [this] (int slot) { relinked.push_back (slot); };
        }

        ClearSlotOverlay& card() { return host.clearSlot; }
        FileSession& session (int slot) { return processor->fileSessions[(size_t) slot]; }

        // Runs a real analysis of a half-second tone. The check is EXPECT because ASSERT returns
        // without a value and cannot be used in a function that returns the file.
        juce::File fill (int slot, const juce::String& name)
        {
            const auto file = writeTone (folder, name, 0.5);
            EXPECT_TRUE (analyseInSlot (*processor, slot, file)) << slot;
            return file;
        }

        // Sets just the two missing-file fields and runs no analysis. The path need not exist, and
        // the name is its last component: "/gone/b.wav" gives "b.wav".
        void makeMissing (int slot, const juce::String& path)
        {
            session (slot).missingPath = path;
            session (slot).missingName = juce::File (path).getFileName();
        }

        /** The slot's analysis as its status word reads while a pass runs. */
        void makeAnalysing (int slot, const juce::String& name)
        {
            // No pass is started and no file is written. The status word holds the analysis id
            // above two phase bits, so the current id is kept and only the phase changes: id 5
            // becomes 20 plus the phase value. The faked state therefore cannot finish in the
            // middle of a test.
            auto& analysis = session (slot).analysis;
            analysis.file = folder.file (name);
            analysis.fileName = name;
            analysis.status.store ((analysis.publication().analysisId << 2) | (std::uint64_t) Phase::analysing);
        }

        // Declared before host, which is built from it. Members are destroyed in reverse order, so
        // the processor outlives the overlay that refers to it.
        std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
        OverlayHost host { *processor };
        TemporaryFolder folder;
        std::vector<int> cleared, relinked;
    };
}

TEST_F (ClearSlotCard, DescribesWhatTheSlotHolds)
{
    fill (0, "ready.wav");
    makeAnalysing (1, "busy.wav");
    makeMissing (2, "/gone/away/missing.flac");
    // A file the analysis cannot read fails.
    const auto broken = folder.file ("broken.wav");
    // Plain text under a .wav name gives the analysis a file that exists but cannot be decoded.
    // The failure is published some time after analyse is called, hence the wait for the phase.
    ASSERT_TRUE (broken.replaceWithText ("not audio"));
    session (3).analysis.analyse (broken, FileAnalysis::Mode::full);
    ASSERT_TRUE (waitUntil ([this] { return session (3).analysis.publication().phase == Phase::failed; }));

    // The last two entries lie just outside the valid slots 0 to 3 and must give an empty text
    // rather than index the session array.
    const std::pair<int, const char*> cases[] {
        { 0, "ready.wav" }, { 1, "busy.wav" }, { 2, "missing.flac" }, { 3, "A file that could not be analyzed" },
        { -1, "" }, { 4, "" },
    };
    for (const auto& [slot, text] : cases)
    {
        card().slot = slot;
        EXPECT_EQ (card().describeContents(), text) << slot;
    }

    session (0).analysis.clear();
    card().slot = 0;
    EXPECT_EQ (card().describeContents(), "") << "idle";
}

// The first four cases give each slot a single condition. The last two move the reference onto a
// slot that already has another condition, which is what shows the precedence: missing file, then
// running scan, then reference, then the ordinary line.
TEST_F (ClearSlotCard, ReasonIsTheFirstThatApplies)
{
    fill (0, "plain.wav");
    fill (1, "reference.wav");
    makeAnalysing (2, "busy.wav");
    makeMissing (3, "/gone/d.wav");
    processor->referenceSlot = 1;

    const std::pair<int, const char*> cases[] {
        { 0, "Its analysis is discarded." },
        { 1, "It is the loudness reference; MATCH loses it and its analysis." },
        { 2, "The scan in progress is stopped and discarded." },
        { 3, "The slot forgets the file it is still looking for." },
    };
    for (const auto& [slot, text] : cases)
    {
        card().slot = slot;
        EXPECT_EQ (card().reason(), text) << slot;
    }

    // A missing file comes first even for the reference slot, a scan before the reference.
    processor->referenceSlot = 3;
    card().slot = 3;
    EXPECT_EQ (card().reason(), "The slot forgets the file it is still looking for.");
    processor->referenceSlot = 2;
    card().slot = 2;
    EXPECT_EQ (card().reason(), "The scan in progress is stopped and discarded.");
}

TEST_F (ClearSlotCard, AnalysedSlotCardAtTheEditorsSize)
{
    fill (0, "master.wav");
    openClearSlot (card(), 0);

    ASSERT_TRUE (card().isVisible());
    EXPECT_EQ (card().slot, 0);
    // The path recorded at opening is what CLEAR later compares with the slot, so it has to be the
    // full path and not the displayed name.
    EXPECT_EQ (card().expectedPath, folder.file ("master.wav").getFullPathName());
    EXPECT_FALSE (card().relinkButton.isVisible());
    EXPECT_EQ (card().clearButton.text, "CLEAR A");
    EXPECT_EQ (card().clearButton.getTooltip(), "Empty slot A. Its analysis is discarded. " + notDeleted);
    EXPECT_EQ (card().cancelButton.getTooltip(), "Leave slot A as it is.");
    // Without RELINK two buttons share the 384 px column that starts at x 488: 188 + 8 + 188 =
    // 384, so the second starts at 488 + 188 + 8 = 684.
    EXPECT_EQ (card().clearButton.getBounds(), juce::Rectangle<int> (488, 493, 188, 18));
    EXPECT_EQ (card().cancelButton.getBounds(), juce::Rectangle<int> (684, 493, 188, 18));
    // The painted order is title, contents, reason, reassurance. Other tests index into this list,
    // so a new line above the reason would shift them.
    EXPECT_EQ (paintedTexts (card()),
               juce::StringArray ("EMPTY SLOT A?", "master.wav", "Its analysis is discarded.", notDeleted));

    ImageProbe shot (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background));
    shot.save();
    // The count is limited to a strip of the card's column, 16 px high from y 413, so the same
    // pink elsewhere in the picture cannot satisfy it.
    EXPECT_GT (shot.countOf (KestovarGUIPalette::brandPink, 8, { 488, 381 + 32, 384, 16 }), 0);
}

TEST_F (ClearSlotCard, MissingFileCardOffersRelinkAndShowsThePathTail)
{
    // The path has to be far wider than the 384 px column, otherwise the row would show it whole
    // and the checks on the shortened tail would fail.
    const juce::String path = "/Volumes/Archive/Clients/Northbound Records/2024/Album Masters/Final Delivery/"
                              "Revisions/Round 3/Approved/24-96/01 Opening Track (final master).wav";
    makeMissing (1, path);
    openClearSlot (card(), 1);

    ASSERT_TRUE (card().relinkButton.isVisible());
    EXPECT_EQ (card().expectedPath, path);
    EXPECT_EQ (card().relinkButton.text, juce::String::fromUTF8 ("RELINK…"));
    // Three buttons and two 8 px gaps share 384 px: (384 - 16) / 3 is 122 after rounding down. The
    // starts are 130 px apart, at 488, 618 and 748, and the last button ends at 870, 2 px short of
    // the column's edge.
    EXPECT_EQ (card().relinkButton.getBounds(), juce::Rectangle<int> (488, 493, 122, 18));
    EXPECT_EQ (card().clearButton.getBounds(), juce::Rectangle<int> (618, 493, 122, 18));
    EXPECT_EQ (card().cancelButton.getBounds(), juce::Rectangle<int> (748, 493, 122, 18));
    // The tooltip carries the path in full, since the row on the card shows just its tail.
    EXPECT_EQ (card().relinkButton.getTooltip(),
               "Find 01 Opening Track (final master).wav where it is now and analyze it in slot B; it need not still have that name.\n"
               "Last known location: " + path);
    EXPECT_EQ (card().clearButton.getTooltip(),
               "Empty slot B. The slot forgets the file it is still looking for. " + notDeleted);

    const auto rows = card().textRows();
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows[0].text, "SLOT B -- FILE MISSING");
    EXPECT_EQ (rows[1].text, "01 Opening Track (final master).wav");
    EXPECT_EQ (rows[3].text, "Relink it where it is now, or empty the slot.");

    // The path row: "…" and the longest tail of the path that fits the 384 px column.
    const auto& pathRow = rows[2];
    // The text was already shortened at its start, so the row must not ask for a second ellipsis
    // when it is drawn; that could cut off the file name.
    EXPECT_FALSE (pathRow.ellipsis);
    EXPECT_EQ (pathRow.area.getWidth(), 384.0f);
    ASSERT_TRUE (pathRow.text.startsWith (ellipsis));
    const auto tail = pathRow.text.substring (1);
    EXPECT_TRUE (path.endsWith (tail));
    EXPECT_LT (tail.length(), path.length());
    const auto font = Fonts::get().regular (9.5f);
    EXPECT_LE (font.getStringWidthFloat (pathRow.text), 384.0f);
    // Together with the check above this proves the tail is the longest possible: it fits, and one
    // more character of the path would not.
    EXPECT_GT (font.getStringWidthFloat (ellipsis + path.getLastCharacters (tail.length() + 1)), 384.0f);

    ImageProbe (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background)).save();
}

// The widths are measured with the font that is passed in, so the expectations hold whatever the
// exact glyph widths are.
TEST_F (ClearSlotCard, PathShorteningFromTheStart)
{
    const auto font = Fonts::get().regular (9.5f);
    const juce::String path = "/a/long/folder/chain/with/many/levels/take.wav";
    const float whole = font.getStringWidthFloat (path);

    // A width equal to the text's own must count as fitting; a strict comparison would shorten a
    // path that has room.
    EXPECT_EQ (ClearSlotOverlay::shortenFromStart (path, font, whole), path) << "fits exactly";
    EXPECT_EQ (ClearSlotOverlay::shortenFromStart (path, font, 1000.0f), path);

    const auto shortened = ClearSlotOverlay::shortenFromStart (path, font, whole / 2.0f);
    ASSERT_TRUE (shortened.startsWith (ellipsis));
    EXPECT_TRUE (path.endsWith (shortened.substring (1)));
    EXPECT_LE (font.getStringWidthFloat (shortened), whole / 2.0f);
    // The shortened text includes the ellipsis, so its length is already the tail's length plus
    // one. Taking that many characters from the path tests the next longer tail.
    EXPECT_GT (font.getStringWidthFloat (ellipsis + path.getLastCharacters (shortened.length())), whole / 2.0f);

    // Nothing fits: "…" and the last 8 characters, or the whole of a shorter path.
    EXPECT_EQ (ClearSlotOverlay::shortenFromStart (path, font, 2.0f), ellipsis + "take.wav");
    // "/x/a.wav" has exactly 8 characters, so the minimum tail is the whole path. The ellipsis is
    // still put in front, although nothing was dropped.
    EXPECT_EQ (ClearSlotOverlay::shortenFromStart ("/x/a.wav", font, 2.0f), ellipsis + "/x/a.wav");
    // With 6 characters the path is shorter than the minimum tail, and asking for the last 8 must
    // give all of it.
    EXPECT_EQ (ClearSlotOverlay::shortenFromStart ("/a.wav", font, 2.0f), ellipsis + "/a.wav");
    EXPECT_EQ (ClearSlotOverlay::shortenFromStart (path, font, 0.0f), ellipsis + "take.wav");
}

TEST_F (ClearSlotCard, EmptySlotsAndOtherIndicesOpenNothing)
{
    // Slot 0 is a valid index but holds nothing, while the other three are out of range. A refused
    // opening leaves the card's slot at -1, the same value as a closed card.
    for (const int slot : { 0, -1, 4, 5 })
    {
        openClearSlot (card(), slot);
        EXPECT_FALSE (card().isVisible()) << slot;
        EXPECT_EQ (card().slot, -1) << slot;
    }
}

TEST_F (ClearSlotCard, ClearingThePlayingSlotStopsAuditionAndMovesToTheNextSlotOnTheFileSource)
{
    // Slot 1 is left empty on purpose: the move after the clear must skip it and land on slot 2.
    const auto fileA = fill (0, "a.wav");
    fill (2, "c.wav");
    auto& p = *processor;
    // Playback, cursor probe, peak scan and session generation are pointed at slot A by hand, so
    // that the clear has each of them to release.
    p.filePlaybackEngine.setFile (fileA, 0.0, 44100.0);
    p.fileCursorProbe.setFile (fileA);
    const auto idA = session (0).analysisId();
    p.postSrcPeakScan.request (fileA, 44100.0, 48000.0, idA);
    p.playbackSessionGeneration = idA;
    p.startFileAudition();
    ASSERT_TRUE (p.filePlaybackEngine.playing.load());
    ASSERT_EQ (p.analysisSource, (int) Source::file);
    // The counters are read after the audition has started, so its own commands and session
    // changes are not mistaken for effects of the clear.
    const auto changes = p.sessionChangeCount;
    const auto commands = p.filePlaybackEngine.commandSerial.load();
    const auto scanSerial = p.postSrcPeakScan.requestSerial.load();

    openClearSlot (card(), 0);
    card().clearButton.onClick();

    EXPECT_FALSE (card().isVisible());
    EXPECT_EQ (card().slot, -1);
    EXPECT_TRUE (card().expectedPath.isEmpty());
    EXPECT_FALSE (p.filePlaybackEngine.playing.load());
    // Checked besides playing, since a start that is still waiting could bring the sound back
    // after the stop.
    EXPECT_FALSE (p.filePlaybackEngine.playWhenReady.load());
    EXPECT_GT (p.filePlaybackEngine.commandSerial.load(), commands);
    EXPECT_FALSE (session (0).isOccupied());
    EXPECT_TRUE (session (2).isAnalysed());
    EXPECT_EQ (p.currentSession, 2) << "the next slot holding anything";
    EXPECT_EQ (p.analysisSource, (int) Source::file) << "the meters stay on the file source";
    EXPECT_EQ (p.sessionChangeCount, changes + 2) << "the wipe and the slot change";
    // The scan of slot A is stopped and forgotten (slot C's own may have started since).
    EXPECT_NE (p.postSrcPeakScan.file, fileA);
    EXPECT_NE (p.postSrcPeakScan.analysisId, idA);
    EXPECT_GT (p.postSrcPeakScan.requestSerial.load(), scanSerial);
    EXPECT_EQ (cleared, std::vector<int> { 0 });
    EXPECT_TRUE (fileA.existsAsFile()) << "the audio file stays on disk";
}

// With no other occupied slot there is nowhere to move to, so the current index stays 0 and the
// source falls back to live. Everything tied to the file must return to its empty value: a default
// File, id 0, or -1 for the followed session.
TEST_F (ClearSlotCard, ClearingTheLastSlotReturnsToTheLiveProgramme)
{
    const auto fileA = fill (0, "a.wav");
    auto& p = *processor;
    p.filePlaybackEngine.setFile (fileA, 0.0, 44100.0);
    p.fileCursorProbe.setFile (fileA);
    p.postSrcPeakScan.request (fileA, 44100.0, 48000.0, session (0).analysisId());
    p.playbackSessionGeneration = session (0).analysisId();
    p.pendingFileSource = true;
    p.batchAuditionPending = p.batchAuditionPlay = true;
    ASSERT_TRUE (p.setAnalysisSource (Source::file));
    // Set again after the source switch, so that the false values expected below are the work of
    // the clear, whatever the switch did to these flags.
    p.batchAuditionPending = p.batchAuditionPlay = true;
    const auto changes = p.sessionChangeCount;

    openClearSlot (card(), 0);
    card().clearButton.onClick();

    EXPECT_FALSE (session (0).isOccupied());
    EXPECT_EQ (p.currentSession, 0);
    EXPECT_EQ (p.analysisSource, (int) Source::live);
    EXPECT_FALSE (p.pendingFileSource);
    EXPECT_FALSE (p.batchAuditionPending);
    EXPECT_FALSE (p.batchAuditionPlay);
    EXPECT_EQ (p.hostFollowSession, -1);
    EXPECT_EQ (p.playbackSessionGeneration, 0u);
    EXPECT_EQ (p.fileCursorProbe.file, juce::File());
    EXPECT_EQ (p.filePlaybackEngine.file, juce::File());
    EXPECT_EQ (p.postSrcPeakScan.file, juce::File());
    EXPECT_EQ (p.postSrcPeakScan.analysisId, 0u);
    // Here the scan thread must be fully stopped. In the previous test slot C could have started a
    // scan of its own, so that test does not check the thread.
    EXPECT_FALSE (p.postSrcPeakScan.isThreadRunning());
    EXPECT_EQ (p.sessionChangeCount, changes + 2) << "the wipe and the source change";
    EXPECT_EQ (cleared, std::vector<int> { 0 });
}

TEST_F (ClearSlotCard, ClearingAnotherSlotLeavesTheCurrentOneAndItsAudition)
{
    const auto fileA = fill (0, "a.wav");
    fill (1, "b.wav");
    auto& p = *processor;
    p.filePlaybackEngine.setFile (fileA, 0.0, 44100.0);
    p.startFileAudition();
    ASSERT_TRUE (p.filePlaybackEngine.playing.load());
    const auto changes = p.sessionChangeCount;

    openClearSlot (card(), 1);
    card().clearButton.onClick();

    EXPECT_FALSE (session (1).isOccupied());
    EXPECT_TRUE (session (0).isAnalysed());
    EXPECT_EQ (p.currentSession, 0);
    EXPECT_TRUE (p.filePlaybackEngine.playing.load());
    EXPECT_EQ (p.filePlaybackEngine.file, fileA);
    EXPECT_EQ (p.analysisSource, (int) Source::file);
    // One change, for the wipe alone: neither the current slot nor the source moves.
    EXPECT_EQ (p.sessionChangeCount, changes + 1);
    EXPECT_EQ (cleared, std::vector<int> { 1 });
}

// The reason shown on the card is the promise tested here: after CLEAR the reference index is -1
// and referenceCleared is set.
TEST_F (ClearSlotCard, ClearingTheReferenceSlotTakesTheReferenceFromMatch)
{
    fill (0, "a.wav");
    fill (1, "reference.wav");
    processor->referenceSlot = 1;

    openClearSlot (card(), 1);
    EXPECT_EQ (card().clearButton.getTooltip(),
               "Empty slot B. It is the loudness reference; MATCH loses it and its analysis. " + notDeleted);
    EXPECT_EQ (paintedTexts (card())[2], "It is the loudness reference; MATCH loses it and its analysis.");
    card().clearButton.onClick();

    EXPECT_EQ (processor->referenceSlot, -1);
    EXPECT_TRUE (processor->referenceCleared);
    EXPECT_FALSE (session (1).isOccupied());
}

// A queue entry is enough to open the card, even with no analysis and no missing path. The name
// and the expected path are then empty, and the reason is the ordinary one.
TEST_F (ClearSlotCard, QueuedOnlySlotOpensWithAnEmptyNameAndLosesItsQueueEntry)
{
    fill (0, "a.wav");
    processor->queuedSlotFiles[3] = folder.file ("waiting.wav").getFullPathName();

    openClearSlot (card(), 3);
    ASSERT_TRUE (card().isVisible());
    EXPECT_EQ (card().expectedPath, "");
    EXPECT_EQ (paintedTexts (card()), juce::StringArray ("EMPTY SLOT D?", "", "Its analysis is discarded.", notDeleted));

    card().clearButton.onClick();
    EXPECT_TRUE (processor->queuedSlotFiles[3].isEmpty());
    EXPECT_EQ (processor->currentSession, 0);
    EXPECT_EQ (cleared, std::vector<int> { 3 });
}

TEST_F (ClearSlotCard, ClearStopsWhenTheSlotChangedWhileTheCardWasUp)
{
    fill (0, "a.wav");
    fill (1, "b.wav");
    makeMissing (2, folder.file ("gone.wav").getFullPathName());

    // Each change runs while the card is open, so the card still holds the old path. Both use a
    // new file name, because the comparison needs the slot's identity to differ.
    struct Case { const char* what; int slot; std::function<void()> change; };
    const Case cases[] {
        { "another file analysed in the slot", 1, [this] { fill (1, "replacement.wav"); } },
        { "the missing file relinked", 2, [this] { processor->startAnalysisInSlot (2, writeTone (folder, "found.wav", 0.5)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openClearSlot (card(), c.slot);
        c.change();
        // Taken after the change, so the comparison below proves that the new contents survive the
        // click.
        const auto identity = ClearSlotOverlay::identityOf (*processor, c.slot);
        const auto changes = processor->sessionChangeCount;

        card().clearButton.onClick();
        EXPECT_FALSE (card().isVisible());
        EXPECT_TRUE (session (c.slot).isOccupied());
        EXPECT_EQ (ClearSlotOverlay::identityOf (*processor, c.slot), identity);
        EXPECT_EQ (processor->sessionChangeCount, changes);
        // A refused clear must not be reported, or the editor would be told that an occupied slot
        // was emptied.
        EXPECT_TRUE (cleared.empty());
    }
}

TEST_F (ClearSlotCard, NothingToEmptyStillReportsTheClear)
{
    // The fields are set by hand because openClearSlot refuses an empty slot. The empty expected
    // path matches the empty slot, so CLEAR goes ahead: no session change is counted, but
    // onCleared still runs.
    card().slot = 2;
    card().expectedPath = {};
    const auto changes = processor->sessionChangeCount;
    card().clearButton.onClick();
    EXPECT_EQ (processor->sessionChangeCount, changes);
    EXPECT_EQ (cleared, std::vector<int> { 2 });

    // A closed card does nothing at all.
    card().clearButton.onClick();
    EXPECT_EQ (cleared, std::vector<int> { 2 });
}

// Cancelling is tried through cancel() and through the button. The card is opened again in
// between, so the button acts on an open card.
TEST_F (ClearSlotCard, CancelAndEscapeLeaveTheSlot)
{
    fill (0, "a.wav");
    openClearSlot (card(), 0);
    const auto changes = processor->sessionChangeCount;

    card().cancel();
    EXPECT_FALSE (card().isVisible());
    EXPECT_EQ (card().slot, -1);
    EXPECT_TRUE (card().expectedPath.isEmpty());
    EXPECT_TRUE (session (0).isAnalysed());
    EXPECT_EQ (processor->sessionChangeCount, changes);

    openClearSlot (card(), 0);
    card().cancelButton.onClick();
    EXPECT_FALSE (card().isVisible());
    EXPECT_TRUE (session (0).isAnalysed());
    EXPECT_TRUE (cleared.empty());
}

TEST_F (ClearSlotCard, RelinkHandsTheSlotToTheEditorAndClosesTheCard)
{
    makeMissing (1, "/gone/b.wav");
    openClearSlot (card(), 1);
    card().relinkButton.onClick();

    EXPECT_FALSE (card().isVisible());
    EXPECT_EQ (card().slot, -1);
    EXPECT_TRUE (card().expectedPath.isEmpty());
    // Closing sets the card's slot to -1, so the callback has to receive the number the card held
    // before that; a recorded -1 would mean the order was wrong.
    EXPECT_EQ (relinked, std::vector<int> { 1 });
    EXPECT_EQ (session (1).missingPath, "/gone/b.wav") << "relinking is the chooser's";

    card().relinkButton.onClick();
    EXPECT_EQ (relinked, std::vector<int> { 1 }) << "a closed card relinks nothing";
}

} // namespace
} // namespace ClearSlotOverlayTests
