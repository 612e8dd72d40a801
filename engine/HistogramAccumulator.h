#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A sliding-window histogram: the distribution of the last `ringSize` accepted values, at
    most one accepted per `interval` seconds.

    Every accepted value takes one ring slot, also when it lies outside the range or is not
    finite (then it is counted in no bin), so the distribution always covers the same span
    of time. `total` counts the values that are in a bin; readers normalise by it.

    One writer thread, readers on other threads; every access happens under a spin lock held
    for one insertion or one copy. Never touched by the audio thread. */
class HistogramAccumulator
{
public:
    static constexpr double noTime = -1.0e9;

    /** What a reader copies to draw the distribution. */
    struct Distribution
    {
        std::vector<int> counts;
        int total = 0;
        int filled = 0;
        int bins = 0;
        float minValue = 0.0f;
        float maxValue = 0.0f;
    };

    HistogramAccumulator() = default;
    HistogramAccumulator (const HistogramAccumulator&) = delete;
    HistogramAccumulator& operator= (const HistogramAccumulator&) = delete;

    /** Owner thread: sets the bins, range, spacing and window length, and empties it.
        Allocates. A ring size or bin count of 0 leaves an accumulator that ignores input. */
    void configure (int binCount, float minimumValue, float maximumValue, double minimumIntervalSeconds, int ringSize);

    /** Any thread: empties the window in place (ring entries −1, counts 0, no last time);
        bins, range, spacing and ring size stay. Allocates nothing. */
    void reset() noexcept;

    /** Writer thread: accepts the value when at least one interval (less 1 ns) has passed
        since the last accepted one; returns whether it was accepted. */
    bool pushSample (float value, double timeSeconds) noexcept;

    /** Any thread: copies the counts and the figures needed to draw them. */
    void copyDistribution (Distribution& out) const;

    int getTotal() const noexcept;
    int getFilled() const noexcept;

    /** The bin of `value` for this configuration, −1 when it falls in none. */
    static int binIndexFor (float value, int binCount, float minimumValue, float maximumValue) noexcept;

private:
    mutable juce::SpinLock lock;
    std::vector<int> ring;
    std::vector<int> counts;
    int writeIndex = 0;
    int filled = 0;
    int total = 0;
    int bins = 0;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    double interval = 0.0;
    double lastTime = noTime;
};
