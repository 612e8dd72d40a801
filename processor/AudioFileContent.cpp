/*
 * Identifies an audio file from its bytes and words the refusal when that differs from its
 * extension. A container signature is looked for at position 0, then behind an ID3 tag, and the
 * search for MPEG frames comes last. The lookups move the stream position, so a caller must not
 * count on where it stands afterwards.
 */
#include "AudioFileContent.h"

#include "processor/Mp3FrameScan.h"

#include <cstring>

namespace
{
    using Kind = AudioFileContent::Kind;

    /** The container whose signature begins at `position`; unknown for none. */
    Kind containerAt (juce::InputStream& stream, juce::int64 position)
    {
        // The twelve bytes cover a signature at offset 0 or 4 and the form type at 8. A shorter
        // stream or a failed seek gives unknown.
        char head[12] {};
        if (! stream.setPosition (position) || stream.read (head, 12) != 12)
            return Kind::unknown;

        const auto is = [&head] (int offset, const char* signature) { return std::memcmp (head + offset, signature, 4) == 0; };
        // The framework's WAV reader reads RF64 as well as RIFF.
        if ((is (0, "RIFF") || is (0, "RF64")) && is (8, "WAVE"))
            return Kind::wav;
        if (is (0, "FORM") && (is (8, "AIFF") || is (8, "AIFC")))
            return Kind::aiff;
        if (is (0, "fLaC"))
            return Kind::flac;
        if (is (0, "OggS"))
            return Kind::ogg;
        // An MP4 box begins with its four-byte size, so the type stands at offset 4.
        if (is (4, "ftyp"))
            return Kind::mp4;
        return Kind::unknown;
    }
}

AudioFileContent::Kind AudioFileContent::of (juce::InputStream& stream)
{
    // A signature decides before any frame search: PCM data or another codec's packets may
    // hold runs that read as MPEG frames.
    auto kind = containerAt (stream, 0);
    if (kind == Kind::unknown)
        if (const auto afterTag = Mp3FrameScan::afterId3Tag (stream); afterTag > 0)
            kind = containerAt (stream, afterTag);
    // A lock at position 0 is a valid find, hence the comparison with >= 0.
    if (kind == Kind::unknown && Mp3FrameScan::lockOn (stream) >= 0)
        kind = Kind::mpegAudio;
    return kind;
}

AudioFileContent::Kind AudioFileContent::of (const juce::File& file)
{
    juce::FileInputStream opened (file);
    if (! opened.openedOk())
        return Kind::unknown;
    // The frame search reads a few bytes at each of up to 32 KiB of positions.
    juce::BufferedInputStream buffered (opened, 1 << 16);
    return of (buffered);
}

AudioFileContent::Kind AudioFileContent::promisedBy (const juce::File& file)
{
    // Lower case makes ".WAV" count as ".wav". Ogg and MP4 are not promised by any extension here,
    // so such content cannot match its name.
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav")
        return Kind::wav;
    if (extension == ".aif" || extension == ".aiff")
        return Kind::aiff;
    if (extension == ".flac")
        return Kind::flac;
    if (extension == ".mp3")
        return Kind::mpegAudio;
    return Kind::unknown;
}

juce::String AudioFileContent::describe (Kind kind)
{
    switch (kind)
    {
        case Kind::wav:       return "a WAV file";
        case Kind::aiff:      return "an AIFF file";
        case Kind::flac:      return "a FLAC file";
        case Kind::mpegAudio: return "MPEG audio";
        case Kind::ogg:       return "an Ogg file";
        case Kind::mp4:       return "an MP4 file";
        case Kind::unknown:   break;
    }
    return "not audio this program reads";
}

juce::String AudioFileContent::formatName (Kind kind)
{
    switch (kind)
    {
        case Kind::wav:       return "WAV";
        case Kind::aiff:      return "AIFF";
        case Kind::flac:      return "FLAC";
        case Kind::mpegAudio: return "MP3";
        case Kind::ogg:       return "Ogg";
        case Kind::mp4:       return "MP4";
        case Kind::unknown:   break;
    }
    // Unknown has no format name, so mismatch needs a promised kind other than unknown to read as
    // a sentence.
    return {};
}

juce::String AudioFileContent::mismatch (Kind found, Kind promised)
{
    return "content is " + describe (found) + ", not " + formatName (promised) + " as its extension says";
}
