/*
 * Holds a table of ten delivery references and turns a scanned entry's recorded fields into
 * advisory text for the chosen one. notes() is the way in: it rejects entries without a length,
 * normalises the id, and passes the entry to the function for that reference. Those functions
 * compare container, rate, depth, channels, loudness and peak with fixed limits and word the
 * result. The entry is not changed, but a WAV file may be opened again when its format tag was not
 * recorded.
 */
#include "batch/BatchQcDeliveryReference.h"

#include "batch/BatchQcDelivery.h"
#include "processor/FileIdentity.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
    using Entry = BatchQcWorkspace::Entry;
    using Row = BatchQcDeliveryReference::Row;

    // The pages are the outside parties' own; they open through a shell command line, so each
    // is a plain https address without quotes, backslashes, dollar signs or backticks (the
    // tests hold every address to that).
    const std::array<Row, BatchQcDeliveryReference::rowCount> rows { {
        { 1, "General QC", "", "", {} },
        { 2, "Apple Digital Masters",
          "Apple specifies an approved 24-bit stereo source at 44.1, 48, 88.2, 96, 176.4 or 192 kHz. Apple's technology "
          "brief recommends at least 1 dB of headroom and auditioning Apple's 256 kbps AAC encode. Run AAC Check to "
          "measure a decoded preview. Source provenance and badge eligibility require separate verification.",
          "https://help.apple.com/itc/videoaudioassetguide/",
          { "Apple technology brief", "https://www.apple.com/apple-music/apple-digital-masters/docs/apple-digital-masters.pdf" } },
        { 3, "Apple Lossless (ALAC)",
          "ALAC is a lossless codec. Use the receiving service's source requirements for delivery. This scan does not "
          "verify an ALAC encode or compare decoded samples to the source.",
          "https://support.apple.com/en-us/HT212183", {} },
        { 4, "MP3 (MPEG Audio Layer III)",
          "The reference covers LAME encoder settings. Use the recipient's delivery requirements. No MP3 roundtrip or "
          "decoded peak check was run.",
          "https://sourceforge.net/p/lame/svn/HEAD/tree/trunk/lame/USAGE", {} },
        { 5, "Opus",
          "Use the receiving service's encoder and bitrate requirements. The reference is the codec specification. No "
          "Opus roundtrip or decoded peak check was run.",
          "https://www.rfc-editor.org/rfc/rfc6716", {} },
        { 6, "Spotify",
          "Spotify prefers native-resolution stereo FLAC and accepts qualifying PCM WAV at 44.1 kHz or higher. Its "
          "normal playback target is -14 LUFS. The mastering headroom recommendations are advisory.",
          "https://support.spotify.com/us/artists/article/audio-file-formats/",
          { "Spotify loudness normalization", "https://support.spotify.com/us/artists/article/loudness-normalization/" } },
        { 7, "TIDAL / HiRes FLAC",
          "TIDAL documents stereo HiRes FLAC playback up to 24-bit / 192 kHz. Use your distributor's rules for "
          "delivery. Playback tier and eligibility are not verified.",
          "https://support.tidal.com/hc/en-us/search?query=HiRes+FLAC", {} },
        { 8, "YouTube Music / Art Tracks",
          "YouTube's Art Track guidance for music partners prefers FLAC or uncompressed WAV. It accepts 320 kbps MP3 as "
          "a fallback. This check does not verify MP3 bitrate.",
          "https://support.google.com/youtube/answer/6007071", {} },
        { 9, "YouTube Video",
          "YouTube recommends 48 kHz upload audio and lists AAC-LC, Opus and Eclipsa Audio. This reference compares the "
          "source sample rate. It does not inspect the final video or its audio stream.",
          "https://support.google.com/youtube/answer/1722171", {} },
        { 10, "Bandcamp",
          "Bandcamp accepts 16- and 24-bit stereo lossless masters starting at 44.1 kHz. Its high-resolution guidance "
          "also covers ALAC, which this scanner cannot inspect.",
          "https://get.bandcamp.help/hc/en-us/search?query=uploading+music", {} },
    } };

    // These ids must agree with the first column of the table above, because row() finds a row by
    // its position and notes() picks the comparison by these values.
    constexpr int appleId = 2;
    constexpr int spotifyId = 6;
    constexpr int tidalId = 7;
    constexpr int artTracksId = 8;
    constexpr int youTubeVideoId = 9;
    constexpr int bandcampId = 10;

    // Compared as text with the entry's container, so a change of wording here or in the scan
    // makes the comparisons fail without an error.
    const char* const wavContainer = "WAV file";
    const char* const flacContainer = "FLAC file";
    const char* const aiffContainer = "AIFF file";

    // WAVE fmt format tags.
    constexpr int integerPcmTag = 1;
    constexpr int floatingPointTag = 3;
    constexpr int extensibleTag = 65534;

    constexpr double cdRate = 44100.0;
    constexpr double highestHiResRate = 192000.0;
    constexpr double videoRate = 48000.0;
    // Whole-number rates are exact in a double, so the list can be searched with plain equality;
    // 44099.9 would not match.
    constexpr double appleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    // Spotify's normal playback target and the headroom it recommends, louder masters
    // getting the deeper ceiling.
    constexpr float spotifyTargetLufs = -14.0f;
    // Both floors are exclusive: a loudness of exactly -70 or a peak of exactly -140 counts as no
    // usable measurement.
    constexpr float lowestGainLufs = -70.0f;
    constexpr float lowestTruePeakDbtp = -140.0f;
    constexpr int loudCeilingDbtp = -2;
    constexpr int quietCeilingDbtp = -1;

    /** The issues joined with ". " and closed with "."; empty without issues. */
    juce::String sentenceOf (const juce::StringArray& issues)
    {
        // Issues carry no full stop of their own: "a" and "b" become "a. b.".
        return issues.isEmpty() ? juce::String() : issues.joinIntoString (". ") + ".";
    }

    /** The WAVE format tag as recorded, or read again from an unchanged file when the scan
        did not record one; below 0 when unknown. */
    int formatTagOf (const Entry& entry)
    {
        // A recorded tag is used as it is, and containers other than WAV have none to look up, so
        // the disk is touched only for a WAV entry with a negative code.
        if (entry.waveCode >= 0 || entry.container != wavContainer)
            return entry.waveCode;
        // If the file's size or modification time no longer fits the scan, its present tag could
        // belong to other audio than the remaining fields, so the unknown code is kept.
        if (! FileIdentity::isSameFileOnDisk (entry.path, entry.path, entry.bytes, entry.modified))
            return entry.waveCode;
        return BatchQcDelivery::waveFormatCode (entry.path);
    }

    juce::String appleNotes (const Entry& entry)
    {
        // notes() calls this before its own check for format details, so the missing-details case
        // needs handling here.
        if (! (entry.channels > 0) || entry.container.isEmpty())
            return "Apple source comparison unavailable. Rescan to collect decoded format details.";

        juce::StringArray issues;
        if (entry.container != wavContainer && entry.container != flacContainer)
            issues.add ("decoded format outside the approved WAV/FLAC inputs this scanner can verify");
        // A depth below 1 means unknown and gets its own wording; 16 gives "reported bit depth is
        // 16, expected 24".
        if (entry.bits != 24)
            issues.add (entry.bits < 1 ? juce::String ("declared 24-bit resolution unavailable")
                                       : "reported bit depth is " + juce::String (entry.bits) + ", expected 24");
        // An unknown rate of 0 is reported here too, because the rate check in notes() comes after
        // the Apple branch.
        if (std::find (std::begin (appleRates), std::end (appleRates), entry.rate) == std::end (appleRates))
            issues.add ("sample rate is outside Apple's accepted list");
        if (entry.channels != 2)
            issues.add ("single-channel source, expected stereo or dual mono");

        if (issues.isEmpty())
            return "Apple source comparison: measured format fields match.";
        return "Apple source comparison: " + sentenceOf (issues);
    }

    /** Spotify's and Bandcamp's review of the source's container, rate, depth and channels. */
    juce::String sourceReview (const Entry& entry, int id, std::optional<int> spotifyTag)
    {
        juce::StringArray issues;
        // AIFF counts as lossless input for Bandcamp only; the same file under Spotify gets the
        // container issue.
        const bool losslessInput = entry.container == wavContainer || entry.container == flacContainer
                                || (id == bandcampId && entry.container == aiffContainer);
        if (! losslessInput)
            issues.add ("source container differs from the supported lossless inputs");
        if (entry.rate < cdRate)
            issues.add ("sample rate is below 44.1 kHz");
        // A 32-bit file reads "32-bit source, expected 16 or 24", while a depth below 1 is called
        // unavailable instead of being printed as a number.
        if (entry.bits != 16 && entry.bits != 24)
            issues.add (entry.bits < 1 ? juce::String ("bit depth unavailable")
                                       : juce::String (entry.bits) + "-bit source, expected 16 or 24");
        if (entry.channels != 2)
            issues.add ("stereo source required");
        // An empty optional skips this check, a negative tag says the code could not be read, and
        // a known tag other than 1, such as 3 for floating point, is reported as different.
        if (spotifyTag.has_value() && *spotifyTag != integerPcmTag)
            issues.add (*spotifyTag < 0 ? "WAV format code could not be verified"
                                        : "WAV format code differs from Spotify's required PCM 0x0001");

        if (issues.isEmpty())
            return "Measured source fields match the published format guidance.";
        return "Source review | " + sentenceOf (issues);
    }

    juce::String spotifyNotes (const Entry& entry)
    {
        // Stays empty for FLAC and other containers, so they are not faulted for lacking a WAV
        // tag.
        std::optional<int> tag;
        if (entry.container == wavContainer)
            tag = formatTagOf (entry);

        // The result has two to four lines: the source review and a loudness line are fixed parts,
        // while the 16-bit remark and the peak advisory depend on the entry.
        juce::StringArray lines;
        lines.add (sourceReview (entry, spotifyId, tag));

        if (entry.bits == 16)
            lines.add ("16-bit delivery applies when no higher-bit-depth master exists.");

        const float lufs = entry.integratedLufs;
        // The finite test keeps infinities and NaN out of the arithmetic and the text.
        if (std::isfinite (lufs) && lufs > lowestGainLufs)
        {
            // A master at -9.5 LUFS gives -4.5 dB and one at -18 gives +4.0 dB. The number brings
            // its own minus sign, so only a positive gain needs a sign added.
            const float gain = spotifyTargetLufs - lufs;
            lines.add ("Normal playback target | nominal " + juce::String (gain > 0.0f ? "+" : "")
                       + BatchQcDelivery::decimals ((double) gain, 1)
                       + " dB to reach -14 LUFS. Actual gain can depend on headroom and album mode.");
        }
        else
        {
            lines.add ("Playback gain estimate unavailable. Rescan for integrated loudness.");
        }

        const float peak = entry.truePeak;
        if (std::isfinite (peak) && peak > lowestTruePeakDbtp)
        {
            // At -9 LUFS the ceiling is -2, so a peak of -1.5 dBTP reads "at or above"; at -16
            // LUFS the ceiling is -1 and the same peak reads "below". Exactly -14 LUFS still gets
            // -1.
            const int ceiling = lufs > spotifyTargetLufs ? loudCeilingDbtp : quietCeilingDbtp;
            lines.add ("Mastering advisory | measured " + BatchQcDelivery::decimals ((double) peak, 2) + " dBTP, "
                       + (peak >= (float) ceiling ? "at or above" : "below") + " Spotify's " + juce::String (ceiling)
                       + " dBTP recommendation for this loudness.");
        }

        return lines.joinIntoString ("\n");
    }

    juce::String tidalNote (const Entry& entry)
    {
        // Both ends of the depth and rate ranges are included, so stereo FLAC at 24-bit / 192 kHz
        // still passes.
        const bool stereoFlac = entry.container == flacContainer && entry.channels == 2 && entry.bits >= 16
                             && entry.bits <= 24 && entry.rate >= cdRate && entry.rate <= highestHiResRate;
        if (! stereoFlac)
            return "Source does not match the published stereo FLAC playback formats. Check the distributor's intake rules.";
        // The CD tier lies inside the range tested above, so it has to be singled out before the
        // general HiRes answer.
        if (entry.bits == 16 && entry.rate == cdRate)
            return "Source matches the published CD-quality FLAC tier.";
        return "Source falls within the published stereo HiRes FLAC range.";
    }

    juce::String artTrackNote (const Entry& entry)
    {
        bool preferred = entry.container == flacContainer;
        if (entry.container == wavContainer)
        {
            // Only a WAV file needs its tag looked up. An unknown tag of -1 matches none of the
            // three, so an unreadable header leads to the advice to check with the distributor.
            const int tag = formatTagOf (entry);
            preferred = tag == integerPcmTag || tag == floatingPointTag || tag == extensibleTag;
        }
        return preferred ? "Source uses a preferred Art Track container. Partner delivery requirements still apply."
                         : "Art Tracks prefer FLAC or uncompressed WAV. Check the deliverable with your distributor.";
    }

    juce::String youTubeVideoNote (const Entry& entry)
    {
        // Exact equality suffices for a whole-number rate; a 44100 Hz source falls through and is
        // printed as "44100 Hz".
        if (entry.rate == videoRate)
            return "Source matches the recommended 48 kHz video audio rate.";
        return "Source is " + BatchQcDelivery::general (entry.rate) + " Hz. YouTube recommends 48 kHz for video.";
    }
}

//==============================================================================
int BatchQcDeliveryReference::normalisedId (int id)
{
    // Ids outside the table, such as 0 or 11, become General QC, which keeps the index in row()
    // within bounds.
    return id >= 1 && id <= rowCount ? id : generalQcId;
}

const BatchQcDeliveryReference::Row& BatchQcDeliveryReference::row (int id)
{
    // Relies on the table listing its ids from 1 upwards without gaps: id 6 is found at index 5.
    return rows[(size_t) (normalisedId (id) - 1)];
}

const std::array<int, BatchQcDeliveryReference::rowCount>& BatchQcDeliveryReference::menuOrder()
{
    // The display order is kept apart from the ids, so the menu can be rearranged without moving
    // table rows. Each id from 1 to 10 must appear exactly once.
    static constexpr std::array<int, rowCount> order { 1, 2, 6, 7, 8, 9, 10, 3, 4, 5 };
    return order;
}

juce::StringArray BatchQcDeliveryReference::guidelineAddresses()
{
    juce::StringArray addresses;
    for (const auto& r : rows)
    {
        // A row without a main page holds an empty string, whereas a row without a second page has
        // a null pointer, hence the two different tests. The present table yields eleven
        // addresses: nine main pages and two extra ones.
        if (*r.address != 0)
            addresses.add (r.address);
        if (r.extra.address != nullptr)
            addresses.add (r.extra.address);
    }
    return addresses;
}

juce::String BatchQcDeliveryReference::notes (const Entry& entry, int id)
{
    // Written as a negated comparison so that a NaN length is turned away along with zero and
    // negative ones.
    if (! (entry.seconds > 0.0))
        return {};

    id = normalisedId (id);
    // Handled ahead of the shared check below because the Apple comparison words missing details
    // in its own way.
    if (id == appleId)
        return appleNotes (entry);
    // With Apple already handled, this leaves ids 1, 3, 4 and 5, for which no measured fields are
    // compared. A new reference with a comparison needs an id of 6 or more, or a branch before
    // this line.
    if (id < spotifyId)
        return {};

    // The comparisons below rely on this check: they treat container, rate and channel count as
    // known, and only depth, tag, loudness and peak may still be missing.
    if (entry.container.isEmpty() || ! (entry.rate > 0.0) || ! (entry.channels > 0))
        return "Source comparison unavailable. Rescan to collect format details.";

    switch (id)
    {
        case spotifyId:      return spotifyNotes (entry);
        case tidalId:        return tidalNote (entry);
        case artTracksId:    return artTrackNote (entry);
        case youTubeVideoId: return youTubeVideoNote (entry);
        // Shares the Spotify review; the empty optional leaves out the WAV tag requirement, so the
        // file is not read again.
        case bandcampId:     return sourceReview (entry, bandcampId, std::nullopt);
        default:             return {};
    }
}
