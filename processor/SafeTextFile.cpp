#include "processor/SafeTextFile.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>

namespace
{
    /** Calls `visit` for every byte of `text` outside strings, up to `size` bytes or a zero
        byte, until it returns false; returns false when it did.

        The scan follows the JSON parser's own rules for where a string starts and ends
        (double or single quotes, a backslash escapes the next character), and wherever the
        parser would see a quote outside a string it either starts a string there too or
        stops with an error. So whatever is found here outside strings is never less than
        what the parser would read there. */
    template <typename Visit>
    bool everyByteOutsideStrings (const char* text, size_t size, Visit&& visit)
    {
        char openQuote = 0;

        for (size_t i = 0; i < size && text[i] != 0; ++i)
        {
            const char c = text[i];

            if (openQuote != 0)
            {
                if (c == '\\')
                    ++i;
                else if (c == openQuote)
                    openQuote = 0;
                continue;
            }

            if (c == '"' || c == '\'')
                openQuote = c;
            else if (! visit (c))
                return false;
        }

        return true;
    }
}

bool SafeTextFile::writeReplacing (const juce::File& target, const juce::String& text, const WriteBytes& writeBytes,
                                   const ReplaceGate& gate)
{
    // A folder is never replaced, even an empty one.
    if (target.isDirectory())
        return false;

    const std::string bytes = text.toStdString();
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto& written = temporary.getFile();

    {
        juce::FileOutputStream output (written);
        if (! output.openedOk())
            return false;

        const bool accepted = writeBytes ? writeBytes (output, bytes.data(), bytes.size())
                                         : output.write (bytes.data(), bytes.size());
        // flush() also asks the system to put the bytes on the disk.
        output.flush();
        if (! accepted || output.getStatus().failed() || output.getPosition() != (juce::int64) bytes.size())
            return false;
    }

    if (written.getSize() != (juce::int64) bytes.size())
        return false;

    // rename() replaces the target in one step: a reader sees the old file or the new one.
    const auto replace = [&written, &target]
    {
        std::error_code error;
        std::filesystem::rename (written.getFullPathName().toStdString(), target.getFullPathName().toStdString(), error);
        return ! error;
    };
    return gate ? gate (replace) : replace();
}

bool SafeTextFile::nestingWithinLimit (const char* text, size_t size, int limit)
{
    int depth = 0;

    return everyByteOutsideStrings (text, size, [&depth, limit] (char c)
    {
        if (c == '[' || c == '{')
            return ++depth <= limit;
        if (c == ']' || c == '}')
            depth = std::max (0, depth - 1);
        return true;
    });
}

bool SafeTextFile::numbersWithinRange (const char* text, size_t size)
{
    // Where the scan is inside a number: its integer digits, fraction digits (which the
    // parser reads without accumulating) or exponent digits.
    enum class Part { none, integer, fraction, exponent };
    Part part = Part::none;
    int digits = 0;

    return everyByteOutsideStrings (text, size, [&part, &digits] (char c)
    {
        if (c >= '0' && c <= '9')
        {
            if (part == Part::none)
            {
                part = Part::integer;
                digits = 0;
            }
            ++digits;
            return ! ((part == Part::integer && digits > maxIntegerDigits)
                      || (part == Part::exponent && digits > maxExponentDigits));
        }

        if (c == '.' && part == Part::integer)
            part = Part::fraction;
        else if ((c == 'e' || c == 'E') && (part == Part::integer || part == Part::fraction))
        {
            part = Part::exponent;
            digits = 0;
        }
        else if (! ((c == '+' || c == '-') && part == Part::exponent && digits == 0))
            part = Part::none;
        return true;
    });
}

bool SafeTextFile::parseJson (const void* data, size_t size, int nestingLimit, juce::var& result)
{
    result = juce::var();
    const auto* text = static_cast<const char*> (data);

    if (! nestingWithinLimit (text, size, nestingLimit) || ! numbersWithinRange (text, size))
        return false;

    // The framework's string decoder trusts its input to be UTF-8: bytes that are not (a
    // damaged file, network input) would make it write past the string it builds.
    if (size > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return false;

    // Terminated, so that a multi-byte character cut at the end cannot make the decoder
    // read past it.
    juce::MemoryBlock terminated (data, size);
    terminated.append ("", 1);
    const juce::String decoded (juce::CharPointer_UTF8 (static_cast<const char*> (terminated.getData())));

    juce::var parsed;
    if (juce::JSON::parse (decoded, parsed).failed() || ! (parsed.isObject() || parsed.isArray()))
        return false;

    result = std::move (parsed);
    return true;
}
