#include "BatchQcTestSupport.h"

#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

using namespace quillfen::test;

namespace
{
    /** The workspace over a processor's playback engine, prepared for a device as the
        processor prepares it, with the processor's own housekeeping stopped. */
    struct BatchQcTransport : ::testing::Test
    {
        ProcessorHarness harness;
        FilePlaybackEngine& engine = harness.processor->filePlaybackEngine;
        TemporaryFolder folder;
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (&engine, juce::File());
        juce::File track;

        void SetUp() override
        {
            harness.start();
            QuillfenAudioProcessorTestProbe::stopTimer (*harness.processor);
            track = writeTone (folder, "Track.wav", 2.0, 48000.0);
            ws->addAnalysedReference (track, analysedResult (2.0));
            ws->trackSelector.setSelectedId (2, juce::sendNotificationSync);
            ASSERT_TRUE (ws->timeline.isVisible());
        }

        std::string played (double seconds) const
        {
            return CallbackRecorder::named ("playAudition", track) + " " + juce::String (seconds, 3).toStdString();
        }
    };
}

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

TEST_F (BatchQcTransport, PlayPausesARunningAuditionOrCancelsAPendingStart)
{
    CallbackRecorder recorder (*ws);
    const auto stopTrack = CallbackRecorder::named ("stopAudition", track);

    // Pause: the engine is on the track and playing (or about to).
    recorder.auditionSource = true;
    for (const bool playWhenReady : { false, true })
    {
        engine.playing = ! playWhenReady;
        engine.playWhenReady = playWhenReady;
        recorder.calls.clear();
        ws->togglePlayback();
        EXPECT_EQ (recorder.calls, std::vector<std::string> { stopTrack });
    }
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
    ws->updateTransport();
    EXPECT_EQ (ws->playButton.getButtonText(), "Cancel");
    recorder.calls.clear();
    ws->togglePlayback();
    EXPECT_EQ (recorder.calls, std::vector<std::string> { stopTrack });
}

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
    EXPECT_EQ (ws->timeLabel.getText(), "1.234 s");
    EXPECT_EQ (ws->playButton.getButtonText(), "Play");

    engine.playWhenReady = true;
    ws->updateTransport();
    EXPECT_EQ (ws->playButton.getButtonText(), "Pause");
    engine.playWhenReady = false;

    recorder.auditionPending = true;
    ws->updateTransport();
    EXPECT_EQ (ws->timeLabel.getText(), "Preparing meters...");
}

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

TEST_F (BatchQcTransport, WithoutCallbacksTheFallbackEnginePlaysPausesAndResumes)
{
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

    const auto commands = engine.commandSerial.load();
    ws->togglePlayback(); // pause
    EXPECT_FALSE (engine.playing.load());
    EXPECT_FALSE (engine.playWhenReady.load());
    EXPECT_GT (engine.commandSerial.load(), commands);
    EXPECT_EQ (ws->playButton.getButtonText(), "Play");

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
