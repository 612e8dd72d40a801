#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace quillfen::test
{

/** Damaged copies of a valid input for the readers' mutation tests, repeatable from a
    fixed seed so that a failing copy can be made again.

    Each copy is the original with a few bytes changed, or cut short, or both. Half of the
    changed bytes fall within the first `headerBytes`, where the containers keep the fields
    a reader trusts (lengths, sizes, counts); the rest anywhere. */
class ByteMutator
{
public:
    explicit ByteMutator (std::int64_t seed, int headerBytes = 128) : random (seed), header (headerBytes) {}

    struct Copy
    {
        juce::MemoryBlock bytes;
        /** What was done, for the failure message: "cut at 1234; 17=0x3f 900=0x00". */
        juce::String description;
        bool cut = false;
    };

    /** The next damaged copy of `original` (which must not be empty). */
    Copy next (const juce::MemoryBlock& original);

private:
    juce::Random random;
    int header;
};

} // namespace quillfen::test
