#include "batch/BatchQcWorkspace.h"

#include "batch/BatchQcFile.h"
#include "batch/BatchQcWriter.h"

namespace
{
    const char* const saveFailedText = "Scan finished. Could not save the last batch.";
}

void BatchQcWorkspace::saveBatch()
{
    if (batchFile.getFullPathName().isEmpty())
        return;

    // Written now, the file would lose the stored batch that is still being read.
    if (restorePending)
    {
        saveAfterRestore = true;
        return;
    }

    if (entries.empty())
        return;

    // The copy is what the file will hold, however the batch changes while it is written.
    writer->save (batchFile, { entries, creditEditor.getText().trim() }, writeBytes);
    startTimer (fileTimer, fileIntervalMs);
}

void BatchQcWorkspace::restoreBatch()
{
    // Without a file there is nothing to wait for.
    if (! batchFile.existsAsFile())
        return;

    restorePending = true;
    writer->restore (batchFile);
    startTimer (fileTimer, fileIntervalMs);
}

void BatchQcWorkspace::abandonRestore()
{
    if (! restorePending)
        return;

    restorePending = false;
    writer->cancelRestore();
    // They were meant for the stored batch, which the new batch replaces as it would have
    // replaced it after the read.
    referencesAfterRestore.clear();
    saveAfterRestore = false;
}

void BatchQcWorkspace::applyRestoredBatch (bool found, std::vector<Entry> storedEntries, const juce::String& storedCredit)
{
    restorePending = false;

    // A credit typed meanwhile is newer than the stored one; the editor tells of an edit
    // through the message loop, so its text is looked at as well.
    if (found && ! creditEdited && creditEditor.getText() == BatchQcFile::defaultCredit)
        creditEditor.setText (storedCredit, false);

    for (auto& entry : storedEntries)
    {
        addEntry (entry.path, entry.verdict, entry.report);
        entries.back() = std::move (entry);
    }

    // What arrived during the read comes after the stored batch, as it would have without
    // the wait; each of these saves the batch itself.
    for (auto& [file, result] : std::exchange (referencesAfterRestore, {}))
        addAnalysedReference (file, result);

    refresh();
    if (std::exchange (saveAfterRestore, false))
        saveBatch();
}

bool BatchQcWorkspace::isWritingFiles() const
{
    return ! writer->isIdle();
}

void BatchQcWorkspace::pollFiles()
{
    using Kind = BatchQcWriter::Finished::Kind;

    for (auto& done : writer->takeFinished())
    {
        switch (done.kind)
        {
            case Kind::batchRestored:
                // A read that a new batch has replaced meanwhile is dropped.
                if (restorePending)
                {
                    const bool found = done.restored.has_value();
                    auto stored = found ? std::move (*done.restored) : BatchQcFile::Batch {};
                    applyRestoredBatch (found, std::move (stored.entries), stored.credit);
                }
                break;
            case Kind::batchNotSaved:
                statusLabel.setText (saveFailedText, juce::dontSendNotification);
                break;
            case Kind::reportWritten:
                statusLabel.setText (done.reportStatus, juce::dontSendNotification);
                break;
            case Kind::batchSaved:
                break;
        }
    }

    if (writer->isIdle())
        stopTimer (fileTimer);
}
