#pragma once

#include "RequestCounter.h"
#include "SeqLockPublished.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kestovar
{

/** One logged delivery event: a clip run, a true-peak over run or a sustained-DC onset. */
struct DeliveryEvent
{
    enum Kind : int { clip = 0, truePeakOver = 1, sustainedDc = 2 };

    int kind = clip;                  ///< readers skip values they do not know
    double startSeconds = 0.0;        ///< on the session clock
    double hostSeconds = 0.0;         ///< on the host timeline, when hostTimeValid
    bool hostTimeValid = false;
    double durationSeconds = 0.0;     ///< 0 while open; sustained-DC onsets keep 0
    float level = 0.0f;               ///< clip: 1.0; over: run peak in dBTP; DC: |DC| at the onset
    bool inSettleWindow = false;      ///< started within the settle window of a measurement clock
    bool closed = false;              ///< sustained-DC onsets are never closed
};

/** The counts that come with a copy of the newest events. */
struct DeliveryEventSnapshot
{
    bool valid = false;               ///< the copy is coherent (true with zero counts while a session reset is pending)
    std::int64_t totalEvents = 0;     ///< events logged since the session reset
    std::int64_t retainedEvents = 0;  ///< min(totalEvents, 256): the newest events available for copying
    int copiedEvents = 0;             ///< events written to the caller's array
    std::int64_t earlierEvents = 0;   ///< totalEvents − retainedEvents: older events no longer held
    int omittedEvents = 0;            ///< retained events the caller's array had no room for
};

/** The event log of one analyzer: the last 512 events in a ring, written by the feeding
    thread and copied optimistically by readers on any thread.

    Each slot is published under its own sequence word and carries its event number, so a
    reader never takes a half-written record, and recognises a slot that was reused for a
    newer event while it copied. Open events are closed in place by republishing their
    slot while it still holds them. */
class DeliveryEventLog
{
public:
    static constexpr int ringSize = 512;
    static constexpr int copyLimit = 256;

    DeliveryEventLog() = default;
    DeliveryEventLog (const DeliveryEventLog&) = delete;
    DeliveryEventLog& operator= (const DeliveryEventLog&) = delete;

    /** Feeding thread: empties the log (write index and total 0). */
    void clear() noexcept;

    /** Feeding thread: logs an event as open (duration 0, not closed); returns its number,
        which close() takes. */
    std::int64_t log (const DeliveryEvent& event) noexcept;

    /** Feeding thread: closes event `number` with its final duration and level, while its
        slot still holds it; a close for an event already overwritten is dropped. */
    void close (std::int64_t number, double durationSeconds, float level) noexcept;

    std::int64_t getTotal() const noexcept { return total.load (std::memory_order_acquire); }

    /** Any thread: copies the newest min(total, 256, capacity) events into `out`, oldest
        first. `sessionResets` is the pair whose reset empties this log: while a reset is
        pending the result is valid and empty; a copy that stays incoherent over four
        attempts (or a null `out`) gives valid false and no events. */
    DeliveryEventSnapshot copyNewest (DeliveryEvent* out, int capacity, const RequestCounter& sessionResets) const noexcept;

private:
    struct Stored
    {
        DeliveryEvent event;
        std::int64_t number = -1;
    };

    std::array<SeqLockPublished<Stored>, ringSize> slots;
    int writeIndex = 0;
    std::atomic<std::int64_t> total { 0 };
};

} // namespace kestovar
