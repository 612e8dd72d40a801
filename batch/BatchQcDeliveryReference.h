#pragma once

#include "batch/BatchQcWorkspace.h"

#include <array>

/** The delivery references a Batch QC track can be compared with: a general check and nine
    outside platforms and codecs, addressed by the reference selector's item id (1 to 10).

    A reference never changes a verdict; it only adds notes that compare a track's measured
    format and loudness with the platform it is delivered to, and names the platform's
    guideline page. Message thread; nothing is cached. */
struct BatchQcDeliveryReference
{
    /** The item id of "General QC", which adds no notes and has no guideline page. */
    static constexpr int generalQcId = 1;
    static constexpr int rowCount = 10;

    /** A further guideline page, written only into the batch overview. */
    struct ExtraPage
    {
        const char* title = nullptr;
        const char* address = nullptr;
    };

    /** One reference: its selector text, its note (empty for "General QC"), the address of
        its guideline page (empty for "General QC") and, for two rows, a second page. */
    struct Row
    {
        int id = generalQcId;
        const char* name = "";
        const char* note = "";
        const char* address = "";
        ExtraPage extra;
    };

    /** The row of `id`; an id outside 1 to 10 (no item selected) gives the "General QC" row. */
    static const Row& row (int id);

    /** `id` when it names one of the rows, else generalQcId. */
    static int normalisedId (int id);

    /** The ids in the order the selector lists them: the general check, the platforms, then
        the codecs. */
    static const std::array<int, rowCount>& menuOrder();

    /** Every guideline address compiled in: the rows' pages and the two extra pages. */
    static juce::StringArray guidelineAddresses();

    /** The notes comparing `entry` with reference `id`, one line each, joined with "\n".
        Empty when the entry's `seconds` is not above 0 and for ids 1, 3, 4 and 5 (and any
        id outside 1 to 10). Missing format facts give the comparison-unavailable lines and
        never fail. The WAVE format tag is the entry's `waveCode`, or, when that is unknown
        for a "WAV file" still on disk exactly as scanned, read again from the file; the
        entry itself is never changed. */
    static juce::String notes (const BatchQcWorkspace::Entry& entry, int id);
};
