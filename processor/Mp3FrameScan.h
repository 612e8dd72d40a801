#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** How much of an MP3 file decodes, found from its frame headers alone.

    An MP3 file states no reliable length: the framework's reader takes it from an optional
    tag frame or estimates it from the file size, and when the frames run out early it
    decodes the incomplete last frame from whatever its buffer held and then delivers a
    block of silence. A cut file would so be measured with made-up audio at its end.

    The scan walks the frames as the framework's decoder meets them (an ID3v2 tag skipped,
    the first frame found within 32 KiB, a leading tag frame that carries no audio, the
    first frame's reservoir rule, the frame sizes and the frames each decodes to) and finds
    the complete audio frames. Given only those bytes, the decoder delivers exactly
    `decodedFrames`. Where the frames stop before the end of the file and valid frames
    follow later, the file is damaged: the scan records where. */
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
        MPEG audio the framework can decode, including free-format streams. */
    static Mp3FrameScan of (juce::InputStream& stream);

    /** The framework decoder's reach for the first frame: it finds one this far past the
        end of an ID3v2 tag or gives up. */
    static constexpr int firstFrameSearchBytes = 32768;
};
