// The workspace's transport commands on the message thread while the playback engine's
// producer decodes and an audio thread plays: the hand-over TSan must see.
#include "BatchQcTestSupport.h"

#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace BatchQcTransportThreadedTests
{
namespace
{

using namespace quillfen::test;

TEST (BatchQcTransportThreaded, CommandsRaceNeitherTheProducerNorTheAudioThread)
{
    ProcessorHarness harness;
    auto& engine = harness.processor->filePlaybackEngine;
    harness.start();
    QuillfenAudioProcessorTestProbe::stopTimer (*harness.processor);

    TemporaryFolder folder;
    const std::array<double, 2> lengths { 2.0, 3.0 };
    BatchQcWorkspace ws (&engine, juce::File());
    for (size_t i = 0; i < lengths.size(); ++i)
        ws.addAnalysedReference (writeTone (folder, "Track" + juce::String ((int) i) + ".wav", lengths[i], 48000.0),
                                 analysedResult (lengths[i]));

    // The device plays blocks of half a second's input until the commands are done.
    std::atomic<bool> commandsDone { false };
    std::atomic<int> blocksRun { 0 };
    std::thread device ([&]
    {
        juce::AudioBuffer<float> input (2, 24000);
        input.clear();
        while (! commandsDone.load())
        {
            harness.run (input);
            blocksRun.fetch_add (1);
        }
    });

    juce::Random random (50);
    const auto readsBefore = engine.ring.readIndex();
    for (int step = 0; step < 400; ++step)
    {
        const int track = step / 100 % 2;
        if (step % 100 == 0)
            ws.trackSelector.setSelectedId (track + 2, juce::sendNotificationSync);

        switch (random.nextInt (5))
        {
            case 0:  ws.togglePlayback(); break;
            case 1:  ws.seekTo (random.nextDouble() * 4.0 - 0.5); break;
            case 2:  ws.stopPlayback(); ws.togglePlayback(); break;
            default: ws.updateTransport(); break;
        }
        EXPECT_GE (ws.playheadSeconds, 0.0) << step;
        EXPECT_LE (ws.playheadSeconds, lengths[(size_t) track]) << step;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    // The audio thread took frames while the commands ran; make sure it plays once more.
    ws.stopPlayback();
    ws.seekTo (0.0);
    ws.togglePlayback();
    EXPECT_TRUE (waitUntil ([&] { return engine.ring.readIndex() > readsBefore; })) << "the audio thread never played";
    ws.togglePlayback();
    EXPECT_FALSE (engine.playing.load());
    EXPECT_FALSE (engine.playWhenReady.load());

    commandsDone = true;
    device.join();
    EXPECT_GT (blocksRun.load(), 0);
    ws.stopPlayback();
    EXPECT_TRUE (ws.playingPath.isEmpty());
}

} // namespace
} // namespace BatchQcTransportThreadedTests
