// Batch audition without the editor's callbacks on the JACK dummy server that scripts/test
// starts: the workspace drives the processor's own playback engine, which the server's
// audio thread plays, and the playhead follows it at the workspace's transport ticks.
#include "BatchQcTestSupport.h"

#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace BatchQcTransportJackTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** The processor as the standalone application hosts it, on the server's client "Quillfen". */
    struct BatchQcOnJackServer : ::testing::Test
    {
        std::unique_ptr<JackServerTurn> turn;
        std::unique_ptr<QuillfenAudioProcessor> processor;
        juce::AudioProcessorPlayer player;
        juce::AudioDeviceManager devices;
        double rate = 0.0;

        void SetUp() override
        {
            if (! jackServerConfigured())
                GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set: scripts/test starts the dummy server";

            turn = std::make_unique<JackServerTurn>();
            ASSERT_TRUE (turn->isHeld());
            processor = makeStandaloneProcessor();
            player.setProcessor (processor.get());
            devices.setCurrentAudioDeviceType ("JACK", true);
            ASSERT_EQ (devices.initialise (0, 2, nullptr, false), juce::String());
            auto* device = devices.getCurrentAudioDevice();
            ASSERT_NE (device, nullptr);
            rate = device->getCurrentSampleRate();
            devices.addAudioCallback (&player);
        }

        void TearDown() override
        {
            if (processor == nullptr)
                return;
            devices.removeAudioCallback (&player);
            devices.closeAudioDevice();
            player.setProcessor (nullptr);
        }
    };
}

TEST_F (BatchQcOnJackServer, PlayMovesThePlayheadWithTheEngineAndASeekWhilePlayingContinuesThere)
{
    TemporaryFolder folder;
    const auto track = writeTone (folder, "Track.wav", 4.0, rate);
    auto& engine = processor->filePlaybackEngine;
    BatchQcWorkspace ws (&engine, juce::File());
    ws.addAnalysedReference (track, analysedResult (4.0, rate));
    ws.trackSelector.setSelectedId (2, juce::sendNotificationSync);
    ws.setVisible (true); // the transport ticks run while the workspace is visible

    ws.togglePlayback();
    EXPECT_EQ (ws.playButton.getButtonText(), "Pause");

    // The ticks bring the engine's position to the playhead, the timeline and the label.
    ASSERT_TRUE (waitUntil ([&] { return ws.playheadSeconds >= 0.5; }, std::chrono::seconds (10)))
        << "the playhead never moved: " << ws.playheadSeconds;
    const double first = ws.playheadSeconds;
    const auto firstAt = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (waitUntil ([&] { return ws.playheadSeconds >= first + 0.4; }, std::chrono::seconds (10)));
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - firstAt) / 1000.0;
    EXPECT_LE (ws.playheadSeconds - first, elapsed + 0.25) << "the playhead runs no faster than the clock";
    EXPECT_EQ (ws.timeline.playheadSeconds, ws.playheadSeconds);
    EXPECT_EQ (ws.timeLabel.getText(), juce::String (ws.playheadSeconds, 3) + " s");
    EXPECT_TRUE (engine.playing.load());

    // A seek while playing carries on from the new place, not from the old one.
    ws.seekTo (2.5);
    EXPECT_EQ (ws.playheadSeconds, 2.5);
    ASSERT_TRUE (waitUntil ([&] { return ws.playheadSeconds > 2.7; }, std::chrono::seconds (10)));
    EXPECT_LT (ws.playheadSeconds, 3.5);
    EXPECT_TRUE (engine.playing.load() || engine.playWhenReady.load());
    EXPECT_EQ (ws.playButton.getButtonText(), "Pause");

    // Played to its end, the track starts again from the beginning on the next Play.
    ASSERT_TRUE (waitUntil ([&] { return engine.endReached.load(); }, std::chrono::seconds (10)));
    ASSERT_TRUE (waitUntil ([&] { return ws.playButton.getButtonText() == "Play"; }, std::chrono::seconds (5)));
    ws.togglePlayback();
    EXPECT_LT (ws.playheadSeconds, 0.5);
    ASSERT_TRUE (waitUntil ([&] { return ws.playheadSeconds > 0.3 && ws.playheadSeconds < 1.5; }, std::chrono::seconds (10)));

    ws.stopPlayback();
    EXPECT_FALSE (engine.playing.load());
}

} // namespace
} // namespace BatchQcTransportJackTests
