/*
 * Turns a batch of Batch QC entries into one JSON object and back. Writing runs from toText()
 * through toJson() to trackObject(), which builds one object per entry. Reading runs the other
 * way: readFile() loads and parses the bytes, fromJson() checks the outer object and readTrack()
 * rebuilds one entry. The small read helpers between them accept a value of the wrong type and
 * give a text, a number or a fallback instead of failing. No state is kept between calls, but the
 * key names and the flat layout of the wave and marker arrays must stay the same on both sides.
 */
#include "batch/BatchQcFile.h"

#include "processor/FileAnalysis.h"
#include "processor/SafeTextFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
    using Entry = BatchQcFile::Entry;

    //==============================================================================
    // Writing.

    /** A float as the double of its shortest decimal form: the writer prints that in as few
        digits as the float needs (the widened float itself would take 17), and it narrows
        back to exactly the same float. */
    double widened (float value)
    {
        // The shortest text of 0.1f is "0.1", which reads back as the double 0.1; a plain cast
        // would give 0.10000000149011612 and lengthen the file for every wave value.
        char digits[32];
        const auto written = std::to_chars (digits, digits + sizeof (digits), value);
        // The plain cast is the fallback, kept when the float could not be written as text.
        double shortest = (double) value;
        if (written.ec == std::errc())
            std::from_chars (digits, written.ptr, shortest);
        return shortest;
    }

    // Properties are written to the file in the order they are set here. A key renamed here must
    // be renamed in readTrack() too, or the value silently reads as its default.
    juce::var trackObject (const Entry& entry)
    {
        auto* track = new juce::DynamicObject();
        // The var takes a reference to the new object at once, so it is owned while its properties
        // are being filled in.
        const juce::var result (track);

        track->setProperty ("path", entry.path.getFullPathName());
        track->setProperty ("verdict", entry.verdict);
        track->setProperty ("report", entry.report);
        track->setProperty ("aacReport", entry.aacReport);
        track->setProperty ("format", entry.format);
        track->setProperty ("container", entry.container);
        track->setProperty ("bits", entry.bits);
        track->setProperty ("channels", entry.channels);
        track->setProperty ("waveCode", entry.waveCode);
        // JSON has no NaN or infinity, so a figure that was not measured is left out. readTrack()
        // then finds no value, starts from NaN and looks for the figure in the report.
        if (std::isfinite (entry.integratedLufs))
            track->setProperty ("integratedLufs", widened (entry.integratedLufs));
        if (std::isfinite (entry.truePeak))
            track->setProperty ("truePeak", widened (entry.truePeak));
        track->setProperty ("seconds", entry.seconds);
        track->setProperty ("rate", entry.rate);
        // The cast selects var's 64-bit constructor, so sizes above 2 GB and millisecond times are
        // not cut to 32 bits.
        track->setProperty ("bytes", (juce::int64) entry.bytes);
        track->setProperty ("modified", (juce::int64) entry.modified);

        // The columns are stored flat, minimum before maximum: (-0.5, 0.5) and (-0.25, 0.25)
        // become [-0.5, 0.5, -0.25, 0.25], so column k sits at 2k and 2k + 1.
        juce::Array<juce::var> wave;
        wave.ensureStorageAllocated ((int) entry.wave.size() * 2);
        for (const auto& column : entry.wave)
        {
            wave.add (widened (column.min));
            wave.add (widened (column.max));
        }
        track->setProperty ("wave", std::move (wave));

        // Flat like the wave, but with mixed types: the time in seconds, then its label.
        juce::Array<juce::var> markers;
        markers.ensureStorageAllocated ((int) entry.markers.size() * 2);
        for (const auto& marker : entry.markers)
        {
            markers.add (marker.seconds);
            markers.add (marker.label);
        }
        track->setProperty ("markers", std::move (markers));

        return result;
    }

    //==============================================================================
    // Reading: every value through these, whatever its type in the file.

    bool isNumber (const juce::var& value)
    {
        // Booleans are deliberately not numbers here: a stored true gives the caller's fallback,
        // not 1.
        return value.isInt() || value.isInt64() || value.isDouble();
    }

    /** JSON's \u escapes carry characters outside the basic plane as two UTF-16 halves, and
        the framework's parser keeps each half as a character of its own: join them again,
        so that a path or report with such a character comes back as it was written. */
    juce::String joinSurrogatePairs (const juce::String& text)
    {
        auto isHigh = [] (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; };
        auto isLow = [] (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; };

        bool anyHalf = false;
        for (auto c : text)
            anyHalf = anyHalf || isHigh (c) || isLow (c);
        // Text without any half is returned as it is, so the rebuild below runs just for the rare
        // text that needs it.
        if (! anyHalf)
            return text;

        juce::String joined;
        // The source's size is enough: two halves of three bytes each become one character of
        // four, and the replacement character takes three, like the half it replaces.
        joined.preallocateBytes (text.getNumBytesAsUTF8());
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // Looking at *p is valid even after the last character: it is then the terminating
            // null, which is no low half, so a high half at the end counts as a lone one.
            if (isHigh (c) && isLow (*p))
            {
                const auto low = p.getAndAdvance();
                // Each half carries ten bits. For 0xd83d and 0xde00 this is 0x10000 + (0x3d << 10)
                // + 0x200 = 0x1f600.
                joined += (juce::juce_wchar) (0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00));
            }
            else if (isHigh (c) || isLow (c))
            {
                joined += (juce::juce_wchar) 0xfffd; // a lone half names no character
            }
            else
            {
                joined += c;
            }
        }
        return joined;
    }

    /** A string as stored, a number as its text; `fallback` for anything else. */
    juce::String readString (const juce::var& value, const juce::String& fallback = {})
    {
        if (value.isString())
            return joinSurrogatePairs (value.toString());
        if (isNumber (value))
            return value.toString();
        return fallback;
    }

    /** A number as stored (possibly not finite), a string as its leading number; `fallback`
        for anything else. */
    double readNumber (const juce::var& value, double fallback)
    {
        if (isNumber (value))
            return (double) value;
        // A string without a leading number gives 0 here, not the fallback; the fallback is for
        // missing values, booleans, arrays and objects.
        if (value.isString())
            return BatchQcFile::leadingNumber (value.toString());
        return fallback;
    }

    /** readNumber, truncated towards zero and limited to what `Integer` holds. */
    template <typename Integer>
    Integer readInteger (const juce::var& value, Integer fallback)
    {
        // Whole numbers are handled before the detour through double, which would lose the low
        // digits of a 64-bit value above 2^53.
        if (value.isInt())
            return (Integer) (int) value;
        // Limited before the cast, so 3000000000 read as an int gives 2147483647 instead of
        // wrapping to a negative number.
        if (value.isInt64())
            return (Integer) juce::jlimit ((juce::int64) std::numeric_limits<Integer>::lowest(),
                                           (juce::int64) std::numeric_limits<Integer>::max(), (juce::int64) value);

        const double number = readNumber (value, (double) fallback);
        // NaN has to leave here, because jlimit would let it through and converting it to an
        // integer is undefined.
        if (std::isnan (number))
            return fallback;
        // The largest double below the type's limit; beyond it the conversion is undefined.
        constexpr double highest = (double) std::numeric_limits<Integer>::max() * (1.0 - 1.0e-15);
        // Unlike the upper limit, the lowest value is a power of two and converts to double
        // exactly, so it needs no margin. The upper limit of a 64-bit integer would round up to
        // 2^63, one more than the type holds.
        constexpr double lowest = (double) std::numeric_limits<Integer>::lowest();
        return (Integer) juce::jlimit (lowest, highest, number);
    }

    /** `number` as a float; NaN when it is not finite or beyond the float range. */
    float narrow (double number)
    {
        // The range is tested before the cast because converting a double beyond the float range
        // is undefined behaviour.
        if (! std::isfinite (number) || std::abs (number) > (double) std::numeric_limits<float>::max())
            return std::numeric_limits<float>::quiet_NaN();
        return (float) number;
    }

    /** seconds and rate: a damaged file's non-finite value reads as 0. */
    double readFinite (const juce::var& value)
    {
        const double number = readNumber (value, 0.0);
        return std::isfinite (number) ? number : 0.0;
    }

    /** A stored path; one that starts with a tilde is taken in the home folder. */
    juce::File fileOf (const juce::String& path)
    {
        if (! path.startsWithChar ('~'))
            return juce::File (path);

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        // The slashes must go: getChildFile() takes a path that starts with one as absolute and
        // would ignore the home folder. "~/Music/a.wav" becomes "Music/a.wav" inside the home
        // folder, and "~" alone is the folder itself.
        const auto rest = path.substring (1).trimCharactersAtStart ("/");
        return rest.isEmpty() ? home : home.getChildFile (rest);
    }

    /** The figures of a file stored before "integratedLufs" and "truePeak" existed, from the
        track report's header line and its TRUE PEAK line. */
    void recoverFiguresFromReport (Entry& entry)
    {
        // The leading newline ties the match to the start of a line, so the word inside a
        // sentence, or on the very first line, does not count.
        static const juce::String integratedMark ("\nIntegrated ");
        static const juce::String truePeakCaption ("TRUE PEAK   ");

        // A figure stored under its own key wins; the report is searched just for what is still
        // missing.
        if (! std::isfinite (entry.integratedLufs))
        {
            const int at = entry.report.indexOf (integratedMark);
            if (at >= 0)
                entry.integratedLufs = narrow (BatchQcFile::leadingNumber (entry.report.substring (at + integratedMark.length())));
        }

        if (! std::isfinite (entry.truePeak))
        {
            // There is no early exit, so when several lines match, the last one sets the value.
            for (const auto& line : juce::StringArray::fromLines (entry.report))
            {
                if (! line.startsWith (truePeakCaption) || ! line.contains (" dBTP at "))
                    continue;
                // In "TRUE PEAK   PASS   -1.0 dBTP at 0:12" this leaves "PASS   -1.0 dBTP at
                // 0:12"; the next three spaces end the status, and the leading number of the rest
                // is -1.0.
                const auto afterCaption = line.fromFirstOccurrenceOf (truePeakCaption, false, false);
                const auto afterStatus = afterCaption.fromFirstOccurrenceOf ("   ", false, false);
                entry.truePeak = narrow (BatchQcFile::leadingNumber (afterStatus));
            }
        }
    }

    // Rebuilds one entry, or gives nothing when its path or verdict is unusable; any other damaged
    // value falls back to a default and the track is kept. The order matters in two places: the
    // report is read before the figures are recovered from it, and the length before the markers
    // are checked against it.
    std::optional<Entry> readTrack (const juce::var& track)
    {
        const auto path = readString (track["path"]);
        const auto verdict = readString (track["verdict"]);
        if (! (path.startsWithChar ('/') || path.startsWithChar ('~')) || verdict.isEmpty())
            return std::nullopt;

        Entry entry;
        entry.path = fileOf (path);
        entry.verdict = verdict;
        entry.report = readString (track["report"]);
        entry.format = readString (track["format"]);
        entry.container = readString (track["container"]);
        entry.aacReport = readString (track["aacReport"]);
        entry.bits = readInteger (track["bits"], 0);
        entry.channels = readInteger (track["channels"], 0);
        entry.waveCode = readInteger (track["waveCode"], -1);

        const auto nan = std::numeric_limits<double>::quiet_NaN();
        entry.integratedLufs = narrow (readNumber (track["integratedLufs"], nan));
        entry.truePeak = narrow (readNumber (track["truePeak"], nan));
        recoverFiguresFromReport (entry);

        entry.seconds = readFinite (track["seconds"]);
        entry.rate = readFinite (track["rate"]);
        entry.bytes = readInteger<std::int64_t> (track["bytes"], 0);
        entry.modified = readInteger<std::int64_t> (track["modified"], 0);

        if (const auto* wave = track["wave"].getArray(); wave != nullptr && wave->size() >= 2)
        {
            // Surplus columns are dropped from the end, as is an odd last value without a partner,
            // so the entry never holds more than waveColumns columns.
            const int columns = juce::jmin (wave->size() / 2, FileAnalysis::waveColumns);
            entry.wave.resize ((size_t) columns);
            for (int k = 0; k < columns; ++k)
            {
                // Here a damaged value becomes silence rather than NaN, so drawing code gets
                // finite levels.
                auto zeroUnlessFinite = [] (float value) { return std::isfinite (value) ? value : 0.0f; };
                entry.wave[(size_t) k].min = zeroUnlessFinite (narrow (readNumber (wave->getReference (2 * k), 0.0)));
                entry.wave[(size_t) k].max = zeroUnlessFinite (narrow (readNumber (wave->getReference (2 * k + 1), 0.0)));
            }
        }

        if (const auto* markers = track["markers"].getArray(); markers != nullptr && markers->size() >= 2)
        {
            for (int k = 0; 2 * k + 1 < markers->size(); ++k)
            {
                const double seconds = readNumber (markers->getReference (2 * k), 0.0);
                // Drops markers outside the track. A NaN time fails both comparisons and is
                // dropped as well.
                if (seconds >= 0.0 && seconds <= entry.seconds)
                    entry.markers.push_back ({ seconds, readString (markers->getReference (2 * k + 1)) });
            }
        }

        return entry;
    }
}

//==============================================================================
juce::File BatchQcFile::besideSettings (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (fileName);
}

juce::var BatchQcFile::toJson (const std::vector<Entry>& entries, const juce::String& credit)
{
    juce::Array<juce::var> tracks;
    tracks.ensureStorageAllocated ((int) entries.size());
    for (const auto& entry : entries)
        tracks.add (trackObject (entry));

    auto* batch = new juce::DynamicObject();
    const juce::var result (batch);
    batch->setProperty ("version", version);
    batch->setProperty ("credit", credit);
    batch->setProperty ("tracks", std::move (tracks));
    return result;
}

juce::String BatchQcFile::toText (const std::vector<Entry>& entries, const juce::String& credit)
{
    return juce::JSON::toString (toJson (entries, credit), true);
}

// Applies the file-level checks first, then keeps the tracks that readTrack() accepts, in file
// order. A batch whose tracks are all unusable is therefore still a batch, with no entries.
std::optional<BatchQcFile::Batch> BatchQcFile::fromJson (const juce::var& root)
{
    if (! root.isObject())
        return std::nullopt;

    // A missing version reads as 0 and is refused; a version stored as the text "1" is accepted.
    if (readInteger (root["version"], 0) != version)
        return std::nullopt;

    const auto* tracks = root["tracks"].getArray();
    if (tracks == nullptr)
        return std::nullopt;

    Batch batch;
    // The default applies when no text or number is stored; an empty credit that was saved comes
    // back empty.
    batch.credit = readString (root["credit"], defaultCredit);
    for (const auto& track : *tracks)
        if (auto entry = readTrack (track))
            batch.entries.push_back (std::move (*entry));
    return batch;
}

std::optional<BatchQcFile::Batch> BatchQcFile::readFile (const juce::File& file, const std::function<bool()>& shouldStop)
{
    // An empty function never stops the read.
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return std::nullopt;

    juce::FileInputStream input (file);
    if (! input.openedOk())
        return std::nullopt;

    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes);
    // A read that failed part way is rejected here, before its incomplete bytes reach the parser.
    if (input.getStatus().failed() || stopped())
        return std::nullopt;

    juce::var root;
    if (! SafeTextFile::parseJson (bytes.getData(), bytes.getSize(), maximumNesting, root) || stopped())
        return std::nullopt;
    return fromJson (root);
}

// Serves both stored values and report text, for example "-14.2 LUFS" gives -14.2.
double BatchQcFile::leadingNumber (const juce::String& text)
{
    // The trimmed copy must stay alive while the pointers into its bytes are in use.
    const auto trimmed = text.trimStart();
    const char* start = trimmed.toRawUTF8();
    const char* end = start + trimmed.getNumBytesAsUTF8();
    // std::from_chars accepts a minus sign but neither a plus sign nor leading white space, so
    // both are skipped by hand.
    if (start != end && *start == '+')
        ++start;

    double number = 0.0;
    const auto [stop, error] = std::from_chars (start, end, number);
    // An overflowing number such as 1e999 reports an error, while "inf" and "nan" parse without
    // one and are caught by the finite test.
    if (error != std::errc() || stop == start || ! std::isfinite (number))
        return 0.0;
    return number;
}
