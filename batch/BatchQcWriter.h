#pragma once

#include "batch/BatchQcAacPreview.h"
#include "batch/BatchQcFile.h"
#include "batch/BatchQcReport.h"
#include "processor/SafeTextFile.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/** The Batch QC workspace's slow file work, done on a thread of its own so that the window
    stays responsive: saving the batch file (seconds for a batch of thousands of tracks),
    reading it back when the workspace is built, writing PDF reports, and letting go of AAC
    previews (stopping their tools, removing their decoded files).

    The message thread hands each job over with everything it needs, copied (a snapshot of the
    batch, the report's texts), and returns at once; the thread works on the copies only. What
    has finished is collected by the workspace's poll (takeFinished), never pushed to it. The
    one lock is held only to move jobs and results in and out, and around the rename that puts
    a saved batch file in place, so the message thread never waits for formatting or writing.

    Order and what wins:
    - Batch file saves are written one after another, each whole and atomically (SafeTextFile).
      A save asked for while another is being written waits for it; when several wait, only
      the newest is written: the file always ends with the latest state asked for.
    - deleteBatchFile takes turns with a save's rename, and a save that was asked for before
      the deletion never puts the file back.
    - The stored batch is read before anything else; a read that is no longer wanted
      (cancelRestore) ends early and its result is dropped by the workspace.
    - Reports are written in the order asked for, after any waiting save.

    Destruction finishes every save that was asked for and every preview and folder handed
    over, gives up the read and any report not yet written (their targets stay as they were),
    and waits for the thread at most stopTimeoutMs. */
class BatchQcWriter : private juce::Thread
{
public:
    /** Starts the thread ("Quillfen Batch QC files", low priority). */
    BatchQcWriter();
    /** Finishes the waiting saves and disposals, gives up the rest and stops the thread. */
    ~BatchQcWriter() override;

    /** What the thread has finished, in the order it finished it. */
    struct Finished
    {
        enum class Kind
        {
            batchSaved,     ///< a save is in place
            batchNotSaved,  ///< a save failed; the file is as it was
            batchRestored,  ///< the read of the stored batch ended; `restored` holds what it found
            reportWritten   ///< a report ended; `reportStatus` is BatchQcReport::write's text
        };

        Kind kind = Kind::batchSaved;
        std::optional<BatchQcFile::Batch> restored;
        juce::String reportStatus;
    };

    //==============================================================================
    // Message thread.

    /** Saves `batch` into `target` (creating its folder), through `writeBytes` when given;
        replaces a save that is waiting but not yet started. */
    void save (const juce::File& target, BatchQcFile::Batch batch, SafeTextFile::WriteBytes writeBytes);

    /** Deletes `target` now, on the calling thread, between two saves' renames: a save asked
        for before never puts the file back, and none waits after it. Returns whether the file
        is gone (an absent file counts as gone); on failure the saves go on as before. */
    bool deleteBatchFile (const juce::File& target);

    /** Reads the stored batch from `file`; the result comes as batchRestored. */
    void restore (const juce::File& file);

    /** The read asked for by restore() is no longer wanted: it ends at its next step. */
    void cancelRestore();

    /** Writes the report of `snapshot` to `chosen` as BatchQcReport::write does. */
    void writeReport (const juce::File& chosen, BatchQcReport::Snapshot snapshot, SafeTextFile::WriteBytes writeBytes);

    /** Stops and destroys `preview` on the thread: its tools are asked to stop at once, and its
        session (unless the processor still holds it) and decoded files go with it. */
    void dispose (std::unique_ptr<BatchQcAacPreview> preview);

    /** A function that removes a temporary folder on the thread; while the writer is gone it
        removes the folder at once, on the calling thread. It may be called from any thread and
        outlive the writer: an AAC session the processor still holds hands its folder back
        through it when it goes. */
    std::function<void (const juce::File&)> folderRemover() const;

    /** Everything that has finished since the last call, oldest first. */
    std::vector<Finished> takeFinished();

    /** Nothing is waiting, being worked on, or finished and not yet taken. */
    bool isIdle() const;

    /** Blocks until the read of the stored batch has ended or `timeoutMs` has passed; true
        when it ended. For the workspace's destruction only, which must not lose what waits
        for the stored batch. */
    bool waitForRestore (int timeoutMs);

    /** The longest the destructor waits for the thread: the save of a batch of thousands of
        tracks takes seconds on a busy machine, and it must be written before the thread may
        go. */
    static constexpr int stopTimeoutMs = 20000;

private:
    struct SaveJob
    {
        juce::File target;
        BatchQcFile::Batch batch;
        SafeTextFile::WriteBytes writeBytes;
        /** deletions before the request; a save from before a later deletion is not put in place. */
        std::uint64_t deletions = 0;
    };

    struct ReportJob
    {
        juce::File chosen;
        BatchQcReport::Snapshot snapshot;
        SafeTextFile::WriteBytes writeBytes;
    };

    /** The folders handed to the thread for removal, shared with the sessions that own them. */
    struct FolderQueue
    {
        std::mutex lock;
        std::vector<juce::File> folders;
        /** The thread that removes them; null once the writer is going. */
        juce::Thread* thread = nullptr;

        void add (const juce::File& folder);
        std::vector<juce::File> take();
    };

    void run() override;
    void saveNow (SaveJob& job);
    void finish (Finished finished);

    mutable std::mutex lock;
    std::optional<juce::File> restoreRequest;
    std::optional<SaveJob> saveRequest;
    std::deque<ReportJob> reportRequests;
    std::vector<std::unique_ptr<BatchQcAacPreview>> previewsToDispose;
    std::vector<Finished> finished;
    /** A job has been taken and is being worked on. */
    bool working = false;
    /** Counts the deletions of the batch file; guarded by `renameLock`. */
    std::uint64_t deletions = 0;

    /** Held around a save's rename and a deletion of the batch file, nothing else. */
    std::mutex renameLock;
    std::atomic<bool> restoreCancelled { false };
    juce::WaitableEvent restoreEnded { true };
    const std::shared_ptr<FolderQueue> folderQueue = std::make_shared<FolderQueue>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchQcWriter)
};
