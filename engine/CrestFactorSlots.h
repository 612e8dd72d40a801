#pragma once

#include <array>

namespace kestovar::dsp
{

/** Crest factor of the last second, kept in 100 ms slots: the highest sample peak over the
    newest ten slots against their mean power, updated whenever a slot closes. */
class CrestFactorSlots
{
public:
    static constexpr int slotCount = 30;
    static constexpr int slotsPerReading = 10;

    /** Empties every slot and the open one. */
    void clear() noexcept;

    /** Feeds a chunk of finite samples (`right` is `left` again for one channel, and then the
        power is that of `left` alone). Returns true when a slot closed, with `crestDb` set to
        the reading after the last one that closed: max(0, peak dB − mean-power dB), or −144
        without signal. Nothing happens while `slotLength` is not positive. */
    bool process (const float* left, const float* right, int numFrames, bool twoChannels, int slotLength,
                  float& crestDb) noexcept;

private:
    struct Slot
    {
        float peak = 0.0f;
        double sumSquares = 0.0;
        int count = 0;
    };

    float closeOpenSlot() noexcept;

    std::array<Slot, slotCount> slots {};
    int writeIndex = 0;
    int filled = 0;
    Slot open;
};

} // namespace kestovar::dsp
