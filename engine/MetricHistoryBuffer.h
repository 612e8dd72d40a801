#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A ring of time-stamped values of one metric, for drawing its recent history.

    One writer thread appends (at most one sample per `interval` of signal time), readers on
    other threads copy. Every access, reads included, happens under a spin lock held for one
    insertion or one copy. Never touched by the audio thread. */
class MetricHistoryBuffer
{
public:
    struct Sample
    {
        double timeSeconds = 0.0;
        float value = 0.0f;
    };

    /** What a reader copies: the ring as stored, its next write slot and its fill. The oldest
        sample is at (writeIndex − count) mod size. */
    struct Contents
    {
        std::vector<Sample> samples;
        int writeIndex = 0;
        int count = 0;
    };

    static constexpr double noTime = -1.0e9;

    MetricHistoryBuffer() = default;
    MetricHistoryBuffer (const MetricHistoryBuffer&) = delete;
    MetricHistoryBuffer& operator= (const MetricHistoryBuffer&) = delete;

    /** Owner thread: sizes the ring to `size` zero samples with the given minimum spacing
        and empties it. Allocates. */
    void prepare (int size, double minimumIntervalSeconds);

    /** Any thread: empties the ring; its size and interval stay. */
    void clear() noexcept;

    /** Writer thread: stores the value when the ring has a size and `timeSeconds` is at
        least one interval (less 1 ns) after the newest sample. Returns whether it stored. */
    bool append (double timeSeconds, float value) noexcept;

    /** Any thread: copies the ring as stored. */
    void copyContents (Contents& out) const;

    /** Any thread: the samples held, oldest first. */
    std::vector<Sample> copyOldestFirst() const;

    int getSize() const noexcept;
    int getCount() const noexcept;
    double getInterval() const noexcept;
    double getLastTime() const noexcept;

private:
    mutable juce::SpinLock lock;
    std::vector<Sample> samples;
    int writeIndex = 0;
    int count = 0;
    double lastTime = noTime;
    double interval = 0.1;
};
