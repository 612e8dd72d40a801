/*
 * Reads the format tag out of a WAVE file's header and writes numbers as text that does not vary
 * with the locale. The header walk goes from chunk to chunk, checking sizes against the file's
 * length before it moves, and gives up with -1 at the first inconsistency. Both number formatters
 * share one helper and differ only in notation and precision.
 */
#include "batch/BatchQcDelivery.h"

#include "processor/FileIdentity.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace
{
    constexpr int riffHeaderBytes = 12;
    constexpr int chunkHeaderBytes = 8;
    constexpr std::uint32_t shortestFmtChunk = 16;

    std::uint32_t littleEndian32 (const char* bytes)
    {
        // Without the unsigned view, a byte of 0x80 or more could sign-extend and spoil the higher
        // bits.
        const auto* b = reinterpret_cast<const unsigned char*> (bytes);
        return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
    }

    // std::to_chars writes as printf does in the "C" locale, whatever LC_NUMERIC says.
    juce::String formatted (double value, std::chars_format format, int precision)
    {
        // The largest double has 309 digits before the point, so with sign and point there is room
        // for about 89 decimals; a longer result returns an empty string.
        char text[400];
        const auto written = std::to_chars (text, text + sizeof (text), value, format, precision);
        if (written.ec != std::errc())
            return {};
        return juce::String (text, (size_t) (written.ptr - text));
    }
}

int BatchQcDelivery::waveFormatCode (const juce::File& file)
{
    // A FIFO or device named x.wav would block or never end; only a regular file is read.
    if (! FileIdentity::read (file).regularFile)
        return -1;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return -1;

    const std::int64_t length = in.getTotalLength();

    char header[riffHeaderBytes];
    if (in.read (header, riffHeaderBytes) != riffHeaderBytes
        || std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return -1;

    // Fewer than 8 bytes left cannot hold another chunk header, so trailing scraps end the search.
    while (in.getPosition() + chunkHeaderBytes <= length)
    {
        char chunk[chunkHeaderBytes];
        if (in.read (chunk, chunkHeaderBytes) != chunkHeaderBytes)
            return -1;

        const std::uint32_t size = littleEndian32 (chunk + 4);
        // Compared in 64 bits, so a declared size near 4 GiB stays positive.
        if ((std::int64_t) size > length - in.getPosition())
            return -1;

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            if (size < shortestFmtChunk)
                return -1;
            unsigned char tag[2];
            if (in.read (tag, 2) != 2)
                return -1;
            return (int) tag[0] | ((int) tag[1] << 8);
        }

        // A pad byte follows a chunk of odd size.
        const std::int64_t body = (std::int64_t) size + (size & 1u);
        // A body of 5 bytes advances the position by 6, to the next chunk's header.
        if (! in.setPosition (in.getPosition() + body))
            return -1;
    }

    return -1;
}

juce::String BatchQcDelivery::decimals (double value, int numDecimals)
{
    return formatted (value, std::chars_format::fixed, numDecimals);
}

juce::String BatchQcDelivery::general (double value)
{
    return formatted (value, std::chars_format::general, 6);
}
