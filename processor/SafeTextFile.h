#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

/** Writing a text file without ever losing its last good content, and reading JSON from a
    file or the network without trusting it.

    writeReplacing() puts the new text into a hidden file in the target's folder, checks that
    every byte was written and flushed, and only then renames it over the target: a reader,
    or the next start after a crash or a full disk, sees either the old file or the new one,
    never a part of either. */
struct SafeTextFile
{
    /** Writes `size` bytes of `data` to the open stream; returns whether it succeeded. Tests
        pass one to simulate a short write or a full disk; empty writes them all. */
    using WriteBytes = std::function<bool (juce::OutputStream&, const void* data, size_t size)>;

    /** Called once the new text lies whole beside the target, with the rename that puts it in
        place: runs `replace` and returns its result, or declines (returns false without running
        it). A writer on another thread uses it to make the rename and anything that must not
        interleave with it (deleting the target, say) take turns under one lock. */
    using ReplaceGate = std::function<bool (const std::function<bool()>& replace)>;

    /** Replaces the whole content of `target` with the UTF-8 bytes of `text`. Returns false,
        leaving `target` as it was, when `target` is a folder (even an empty one), the
        temporary file cannot be created, any byte is not written and flushed, the rename
        fails, or `gate` declines the rename. The target's folder must exist. */
    static bool writeReplacing (const juce::File& target, const juce::String& text, const WriteBytes& writeBytes = {},
                                const ReplaceGate& gate = {});

    /** True when no array or object in the first `size` bytes of `text` (or up to a zero
        byte) is nested deeper than `limit`. The framework's JSON parser recurses once per
        level without a limit of its own: too deep a text would exhaust the stack. */
    static bool nestingWithinLimit (const char* text, size_t size, int limit);

    /** True when no number outside strings in the first `size` bytes of `text` has more
        digits before its decimal point than `maxIntegerDigits`, or more exponent digits than
        `maxExponentDigits`. The framework's JSON parser gathers those digits in a 64-bit and
        a 32-bit integer without an overflow check. */
    static bool numbersWithinRange (const char* text, size_t size);

    static constexpr int maxIntegerDigits = 18;
    static constexpr int maxExponentDigits = 9;

    /** Parses `size` bytes of JSON text into `result`. Returns false, leaving `result` void,
        when the bytes are nested deeper than `nestingLimit`, carry a number too long to read,
        are not UTF-8, or are not a JSON object or array. */
    static bool parseJson (const void* data, size_t size, int nestingLimit, juce::var& result);
};
