#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** What identifies a file's content on disk without reading it: its size in bytes and its
    last-modification time in whole milliseconds.

    The framework's own file times have whole seconds on this platform, which cannot tell a
    file rewritten within the same second; read() takes the time from the file status with
    its nanoseconds instead. Every "is this still the file we analysed" test goes through
    isSameFileOnDisk(), so the rule is decided in one place. */
struct FileIdentity
{
    std::int64_t sizeBytes = 0;
    std::int64_t modifiedMs = 0;
    /** The path named something that could be examined. */
    bool examined = false;
    /** It is a regular file (after following links): not a folder, device or pipe. */
    bool regularFile = false;

    /** Examines `file`. An empty path or a file that cannot be examined gives size and time
        0 and examined false. */
    static FileIdentity read (const juce::File& file);

    /** True when the two paths name the same file: both non-empty and equal. File names are
        case-sensitive here, so two paths that differ only in case name two files. */
    static bool isSamePath (const juce::File& a, const juce::File& b);

    /** True when `candidate` names the file recorded by `recordedPath`, `recordedSize` and
        `recordedModifiedMs`: the paths are equal (exactly; file names are case-sensitive
        here), the file exists as a regular file, and its size and modification time now
        equal the recorded ones. */
    static bool isSameFileOnDisk (const juce::File& candidate, const juce::File& recordedPath,
                                  std::int64_t recordedSize, std::int64_t recordedModifiedMs);
};
