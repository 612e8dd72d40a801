#pragma once

#include "RequestCounter.h"
#include "SeqLockPublished.h"
#include "ThirdOctaveSnapshot.h"

#include <cstdint>

/** Carries the live third-octave snapshot from the audio thread to the message thread
    without locks.

    One writer (the audio thread, and prepareToPlay, which never overlaps it) publishes a
    snapshot into a sequence-counter block. One reader (the spectral display) rebuilds a
    snapshot from it with at most four attempts. A reset request/applied pair rides beside
    it: while a requested third-octave reset has not been applied by the audio thread the
    reader shows a pending reset (status 3), not the values of the old programme.

    Neither side allocates, locks or waits. */
class ThirdOctaveLivePublisher
{
public:
    static constexpr int readAttempts = 4;

    /** The published block: the snapshot's fields, the flags packed into one word, and the
        publication number. About 2.6 KB. */
    struct Block
    {
        std::uint32_t scope = 0;
        std::int32_t momentStatus = 0;
        std::int32_t programmeStatus = 0;
        std::uint32_t bandMask = 0;
        std::int32_t flushState = 0;     // flushed + 2 × flushSettled
        std::uint64_t epoch = 0;
        std::uint64_t captureSequence = 0;
        std::uint64_t publication = 0;   // publishCount after this publication
        double sampleRate = 0.0;
        std::uint64_t samplesProcessed = 0;
        std::uint64_t flushSamples = 0;
        std::int64_t samplesSinceEpoch = 0;
        std::uint64_t nonFiniteLeft = 0;
        std::uint64_t nonFiniteRight = 0;
        std::array<std::uint64_t, 2> bankSamples {};
        ThirdOctaveSnapshot::SourceBands moment {};
        ThirdOctaveSnapshot::SourceBands programme {};
    };

    //==============================================================================
    // Writer thread.

    /** Publishes a snapshot as the next publication. Real-time safe. */
    void publish (const ThirdOctaveSnapshot& snapshot) noexcept;

    /** Publishes the default snapshot (nothing captured) and restarts the publication
        count, so the next publish() is publication 1. */
    void publishDefault() noexcept;

    /** Publications since the last publishDefault(). */
    std::uint64_t getPublishCount() const noexcept { return publishCount; }

    /** Returns true once for every batch of reset requests not yet applied. The caller
        clears its tracker, publishes the first capture of the new epoch, then calls
        markResetApplied(). */
    bool takePendingReset() noexcept { return resets.takePending(); }
    void markResetApplied() noexcept { resets.markApplied(); }

    /** Marks every request made so far as applied without doing anything: used after a
        preparation, which has just cleared the tracker anyway. */
    void dropPendingReset() noexcept
    {
        if (resets.takePending())
            resets.markApplied();
    }

    //==============================================================================
    // Any thread.

    /** Asks the audio thread to restart the live third-octave measurement. */
    void requestReset() noexcept { resets.request(); }

    /** True while a requested reset has not been applied. */
    bool isResetPending() const noexcept { return ! resets.isSettled(); }

    const kestovar::RequestCounter& resetCounter() const noexcept { return resets; }

    /** The sequence word: odd while publish() writes; grows by 2 per publication. */
    std::uint64_t currentSequence() const noexcept { return published.currentSequence(); }

    //==============================================================================
    // Reader thread.

    /** The latest published snapshot, with its publication number in `publication`.
        Returns a default snapshot with both statuses 3 while a reset is pending, and with
        both statuses 4 when no coherent copy was taken in four attempts. */
    ThirdOctaveSnapshot read() const noexcept { return read ([] {}); }

    /** As read(), with `afterCopy()` called inside every attempt between the copy and its
        validation, the point where a concurrent publish() forces a retry. */
    template <typename AfterCopy>
    ThirdOctaveSnapshot read (AfterCopy&& afterCopy) const noexcept
    {
        for (int attempt = 0; attempt < readAttempts; ++attempt)
        {
            if (isResetPending())
                return ThirdOctaveSnapshot::withStatus (ThirdOctaveSnapshot::resetPending);

            Block block;
            if (! published.tryRead (block, afterCopy))
                continue;

            // A reset requested during the copy makes the values stale.
            if (isResetPending())
                return ThirdOctaveSnapshot::withStatus (ThirdOctaveSnapshot::resetPending);
            return toSnapshot (block);
        }
        return ThirdOctaveSnapshot::withStatus (ThirdOctaveSnapshot::readContention);
    }

private:
    void store (const ThirdOctaveSnapshot& snapshot, std::uint64_t publication) noexcept;
    static ThirdOctaveSnapshot toSnapshot (const Block& block) noexcept;

    kestovar::SeqLockPublished<Block> published;
    kestovar::RequestCounter resets;
    std::uint64_t publishCount = 0; // writer thread only
};
