/*
 * Measures crest factor over a sliding run of slots. process() cuts each chunk at slot boundaries
 * and accumulates peak and squared sum in the open slot, which survives between calls, so chunk
 * size need not match slot length. A full slot moves into the ring, and closeOpenSlot() recomputes
 * the reading from the newest slots.
 */
#include "CrestFactorSlots.h"

#include <algorithm>
#include <cmath>

namespace kestovar::dsp
{

void CrestFactorSlots::clear() noexcept
{
    slots = {};
    writeIndex = 0;
    filled = 0;
    open = {};
}

bool CrestFactorSlots::process (const float* left, const float* right, int numFrames, bool twoChannels,
                                int slotLength, float& crestDb) noexcept
{
    if (numFrames <= 0 || slotLength <= 0)
        return false;

    bool closed = false;
    int frame = 0;
    while (frame < numFrames)
    {
        // With slotLength 4800, 4700 frames already open and a 512-frame chunk, the first run is
        // 100 and closes the slot; the remaining 412 start the next.
        const int run = std::min (numFrames - frame, slotLength - open.count);
        float peak = open.peak;
        double sumSquares = open.sumSquares;
        if (twoChannels)
        {
            for (int i = frame; i < frame + run; ++i)
            {
                const float l = left[i], r = right[i];
                peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
                sumSquares += 0.5 * ((double) l * l + (double) r * r);
            }
        }
        else
        {
            for (int i = frame; i < frame + run; ++i)
            {
                const float l = left[i];
                peak = std::max (peak, std::abs (l));
                sumSquares += (double) l * l;
            }
        }
        open.peak = peak;
        open.sumSquares = sumSquares;
        open.count += run;
        frame += run;

        if (open.count >= slotLength)
        {
            crestDb = closeOpenSlot();
            closed = true;
        }
    }
    return closed;
}

float CrestFactorSlots::closeOpenSlot() noexcept
{
    slots[(size_t) writeIndex] = open;
    writeIndex = (writeIndex + 1) % slotCount;
    filled = std::min (filled + 1, slotCount);
    open = {};

    float peak = 0.0f;
    double sumSquares = 0.0;
    long long count = 0;
    const int newest = std::min (filled, slotsPerReading);
    for (int i = 1; i <= newest; ++i)
    {
        // writeIndex has already moved on, so i = 1 is the slot just closed; adding slotCount
        // keeps the dividend non-negative, as in 2 - 5 + 30 = 27.
        const auto& s = slots[(size_t) ((writeIndex - i + slotCount) % slotCount)];
        peak = std::max (peak, s.peak);
        sumSquares += s.sumSquares;
        count += s.count;
    }

    // Both logarithms need a positive argument; peak 1.0 over mean power 0.5 gives about 3.01 dB.
    if (count > 0 && peak > 0.0f && sumSquares / (double) count > 0.0)
        return (float) std::max (0.0, 20.0 * std::log10 ((double) peak) - 10.0 * std::log10 (sumSquares / (double) count));
    return -144.0f;
}

} // namespace kestovar::dsp
