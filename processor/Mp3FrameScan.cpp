#include "Mp3FrameScan.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace
{
    /** One MPEG audio frame header, read as the framework's decoder reads it. */
    struct FrameHeader
    {
        bool valid = false;
        int layer = 0;
        int version = 0;        // the header's two version bits; 1 is reserved
        int rateIndex = 0;
        bool mono = false;
        bool lowSamplingFrequency = false; // MPEG-2 and MPEG-2.5
        bool crcFollows = false;
        int bytes = 0;          // the whole frame, header included
        int decodedFrames = 0;  // samples per channel the frame decodes to

        static constexpr int reservedVersion = 1;

        /** Frames of one stream: the decoder keeps the first frame's rate and channels. */
        bool agreesWith (const FrameHeader& other) const noexcept
        {
            return valid && other.valid && layer == other.layer && version == other.version && rateIndex == other.rateIndex
                && mono == other.mono;
        }

        static FrameHeader parse (std::uint32_t word, int requiredLayer) noexcept
        {
            FrameHeader h;
            const int layer = 4 - (int) ((word >> 17) & 3);
            const int bitrateIndex = (int) ((word >> 12) & 15);
            const int rateIndex = (int) ((word >> 10) & 3);
            if ((word & 0xffe00000u) != 0xffe00000u || layer == 4 || (requiredLayer > 0 && layer != requiredLayer)
                || bitrateIndex == 15 || rateIndex == 3 || (word & 3) == 2)
                return h;
            // Free format (index 0) states no frame size; the framework's decoder refuses it.
            if (bitrateIndex == 0)
                return h;

            const bool mpeg25 = (word & (1u << 20)) == 0;
            const int lsf = mpeg25 ? 1 : ((word & (1u << 19)) != 0 ? 0 : 1);
            static constexpr std::array<int, 9> frequencies { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };
            const int frequency = frequencies[(size_t) (rateIndex + (mpeg25 ? 6 : lsf * 3))];
            // Bit rates in kbit/s by [lsf][layer - 1][index].
            static constexpr int kbps[2][3][16] = {
                { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
                  { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
                  { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
                { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
                  { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
                  { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } }
            };
            const int rate = kbps[lsf][layer - 1][bitrateIndex];
            const int padding = (int) ((word >> 9) & 1);

            h.layer = layer;
            h.version = (int) ((word >> 19) & 3);
            h.rateIndex = rateIndex;
            h.mono = ((word >> 6) & 3) == 3;
            h.lowSamplingFrequency = lsf != 0;
            h.crcFollows = ((word >> 16) & 1) == 0;
            switch (layer)
            {
                case 1:  h.bytes = (rate * 12000 / frequency + padding) * 4; h.decodedFrames = 384; break;
                case 2:  h.bytes = rate * 144000 / frequency + padding;       h.decodedFrames = 1152; break;
                default: h.bytes = rate * 144000 / (frequency << lsf) + padding; h.decodedFrames = lsf != 0 ? 576 : 1152; break;
            }
            h.valid = h.bytes > 4;
            return h;
        }
    };

    /** Random access to the scanned stream. */
    struct Bytes
    {
        juce::InputStream& stream;
        std::int64_t total;

        bool read (std::int64_t position, void* destination, int count)
        {
            return position >= 0 && position + count <= total && stream.setPosition (position) && stream.read (destination, count) == count;
        }

        FrameHeader headerAt (std::int64_t position, int requiredLayer)
        {
            std::uint8_t b[4];
            if (! read (position, b, 4))
                return {};
            return FrameHeader::parse ((std::uint32_t) b[0] << 24 | (std::uint32_t) b[1] << 16 | (std::uint32_t) b[2] << 8 | b[3],
                                       requiredLayer);
        }

        /** A frame at `position` that is followed by another: a resumption of the stream,
            not a chance sync pattern in other data. */
        bool framesResumeAt (std::int64_t position, int layer)
        {
            const auto first = headerAt (position, layer);
            return first.valid && headerAt (position + first.bytes, layer).valid;
        }

        /** The end of the file, or an ID3v1 tag that ends it. */
        bool endsTheFileAt (std::int64_t position)
        {
            constexpr int id3v1Bytes = 128;
            char tag[3];
            return position == total
                || (position + id3v1Bytes == total && read (position, tag, 3) && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G');
        }

        /** True when the stream locks on at `position`: lockRunFrames agreeing headers,
            each where the previous frame ends (the last frame may be cut), or, for a clip
            that starts right at `streamStart`, at least shortestClipFrames agreeing frames
            that fill the file. */
        bool locksOnAt (std::int64_t position, std::int64_t streamStart)
        {
            const auto first = headerAt (position, 0);
            if (! first.valid || first.version == FrameHeader::reservedVersion)
                return false;

            int frames = 1;
            auto next = position + first.bytes;
            for (; frames < Mp3FrameScan::lockRunFrames; ++frames)
            {
                const auto h = headerAt (next, first.layer);
                if (! h.agreesWith (first))
                    break;
                next += h.bytes;
            }
            if (frames == Mp3FrameScan::lockRunFrames)
                return true;
            return position == streamStart && frames >= Mp3FrameScan::shortestClipFrames && endsTheFileAt (next);
        }
    };

    /** Where the framework's reader finds the first frame: after an ID3v2 tag, which it
        recognises by "ID3", a version byte other than 0xff and a size of four 7-bit bytes. */
    std::int64_t firstByteAfterId3Tag (Bytes& bytes)
    {
        std::uint8_t tag[10];
        if (! bytes.read (0, tag, 10) || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3' || tag[4] == 0xff
            || ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) != 0)
            return 0;
        return 10 + ((std::int64_t) tag[6] << 21 | (std::int64_t) tag[7] << 14 | (std::int64_t) tag[8] << 7 | tag[9]);
    }

    /** The first position within the junk bound where the stream locks on; -1 for none. */
    std::int64_t lockPosition (Bytes& bytes)
    {
        if (bytes.total <= 4)
            return -1;
        const auto start = firstByteAfterId3Tag (bytes);
        for (auto candidate = start; candidate <= start + Mp3FrameScan::maximumLeadingJunkBytes && candidate + 4 <= bytes.total; ++candidate)
            if (bytes.locksOnAt (candidate, start))
                return candidate;
        return -1;
    }

    /** A leading Layer III frame that carries the stream's statistics holds no audio: the
        decoder is not given it. It is known by "Xing" or "Info" after its side information,
        by side information that is all zeros (no audio bits at all), or by the encoder's
        name the statistics end with, so that one damaged byte does not make it audio. */
    bool isTagFrame (Bytes& bytes, std::int64_t position, const FrameHeader& h)
    {
        std::uint8_t head[4];
        if (h.layer != 3 || ! bytes.read (position, head, 4))
            return false;

        std::vector<char> frame ((size_t) h.bytes);
        if (bytes.read (position, frame.data(), h.bytes))
            for (const std::string_view encoder : { "LAME", "Lavc", "Lavf" })
                if (std::search (frame.begin(), frame.end(), encoder.begin(), encoder.end()) != frame.end())
                    return true;

        const bool mono = ((head[3] >> 6) & 3) == 3;
        const int sideBytes = h.lowSamplingFrequency ? (mono ? 9 : 17) : (mono ? 17 : 32);
        std::uint8_t side[32 + 4];
        if (! bytes.read (position + 4 + (h.crcFollows ? 2 : 0), side, sideBytes + 4))
            return false;
        const auto* name = side + sideBytes;
        if ((name[0] == 'X' && name[1] == 'i' && name[2] == 'n' && name[3] == 'g')
            || (name[0] == 'I' && name[1] == 'n' && name[2] == 'f' && name[3] == 'o'))
            return true;
        for (int i = 0; i < sideBytes; ++i)
            if (side[i] != 0)
                return false;
        return true;
    }

    /** The decoder cannot reach back into a reservoir before its first frame: a first
        Layer III frame whose main data begins in earlier bytes decodes to nothing. */
    bool firstFrameDecodes (Bytes& bytes, std::int64_t position, const FrameHeader& h)
    {
        if (h.layer != 3)
            return true;
        std::uint8_t side[2];
        if (! bytes.read (position + 4 + (h.crcFollows ? 2 : 0), side, 2))
            return false;
        const int mainDataBegin = h.lowSamplingFrequency ? side[0] : (side[0] << 1 | side[1] >> 7);
        return mainDataBegin == 0;
    }
}

std::int64_t Mp3FrameScan::lockOn (juce::InputStream& stream)
{
    Bytes bytes { stream, stream.getTotalLength() };
    return lockPosition (bytes);
}

std::int64_t Mp3FrameScan::afterId3Tag (juce::InputStream& stream)
{
    Bytes bytes { stream, stream.getTotalLength() };
    return firstByteAfterId3Tag (bytes);
}

Mp3FrameScan Mp3FrameScan::of (juce::InputStream& stream)
{
    Mp3FrameScan scan;
    Bytes bytes { stream, stream.getTotalLength() };
    auto position = lockPosition (bytes);
    if (position < 0)
        return scan;

    // Anything before the frame it locked on at is junk the decoder is never given.
    const auto first = bytes.headerAt (position, 0);
    const int layer = first.layer;
    if (isTagFrame (bytes, position, first))
        position += first.bytes;
    scan.firstAudioByte = scan.readableEnd = position;

    bool firstAudioFrame = true;
    while (position + 4 <= bytes.total)
    {
        const auto h = bytes.headerAt (position, layer);
        if (! h.valid)
        {
            // Not a frame: the rest is trailing data (a tag, padding) unless frames resume
            // further on, in which case the stream is damaged here.
            auto resume = position + 1;
            while (resume + 4 <= bytes.total && ! bytes.framesResumeAt (resume, layer))
                ++resume;
            if (resume + 4 > bytes.total)
                break;
            if (! scan.isDamaged())
                scan.damagedAtFrame = scan.decodedFrames;
            position = resume;
            continue;
        }

        if (position + h.bytes > bytes.total)
            break; // the last frame is incomplete: the file was cut inside it

        if (! firstAudioFrame || firstFrameDecodes (bytes, position, h))
            scan.decodedFrames += h.decodedFrames;
        firstAudioFrame = false;
        position += h.bytes;
        if (! scan.isDamaged())
            scan.readableEnd = position;
    }
    return scan;
}
