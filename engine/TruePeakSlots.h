#pragma once

#include <array>

namespace kestovar::dsp
{

/** The highest true peak over the last 400 ms and the last 3 s, kept in 100 ms slots of
    true-peak results. */
class TruePeakSlots
{
public:
    static constexpr int slotCount = 30;
    static constexpr int shortSlots = 4;
    static constexpr float emptyDb = -144.0f;

    TruePeakSlots() { clear(); }

    /** Every slot, the open one and both maxima back to −144. */
    void clear() noexcept;

    /** Adds a chunk whose `resultCount` results peak at `chunkMaxDb` dBTP. Returns true when
        slots closed, with both maxima updated; when one chunk closes several slots the chunk
        maximum goes into the first of them. Nothing happens without results or slot length. */
    bool addChunk (float chunkMaxDb, int resultCount, int slotLength) noexcept;

    float getMax400msDb() const noexcept { return max400msDb; }
    float getMax3sDb() const noexcept { return max3sDb; }

    /** Results added since the last clear(). */
    long long getResultsSinceClear() const noexcept { return resultsSinceClear; }
    /** Slots closed since the last clear(): the open slot closes with the chunk that holds
        result number (getClosedSinceClear() + 1) × slotLength. */
    long long getClosedSinceClear() const noexcept { return closedSinceClear; }
    /** Results (since the last clear()) added before the open slot's first chunk. */
    long long getOpenSlotStart() const noexcept { return openSlotStart; }

private:
    std::array<float, slotCount> slots {};
    int writeIndex = 0;
    int filled = 0;
    float openMaxDb = emptyDb;
    long long openCount = 0;
    float max400msDb = emptyDb;
    float max3sDb = emptyDb;
    long long resultsSinceClear = 0;
    long long closedSinceClear = 0;
    long long openSlotStart = 0;
};

} // namespace kestovar::dsp
