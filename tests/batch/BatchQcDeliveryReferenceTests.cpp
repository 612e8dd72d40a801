/*
 * Pins down the exact text that the delivery reference gives for a scanned entry and a selector
 * id, and the table of references behind it. Most tests build an entry by hand with the format
 * facts that matter and compare the whole note, so both the wording and the order of the remarks
 * are fixed. One group writes small WAVE files, because a format tag missing from the entry is
 * read from disk as long as the file still has the recorded size and time. The last tests cover
 * the table's order, its fallback row and its web addresses.
 */
#include "batch/BatchQcDeliveryReference.h"
#include "BatchQcTestSupport.h"

#include "processor/FileIdentity.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace BatchQcDeliveryReferenceTests
{
namespace
{

using namespace quillfen::test;

namespace
{
using Entry = BatchQcWorkspace::Entry;

// Stands for a figure that was not measured; it is the default for loudness and true peak in
// track().
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The selector's item ids.
constexpr int generalQc = 1, apple = 2, alac = 3, mp3 = 4, opus = 5, spotify = 6, tidal = 7, artTracks = 8,
              youTubeVideo = 9, bandcamp = 10;

/** A scanned track of one minute with the given format facts and figures. */
Entry track (const char* container, int bits, int channels, double rate, int waveCode = -1,
             float lufs = nan, float truePeak = nan)
{
    // The path does not exist, so a WAV entry with tag -1 cannot have its tag filled in from disk
    // and stays unknown.
    Entry e;
    e.path = juce::File ("/tmp/not-there/Master.wav");
    e.verdict = "PASS";
    e.report = "report";
    e.container = container;
    e.bits = bits;
    e.channels = channels;
    e.rate = rate;
    e.waveCode = waveCode;
    e.integratedLufs = lufs;
    e.truePeak = truePeak;
    // Any length above zero marks the entry as scanned; without one every note would be empty.
    e.seconds = 60.0;
    return e;
}

// Turns the result into std::string, which compares directly with the expected texts and prints
// readably when a case fails.
std::string notes (const Entry& e, int id)
{
    return BatchQcDeliveryReference::notes (e, id).toStdString();
}

const std::string sourceMatches = "Measured source fields match the published format guidance.";
// Added for Spotify whenever the source has 16 bits, also below a source review that lists issues.
// Bandcamp gives no such line.
const std::string sixteenBit = "16-bit delivery applies when no higher-bit-depth master exists.";
// Takes the place of the gain line when the loudness is NaN, -144 or exactly -70 LUFS.
const std::string noGain = "Playback gain estimate unavailable. Rescan for integrated loudness.";
const std::string preferredArtTrack = "Source uses a preferred Art Track container. Partner delivery requirements still apply.";
const std::string notPreferredArtTrack = "Art Tracks prefer FLAC or uncompressed WAV. Check the deliverable with your distributor.";

struct NotesCase
{
    const char* name;
    Entry entry;
    int id;
    std::string expected;
};

void expectNotes (const std::vector<NotesCase>& cases)
{
    // EXPECT lets the remaining cases run after a mismatch, and the name says which one failed.
    for (const auto& c : cases)
        EXPECT_EQ (notes (c.entry, c.id), c.expected) << c.name;
}
} // namespace

// The gain is -14 minus the loudness: -9.6 LUFS gives -4.4 dB, -16 gives +2.0 with its sign, and
// -14 gives 0.0 without one. A track louder than -14 LUFS is held to -2 dBTP, others to -1. At
// -9.6 LUFS a peak of -0.80 is therefore compared with -2, at -16 LUFS with -1. A peak equal to
// the ceiling already counts as at or above it, and a peak that is NaN or -144 leaves the advisory
// out.
TEST (BatchQcDeliveryReference, SpotifyReviewsTheSourceGainAndHeadroom)
{
    // Issues are joined in a fixed order: container, sample rate, bit depth, then channels, with
    // the WAV tag after the depth. Only PCM tag 1 passes, so an extensible or floating-point file
    // is reported even where its other fields fit, and an unknown tag gets wording of its own.
    expectNotes ({
        { "16-bit PCM WAV at -9.6 LUFS", track ("WAV file", 16, 2, 44100.0, 1, -9.6f, -0.8f), spotify,
          sourceMatches + "\n" + sixteenBit
              + "\nNormal playback target | nominal -4.4 dB to reach -14 LUFS. Actual gain can depend on headroom and album mode."
                "\nMastering advisory | measured -0.80 dBTP, at or above Spotify's -2 dBTP recommendation for this loudness." },
        { "the same at -16 LUFS: a plus sign and the -1 dBTP ceiling", track ("WAV file", 16, 2, 44100.0, 1, -16.0f, -0.8f), spotify,
          sourceMatches + "\n" + sixteenBit
              + "\nNormal playback target | nominal +2.0 dB to reach -14 LUFS. Actual gain can depend on headroom and album mode."
                "\nMastering advisory | measured -0.80 dBTP, at or above Spotify's -1 dBTP recommendation for this loudness." },
        { "exactly -14 LUFS takes the -1 dBTP ceiling, a peak below it", track ("FLAC file", 24, 2, 96000.0, -1, -14.0f, -1.25f), spotify,
          sourceMatches
              + "\nNormal playback target | nominal 0.0 dB to reach -14 LUFS. Actual gain can depend on headroom and album mode."
                "\nMastering advisory | measured -1.25 dBTP, below Spotify's -1 dBTP recommendation for this loudness." },
        { "a peak exactly at the ceiling is at or above it", track ("FLAC file", 24, 2, 48000.0, -1, -8.0f, -2.0f), spotify,
          sourceMatches
              + "\nNormal playback target | nominal -6.0 dB to reach -14 LUFS. Actual gain can depend on headroom and album mode."
                "\nMastering advisory | measured -2.00 dBTP, at or above Spotify's -2 dBTP recommendation for this loudness." },
        { "extensible 24-bit WAV without loudness or true peak", track ("WAV file", 24, 2, 48000.0, 65534), spotify,
          "Source review | WAV format code differs from Spotify's required PCM 0x0001.\n" + noGain },
        { "floating-point WAV", track ("WAV file", 32, 2, 48000.0, 3), spotify,
          "Source review | 32-bit source, expected 16 or 24. WAV format code differs from Spotify's required PCM 0x0001.\n" + noGain },
        { "unknown tag of a file no longer there", track ("WAV file", 24, 2, 48000.0, -1), spotify,
          "Source review | WAV format code could not be verified.\n" + noGain },
        { "AIFF", track ("AIFF file", 24, 2, 48000.0), spotify,
          "Source review | source container differs from the supported lossless inputs.\n" + noGain },
        { "MP3, every issue in order", track ("MP3 file", 0, 1, 32000.0, -1, -144.0f, -144.0f), spotify,
          "Source review | source container differs from the supported lossless inputs. sample rate is below 44.1 kHz. "
          "bit depth unavailable. stereo source required.\n" + noGain },
        { "loudness at -70 LUFS gives no gain; a finite peak still advises", track ("FLAC file", 24, 2, 44100.0, -1, -70.0f, -3.0f), spotify,
          sourceMatches + "\n" + noGain
              + "\nMastering advisory | measured -3.00 dBTP, below Spotify's -1 dBTP recommendation for this loudness." },
    });
}

// Uses the same wording as Spotify for shared issues, but takes AIFF, ignores the WAV tag, and
// adds neither gain nor headroom lines.
TEST (BatchQcDeliveryReference, BandcampAcceptsAiffWhereSpotifyDoesNot)
{
    // A depth of 0 means not known and reads as unavailable; 20 is known but not accepted and is
    // named together with the expected values.
    expectNotes ({
        { "AIFF", track ("AIFF file", 24, 2, 48000.0), bandcamp, sourceMatches },
        { "16-bit WAV of any tag", track ("WAV file", 16, 2, 44100.0, 65534), bandcamp, sourceMatches },
        { "MP3", track ("MP3 file", 0, 2, 44100.0), bandcamp,
          "Source review | source container differs from the supported lossless inputs. bit depth unavailable." },
        { "mono 32 kHz 20-bit FLAC", track ("FLAC file", 20, 1, 32000.0), bandcamp,
          "Source review | sample rate is below 44.1 kHz. 20-bit source, expected 16 or 24. stereo source required." },
    });
}

// Has its own wording and its own order: container, depth, rate, channels. The depth must be 24,
// and the rate must equal a listed one exactly, so 48000.5 Hz is refused though it is only half a
// hertz off. Without a container or channel count there is no comparison at all, only the request
// to rescan.
TEST (BatchQcDeliveryReference, AppleComparesWithTheApprovedSourceFormats)
{
    expectNotes ({
        { "16-bit mono FLAC", track ("FLAC file", 16, 1, 44100.0), apple,
          "Apple source comparison: reported bit depth is 16, expected 24. single-channel source, expected stereo or dual mono." },
        { "24-bit stereo WAV at 176.4 kHz", track ("WAV file", 24, 2, 176400.0), apple,
          "Apple source comparison: measured format fields match." },
        { "MP3 at 32 kHz, mono, no depth", track ("MP3 file", 0, 1, 32000.0), apple,
          "Apple source comparison: decoded format outside the approved WAV/FLAC inputs this scanner can verify. "
          "declared 24-bit resolution unavailable. sample rate is outside Apple's accepted list. "
          "single-channel source, expected stereo or dual mono." },
        { "AIFF at a rate near an accepted one", track ("AIFF file", 24, 2, 48000.5), apple,
          "Apple source comparison: decoded format outside the approved WAV/FLAC inputs this scanner can verify. "
          "sample rate is outside Apple's accepted list." },
        { "no channel count", track ("FLAC file", 24, 0, 48000.0), apple,
          "Apple source comparison unavailable. Rescan to collect decoded format details." },
        { "no container", track ("", 24, 2, 48000.0), apple,
          "Apple source comparison unavailable. Rescan to collect decoded format details." },
    });
}

// Each of these references answers with a single line, chosen by the first fact that decides it.
TEST (BatchQcDeliveryReference, TidalArtTracksAndVideoEachGiveOneLine)
{
    const std::string hiRes = "Source falls within the published stereo HiRes FLAC range.";
    const std::string cdTier = "Source matches the published CD-quality FLAC tier.";
    const std::string noTidal = "Source does not match the published stereo FLAC playback formats. Check the distributor's intake rules.";
    // For TIDAL only stereo FLAC qualifies. 16 bits at 44.1 kHz is the CD tier; raising either the
    // depth to 24 or the rate to 48 kHz makes it HiRes, up to 192 kHz, and 352.8 kHz falls
    // outside. Art Tracks look at the container and, for WAV, the tag: 1, 3 and 65534 are
    // preferred, while 2 and an unknown tag are not. The video line depends on the rate alone, so
    // a WAV and an MP3 get the same sentence.
    expectNotes ({
        { "24-bit 44.1 kHz FLAC", track ("FLAC file", 24, 2, 44100.0), tidal, hiRes },
        { "16-bit 44.1 kHz FLAC", track ("FLAC file", 16, 2, 44100.0), tidal, cdTier },
        { "16-bit 48 kHz FLAC", track ("FLAC file", 16, 2, 48000.0), tidal, hiRes },
        { "24-bit 192 kHz FLAC", track ("FLAC file", 24, 2, 192000.0), tidal, hiRes },
        { "24-bit 352.8 kHz FLAC", track ("FLAC file", 24, 2, 352800.0), tidal, noTidal },
        { "mono FLAC", track ("FLAC file", 16, 1, 44100.0), tidal, noTidal },
        { "a WAV", track ("WAV file", 16, 2, 44100.0, 1), tidal, noTidal },

        { "FLAC", track ("FLAC file", 16, 2, 44100.0), artTracks, preferredArtTrack },
        { "PCM WAV", track ("WAV file", 16, 2, 44100.0, 1), artTracks, preferredArtTrack },
        { "floating-point WAV", track ("WAV file", 32, 2, 44100.0, 3), artTracks, preferredArtTrack },
        { "extensible 24-bit WAV", track ("WAV file", 24, 2, 48000.0, 65534), artTracks, preferredArtTrack },
        { "WAV of another tag", track ("WAV file", 16, 2, 44100.0, 2), artTracks, notPreferredArtTrack },
        { "WAV of unknown tag", track ("WAV file", 16, 2, 44100.0, -1), artTracks, notPreferredArtTrack },
        { "MP3", track ("MP3 file", 0, 2, 44100.0), artTracks, notPreferredArtTrack },
        { "AIFF", track ("AIFF file", 24, 2, 48000.0), artTracks, notPreferredArtTrack },

        { "44.1 kHz", track ("WAV file", 16, 2, 44100.0, 1), youTubeVideo,
          "Source is 44100 Hz. YouTube recommends 48 kHz for video." },
        { "22.05 kHz", track ("MP3 file", 0, 2, 22050.0), youTubeVideo,
          "Source is 22050 Hz. YouTube recommends 48 kHz for video." },
        { "48 kHz", track ("FLAC file", 24, 2, 48000.0), youTubeVideo,
          "Source matches the recommended 48 kHz video audio rate." },
    });
}

TEST (BatchQcDeliveryReference, MissingFactsGiveTheUnavailableLines)
{
    const std::string unavailable = "Source comparison unavailable. Rescan to collect format details.";
    // Apple is left out because it words its unavailable line differently; the test of its formats
    // covers that.
    for (const int id : { spotify, tidal, artTracks, youTubeVideo, bandcamp })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (notes (track ("", 16, 2, 44100.0), id), unavailable);
        EXPECT_EQ (notes (track ("FLAC file", 16, 2, 0.0), id), unavailable);
        // NaN has to be caught along with zero, although it compares as neither above nor below
        // anything.
        EXPECT_EQ (notes (track ("FLAC file", 16, 2, std::nan ("")), id), unavailable);
        EXPECT_EQ (notes (track ("FLAC file", 16, 0, 44100.0), id), unavailable);
    }
}

TEST (BatchQcDeliveryReference, NoNotesWithoutAScannedLengthOrForTheGeneralAndCodecReferences)
{
    // Mono with loudness and peak known, so a delivery reference would have something to say. An
    // empty text therefore comes from the id, not from the entry.
    const auto scanned = track ("FLAC file", 16, 1, 44100.0, -1, -9.0f, -0.5f);
    // Besides the general and codec ids, this takes the values just outside the table on both
    // sides.
    for (const int id : { generalQc, alac, mp3, opus, 0, -1, 11 })
        EXPECT_EQ (notes (scanned, id), "") << id;

    // The length is checked ahead of the reference, so no id gives text here. NaN needs a test
    // that asks for a length above zero, since asking whether it is zero or less would let it
    // through.
    for (const double seconds : { 0.0, -1.0, std::nan ("") })
    {
        auto unscanned = scanned;
        unscanned.seconds = seconds;
        for (int id = 1; id <= BatchQcDeliveryReference::rowCount; ++id)
            EXPECT_EQ (notes (unscanned, id), "") << seconds << " s, id " << id;
    }
}

TEST (BatchQcDeliveryReference, NotesIgnoreTheProcessLocale)
{
    // Under a locale with a decimal comma, printf-style formatting would write -4,4 instead of
    // -4.4. The object has to stay in scope until the last check.
    const ScopedCommaDecimalLocale commaDecimals;
    // Where no such locale can be set the test has nothing to show, so it reports that and ends
    // here.
    if (! commaDecimals.active)
        return ScopedCommaDecimalLocale::reportMissing();

    const auto text = notes (track ("FLAC file", 24, 2, 44100.0, -1, -9.6f, -0.8f), spotify);
    EXPECT_NE (text.find ("nominal -4.4 dB"), std::string::npos) << text;
    EXPECT_NE (text.find ("measured -0.80 dBTP"), std::string::npos) << text;
}

//==============================================================================
namespace
{
/** A WAVE file of a header and a 16-byte "fmt " chunk carrying `tag`, and an entry for it as
    a scan that recorded no tag left it. */
struct UnrecordedTag
{
    TemporaryFolder folder;
    juce::File file = folder.file ("Master.wav");
    Entry entry;

    // Writes the file first and reads its identity afterwards, so the entry's size and time match
    // what is on disk. A test then breaks the match in one respect at a time.
    explicit UnrecordedTag (unsigned tag)
    {
        // The RIFF size 28 counts "WAVE" (4), the chunk header (8) and the chunk body (16). The
        // tag is stored low byte first, so 65534, hex FFFE, becomes FE FF. There is no data chunk,
        // as only the format fields are read.
        const unsigned char bytes[] = { 'R', 'I', 'F', 'F', 28, 0, 0, 0, 'W', 'A', 'V', 'E',
                                        'f', 'm', 't', ' ', 16, 0, 0, 0, (unsigned char) (tag & 0xff), (unsigned char) (tag >> 8),
                                        2, 0, 0x44, 0xac, 0, 0, 0x10, 0xb1, 2, 0, 4, 0, 16, 0 };
        // The ASSERT macros cannot be used in a constructor, so this is an EXPECT.
        EXPECT_TRUE (writeBytes (file, bytes, sizeof (bytes)));
        entry = track ("WAV file", 16, 2, 44100.0, -1);
        entry.path = file;
        const auto identity = FileIdentity::read (file);
        entry.bytes = identity.sizeBytes;
        entry.modified = identity.modifiedMs;
    }
};
} // namespace

TEST (BatchQcDeliveryReference, AnUnrecordedTagIsReadAgainFromTheUnchangedFile)
{
    // The entry says -1 but the file says 1. The full match for Spotify can only come from reading
    // the tag again.
    const UnrecordedTag pcm (1);
    EXPECT_EQ (notes (pcm.entry, spotify), sourceMatches + "\n" + sixteenBit + "\n" + noGain);
    EXPECT_EQ (notes (pcm.entry, artTracks), preferredArtTrack);
    EXPECT_EQ (pcm.entry.waveCode, -1) << "the entry is never changed";

    const UnrecordedTag extensible (65534);
    EXPECT_EQ (notes (extensible.entry, artTracks), preferredArtTrack);
    EXPECT_EQ (notes (extensible.entry, spotify),
               "Source review | WAV format code differs from Spotify's required PCM 0x0001.\n" + sixteenBit + "\n" + noGain);

    // Only a "WAV file" container is read.
    auto aiffNamed = pcm.entry;
    // The file is still a WAVE file on disk; the container recorded by the scan decides, not the
    // content.
    aiffNamed.container = "AIFF file";
    EXPECT_EQ (notes (aiffNamed, artTracks), notPreferredArtTrack);

    // A recorded tag is taken as it stands.
    auto recorded = pcm.entry;
    // The file holds tag 1, yet the recorded 3 wins, so the disk is consulted only when no tag was
    // recorded.
    recorded.waveCode = 3;
    EXPECT_EQ (notes (recorded, spotify),
               "Source review | WAV format code differs from Spotify's required PCM 0x0001.\n" + sixteenBit + "\n" + noGain);
}

// Each block spoils one condition for reading the tag again. The rest of the comparison still
// works from the entry, so only the tag is reported as unverified.
TEST (BatchQcDeliveryReference, AChangedFileLeavesTheTagUnknown)
{
    const std::string unverified = "Source review | WAV format code could not be verified.\n" + sixteenBit + "\n" + noGain;

    UnrecordedTag touched (1);
    touch (touched.file);
    EXPECT_EQ (notes (touched.entry, spotify), unverified);
    EXPECT_EQ (notes (touched.entry, artTracks), notPreferredArtTrack);

    UnrecordedTag resized (1);
    // Changing the recorded size instead of the file leaves the time equal, so the size alone has
    // to cause the refusal.
    resized.entry.bytes += 1;
    EXPECT_EQ (notes (resized.entry, spotify), unverified);

    UnrecordedTag removed (1);
    ASSERT_TRUE (removed.file.deleteFile());
    EXPECT_EQ (notes (removed.entry, spotify), unverified);

    // A FIFO of that name, recorded as it is, is never opened: opening it would block.
    UnrecordedTag piped (1);
    ASSERT_TRUE (piped.file.deleteFile());
    ASSERT_EQ (::mkfifo (piped.file.getFullPathName().toRawUTF8(), 0600), 0);
    // Recording the FIFO's own size and time makes the identity match, which leaves the kind of
    // file as the one thing that can hold back the read. If it were opened, the test would hang
    // waiting for a writer.
    const auto fifo = FileIdentity::read (piped.file);
    piped.entry.bytes = fifo.sizeBytes;
    piped.entry.modified = fifo.modifiedMs;
    EXPECT_EQ (notes (piped.entry, spotify), unverified);
}

//==============================================================================
TEST (BatchQcDeliveryReference, TheTableHoldsTenRowsInTheSelectorsOrder)
{
    // The menu does not follow the ids: the three codec references 3, 4 and 5 come last, after the
    // delivery targets. Ids are what the selector and notes() use, so the order can change without
    // renumbering.
    const std::vector<std::pair<int, std::string>> expected {
        { 1, "General QC" }, { 2, "Apple Digital Masters" }, { 6, "Spotify" }, { 7, "TIDAL / HiRes FLAC" },
        { 8, "YouTube Music / Art Tracks" }, { 9, "YouTube Video" }, { 10, "Bandcamp" }, { 3, "Apple Lossless (ALAC)" },
        { 4, "MP3 (MPEG Audio Layer III)" }, { 5, "Opus" } };
    std::vector<std::pair<int, std::string>> listed;
    for (const int id : BatchQcDeliveryReference::menuOrder())
    {
        const auto& row = BatchQcDeliveryReference::row (id);
        EXPECT_EQ (row.id, id);
        listed.emplace_back (id, row.name);
    }
    EXPECT_EQ (listed, expected);

    const auto& general = BatchQcDeliveryReference::row (1);
    EXPECT_STREQ (general.note, "");
    EXPECT_STREQ (general.address, "");
    // Compares addresses, so an id outside the table gives the general row itself and not a copy.
    // Callers can use the result without checking the id first.
    for (const int outside : { 0, -1, 11, 1000 })
        EXPECT_EQ (&BatchQcDeliveryReference::row (outside), &general) << outside;

    EXPECT_STREQ (BatchQcDeliveryReference::row (7).note,
                  "TIDAL documents stereo HiRes FLAC playback up to 24-bit / 192 kHz. Use your distributor's rules for "
                  "delivery. Playback tier and eligibility are not verified.");
    EXPECT_STREQ (BatchQcDeliveryReference::row (6).extra.title, "Spotify loudness normalization");
    EXPECT_STREQ (BatchQcDeliveryReference::row (2).extra.title, "Apple technology brief");
    // Only rows 2 and 6 carry a second link; elsewhere a null title marks that there is none.
    for (const int id : { 1, 3, 4, 5, 7, 8, 9, 10 })
        EXPECT_EQ (BatchQcDeliveryReference::row (id).extra.title, nullptr) << id;
}

TEST (BatchQcDeliveryReference, GuidelineAddressesAreSafeOnAShellCommandLine)
{
    // The framework opens an address through "/bin/sh -c" inside double quotes.
    const auto addresses = BatchQcDeliveryReference::guidelineAddresses();
    // A link added to or dropped from the table changes this count, which brings the character
    // checks below to attention.
    EXPECT_EQ (addresses.size(), 11);
    for (const auto& address : addresses)
    {
        EXPECT_TRUE (address.startsWith ("https://")) << address;
        // Inside double quotes the shell still acts on the quote, backslash, dollar sign and
        // backtick, so one of them could end the argument or start an expansion. Whitespace has no
        // place in an address either.
        EXPECT_FALSE (address.containsAnyOf ("\"\\$` \t\r\n")) << address;
        EXPECT_GT (address.length(), (int) std::strlen ("https://x.y")) << address;
    }
    // Works on a copy, with upper and lower case kept apart; an equal size afterwards means that
    // no address is listed twice.
    auto distinct = addresses;
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), addresses.size());

    // Starts at 2 because the general row has an empty address.
    for (int id = 2; id <= 10; ++id)
        EXPECT_TRUE (addresses.contains (BatchQcDeliveryReference::row (id).address)) << id;
}

} // namespace
} // namespace BatchQcDeliveryReferenceTests
