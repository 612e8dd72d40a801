/*
 * Keeps numbered events in a ring that one thread writes while others copy from it. log() and
 * close() publish whole records; copyNewest() reads the total, copies the slots, then reads the
 * total again and retries if too much changed meanwhile. An event's number modulo ringSize is its
 * slot, because clear() resets writeIndex and total together.
 */
#include "DeliveryEventLog.h"

#include <algorithm>

namespace kestovar
{

void DeliveryEventLog::clear() noexcept
{
    writeIndex = 0;
    total.store (0, std::memory_order_release);
}

std::int64_t DeliveryEventLog::log (const DeliveryEvent& event) noexcept
{
    const auto number = total.load (std::memory_order_relaxed);
    Stored stored { event, number };
    stored.event.durationSeconds = 0.0;
    stored.event.closed = false;
    // The slot is published before the total, so a reader that acquires the new total can already
    // find this record in place.
    slots[(size_t) writeIndex].publish (stored);
    writeIndex = (writeIndex + 1) % ringSize;
    total.store (number + 1, std::memory_order_release);
    return number;
}

void DeliveryEventLog::close (std::int64_t number, double durationSeconds, float level) noexcept
{
    if (number < 0)
        return;
    auto& slot = slots[(size_t) (number % ringSize)];
    Stored stored;
    // Only this thread publishes, so the read cannot meet a write in progress.
    if (! slot.read (stored, 1) || stored.number != number)
        return;
    stored.event.durationSeconds = durationSeconds;
    stored.event.level = level;
    stored.event.closed = true;
    slot.publish (stored);
}

DeliveryEventSnapshot DeliveryEventLog::copyNewest (DeliveryEvent* out, int capacity,
                                                    const RequestCounter& sessionResets) const noexcept
{
    DeliveryEventSnapshot result;
    if (out == nullptr)
        return result;

    if (! sessionResets.isSettled())
    {
        result.valid = true;
        return result;
    }

    const auto appliedBefore = sessionResets.appliedCount();
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const std::int64_t t = total.load (std::memory_order_acquire);
        if (t < 0)
            return result;

        const std::int64_t retained = std::min<std::int64_t> (t, copyLimit);
        const int copied = (int) std::min<std::int64_t> (retained, std::max (0, capacity));

        bool coherent = true;
        for (int i = 0; i < copied && coherent; ++i)
        {
            // With t = 600 and capacity 100, retained is 256 and copied is 100: numbers 500 to 599
            // are read, 344 events are earlier and 156 omitted.
            const std::int64_t number = t - copied + i;
            Stored stored;
            coherent = slots[(size_t) (number % ringSize)].read (stored, 4) && stored.number == number;
            if (coherent)
                out[i] = stored.event;
        }

        // Each slot read ends with an acquire fence, so a slot written after a session
        // reset implies that these loads see the reset's counters.
        const std::int64_t totalAfter = total.load (std::memory_order_acquire);
        const bool sameSession = sessionResets.appliedCount() == appliedBefore;
        // The oldest retained event, t - 256, shares its slot with t + 256, so fewer than 256 new
        // events leave the copied slots unreused; a negative difference means the log was emptied
        // meanwhile.
        if (coherent && sameSession && totalAfter - t >= 0 && totalAfter - t < copyLimit)
        {
            result.valid = true;
            result.totalEvents = t;
            result.retainedEvents = retained;
            result.copiedEvents = copied;
            result.earlierEvents = t - retained;
            result.omittedEvents = (int) (retained - copied);
            return result;
        }
    }
    // Failed attempts may have left records in out, so its contents count only when valid is true.
    return {};
}

} // namespace kestovar
