#pragma once

#include <atomic>
#include <cstdint>

namespace kestovar
{

/** A request/applied counter pair for handing a request (a reset, a flush) from any
    thread to the one thread that owns some state.

    The requester increments `requested`. The owning thread notices that `requested`
    differs from its private `seen` marker, stores the value in the marker, does the
    work, and only then stores the value in `applied`. A reader that finds the two
    public counters equal therefore knows the state has been cleaned since the last
    request; while they differ it must treat the state as idle.

    Ordering: `request` is a release RMW so that stores made before it (for example an
    early clear of published values) are visible to the owner that acquires it.
    `markApplied` is a release store after the work, and `isSettled` acquires it, so a
    reader that sees the pair equal also sees the cleaned state. */
class RequestCounter
{
public:
    /** Any thread: asks for the work once more. */
    void request() noexcept { requested.fetch_add (1, std::memory_order_acq_rel); }

    /** Owner thread: returns true (and remembers the request) when new work is pending.
        The caller does the work and then calls markApplied(). */
    bool takePending() noexcept
    {
        const auto r = requested.load (std::memory_order_acquire);
        if (r == seen)
            return false;
        seen = r;
        return true;
    }

    /** Owner thread: publishes that the work taken by takePending() is done. */
    void markApplied() noexcept { applied.store (seen, std::memory_order_release); }

    /** Any thread: true while no request is outstanding. */
    bool isSettled() const noexcept
    {
        return requested.load (std::memory_order_acquire) == applied.load (std::memory_order_acquire);
    }

    std::uint32_t requestedCount() const noexcept { return requested.load (std::memory_order_acquire); }
    std::uint32_t appliedCount() const noexcept { return applied.load (std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> requested { 0 };
    std::atomic<std::uint32_t> applied { 0 };
    std::uint32_t seen = 0; // owner thread only
};

} // namespace kestovar
