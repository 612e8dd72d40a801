#include "InstructionSet.h"

#include <atomic>

namespace kestovar::dsp
{

namespace
{
    // Read on every dispatch, also on the audio thread: one relaxed load. Any instance a
    // kernel picks gives the same results, so no ordering with other data is wanted.
    std::atomic<InstructionSet> widestAllowed { InstructionSet::automatic };

    bool allows (InstructionSet instance) noexcept
    {
        const auto widest = widestAllowed.load (std::memory_order_relaxed);
        return widest == InstructionSet::automatic || (int) instance <= (int) widest;
    }

    // Identified on first use: static initialisation may run before the runtime has
    // identified the processor, so the identification is asked for explicitly.
    bool processorHasAvx2() noexcept
    {
        static const bool available = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0;
        }();
        return available;
    }

    bool processorHasAvx512() noexcept
    {
        static const bool available = []
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("avx512f") != 0
                && __builtin_cpu_supports ("avx512dq") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
        }();
        return available;
    }
}

bool InstructionSets::hasAvx2() noexcept
{
    return processorHasAvx2() && allows (InstructionSet::avx2);
}

bool InstructionSets::hasAvx512() noexcept
{
    return processorHasAvx512() && allows (InstructionSet::avx512);
}

void InstructionSets::limitTo (InstructionSet widest) noexcept
{
    widestAllowed.store (widest, std::memory_order_relaxed);
}

InstructionSet InstructionSets::resolve (InstructionSet requested) noexcept
{
    if ((requested == InstructionSet::automatic || requested == InstructionSet::avx512) && hasAvx512())
        return InstructionSet::avx512;
    if (requested != InstructionSet::baseline && hasAvx2())
        return InstructionSet::avx2;
    return InstructionSet::baseline;
}

} // namespace kestovar::dsp
