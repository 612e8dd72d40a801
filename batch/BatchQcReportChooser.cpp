/*
 * Carries a "Save PDF..." click to the point where the writer thread holds the report. The batch
 * is frozen in a snapshot at the click, the asynchronous dialog's callback carries that snapshot
 * along, and startWriting receives it with the chosen file. The workspace's chooserOpen flag
 * blocks a second dialog in between; the callback clears it before it looks at the result, so a
 * cancelled dialog clears it too.
 */
#include "batch/BatchQcReport.h"

#include "batch/BatchQcWriter.h"
#include "processor/FileChooserPolicy.h"

void BatchQcReport::chooseReport (BatchQcWorkspace& workspace)
{
    if (workspace.chooserOpen)
        return;
    workspace.chooserOpen = true;

    const auto initialFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                 .getChildFile ("Quillfen - Batch QC.pdf");
    // The workspace owns the chooser because launchAsync returns at once and the FileChooser has
    // to outlive this call.
    workspace.fileChooser = std::make_unique<juce::FileChooser> ("Save Batch QC report", initialFile, "*.pdf",
                                                                 FileChooserPolicy::useNativeDialog, false, nullptr);

    // The document shows the batch as it was at the click: scanning may go on meanwhile.
    auto report = snapshot (workspace);
    const juce::Component::SafePointer<BatchQcWorkspace> owner (&workspace);
    constexpr auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting;
    workspace.fileChooser->launchAsync (flags, [owner, report = std::move (report)] (const juce::FileChooser& chooser) mutable
    {
        if (owner == nullptr)
            return;
        owner->chooserOpen = false;
        const auto chosen = chooser.getResult();
        if (chosen.getFullPathName().isEmpty())
            return;
        startWriting (*owner, chosen, std::move (report));
    });
}

void BatchQcReport::startWriting (BatchQcWorkspace& workspace, const juce::File& chosen, Snapshot snapshot)
{
    workspace.writer->writeReport (chosen, std::move (snapshot), workspace.writeBytes);
    workspace.statusLabel.setText (savingText, juce::dontSendNotification);
    workspace.startTimer (BatchQcWorkspace::fileTimer, BatchQcWorkspace::fileIntervalMs);
}
