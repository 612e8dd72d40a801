#pragma once

#include "engine/FileHistory.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** A file's six metric series (indexed by FileHistory::Series), one value every 0.2 s of the
    file: value i belongs to (i + 1) × 0.2 s.

    The analysis thread builds the series of a pass out of sight and swaps them in under
    `lock` at the end (publish()). Readers test `ready` or `sampleCount`, then lock and copy. */
class FileHistoryStore
{
public:
    using Series = FileHistory::Series;
    using Values = std::array<float, FileHistory::seriesCount>;

    FileHistoryStore() = default;
    FileHistoryStore (const FileHistoryStore&) = delete;
    FileHistoryStore& operator= (const FileHistoryStore&) = delete;

    /** Any thread: unpublishes and empties every series, releasing their memory. */
    void clear();

    /** Analysis thread, at the start of a full pass: empties everything and reserves room
        for a file of `lengthFrames` at `rate`. */
    void begin (double rate, std::int64_t lengthFrames);

    /** Analysis thread: appends one value to each series being built. */
    void append (const Values& values);

    /** Analysis thread, at the end of a full pass: swaps the built series in. */
    void publish();

    /** Any thread: copies one published series into `out`. */
    void copySeries (Series which, std::vector<float>& out) const;

    juce::CriticalSection lock;
    std::array<std::vector<float>, FileHistory::seriesCount> series;
    std::array<std::vector<float>, FileHistory::seriesCount> buildingSeries;
    double sampleRate = 48000.0;
    std::atomic<std::int64_t> sampleCount { 0 };
    std::atomic<bool> ready { false };
};
