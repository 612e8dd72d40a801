/*
 * Exercises how the processor loads, queues, selects, wipes and auditions file sessions, and how
 * its housekeeping timer moves that state on. Sessions 0 to 3 are the slots, 4 is the batch
 * session and 5 the AAC preview; they share one playback engine, which is pointed at whichever
 * session is current. Analyses run on their own threads, so the tests wait for a phase to end
 * before they look at results. With the timer stopped by the fixture, queued files and waiting
 * auditions advance only when a test calls a tick, a slow pass or a sync itself, which keeps the
 * order of events fixed.
 */
#include "support/processor/AudioFileFixtures.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"
#include "support/processor/ProcessorTestProbe.h"

#include "processor/FileIdentity.h"
#include "processor/PrivateTemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace FileSlotsTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;
using Probe = QuillfenAudioProcessorTestProbe;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    // Tones written without an explicit rate are expected at this rate: the playback engine's
    // fileRate is compared with it after a slot is selected.
    constexpr double fileRate = 44100.0;
    // A limit for waiting, not a measure of speed: no test here asserts how long an analysis
    // takes.
    constexpr auto analysisTimeout = std::chrono::seconds (120);

    // Reads the phase from a single publication, the snapshot that also carries the analysis id.
    // Two calls in a row may differ while a pass is running, so a test that depends on a phase
    // asserts it right where it matters.
    Phase phaseOf (const FileSession& s) { return s.analysis.publication().phase; }

    // True for every phase except analysing, so it says that nothing runs, not that the analysis
    // succeeded. A slot that is idle because its file is only queued passes at once; callers that
    // need a result also check isAnalysed().
    bool waitForEnd (const FileSession& s)
    {
        return waitUntil ([&] { return phaseOf (s) != Phase::analysing; }, analysisTimeout);
    }

    /** Loads `file` into `slot` and waits for its analysis; returns whether it finished. */
    bool loadAndWait (Processor& p, int slot, const juce::File& file)
    {
        // A refused start ends the chain with false. A start that merely queued the file also
        // returns true, but then the slot is still idle and isAnalysed() makes the result false,
        // so use this only while no other slot is analysing.
        return p.startAnalysisInSlot (slot, file) && waitForEnd (p.fileSessions[(size_t) slot])
               && p.fileSessions[(size_t) slot].isAnalysed();
    }

    /** Moves the file's modification time by `seconds` without touching its content. */
    bool touch (const juce::File& file, int seconds)
    {
        // The shift is relative to the file's present time, so repeated calls add up: touch (f, 5)
        // moves it by 5000 ms. The bytes stay as they are, which lets a test change a file's
        // identity without changing its sound.
        return file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (seconds));
    }
}

//==============================================================================
TEST (FileSlots, RefusesMissingFoldersAndUnsupportedFiles)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto text = folder.file ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    // A folder with an audio extension: the name alone must not be enough to have it accepted.
    const auto subfolder = folder.file ("inner.wav");
    ASSERT_TRUE (subfolder.createDirectory());

    for (const auto& candidate : { juce::File(), folder.file ("missing.wav"), subfolder, text })
    {
        EXPECT_FALSE (p->requestFileAnalysis (candidate)) << candidate.getFullPathName();
        // This entry point reports nothing here, so its refusal shows only in the state checked
        // after the loop: slot 0 empty, no change counted and no switch to the file source
        // pending.
        p->loadIntoSelectedSession (candidate);
    }
    EXPECT_FALSE (p->fileSessions[0].isOccupied());
    EXPECT_EQ (p->sessionChangeCount, 0u);
    EXPECT_FALSE (p->pendingFileSource);
    // This call also writes a.wav, which the next one reuses. Both therefore offer an existing
    // audio file, and the index alone is the reason for the refusal: slots run from 0 to 3.
    EXPECT_FALSE (p->startAnalysisInSlot (4, writeTone (folder, "a.wav", 0.2)));
    EXPECT_FALSE (p->startAnalysisInSlot (-1, folder.file ("a.wav")));
}

TEST (FileSlots, OccupiedSlotAsksThePromptAndOtherwiseReplacesAtOnce)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto first = writeTone (folder, "first.wav", 0.3);
    const auto second = writeTone (folder, "second.wav", 0.3);

    std::vector<std::pair<int, juce::String>> started;
    p->onSlotLoadStarted = [&] (int slot, const juce::File& f) { started.emplace_back (slot, f.getFileName()); };

    // An empty slot loads without asking.
    int asked = 0;
    // Returning true means the prompt has taken the file over and will load it later through
    // loadIntoSelectedSession; returning false hands the decision back and the request loads the
    // file itself.
    p->promptSlotLoad = [&] (const juce::File&) { ++asked; return true; };
    ASSERT_TRUE (p->requestFileAnalysis (first));
    EXPECT_EQ (asked, 0);
    EXPECT_TRUE (p->pendingFileSource);
    ASSERT_TRUE (waitForEnd (p->fileSessions[0]));

    // An occupied slot with the prompt installed loads nothing until the prompt answers.
    EXPECT_TRUE (p->requestFileAnalysis (second));
    EXPECT_EQ (asked, 1);
    // The request above returned true although the slot still holds the first file: true means
    // that the request was dealt with, not that a load has begun.
    EXPECT_EQ (p->fileSessions[0].analysis.file, first);
    p->loadIntoSelectedSession (second);
    EXPECT_EQ (p->fileSessions[0].analysis.file, second);
    ASSERT_TRUE (waitForEnd (p->fileSessions[0]));

    // A prompt that declines lets the file load at once; without a prompt it loads at once.
    p->promptSlotLoad = [&] (const juce::File&) { ++asked; return false; };
    EXPECT_TRUE (p->requestFileAnalysis (first));
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (p->fileSessions[0].analysis.file, first);
    ASSERT_TRUE (waitForEnd (p->fileSessions[0]));

    p->promptSlotLoad = nullptr;
    EXPECT_TRUE (p->requestFileAnalysis (second));
    EXPECT_EQ (p->fileSessions[0].analysis.file, second);
    ASSERT_TRUE (waitForEnd (p->fileSessions[0]));

    // Five calls, four starts: the request that the prompt took over adds no entry, and the
    // loadIntoSelectedSession that answered it adds the first "second.wav".
    const std::vector<std::pair<int, juce::String>> expected { { 0, "first.wav" }, { 0, "second.wav" },
                                                              { 0, "first.wav" }, { 0, "second.wav" } };
    EXPECT_EQ (started, expected);
}

TEST (FileSlots, QueuedOrMissingSlotCountsAsFree)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto file = writeTone (folder, "a.wav", 0.2);
    int asked = 0;
    p->promptSlotLoad = [&] (const juce::File&) { ++asked; return true; };

    // The markers are planted by hand, with no analysis behind them. A slot that only remembers a
    // missing file, or only has one queued, holds nothing the user could lose, so the prompt must
    // stay silent.
    p->fileSessions[0].missingPath = "/nowhere/gone.wav";
    p->fileSessions[0].missingName = "gone.wav";
    p->queuedSlotFiles[0] = "/nowhere/queued.wav";
    EXPECT_TRUE (p->requestFileAnalysis (file));
    EXPECT_EQ (asked, 0);
    EXPECT_TRUE (p->fileSessions[0].missingPath.isEmpty());
    EXPECT_TRUE (p->fileSessions[0].missingName.isEmpty());
    // The old queue entry has to go with the load. If it stayed, a later slow pass would find it
    // and start the queued path in a slot that has since been given another file.
    EXPECT_TRUE (p->queuedSlotFiles[0].isEmpty());
    EXPECT_TRUE (waitForEnd (p->fileSessions[0]));
}

TEST (FileSlots, DropWhileAnotherSlotAnalysesQueuesAndShowsWaiting)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto longFile = writeTone (folder, "long.wav", 10.0);
    const auto shortFile = writeTone (folder, "short.wav", 0.2);

    ASSERT_TRUE (p->startAnalysisInSlot (0, longFile));
    // The request goes to the selected slot, so slot 1 has to be selected before the short file is
    // dropped. Slot 0 keeps analysing in the background regardless of the selection.
    p->selectFileSession (1, false);
    ASSERT_TRUE (p->requestFileAnalysis (shortFile));
    // Checks the premise of the test. If slot 0 had already finished, the short file would have
    // started directly and the queue checks below would mean nothing.
    ASSERT_EQ (phaseOf (p->fileSessions[0]), Phase::analysing) << "the long file ended before the test could queue";

    EXPECT_EQ (p->queuedSlotFiles[1], shortFile.getFullPathName());
    // A queued slot has not begun any pass, so its phase stays idle; that it waits is recorded
    // only in queuedSlotFiles.
    EXPECT_EQ (phaseOf (p->fileSessions[1]), Phase::idle);
    EXPECT_EQ (p->firstRemainingFileSession (0), 1); // a queued slot remains

    // Stands in for the stopped timer. One pass while slot 0 is busy must leave the queue alone;
    // the same call after slot 0 has ended takes the path out of the queue and starts it.
    Probe::runSlowPass (*p);
    EXPECT_EQ (p->queuedSlotFiles[1], shortFile.getFullPathName()) << "nothing starts while slot A analyses";

    ASSERT_TRUE (waitForEnd (p->fileSessions[0]));
    Probe::runSlowPass (*p);
    EXPECT_TRUE (p->queuedSlotFiles[1].isEmpty());
    EXPECT_EQ (p->fileSessions[1].analysis.file, shortFile);
    ASSERT_TRUE (waitForEnd (p->fileSessions[1]));
    EXPECT_TRUE (p->fileSessions[1].isAnalysed());
}

TEST (FileSlots, DropWhileTheBatchSessionIsCurrentReturnsToTheLastSlot)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto track = writeTone (folder, "track.wav", 0.3);
    const auto dropped = writeTone (folder, "dropped.wav", 0.2);

    // Slot 2 is chosen because a fresh processor has session 0 current: returning to 2 later
    // proves that the last slot was remembered and not merely reset.
    p->selectFileSession (2, false);
    p->requestBatchAudition (track, 0.0, false);
    ASSERT_NE (p->batchSession, nullptr);
    ASSERT_TRUE (waitForEnd (*p->batchSession));
    // The batch session does not become current when it is requested or when its analysis ends,
    // but at the first sync after that end.
    p->syncBatchAudition();
    ASSERT_EQ (p->currentSession, 4);

    EXPECT_TRUE (p->requestFileAnalysis (dropped));
    // Session 4 is not a slot and cannot take a dropped file, so the drop first goes back to the
    // slot selected before the batch audition and loads there.
    EXPECT_EQ (p->currentSession, 2);
    EXPECT_EQ (p->fileSessions[2].analysis.file, dropped);
    EXPECT_TRUE (waitForEnd (p->fileSessions[2]));
}

TEST (FileSlots, FirstRemainingSessionSkipsTheExcludedSlot)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    ASSERT_TRUE (loadAndWait (*p, 1, writeTone (folder, "b.wav", 0.2)));
    // Slot 1 is the only one in use, so excluding it leaves nothing, reported as -1.
    EXPECT_EQ (p->firstRemainingFileSession (1), -1);
    EXPECT_EQ (p->firstRemainingFileSession (0), 1);

    p->fileSessions[3].missingPath = "/nowhere/d.wav";
    EXPECT_EQ (p->firstRemainingFileSession (1), 3);

    // Slot 3 already counts through its missing file. Queuing one in slot 2 moves the answer from
    // 3 to 2, since the lowest remaining index wins and occupied, missing and queued slots count
    // alike.
    p->queuedSlotFiles[2] = "/nowhere/c.wav";
    EXPECT_EQ (p->firstRemainingFileSession (1), 2);
}

TEST (FileSlots, WipeEmptiesTheSlotAndForgetsItsMatchRoles)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    ASSERT_TRUE (loadAndWait (*p, 1, writeTone (folder, "b.wav", 0.3)));

    // Every field set from here on gets a value other than the one expected after the wipe, so a
    // reset that is left out shows up as a failure.
    auto& slot = p->fileSessions[1];
    slot.cursorSeconds = 0.2;
    slot.rateCheckedAnalysisId = 5;
    slot.match.active = true;
    slot.match.gainDb = -3.0f;
    p->queuedSlotFiles[1] = "/nowhere/x.wav";
    p->restoredSlotLoaded[1] = true;
    p->referenceSlot = 1;
    p->matchPartnerSession = 1;
    p->matchPartnerGeneration = 9;
    p->matchPartnerTargetLufs = -14.0f;
    p->matchPartnerGainDb = 2.0f;
    // The loop includes slot 1 and overwrites the gain given to it above. Afterwards all four
    // slots look the same, and the wipe has to tell them apart: slot 1 loses its key 77 as well,
    // the others lose only their match results.
    for (auto& other : p->fileSessions)
    {
        other.match.active = other.match.paired = other.match.limited = true;
        other.match.gainDb = other.match.requestedDb = other.match.shortfallDb = other.match.pairOffsetDb = 1.5f;
        other.match.pairLufs = -16.0f;
        other.match.analysisKey = 77;
    }
    // Loading the slot may already have raised this counter, so the test compares with the value
    // just before the wipe and expects exactly one more.
    const auto resets = slot.waveform.resetGeneration.load();

    p->wipeFileSession (1);
    EXPECT_FALSE (slot.isOccupied());
    EXPECT_TRUE (p->queuedSlotFiles[1].isEmpty());
    EXPECT_FALSE (p->restoredSlotLoaded[1]);
    EXPECT_EQ (slot.cursorSeconds, 0.0);
    EXPECT_EQ (slot.rateCheckedAnalysisId, 0u);
    EXPECT_EQ (slot.match.analysisKey, 0u); // its own cache goes back to the defaults
    EXPECT_EQ (slot.waveform.resetGeneration.load(), resets + 1);
    // The processor's own references to slot 1 must go too: -1 stands for no slot. Left at 1, they
    // would tie matching to whatever file is loaded there next.
    EXPECT_EQ (p->referenceSlot, -1);
    EXPECT_TRUE (p->referenceCleared);
    EXPECT_EQ (p->matchPartnerSession, -1);
    EXPECT_EQ (p->matchPartnerGeneration, 0u);
    EXPECT_EQ (p->matchPartnerTargetLufs, -144.0f);
    EXPECT_EQ (p->matchPartnerGainDb, 0.0f);
    for (int s : { 0, 2, 3 })
    {
        const auto& m = p->fileSessions[(size_t) s].match;
        EXPECT_FALSE (m.active || m.paired || m.limited);
        EXPECT_EQ (m.gainDb, 0.0f);
        EXPECT_EQ (m.requestedDb, 0.0f);
        EXPECT_EQ (m.shortfallDb, 0.0f);
        EXPECT_EQ (m.pairOffsetDb, 0.0f);
        EXPECT_EQ (m.pairLufs, -144.0f);
        EXPECT_EQ (m.analysisKey, 77u); // the keys stay
    }
    EXPECT_EQ (p->currentSession, 0); // the wipe leaves the selection to its caller
}

TEST (FileSlots, SelectingTheCurrentSessionAgainChangesNothing)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    ASSERT_TRUE (loadAndWait (*p, 2, writeTone (folder, "c.wav", 0.3)));
    p->selectFileSession (2, false);
    const auto changes = p->sessionChangeCount;
    const auto generation = p->filePlaybackEngine.fileGeneration.load();

    // Only the second argument differs from the earlier selection, and even so nothing may happen:
    // pointing the engine at the file again would raise its fileGeneration and interrupt playback.
    p->selectFileSession (2, true);
    EXPECT_EQ (p->sessionChangeCount, changes);
    EXPECT_EQ (p->filePlaybackEngine.fileGeneration.load(), generation);

    // Indices out of range select a slot; 4 and 5 without their sessions do too.
    p->selectFileSession (9, false);
    EXPECT_EQ (p->currentSession, 3);
    p->selectFileSession (4, false);
    EXPECT_EQ (p->currentSession, 3);
    p->selectFileSession (5, false);
    EXPECT_EQ (p->currentSession, 3);
    EXPECT_EQ (p->selectedSlot, 3);
}

TEST (FileSlots, SelectingPointsThePlaybackEngineAtTheSession)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto file = writeTone (folder, "c.wav", 0.5);
    ASSERT_TRUE (loadAndWait (*p, 2, file));

    // Loading slot 2 while slot 0 was selected is not enough; it is the selection that hands the
    // file, its length and its rate to the engine.
    p->selectFileSession (2, false);
    EXPECT_EQ (p->filePlaybackEngine.file, file);
    EXPECT_DOUBLE_EQ (p->filePlaybackEngine.seconds, 0.5);
    EXPECT_EQ (p->filePlaybackEngine.fileRate.load(), fileRate);
    EXPECT_EQ (p->playbackSessionGeneration, p->fileSessions[2].analysisId());
    // Guards the comparison above, which would also hold if both ids were 0, the value used when
    // the engine has no session's file.
    EXPECT_NE (p->playbackSessionGeneration, 0u);

    // Slot 1 is empty, so selecting it must take the previous file away from the engine; otherwise
    // slot 2 could still be heard from an empty slot.
    p->selectFileSession (1, false);
    EXPECT_EQ (p->filePlaybackEngine.file, juce::File());
    EXPECT_EQ (p->playbackSessionGeneration, 0u);
    EXPECT_EQ (p->selectedSlot, 1);
}

TEST (FileSlots, PositionLinkStoresTheRequestedTimeForLongerSlots)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    ASSERT_TRUE (loadAndWait (*p, 0, writeTone (folder, "short.wav", 1.0)));
    ASSERT_TRUE (loadAndWait (*p, 1, writeTone (folder, "long.wav", 2.0)));
    ASSERT_TRUE (p->positionLink);

    // The request lies beyond the 1 s file. The slot's cursor is held at 1.0, but the link keeps
    // the requested 1.5, so the 2 s file selected next opens at 1.5 and not at the shorter file's
    // end.
    p->setFileCursorSeconds (1.5);
    EXPECT_DOUBLE_EQ (p->fileSessions[0].cursorSeconds, 1.0);
    EXPECT_DOUBLE_EQ (p->linkedCursorSeconds, 1.5);

    p->selectFileSession (1, false);
    EXPECT_DOUBLE_EQ (p->fileSessions[1].cursorSeconds, 1.5);
    EXPECT_DOUBLE_EQ (p->filePlaybackEngine.positionSeconds.load(), 1.5);

    // The slot's cursor stops at 0, while the link keeps -2.0 as requested. The last check of this
    // test relies on that unusual value.
    p->setFileCursorSeconds (-2.0);
    EXPECT_EQ (p->fileSessions[1].cursorSeconds, 0.0);

    // Without the link each slot keeps its own cursor.
    p->positionLink = false;
    p->setFileCursorSeconds (0.25);
    p->selectFileSession (0, false);
    EXPECT_DOUBLE_EQ (p->fileSessions[0].cursorSeconds, 1.0);
    // Still the value from before the link was turned off: had the move to 0.25 been stored in the
    // link, it would show here.
    EXPECT_DOUBLE_EQ (p->linkedCursorSeconds, -2.0);
}

TEST (FileSlots, CursorOfASessionThatIsNotAnalysedStaysAtZero)
{
    auto p = makeQuietProcessor();
    // Without an analysis there is no known length to limit the cursor by, so it stays at 0. The
    // link still notes the 3.0 for a slot that can use it.
    p->setFileCursorSeconds (3.0);
    EXPECT_EQ (p->fileSessions[0].cursorSeconds, 0.0);
    EXPECT_DOUBLE_EQ (p->linkedCursorSeconds, 3.0);
    EXPECT_FALSE (p->isFileAnalysisReady());

    p->startFileAudition();
    EXPECT_FALSE (p->filePlaybackEngine.playing.load());
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::live);
}

TEST (FileSlots, SessionChangesAreCountedForSlotsOnly)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto track = writeTone (folder, "track.wav", 0.3);

    // Holds the expected count. Each check raises it with ++changes before comparing, so every
    // step must count exactly once: two counts for one step fail as surely as none.
    auto changes = p->sessionChangeCount;
    ASSERT_TRUE (p->startAnalysisInSlot (3, track));
    EXPECT_EQ (p->sessionChangeCount, ++changes);
    ASSERT_TRUE (waitForEnd (p->fileSessions[3]));

    p->selectFileSession (3, false);
    EXPECT_EQ (p->sessionChangeCount, ++changes);
    p->setFileCursorSeconds (0.1);
    EXPECT_EQ (p->sessionChangeCount, ++changes);

    // The batch session: selecting it, moving its cursor and switching the source never count.
    p->requestBatchAudition (writeTone (folder, "other.wav", 0.3), 0.0, false);
    ASSERT_TRUE (waitForEnd (*p->batchSession));
    // Taken again after the batch analysis has ended, so that only the selection, the cursor move
    // and the source switch below are measured.
    changes = p->sessionChangeCount;
    p->syncBatchAudition();
    ASSERT_EQ (p->currentSession, 4);
    p->setFileCursorSeconds (0.2);
    p->setAnalysisSource (Processor::AnalysisSource::live);
    EXPECT_EQ (p->sessionChangeCount, changes);
    // The cursor did move; the unchanged count above is therefore not the result of a call that
    // was ignored.
    EXPECT_DOUBLE_EQ (p->batchSession->cursorSeconds, 0.2);

    // Back to a slot counts again.
    p->selectFileSession (0, false);
    EXPECT_EQ (p->sessionChangeCount, changes + 1);
    EXPECT_EQ (p->currentSession, 0);
}

//==============================================================================
TEST (FileSlots, SampleRateQuestionIsAskedOncePerAnalysisOfAnotherRate)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    ASSERT_TRUE (loadAndWait (*p, 0, writeTone (folder, "a.wav", 0.3)));
    const auto id = p->fileSessions[0].analysisId();

    p->setRateAndBufferSizeDetails (48000.0, 512);
    EXPECT_FALSE (p->shouldAskAboutRate (0)) << "no rate hook installed";

    // Installing the hook is what makes the question possible, as no rate can be switched without
    // one. Its return value plays no part in the checks of this test.
    p->switchDeviceSampleRate = [] (double) { return true; };
    EXPECT_TRUE (p->shouldAskAboutRate (0));
    EXPECT_FALSE (p->shouldAskAboutRate (1)) << "an empty slot";
    EXPECT_FALSE (p->shouldAskAboutRate (4));

    // The limit is half a hertz: a device at 44100.4 Hz counts as running at the file's 44100 Hz,
    // one at 44100.5 Hz does not.
    p->setRateAndBufferSizeDetails (fileRate + 0.4, 512);
    EXPECT_FALSE (p->shouldAskAboutRate (0)) << "0.4 Hz is the same rate";
    p->setRateAndBufferSizeDetails (fileRate + 0.5, 512);
    EXPECT_TRUE (p->shouldAskAboutRate (0));
    p->setRateAndBufferSizeDetails (48000.0, 512);

    // While a session is being restored the question is held back; nothing is marked as asked, so
    // it can still come afterwards.
    p->sessionRestorePending = true;
    EXPECT_FALSE (p->shouldAskAboutRate (0));
    p->sessionRestorePending = false;

    // Once asked for this analysis, never again; a new analysis asks again.
    p->fileSessions[0].rateCheckedAnalysisId = id;
    EXPECT_FALSE (p->shouldAskAboutRate (0));
    // The new pass gets an id of its own, which no longer equals the stored one. That is why the
    // mark is an analysis id and not a flag on the slot.
    ASSERT_TRUE (loadAndWait (*p, 0, writeTone (folder, "again.wav", 0.3)));
    EXPECT_TRUE (p->shouldAskAboutRate (0));
}

TEST (FileSlots, CancellingTheRateQuestionEmptiesTheSlotAndRemembersTheAnalysis)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto file = writeTone (folder, "a.wav", 0.3);
    ASSERT_TRUE (loadAndWait (*p, 1, file));
    p->selectFileSession (1, false);
    ASSERT_EQ (p->filePlaybackEngine.file, file);
    EXPECT_EQ (p->fileCursorProbe.file, file);
    EXPECT_TRUE (p->fileCursorProbe.isProbeRunning());
    // Gives the cancellation a scan to clear. The id 1234 is arbitrary and only has to differ from
    // the 0 expected afterwards.
    p->postSrcPeakScan.request (file, fileRate, 48000.0, 1234);
    const auto scanSerial = p->postSrcPeakScan.requestSerial.load();

    p->switchDeviceSampleRate = [] (double) { return false; };
    p->setRateAndBufferSizeDetails (48000.0, 512);
    // Read before the cancellation, which empties the slot and with it the analysis this id
    // belongs to.
    const auto id = p->fileSessions[1].analysisId();
    ASSERT_TRUE (p->shouldAskAboutRate (1));

    p->abortRateMismatchedLoad (1);
    EXPECT_FALSE (p->fileSessions[1].isOccupied());
    // A plain wipe sets this mark to 0, whereas a cancelled load must keep it. A cancellation that
    // goes through the wipe therefore has to store the id after wiping, not before.
    EXPECT_EQ (p->fileSessions[1].rateCheckedAnalysisId, id);
    EXPECT_FALSE (p->shouldAskAboutRate (1));
    EXPECT_EQ (p->filePlaybackEngine.file, juce::File());
    EXPECT_EQ (p->fileCursorProbe.file, juce::File());
    EXPECT_FALSE (p->fileCursorProbe.isProbeRunning());
    EXPECT_EQ (p->playbackSessionGeneration, 0u);
    EXPECT_EQ (p->postSrcPeakScan.file, juce::File());
    EXPECT_EQ (p->postSrcPeakScan.analysisId, 0u);
    EXPECT_EQ (p->postSrcPeakScan.deviceRate, 0.0);
    EXPECT_GT (p->postSrcPeakScan.requestSerial.load(), scanSerial); // the running scan was told to stop

    p->abortRateMismatchedLoad (7); // outside the slots: nothing
}

//==============================================================================
TEST (FileSlots, AuditionRestartsFromTheBeginningAfterTheEnd)
{
    // The device runs at the file's own rate, so there is no rate conversion between the file and
    // the positions read below.
    ProcessorHarness h (fileRate, 512);
    h.start();
    auto& p = *h.processor;
    // With the timer stopped, nothing but this test's own calls copies the playback position into
    // the cursor, so the exact comparison in the loop cannot be disturbed.
    Probe::stopTimer (p);
    TemporaryFolder folder;
    const auto file = writeTone (folder, "short.wav", 0.3);
    ASSERT_TRUE (loadAndWait (p, 1, file));
    p.selectFileSession (1, false);
    ASSERT_EQ (p.filePlaybackEngine.file, file);

    p.startFileAudition();
    EXPECT_TRUE (p.filePlaybackEngine.playing.load());
    EXPECT_EQ (p.analysisSource, (int) Processor::AnalysisSource::file);

    juce::AudioBuffer<float> silence (2, 2048);
    silence.clear();
    bool positionCopied = false;
    // The 0.3 s file holds 13230 frames and each round plays 2048, so about seven rounds would do
    // if the ring were always full. The 400 only bounds the loop when the producer falls behind.
    for (int i = 0; i < 400 && ! p.filePlaybackEngine.endReached.load(); ++i)
    {
        h.run (silence);
        const auto& engine = p.filePlaybackEngine;
        const double position = engine.positionSeconds.load();
        // Copies once, from the middle of the file, where the position can be mistaken neither for
        // the start nor for the end. A round advances about 46 ms, so the 200 ms window cannot be
        // stepped over.
        if (! positionCopied && engine.delivering.load() && position > 0.05 && position < 0.25)
        {
            p.syncFileCursorToPlayback();
            EXPECT_DOUBLE_EQ (p.fileSessions[1].cursorSeconds, position);
            EXPECT_DOUBLE_EQ (p.linkedCursorSeconds, position);
            positionCopied = true;
        }
        // Each round takes about 46 ms of audio, far more than these 2 ms, so the pause is there
        // to let the producer thread refill the ring and not to keep real time.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_TRUE (p.filePlaybackEngine.endReached.load());
    EXPECT_TRUE (positionCopied);

    // After the end, starting again must rewind both the engine and the slot's cursor; a start at
    // the old position would stop again at the next block.
    p.startFileAudition();
    EXPECT_FALSE (p.filePlaybackEngine.endReached.load());
    EXPECT_EQ (p.filePlaybackEngine.positionSeconds.load(), 0.0);
    EXPECT_EQ (p.fileSessions[1].cursorSeconds, 0.0);
    EXPECT_TRUE (p.filePlaybackEngine.playing.load());

    // Space stops what plays and starts what does not.
    p.toggleFileAudition();
    EXPECT_FALSE (p.filePlaybackEngine.playing.load());
    EXPECT_FALSE (p.auditionMeteringActive.load());
    p.toggleFileAudition();
    EXPECT_TRUE (p.filePlaybackEngine.playing.load());
}

//==============================================================================
TEST (FileSlots, BatchTrackAlreadyInASlotPlaysFromThereUntilTheFileChanges)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto track = writeTone (folder, "track.wav", 0.5);
    ASSERT_TRUE (loadAndWait (*p, 2, track));
    EXPECT_EQ (p->findReadyReference (track), 2);
    // A name that differs only in case is not taken for the same file.
    EXPECT_EQ (p->findReadyReference (folder.file ("TRACK.wav")), -1);

    p->requestBatchAudition (track, 0.25, false);
    EXPECT_EQ (p->batchReadySlot, 2);
    EXPECT_EQ (p->currentSession, 2);
    // Slot 2 already holds the finished analysis of this unchanged file, so the request merely
    // selects that slot and moves its cursor to 0.25.
    EXPECT_EQ (p->batchSession, nullptr) << "no new analysis";
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::file);
    EXPECT_DOUBLE_EQ (p->fileSessions[2].cursorSeconds, 0.25);
    EXPECT_TRUE (p->isBatchPlaybackSource (track));
    EXPECT_FALSE (p->isBatchPlaybackSource (folder.file ("other.wav")));
    EXPECT_FALSE (p->batchAuditionPending);

    // The same path with a new modification time is another file: it goes to the batch session.
    ASSERT_TRUE (touch (track, 5));
    EXPECT_EQ (p->findReadyReference (track), -1);
    p->requestBatchAudition (track, 0.1, false);
    EXPECT_EQ (p->batchReadySlot, -1);
    ASSERT_NE (p->batchSession, nullptr);
    EXPECT_EQ (p->batchSession->analysis.file, track);
    // The modification time is kept along with the file, so that a later sync can tell whether the
    // file was changed after the request.
    EXPECT_EQ (p->batchFileModifiedMs, FileIdentity::read (track).modifiedMs);
    ASSERT_TRUE (waitForEnd (*p->batchSession));
    p->syncBatchAudition();
    EXPECT_FALSE (p->batchAuditionPending);
    EXPECT_EQ (p->currentSession, 4);
    EXPECT_DOUBLE_EQ (p->batchSession->cursorSeconds, 0.1);
}

TEST (FileSlots, BatchAuditionWaitsForItsAnalysisThenPlays)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    // Long enough that the analysis is expected to be still running when the pending state is
    // checked; the phase assertion below fails if it is not.
    const auto track = writeTone (folder, "track.wav", 3.0);

    p->requestBatchAudition (track, 1.25, true);
    ASSERT_NE (p->batchSession, nullptr);
    ASSERT_EQ (phaseOf (*p->batchSession), Phase::analysing);
    EXPECT_TRUE (p->batchAuditionPending);
    EXPECT_TRUE (p->batchAuditionPlay);
    EXPECT_DOUBLE_EQ (p->batchAuditionStartSeconds, 1.25);
    // The request alone does not move the selection. Start time and play flag wait in
    // batchAuditionStartSeconds and batchAuditionPlay until a sync finds the analysis finished.
    EXPECT_EQ (p->currentSession, 0);

    // A second request for the unchanged file reuses the running analysis.
    const auto word = p->batchSession->analysis.status.load();
    p->prepareBatchFile (track);
    // The status word of the running pass is untouched: same file and same modification time mean
    // that no new pass is started and the work done so far is kept.
    EXPECT_EQ (p->batchSession->analysis.status.load(), word);

    p->syncBatchAudition();
    EXPECT_TRUE (p->batchAuditionPending) << "still analysing";

    ASSERT_TRUE (waitForEnd (*p->batchSession));
    p->syncBatchAudition();
    EXPECT_FALSE (p->batchAuditionPending);
    EXPECT_FALSE (p->batchAuditionPlay);
    EXPECT_EQ (p->currentSession, 4);
    // The batch session becomes current without replacing the selected slot, which is what the
    // rebuild below returns to.
    EXPECT_EQ (p->selectedSlot, 0);
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::file);
    EXPECT_DOUBLE_EQ (p->batchSession->cursorSeconds, 1.25);
    EXPECT_EQ (p->filePlaybackEngine.file, track);
    EXPECT_DOUBLE_EQ (p->filePlaybackEngine.positionSeconds.load(), 1.25);
    // Playback is asked for, not yet running: the engine first has to open the file and fill its
    // ring, then turns playWhenReady into playing by itself.
    EXPECT_TRUE (p->filePlaybackEngine.playWhenReady.load());

    // Rebuilding the batch session while it is current returns to the last slot first.
    const auto other = writeTone (folder, "other.wav", 0.3);
    p->prepareBatchFile (other);
    EXPECT_EQ (p->currentSession, 0);
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::live);
    // The waiting start belonged to the file being replaced. Left set, it could start playback
    // after the source has gone back to live.
    EXPECT_FALSE (p->filePlaybackEngine.playWhenReady.load());
    EXPECT_EQ (p->batchSession->analysis.file, other);
    EXPECT_TRUE (waitForEnd (*p->batchSession));
}

TEST (FileSlots, TheLiveSourceDropsABatchAuditionStillWaiting)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto track = writeTone (folder, "track.wav", 3.0);

    p->requestBatchAudition (track, 0.5, true);
    ASSERT_TRUE (p->batchAuditionPending);
    // Cancels the audition, not the analysis: the pass runs on to its end, but the sync after it
    // finds nothing pending and leaves selection and engine alone.
    p->setAnalysisSource (Processor::AnalysisSource::live);
    EXPECT_FALSE (p->batchAuditionPending);
    EXPECT_FALSE (p->batchAuditionPlay);

    // Its analysis ending later plays nothing.
    ASSERT_TRUE (waitForEnd (*p->batchSession));
    p->syncBatchAudition();
    EXPECT_EQ (p->currentSession, 0);
    EXPECT_FALSE (p->filePlaybackEngine.playWhenReady.load());
    EXPECT_FALSE (p->filePlaybackEngine.playing.load());
}

TEST (FileSlots, BatchAuditionOfAFileChangedDuringItsAnalysisIsDropped)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto track = writeTone (folder, "track.wav", 3.0);

    p->requestBatchAudition (track, 0.0, true);
    ASSERT_TRUE (p->batchAuditionPending);
    // Moves the time after the request has noted it. The content is the same and the analysis
    // still ends normally, so the modification time alone makes the sync drop the audition.
    ASSERT_TRUE (touch (track, 7));
    ASSERT_TRUE (waitForEnd (*p->batchSession));

    p->syncBatchAudition();
    EXPECT_FALSE (p->batchAuditionPending);
    EXPECT_EQ (p->currentSession, 0);
    EXPECT_FALSE (p->filePlaybackEngine.playWhenReady.load() || p->filePlaybackEngine.playing.load());
}

TEST (FileSlots, AacAuditionIsAcceptedOnlyWhenReadyAndUnchanged)
{
    auto p = makeQuietProcessor();

    // Builds a preview as a session that owns its private folder: the wave file is written first,
    // then the folder is handed to the session. The paths go out through the parameters so that
    // the test can look for the folder after the session is gone.
    const auto makePreview = [] (juce::File& folderOut, juce::File& fileOut)
    {
        folderOut = PrivateTemporaryFolder::create ("Quillfen-AAC-preview");
        fileOut = folderOut.getChildFile ("AAC preview.wav");
        EXPECT_TRUE (writeAudioFile (fileOut, makeSine (fileRate, 2, 440.0, -18.0, 0.5), fileRate, 16));
        return FileSession::createOwningFolder (folderOut);
    };

    juce::File folder, preview;
    auto session = makePreview (folder, preview);
    ASSERT_TRUE (folder.isDirectory());

    // Not analysed yet: ignored.
    p->requestAacAudition (session, 0.2, false);
    EXPECT_EQ (p->aacSession, nullptr);
    p->requestAacAudition (nullptr, 0.2, false);
    EXPECT_EQ (p->aacSession, nullptr);

    // The preview is analysed directly on its session and not through a slot, so it neither queues
    // behind the slots nor fills one.
    session->analysis.analyse (preview, FileAnalysis::Mode::full);
    ASSERT_TRUE (waitForEnd (*session));

    p->selectFileSession (1, false);
    const auto changes = p->sessionChangeCount;
    p->requestAacAudition (session, 0.2, false);
    EXPECT_EQ (p->aacSession, session);
    EXPECT_EQ (p->currentSession, 5);
    // As with the batch session, becoming current leaves the selected slot as it was, here slot 1,
    // chosen because it differs from the default 0.
    EXPECT_EQ (p->selectedSlot, 1);
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::file);
    EXPECT_DOUBLE_EQ (session->cursorSeconds, 0.2);
    EXPECT_EQ (p->filePlaybackEngine.file, preview);
    EXPECT_EQ (p->sessionChangeCount, changes);

    // A batch request for the preview's file goes to the preview.
    p->requestBatchAudition (preview, 0.3, false);
    EXPECT_EQ (p->currentSession, 5);
    EXPECT_DOUBLE_EQ (session->cursorSeconds, 0.3);
    // The file was recognised as the preview's own, so only the cursor moved to 0.3 and no batch
    // analysis was created.
    EXPECT_EQ (p->batchSession, nullptr);

    // A second preview whose decoded file was replaced after its analysis is ignored.
    juce::File folder2, preview2;
    auto replaced = makePreview (folder2, preview2);
    replaced->analysis.analyse (preview2, FileAnalysis::Mode::full);
    ASSERT_TRUE (waitForEnd (*replaced));
    // Written with 0.7 s in place of 0.5 s, so the file differs from the analysed one in size and
    // not just in its time.
    ASSERT_TRUE (writeAudioFile (preview2, makeSine (fileRate, 2, 440.0, -18.0, 0.7), fileRate, 16));
    p->requestAacAudition (replaced, 0.0, false);
    EXPECT_EQ (p->aacSession, session);

    // Releasing the last reference deletes the preview's folder.
    replaced.reset();
    EXPECT_FALSE (folder2.exists());
    // The order matters: first the selection leaves session 5, then the processor's reference
    // goes, then the test's own. The folder may disappear only with the last of the two
    // references.
    p->selectFileSession (1, false);
    p->aacSession.reset();
    session.reset();
    EXPECT_FALSE (folder.exists());
}

//==============================================================================
TEST (FileSlots, PrivateTemporaryFoldersAreFreshAndOwnerOnly)
{
    TemporaryFolder parent;
    const auto a = PrivateTemporaryFolder::create ("Quillfen-AAC-preview", parent.path());
    const auto b = PrivateTemporaryFolder::create ("Quillfen-AAC-preview", parent.path());
    ASSERT_TRUE (a.isDirectory());
    ASSERT_TRUE (b.isDirectory());
    // The same prefix twice in one parent: each call must add a different ending after the hyphen
    // and never hand out a folder that exists.
    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), parent.path());
    EXPECT_TRUE (a.getFileName().startsWith ("Quillfen-AAC-preview-"));

    struct stat info {};
    ASSERT_EQ (::stat (a.getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the nine permission bits and drops the file type. What remains must be 0700:
    // read, write and enter for the owner, nothing for group or others.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // A prefix that tries to leave the parent stays inside it.
    const auto escaped = PrivateTemporaryFolder::create ("../elsewhere", parent.path());
    EXPECT_EQ (escaped.getParentDirectory(), parent.path());

    // Removing does not follow a link out of the folder.
    const auto outside = parent.file ("outside");
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE (outside.getChildFile ("keep.txt").replaceWithText ("keep"));
    // The link is created inside folder a and points at outside. A removal that walked through it
    // would delete keep.txt; the right one deletes just the link.
    ASSERT_TRUE (outside.createSymbolicLink (a.getChildFile ("link"), true));
    EXPECT_TRUE (PrivateTemporaryFolder::remove (a));
    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());
    // An empty path has nothing to remove and counts as success, so callers need not check whether
    // a folder was ever created.
    EXPECT_TRUE (PrivateTemporaryFolder::remove (juce::File()));
}

//==============================================================================
// The housekeeping timer.
TEST (HousekeepingTimer, SlowPassRunsEvery192Milliseconds)
{
    // In a plug-in wrapper the timer ticks every 16 ms for the host's transport and runs the
    // slow pass on every twelfth tick; standalone, it ticks once per slow pass.
    struct Case
    {
        const char* name;
        std::unique_ptr<Processor> processor;
        int intervalMs, ticksPerPass;
    };
    // Both cases come to the same period: 16 ms times 12 ticks and 192 ms times 1 tick are each
    // 192 ms.
    Case cases[] = { { "plug-in", makeQuietPluginProcessor(), 16, 12 }, { "standalone", makeQuietProcessor(), 192, 1 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = *c.processor;
        EXPECT_EQ (Probe::timerIntervalMs (p), 0) << "stopped by the fixture";
        Probe::startTimer (p);
        EXPECT_EQ (Probe::timerIntervalMs (p), c.intervalMs);
        Probe::stopTimer (p);

        // Puts the count at a known point, since ticks may have been counted before the timer was
        // stopped.
        p.timerTickCount = 0;
        for (int round = 0; round < 2; ++round)
        {
            // Writing the field directly skips the work that setAnalysisSource would do, so
            // metering stays off until a slow pass notices the mismatch. That makes metering a
            // visible sign of whether a tick ran the slow pass.
            p.analysisSource = (int) Processor::AnalysisSource::file; // set behind the processor's back
            p.auditionMeteringActive = false;
            // For the plug-in, eleven ticks must do nothing and the twelfth runs the pass.
            // Standalone the loop body is skipped, as its only tick is already the slow one.
            for (int tick = 0; tick < c.ticksPerPass - 1; ++tick)
            {
                Probe::tick (p);
                EXPECT_FALSE (p.auditionMeteringActive.load()) << "tick " << tick;
            }
            Probe::tick (p);
            EXPECT_TRUE (p.auditionMeteringActive.load());
            // The count starts over after each slow pass; the second round shows that the next one
            // again takes the full number of ticks.
            EXPECT_EQ (p.timerTickCount, 0);
        }
    }
}

TEST (HousekeepingTimer, QueuedSlotsStartOneAtATimeInSlotOrder)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto b = writeTone (folder, "b.wav", 10.0);
    const auto a = writeTone (folder, "a.wav", 1.0);
    const auto c = writeTone (folder, "c.wav", 0.3);

    ASSERT_TRUE (p->startAnalysisInSlot (1, b));
    // Slot 2 is queued before slot 0 on purpose: when slot 0 is started first later on, the order
    // is seen to follow the slots and not the requests.
    ASSERT_TRUE (p->startAnalysisInSlot (2, c));
    ASSERT_TRUE (p->startAnalysisInSlot (0, a));
    ASSERT_EQ (phaseOf (p->fileSessions[1]), Phase::analysing) << "slot B ended before the test could queue";
    EXPECT_EQ (p->queuedSlotFiles[0], a.getFullPathName());
    EXPECT_EQ (p->queuedSlotFiles[2], c.getFullPathName());

    Probe::runSlowPass (*p);
    EXPECT_EQ (phaseOf (p->fileSessions[0]), Phase::idle) << "nothing starts while B analyses";
    EXPECT_EQ (phaseOf (p->fileSessions[2]), Phase::idle);

    ASSERT_TRUE (waitForEnd (p->fileSessions[1]));
    Probe::runSlowPass (*p);
    EXPECT_EQ (phaseOf (p->fileSessions[0]), Phase::analysing) << "A first, in slot order";
    EXPECT_TRUE (p->queuedSlotFiles[0].isEmpty());
    EXPECT_EQ (p->queuedSlotFiles[2], c.getFullPathName());

    Probe::runSlowPass (*p);
    // The 1 s file may have ended by now, in which case the pass was right to start slot 2. If
    // slot 0 is still analysing here, it was also analysing during the pass, and slot 2 must still
    // be queued.
    if (phaseOf (p->fileSessions[0]) == Phase::analysing)
    {
        EXPECT_EQ (p->queuedSlotFiles[2], c.getFullPathName()) << "C waits while A analyses";
    }

    ASSERT_TRUE (waitForEnd (p->fileSessions[0]));
    Probe::runSlowPass (*p);
    EXPECT_TRUE (p->queuedSlotFiles[2].isEmpty());
    ASSERT_TRUE (waitForEnd (p->fileSessions[2]));
    for (int s : { 0, 1, 2 })
        EXPECT_TRUE (p->fileSessions[(size_t) s].isAnalysed()) << s;
    // Ids are taken as passes end: B, then A, then C.
    EXPECT_LT (p->fileSessions[1].analysisId(), p->fileSessions[0].analysisId());
    EXPECT_LT (p->fileSessions[0].analysisId(), p->fileSessions[2].analysisId());
}

TEST (HousekeepingTimer, StandaloneNeverFollowsTheHost)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    ASSERT_TRUE (loadAndWait (*p, 0, writeTone (folder, "a.wav", 0.5)));
    ASSERT_TRUE (p->setAnalysisSource (Processor::AnalysisSource::file));
    p->followHost = true;
    p->hostPlaying = true;
    p->hostSeconds = 0.25;
    // Pretends that following is already under way. Everything else also asks for it, with the
    // host playing at 0.25 s, so only the standalone wrapper can be the reason it is dropped to
    // -1.
    p->hostFollowSession = 0;

    p->syncHostFollow();
    EXPECT_EQ (p->hostFollowSession, -1);
    EXPECT_FALSE (p->filePlaybackEngine.playing.load());
    Probe::runSlowPass (*p);
    EXPECT_EQ (p->hostFollowSession, -1);
    EXPECT_EQ (p->fileSessions[0].cursorSeconds, 0.0);
}

TEST (HousekeepingTimer, PlugInFollowsTheHostTransport)
{
    // JUCE reads this setting while a processor is constructed, so it has to be set before the
    // constructor runs. It is put back straight after, or processors created later on this thread
    // would also take themselves for plug-ins.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto p = std::make_unique<Processor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    Probe::stopTimer (*p);

    TemporaryFolder folder;
    const auto file = writeTone (folder, "a.wav", 1.0);
    ASSERT_TRUE (loadAndWait (*p, 0, file));
    // Slot 0 is already current and selecting it again would do nothing. Going to slot 1 and back
    // makes the selection point the engine at the newly analysed file.
    p->selectFileSession (1, false);
    p->selectFileSession (0, false);
    ASSERT_EQ (p->filePlaybackEngine.file, file);
    ASSERT_TRUE (p->setAnalysisSource (Processor::AnalysisSource::file));
    p->followHost = true;
    p->hostPlaying = true;
    p->hostSeconds = 0.25;
    // Any value not yet seen will do. The tick must copy the 3 into both the follow generation and
    // the seen count, so that the later 4 stands out as a new transport event.
    p->hostTransportChanges = 3;

    p->setFileCursorSeconds (0.75);
    EXPECT_DOUBLE_EQ (p->fileSessions[0].cursorSeconds, 0.0) << "the host places the cursor";

    // A single tick is enough: the host is followed on the plug-in's short 16 ms ticks and does
    // not wait for the slow pass.
    Probe::tick (*p);
    EXPECT_EQ (p->hostFollowSession, 0);
    EXPECT_EQ (p->hostFollowGeneration, 3u);
    EXPECT_EQ (p->hostTransportChangesSeen.load(), 3u);
    EXPECT_DOUBLE_EQ (p->fileSessions[0].cursorSeconds, 0.25);
    EXPECT_DOUBLE_EQ (p->linkedCursorSeconds, 0.25);
    EXPECT_DOUBLE_EQ (p->filePlaybackEngine.positionSeconds.load(), 0.25);
    EXPECT_TRUE (p->filePlaybackEngine.playing.load());

    // The host stops beyond the end of the file: audition stops and the cursor rests at the end.
    p->hostPlaying = false;
    // Beyond the 1 s file, so the cursor has to be held at 1.0 and not take over the host's 1.5.
    p->hostSeconds = 1.5;
    p->hostTransportChanges = 4;
    Probe::tick (*p);
    EXPECT_FALSE (p->filePlaybackEngine.playing.load());
    EXPECT_DOUBLE_EQ (p->fileSessions[0].cursorSeconds, 1.0);

    // Space with the host in charge switches to the live source.
    p->toggleFileAudition();
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::live);
    EXPECT_EQ (p->hostFollowSession, -1);
}

//==============================================================================
TEST (FileSlotsThreaded, FourSlotsAnalyseOneAfterAnother)
{
    auto p = makeStandaloneProcessor(); // the real timer starts the queued slots
    TemporaryFolder folder;
    for (int slot = 0; slot < 4; ++slot)
    {
        p->selectFileSession (slot, false);
        // Lengths of 0.3, 0.4, 0.5 and 0.6 s tell the files apart, so the last loop can prove that
        // each slot analysed its own file.
        ASSERT_TRUE (p->requestFileAnalysis (writeTone (folder, juce::String (slot) + ".wav", 0.3 + 0.1 * slot, fileRate,
                                                        200.0 * (slot + 1))));
    }

    int mostAtOnce = 0;
    const bool allDone = waitUntil ([&]
    {
        int analysing = 0, done = 0;
        for (const auto& s : p->fileSessions)
        {
            analysing += phaseOf (s) == Phase::analysing ? 1 : 0;
            done += s.isAnalysed() ? 1 : 0;
        }
        // Keeps the highest number seen in one poll. The expected 1 says that a slot was seen at
        // work and that no poll found two at once.
        mostAtOnce = std::max (mostAtOnce, analysing);
        return done == 4;
    }, std::chrono::seconds (240));
    ASSERT_TRUE (allDone);
    EXPECT_EQ (mostAtOnce, 1);
    // Ids are taken as passes end, so rising ids from slot to slot show that the queue was worked
    // through in slot order.
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_LT (p->fileSessions[(size_t) slot - 1].analysisId(), p->fileSessions[(size_t) slot].analysisId()) << slot;
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_NEAR (p->fileSessions[(size_t) slot].analysis.result.seconds, 0.3 + 0.1 * slot, 1e-9);
}

// How soon the pass notices the stop is one chunk's work, which a loaded machine stretches
// at will: what is proved is that the wipe stops a running pass rather than waiting for its
// end, joins its thread and leaves the slot idle.
TEST (FileSlotsThreaded, WipingASlotWhileItAnalysesStopsItsThread)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    const auto file = writeTone (folder, "long.wav", 15.0);
    ASSERT_TRUE (p->startAnalysisInSlot (2, file));
    // Waits until the pass has really made progress, so that the wipe meets a working thread. The
    // second condition ends the wait early if the pass has already finished, and the next
    // assertion then reports it.
    ASSERT_TRUE (waitUntil ([&] { return p->fileSessions[2].analysis.progress.load() > 0.0f
                                         || phaseOf (p->fileSessions[2]) != Phase::analysing; }, analysisTimeout));
    ASSERT_EQ (phaseOf (p->fileSessions[2]), Phase::analysing) << "the pass ended before the wipe";

    // An id is taken only when a pass reaches its end. If it is unchanged after the wipe, the pass
    // was stopped on the way and not waited for.
    const auto idBefore = p->fileSessions[2].analysis.publication().analysisId;
    p->wipeFileSession (2);
    EXPECT_FALSE (p->fileSessions[2].analysis.isThreadRunning());
    EXPECT_EQ (phaseOf (p->fileSessions[2]), Phase::idle);
    EXPECT_EQ (p->fileSessions[2].analysis.publication().analysisId, idBefore) << "the pass ran to its end";

    // The slot can be loaded again at once.
    ASSERT_TRUE (loadAndWait (*p, 2, writeTone (folder, "short.wav", 0.3)));
}

} // namespace
} // namespace FileSlotsTests
