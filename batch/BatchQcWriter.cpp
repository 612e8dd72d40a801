#include "batch/BatchQcWriter.h"

#include "processor/PrivateTemporaryFolder.h"

#include <utility>

//==============================================================================
void BatchQcWriter::FolderQueue::add (const juce::File& folder)
{
    {
        const std::scoped_lock guard (lock);
        if (thread != nullptr)
        {
            folders.push_back (folder);
            thread->notify();
            return;
        }
    }
    PrivateTemporaryFolder::remove (folder);
}

std::vector<juce::File> BatchQcWriter::FolderQueue::take()
{
    const std::scoped_lock guard (lock);
    return std::exchange (folders, {});
}

//==============================================================================
BatchQcWriter::BatchQcWriter()
    : juce::Thread ("Quillfen Batch QC files")
{
    restoreEnded.signal();
    folderQueue->thread = this;
    startThread (juce::Thread::Priority::low);
}

BatchQcWriter::~BatchQcWriter()
{
    // The thread finishes the saves and disposals that wait, then ends by itself.
    stopThread (stopTimeoutMs);

    {
        const std::scoped_lock guard (folderQueue->lock);
        folderQueue->thread = nullptr;
    }
    // A session that went after the thread had looked for the last time.
    for (const auto& folder : folderQueue->take())
        PrivateTemporaryFolder::remove (folder);
}

//==============================================================================
void BatchQcWriter::save (const juce::File& target, BatchQcFile::Batch batch, SafeTextFile::WriteBytes writeBytes)
{
    SaveJob job { target, std::move (batch), std::move (writeBytes), 0 };
    {
        const std::scoped_lock guard (renameLock);
        job.deletions = deletions;
    }

    // A save that waited and is now superseded is freed after the lock is let go.
    std::optional<SaveJob> superseded;
    {
        const std::scoped_lock guard (lock);
        superseded = std::exchange (saveRequest, std::move (job));
    }
    notify();
}

bool BatchQcWriter::deleteBatchFile (const juce::File& target)
{
    // Freed after both locks are let go.
    std::optional<SaveJob> dropped;
    const std::scoped_lock guard (renameLock);
    if (! target.deleteFile())
        return false;

    ++deletions;
    const std::scoped_lock requests (lock);
    dropped = std::exchange (saveRequest, std::nullopt);
    return true;
}

void BatchQcWriter::restore (const juce::File& file)
{
    restoreCancelled.store (false);
    restoreEnded.reset();
    {
        const std::scoped_lock guard (lock);
        restoreRequest = file;
    }
    notify();
}

void BatchQcWriter::cancelRestore()
{
    restoreCancelled.store (true);
}

void BatchQcWriter::writeReport (const juce::File& chosen, BatchQcReport::Snapshot snapshot,
                                 SafeTextFile::WriteBytes writeBytes)
{
    {
        const std::scoped_lock guard (lock);
        reportRequests.push_back ({ chosen, std::move (snapshot), std::move (writeBytes) });
    }
    notify();
}

void BatchQcWriter::dispose (std::unique_ptr<BatchQcAacPreview> preview)
{
    if (preview == nullptr)
        return;

    // The tools stop while the preview waits its turn.
    preview->signalThreadShouldExit();
    {
        const std::scoped_lock guard (lock);
        previewsToDispose.push_back (std::move (preview));
    }
    notify();
}

std::function<void (const juce::File&)> BatchQcWriter::folderRemover() const
{
    return [queue = folderQueue] (const juce::File& folder) { queue->add (folder); };
}

std::vector<BatchQcWriter::Finished> BatchQcWriter::takeFinished()
{
    const std::scoped_lock guard (lock);
    return std::exchange (finished, {});
}

bool BatchQcWriter::isIdle() const
{
    const std::scoped_lock guard (lock);
    const std::scoped_lock folders (folderQueue->lock);
    return ! working && ! restoreRequest && ! saveRequest && reportRequests.empty() && previewsToDispose.empty()
           && finished.empty() && folderQueue->folders.empty();
}

bool BatchQcWriter::waitForRestore (int timeoutMs)
{
    return restoreEnded.wait (timeoutMs);
}

//==============================================================================
void BatchQcWriter::finish (Finished result)
{
    const std::scoped_lock guard (lock);
    finished.push_back (std::move (result));
}

void BatchQcWriter::saveNow (SaveJob& job)
{
    const auto text = BatchQcFile::toText (job.batch.entries, job.batch.credit);

    // Declined when the file was deleted after the save was asked for: the batch it holds
    // was cleared, and the next save, if any, writes what came after.
    bool declined = false;
    const auto afterDeletions = [this, &job, &declined] (const std::function<bool()>& replace)
    {
        const std::scoped_lock guard (renameLock);
        declined = job.deletions != deletions;
        return ! declined && replace();
    };

    const bool saved = job.target.getParentDirectory().createDirectory().wasOk()
                       && SafeTextFile::writeReplacing (job.target, text, job.writeBytes, afterDeletions);
    finish ({ saved || declined ? Finished::Kind::batchSaved : Finished::Kind::batchNotSaved, std::nullopt, {} });
}

void BatchQcWriter::run()
{
    for (;;)
    {
        // One turn's work, taken under the lock: at most one job, in the order of what
        // matters most, and the folders handed back since the last turn.
        std::optional<juce::File> restoreFile;
        std::optional<SaveJob> saveJob;
        std::vector<std::unique_ptr<BatchQcAacPreview>> previews;
        std::optional<ReportJob> reportJob;
        std::vector<juce::File> folders;
        bool droppedRestore = false;
        bool hasWork = false;
        bool nothingLeft = false;
        {
            const std::scoped_lock guard (lock);
            const bool exiting = threadShouldExit();

            // A read no longer wanted is not begun.
            if (restoreRequest && (exiting || restoreCancelled.load()))
            {
                restoreRequest.reset();
                droppedRestore = true;
            }

            if (restoreRequest)
                restoreFile = std::exchange (restoreRequest, std::nullopt);
            else if (saveRequest)
                saveJob = std::exchange (saveRequest, std::nullopt);
            else if (! previewsToDispose.empty())
                previews = std::exchange (previewsToDispose, {});
            else if (! reportRequests.empty() && ! exiting)
            {
                reportJob = std::move (reportRequests.front());
                reportRequests.pop_front();
            }

            // Taken under the lock, a folder is never out of sight of isIdle.
            folders = folderQueue->take();
            hasWork = restoreFile || saveJob || ! previews.empty() || reportJob || ! folders.empty();
            working = hasWork;

            // Going, the reports not yet begun are given up.
            if (! hasWork && exiting)
            {
                reportRequests.clear();
                nothingLeft = true;
            }
        }

        if (droppedRestore)
            restoreEnded.signal();

        if (nothingLeft)
            return;

        if (! hasWork)
        {
            wait (-1);
            continue;
        }

        if (restoreFile)
        {
            auto batch = BatchQcFile::readFile (*restoreFile, [this] { return restoreCancelled.load() || threadShouldExit(); });
            finish ({ Finished::Kind::batchRestored, std::move (batch), {} });
            restoreEnded.signal();
        }
        else if (saveJob)
        {
            saveNow (*saveJob);
        }
        else if (reportJob)
        {
            auto status = BatchQcReport::write (reportJob->chosen, reportJob->snapshot, reportJob->writeBytes,
                                                [this] { return threadShouldExit(); });
            finish ({ Finished::Kind::reportWritten, std::nullopt, std::move (status) });
        }

        // A preview's session, unless the processor still holds it, hands its folder back to
        // the queue as it goes; the next turn removes it.
        previews.clear();
        for (const auto& folder : folders)
            PrivateTemporaryFolder::remove (folder);

        const std::scoped_lock guard (lock);
        working = false;
    }
}
