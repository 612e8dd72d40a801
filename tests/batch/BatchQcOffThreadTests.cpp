/*
 * Stops a batch workspace's writer in the middle of a write and checks what the message thread can
 * see before, during and after it. A test typically lists tracks, installs the holding byte
 * writer, starts a save or a report and waits until the writer has entered the hook. It then
 * signals the release and calls filesSettled before it looks at the disk or the status line.
 * Fixture, hook and writer share one HeldWrite, which has to be released before the workspace is
 * destroyed. Other tests catch a start-up read before it is put in place, and a preview folder
 * that lives as long as its session is held.
 */
#include "BatchQcTestSupport.h"
#include "PdfTestSupport.h"

#include "batch/BatchQcFile.h"
#include "batch/BatchQcReport.h"
#include "support/processor/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace BatchQcOffThreadTests
{
namespace
{

using namespace quillfen::test;

// The workspace's slow file work runs on its writer thread: the batch file's saves and its
// read at start-up, the PDF report, and letting go of AAC previews. The message thread only
// hands a copy over and returns; the poll shows the outcome. A write is held inside the
// writer (through the workspace's byte-writing hook) to look at the state while it runs.

namespace
{
    using Entry = BatchQcWorkspace::Entry;

    /** A byte writer that holds the writer thread inside its first write until released. */
    struct HeldWrite
    {
        // Both events are manual-reset and stay signalled. The first write blocks; after the
        // release, later writes pass straight through without another signal.
        juce::WaitableEvent entered { true };
        juce::WaitableEvent released { true };
        // Counted on the writer thread and read by the test, hence atomic. It counts calls of the
        // hook, which equals the number of saves only while a save writes its text in one call.
        std::atomic<int> writes { 0 };

        static SafeTextFile::WriteBytes hook (const std::shared_ptr<HeldWrite>& held)
        {
            // The lambda owns a share of the state, so a write in progress can still use the
            // events after the fixture has dropped its own pointer.
            return [held] (juce::OutputStream& out, const void* data, size_t size)
            {
                ++held->writes;
                // Signalled before the wait: a test that sees it knows that the writer is inside a
                // write and that this block has not been passed on yet.
                held->entered.signal();
                // Bounded, so that a failed test cannot keep the writer forever.
                held->released.wait (60000);
                // The data goes out in full after the hold, so a held write ends like an ordinary
                // one.
                return out.write (data, size);
            };
        }
    };

    /** A listed track with a report, a full overview wave and findings, as a scan leaves it. */
    Entry judgedTrack (int index)
    {
        // The index varies path, verdict, loudness, length, size and time, so that tracks can be
        // told apart. Index 3, for example, gives "03 Track.wav", REVIEW because 3 % 3 is 0, -10.6
        // LUFS and 183 seconds; index 4 gives PASS and -10.85 LUFS.
        Entry entry;
        entry.path = juce::File ("/masters/Album/" + juce::String (index).paddedLeft ('0', 2) + " Track.wav");
        entry.verdict = index % 3 == 0 ? "REVIEW" : "PASS";
        entry.report = "WAV / 48000 Hz / 24-bit / 2 ch\nIntegrated -9.85 LUFS\n\nTRUE PEAK   PASS   -1.20 dBTP at 12.345 s";
        entry.format = "WAV / 48000 Hz / 24-bit / 2 ch";
        entry.container = "WAV file";
        entry.bits = 24;
        entry.channels = 2;
        entry.waveCode = 1;
        entry.integratedLufs = -9.85f - 0.25f * (float) index;
        entry.truePeak = -1.2f;
        entry.seconds = 180.0 + index;
        entry.rate = 48000.0;
        entry.bytes = 1000 + index;
        entry.modified = 1765843200123 + index;
        entry.wave.assign (FileAnalysis::waveColumns, { -0.4f, 0.45f });
        entry.markers = { { 12.345, "Highest true peak" }, { 90.0, "Near full scale" } };
        return entry;
    }

    struct BatchQcOffThread : ::testing::Test
    {
        // Members are destroyed from the last to the first: the workspace goes while its folder
        // still exists, and the folder goes at the end.
        TemporaryFolder folder;
        // The subfolder keeps tones and notes, which tests put directly into the temporary folder,
        // out of the count of files beside the batch file.
        juce::File batchFile = folder.file ("settings/Quillfen-BatchQC-DesignTest.json");
        std::shared_ptr<HeldWrite> held = std::make_shared<HeldWrite>();
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);

        ~BatchQcOffThread() override
        {
            // Whatever a test left held is let go before the workspace waits for its writer.
            held->released.signal();
        }

        void listTracks (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto entry = judgedTrack (i);
                ws->addEntry (entry.path, entry.verdict, entry.report);
                // addEntry is given just path, verdict and report. Overwriting the new last entry
                // adds the wave, markers and measurements that the stored text is compared with.
                ws->entries.back() = entry;
            }
        }

        // Has to come before the save or report that is to be held. A test that first needs a
        // finished file on disk saves and settles before calling this.
        void holdWrites() { ws->writeBytes = HeldWrite::hook (held); }

        /** The workspace's message loop runs while the writer is held: a posted call comes. */
        static bool messageLoopRuns()
        {
            // The flag is shared with the callback, which may still be queued when the ten seconds
            // are over and this function has returned.
            auto ran = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([ran] { ran->store (true); });
            return waitUntil ([ran] { return ran->load(); }, std::chrono::seconds (10));
        }

        /** The files in the batch file's folder, hidden ones too. */
        int filesBesideTheBatchFile() const
        {
            // With the batch file in place, a count of 1 means that no temporary file is left;
            // after a clear the count must be 0.
            return batchFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
        }

        void writeStoredBatch (const std::vector<Entry>& entries, const juce::String& credit)
        {
            // A failed ASSERT leaves this helper but not the test that called it.
            ASSERT_TRUE (batchFile.getParentDirectory().createDirectory().wasOk());
            // Built with the same conversion as the expected values, so a restored batch can be
            // compared with the stored text directly.
            ASSERT_TRUE (SafeTextFile::writeReplacing (batchFile, BatchQcFile::toText (entries, credit)));
        }
    };
}

//==============================================================================
TEST_F (BatchQcOffThread, ASaveReturnsBeforeTheFileExistsAndTheFileAppearsWhole)
{
    listTracks (40);
    holdWrites();

    ws->saveBatch();
    // Without this wait the checks below could pass merely because the write had not begun.
    ASSERT_TRUE (held->entered.wait (60000)) << "the writer thread writes the file";
    EXPECT_FALSE (batchFile.exists()) << "nothing is at the target while it is written";
    EXPECT_TRUE (ws->isWritingFiles());
    EXPECT_TRUE (messageLoopRuns()) << "the window stays responsive";
    EXPECT_EQ (ws->statusLabel.getText(), "Drop a folder on Quillfen or choose a folder.") << "a save says nothing";

    held->released.signal();
    ASSERT_TRUE (filesSettled (*ws));
    // No line of this test sets a credit, so the expected one is what a fresh workspace has in its
    // editor.
    EXPECT_EQ (batchFile.loadFileAsString(), BatchQcFile::toText (ws->entries, "Mastered by Dorvanne"));
    EXPECT_EQ (filesBesideTheBatchFile(), 1) << "no temporary file stays";
    EXPECT_FALSE (ws->isTimerRunning (BatchQcWorkspace::fileTimer)) << "the poll ends with the work";
}

TEST_F (BatchQcOffThread, AnEditDuringASaveEndsWithTheLatestStateOnDisk)
{
    listTracks (10);
    holdWrites();
    ws->saveBatch();
    ASSERT_TRUE (held->entered.wait (60000));

    // Edits while the first save is written; each asks for a save of its own.
    ws->entries[3].verdict = "ATTENTION";
    // This request waits behind the held save and is overtaken by the one below. Its state, with
    // ten tracks and the old credit, must not be written at all.
    ws->saveBatch();
    // Passing false sends no change message, so the new credit reaches the disk through the
    // explicit save that follows.
    ws->creditEditor.setText ("Mastered by Ilse", false);
    const auto added = judgedTrack (10);
    ws->addEntry (added.path, added.verdict, added.report);
    ws->entries.back() = added;
    ws->saveBatch();
    // Taken while the first save is still held: the file must end up with the state at the last
    // request, not at the first.
    const auto latest = BatchQcFile::toText (ws->entries, "Mastered by Ilse");

    held->released.signal();
    ASSERT_TRUE (filesSettled (*ws));
    EXPECT_EQ (batchFile.loadFileAsString(), latest);
    EXPECT_EQ (held->writes.load(), 2) << "the first save, then only the newest of those that waited";
    EXPECT_EQ (filesBesideTheBatchFile(), 1);

    // The next start reads exactly that.
    ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
    // The stored batch is put in place by the poll, so the entries can be compared only after
    // this.
    ASSERT_TRUE (filesSettled (*ws));
    EXPECT_EQ (BatchQcFile::toText (ws->entries, ws->creditEditor.getText()), latest);
}

TEST_F (BatchQcOffThread, ClearingTheBatchWhileItIsSavedLeavesNoFile)
{
    listTracks (5);
    // An undisturbed save first, so that the clear has a real file to remove while a second save
    // is under way.
    ws->saveBatch();
    ASSERT_TRUE (filesSettled (*ws));
    ASSERT_TRUE (batchFile.existsAsFile());
    ws->refresh();

    holdWrites();
    ws->entries[0].verdict = "REVIEW";
    ws->saveBatch();
    ASSERT_TRUE (held->entered.wait (60000));
    // Called directly rather than through triggerClick, which posts the click for later, so that
    // the clear has run when the next line checks it.
    ws->clearBatchButton.onClick();
    EXPECT_TRUE (ws->entries.empty());
    // The old file goes at the clear itself, although the writer is still held with its own copy.
    EXPECT_FALSE (batchFile.exists());

    held->released.signal();
    ASSERT_TRUE (filesSettled (*ws));
    EXPECT_FALSE (batchFile.exists()) << "a save from before the clear does not put the file back";
    EXPECT_EQ (filesBesideTheBatchFile(), 0);
    EXPECT_EQ (ws->statusLabel.getText(), "Drop a folder on Quillfen or choose a folder.");
}

TEST_F (BatchQcOffThread, AFailedSaveIsShownWhenTheWriterIsDone)
{
    listTracks (3);
    ws->saveBatch();
    ASSERT_TRUE (filesSettled (*ws));
    const auto good = batchFile.loadFileAsString();

    ws->statusLabel.setText ("Scan finished", juce::dontSendNotification);
    // Passes on half the bytes and still returns the stream's success, so the failure has to be
    // noticed from the short output, not from the return value.
    ws->writeBytes = [] (juce::OutputStream& out, const void* data, size_t size) { return out.write (data, size / 2); };
    ws->entries[1].verdict = "ATTENTION";
    ws->saveBatch();
    EXPECT_EQ (ws->statusLabel.getText(), "Scan finished") << "nothing is known when the call returns";
    ASSERT_TRUE (filesSettled (*ws));
    // The failure is added behind the text that was there, so the outcome of the scan stays
    // readable.
    EXPECT_EQ (ws->statusLabel.getText(), "Scan finished. Could not save the last batch.");
    EXPECT_EQ (batchFile.loadFileAsString(), good);
    EXPECT_EQ (filesBesideTheBatchFile(), 1);
}

//==============================================================================
TEST_F (BatchQcOffThread, TheStoredBatchIsReadOffTheMessageThreadAndShownOnceInPlace)
{
    std::vector<Entry> stored;
    for (int i = 0; i < 30; ++i)
        stored.push_back (judgedTrack (i));
    writeStoredBatch (stored, "Mastered by Ilse");
    const auto text = batchFile.loadFileAsString();

    ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
    // Until the poll has put it in place the batch is empty and says it is loading.
    EXPECT_TRUE (ws->isRestoring());
    // The poll is a timer and needs the message loop, which does not run between the constructor
    // and filesSettled. These checks therefore see the loading state however quickly the read
    // ends.
    EXPECT_TRUE (ws->entries.empty());
    EXPECT_EQ (ws->statusLabel.getText(), "Loading the saved batch...");
    EXPECT_EQ (ws->listHeading.getText(), "TRACKS  /  0");
    EXPECT_FALSE (ws->savePdfButton.isEnabled());
    EXPECT_FALSE (ws->clearBatchButton.isEnabled());
    EXPECT_TRUE (ws->chooseFolderButton.isEnabled());

    ASSERT_TRUE (filesSettled (*ws));
    EXPECT_FALSE (ws->isRestoring());
    ASSERT_EQ (ws->entries.size(), stored.size());
    EXPECT_EQ (BatchQcFile::toText (ws->entries, ws->creditEditor.getText()), text);
    EXPECT_EQ (ws->trackSelector.getNumItems(), (int) stored.size() + 1);
    EXPECT_EQ (ws->statusLabel.getText(), "Scan finished");
    EXPECT_EQ (ws->listHeading.getText(), "TRACKS  /  30");
    EXPECT_TRUE (ws->savePdfButton.isEnabled());
    EXPECT_EQ (batchFile.loadFileAsString(), text) << "a restore writes nothing";
}

TEST_F (BatchQcOffThread, WhatArrivesWhileTheStoredBatchIsReadComesAfterIt)
{
    writeStoredBatch ({ judgedTrack (0), judgedTrack (1) }, "Stored credit");
    ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
    ASSERT_TRUE (ws->isRestoring());

    // A slot analysis and a typed credit, before the read is in place.
    const auto tone = writeTone (folder, "Slot A.wav", 1.0, 48000.0);
    ws->addAnalysedReference (tone, analysedResult (1.0));
    // Passing true sends the change message, as typing would; that marks this credit as newer than
    // the stored one.
    ws->creditEditor.setText ("Typed meanwhile", true);
    EXPECT_TRUE (ws->entries.empty()) << "the analysis joins the batch once it is in place";

    ASSERT_TRUE (filesSettled (*ws));
    // The two stored tracks come first and the analysed tone follows, although it was handed over
    // before they were in place.
    ASSERT_EQ (ws->entries.size(), 3u);
    EXPECT_EQ (ws->entries[0].path, judgedTrack (0).path);
    EXPECT_EQ (ws->entries[1].path, judgedTrack (1).path);
    EXPECT_EQ (ws->entries[2].path, tone);
    EXPECT_TRUE (ws->entries[2].verdict.isNotEmpty());
    EXPECT_EQ (ws->creditEditor.getText(), "Typed meanwhile");

    // The merged state has to be saved as well, otherwise the next start would lose the tone and
    // the typed credit.
    const auto onDisk = BatchQcFile::readFile (batchFile);
    ASSERT_TRUE (onDisk.has_value());
    EXPECT_EQ (onDisk->entries.size(), 3u);
    EXPECT_EQ (onDisk->credit, "Typed meanwhile");
}

TEST_F (BatchQcOffThread, ANewBatchDuringTheReadReplacesTheStoredOne)
{
    writeStoredBatch ({ judgedTrack (0), judgedTrack (1) }, "Stored credit");
    ws = std::make_unique<BatchQcWorkspace> (nullptr, batchFile);
    ASSERT_TRUE (ws->isRestoring());

    const auto notes = folder.file ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not audio"));
    // A file that is not audio is still listed as an entry, which is enough to start a new batch
    // without a scan of real audio.
    ws->addInputs ({ notes.getFullPathName() });
    // The new batch ends the restore at once; a read that finishes later must not bring the stored
    // tracks or their credit back.
    EXPECT_FALSE (ws->isRestoring());

    ASSERT_TRUE (filesSettled (*ws));
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->entries[0].path, notes);
    EXPECT_EQ (ws->creditEditor.getText(), "Mastered by Dorvanne");
    const auto onDisk = BatchQcFile::readFile (batchFile);
    ASSERT_TRUE (onDisk.has_value());
    ASSERT_EQ (onDisk->entries.size(), 1u);
    EXPECT_EQ (onDisk->entries[0].path, notes);
}

//==============================================================================
TEST_F (BatchQcOffThread, AReportIsWrittenOffTheMessageThreadWithTheSameContent)
{
    listTracks (3);
    ws->refresh();
    PdfScratch scratch;
    const auto snapshot = BatchQcReport::snapshot (*ws);
    const auto reference = scratch.file ("reference.pdf");
    // Written directly, before the hook is installed, to serve as the expected document for the
    // one from the writer thread.
    ASSERT_EQ (BatchQcReport::write (reference, snapshot), BatchQcReport::savedText);

    holdWrites();
    const auto target = scratch.file ("Client report.pdf");
    BatchQcReport::startWriting (*ws, scratch.file ("Client report"), snapshot);
    EXPECT_EQ (ws->statusLabel.getText(), "Saving the PDF...");
    ASSERT_TRUE (held->entered.wait (60000));
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (messageLoopRuns());
    // The report shows the batch as it was at the click.
    ws->entries[0].verdict = "ATTENTION";

    held->released.signal();
    ASSERT_TRUE (filesSettled (*ws));
    EXPECT_EQ (ws->statusLabel.getText(), "PDF saved.");
    ASSERT_TRUE (target.existsAsFile());
    const auto pages = pdfInfo (reference, "Pages");
    ASSERT_EQ (pdfInfo (target, "Pages"), pages);
    for (int page = 1; page <= pages.getIntValue(); ++page)
        EXPECT_EQ (pdfTextLines (target, page), pdfTextLines (reference, page)) << page;
    // The reference and the client report, and no temporary file beside them.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST_F (BatchQcOffThread, ReportsAreWrittenInTheOrderAskedAndTheLastToATargetWins)
{
    listTracks (2);
    PdfScratch scratch;
    // Two snapshots of different length make the documents distinguishable by page count: two
    // tracks give 3 pages, three tracks give 4.
    const auto first = BatchQcReport::snapshot (*ws);
    ws->entries.push_back (judgedTrack (7));
    const auto second = BatchQcReport::snapshot (*ws);
    const auto target = scratch.file ("report.pdf");

    holdWrites();
    BatchQcReport::startWriting (*ws, target, first);
    ASSERT_TRUE (held->entered.wait (60000));
    BatchQcReport::startWriting (*ws, target, second);
    // A waiting report for another file must not be dropped the way a waiting batch save is: each
    // target has to appear.
    BatchQcReport::startWriting (*ws, scratch.file ("other.pdf"), first);
    held->released.signal();

    ASSERT_TRUE (filesSettled (*ws));
    EXPECT_EQ (ws->statusLabel.getText(), "PDF saved.");
    EXPECT_EQ (pdfInfo (target, "Pages"), "4") << "overview and three tracks: the second report";
    EXPECT_EQ (pdfInfo (scratch.file ("other.pdf"), "Pages"), "3");
}

//==============================================================================
TEST_F (BatchQcOffThread, AnAacSessionStillHeldElsewhereTakesItsFolderWhenItGoes)
{
    listTracks (1);
    auto& entry = ws->entries.front();
    const auto source = writeTone (folder, "Track.wav", 1.0, 48000.0);
    entry.path = source;
    // The converter names a file that is not there and the candidate list is empty, so the test
    // does not depend on tools installed on the machine.
    ws->aacTools.converter = folder.file ("no-converter").getFullPathName();
    ws->aacTools.ffmpegCandidates = {};
    ws->aacTools.temporaryParent = folder.path();

    // Held as the processor holds the session it auditions.
    ws->startAacPreview (entry, false);
    ASSERT_NE (ws->aacPreview, nullptr);
    // Copied, because the preview that holds the path is gone after clearAacPreview.
    const auto tempFolder = ws->aacPreview->tempFolder;
    ASSERT_TRUE (tempFolder.isDirectory());
    // A second owner of the session: the folder must outlive the preview for as long as this
    // pointer is held.
    auto session = ws->aacPreview->session;

    ws->clearAacPreview();
    ASSERT_TRUE (filesSettled (*ws));
    EXPECT_TRUE (tempFolder.isDirectory()) << "its session is still held";

    session.reset();
    // While the workspace lives, the folder's removal is part of its file work, so it has to
    // settle before the check.
    ASSERT_TRUE (filesSettled (*ws));
    EXPECT_FALSE (tempFolder.exists());

    // After the workspace has gone, the folder goes with the session at once.
    ws->startAacPreview (ws->entries.front(), false);
    const auto laterFolder = ws->aacPreview->tempFolder;
    session = ws->aacPreview->session;
    ws.reset();
    EXPECT_TRUE (laterFolder.isDirectory());
    // With no workspace left to do the removal, dropping the last owner deletes the folder before
    // reset returns, so no wait follows.
    session.reset();
    EXPECT_FALSE (laterFolder.exists());
}

} // namespace
} // namespace BatchQcOffThreadTests
