/*
 * Builds the batch overview and the single track's text by appending pieces to one string, with
 * the report flag choosing between the PDF's layout and the screen's. Both texts take their
 * reference wording from BatchQcDeliveryReference, and the overview adds up the entries' lengths
 * and verdicts afresh on every call. No state is kept between calls.
 */
#include "batch/BatchQcReportText.h"

#include "batch/BatchQcDeliveryReference.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Entry = BatchQcWorkspace::Entry;

    /** The verdict words counted in the overview header, in the order they are listed. */
    const char* const countedVerdicts[] = { "PASS",       "REVIEW",  "ATTENTION", "INCOMPLETE", "NOT MEASURED",
                                            "SCAN ERROR", "SKIPPED", "CANCELLED", "QUEUED",     "SCANNING" };

    const char* const pieceSeparator = "   /   ";

    // Words with no entries are left out: three PASS and one REVIEW give "3 PASS   /   1 REVIEW".
    // The match is exact, so an entry whose verdict is not in countedVerdicts is in the input
    // total but in none of these counts.
    juce::String verdictCounts (const std::vector<Entry>& entries)
    {
        juce::StringArray pieces;
        for (const auto* word : countedVerdicts)
        {
            const auto n = std::count_if (entries.begin(), entries.end(),
                                          [word] (const Entry& entry) { return entry.verdict == word; });
            if (n != 0)
                pieces.add (juce::String ((juce::int64) n) + " " + word);
        }
        return pieces.joinIntoString (pieceSeparator);
    }

    /** The distinct non-empty formats in order of first appearance. */
    juce::StringArray formatsOf (const std::vector<Entry>& entries)
    {
        juce::StringArray formats;
        for (const auto& entry : entries)
            if (entry.format.isNotEmpty() && ! formats.contains (entry.format))
                formats.add (entry.format);
        return formats;
    }

    // A name of 60 characters stays whole; one of 61 becomes its first 57 plus three dots, which
    // is 60 again.
    juce::String tableName (const Entry& entry)
    {
        const auto name = entry.path.getFileNameWithoutExtension();
        if (name.length() > BatchQcReportText::longestTableName)
            return name.substring (0, BatchQcReportText::keptOfLongName) + "...";
        return name;
    }

    // The leading newline sets the block apart from whatever the overview ended with. The second
    // title and address appear only where the row has an extra title.
    juce::String referenceBlock (int referenceId)
    {
        const auto& row = BatchQcDeliveryReference::row (referenceId);
        if (row.id == BatchQcDeliveryReference::generalQcId)
            return {};

        juce::String block;
        block << "\nDELIVERY REFERENCE   " << row.name << "\n" << row.note << "\n" << row.address << "\n";
        if (row.extra.title != nullptr)
            block << row.extra.title << "\n" << row.extra.address << "\n";
        return block;
    }
}

// Rounding comes before the split into minutes and seconds, so the seconds part never reads 60:
// 59.5 becomes 60 and gives "1:00".
juce::String BatchQcReportText::runtime (double seconds)
{
    // A length that is not a finite positive number adds nothing.
    const auto whole = std::isfinite (seconds) && seconds > 0.0 ? std::llround (seconds) : 0LL;
    return juce::String ((juce::int64) (whole / 60)) + ":" + juce::String ((int) (whole % 60)).paddedLeft ('0', 2);
}

juce::String BatchQcReportText::overview (const std::vector<Entry>& entries, int referenceId, bool report, bool listTracks)
{
    // Lengths are summed unrounded and rounded once by runtime: three tracks of 20.4 seconds give
    // 61.2 and "1:01", where rounding each first would give "1:00". One NaN or infinite length
    // would spoil the whole sum, so such entries are skipped.
    double totalSeconds = 0.0;
    for (const auto& entry : entries)
        if (std::isfinite (entry.seconds) && entry.seconds > 0.0)
            totalSeconds += entry.seconds;

    juce::String text;
    text << (report ? "Batch QC report\n" : "BATCH QC\n") << "Built-in delivery policy\n\n"
         << juce::String ((juce::int64) entries.size()) << " inputs   |   " << runtime (totalSeconds) << " scanned runtime\n"
         << verdictCounts (entries) << "\n";

    const auto formats = formatsOf (entries);
    if (formats.size() > 1)
        text << "Mixed file formats: " << formats.joinIntoString ("; ") << "\n";
    text << "\n";

    if (report)
    {
        // The heading is written even without listTracks; a tab parts the two columns in it and in
        // each row.
        text << "TRACK\tFINDING STATUS\n";
        if (listTracks)
            for (const auto& entry : entries)
                text << tableName (entry) << "\t" << entry.verdict << "\n";
    }
    else if (listTracks)
    {
        int number = 1;
        for (const auto& entry : entries)
            text << juce::String (number++) << ".   " << entry.verdict << "   " << entry.path.getFileName() << "\n";
    }

    return text + referenceBlock (referenceId);
}

juce::String BatchQcReportText::trackText (const Entry& entry, int referenceId, bool report)
{
    const auto notes = BatchQcDeliveryReference::notes (entry, referenceId);

    juce::String text;
    if (report)
    {
        text << entry.path.getFileName() << "\n" << entry.verdict << "\n\n";
        if (notes.isNotEmpty())
            text << notes << "\n\n";
    }
    // From here to the entry's report the order is the same on screen and in the PDF; only the
    // place of the notes differs.
    if (entry.aacReport.isNotEmpty())
        text << entry.aacReport << "\n\n";
    text << entry.report;
    if (! report && notes.isNotEmpty())
        text << "\n\nDELIVERY REFERENCE\n" << notes;
    return text;
}
