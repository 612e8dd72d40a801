/*
 * Drives the batch workspace's play, pause, seek and stop commands and checks what leaves it: a
 * request through the editor's callbacks, or a direct change to the playback engine. Tests that
 * attach a CallbackRecorder take the first path, where the recorder logs requests and its fields
 * answer the workspace's questions. Tests without one take the fallback path and read the engine
 * itself. The fixture stops the processor's timer and the tests run no audio blocks, so they
 * assign engine state by hand and let updateTransport() pick it up. Further tests cover the source
 * check, the slot menu and timeline clicks.
 */
#include "BatchQcTestSupport.h"

#include "support/gui/SyntheticMouse.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace BatchQcTransportTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** The workspace over a processor's playback engine, prepared for a device as the
        processor prepares it, with the processor's own housekeeping stopped. */
    struct BatchQcTransport : ::testing::Test
    {
        // Must stay the first member: engine refers into its processor and ws is built on that
        // engine's address. Members are destroyed in reverse order, so the workspace goes before
        // the engine it points to.
        ProcessorHarness harness;
        FilePlaybackEngine& engine = harness.processor->filePlaybackEngine;
        TemporaryFolder folder;
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (&engine, juce::File());
        juce::File track;

        // Leaves one analysed 2 s track selected. Id 2 is the first added reference, and the
        // synchronous notification lets the selection take effect before the next line. The final
        // assertion stops the test body from running on a workspace that shows no track.
        void SetUp() override
        {
            harness.start();
            QuillfenAudioProcessorTestProbe::stopTimer (*harness.processor);
            track = writeTone (folder, "Track.wav", 2.0, 48000.0);
            ws->addAnalysedReference (track, analysedResult (2.0));
            ws->trackSelector.setSelectedId (2, juce::sendNotificationSync);
            ASSERT_TRUE (ws->timeline.isVisible());
        }

        // The log entry expected for one play request on the track, with the start time at three
        // decimals: played (1.25) ends in " 1.250".
        std::string played (double seconds) const
        {
            return CallbackRecorder::named ("playAudition", track) + " " + juce::String (seconds, 3).toStdString();
        }
    };
}

// The playhead is assigned directly because seekTo() would clamp 5.0 to the track's 2 s. At 2.0 or
// beyond nothing is left to play, so the request starts from 0; 1.25 is passed on unchanged.
TEST_F (BatchQcTransport, PlayAsksForAuditionFromThePlayheadOrFromTheStartAtTheEnd)
{
    CallbackRecorder recorder (*ws);
    struct Case { double playhead; double from; };
    for (const auto c : { Case { 0.0, 0.0 }, Case { 1.25, 1.25 }, Case { 2.0, 0.0 }, Case { 5.0, 0.0 } })
    {
        recorder.calls.clear();
        ws->playheadSeconds = c.playhead;
        ws->togglePlayback();
        EXPECT_EQ (recorder.calls, std::vector<std::string> { played (c.from) }) << c.playhead;
    }
}

// Whether Play means start or stop depends on two things together: the engine being on this track,
// and it playing or being about to play. A stop from here names the track, unlike stopPlayback(),
// which sends an empty file.
TEST_F (BatchQcTransport, PlayPausesARunningAuditionOrCancelsAPendingStart)
{
    CallbackRecorder recorder (*ws);
    const auto stopTrack = CallbackRecorder::named ("stopAudition", track);

    // Pause: the engine is on the track and playing (or about to).
    recorder.auditionSource = true;
    for (const bool playWhenReady : { false, true })
    {
        // Exactly one of the two flags is set in each round, so either must be enough by itself to
        // turn the click into a stop.
        engine.playing = ! playWhenReady;
        engine.playWhenReady = playWhenReady;
        recorder.calls.clear();
        ws->togglePlayback();
        EXPECT_EQ (recorder.calls, std::vector<std::string> { stopTrack });
    }
    // The recorder logs the stop without touching the engine, so the flags have to be cleared by
    // hand before the next situation is set up.
    engine.playing = false;
    engine.playWhenReady = false;

    // The engine plays, but another file: this track starts.
    recorder.auditionSource = false;
    engine.playing = true;
    recorder.calls.clear();
    ws->togglePlayback();
    EXPECT_EQ (recorder.calls, std::vector<std::string> { played (0.0) });
    engine.playing = false;

    // A pending start reads "Cancel" and is cancelled.
    recorder.pendingPlay = true;
    // Setting a recorder field notifies nobody; the button takes its new text when the transport
    // is updated.
    ws->updateTransport();
    EXPECT_EQ (ws->playButton.getButtonText(), "Cancel");
    recorder.calls.clear();
    ws->togglePlayback();
    EXPECT_EQ (recorder.calls, std::vector<std::string> { stopTrack });
}

// The engine's position reaches the playhead, timeline and label once the callback says that the
// engine is on this track. Each step changes one input and calls updateTransport() again.
TEST_F (BatchQcTransport, TransportFollowsTheEngineOnTheTrack)
{
    CallbackRecorder recorder (*ws);
    engine.positionSeconds = 1.2345;
    ws->updateTransport(); // the engine is not on the track: the playhead stays
    EXPECT_EQ (ws->playheadSeconds, 0.0);
    EXPECT_EQ (ws->timeLabel.getText(), "0.000 s");
    EXPECT_EQ (ws->playButton.getButtonText(), "Play");

    recorder.auditionSource = true;
    ws->updateTransport();
    EXPECT_EQ (ws->playheadSeconds, 1.2345);
    EXPECT_EQ (ws->timeline.playheadSeconds, 1.2345);
    // The double nearest to 1.2345 lies just below it, so three decimals give 1.234 and not 1.235,
    // while the playhead keeps the full value.
    EXPECT_EQ (ws->timeLabel.getText(), "1.234 s");
    EXPECT_EQ (ws->playButton.getButtonText(), "Play");

    // A start that still waits for the engine already reads "Pause", although playing is false.
    engine.playWhenReady = true;
    ws->updateTransport();
    EXPECT_EQ (ws->playButton.getButtonText(), "Pause");
    engine.playWhenReady = false;

    // While meters are being prepared, the label shows that message in place of the time.
    recorder.auditionPending = true;
    ws->updateTransport();
    EXPECT_EQ (ws->timeLabel.getText(), "Preparing meters...");
}

// The position is clamped to 0 and the track's length before it goes anywhere: -3 becomes 0 and
// 1.0e9 becomes 2.0. Playhead, timeline and callback must all get the clamped value, and a seek
// sends the cursor request alone, with no play request.
TEST_F (BatchQcTransport, SeekStaysWithinTheTrackAndMovesTheAuditionCursor)
{
    CallbackRecorder recorder (*ws);
    struct Case { double asked; double playhead; };
    for (const auto c : { Case { -3.0, 0.0 }, Case { 0.75, 0.75 }, Case { 1.0e9, 2.0 } })
    {
        recorder.calls.clear();
        ws->seekTo (c.asked);
        EXPECT_EQ (ws->playheadSeconds, c.playhead);
        EXPECT_EQ (ws->timeline.playheadSeconds, c.playhead);
        EXPECT_EQ (recorder.calls, std::vector<std::string> {
                       CallbackRecorder::named ("setAuditionCursor", track) + " " + juce::String (c.playhead, 3).toStdString() });
    }
}

// After touch() the file no longer matches its analysis, so both commands are refused. Each
// refusal sends one stop with an empty file, which stands for everything and not just this track,
// and resets the playhead: it ends at 0, neither at 0.5 nor at the requested 1.0.
TEST_F (BatchQcTransport, ChangedSourceIsNeverAuditioned)
{
    CallbackRecorder recorder (*ws);
    ws->playheadSeconds = 0.5;
    touch (track);

    ws->togglePlayback();
    ws->seekTo (1.0);
    const auto stopAll = CallbackRecorder::named ("stopAudition", {});
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { stopAll, stopAll }));
    EXPECT_EQ (ws->statusLabel.getText(), "Source is missing or changed. Rescan to audition it.");
    EXPECT_EQ (ws->playheadSeconds, 0.0);
}

// Walks the fallback engine through play, pause, resume, seek, end and stop on one file. The order
// matters, since each step starts from the state the one before it left.
TEST_F (BatchQcTransport, WithoutCallbacksTheFallbackEnginePlaysPausesAndResumes)
{
    // Counted relative to the start: the first play loads the file and adds one, and the resume
    // further down must not load it again.
    const auto fileGeneration = engine.fileGeneration.load();
    ws->playheadSeconds = 0.5;
    ws->togglePlayback();
    EXPECT_EQ (engine.file, track);
    EXPECT_EQ (engine.fileGeneration.load(), fileGeneration + 1);
    EXPECT_EQ (ws->playingPath, track.getFullPathName());
    EXPECT_EQ (engine.positionSeconds.load(), 0.5);
    EXPECT_TRUE (engine.playing.load());
    EXPECT_EQ (ws->playButton.getButtonText(), "Pause");
    // The producer decodes the track into the ring.
    EXPECT_TRUE (waitUntil ([&] { return engine.ring.writeIndex() > 0; }));

    // The pause has to raise the command serial as well as clear both flags.
    const auto commands = engine.commandSerial.load();
    ws->togglePlayback(); // pause
    EXPECT_FALSE (engine.playing.load());
    EXPECT_FALSE (engine.playWhenReady.load());
    EXPECT_GT (engine.commandSerial.load(), commands);
    EXPECT_EQ (ws->playButton.getButtonText(), "Play");

    // No audio runs here to advance the engine, so the position is moved by hand.
    // updateTransport() copies it to the playhead, from which the next play starts.
    engine.positionSeconds = 1.5;
    ws->updateTransport();
    ws->togglePlayback(); // resume where it stopped, on the same file
    EXPECT_TRUE (engine.playing.load());
    EXPECT_EQ (engine.fileGeneration.load(), fileGeneration + 1);
    EXPECT_EQ (engine.positionSeconds.load(), 1.5);

    ws->seekTo (0.25);
    EXPECT_EQ (engine.positionSeconds.load(), 0.25);

    // A track that played to its end starts again from 0.
    ws->togglePlayback();
    // The toggle above paused the engine, which the seek had left playing. The end of the track is
    // then imitated with the flag and a position equal to the 2 s length, so the next toggle is a
    // start and goes back to 0.
    engine.endReached = true;
    engine.positionSeconds = 2.0;
    ws->updateTransport();
    ws->togglePlayback();
    EXPECT_TRUE (engine.playing.load());
    EXPECT_EQ (engine.positionSeconds.load(), 0.0);

    ws->stopPlayback();
    EXPECT_FALSE (engine.playing.load());
    EXPECT_TRUE (ws->playingPath.isEmpty());
    EXPECT_EQ (ws->playheadSeconds, 0.0);
}

// Each case changes a single field of the analysed entry, so a refusal can be traced to that
// field. Size must match exactly and the modification time to the millisecond.
TEST_F (BatchQcTransport, SourceCheckRefusesAnythingButTheFileAsItWasAnalysed)
{
    const auto analysed = *ws->shownEntry();
    const auto subfolder = folder.file ("Sub");
    ASSERT_TRUE (subfolder.createDirectory());
    auto withPath = [&] (const juce::File& path) { auto e = analysed; e.path = path; return e; };
    auto withRate = [&] (double rate) { auto e = analysed; e.rate = rate; return e; };
    auto withBytes = [&] (std::int64_t bytes) { auto e = analysed; e.bytes = bytes; return e; };
    auto withModified = [&] (std::int64_t ms) { auto e = analysed; e.modified = ms; return e; };

    struct Case { const char* what; BatchQcWorkspace::Entry entry; bool accepted; };
    const std::vector<Case> cases {
        { "as analysed", analysed, true },
        { "no rate", withRate (0.0), false },
        { "empty path", withPath (juce::File()), false },
        { "missing file", withPath (folder.file ("Gone.wav")), false },
        { "a folder", withPath (subfolder), false },
        { "another size", withBytes (analysed.bytes + 1), false },
        { "a millisecond older", withModified (analysed.modified - 1), false },
    };
    CallbackRecorder recorder (*ws);
    for (const auto& c : cases)
    {
        recorder.calls.clear();
        ws->statusLabel.setText ({}, juce::dontSendNotification);
        // Values other than the defaults, so that the reset after a refusal shows, as does the
        // absence of one after an accepted check.
        ws->playingPath = "/somewhere/else.wav";
        ws->playheadSeconds = 1.0;
        EXPECT_EQ (ws->checkSource (c.entry), c.accepted) << c.what;
        if (c.accepted)
        {
            EXPECT_TRUE (recorder.calls.empty()) << c.what;
            EXPECT_EQ (ws->statusLabel.getText(), juce::String()) << c.what;
            EXPECT_EQ (ws->playheadSeconds, 1.0) << c.what;
        }
        else
        {
            EXPECT_EQ (recorder.calls, std::vector<std::string> { CallbackRecorder::named ("stopAudition", {}) }) << c.what;
            EXPECT_EQ (ws->statusLabel.getText(), "Source is missing or changed. Rescan to audition it.") << c.what;
            EXPECT_TRUE (ws->playingPath.isEmpty()) << c.what;
            EXPECT_EQ (ws->playheadSeconds, 0.0) << c.what;
        }
    }
}

// Play, seek and the slot menu each check the source for themselves, hence three stops in the log.
// A null modal component shows that no menu was opened.
TEST_F (BatchQcTransport, AFileRewrittenAMillisecondLaterRefusesPlaySeekAndTheSlotMenu)
{
    CallbackRecorder recorder (*ws);
    moveModificationTime (track, 1);
    ws->togglePlayback();
    ws->seekTo (1.0);
    ws->showSlotMenu();
    const auto stopAll = CallbackRecorder::named ("stopAudition", {});
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { stopAll, stopAll, stopAll })) << "no play, cursor or slot question";
    EXPECT_EQ (ws->statusLabel.getText(), "Source is missing or changed. Rescan to audition it.");
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

// With callbacks attached, the workspace resets its own path and playhead but leaves the engine to
// the editor. The recorder merely logs the request, so playing stays true until the test clears
// it.
TEST_F (BatchQcTransport, StopAsksTheEditorToStopEverythingAndForgetsThePlayhead)
{
    CallbackRecorder recorder (*ws);
    ws->playingPath = track.getFullPathName();
    ws->playheadSeconds = 1.5;
    engine.playing = true;
    ws->stopPlayback();
    EXPECT_EQ (recorder.calls, std::vector<std::string> { CallbackRecorder::named ("stopAudition", {}) });
    EXPECT_TRUE (engine.playing.load()) << "the editor's callback stops it, not the workspace";
    EXPECT_TRUE (ws->playingPath.isEmpty());
    EXPECT_EQ (ws->playheadSeconds, 0.0);
    engine.playing = false;
}

// Without callbacks, a seek reaches the engine if the engine holds the shown track; otherwise it
// moves the playhead alone. The 2.5 s position lies beyond this 2 s track, so it cannot be
// mistaken for one the workspace set.
TEST_F (BatchQcTransport, WithoutCallbacksASeekMovesTheEngineOnlyWhileItIsOnTheTrack)
{
    const auto other = writeTone (folder, "Other.wav", 3.0, 48000.0);
    engine.setFile (other, 3.0, 48000.0);
    engine.seek (2.5);
    ws->seekTo (0.5);
    EXPECT_EQ (ws->playheadSeconds, 0.5);
    EXPECT_EQ (engine.file, other);
    EXPECT_EQ (engine.positionSeconds.load(), 2.5) << "another file's position is left alone";

    ws->togglePlayback(); // the track replaces the other file, from the playhead
    EXPECT_EQ (engine.file, track);
    EXPECT_EQ (engine.positionSeconds.load(), 0.5);
    EXPECT_TRUE (engine.playing.load());
    ws->seekTo (1.75);
    EXPECT_EQ (engine.positionSeconds.load(), 1.75);
    EXPECT_TRUE (engine.playing.load()) << "a seek keeps playing";
    ws->stopPlayback();
}

// Calls togglePlayback() directly, past the disabled button, to show that the method itself copes
// with a null engine and sends nothing even with callbacks attached.
TEST_F (BatchQcTransport, PlayWithoutAnEngineDoesNothing)
{
    BatchQcWorkspace noEngine (nullptr, juce::File());
    noEngine.addAnalysedReference (track, analysedResult (2.0));
    noEngine.trackSelector.setSelectedId (2, juce::sendNotificationSync);
    CallbackRecorder recorder (noEngine);
    noEngine.togglePlayback();
    EXPECT_TRUE (recorder.calls.empty());
    EXPECT_FALSE (noEngine.playButton.isEnabled());
}

namespace
{
    /** The menu's items as "id text" with "-" for a disabled item, and a section header as "# text". */
    std::vector<std::string> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<std::string> items;
        // next() must succeed before getItem() may be read, so it is the loop condition. Submenus
        // are not entered.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                items.push_back ("# " + item.text.toStdString());
            else
                items.push_back (std::to_string (item.itemID) + " " + item.text.toStdString() + (item.isEnabled ? "" : " -"));
        }
        return items;
    }
}

// Item ids are the slot index plus one, because PopupMenu reports 0 for a dismissed menu. The hint
// is expected in the two cases where no item can be chosen; a free or already loaded slot leaves
// it out. Each slot's state is asked for once, in order.
TEST_F (BatchQcTransport, SlotMenuOffersTheSlotsAsTheEditorDescribesThem)
{
    using S = BatchQcWorkspace::ComparisonSlot;
    const std::string hint = "# Right-click an A/B/C/D slot to empty it.";
    struct Case { const char* what; std::array<S, 4> slots; std::vector<std::string> items; };
    const std::vector<Case> cases {
        { "all empty", { S::free, S::free, S::free, S::free }, { "1 Slot A", "2 Slot B", "3 Slot C", "4 Slot D" } },
        { "all taken by other files", { S::occupied, S::occupied, S::occupied, S::occupied },
          { "1 Slot A (occupied) -", "2 Slot B (occupied) -", "3 Slot C (occupied) -", "4 Slot D (occupied) -", hint } },
        { "one of each", { S::alreadyLoaded, S::loadedElsewhere, S::occupied, S::free },
          { "1 Use Slot A (already loaded)", "2 Slot B -", "3 Slot C (occupied) -", "4 Slot D" } },
        { "loaded elsewhere, the rest taken", { S::occupied, S::occupied, S::loadedElsewhere, S::occupied },
          { "1 Slot A (occupied) -", "2 Slot B (occupied) -", "3 Slot C -", "4 Slot D (occupied) -", hint } },
    };
    CallbackRecorder recorder (*ws);
    const auto asked = [&] (int slot) { return CallbackRecorder::named ("getComparisonSlot", track) + " " + std::to_string (slot); };
    for (const auto& c : cases)
    {
        recorder.slots = c.slots;
        recorder.calls.clear();
        EXPECT_EQ (itemsOf (ws->buildSlotMenu (*ws->shownEntry())), c.items) << c.what;
        EXPECT_EQ (recorder.calls, (std::vector<std::string> { asked (0), asked (1), asked (2), asked (3) })) << c.what;
    }
}

// The 201 pixel width spreads 2 s over 200 steps, so x = 50 means 0.5 s. The finding at 1.25 s
// sits at x = 125: a click 4 pixels away snaps to it and selects it, while one 6 pixels away seeks
// to its own 1.31 s and clears the selection, shown as -1.
TEST_F (BatchQcTransport, AClickOnTheTimelineSeeksTheTrackAndAFindingClickLandsOnIt)
{
    CallbackRecorder recorder (*ws);
    ws->entries.front().markers = { { 1.25, "Highest true peak" } };
    ws->showSelection();
    ws->timeline.setBounds (0, 0, 201, 105); // 100 pixels per second

    const auto cursorAt = [this] (double s)
    {
        return CallbackRecorder::named ("setAuditionCursor", track) + " " + juce::String (s, 3).toStdString();
    };
    struct Case { float x; double playhead; double selected; };
    for (const auto& c : { Case { 50.0f, 0.5, -1.0 }, Case { 121.0f, 1.25, 1.25 }, Case { 131.0f, 1.31, -1.0 } })
    {
        recorder.calls.clear();
        ws->timeline.mouseDown (mouseEventOn (ws->timeline, { c.x, 40.0f }));
        EXPECT_DOUBLE_EQ (ws->playheadSeconds, c.playhead) << c.x;
        EXPECT_EQ (ws->timeline.selectedSeconds, c.selected) << c.x;
        EXPECT_EQ (recorder.calls, std::vector<std::string> { cursorAt (c.playhead) }) << c.x;
    }
}

} // namespace
} // namespace BatchQcTransportTests
