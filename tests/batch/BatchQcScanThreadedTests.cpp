#include "BatchQcTestSupport.h"

#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace BatchQcScanThreadedTests
{
namespace
{

using namespace quillfen::test;

// The scanner's thread publishes its result and status while the message thread polls them
// every tick, and cancels or replaces passes that are still running. Run under TSan.

namespace
{
    juce::File scanFolder (const TemporaryFolder& folder, int files, double seconds)
    {
        const auto masters = folder.file ("masters");
        EXPECT_TRUE (masters.createDirectory());
        for (int n = 1; n <= files; ++n)
            EXPECT_TRUE (writeAudioFile (masters.getChildFile ("Track " + juce::String (n) + ".wav"),
                                         makeSine (48000.0, 2, 997.0, -20.0 + n, seconds), 48000.0, 16));
        return masters;
    }
}

TEST (BatchQcScanThreaded, PollFollowsTheScannerToTheEndOfTheFolder)
{
    TemporaryFolder folder;
    const auto masters = scanFolder (folder, 4, 2.0);
    BatchQcWorkspace workspace (nullptr, folder.file ("batch.json"));

    workspace.addInputs ({ masters.getFullPathName() });
    // Polled far more often than the timer would, to meet the analysis thread mid-pass.
    ASSERT_TRUE (waitUntil ([&workspace]
    {
        if (workspace.isScanning())
            workspace.timerCallback (BatchQcWorkspace::scanTimer);
        return ! workspace.isScanning();
    }));

    ASSERT_EQ (workspace.entries.size(), 4u);
    for (int n = 0; n < 4; ++n)
    {
        const auto& entry = workspace.entries[(size_t) n];
        EXPECT_EQ (entry.verdict, "PASS") << n;
        EXPECT_NEAR (entry.integratedLufs, -20.0 + (n + 1), 0.1) << n;
    }
    // The last pass has published; its thread may still be on its way out, and must get there.
    EXPECT_TRUE (waitUntil ([&workspace] { return ! workspace.scanner.isThreadRunning(); }, std::chrono::seconds (10)));
}

TEST (BatchQcScanThreaded, CancelAndNewInputsStopRunningPassesCleanly)
{
    TemporaryFolder folder;
    const auto masters = scanFolder (folder, 3, 8.0);
    BatchQcWorkspace workspace (nullptr, folder.file ("batch.json"));

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        workspace.addInputs ({ masters.getFullPathName() });
        ASSERT_TRUE (workspace.isScanning());
        // Let the pass get going, polling it, then stop it while it may still run.
        waitUntil ([&workspace]
        {
            workspace.timerCallback (BatchQcWorkspace::scanTimer);
            return ! workspace.isScanning() || workspace.scanner.progress.load() > 0.1f;
        }, std::chrono::seconds (20));
        workspace.cancelScanButton.onClick();
        EXPECT_FALSE (workspace.isScanning());
        EXPECT_FALSE (workspace.scanner.isThreadRunning());
        for (const auto& entry : workspace.entries)
            EXPECT_TRUE (entry.verdict == "PASS" || entry.verdict == "CANCELLED") << entry.verdict;
    }
}

} // namespace
} // namespace BatchQcScanThreadedTests
