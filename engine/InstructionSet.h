#pragma once

namespace kestovar::dsp
{

/** The instances of the engine's vector kernels. Every kernel compiles the same source once
    per instance (the baseline for any x86-64 processor, and wider ones for processors with
    AVX2 or AVX-512); its instances perform the same IEEE operations in the same order and
    never fuse a multiply with an add, so they give identical results bit for bit. Only the
    speed differs. `automatic` picks the widest the processor runs. */
enum class InstructionSet { automatic, baseline, avx2, avx512 }; // narrowest to widest after automatic

struct InstructionSets
{
    /** Whether this processor (and its operating system) runs the AVX2 instances, and
        limitTo() allows them. */
    static bool hasAvx2() noexcept;

    /** Whether it runs the AVX-512 instances (AVX-512 F, DQ and VL), and limitTo() allows
        them. */
    static bool hasAvx512() noexcept;

    /** Any thread, for the whole process: the widest instance any kernel may use from now
        on (`automatic` lifts the limit). Lets tests and benchmarks run the kernels a
        processor without the wider units would run; results stay the same. */
    static void limitTo (InstructionSet widest) noexcept;

    /** The instance a request runs on this processor: `automatic` becomes the widest
        available, and a request for an instance the processor lacks falls back to the
        next narrower one. */
    static InstructionSet resolve (InstructionSet requested) noexcept;
};

} // namespace kestovar::dsp
