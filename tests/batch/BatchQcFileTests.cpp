/*
 * Pins down the JSON form in which a list of batch entries is stored and how much the reader
 * tolerates. Entries go out through toText, are parsed by JUCE and come back through fromJson;
 * other tests feed hand-written JSON to fromJson by way of read and readTrack. A wrong version or
 * a missing track list rejects the whole batch, a track without a usable path or verdict is
 * dropped alone, and a bad value inside a track falls back without losing the track. Loudness and
 * true peak use NaN for "no figure", which the writer expresses by leaving the key out.
 */
#include "batch/BatchQcFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace BatchQcFileTests
{
namespace
{

namespace
{
    using Entry = BatchQcFile::Entry;

    // The names come in the order in which the object holds them, so comparing the list checks the
    // key order as well as the key set. Anything but an object gives an empty list.
    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;
        if (auto* dynamic = object.getDynamicObject())
            for (const auto& property : dynamic->getProperties())
                keys.add (property.name.toString());
        return keys;
    }

    /** The text parsed back as any reader would. */
    juce::var parsed (const juce::String& text)
    {
        juce::var root;
        // A syntax error is reported here, so that an empty result of fromJson can be put down to
        // its own rules and not to a mistyped test string.
        EXPECT_TRUE (juce::JSON::parse (text, root).wasOk()) << text;
        return root;
    }

    std::optional<BatchQcFile::Batch> read (const juce::String& text)
    {
        return BatchQcFile::fromJson (parsed (text));
    }

    /** One stored track inside a version-1 file. */
    std::optional<BatchQcFile::Batch> readTrack (const juce::String& trackObject)
    {
        // The argument is pasted in as raw JSON, so it must be a complete object with its own
        // quotes and escapes.
        return read ("{\"version\": 1, \"credit\": \"c\", \"tracks\": [" + trackObject + "]}");
    }

    Entry fullEntry()
    {
        // An entry with each field away from its default, with values picked so that a careless
        // writer or reader would damage them.
        Entry entry;
        entry.path = juce::File (juce::String::fromUTF8 ("/masters/Ünïcode – 𝄞 side A/01 Opening.wav"));
        entry.verdict = "REVIEW";
        // Quotes, the backslash, the tab and the line breaks have to be escaped in JSON and
        // restored unchanged.
        entry.report = juce::String::fromUTF8 ("WAV / 48000 Hz / 24-bit / 2 ch / 300.000 s\nIntegrated -9.85 LUFS   |   LRA 5.20 LU\n\n"
                                               "TRUE PEAK   REVIEW   -0.42 dBTP at 12.345 s\n\"quoted\" \\ tab\there · ∞ – …");
        entry.aacReport = juce::String::fromUTF8 ("AAC   PASS   −1.2 dBTP\r\nsecond line");
        entry.format = "WAV / 48000 Hz / 24-bit / 2 ch";
        entry.container = "WAV file";
        entry.bits = 24;
        entry.channels = 2;
        // Above 32767, so it would turn negative in a signed 16-bit number.
        entry.waveCode = 65534;
        // The round trip compares floats exactly, so they must be written with enough digits to
        // give the same float again; two decimals, as in the report, would not do.
        entry.integratedLufs = -9.8537f;
        entry.truePeak = -0.4213f;
        entry.seconds = 300.123456789;
        entry.rate = 44100.0;
        // The cast comes first so that the shift happens in 64 bits, and << binds tighter than |.
        // The result is 8589934592 + 12345 = 8589946937, too large for 32 bits.
        entry.bytes = (std::int64_t) 1 << 33 | 12345;
        // The last three digits, 123, would be lost if the time were cut to whole seconds.
        entry.modified = 1765843200123;
        // 768 pairs is the most the reader keeps, so none is dropped. The maximum falls by 3.3e-7
        // per column, less than a sixth decimal can show: 0.987654 and 0.98765367 would come back
        // equal.
        for (int k = 0; k < 768; ++k)
            entry.wave.push_back ({ -0.123456f - 1.0e-4f * (float) k, 0.987654f - 3.3e-7f * (float) k });
        // Written with a fixed number of decimals, 1e-30 would become 0.
        entry.wave[5] = { -144.0f, 1.0e-30f };
        // Kept in file order: not sorted again by the reader.
        entry.markers = { { 250.5, "Inter-sample over" }, { 1.5, juce::String::fromUTF8 ("Near full scale · ∞") }, { 0.0, "" } };
        return entry;
    }
}

TEST (BatchQcFile, ASkippedFolderEntryIsWrittenWithExactlyTheFileKeys)
{
    // Only three fields are set; the rest keep their defaults, which shows what the writer does
    // with empty values.
    Entry skipped;
    skipped.path = juce::File ("/masters/empty folder");
    skipped.verdict = "SKIPPED";
    skipped.report = "No files at the top level of this folder.";

    const auto root = parsed (BatchQcFile::toText ({ skipped }, "Mastered by Dorvanne"));
    EXPECT_EQ (keysOf (root), juce::StringArray ({ "version", "credit", "tracks" }));
    // The version must be a JSON number, not text or a fraction.
    EXPECT_TRUE (root["version"].isInt());
    EXPECT_EQ ((int) root["version"], 1);
    EXPECT_EQ (root["credit"].toString(), "Mastered by Dorvanne");
    ASSERT_TRUE (root["tracks"].isArray());
    ASSERT_EQ (root["tracks"].size(), 1);

    const auto track = root["tracks"][0];
    // Fifteen keys: integratedLufs and truePeak are missing because both are NaN here, and JSON
    // has no way to write NaN. Empty texts, zeros and empty lists are still written.
    EXPECT_EQ (keysOf (track), juce::StringArray ({ "path", "verdict", "report", "aacReport", "format", "container", "bits",
                                                    "channels", "waveCode", "seconds", "rate", "bytes", "modified", "wave",
                                                    "markers" }));
    EXPECT_EQ (track["path"].toString(), "/masters/empty folder");
    EXPECT_EQ (track["verdict"].toString(), "SKIPPED");
    EXPECT_EQ (track["report"].toString(), "No files at the top level of this folder.");
    for (const char* emptyText : { "aacReport", "format", "container" })
    {
        EXPECT_TRUE (track[emptyText].isString()) << emptyText;
        EXPECT_EQ (track[emptyText].toString(), "") << emptyText;
    }
    for (const auto& [key, value] : { std::pair { "bits", 0 }, { "channels", 0 }, { "waveCode", -1 }, { "bytes", 0 }, { "modified", 0 } })
    {
        // Either integer width will do, since the parser may choose it by the size of the number.
        EXPECT_TRUE (track[key].isInt() || track[key].isInt64()) << key;
        EXPECT_EQ ((juce::int64) track[key], value) << key;
    }
    for (const char* zero : { "seconds", "rate" })
    {
        // A zero may be written as 0 or 0.0, and the parsed type follows from that.
        EXPECT_TRUE (track[zero].isInt() || track[zero].isDouble()) << zero;
        EXPECT_EQ ((double) track[zero], 0.0) << zero;
    }
    for (const char* emptyArray : { "wave", "markers" })
    {
        EXPECT_TRUE (track[emptyArray].isArray()) << emptyArray;
        EXPECT_EQ (track[emptyArray].size(), 0) << emptyArray;
    }
}

TEST (BatchQcFile, AllKeysAreWrittenInTheFileOrderAndNoValueIsAnAbsentFigure)
{
    auto entry = fullEntry();
    // -144 is a figure like any other and must be written, unlike the NaN that leaves a key out.
    // The report of this entry holds -9.85 and -0.42, so a reader that wrongly fell back on it
    // would be noticed.
    entry.integratedLufs = -144.0f;
    entry.truePeak = -144.0f;

    const auto text = BatchQcFile::toText ({ entry }, "c");
    const auto track = parsed (text)["tracks"][0];
    EXPECT_EQ (keysOf (track), juce::StringArray ({ "path", "verdict", "report", "aacReport", "format", "container", "bits",
                                                    "channels", "waveCode", "integratedLufs", "truePeak", "seconds", "rate",
                                                    "bytes", "modified", "wave", "markers" }));
    EXPECT_EQ ((double) track["integratedLufs"], -144.0);
    EXPECT_EQ ((double) track["truePeak"], -144.0);
    // The search covers the whole text, so no string in the test entry may contain this word.
    EXPECT_FALSE (text.contains ("null"));

    // Read back as -144, not from the report's own figures.
    const auto back = BatchQcFile::fromJson (parsed (text));
    ASSERT_TRUE (back.has_value());
    ASSERT_EQ (back->entries.size(), 1u);
    EXPECT_EQ (back->entries[0].integratedLufs, -144.0f);
    EXPECT_EQ (back->entries[0].truePeak, -144.0f);

    // The wave is flattened min, max, min, max; the markers seconds, label in their order.
    const auto wave = track["wave"];
    ASSERT_EQ (wave.size(), 2 * 768);
    // Column k sits at 2k and 2k + 1, so column 5 is at 10 and 11. The parsed value is a double
    // and is narrowed to float before the exact comparison.
    EXPECT_EQ ((float) (double) wave[10], entry.wave[5].min);
    EXPECT_EQ ((float) (double) wave[11], entry.wave[5].max);
    const auto markers = track["markers"];
    // Three markers give six elements; the empty label of the last one still takes its place, or
    // the pairs would shift.
    ASSERT_EQ (markers.size(), 6);
    EXPECT_EQ ((double) markers[0], 250.5);
    EXPECT_EQ (markers[1].toString(), "Inter-sample over");
    EXPECT_EQ (markers[5].toString(), "");
}

TEST (BatchQcFile, ARoundTripKeepsEveryField)
{
    // Queued and scanning entries have neither figures nor a report to recover them from, so their
    // NaN has to survive as an absent key. Their verdicts must come back as written.
    Entry queued;
    queued.path = juce::File ("/masters/02 Queued.flac");
    queued.verdict = "QUEUED";
    Entry scanning;
    scanning.path = juce::File ("/masters/03 Scanning.wav");
    scanning.verdict = "SCANNING";
    const auto credit = juce::String::fromUTF8 ("Mastered by Åsa Ström – 𝄞");

    const std::vector<Entry> written { fullEntry(), queued, scanning };
    const auto back = BatchQcFile::fromJson (parsed (BatchQcFile::toText (written, credit)));
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->credit, credit);
    // ASSERT, because the loop below indexes both lists by the same number.
    ASSERT_EQ (back->entries.size(), written.size());

    for (size_t i = 0; i < written.size(); ++i)
    {
        const auto& a = written[i];
        const auto& b = back->entries[i];
        EXPECT_EQ (b.path, a.path);
        EXPECT_EQ (b.verdict, a.verdict);
        EXPECT_EQ (b.report, a.report);
        EXPECT_EQ (b.aacReport, a.aacReport);
        EXPECT_EQ (b.format, a.format);
        EXPECT_EQ (b.container, a.container);
        EXPECT_EQ (b.bits, a.bits);
        EXPECT_EQ (b.channels, a.channels);
        EXPECT_EQ (b.waveCode, a.waveCode);
        // NaN is not equal to itself, so presence is compared first and the value only where there
        // is one.
        EXPECT_EQ (std::isnan (b.integratedLufs), std::isnan (a.integratedLufs));
        if (! std::isnan (a.integratedLufs))
        {
            EXPECT_EQ (b.integratedLufs, a.integratedLufs);
        }
        EXPECT_EQ (std::isnan (b.truePeak), std::isnan (a.truePeak));
        if (! std::isnan (a.truePeak))
        {
            EXPECT_EQ (b.truePeak, a.truePeak);
        }
        EXPECT_EQ (b.seconds, a.seconds);
        EXPECT_EQ (b.rate, a.rate);
        EXPECT_EQ (b.bytes, a.bytes);
        EXPECT_EQ (b.modified, a.modified);
        // Equal sizes are required before the loop reads both waves by index.
        ASSERT_EQ (b.wave.size(), a.wave.size());
        for (size_t k = 0; k < a.wave.size(); ++k)
        {
            EXPECT_EQ (b.wave[k].min, a.wave[k].min) << k;
            EXPECT_EQ (b.wave[k].max, a.wave[k].max) << k;
        }
        ASSERT_EQ (b.markers.size(), a.markers.size());
        for (size_t k = 0; k < a.markers.size(); ++k)
        {
            EXPECT_EQ (b.markers[k].seconds, a.markers[k].seconds);
            EXPECT_EQ (b.markers[k].label, a.markers[k].label);
        }
    }
    // Guards the test data: if fullEntry were changed to small numbers, the round trip would no
    // longer cover 64-bit sizes or milliseconds.
    EXPECT_GT (back->entries[0].bytes, (std::int64_t) 1 << 32);
    EXPECT_EQ (back->entries[0].modified % 1000, 123);
}

TEST (BatchQcFile, FilesThatAreNoVersionOneBatchGiveNothing)
{
    // The first five fail on the version (absent, 0, 2, the text "2", null), the next four on
    // tracks that are absent or no array, the last on a top level that is no object. An absent
    // version is not taken for 1.
    for (const char* text : { "{\"credit\": \"c\", \"tracks\": []}",
                              "{\"version\": 0, \"tracks\": []}",
                              "{\"version\": 2, \"tracks\": []}",
                              "{\"version\": \"2\", \"tracks\": []}",
                              "{\"version\": null, \"tracks\": []}",
                              "{\"version\": 1}",
                              "{\"version\": 1, \"tracks\": {}}",
                              "{\"version\": 1, \"tracks\": \"[]\"}",
                              "{\"version\": 1, \"tracks\": null}",
                              "[1, []]" })
        EXPECT_FALSE (read (text).has_value()) << text;

    // A void value and a bare number, which reach fromJson without any JSON text.
    EXPECT_FALSE (BatchQcFile::fromJson (juce::var()).has_value());
    EXPECT_FALSE (BatchQcFile::fromJson (juce::var (1)).has_value());

    // The text "1" counts as version 1. An empty track list is a valid batch with no entries,
    // which differs from no batch at all.
    const auto numberAsText = read ("{\"version\": \"1\", \"tracks\": []}");
    ASSERT_TRUE (numberAsText.has_value());
    EXPECT_TRUE (numberAsText->entries.empty());
}

TEST (BatchQcFile, TheCreditDefaultsOnlyWhenAbsent)
{
    // An empty credit is a choice and stays empty, spaces are not trimmed, and a number is read as
    // its text.
    const struct
    {
        const char* text;
        const char* credit;
    } cases[] = {
        { "{\"version\": 1, \"tracks\": []}", "Mastered by Dorvanne" },
        { "{\"version\": 1, \"credit\": \"\", \"tracks\": []}", "" },
        { "{\"version\": 1, \"credit\": \"  Studio  \", \"tracks\": []}", "  Studio  " },
        { "{\"version\": 1, \"credit\": 42, \"tracks\": []}", "42" },
    };
    for (const auto& c : cases)
    {
        const auto batch = read (c.text);
        ASSERT_TRUE (batch.has_value()) << c.text;
        EXPECT_EQ (batch->credit, c.credit) << c.text;
    }
}

TEST (BatchQcFile, TracksWithoutAnAbsolutePathOrAVerdictAreSkipped)
{
    // Of thirteen elements three survive: /a.wav, the path below the home folder and /h.wav. The
    // others lack an absolute path or a verdict, or are no objects. The survivors move up, so
    // positions in the result are not positions in the file.
    const auto batch = read ("{\"version\": 1, \"tracks\": ["
                             "{\"path\": \"/a.wav\", \"verdict\": \"PASS\"},"
                             "{\"path\": \"relative/b.wav\", \"verdict\": \"PASS\"},"
                             "{\"path\": \"/c.wav\", \"verdict\": \"\"},"
                             "{\"path\": \"/d.wav\"},"
                             "{\"verdict\": \"PASS\"},"
                             "{\"path\": \"\", \"verdict\": \"PASS\"},"
                             "{\"path\": 12, \"verdict\": \"PASS\"},"
                             "\"/e.wav\", 7, null, [\"/f.wav\", \"PASS\"],"
                             "{\"path\": \"~/Music/g.wav\", \"verdict\": \"SCAN ERROR\"},"
                             "{\"path\": \"/h.wav\", \"verdict\": 3}"
                             "]}");
    ASSERT_TRUE (batch.has_value());
    ASSERT_EQ (batch->entries.size(), 3u);
    EXPECT_EQ (batch->entries[0].path.getFullPathName(), "/a.wav");
    // A leading ~ counts as absolute and is expanded to the home folder of whoever runs the test.
    EXPECT_EQ (batch->entries[1].path, juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music/g.wav"));
    EXPECT_EQ (batch->entries[1].verdict, "SCAN ERROR");
    EXPECT_EQ (batch->entries[2].path.getFullPathName(), "/h.wav");
    // A verdict is not checked against a list of known words; the number 3 simply becomes text.
    EXPECT_EQ (batch->entries[2].verdict, "3");

    // Absent values take their defaults.
    const auto& bare = batch->entries[0];
    EXPECT_EQ (bare.report, "");
    EXPECT_EQ (bare.bits, 0);
    EXPECT_EQ (bare.channels, 0);
    EXPECT_EQ (bare.waveCode, -1);
    // NaN rather than 0, as there is neither a stored figure nor a report to search.
    EXPECT_TRUE (std::isnan (bare.integratedLufs));
    EXPECT_TRUE (std::isnan (bare.truePeak));
    EXPECT_EQ (bare.seconds, 0.0);
    EXPECT_EQ (bare.rate, 0.0);
    EXPECT_EQ (bare.bytes, 0);
    EXPECT_EQ (bare.modified, 0);
    EXPECT_TRUE (bare.wave.empty());
    EXPECT_TRUE (bare.markers.empty());
}

TEST (BatchQcFile, WrongTypesReadAsTheirTextOrLeadingNumber)
{
    // Numbers turn into text and text into its leading number, while arrays, objects and true give
    // an empty text. A key that is present with an unusable number gives 0, not the default:
    // waveCode "x" reads as 0, although an absent waveCode is -1.
    const auto batch = readTrack ("{\"path\": \"/a.wav\", \"verdict\": \"PASS\", \"report\": 1.5, \"format\": [1],"
                                  " \"container\": {\"x\": 1}, \"aacReport\": true,"
                                  " \"bits\": \"24-bit\", \"channels\": 2.9, \"waveCode\": \"x\","
                                  " \"integratedLufs\": \"-14.25 LUFS\", \"truePeak\": [],"
                                  " \"seconds\": \"12.5s\", \"rate\": \"  +48000\", \"bytes\": 1e30, \"modified\": -1e30,"
                                  " \"wave\": 5, \"markers\": \"1.0\"}");
    ASSERT_TRUE (batch.has_value());
    ASSERT_EQ (batch->entries.size(), 1u);
    const auto& e = batch->entries[0];
    EXPECT_EQ (e.report, "1.5");
    EXPECT_EQ (e.format, "");
    EXPECT_EQ (e.container, "");
    EXPECT_EQ (e.aacReport, "");
    EXPECT_EQ (e.bits, 24);
    // The fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ (e.channels, 2);
    EXPECT_EQ (e.waveCode, 0);
    EXPECT_EQ (e.integratedLufs, -14.25f);
    // An array is no figure at all, so this stays NaN, whereas text without a number would give 0.
    EXPECT_TRUE (std::isnan (e.truePeak));
    EXPECT_EQ (e.seconds, 12.5);
    EXPECT_EQ (e.rate, 48000.0);
    // 1e30 does not fit 64 bits and is held near the limit of about 9.22e18; the comparison leaves
    // room for the exact end value. The negative case below works alike.
    EXPECT_GT (e.bytes, (std::int64_t) 9.2e18);
    EXPECT_LE (e.modified, (std::int64_t) -9.2e18);
    EXPECT_TRUE (e.wave.empty());
    EXPECT_TRUE (e.markers.empty());

    // Beyond the float range a figure is no figure; huge integers saturate.
    const auto huge = readTrack ("{\"path\": \"/a.wav\", \"verdict\": \"PASS\", \"integratedLufs\": 1e300,"
                                 " \"truePeak\": \"1e999\", \"bits\": 99999999999, \"seconds\": 1e999}");
    ASSERT_TRUE (huge.has_value());
    EXPECT_TRUE (std::isnan (huge->entries[0].integratedLufs));
    // The figure is text here, and a text number too large for a double counts as 0, as in
    // leadingNumber. The plain number 1e300 above fits a double but not a float, and so becomes
    // NaN.
    EXPECT_EQ (huge->entries[0].truePeak, 0.0f);
    // 99999999999 is held at 2147483647 instead of wrapping round.
    EXPECT_EQ (huge->entries[0].bits, std::numeric_limits<int>::max());
    EXPECT_EQ (huge->entries[0].seconds, 0.0);
}

TEST (BatchQcFile, WavePairsAreLimitedAndNonFiniteValuesBecomeZero)
{
    // Two numbers make a column and a lone last one is dropped, so 3 gives 1. Beyond 1536 numbers
    // the rest is ignored: 1537 and 4000 both give 768.
    const struct
    {
        int count;
        size_t columns;
    } sizes[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 1536, 768 }, { 1537, 768 }, { 4000, 768 } };
    for (const auto& size : sizes)
    {
        juce::StringArray numbers;
        // Even positions are minima, odd ones maxima, and each carries its index as a step of
        // 1.0e-4, so a value shows where it came from.
        for (int i = 0; i < size.count; ++i)
            numbers.add (juce::String (i % 2 == 0 ? -0.5 - i * 1.0e-4 : 0.5 + i * 1.0e-4, 6));
        const auto batch = readTrack ("{\"path\": \"/a.wav\", \"verdict\": \"PASS\", \"wave\": [" + numbers.joinIntoString (",") + "]}");
        ASSERT_TRUE (batch.has_value());
        const auto& wave = batch->entries[0].wave;
        ASSERT_EQ (wave.size(), size.columns) << size.count;
        if (! wave.empty())
        {
            EXPECT_EQ (wave.front().min, -0.5f);
            // The last kept maximum has index 2 * columns - 1. For 768 columns that is 1535,
            // giving 0.5 + 0.1535 = 0.6535, which proves for 4000 numbers that the first 768 pairs
            // are kept, not the last or a thinned-out set.
            EXPECT_EQ (wave.back().max, (float) (0.5 + (2.0 * (double) size.columns - 1.0) * 1.0e-4));
        }
    }

    // null and 1e300, which no float can hold, both become 0 but keep their places, so the next
    // pair is still -0.25 and 0.75. The 9 has no partner and is dropped.
    const auto odd = readTrack ("{\"path\": \"/a.wav\", \"verdict\": \"PASS\", \"wave\": [null, 1e300, \"-0.25\", 0.75, 9]}");
    ASSERT_TRUE (odd.has_value());
    const auto& wave = odd->entries[0].wave;
    ASSERT_EQ (wave.size(), 2u);
    EXPECT_EQ (wave[0].min, 0.0f);
    EXPECT_EQ (wave[0].max, 0.0f);
    EXPECT_EQ (wave[1].min, -0.25f);
    EXPECT_EQ (wave[1].max, 0.75f);
}

TEST (BatchQcFile, MarkersOutsideTheTrackAreDroppedAndTheRestKeepFileOrder)
{
    // The list is read in pairs of seconds and label. 400 lies past the end and -0.001 before the
    // start, while 300 is exactly the length and stays. 12 becomes the label "12", the text "120"
    // the time 120, and the final 2.0 has no label and is dropped.
    const auto batch = readTrack ("{\"path\": \"/a.wav\", \"verdict\": \"REVIEW\", \"seconds\": 300,"
                                  " \"markers\": [1.5, \"Near full scale\", 400, \"DC onset\", 300, \"At the end\","
                                  " -0.001, \"Before\", 0.5, 12, \"120\", \"Text time\", 2.0]}");
    ASSERT_TRUE (batch.has_value());
    const auto& markers = batch->entries[0].markers;
    ASSERT_EQ (markers.size(), 4u);
    EXPECT_EQ (markers[0].seconds, 1.5);
    EXPECT_EQ (markers[0].label, "Near full scale");
    EXPECT_EQ (markers[1].seconds, 300.0);
    EXPECT_EQ (markers[1].label, "At the end");
    EXPECT_EQ (markers[2].seconds, 0.5);
    EXPECT_EQ (markers[2].label, "12");
    EXPECT_EQ (markers[3].seconds, 120.0);
    EXPECT_EQ (markers[3].label, "Text time");

    const auto spec = readTrack ("{\"path\": \"/a.wav\", \"verdict\": \"REVIEW\", \"seconds\": 300,"
                                 " \"markers\": [1.5, \"Near full scale\", 400, \"DC onset\"]}");
    ASSERT_TRUE (spec.has_value());
    ASSERT_EQ (spec->entries[0].markers.size(), 1u);
    EXPECT_EQ (spec->entries[0].markers[0].label, "Near full scale");
}

TEST (BatchQcFile, FiguresOfOlderFilesAreRecoveredFromTheReport)
{
    // The doubled backslash leaves \n in the JSON text, which the parser turns into a real line
    // break; the search for the figures depends on those breaks. The threshold line also holds
    // dBTP values, which must not be taken for the peak.
    const juce::String report = "WAV / 48000 Hz / 24-bit / 2 ch / 300.000 s\\nIntegrated -9.85 LUFS   |   LRA 5.20 LU   |   PLR 9.43 dB\\n\\n"
                                "TRUE PEAK   REVIEW   -0.42 dBTP at 12.345 s\\nReview above -1.00 dBTP, attention above 0.00 dBTP.\\n";
    const auto older = readTrack ("{\"path\": \"/a.wav\", \"verdict\": \"REVIEW\", \"report\": \"" + report + "\"}");
    ASSERT_TRUE (older.has_value());
    EXPECT_EQ (older->entries[0].integratedLufs, -9.85f);
    EXPECT_EQ (older->entries[0].truePeak, -0.42f);

    // Stored figures win over the report's.
    const auto newer = readTrack ("{\"path\": \"/a.wav\", \"verdict\": \"REVIEW\", \"integratedLufs\": -11.5,"
                                  " \"truePeak\": -2.25, \"report\": \"" + report + "\"}");
    ASSERT_TRUE (newer.has_value());
    EXPECT_EQ (newer->entries[0].integratedLufs, -11.5f);
    EXPECT_EQ (newer->entries[0].truePeak, -2.25f);

    // NAN stands for a figure that must not be found. A line that matches but holds no number
    // gives 0 instead, as in "Integrated LUFS". With several matches the two differ: -7.5 is the
    // first Integrated figure, 0.35 the last peak. Spaces before TRUE PEAK rule the line out.
    const struct
    {
        const char* report;
        float integrated; // NaN: not recovered
        float truePeak;
    } cases[] = {
        // "Integrated" must follow a line break; the first one counts.
        { "Integrated -9.85 LUFS", NAN, NAN },
        { "x\\nIntegrated -7.5 LUFS\\nIntegrated -3 LUFS", -7.5f, NAN },
        { "x\\nIntegrated LUFS", 0.0f, NAN },
        // A TRUE PEAK line needs " dBTP at "; the last such line wins.
        { "TRUE PEAK   INCOMPLETE", NAN, NAN },
        { "TRUE PEAK   PASS   -3.10 dBTP at 1.000 s\\nTRUE PEAK   ATTENTION   0.35 dBTP at 2.000 s", NAN, 0.35f },
        { "  TRUE PEAK   PASS   -3.10 dBTP at 1.000 s", NAN, NAN },
        { "TRUE PEAK   PASS dBTP at 1.000 s", NAN, 0.0f },
    };
    for (const auto& c : cases)
    {
        // The report is pasted between quotes without escaping, so a case may contain only what is
        // valid inside a JSON string.
        const auto batch = readTrack ("{\"path\": \"/a.wav\", \"verdict\": \"PASS\", \"report\": \"" + juce::String (c.report) + "\"}");
        ASSERT_TRUE (batch.has_value());
        const auto& e = batch->entries[0];
        // NaN needs its own branch, because EXPECT_EQ would fail even when both sides are NaN.
        if (std::isnan (c.integrated))
            EXPECT_TRUE (std::isnan (e.integratedLufs)) << c.report;
        else
            EXPECT_EQ (e.integratedLufs, c.integrated) << c.report;
        if (std::isnan (c.truePeak))
            EXPECT_TRUE (std::isnan (e.truePeak)) << c.report;
        else
            EXPECT_EQ (e.truePeak, c.truePeak) << c.report;
    }
}

TEST (BatchQcFile, LeadingNumbersIgnoreTheLocaleAndTrailingText)
{
    // Leading spaces and a plus sign are accepted, and reading stops at the first character that
    // does not fit: "1e3x" gives 1000, "1,5" gives 1 because a comma is no decimal sign here. The
    // words inf and nan, a lone minus and a number beyond the double range all give 0, so the
    // result is finite in these cases.
    const struct
    {
        const char* text;
        double number;
    } cases[] = {
        { "-9.85 LUFS", -9.85 }, { "  12.5s", 12.5 }, { "+48000", 48000.0 }, { "1e3x", 1000.0 }, { ".5", 0.5 },
        { "abc", 0.0 }, { "", 0.0 }, { "-", 0.0 }, { "inf", 0.0 }, { "nan", 0.0 }, { "1e999", 0.0 },
        { "12345678901234567890123456789", 1.2345678901234568e28 }, { "1,5", 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BatchQcFile::leadingNumber (c.text), c.number) << c.text;
}

TEST (BatchQcFile, TheFileLivesBesideTheSettingsFile)
{
    // Only the path is worked out and compared, so the folder need not exist. The settings file's
    // extension is dropped before the suffix is added to its name.
    EXPECT_EQ (BatchQcFile::besideSettings (juce::File ("/home/u/.config/Quillfen/Quillfen.settings")),
               juce::File ("/home/u/.config/Quillfen/Quillfen-BatchQC-DesignTest.json"));
}

} // namespace
} // namespace BatchQcFileTests
