/*
 * Builds the batch's entries from dropped or chosen paths, or from a file analysed elsewhere, and
 * keeps the track selector in step with them. addInputs starts a new batch when idle and appends
 * to the current one during a scan. An entry's verdict text is also its state: QUEUED, SCANNING
 * and SKIPPED are told apart by it. After a change refresh updates the status line and buttons,
 * and the batch is saved unless a scan is running.
 */
#include "batch/BatchQcWorkspace.h"

#include "processor/FileIdentity.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
    /** A folder's files at its top level (no folders, no hidden files), in natural order:
        digit runs by value and letters without case, the full paths deciding between equal
        names so the order is total. */
    juce::Array<juce::File> topLevelFilesOf (const juce::File& folder)
    {
        // Each name is taken once, not in every comparison: a folder of thousands of files.
        std::vector<std::pair<juce::String, juce::File>> named;
        // The last argument keeps the search out of subfolders. The order of the results is not
        // defined, hence the sort.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false))
            named.emplace_back (file.getFileName(), file);

        std::stable_sort (named.begin(), named.end(), [] (const auto& a, const auto& b)
        {
            // "Track 2" comes before "Track 10", and "a.wav" and "A.wav" count as equal, which
            // leaves them to the path comparison.
            const int byName = a.first.compareNatural (b.first, false);
            if (byName != 0)
                return byName < 0;
            return a.second.getFullPathName().compare (b.second.getFullPathName()) < 0;
        });

        juce::Array<juce::File> files;
        files.ensureStorageAllocated ((int) named.size());
        for (const auto& [name, file] : named)
            files.add (file);
        return files;
    }
}

void BatchQcWorkspace::addEntry (const juce::File& file, const juce::String& verdict, const juce::String& report)
{
    Entry entry;
    entry.path = file;
    entry.verdict = verdict;
    entry.report = report;
    entries.push_back (std::move (entry));

    const auto name = file.getFileName();
    // The item id is the entry's index plus 2, as the entry is already in the list. A nameless
    // entry gets no item but still uses up its id: with the second of three nameless, the ids are
    // 2 and 4.
    if (name.isNotEmpty())
        trackSelector.addItem (name, (int) entries.size() + 1);
}

void BatchQcWorkspace::addFile (const juce::File& file)
{
    const bool listed = std::any_of (entries.begin(), entries.end(),
                                     [&file] (const Entry& entry) { return FileIdentity::isSamePath (entry.path, file); });
    if (! listed)
        addUnlistedFile (file);
}

void BatchQcWorkspace::addUnlistedFile (const juce::File& file)
{
    // Tested before the extension, so a missing file is reported as unavailable even if its type
    // is supported.
    if (file == juce::File() || ! file.exists() || file.isDirectory())
        addEntry (file, "SKIPPED", "File is unavailable.");
    else if (FileAnalysis::isSupported (file))
        addEntry (file, "QUEUED", {});
    else
        addEntry (file, "SKIPPED", "Unsupported file extension.");
}

void BatchQcWorkspace::addInputs (const juce::StringArray& paths)
{
    const bool appending = isScanning();
    // Everything that refers to the old entries, such as playback and the AAC preview, is stopped
    // before they are cleared. The selector is rebuilt with them, since its ids are derived from
    // entry positions.
    if (! appending)
    {
        abandonRestore();
        stopPlayback();
        clearAacPreview();
        entries.clear();
        trackSelector.clear (juce::dontSendNotification);
        trackSelector.addItem ("Batch overview", overviewItemId);
        trackSelector.setSelectedId (overviewItemId, juce::dontSendNotification);
        nextIndex = 0;
    }

    // The listed paths (FileIdentity::isSamePath: exact and not empty), so that a folder of
    // thousands of files is not compared pairwise with the batch.
    std::unordered_set<juce::String> listed;
    // Empty paths are not noted, so several unusable inputs each get their own line in the batch.
    const auto note = [&listed] (const Entry& entry)
    {
        if (entry.path.getFullPathName().isNotEmpty())
            listed.insert (entry.path.getFullPathName());
    };
    for (const auto& entry : entries)
        note (entry);
    const auto addOnce = [this, &listed, &note] (const juce::File& file)
    {
        if (file.getFullPathName().isNotEmpty() && listed.count (file.getFullPathName()) != 0)
            return;
        addUnlistedFile (file);
        // Relies on addUnlistedFile appending exactly one entry, whatever its verdict.
        note (entries.back());
    };

    for (const auto& path : paths)
    {
        // A relative or empty path names no file; it is listed as unavailable.
        const juce::File input = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
        if (input.isDirectory())
        {
            const auto files = topLevelFilesOf (input);
            // The folder itself is listed, so that dropping it leaves a visible result.
            if (files.isEmpty())
            {
                addEntry (input, "SKIPPED", "No files at the top level of this folder.");
                note (entries.back());
            }
            for (const auto& file : files)
                addOnce (file);
        }
        else
        {
            addOnce (input);
        }
    }

    if (! appending)
        startNext();
    refresh();
    // Asked again, because startNext may have begun a scan. If nothing was left to scan, the batch
    // is saved here.
    if (! isScanning())
        saveBatch();
}

void BatchQcWorkspace::addAnalysedReference (const juce::File& file, const FileAnalysisResult& result)
{
    // The result is held back until the saved batch is loaded, so that the two do not mix.
    if (restorePending)
    {
        referencesAfterRestore.emplace_back (file, result);
        return;
    }

    auto found = std::find_if (entries.begin(), entries.end(),
                               [&file] (const Entry& entry) { return FileIdentity::isSamePath (entry.path, file); });
    if (found != entries.end())
    {
        if (found->verdict == "SCANNING")
            return;
        // Same file with a result already there: the entry and its AAC report stay as they are.
        if (FileIdentity::isSameFileOnDisk (file, found->path, found->bytes, found->modified) && ! found->wave.empty())
            return;
    }
    else
    {
        addEntry (file, {}, {});
        found = std::prev (entries.end());
    }

    Entry& entry = *found;
    // Starts from an empty entry, so no markers, report or AAC text of the earlier state survive.
    entry = Entry();
    entry.path = file;

    // Size and time as of now; pollAacCheck later compares them with the disk to notice a changed
    // file.
    const auto identity = FileIdentity::read (file);
    entry.bytes = identity.sizeBytes;
    entry.modified = identity.modifiedMs;

    summarise (entry, result);
    sortMarkers (entry);

    refresh();
    if (! isScanning())
        saveBatch();
}

void BatchQcWorkspace::refresh()
{
    const bool scanning = isScanning();
    const bool batchIdle = ! scanning && ! entries.empty();

    // While scanning, the scan poll overwrites this line with its progress.
    statusLabel.setText (scanning          ? "Scanning files..."
                         : restorePending  ? "Loading the saved batch..."
                         : entries.empty() ? "Drop a folder on Quillfen or choose a folder."
                                           : "Scan finished",
                         juce::dontSendNotification);
    cancelScanButton.setEnabled (scanning);
    clearBatchButton.setEnabled (batchIdle);
    savePdfButton.setEnabled (batchIdle);

    showSelection();
}

bool BatchQcWorkspace::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Takes any drag that is not empty; unusable files are sorted out later and listed as SKIPPED.
    return ! files.isEmpty();
}

void BatchQcWorkspace::filesDropped (const juce::StringArray& files, int, int)
{
    // A single regular file goes to analyseSingleFile if the host has set it. A folder or several
    // files form a batch.
    if (files.size() == 1 && analyseSingleFile && juce::File::isAbsolutePath (files[0]))
    {
        const juce::File single (files[0]);
        if (FileIdentity::read (single).regularFile)
        {
            analyseSingleFile (single);
            return;
        }
    }
    addInputs (files);
}
