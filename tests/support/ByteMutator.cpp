/*
 * Draws every choice from one seeded generator, so a copy depends on the seed, the header length
 * and the calls made before it, and a failing one is repeated by replaying the same calls.
 */
#include "support/ByteMutator.h"

namespace quillfen::test
{

ByteMutator::Copy ByteMutator::next (const juce::MemoryBlock& original)
{
    Copy copy;
    copy.bytes = original;
    const int size = (int) original.getSize();

    // One copy in three is cut, one in three has bytes changed, one in three both.
    const int kind = random.nextInt (3);
    if (kind != 1)
    {
        const int changes = 1 + random.nextInt (4);
        for (int i = 0; i < changes; ++i)
        {
            const int position = random.nextBool() ? random.nextInt (juce::jmin (header, size)) : random.nextInt (size);
            const auto value = (std::uint8_t) random.nextInt (256);
            static_cast<std::uint8_t*> (copy.bytes.getData())[position] = value;
            copy.description << position << "=0x" << juce::String::toHexString ((int) value) << " ";
        }
    }
    if (kind != 0)
    {
        // The length lies between 0 and size - 1, so a cut removes at least one byte, may leave
        // nothing, and may drop bytes changed above.
        const int length = random.nextInt (size);
        copy.bytes.setSize ((size_t) length);
        copy.cut = true;
        copy.description << "cut at " << length;
    }
    return copy;
}

} // namespace quillfen::test
