// Putting a saved session into effect, and the housekeeping timer finishing it.
#include "support/processor/AudioFileFixtures.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace SessionRestoreTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;
using Probe = QuillfenAudioProcessorTestProbe;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    // Goes by each slot's published phase, so a slot whose file is still waiting in the queue does
    // not count. The first test uses it both to wait until nothing runs and to check that at most
    // one slot runs.
    int analysingSlots (const Processor& p)
    {
        int count = 0;
        for (const auto& s : p.fileSessions)
            count += s.analysis.publication().phase == Phase::analysing ? 1 : 0;
        return count;
    }
}

// Four existing files with no analysis running: A starts at once, B, C and D wait and start
// one after another in slot order; no sample-rate question is asked for them although the
// device runs at another rate, and the change count is 0 when the restore ends.
TEST (SessionRestore, FourFilesRestoreOneAfterAnotherInSlotOrder)
{
    auto p = makeQuietProcessor();
    p->setRateAndBufferSizeDetails (48000.0, 512);
    // Reports success for any requested rate and does nothing else.
    p->switchDeviceSampleRate = [] (double) { return true; };
    // Starts from a view other than the saved one, so the index 1 expected below has to come from
    // applying "wave".
    p->viewIndex = 4;
    TemporaryFolder folder;

    SessionState state;
    const double lengths[] = { 0.4, 0.3, 0.5, 0.35 };
    const char* names[] = { "A.wav", "B.wav", "C.wav", "D.wav" };
    // Every cursor starts at 0.0 and three are overwritten below; slot 2 keeps 0.0, so its
    // restored cursor must be exactly that.
    for (size_t i = 0; i < 4; ++i)
        state.slots[i] = { writeTone (folder, names[i], lengths[i]).getFullPathName(), juce::String ("Take ") + names[i], 0.0 };
    state.slots[0].cursorSeconds = 0.1;
    state.slots[1].cursorSeconds = 5.0; // past the end of B
    state.slots[3].cursorSeconds = 0.2;
    // The selected slot is one that has to wait: the selection must take effect at once, while its
    // playback setup can be checked only after its analysis is done.
    state.selectedSlot = 1;
    state.referenceSlot = 2;
    state.match = true;
    state.positionLink = false;
    state.fileSource = true;
    state.linkedCursorSeconds = 0.15;
    state.liveLineResponse = 0;
    state.view = "wave";

    p->applySession (state);
    EXPECT_TRUE (p->sessionRestorePending);
    EXPECT_EQ (p->sessionChangeCount, 0u);
    EXPECT_EQ (p->fileSessions[0].analysis.publication().phase, Phase::analysing);
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_EQ (p->queuedSlotFiles[slot], state.slots[(size_t) slot].path) << slot;
    EXPECT_EQ (p->currentSession, 1);
    EXPECT_EQ (p->selectedSlot, 1);
    EXPECT_EQ (p->viewIndex, 1);
    EXPECT_EQ (p->referenceSlot, 2);
    EXPECT_TRUE (p->loudnessMatch);
    EXPECT_FALSE (p->positionLink);
    EXPECT_EQ (p->linkedCursorSeconds, 0.15);
    EXPECT_EQ (p->liveSpectrum.lineResponse.load(), 0);
    // The file source was asked for, yet the source stays live and the wish is held in
    // pendingFileSource until the restore ends.
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::live);
    EXPECT_TRUE (p->pendingFileSource);

    // A change made while the restore runs is absorbed by its end.
    p->sessionChangeCount = 3;
    int passes = 0;
    // Each turn lets the running analysis end, then runs one slow pass, which is where the next
    // queued file may start. The cap of 2000 turns keeps a restore that does not complete from
    // looping forever; the assertion after the loop then reports it.
    while (p->sessionRestorePending && passes < 2000)
    {
        waitUntil ([&] { return analysingSlots (*p) == 0; }, std::chrono::seconds (60));
        Probe::runSlowPass (*p);
        ++passes;
        EXPECT_LE (analysingSlots (*p), 1);
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_FALSE (p->shouldAskAboutRate (slot)) << slot;
    }
    ASSERT_FALSE (p->sessionRestorePending);

    // Ids are handed out in starting order.
    std::uint64_t previousId = 0;
    // Starting from 0, strictly rising ids in slot order prove the starting order and also that
    // each slot got an id of its own.
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto& session = p->fileSessions[(size_t) slot];
        ASSERT_TRUE (session.isAnalysed()) << slot;
        EXPECT_GT (session.analysisId(), previousId) << slot;
        previousId = session.analysisId();
        // The rate check is recorded against this very analysis, so a later analysis in the slot,
        // with another id, would not match it.
        EXPECT_EQ (session.rateCheckedAnalysisId, session.analysisId());
        EXPECT_FALSE (p->shouldAskAboutRate (slot)) << slot;
        EXPECT_FALSE (p->restoredSlotLoaded[slot]);
    }
    EXPECT_NEAR (p->fileSessions[0].cursorSeconds, 0.1, 1e-12);
    // The saved 5.0 s is limited to the file's length of about 0.3 s; the other cursors lie inside
    // their files and come back unchanged.
    EXPECT_NEAR (p->fileSessions[1].cursorSeconds, p->fileSessions[1].lengthSeconds(), 1e-12);
    EXPECT_NEAR (p->fileSessions[1].lengthSeconds(), 0.3, 1e-3);
    EXPECT_EQ (p->fileSessions[2].cursorSeconds, 0.0);
    EXPECT_NEAR (p->fileSessions[3].cursorSeconds, 0.2, 1e-12);

    EXPECT_EQ (p->sessionChangeCount, 0u);
    EXPECT_FALSE (p->pendingFileSource);
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::file);
    // Playback follows the selected slot 1, not slot 0, which was analysed first.
    EXPECT_EQ (p->playbackSessionGeneration, p->fileSessions[1].analysisId());
    // The restored current session is set up for playing and for probing around its cursor.
    EXPECT_EQ (p->filePlaybackEngine.file, p->fileSessions[1].analysis.file);
    EXPECT_EQ (p->fileCursorProbe.file, p->fileSessions[1].analysis.file);
}

// Paths that cannot be analysed stay in their slots as missing entries; the restore ends on
// the first pass and the source stays live.
TEST (SessionRestore, UnusablePathsBecomeMissingEntries)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    // A directory with an audio extension: existing and being named .wav must not be enough.
    const auto subfolder = folder.file ("Folder.wav");
    ASSERT_TRUE (subfolder.createDirectory());
    const auto text = folder.file ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    SessionState state;
    state.slots[0] = { subfolder.getFullPathName(), "", 1.0 };
    state.slots[1] = { folder.file ("gone.wav").getFullPathName(), "Gone take", 2.0 };
    // Not absolute, and saved without a name: the expected name is the last part of the path,
    // take.wav, as with Folder.wav in slot 0. Slots 1 and 3 keep their saved names.
    state.slots[2] = { "relative/take.wav", "", 0.0 };
    state.slots[3] = { text.getFullPathName(), "Notes", -1.0 };
    state.fileSource = true;

    // Set before the call, so the 0 expected before the first slow pass shows that applySession
    // itself clears it.
    p->sessionChangeCount = 2;
    p->applySession (state);
    const char* expectedNames[] = { "Folder.wav", "Gone take", "take.wav", "Notes" };
    // With no file length to limit them, 1.0 and 2.0 are kept as saved, while -1.0 is raised to
    // 0.0.
    const double expectedCursors[] = { 1.0, 2.0, 0.0, 0.0 };
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto& session = p->fileSessions[(size_t) slot];
        EXPECT_FALSE (session.isOccupied()) << slot;
        EXPECT_TRUE (p->queuedSlotFiles[slot].isEmpty()) << slot;
        EXPECT_FALSE (p->restoredSlotLoaded[slot]) << slot;
        EXPECT_EQ (session.missingPath, state.slots[(size_t) slot].path) << slot;
        EXPECT_EQ (session.missingName, expectedNames[slot]) << slot;
        EXPECT_EQ (session.cursorSeconds, expectedCursors[slot]) << slot;
    }
    EXPECT_EQ (p->sessionChangeCount, 0u);

    Probe::runSlowPass (*p);
    EXPECT_FALSE (p->sessionRestorePending);
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::live);
    EXPECT_FALSE (p->pendingFileSource);
    EXPECT_EQ (p->playbackSessionGeneration, 0u);
}

// A default session (New Session) empties every slot and resets the workspace; the view
// changes only for an exactly matching name.
TEST (SessionRestore, DefaultSessionEmptiesSlotsAndKeepsTheViewUnlessNamed)
{
    auto p = makeQuietProcessor();
    TemporaryFolder folder;
    ASSERT_TRUE (p->startAnalysisInSlot (2, writeTone (folder, "loaded.wav", 0.3)));
    ASSERT_TRUE (waitUntil ([&] { return p->fileSessions[2].isAnalysed(); }, std::chrono::seconds (60)));
    // Moves these settings away from their defaults, so the expectations after applySession fail
    // if it leaves one of them alone.
    p->selectFileSession (2, false);
    p->referenceSlot = 2;
    p->loudnessMatch = true;
    p->positionLink = false;
    p->linkedCursorSeconds = 9.0;
    p->batchAuditionPending = true;
    p->filePlaybackEngine.playWhenReady = true;
    p->viewIndex = 3;
    ASSERT_TRUE (p->setAnalysisSource (Processor::AnalysisSource::file));
    // Read after the last setup step, so a larger value afterwards must come from applySession.
    const auto serial = p->filePlaybackEngine.commandSerial.load();

    p->applySession (SessionState());
    for (int slot = 0; slot < 4; ++slot)
    {
        EXPECT_FALSE (p->fileSessions[(size_t) slot].isOccupied()) << slot;
        EXPECT_TRUE (p->fileSessions[(size_t) slot].missingPath.isEmpty()) << slot;
    }
    EXPECT_EQ (p->currentSession, 0);
    EXPECT_EQ (p->referenceSlot, -1);
    EXPECT_FALSE (p->referenceCleared);
    EXPECT_FALSE (p->loudnessMatch);
    EXPECT_TRUE (p->positionLink);
    EXPECT_EQ (p->linkedCursorSeconds, 0.0);
    EXPECT_FALSE (p->batchAuditionPending);
    EXPECT_FALSE (p->filePlaybackEngine.playWhenReady.load());
    EXPECT_GT (p->filePlaybackEngine.commandSerial.load(), serial);
    EXPECT_EQ (p->analysisSource, (int) Processor::AnalysisSource::live);
    EXPECT_EQ (p->viewIndex, 3);
    EXPECT_EQ (p->sessionChangeCount, 0u);

    // Wrong case, an unknown word and a leading space: near matches must leave index 3 as it is.
    for (const char* unknown : { "Spectral", "bogus", " history" })
    {
        SessionState named;
        named.view = unknown;
        p->applySession (named);
        EXPECT_EQ (p->viewIndex, 3) << unknown;
    }
    SessionState history;
    history.view = "history";
    p->applySession (history);
    EXPECT_EQ (p->viewIndex, 2);
}

} // namespace
} // namespace SessionRestoreTests
