#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kestovar
{

/** Sequence-counter publication of a trivially copyable value from one writer thread to
    any number of reader threads, without locks and without data races.

    The writer makes the sequence odd, stores the value, then makes the sequence even.
    A reader copies the value between two equal even readings of the sequence and gives
    up after a bounded number of attempts.

    The value lives in an array of relaxed atomic words, so a reader racing the writer
    reads stale or mixed words (which the sequence check rejects) instead of performing
    a racy plain read. Ordering follows the classic seqlock argument:
      - writer: seq = odd (relaxed), release fence, word stores (relaxed), seq = even (release);
      - reader: seq load (acquire), word loads (relaxed), acquire fence, seq load (relaxed).
    If the reader saw any word from a write that began after its first sequence load,
    the fence pair guarantees the second load sees that write's odd or later value, so
    the copy is rejected. */
template <typename T>
class SeqLockPublished
{
    static_assert (std::is_trivially_copyable_v<T>, "SeqLockPublished needs a trivially copyable type");

public:
    SeqLockPublished() { publish (T {}); }
    explicit SeqLockPublished (const T& initial) { publish (initial); }

    SeqLockPublished (const SeqLockPublished&) = delete;
    SeqLockPublished& operator= (const SeqLockPublished&) = delete;

    /** Writer thread only: replaces the published value. Never blocks. */
    void publish (const T& value) noexcept
    {
        std::array<Word, wordCount> buffer {};
        std::memcpy (buffer.data(), &value, sizeof (T));

        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        for (std::size_t i = 0; i < wordCount; ++i)
            words[i].store (buffer[i], std::memory_order_relaxed);

        sequence.store (s + 2, std::memory_order_release);
    }

    /** Any thread: copies the value into `out` when a consistent copy was taken within
        `attempts` tries; returns false (and leaves `out` untouched) otherwise. */
    bool read (T& out, int attempts = 4) const noexcept
    {
        for (int attempt = 0; attempt < attempts; ++attempt)
            if (tryRead (out))
                return true;
        return false;
    }

    /** Any thread: one attempt of read(). Returns false (and leaves `out` untouched) when
        a write was in progress or began before the copy was complete. */
    bool tryRead (T& out) const noexcept { return tryRead (out, [] {}); }

    /** As tryRead(out), with `afterCopy()` called between the copy and the validating load
        of the sequence. Lets a caller interleave work deterministically at the one point
        where a concurrent write makes the copy fail. */
    template <typename AfterCopy>
    bool tryRead (T& out, AfterCopy&& afterCopy) const noexcept
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;

        std::array<Word, wordCount> buffer; // every word is written below
        for (std::size_t i = 0; i < wordCount; ++i)
            buffer[i] = words[i].load (std::memory_order_relaxed);

        afterCopy();

        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) != before)
            return false;

        std::memcpy (static_cast<void*> (&out), buffer.data(), sizeof (T));
        return true;
    }

    /** Current sequence value: even when no write is in progress. */
    std::uint64_t currentSequence() const noexcept { return sequence.load (std::memory_order_acquire); }

private:
    using Word = std::uint64_t;
    static constexpr std::size_t wordCount = (sizeof (T) + sizeof (Word) - 1) / sizeof (Word);

    std::atomic<std::uint64_t> sequence { 0 };
    std::array<std::atomic<Word>, wordCount> words {};
};

} // namespace kestovar
