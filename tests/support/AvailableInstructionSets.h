#pragma once

// The kernel instances this machine can run, for the tests that compare them with each other.
#include "engine/InstructionSet.h"

#include <vector>

namespace quillfen::test
{

/** The baseline instance, then AVX2 and AVX-512 where this processor has them. */
inline std::vector<kestovar::dsp::InstructionSet> availableInstances()
{
    using kestovar::dsp::InstructionSet;
    using kestovar::dsp::InstructionSets;
    std::vector<InstructionSet> instances { InstructionSet::baseline };
    if (InstructionSets::hasAvx2())
        instances.push_back (InstructionSet::avx2);
    if (InstructionSets::hasAvx512())
        instances.push_back (InstructionSet::avx512);
    return instances;
}

} // namespace quillfen::test
