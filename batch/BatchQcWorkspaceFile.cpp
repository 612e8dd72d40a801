#include "batch/BatchQcWorkspace.h"

#include "batch/BatchQcFile.h"

void BatchQcWorkspace::saveBatch()
{
    if (batchFile.getFullPathName().isEmpty() || entries.empty())
        return;

    const auto text = BatchQcFile::toText (entries, creditEditor.getText().trim());

    if (batchFile.getParentDirectory().createDirectory().failed()
        || ! SafeTextFile::writeReplacing (batchFile, text, writeBytes))
        statusLabel.setText ("Scan finished. Could not save the last batch.", juce::dontSendNotification);
}

void BatchQcWorkspace::restoreBatch()
{
    auto stored = BatchQcFile::readFile (batchFile);
    if (! stored)
        return;

    creditEditor.setText (stored->credit, false);

    for (auto& entry : stored->entries)
    {
        addEntry (entry.path, entry.verdict, entry.report);
        entries.back() = std::move (entry);
    }
}
