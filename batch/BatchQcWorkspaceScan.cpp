#include "batch/BatchQcWorkspace.h"

#include "batch/BatchQcWriter.h"
#include "processor/FileIdentity.h"
#include "processor/FileChooserPolicy.h"

#include <cmath>

void BatchQcWorkspace::startNext()
{
    while (nextIndex < (int) entries.size() && entries[(size_t) nextIndex].verdict != "QUEUED")
        ++nextIndex;

    if (nextIndex >= (int) entries.size())
    {
        stopTimer (scanTimer);
        return;
    }

    auto& entry = entries[(size_t) nextIndex];
    entry.verdict = "SCANNING";
    // The version of the file that is scanned: the poll compares the file against it when
    // the analysis ends, so a re-save during the scan (even within the same second) shows.
    const auto identity = FileIdentity::read (entry.path);
    entry.bytes = identity.sizeBytes;
    entry.modified = identity.modifiedMs;

    scanner.analyse (entry.path, FileAnalysis::Mode::batch);
    startTimer (scanTimer, scanIntervalMs);
}

void BatchQcWorkspace::pollScan()
{
    // A tick that outlived its scan (the callback may be queued when the timer stops).
    if (! isScanning())
        return;

    if (nextIndex < 0 || nextIndex >= (int) entries.size() || entries[(size_t) nextIndex].verdict != "SCANNING")
    {
        // Nothing of this scan is left at nextIndex: carry on with what is queued.
        startNext();
        refresh();
        if (! isScanning())
            saveBatch();
        return;
    }

    // One acquire load; the result is trusted only through this word (finishScannedEntry).
    if (scanner.publication().phase == FileAnalysis::AnalysisPhase::analysing)
    {
        const auto percent = juce::roundToInt (scanner.progress.load (std::memory_order_relaxed) * 100.0f);
        statusLabel.setText ("Scanning " + juce::String (nextIndex + 1) + " / " + juce::String ((int) entries.size())
                                 + "   " + juce::String (percent) + "%",
                             juce::dontSendNotification);
        return;
    }

    auto& entry = entries[(size_t) nextIndex];
    finishScannedEntry (entry);
    sortMarkers (entry);

    ++nextIndex;
    startNext();
    refresh();
    if (! isScanning())
        saveBatch();
}

void BatchQcWorkspace::finishScannedEntry (Entry& entry)
{
    if (! FileIdentity::isSameFileOnDisk (entry.path, entry.path, entry.bytes, entry.modified))
    {
        entry.verdict = "SCAN ERROR";
        entry.report = "Source changed or became unavailable during analysis.";
        return;
    }

    const auto word = scanner.publication();
    const auto& result = scanner.result;
    const bool usable = word.analysisId != 0 && word.phase == FileAnalysis::AnalysisPhase::ready && result.hasResult
                     && result.analysisId == word.analysisId;
    if (! usable)
    {
        const auto failingFrame = scanner.failingFrame.load();
        const auto reason = scanner.failureSentence();
        entry.verdict = "SCAN ERROR";
        entry.report = reason.isNotEmpty() ? reason
                     : word.phase == FileAnalysis::AnalysisPhase::failed && failingFrame >= 0
                         ? "Decoder failed in chunk starting at source frame " + juce::String (failingFrame) + "."
                         : juce::String ("The scanner could not produce a complete mono or stereo result.");
        return;
    }

    // summarise expects an entry that holds nothing of an earlier judgement.
    entry.report.clear();
    entry.markers.clear();
    summarise (entry, result);
}

//==============================================================================
void BatchQcWorkspace::cancelScan()
{
    if (! isScanning())
        return;

    stopTimer (scanTimer);
    scanner.clear();
    for (auto& entry : entries)
        if (entry.verdict == "QUEUED" || entry.verdict == "SCANNING")
            entry.verdict = "CANCELLED";

    refresh();
    saveBatch();
}

void BatchQcWorkspace::clearBatch()
{
    if (isScanning() || entries.empty())
        return;

    // A file that is already absent counts as deleted; a save still being written never
    // puts it back.
    if (batchFile.getFullPathName().isNotEmpty() && ! writer->deleteBatchFile (batchFile))
    {
        statusLabel.setText ("Could not clear the saved batch.", juce::dontSendNotification);
        return;
    }

    stopPlayback();
    if (clearAudition)
        clearAudition();
    clearAacPreview();
    scanner.clear();
    entries.clear();
    nextIndex = 0;
    trackSelector.clear (juce::dontSendNotification);
    trackSelector.addItem ("Batch overview", overviewItemId);
    trackSelector.setSelectedId (overviewItemId, juce::dontSendNotification);
    refresh();
}

void BatchQcWorkspace::chooseFolder()
{
    if (chooserOpen)
        return;

    fileChooser = std::make_unique<juce::FileChooser> ("Choose a folder of masters",
                                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       juce::String(), FileChooserPolicy::useNativeDialog, false, nullptr);
    chooserOpen = true;

    const juce::Component::SafePointer<BatchQcWorkspace> owner (this);
    constexpr auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    fileChooser->launchAsync (chooserFlags, [owner] (const juce::FileChooser& chooser)
    {
        if (owner == nullptr)
            return;
        owner->chooserOpen = false;
        const auto chosen = chooser.getResult();
        if (chosen.getFullPathName().isNotEmpty() && chosen.isDirectory())
            owner->addInputs ({ chosen.getFullPathName() });
    });
}
