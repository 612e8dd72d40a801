#pragma once

#include "batch/BatchQcWorkspace.h"

#include <vector>

/** The two plain texts Batch QC shows on screen and writes into the PDF report: the batch
    overview and a track's text. Both are pure functions of the entries and the chosen
    delivery reference (BatchQcDeliveryReference), built on demand; the same text goes to
    the screen and to the client. Numbers are written as in the track report, whatever the
    process's locale. */
struct BatchQcReportText
{
    /** A track name in the PDF's track table is cut to this many characters... */
    static constexpr int longestTableName = 60;
    /** ...by keeping this many and adding "...". */
    static constexpr int keptOfLongName = 57;

    /** The batch overview: its header (inputs, scanned runtime, the count of each verdict
        word, any mix of file formats); with `report` the PDF's track table heading and, with
        `listTracks`, one row per entry; without `report` but with `listTracks` a numbered
        list; and the reference's name, note and guideline pages unless it is "General QC". */
    static juce::String overview (const std::vector<BatchQcWorkspace::Entry>& entries, int referenceId,
                                  bool report, bool listTracks);

    /** A track's text: its AAC round-trip text and report with the reference notes, which
        follow the report under "DELIVERY REFERENCE" on screen and, with `report` (the PDF),
        come first after the name and verdict. */
    static juce::String trackText (const BatchQcWorkspace::Entry& entry, int referenceId, bool report);

    /** The scanned length `seconds` rounded to whole seconds (halves away from zero) as
        minutes, ":" and two-digit seconds ("0:00", "3:07", "72:45"). */
    static juce::String runtime (double seconds);
};
