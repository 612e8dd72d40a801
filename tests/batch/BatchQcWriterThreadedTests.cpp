#include "BatchQcTestSupport.h"
#include "PdfTestSupport.h"

#include "batch/BatchQcFile.h"
#include "batch/BatchQcReport.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>

namespace BatchQcWriterThreadedTests
{
namespace
{

using namespace quillfen::test;

// The writer thread works on copies the message thread hands it while the message thread
// goes on changing the batch; the workspace may go while a write runs. Run under TSan.

namespace
{
    using Entry = BatchQcWorkspace::Entry;

    Entry trackNumbered (int index)
    {
        Entry entry;
        entry.path = juce::File ("/masters/" + juce::String (index) + " Take.wav");
        entry.verdict = "PASS";
        entry.report = "TRUE PEAK   PASS   -1.20 dBTP at 12.345 s\nLimit -1.0 dBTP";
        entry.format = "WAV / 48000 Hz / 24-bit / 2 ch";
        entry.seconds = 60.0 + index;
        entry.rate = 48000.0;
        entry.wave.assign (FileAnalysis::waveColumns, { -0.3f, 0.3f });
        entry.markers = { { 1.5, "Near full scale" } };
        return entry;
    }

    void listTracks (BatchQcWorkspace& workspace, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto entry = trackNumbered (i);
            workspace.addEntry (entry.path, entry.verdict, entry.report);
            workspace.entries.back() = entry;
        }
    }

    /** The ids of this process's threads. */
    std::set<juce::String> threadIds()
    {
        std::set<juce::String> ids;
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            ids.insert (task.getFileName());
        return ids;
    }

    /** The threads of this process once a first workspace has saved and gone: the
        framework's own (its timer thread among them) have started by then. */
    std::set<juce::String> threadsAfterAFirstWorkspace (const TemporaryFolder& folder)
    {
        {
            BatchQcWorkspace first (nullptr, folder.file ("first/batch.json"));
            listTracks (first, 1);
            first.saveBatch();
            EXPECT_TRUE (filesSettled (first));
        }
        return threadIds();
    }

    /** Whether every thread of this process was there `before`: a thread that was and has
        ended since (one still leaving when they were listed) is no thread left behind. */
    bool noThreadBesides (const std::set<juce::String>& before)
    {
        const auto now = threadIds();
        return std::includes (before.begin(), before.end(), now.begin(), now.end());
    }

    /** Holds the writer thread inside its writes until it is told to stop: the workspace is
        then being destroyed on the message thread, with the write still running. */
    SafeTextFile::WriteBytes heldUntilStopped (std::shared_ptr<juce::WaitableEvent> entered)
    {
        return [entered] (juce::OutputStream& out, const void* data, size_t size)
        {
            entered->signal();
            auto* writerThread = juce::Thread::getCurrentThread();
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
            // The stop request comes with a notification of the thread's own event.
            while (writerThread != nullptr && ! writerThread->threadShouldExit()
                   && juce::Time::getMillisecondCounterHiRes() < deadline)
                writerThread->wait (1000);
            return out.write (data, size);
        };
    }
}

TEST (BatchQcWriterThreaded, SavesRaceEditsAndTheLastOneWins)
{
    TemporaryFolder folder;
    const auto batchFile = folder.file ("Quillfen-BatchQC-DesignTest.json");
    BatchQcWorkspace workspace (nullptr, batchFile);
    listTracks (workspace, 20);

    // Every edit asks for a save while earlier ones are still being written.
    for (int round = 0; round < 60; ++round)
    {
        auto& entry = workspace.entries[(size_t) (round % 20)];
        entry.verdict = round % 2 == 0 ? "REVIEW" : "ATTENTION";
        entry.report << "\nRound " << round;
        entry.wave[(size_t) round].max = 0.9f;
        entry.markers.push_back ({ 2.0 + round, "Inter-sample over" });
        workspace.creditEditor.setText ("Credit " + juce::String (round), false);
        workspace.saveBatch();
        if (round % 7 == 0)
            workspace.pollFiles();
    }
    const auto latest = BatchQcFile::toText (workspace.entries, "Credit 59");

    ASSERT_TRUE (filesSettled (workspace));
    EXPECT_EQ (batchFile.loadFileAsString(), latest);
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (BatchQcWriterThreaded, DestroyingTheWorkspaceMidSaveLeavesTheNewFileWholeAndNoThread)
{
    TemporaryFolder folder;
    const auto batchFile = folder.file ("Quillfen-BatchQC-DesignTest.json");
    const auto threadsBefore = threadsAfterAFirstWorkspace (folder);

    auto entered = std::make_shared<juce::WaitableEvent> (true);
    auto workspace = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
    listTracks (*workspace, 30);
    ASSERT_TRUE (batchFile.replaceWithText ("the old batch"));
    workspace->writeBytes = heldUntilStopped (entered);
    workspace->saveBatch();
    ASSERT_TRUE (entered->wait (60000));
    // A second save waits behind the one being written.
    workspace->entries[4].verdict = "ATTENTION";
    workspace->saveBatch();
    const auto latest = BatchQcFile::toText (workspace->entries, "Mastered by Dorvanne");

    workspace.reset();

    EXPECT_EQ (batchFile.loadFileAsString(), latest) << "the saves asked for are written before the workspace goes";
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file stays";
    EXPECT_TRUE (waitUntil ([&threadsBefore] { return noThreadBesides (threadsBefore); }, std::chrono::seconds (10)))
        << threadIds().size() << " threads, " << threadsBefore.size() << " before";
}

TEST (BatchQcWriterThreaded, DestroyingTheWorkspaceMidReportLeavesTheOldFileAndNoThread)
{
    TemporaryFolder folder;
    const auto threadsBefore = threadsAfterAFirstWorkspace (folder);

    auto entered = std::make_shared<juce::WaitableEvent> (true);
    auto workspace = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
    listTracks (*workspace, 12);
    const auto target = folder.file ("report.pdf");
    ASSERT_TRUE (target.replaceWithText ("the last good report"));
    const auto snapshot = BatchQcReport::snapshot (*workspace);
    workspace->writeBytes = heldUntilStopped (entered);
    BatchQcReport::startWriting (*workspace, target, snapshot);
    ASSERT_TRUE (entered->wait (60000));
    // A second report waits; it is given up with the workspace.
    BatchQcReport::startWriting (*workspace, folder.file ("second.pdf"), snapshot);

    workspace.reset();

    EXPECT_EQ (target.loadFileAsString(), "the last good report");
    EXPECT_FALSE (folder.file ("second.pdf").exists());
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file stays";
    EXPECT_TRUE (waitUntil ([&threadsBefore] { return noThreadBesides (threadsBefore); }, std::chrono::seconds (10)));
}

TEST (BatchQcWriterThreaded, DestroyingTheWorkspaceDuringTheReadKeepsTheFileAndWhatWaitedForIt)
{
    TemporaryFolder folder;
    const auto batchFile = folder.file ("Quillfen-BatchQC-DesignTest.json");
    std::vector<Entry> stored;
    for (int i = 0; i < 200; ++i)
        stored.push_back (trackNumbered (i));
    const auto text = BatchQcFile::toText (stored, "Stored");
    ASSERT_TRUE (batchFile.replaceWithText (text));
    const auto threadsBefore = threadsAfterAFirstWorkspace (folder);

    // Gone during the read with nothing waiting: the file stays as it was.
    std::make_unique<BatchQcWorkspace> (nullptr, batchFile).reset();
    EXPECT_EQ (batchFile.loadFileAsString(), text);

    // Gone during the read with a slot analysis waiting for it: both reach the file.
    auto workspace = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
    const auto tone = writeTone (folder, "Slot.wav", 0.5, 48000.0);
    workspace->addAnalysedReference (tone, analysedResult (0.5));
    workspace.reset();
    const auto onDisk = BatchQcFile::readFile (batchFile);
    ASSERT_TRUE (onDisk.has_value());
    ASSERT_EQ (onDisk->entries.size(), stored.size() + 1);
    EXPECT_EQ (onDisk->entries.back().path, tone);
    EXPECT_EQ (onDisk->credit, "Stored");

    EXPECT_TRUE (waitUntil ([&threadsBefore] { return noThreadBesides (threadsBefore); }, std::chrono::seconds (10)));
}

} // namespace
} // namespace BatchQcWriterThreadedTests
