#pragma once

#include "batch/BatchQcWorkspace.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

/** The batch file: every Batch QC entry and the PDF mastering credit as one JSON object,
    version 1, so that a batch survives a restart.

    toJson() and fromJson() are the pure pair the workspace's saveBatch and restoreBatch
    are built on; they touch neither the disk nor a component. Reading is defensive: a file
    that is not a version-1 batch gives nothing, and inside it a track without an absolute
    path or a verdict is left out while the others load. Wrong types fall back to defaults:
    a number where a string belongs reads as its text, a string where a number belongs as
    its leading number (0 when it has none). */
struct BatchQcFile
{
    using Entry = BatchQcWorkspace::Entry;

    /** The file's name, in the folder that holds the settings file. */
    static constexpr const char* fileName = "Quillfen-BatchQC-DesignTest.json";
    /** The only version written and read. */
    static constexpr int version = 1;
    /** A batch file nests four levels deep (file, tracks, track, wave); anything deeper
        than this is damaged. */
    static constexpr int maximumNesting = 32;
    /** The credit of a file that stores none. */
    static constexpr const char* defaultCredit = "Mastered by Dorvanne";

    struct Batch
    {
        std::vector<Entry> entries;
        juce::String credit;
    };

    /** The file beside `settingsFile`. */
    static juce::File besideSettings (const juce::File& settingsFile);

    /** The top-level object: "version", "credit" and "tracks", in that order, each track
        with its keys in the file's order ("integratedLufs" and "truePeak" only when finite). */
    static juce::var toJson (const std::vector<Entry>& entries, const juce::String& credit);

    /** The file's text: toJson() written on one line (non-ASCII characters escaped). */
    static juce::String toText (const std::vector<Entry>& entries, const juce::String& credit);

    /** Reads a parsed file. Empty when `root` is not an object, its "version" is not 1 or
        its "tracks" is not an array; else the credit (defaultCredit when absent) and every
        track that has a path starting with "/" or "~" (the home folder) and a verdict. */
    static std::optional<Batch> fromJson (const juce::var& root);

    /** Reads `file`. Empty when the path is empty, names no file or a folder, or the file
        cannot be read, is not UTF-8, is nested deeper than maximumNesting, or is not JSON;
        else fromJson(). A reader on another thread passes `shouldStop`, asked between the
        reading, the parsing and the reading of the tracks: once it answers true the read
        ends with nothing. */
    static std::optional<Batch> readFile (const juce::File& file, const std::function<bool()>& shouldStop = {});

    /** The number a text starts with (after white space): the leading characters of a
        decimal number, read without regard to the locale; 0 when there are none or the
        number is not finite. */
    static double leadingNumber (const juce::String& text);
};
