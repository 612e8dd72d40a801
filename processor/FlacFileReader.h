#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <vector>

/** A FLAC reader that reports a damaged stream instead of hiding it.

    The framework's FLAC reader ignores the decoder's errors and fills whatever it cannot
    decode with silence, so a truncated or corrupted file reads as a complete one. This
    reader decodes with the same library and the same sample layout (samples shifted to the
    top of 32-bit integers), but read() returns false, with the frames it could not deliver
    cleared, as soon as the decoder reports an error (lost sync, a bad frame header, a
    frame CRC mismatch, an unparseable stream), a frame arrives out of sequence, or the
    stream ends before the length its header declares. A failure is final: every later
    read fails as well.

    The format name is "FLAC file", as the framework's. */
class FlacFileReader : public juce::AudioFormatReader
{
public:
    /** Reads the stream's metadata. Returns null, deleting `source`, when the stream is not
        FLAC, ends inside its metadata, has missing or unusable stream information, or does
        not declare its length and cannot be decoded to its end. Otherwise the reader owns
        `source`. */
    static std::unique_ptr<FlacFileReader> open (juce::InputStream* source);

    ~FlacFileReader() override;

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** True once the decoder has failed; every read from then on returns false. */
    bool hasFailed() const noexcept { return failed; }

private:
    explicit FlacFileReader (juce::InputStream* source);

    bool readMetadata();
    bool countFramesToTheEnd();
    /** Makes the decoded block start at or before `sample` and end after it; false when the
        decoder cannot deliver that sample. */
    bool decodeBlockHolding (std::int64_t sample);
    bool decodeNextBlock();

    struct Callbacks;
    /** The library's decoder, created and deleted with the reader. */
    struct Decoder;

    std::unique_ptr<Decoder> decoderHandle;
    bool streamInfoSeen = false;
    bool decoderError = false;
    bool failed = false;
    bool counting = false;
    std::int64_t countedFrames = 0;

    /** The last decoded block: `blockLength` frames from `blockStart`, one vector a channel. */
    std::vector<std::vector<int>> block;
    std::int64_t blockStart = 0;
    int blockLength = 0;
    bool blockWritten = false;
    std::int64_t writtenFirstSample = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlacFileReader)
};
