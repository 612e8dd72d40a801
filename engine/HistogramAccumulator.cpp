/*
 * Keeps a histogram of the most recent values by pairing a ring of bin indices with a count per
 * bin. Each accepted value overwrites the oldest ring slot, and the counts are corrected by that
 * one departure and one arrival, so nothing is ever recounted. Under the lock, `total` equals the
 * sum of the counts and the number of ring entries that are not -1.
 */
#include "HistogramAccumulator.h"

#include <algorithm>
#include <cmath>

void HistogramAccumulator::configure (int binCount, float minimumValue, float maximumValue,
                                      double minimumIntervalSeconds, int ringSize)
{
    // Allocated before the lock is taken and swapped in under it. The old buffers are released
    // after the guard, which is destroyed first, so the lock never spans heap work.
    std::vector<int> freshRing ((size_t) std::max (0, ringSize), -1);
    std::vector<int> freshCounts ((size_t) std::max (0, binCount), 0);

    const juce::SpinLock::ScopedLockType guard (lock);
    bins = std::max (0, binCount);
    minValue = minimumValue;
    maxValue = maximumValue;
    interval = minimumIntervalSeconds;
    ring.swap (freshRing);
    counts.swap (freshCounts);
    writeIndex = 0;
    filled = 0;
    total = 0;
    lastTime = noTime;
}

void HistogramAccumulator::reset() noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    std::fill (ring.begin(), ring.end(), -1);
    std::fill (counts.begin(), counts.end(), 0);
    writeIndex = 0;
    filled = 0;
    total = 0;
    lastTime = noTime;
}

int HistogramAccumulator::binIndexFor (float value, int binCount, float minimumValue, float maximumValue) noexcept
{
    if (binCount <= 0 || ! std::isfinite (value) || value < minimumValue || value > maximumValue
        || ! (maximumValue > minimumValue))
        return -1;
    // Single precision, truncated: the top edge falls into the last bin.
    const float position = (float) binCount * ((value - minimumValue) / (maximumValue - minimumValue));
    // With 10 bins over 0 to 1, 0.25 gives 2.5 and bin 2, while 1.0 gives 10 and is clamped to bin
    // 9.
    return std::clamp ((int) position, 0, binCount - 1);
}

bool HistogramAccumulator::pushSample (float value, double timeSeconds) noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    const int size = (int) ring.size();
    if (size == 0)
        return false;
    // A time earlier than the last accepted one is refused too, until the clock has passed that
    // one by an interval or reset() clears it.
    if (lastTime != noTime && timeSeconds - lastTime < interval - 1.0e-9)
        return false;
    lastTime = timeSeconds;

    const int bin = binIndexFor (value, std::min (bins, (int) counts.size()), minValue, maxValue);

    // The oldest value leaves the window as the new one enters it.
    if (const int evicted = ring[(size_t) writeIndex]; evicted >= 0)
    {
        --counts[(size_t) evicted];
        --total;
    }
    // A value without a bin is stored as -1, so its later eviction takes nothing off the counts.
    ring[(size_t) writeIndex] = bin;
    if (bin >= 0)
    {
        ++counts[(size_t) bin];
        ++total;
    }
    writeIndex = (writeIndex + 1) % size;
    filled = std::min (filled + 1, size);
    return true;
}

void HistogramAccumulator::copyDistribution (Distribution& out) const
{
    // Reserved outside the lock, so copying up to 256 bins does not allocate while the writer
    // waits.
    out.counts.reserve (std::max (out.counts.size(), (size_t) 256));
    const juce::SpinLock::ScopedLockType guard (lock);
    out.counts.assign (counts.begin(), counts.end());
    out.total = total;
    out.filled = filled;
    out.bins = bins;
    out.minValue = minValue;
    out.maxValue = maxValue;
}

int HistogramAccumulator::getTotal() const noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return total;
}

int HistogramAccumulator::getFilled() const noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return filled;
}
