#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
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
    the copy is rejected.

    Large values (arrays of spectra, for example) are written and read in place, part by
    part, through update() and readParts(): neither copies the whole value through the
    stack, and a reader copies only the parts it needs, under the same ordering. */
template <typename T>
class SeqLockPublished
{
    static_assert (std::is_trivially_copyable_v<T>, "SeqLockPublished needs a trivially copyable type");

public:
    SeqLockPublished()
    {
        // A value-initialised trivial type is all zero bits, which the zeroed words already
        // hold: skipping publish() keeps a large T off the stack.
        if constexpr (std::is_trivially_default_constructible_v<T>)
            sequence.store (2, std::memory_order_relaxed);
        else
            publish (T {});
    }
    explicit SeqLockPublished (const T& initial) { publish (initial); }

    SeqLockPublished (const SeqLockPublished&) = delete;
    SeqLockPublished& operator= (const SeqLockPublished&) = delete;

    /** Writer thread only: replaces the published value. Never blocks. */
    void publish (const T& value) noexcept
    {
        update ([&] (PartWriter& writer) { writer.write (0, &value, sizeof (T)); });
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

    //==============================================================================
    /** Writes byte ranges of the value in place; handed to the function given to update(). */
    class PartWriter
    {
    public:
        /** Replaces `byteCount` bytes of the value, starting at `byteOffset`, with `source`. */
        void write (std::size_t byteOffset, const void* source, std::size_t byteCount) noexcept
        {
            owner.storeBytes (byteOffset, static_cast<const unsigned char*> (source), byteCount);
        }

        /** Sets `byteCount` bytes of the value, starting at `byteOffset`, to zero. */
        void zero (std::size_t byteOffset, std::size_t byteCount) noexcept
        {
            owner.storeBytes (byteOffset, nullptr, byteCount);
        }

    private:
        friend class SeqLockPublished;
        explicit PartWriter (SeqLockPublished& ownerToUse) noexcept : owner (ownerToUse) {}
        SeqLockPublished& owner;
    };

    /** Copies byte ranges of the value; handed to the function given to readParts(). */
    class PartReader
    {
    public:
        /** Copies `byteCount` bytes of the value, starting at `byteOffset`, to `destination`. */
        void copy (std::size_t byteOffset, void* destination, std::size_t byteCount) const noexcept
        {
            owner.loadBytes (byteOffset, static_cast<unsigned char*> (destination), byteCount);
        }

    private:
        friend class SeqLockPublished;
        explicit PartReader (const SeqLockPublished& ownerToUse) noexcept : owner (ownerToUse) {}
        const SeqLockPublished& owner;
    };

    /** Writer thread only: changes parts of the published value in place. `writeParts` is
        called once with a PartWriter; the parts it does not write keep their values.
        Readers see either none or all of its writes. Never blocks. */
    template <typename WriteParts>
    void update (WriteParts&& writeParts) noexcept
    {
        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);

        PartWriter writer (*this);
        writeParts (writer);

        sequence.store (s + 2, std::memory_order_release);
    }

    /** Any thread: calls `copyParts` with a PartReader until the parts it copied were
        consistent with each other, at most `attempts` times. Returns true when a consistent
        copy was taken; on false the destinations hold unspecified (possibly mixed) bytes. */
    template <typename CopyParts>
    bool readParts (CopyParts&& copyParts, int attempts = 4) const noexcept
    {
        const PartReader reader (*this);

        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;

            copyParts (reader);

            std::atomic_thread_fence (std::memory_order_acquire);
            if (sequence.load (std::memory_order_relaxed) == before)
                return true;
        }
        return false;
    }

    /** Current sequence value: even when no write is in progress. */
    std::uint64_t currentSequence() const noexcept { return sequence.load (std::memory_order_acquire); }

private:
    using Word = std::uint64_t;
    static constexpr std::size_t wordCount = (sizeof (T) + sizeof (Word) - 1) / sizeof (Word);

    // Byte ranges map onto the relaxed atomic words; a range that covers a word only in
    // part merges with the word's current content, which only the single writer changes.
    void storeBytes (std::size_t byteOffset, const unsigned char* source, std::size_t byteCount) noexcept
    {
        assert (byteOffset + byteCount <= sizeof (T));

        while (byteCount > 0)
        {
            const auto index = byteOffset / sizeof (Word);
            const auto within = byteOffset % sizeof (Word);
            const auto length = std::min (sizeof (Word) - within, byteCount);

            Word word = 0;
            if (length != sizeof (Word))
                word = words[index].load (std::memory_order_relaxed);

            if (source != nullptr)
                std::memcpy (reinterpret_cast<unsigned char*> (&word) + within, source, length);
            else
                std::memset (reinterpret_cast<unsigned char*> (&word) + within, 0, length);

            words[index].store (word, std::memory_order_relaxed);

            byteOffset += length;
            byteCount -= length;
            if (source != nullptr)
                source += length;
        }
    }

    void loadBytes (std::size_t byteOffset, unsigned char* destination, std::size_t byteCount) const noexcept
    {
        assert (byteOffset + byteCount <= sizeof (T));

        while (byteCount > 0)
        {
            const auto index = byteOffset / sizeof (Word);
            const auto within = byteOffset % sizeof (Word);
            const auto length = std::min (sizeof (Word) - within, byteCount);

            const Word word = words[index].load (std::memory_order_relaxed);
            std::memcpy (destination, reinterpret_cast<const unsigned char*> (&word) + within, length);

            byteOffset += length;
            byteCount -= length;
            destination += length;
        }
    }

    std::atomic<std::uint64_t> sequence { 0 };
    std::array<std::atomic<Word>, wordCount> words {};
};

} // namespace kestovar
