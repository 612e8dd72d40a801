/*
 * Collects a file's series in private vectors and exposes them by swapping, so readers only ever
 * lock against a short exchange. A pass runs begin(), then append() per interval, then publish().
 */
#include "FileHistoryStore.h"

#include "processor/FallbackRates.h"

#include <algorithm>

namespace
{
    constexpr double valueIntervalSeconds = 0.2;
}

void FileHistoryStore::clear()
{
    const juce::ScopedLock sl (lock);
    ready.store (false, std::memory_order_release);
    sampleCount.store (0, std::memory_order_release);
    // Swapping with an empty temporary gives the memory back, which vector::clear() would not do.
    for (auto* set : { &series, &buildingSeries })
        for (auto& values : *set)
            std::vector<float>().swap (values);
}

void FileHistoryStore::begin (double rate, std::int64_t lengthFrames)
{
    clear();
    const juce::ScopedLock sl (lock);
    sampleRate = rate > 0.0 ? rate : FallbackRates::file;
    // 480000 frames at 48000 Hz are 10 s, so 50 values plus 4 spare.
    const auto expected = (std::int64_t) std::max (0.0, (double) lengthFrames / sampleRate / valueIntervalSeconds) + 4;
    for (auto& values : buildingSeries)
        values.reserve ((size_t) expected);
}

void FileHistoryStore::append (const Values& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        buildingSeries[i].push_back (values[i]);
}

void FileHistoryStore::publish()
{
    const juce::ScopedLock sl (lock);
    for (size_t i = 0; i < series.size(); ++i)
        std::swap (series[i], buildingSeries[i]);
    // One series can stand for all, because append() adds one value to each.
    const auto count = (std::int64_t) series[0].size();
    sampleCount.store (count, std::memory_order_release);
    ready.store (count > 0, std::memory_order_release);
}

void FileHistoryStore::copySeries (Series which, std::vector<float>& out) const
{
    const juce::ScopedLock sl (lock);
    out = series[FileHistory::indexOf (which)];
}
