#include "BatchQcTestSupport.h"

#include "batch/BatchQcAacPreview.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace BatchQcAacThreadedTests
{
namespace
{

using namespace quillfen::test;

// The preview thread runs the tools and writes its status last while the message thread
// polls it far more often than the timer would, starts the decoded file's analysis on the
// session's own thread, and cancels or replaces previews that are still running. Run under
// TSan.

namespace
{
    bool pollUntilDone (BatchQcWorkspace& workspace)
    {
        return waitUntil ([&workspace]
        {
            if (workspace.isTimerRunning (BatchQcWorkspace::aacTimer))
                workspace.timerCallback (BatchQcWorkspace::aacTimer);
            return ! workspace.isTimerRunning (BatchQcWorkspace::aacTimer);
        }, std::chrono::seconds (180));
    }

    void scanAndShow (BatchQcWorkspace& workspace, const juce::File& file)
    {
        workspace.addInputs ({ file.getFullPathName() });
        ASSERT_TRUE (waitUntil ([&workspace]
        {
            if (workspace.isScanning())
                workspace.timerCallback (BatchQcWorkspace::scanTimer);
            return ! workspace.isScanning();
        }));
        workspace.trackSelector.setSelectedId (2, juce::sendNotificationSync);
        ASSERT_NE (workspace.shownEntry(), nullptr);
    }
}

TEST (BatchQcAacThreaded, PollFollowsTheRoundTripAndTheDecodedAnalysisToAcceptance)
{
    TemporaryFolder folder;
    const auto track = folder.file ("Track.wav");
    ASSERT_TRUE (writeAudioFile (track, makeSine (48000.0, 2, 997.0, -3.0, 3.0), 48000.0, 24));
    BatchQcWorkspace workspace (nullptr, folder.file ("batch.json"));
    ASSERT_NO_FATAL_FAILURE (scanAndShow (workspace, track));
    workspace.aacTools.ffmpegCandidates = { "/usr/bin/ffmpeg" };

    workspace.aacCheckButton.onClick();
    ASSERT_TRUE (pollUntilDone (workspace));
    EXPECT_EQ (workspace.statusLabel.getText(), "AAC preview ready.");
    ASSERT_TRUE (workspace.aacReady);
    EXPECT_TRUE (workspace.entries.front().aacReport.startsWith ("AAC ROUNDTRIP | FFmpeg AAC-LC"));
    EXPECT_FALSE (workspace.aacPreview->isThreadRunning());
}

TEST (BatchQcAacThreaded, CancelAndRestartStopRunningPreviewsCleanly)
{
    TemporaryFolder folder;
    const auto track = folder.file ("Track.wav");
    ASSERT_TRUE (writeAudioFile (track, makeSine (44100.0, 2, 997.0, -3.0, 8.0), 44100.0, 16));
    BatchQcWorkspace workspace (nullptr, folder.file ("batch.json"));
    ASSERT_NO_FATAL_FAILURE (scanAndShow (workspace, track));
    workspace.aacTools.ffmpegCandidates = { "/usr/bin/ffmpeg" };

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        workspace.aacCheckButton.onClick();
        ASSERT_NE (workspace.aacPreview, nullptr);
        const auto tempFolder = workspace.aacPreview->tempFolder;
        // Polls meet the thread mid-step; each round stops it at another point.
        for (int tick = 0; tick < 5 + 10 * round; ++tick)
        {
            workspace.timerCallback (BatchQcWorkspace::aacTimer);
            juce::Thread::sleep (2);
        }
        if (round % 2 == 0)
        {
            workspace.aacCheckButton.onClick();
            EXPECT_EQ (workspace.statusLabel.getText(), "AAC check cancelled.");
        }
        else
            workspace.startAacPreview (workspace.entries.front(), false);
        // The tools stop and the folder goes on the writer thread.
        EXPECT_TRUE (filesSettled (workspace));
        EXPECT_FALSE (tempFolder.exists());
        workspace.clearAacPreview();
    }

    // After all that a whole round trip still ends in an accepted preview.
    workspace.aacCheckButton.onClick();
    ASSERT_TRUE (pollUntilDone (workspace));
    EXPECT_TRUE (workspace.aacReady);
}

} // namespace
} // namespace BatchQcAacThreadedTests
