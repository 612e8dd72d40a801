#include "InstructionSet.h"

namespace kestovar::dsp
{

bool InstructionSets::hasAvx2() noexcept
{
    // Identified on first use: static initialisation may run before the runtime has
    // identified the processor, so the identification is asked for explicitly.
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return available;
}

bool InstructionSets::hasAvx512() noexcept
{
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("avx512f") != 0
            && __builtin_cpu_supports ("avx512dq") != 0 && __builtin_cpu_supports ("avx512vl") != 0;
    }();
    return available;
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
