// The editor's tick against the threads it reads: the audio thread of a device playing and
// measuring, a slot analysis, the cursor probe, the post-resampling scan and the playback
// engine's reader. Runs under TSan.
#include "EditorTestSupport.h"
#include "support/TestSignals.h"
#include "support/processor/AudioFileFixtures.h"

#include <atomic>
#include <thread>

namespace EditorTickThreadedTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Source = QuillfenAudioProcessor::AnalysisSource;

    constexpr double deviceRate = 48000.0;
    constexpr double fileRate = 44100.0;   // another rate: the post-resampling scan runs too
    constexpr double toneSeconds = 4.0;
    constexpr int ticksPerPhase = 25;
}

TEST (EditorTickThreaded, TicksReadWhatTheAudioAnalysisProbeAndScanThreadsWrite)
{
    ProcessorHarness harness (deviceRate);
    harness.start();
    auto& p = *harness.processor;
    p.liveInputState.store (QuillfenAudioProcessor::running);

    QuillfenAudioProcessorEditor editor (p);
    editor.stopTimer();

    TemporaryFolder folder;
    const auto fileA = writeTone (folder, "A.wav", toneSeconds, fileRate);
    const auto fileB = writeTone (folder, "B.wav", toneSeconds, fileRate);
    ASSERT_TRUE (analyseInSlot (p, 0, fileA));

    // The audio thread measures the live input and mixes the audition for as long as the
    // message thread ticks.
    std::atomic<bool> stop { false };
    std::atomic<int> blocksRun { 0 };
    struct Joiner
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner() { stop.store (true); if (thread.joinable()) thread.join(); }
    };
    std::thread audio ([&]
    {
        const auto noise = makeWhiteNoise (deviceRate, 2, 0.25, 0.3f, 4);
        while (! stop.load())
        {
            harness.run (noise);
            ++blocksRun;
        }
    });

    const Joiner joiner { stop, audio };

    // The ticks this test makes itself; the editor's own timer may add more.
    int ticksMade = 0;
    const auto tick = [&] { editor.timerCallback(); ++ticksMade; };
    const auto tickFor = [&] (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            tick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
    };

    // FILE: the hand-over binds slot A, the audition plays, the cursor moves.
    p.currentSession = 0;
    p.pendingFileSource = true;
    tickFor (ticksPerPhase);
    EXPECT_EQ (p.analysisSource, (int) Source::file);
    p.startFileAudition();
    tickFor (ticksPerPhase);
    p.setFileCursorSeconds (1.5);
    tickFor (ticksPerPhase);

    // A second slot analyses while the ticks go on, then becomes current.
    EXPECT_TRUE (p.startAnalysisInSlot (1, fileB));
    tickFor (ticksPerPhase);
    EXPECT_TRUE (waitUntil ([&] { tick(); return p.fileSessions[1].isAnalysed(); }));
    p.selectFileSession (1, true);
    tickFor (ticksPerPhase);

    // LIVE, a new live session, and back to the file.
    p.stopAudition();
    EXPECT_FALSE (p.setAnalysisSource (Source::live)) << "true only for the file source";
    tickFor (ticksPerPhase);
    p.resetLiveSession();
    tickFor (ticksPerPhase);
    p.pendingFileSource = true;
    tickFor (ticksPerPhase);

    // The slot cleared under a running audition: the tick unbinds and stops the scan.
    p.startFileAudition();
    tickFor (ticksPerPhase);
    p.wipeFileSession (1);
    tickFor (ticksPerPhase);

    stop.store (true);
    audio.join();

    EXPECT_GT (blocksRun.load(), 0);
    EXPECT_GE (editor.ticks, ticksMade);
    EXPECT_GT (editor.refreshes, 0);
    EXPECT_FALSE (p.fileSessions[1].isOccupied());
}

} // namespace
} // namespace EditorTickThreadedTests
