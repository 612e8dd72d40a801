#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** How much of an MP3 file decodes, found from its frame headers alone.

    An MP3 file states no reliable length: the framework's reader takes it from an optional
    tag frame or estimates it from the file size, and when the frames run out early it
    decodes the incomplete last frame from whatever its buffer held and then delivers a
    block of silence. A cut file would so be measured with made-up audio at its end.

    A sync word alone proves nothing: about one position in 7400 of random data reads as a
    valid frame header (11 sync bits, then a version, layer, bit rate, sample rate and
    emphasis that are not reserved: 2^-11 x 3/4 x 3/4 x 14/16 x 3/4 x 3/4). So the stream
    is trusted only from where it locks on: a run of lockRunFrames frames whose headers
    agree (MPEG version, layer, sample rate, one channel or two), each header exactly where
    the previous frame's length puts it. A random header is followed by an agreeing one
    there with a probability of about 3e-6 (2^-11 x 1/4 x 1/4 x 1/4 for version, layer and
    rate x 5/8 for the channels x 14/16 x 3/4), so a run of three starts by chance at about
    one position in 8e14, and with every position up to the junk bound tried, random data
    locks on in about one file in 2e10. Channel counts agree rather than channel modes: an
    encoder's tag frame may say "stereo" in front of joint-stereo frames.

    A clip too short for the run locks on when its frames (at least two, agreeing) fill
    the file from its first byte after the ID3v2 tag to its end or to its ID3v1 tag.

    From the frame it locks on at, the scan walks the frames as the framework's decoder
    meets them (a leading tag frame that carries no audio, the first frame's reservoir
    rule, the frame sizes and the frames each decodes to) and finds the complete audio
    frames. Given only those bytes, the decoder delivers exactly `decodedFrames`. Where the
    frames stop before the end of the file and valid frames follow later, the file is
    damaged: the scan records where. */
struct Mp3FrameScan
{
    /** Decoded frames (samples per channel) of every complete audio frame in the file. */
    std::int64_t decodedFrames = 0;
    /** Where the first audio frame begins, after any ID3v2 tag and tag frame. */
    std::int64_t firstAudioByte = 0;
    /** Where the last complete frame before any damage ends: the audio frames a decoder
        may be given lie between firstAudioByte and here. */
    std::int64_t readableEnd = 0;
    /** The decoded frame where damage begins; -1 for an undamaged file. */
    std::int64_t damagedAtFrame = -1;

    bool hasAudio() const noexcept { return decodedFrames > 0; }
    bool isDamaged() const noexcept { return damagedAtFrame >= 0; }

    /** Scans the stream from its start. An empty scan (no audio) for anything that is not
        MPEG audio the framework can decode, including free-format streams, and for a
        stream that does not lock on. */
    static Mp3FrameScan of (juce::InputStream& stream);

    /** Where the stream locks on (the byte its first trusted frame begins at), or -1 when
        it does not: no MPEG audio there. */
    static std::int64_t lockOn (juce::InputStream& stream);

    /** Where the bytes after an ID3v2 tag at the start of the stream begin, read as the
        framework's reader reads the tag; 0 without one. */
    static std::int64_t afterId3Tag (juce::InputStream& stream);

    /** Agreeing frames that lock a stream on. */
    static constexpr int lockRunFrames = 3;
    /** The fewest frames of a clip that locks on by filling the file: one frame alone
        agrees with nothing. */
    static constexpr int shortestClipFrames = 2;
    /** The leading junk, after any ID3v2 tag, before the first frame: the framework's
        decoder, which playback opens the file with, finds a first frame this far into the
        data and no further. */
    static constexpr int maximumLeadingJunkBytes = 32765;
};
