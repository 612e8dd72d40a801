#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kestovar
{

/** Single-producer/single-consumer ring of trivially copyable items with running
    64-bit counts: an item's slot is its count modulo the size, the ring is full when
    written − read equals the size, and the counts never wrap in practice.

    Storage is sized by `resize` on the owner's thread while neither side runs; after
    that `push` and `pop` allocate nothing and take no lock.

    Ordering: the producer writes the slot, then publishes `written` with release; the
    consumer acquires `written` before reading the slot. The consumer publishes `read`
    with release after it has copied the slot out; the producer acquires `read` before
    it reuses a slot. Each slot is therefore owned by exactly one side at a time. */
template <typename T>
class SpscRing
{
    static_assert (std::is_trivially_copyable_v<T>, "SpscRing needs a trivially copyable type");

public:
    SpscRing() = default;
    explicit SpscRing (std::size_t size) { resize (size); }

    /** Owner thread, neither side running: sizes the ring and empties it. */
    void resize (std::size_t size)
    {
        slots.assign (size, T {});
        written.store (0, std::memory_order_relaxed);
        readCount.store (0, std::memory_order_relaxed);
    }

    std::size_t size() const noexcept { return slots.size(); }

    /** Producer: appends one item; returns false (nothing written) when the ring is full. */
    bool push (const T& item) noexcept
    {
        const auto w = written.load (std::memory_order_relaxed);
        const auto r = readCount.load (std::memory_order_acquire);
        if (slots.empty() || w - r >= slots.size())
            return false;
        slots[static_cast<std::size_t> (w % slots.size())] = item;
        written.store (w + 1, std::memory_order_release);
        return true;
    }

    /** Producer: free slots as the producer sees them. */
    std::size_t freeSpace() const noexcept
    {
        return slots.size() - static_cast<std::size_t> (written.load (std::memory_order_relaxed)
                                                         - readCount.load (std::memory_order_acquire));
    }

    /** Consumer: removes the oldest item into `out`; returns false when empty. */
    bool pop (T& out) noexcept
    {
        const auto r = readCount.load (std::memory_order_relaxed);
        const auto w = written.load (std::memory_order_acquire);
        if (w == r)
            return false;
        out = slots[static_cast<std::size_t> (r % slots.size())];
        readCount.store (r + 1, std::memory_order_release);
        return true;
    }

    /** Consumer: items ready to pop. */
    std::size_t available() const noexcept
    {
        return static_cast<std::size_t> (written.load (std::memory_order_acquire)
                                         - readCount.load (std::memory_order_relaxed));
    }

    /** Producer: appends all `count` items, or none when they do not fit (returns false). */
    bool pushAll (const T* items, std::size_t count) noexcept
    {
        const auto w = written.load (std::memory_order_relaxed);
        const auto r = readCount.load (std::memory_order_acquire);
        if (count == 0)
            return true;
        if (slots.empty() || w - r + count > slots.size())
            return false;
        const auto size = slots.size();
        const auto first = static_cast<std::size_t> (w % size);
        const auto head = std::min (count, size - first);
        std::memcpy (slots.data() + first, items, head * sizeof (T));
        std::memcpy (slots.data(), items + head, (count - head) * sizeof (T));
        written.store (w + count, std::memory_order_release);
        return true;
    }

    /** Consumer: moves up to `maxCount` of the oldest items into `out` and frees their
        slots; returns how many. */
    std::size_t popInto (T* out, std::size_t maxCount) noexcept
    {
        const auto r = readCount.load (std::memory_order_relaxed);
        const auto w = written.load (std::memory_order_acquire);
        const auto count = static_cast<std::size_t> (std::min<std::uint64_t> (w - r, maxCount));
        if (count == 0)
            return 0;
        const auto size = slots.size();
        const auto first = static_cast<std::size_t> (r % size);
        const auto head = std::min (count, size - first);
        std::memcpy (out, slots.data() + first, head * sizeof (T));
        std::memcpy (out + head, slots.data(), (count - head) * sizeof (T));
        readCount.store (r + count, std::memory_order_release);
        return count;
    }

    /** Consumer: the oldest item, left in place, or nullptr when empty. The item stays
        valid until the consumer removes it. */
    const T* peek() const noexcept
    {
        const auto r = readCount.load (std::memory_order_relaxed);
        if (written.load (std::memory_order_acquire) == r)
            return nullptr;
        return &slots[static_cast<std::size_t> (r % slots.size())];
    }

    /** Consumer: removes up to `count` of the oldest items unread; returns how many. */
    std::size_t discard (std::size_t count) noexcept
    {
        const auto r = readCount.load (std::memory_order_relaxed);
        const auto w = written.load (std::memory_order_acquire);
        const auto n = static_cast<std::size_t> (std::min<std::uint64_t> (w - r, count));
        if (n > 0)
            readCount.store (r + n, std::memory_order_release);
        return n;
    }

    /** Consumer: removes every item whose running index is below `index` (and no more than
        has been written). */
    void discardBelow (std::uint64_t index) noexcept
    {
        const auto r = readCount.load (std::memory_order_relaxed);
        if (r >= index)
            return;
        const auto w = written.load (std::memory_order_acquire);
        readCount.store (std::min (index, w), std::memory_order_release);
    }

    /** Consumer: removes everything written so far. */
    void discardAll() noexcept { discard (slots.size()); }

    /** Running counts, for consumers that account drops or positions. */
    std::uint64_t writtenCount() const noexcept { return written.load (std::memory_order_acquire); }
    std::uint64_t readCountValue() const noexcept { return readCount.load (std::memory_order_acquire); }

private:
    std::vector<T> slots;
    alignas (64) std::atomic<std::uint64_t> written { 0 };
    alignas (64) std::atomic<std::uint64_t> readCount { 0 };
};

} // namespace kestovar
