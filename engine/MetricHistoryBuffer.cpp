/*
 * Keeps a fixed-length ring of time-stamped values behind one lock. Once the ring is full, append
 * overwrites the oldest slot, and it refuses values that arrive too soon after the last stored
 * one. Readers take a snapshot through copyContents, which copyOldestFirst then unrolls without
 * holding the lock. Nothing is stored until prepare has given the ring a size.
 */
#include "MetricHistoryBuffer.h"

#include <algorithm>

void MetricHistoryBuffer::prepare (int size, double minimumIntervalSeconds)
{
    // Allocated before the lock is taken, so no other thread spins while memory is obtained. A
    // negative size becomes 0.
    std::vector<Sample> fresh ((size_t) std::max (0, size));
    const juce::SpinLock::ScopedLockType guard (lock);
    samples.swap (fresh);
    writeIndex = 0;
    count = 0;
    lastTime = noTime;
    interval = minimumIntervalSeconds;
    // `fresh` (the old ring) is freed after the lock is released.
}

void MetricHistoryBuffer::clear() noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    std::fill (samples.begin(), samples.end(), Sample {});
    writeIndex = 0;
    count = 0;
    // With noTime the next append skips the spacing test, so a timeline that restarts at 0 is
    // accepted at once.
    lastTime = noTime;
}

bool MetricHistoryBuffer::append (double timeSeconds, float value) noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    const int size = (int) samples.size();
    if (size == 0)
        return false;
    // The 1 ns slack keeps a tick that lands exactly one interval later from being lost to
    // rounding of the sample-clock division.
    if (lastTime != noTime && timeSeconds - lastTime < interval - 1.0e-9)
        return false;

    samples[(size_t) writeIndex] = { timeSeconds, value };
    writeIndex = (writeIndex + 1) % size;
    count = std::min (count + 1, size);
    lastTime = timeSeconds;
    return true;
}

void MetricHistoryBuffer::copyContents (Contents& out) const
{
    // Sized outside the lock so the copy under it never allocates.
    out.samples.resize ((size_t) getSize());
    // getSize has already released this lock, which is not re-entrant.
    const juce::SpinLock::ScopedLockType guard (lock);
    const auto n = std::min (out.samples.size(), samples.size());
    std::copy_n (samples.begin(), n, out.samples.begin());
    out.samples.resize (n);
    // prepare may have resized the ring since getSize. Growth from 4 to 8 copies only 4 slots, so
    // the copy is reported as empty; after shrinking, the copy is whole and the indices hold.
    out.writeIndex = n == samples.size() ? writeIndex : 0;
    out.count = n == samples.size() ? count : 0;
}

std::vector<MetricHistoryBuffer::Sample> MetricHistoryBuffer::copyOldestFirst() const
{
    Contents c;
    copyContents (c);
    std::vector<Sample> out;
    const int size = (int) c.samples.size();
    out.reserve ((size_t) c.count);
    // The added size keeps the index non-negative: with size 4, writeIndex 1 and count 3, the
    // slots are 2, 3, 0.
    for (int i = 0; i < c.count; ++i)
        out.push_back (c.samples[(size_t) (((c.writeIndex - c.count + i) % size + size) % size)]);
    return out;
}

int MetricHistoryBuffer::getSize() const noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return (int) samples.size();
}

int MetricHistoryBuffer::getCount() const noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return count;
}

double MetricHistoryBuffer::getInterval() const noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return interval;
}

double MetricHistoryBuffer::getLastTime() const noexcept
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return lastTime;
}
