#pragma once

#include <juce_core/juce_core.h>

/** What an audio file holds, told from its bytes rather than its name.

    A file is decoded only by the reader of what it holds, and only when that is what its
    extension promises: an MP4 or Ogg file saved as ".mp3", or an MPEG stream saved as
    ".wav", is refused with a text naming its content, never decoded by the reader its name
    suggests (which would report noise or silence as a measured master). The slots, Batch
    QC and quillfen-measure share the file pass, so they all refuse alike.

    Containers are known by their signatures at the start of the file (or right after an
    ID3v2 tag): RIFF or RF64 with WAVE, FORM with AIFF or AIFC, fLaC, OggS, and an MP4 `ftyp`
    box. MPEG audio has no signature: it is known by a run of agreeing frames
    (Mp3FrameScan::lockOn). */
struct AudioFileContent
{
    enum class Kind
    {
        unknown,   // none of the below, or not readable
        wav,
        aiff,
        flac,
        mpegAudio,
        ogg,
        mp4
    };

    /** The content of the stream, read from its start. Unknown when nothing is recognised. */
    static Kind of (juce::InputStream& stream);

    /** The content of the file; unknown when it cannot be opened. */
    static Kind of (const juce::File& file);

    /** The content a supported extension promises: wav for ".wav", aiff for ".aif" and
        ".aiff", flac for ".flac", mpegAudio for ".mp3"; unknown for any other. */
    static Kind promisedBy (const juce::File& file);

    /** What the content is, for a sentence: "a WAV file", "MPEG audio", "an MP4 file"… */
    static juce::String describe (Kind kind);

    /** The format an extension promises, as users name it: "WAV", "AIFF", "FLAC", "MP3". */
    static juce::String formatName (Kind kind);

    /** Why a file whose content is `found` is refused under a name that promises
        `promised`: "content is an MP4 file, not MP3 as its extension says". */
    static juce::String mismatch (Kind found, Kind promised);
};
