/*
 * Gathers chunks of true-peak results into slots in a ring, rescanning the ring whenever a slot
 * closes to refresh both maxima.
 */
#include "TruePeakSlots.h"

#include <algorithm>

namespace kestovar::dsp
{

void TruePeakSlots::clear() noexcept
{
    slots.fill (emptyDb);
    writeIndex = 0;
    filled = 0;
    openMaxDb = emptyDb;
    openCount = 0;
    max400msDb = emptyDb;
    max3sDb = emptyDb;
    resultsSinceClear = 0;
    closedSinceClear = 0;
    openSlotStart = 0;
}

bool TruePeakSlots::addChunk (float chunkMaxDb, int resultCount, int slotLength) noexcept
{
    // With a slotLength of 0 the loop below would never end, since openCount would not shrink.
    if (resultCount <= 0 || slotLength <= 0)
        return false;

    openMaxDb = std::max (chunkMaxDb, openMaxDb);
    openCount += resultCount;
    resultsSinceClear += resultCount;

    bool closed = false;
    // With slotLength 100, openCount 250 closes two slots, the second holding emptyDb, and carries
    // 50 over.
    while (openCount >= slotLength)
    {
        slots[(size_t) writeIndex] = openMaxDb;
        writeIndex = (writeIndex + 1) % slotCount;
        filled = std::min (filled + 1, slotCount);
        openMaxDb = emptyDb;

        float shortMax = emptyDb, longMax = emptyDb;
        for (int i = 1; i <= filled; ++i)
        {
            // Newest slot first; adding slotCount keeps the index non-negative: writeIndex 0 and i
            // 1 give 29.
            const float v = slots[(size_t) ((writeIndex - i + slotCount) % slotCount)];
            if (i <= shortSlots)
                shortMax = std::max (shortMax, v);
            longMax = std::max (longMax, v);
        }
        max400msDb = shortMax;
        max3sDb = longMax;

        openCount -= slotLength;
        ++closedSinceClear;
        closed = true;
    }
    if (closed)
        openSlotStart = resultsSinceClear;
    return closed;
}

} // namespace kestovar::dsp
