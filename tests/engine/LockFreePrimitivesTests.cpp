/*
 * Checks three lock-free helpers, first on one thread to fix their return values, counters and
 * byte contents, then with a writer and a reader running at once. In the threaded tests the main
 * thread is the reader and a second thread writes, both working on one local object captured by
 * reference. The data is chosen so that a mixed copy or a lost, repeated or reordered item shows
 * up in a plain equality check.
 */
#include "engine/RequestCounter.h"
#include "engine/SeqLockPublished.h"
#include "engine/SpscRing.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace LockFreePrimitivesTests
{
namespace
{

TEST (RequestCounter, SettlesOnlyAfterTheOwnerAppliesEveryRequest)
{
    kestovar::RequestCounter c;
    EXPECT_TRUE (c.isSettled());
    c.request();
    c.request();
    EXPECT_FALSE (c.isSettled());
    ASSERT_TRUE (c.takePending());
    EXPECT_FALSE (c.isSettled()); // taken but not applied yet
    c.markApplied();
    EXPECT_TRUE (c.isSettled());
    EXPECT_FALSE (c.takePending());
    // Requests coalesce: one take and one apply cover both requests, so the applied count goes
    // straight to 2 and the second take finds nothing pending.
    EXPECT_EQ (c.appliedCount(), 2u);
}

TEST (SpscRing, RefusesWhenFullAndKeepsOrder)
{
    // All four slots have to be usable; a ring that kept one slot free to tell full from empty
    // would fail the fourth push.
    kestovar::SpscRing<int> ring (4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (ring.push (i));
    EXPECT_FALSE (ring.push (99));
    EXPECT_EQ (ring.freeSpace(), 0u);

    int v = -1;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (ring.pop (v));
        EXPECT_EQ (v, i);
    }
    EXPECT_FALSE (ring.pop (v));
    // The refused 99 is not counted, and popping does not lower the count.
    EXPECT_EQ (ring.writtenCount(), 4u);

    // A ring without a size has no slots, so it must refuse the push.
    kestovar::SpscRing<int> unsized;
    EXPECT_FALSE (unsized.push (1));
}

TEST (SeqLockPublished, ReturnsTheLastPublishedValue)
{
    struct Value { double a; int b; float c[5]; };
    kestovar::SeqLockPublished<Value> published;
    Value out {};
    ASSERT_TRUE (published.read (out));
    EXPECT_EQ (out.a, 0.0);

    published.publish ({ 1.5, 7, { 1, 2, 3, 4, 5 } });
    ASSERT_TRUE (published.read (out));
    EXPECT_EQ (out.a, 1.5);
    EXPECT_EQ (out.b, 7);
    EXPECT_EQ (out.c[4], 5.0f);
    // An even sequence means no write is in progress.
    EXPECT_EQ (published.currentSequence() % 2, 0u);
}

TEST (SeqLockPublished, UpdatesAndReadsPartsInPlace)
{
    // Ranges that start and end inside words, next to bytes that must keep their values.
    struct Value { char bytes[37]; };
    kestovar::SeqLockPublished<Value> published;
    const char text[] = "0123456789abcdefghijklmnopqrstuvwxyz";

    published.update ([&] (auto& writer) { writer.write (0, text, 36); });
    published.update ([&] (auto& writer)
    {
        // Offsets 3 to 5 become XYZ, and offsets 13 to 22, the letters d to m, become zero; n at
        // offset 23 must survive.
        writer.write (3, "XYZ", 3);
        writer.zero (13, 10);
    });
    EXPECT_EQ (published.currentSequence() % 2, 0u);

    Value whole {};
    ASSERT_TRUE (published.read (whole));
    const std::string expected = std::string ("012XYZ6789abc") + std::string (10, '\0') + "nopqrstuvwxyz";
    EXPECT_EQ (std::string (whole.bytes, 36), expected);

    char part[6] = {};
    // Bytes 2 to 6 are copied; the sixth byte of part stays zero and ends the string.
    ASSERT_TRUE (published.readParts ([&] (const auto& reader) { reader.copy (2, part, 5); }));
    EXPECT_EQ (std::string (part), "2XYZ6");
}

// Both primitives under two threads: every accepted copy is internally consistent and
// every item arrives once in order. Run under TSan, this is the proof of the orderings.
TEST (LockFreePrimitivesThreaded, ConcurrentReadersNeverSeeTornValues)
{
    // Every word of a published value holds the same n, so a copy mixing two publishes has unequal
    // words.
    struct Value { std::array<std::uint64_t, 16> words; };
    kestovar::SeqLockPublished<Value> published;
    std::atomic<bool> readerDone { false };

    // The writer keeps publishing until the reader has taken enough copies, however the
    // two threads happen to be scheduled.
    std::thread writer ([&]
    {
        for (std::uint64_t n = 1; ! readerDone.load(); ++n)
        {
            Value v;
            v.words.fill (n);
            published.publish (v);
        }
    });

    int accepted = 0;
    // The deadline turns a reader that is starved of accepted copies into a failed count below
    // instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (accepted < 20000 && std::chrono::steady_clock::now() < deadline)
    {
        Value v {};
        if (published.read (v))
        {
            ++accepted;
            for (auto w : v.words)
                ASSERT_EQ (w, v.words[0]);
        }
    }
    // Must come before the join, since the writer loops until it sees this flag.
    readerDone = true;
    writer.join();
    EXPECT_EQ (accepted, 20000);
}

TEST (LockFreePrimitivesThreaded, RingDeliversEveryItemOnceInOrder)
{
    // With 64 slots for 300000 items the indices wrap more than 4000 times.
    kestovar::SpscRing<std::uint64_t> ring (64);
    constexpr std::uint64_t count = 300000;

    std::thread producer ([&]
    {
        // n advances only on an accepted push, so a refused item is offered again.
        for (std::uint64_t n = 0; n < count;)
            if (ring.push (n))
                ++n;
    });

    std::uint64_t expected = 0, v = 0;
    while (expected < count)
    {
        if (ring.pop (v))
        {
            ASSERT_EQ (v, expected++);
        }
    }
    producer.join();
}

} // namespace
} // namespace LockFreePrimitivesTests
