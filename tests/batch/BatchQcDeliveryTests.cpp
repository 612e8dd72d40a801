/*
 * Checks how the format code is read from a WAVE file's header, how numbers are turned into text,
 * and which defaults, marker order and verdict colours a batch entry gets. For the header cases
 * RiffBytes builds the bytes in memory, codeOf writes them to a temporary folder and hands the
 * file to waveFormatCode, which answers -1 where no code can be read. The number checks run a
 * second time under a locale with a decimal comma, because the text must not change with it. The
 * entry tests work on plain values and touch no files.
 */
#include "batch/BatchQcDelivery.h"
#include "batch/BatchQcWorkspace.h"
#include "BatchQcTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace BatchQcDeliveryTests
{
namespace
{

namespace
{
using quillfen::test::TemporaryFolder;

/** A RIFF file assembled byte by byte: the 12-byte header, then chunks. */
struct RiffBytes
{
    std::vector<unsigned char> bytes;

    // The form type is a parameter so that a case can build a RIFF file of another kind, which
    // must be refused.
    explicit RiffBytes (const char* form = "WAVE")
    {
        append ("RIFF");
        le32 (0); // the size field is not read
        append (form);
    }
    void append (const char* fourCc) { for (int i = 0; i < 4; ++i) bytes.push_back ((unsigned char) fourCc[i]); }
    // RIFF numbers are little-endian, so the low byte goes first: 0xfffe is stored as fe ff.
    void le16 (unsigned v) { bytes.push_back ((unsigned char) (v & 0xff)); bytes.push_back ((unsigned char) (v >> 8)); }
    void le32 (std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back ((unsigned char) (v >> (8 * i))); }
    /** A chunk header and `bodySize` zero bytes (no pad byte). */
    RiffBytes& chunk (const char* id, std::uint32_t bodySize)
    {
        // An odd body leaves the next chunk misaligned until the caller adds pad(). Returning the
        // object lets the cases chain their chunks in file order.
        append (id);
        le32 (bodySize);
        bytes.resize (bytes.size() + bodySize, 0);
        return *this;
    }
    /** A "fmt " chunk of `size` bytes whose first two bytes are `tag`. */
    RiffBytes& fmt (unsigned tag, std::uint32_t size = 16)
    {
        append ("fmt ");
        le32 (size);
        le16 (tag);
        // The tag already fills two bytes of the body, hence size - 2. A size below 2 would cut
        // into the tag just written.
        bytes.resize (bytes.size() + size - 2, 0);
        return *this;
    }
    // RIFF chunks start at even offsets, and the size field does not count the pad byte.
    RiffBytes& pad() { bytes.push_back (0); return *this; }
};

int codeOf (const TemporaryFolder& folder, const std::vector<unsigned char>& bytes)
{
    const auto file = folder.file ("probe.wav");
    // EXPECT rather than ASSERT, since an ASSERT can return only from a void function. The cases
    // share one file name, so writeBytes has to replace the earlier content.
    EXPECT_TRUE (quillfen::test::writeBytes (file, bytes.data(), bytes.size()));
    return BatchQcDelivery::waveFormatCode (file);
}

struct WaveCase
{
    const char* name;
    std::vector<unsigned char> bytes;
    int expected;
};

TEST (BatchQcDelivery, WaveFormatCodeWalksTheChunkHeaders)
{
    // The builder is taken by value, so the cut affects only this copy.
    auto truncatedAt = [] (RiffBytes riff, size_t size) { riff.bytes.resize (size); return riff.bytes; };

    // Offsets follow from 12 header bytes and 8 bytes per chunk header. After the 3-byte chunk,
    // the pad byte at offset 23 puts "fmt " at 24. A file with just a 16-byte fmt chunk has 36
    // bytes: cut at 30 it keeps 10 of the 16 body bytes, cut at 18 only 6 of the 8 header bytes.
    // After the size 0xffffffff a well-formed fmt chunk follows, which must not be found.
    const std::vector<WaveCase> cases {
        { "integer PCM", RiffBytes().fmt (1).chunk ("data", 4).bytes, 1 },
        { "floating point", RiffBytes().fmt (3).bytes, 3 },
        { "extensible, not its sub-format", RiffBytes().fmt (0xfffe, 40).bytes, 65534 },
        { "after a 3-byte chunk and its pad byte", RiffBytes().chunk ("junk", 3).pad().fmt (1).bytes, 1 },
        { "after an even chunk", RiffBytes().chunk ("LIST", 26).fmt (3).bytes, 3 },
        { "fmt chunk of 14 bytes", RiffBytes().fmt (1, 14).bytes, -1 },
        { "form type not WAVE", RiffBytes ("AVI ").fmt (1).bytes, -1 },
        { "not RIFF", [] { RiffBytes r; r.bytes[0] = 'X'; return r.fmt (1).bytes; }(), -1 },
        { "no fmt chunk", RiffBytes().chunk ("data", 8).bytes, -1 },
        { "header only", RiffBytes().bytes, -1 },
        { "shorter than the RIFF header", truncatedAt (RiffBytes(), 11), -1 },
        { "empty", {}, -1 },
        { "chunk size beyond the end", [] { RiffBytes r; r.append ("data"); r.le32 (0xffffffffu); r.le32 (0); return r.fmt (1).bytes; }(), -1 },
        { "fmt size beyond the end", truncatedAt (RiffBytes().fmt (1), 12 + 8 + 10), -1 },
        { "chunk header cut short", truncatedAt (RiffBytes().fmt (1), 12 + 6), -1 },
        { "skip of an odd last chunk past the end", RiffBytes().chunk ("junk", 3).bytes, -1 },
    };

    TemporaryFolder folder;
    for (const auto& c : cases)
        EXPECT_EQ (codeOf (folder, c.bytes), c.expected) << c.name;
}

TEST (BatchQcDelivery, WaveFormatCodeOfAFileWrittenByTheFrameworkWriter)
{
    TemporaryFolder folder;
    // Runs the same walk over a header that was not assembled by hand; 1 is the code of integer
    // PCM.
    const auto file = quillfen::test::writeTone (folder, "tone.wav", 0.1, 44100.0);
    EXPECT_EQ (BatchQcDelivery::waveFormatCode (file), 1);
}

TEST (BatchQcDelivery, WaveFormatCodeOpensOnlyRegularFiles)
{
    TemporaryFolder folder;
    EXPECT_EQ (BatchQcDelivery::waveFormatCode (folder.file ("missing.wav")), -1);
    EXPECT_EQ (BatchQcDelivery::waveFormatCode (folder.path()), -1);
    EXPECT_EQ (BatchQcDelivery::waveFormatCode (juce::File()), -1);

    // Opening a FIFO for reading would block until a writer came.
    const auto fifo = folder.file ("pipe.wav");
    // ASSERT, because without the FIFO the next line would see a missing file, get -1 and prove
    // nothing. Mode 0600 lets the owner read it, so a refused permission is not the cause of the
    // -1 either.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (BatchQcDelivery::waveFormatCode (fifo), -1);
}

TEST (BatchQcDelivery, NumbersAreWrittenAsPrintfInTheClassicLocale)
{
    struct Case { double value; int decimals; const char* expected; };
    // 0.125 and 2.5 are exact in binary, so they are true ties and round to the even digit: 0.12
    // and 2. 0.999f widens to slightly more than 0.999 and still prints as 0.999.
    const Case fixedCases[] { { -1.0, 2, "-1.00" }, { 0.999f, 3, "0.999" }, { -144.0, 2, "-144.00" },
                              { 12.3456, 3, "12.346" }, { 0.125, 2, "0.12" }, { 2.5, 0, "2" }, { 10.0, 1, "10.0" } };
    // Six significant digits as with %g, trailing zeros dropped; 1234567 needs seven and so turns
    // to exponent form.
    const std::pair<double, const char*> generalCases[] { { 44100.0, "44100" }, { 176400.0, "176400" }, { 22050.0, "22050" },
                                                          { 12.5, "12.5" }, { 1234567.0, "1.23457e+06" }, { 44100.5, "44100.5" } };

    auto check = [&]
    {
        for (const auto& c : fixedCases)
            EXPECT_EQ (BatchQcDelivery::decimals (c.value, c.decimals), c.expected) << c.value;
        for (const auto& [value, expected] : generalCases)
            EXPECT_EQ (BatchQcDelivery::general (value), expected) << value;
    };

    check();
    // Needs a name: an unnamed temporary would be gone before the second check().
    const quillfen::test::ScopedCommaDecimalLocale commaDecimals;
    // A machine without such a locale ends here, with the first check() already done.
    if (! commaDecimals.active)
        return quillfen::test::ScopedCommaDecimalLocale::reportMissing();
    char probe[16];
    std::snprintf (probe, sizeof (probe), "%.1f", 0.5);
    ASSERT_STREQ (probe, "0,5"); // the locale is really in force
    check();
}

TEST (BatchQcEntry, DefaultsAreTheUnsummarisedTrack)
{
    // NaN keeps "no figure" apart from a real 0, and -1 is also what waveFormatCode returns when
    // it finds no code.
    const BatchQcWorkspace::Entry entry;
    EXPECT_TRUE (entry.verdict.isEmpty());
    EXPECT_TRUE (entry.format.isEmpty() && entry.container.isEmpty() && entry.aacReport.isEmpty());
    EXPECT_EQ (entry.bits, 0);
    EXPECT_EQ (entry.channels, 0);
    EXPECT_EQ (entry.waveCode, -1);
    EXPECT_TRUE (std::isnan (entry.integratedLufs));
    EXPECT_TRUE (std::isnan (entry.truePeak));
    EXPECT_EQ (entry.seconds, 0.0);
    EXPECT_EQ (entry.rate, 0.0);
    EXPECT_EQ (entry.bytes, 0);
    EXPECT_EQ (entry.modified, 0);
    EXPECT_TRUE (entry.wave.empty() && entry.markers.empty());
}

TEST (BatchQcEntry, SortMarkersIsStableByTime)
{
    BatchQcWorkspace::Entry entry;
    // "a" and "c" share the time 12.5, so an unstable sort could swap them; "b" has to move ahead
    // of both.
    entry.markers = { { 12.5, "a" }, { 3.0, "b" }, { 12.5, "c" } };
    BatchQcWorkspace::sortMarkers (entry);
    ASSERT_EQ (entry.markers.size(), 3u);
    EXPECT_EQ (entry.markers[0].label, "b");
    EXPECT_EQ (entry.markers[1].label, "a");
    EXPECT_EQ (entry.markers[2].label, "c");
    EXPECT_EQ (entry.markers[0].seconds, 3.0);
}

TEST (BatchQcEntry, VerdictInkOfEachWord)
{
    // The match is case-sensitive: "review" gets the same grey as an empty word, not the colour of
    // "REVIEW". Any change to that grey also shows in the five waiting, skipped or failed states.
    const std::pair<const char*, juce::uint32> cases[] {
        { "PASS", 0xff6e6e6c }, { "REVIEW", 0xffe0a83d }, { "ATTENTION", 0xffd84a4a }, { "INCOMPLETE", 0xff4a4a48 },
        { "NOT MEASURED", 0xff4a4a48 }, { "QUEUED", 0xff8a8a86 }, { "SCANNING", 0xff8a8a86 }, { "SKIPPED", 0xff8a8a86 },
        { "SCAN ERROR", 0xff8a8a86 }, { "CANCELLED", 0xff8a8a86 }, { "", 0xff8a8a86 }, { "review", 0xff8a8a86 },
    };
    for (const auto& [word, argb] : cases)
        EXPECT_EQ (BatchQcWorkspace::verdictInk (word).getARGB(), argb) << word;
}
} // namespace

} // namespace
} // namespace BatchQcDeliveryTests
