/*
 * Decodes FLAC one block at a time and turns damage in the audio frames into a failed read. open()
 * builds the reader, and readMetadata() starts the decoder and fills in the format, counting the
 * frames when the stream gives no length. readSamples() then asks decodeBlockHolding() for the
 * block with the wanted sample and copies from it. The library reports through the callbacks,
 * which write into the reader's fields, so the decoding steps clear blockWritten before they call
 * the decoder and check it with decoderError afterwards.
 */
#include "FlacFileReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
    constexpr const char* formatNameOfFlac = "FLAC file";
    /** process_single() handles one metadata block or one frame; after the metadata a few
        calls without a frame mean the decoder is searching through data it cannot use. */
    constexpr int callsWithoutAFrameAllowed = 4;
}

struct FlacFileReader::Decoder
{
    FLAC__StreamDecoder* const decoder = FLAC__stream_decoder_new();
    ~Decoder() { if (decoder != nullptr) FLAC__stream_decoder_delete (decoder); }
};

/** The decoder's callbacks, with the reader as their client data. */
struct FlacFileReader::Callbacks
{
    static FlacFileReader& readerOf (void* clientData) { return *static_cast<FlacFileReader*> (clientData); }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* clientData)
    {
        const int wanted = (int) std::min<size_t> (*bytes, INT_MAX);
        const int got = readerOf (clientData).input->read (buffer, wanted);
        *bytes = (size_t) std::max (got, 0);
        // A failed read counts as the end of the stream too, so it shows later as frames that
        // never arrive.
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* clientData)
    {
        return readerOf (clientData).input->setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                             : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* clientData)
    {
        const auto position = readerOf (clientData).input->getPosition();
        if (position < 0)
            return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
        *offset = (FLAC__uint64) position;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* streamLength, void* clientData)
    {
        const auto total = readerOf (clientData).input->getTotalLength();
        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        *streamLength = (FLAC__uint64) total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool endOfStream (const FLAC__StreamDecoder*, void* clientData)
    {
        return readerOf (clientData).input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* clientData)
    {
        auto& r = readerOf (clientData);
        const int frames = (int) frame->header.blocksize;
        if (r.counting)
        {
            r.countedFrames += frames;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }

        // A frame whose layout differs from the stream information is damage, not audio.
        if (frame->header.channels != r.numChannels || frame->header.bits_per_sample != r.bitsPerSample)
        {
            r.decoderError = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        // Samples sit at the top of a 32-bit integer, as every framework reader delivers
        // them; the shift is done unsigned so that negative samples shift as bits.
        const auto shift = 32 - r.bitsPerSample;
        // The shift is 16 for 16-bit audio, so a sample of -1 becomes 0xFFFF0000. block has one
        // vector per channel of the stream information, which the check above has matched to this
        // frame.
        for (size_t ch = 0; ch < r.block.size(); ++ch)
        {
            auto& destination = r.block[ch];
            // Vectors only grow here, so blockLength, not their size, says how many frames are
            // valid.
            if ((int) destination.size() < frames)
                destination.resize ((size_t) frames);
            for (int i = 0; i < frames; ++i)
                destination[(size_t) i] = (int) ((std::uint32_t) buffer[ch][i] << shift);
        }
        // The library converts frame numbers to sample numbers before this call, so the field
        // holds a sample position for fixed block sizes too.
        r.writtenFirstSample = (std::int64_t) frame->header.number.sample_number;
        r.blockWritten = true;
        r.blockLength = frames;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* clientData)
    {
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto& r = readerOf (clientData);
        const auto& info = block->data.stream_info;
        r.sampleRate = info.sample_rate;
        r.bitsPerSample = info.bits_per_sample;
        r.numChannels = info.channels;
        r.lengthInSamples = (juce::int64) info.total_samples;
        r.usesFloatingPointData = false;
        r.block.assign (info.channels, std::vector<int> ((size_t) std::max (1u, info.max_blocksize)));
        r.streamInfoSeen = true;
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* clientData)
    {
        // The flag stays set until the reader clears it; the decoder itself can carry on after an
        // error and still deliver frames.
        readerOf (clientData).decoderError = true;
    }
};

//==============================================================================
FlacFileReader::FlacFileReader (juce::InputStream* source)
    : juce::AudioFormatReader (source, formatNameOfFlac), decoderHandle (std::make_unique<Decoder>())
{
}

FlacFileReader::~FlacFileReader() = default;

std::unique_ptr<FlacFileReader> FlacFileReader::open (juce::InputStream* source)
{
    if (source == nullptr)
        return nullptr;
    std::unique_ptr<FlacFileReader> reader (new FlacFileReader (source));
    if (! reader->readMetadata())
        return nullptr;
    return reader;
}

bool FlacFileReader::readMetadata()
{
    auto* decoder = decoderHandle->decoder;
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder, Callbacks::read, Callbacks::seek, Callbacks::tell, Callbacks::length,
                                             Callbacks::endOfStream, Callbacks::write, Callbacks::metadata, Callbacks::error,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;

    // A stream that ends inside its metadata is a file cut inside its header.
    FLAC__stream_decoder_process_until_end_of_metadata (decoder);
    // The state tells whether the decoder got past the metadata and stands ready for a frame, so
    // the return value of the call above is not needed.
    const auto state = FLAC__stream_decoder_get_state (decoder);
    if (! streamInfoSeen || (state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC && state != FLAC__STREAM_DECODER_READ_FRAME)
        || sampleRate <= 0.0 || numChannels == 0 || bitsPerSample < 4 || bitsPerSample > 32)
        return false;

    // A damaged tag or picture block does not touch the audio: only the frames decide.
    decoderError = false;

    if (lengthInSamples == 0)
        return countFramesToTheEnd();
    return true;
}

bool FlacFileReader::countFramesToTheEnd()
{
    auto* decoder = decoderHandle->decoder;
    // A stream written without knowing its length declares 0: the length is what decodes,
    // and a stream that cannot be decoded to its end has no length to trust.
    counting = true;
    countedFrames = 0;
    FLAC__stream_decoder_process_until_end_of_stream (decoder);
    counting = false;
    // One error or an early stop discards the whole count, since a partial count would pass as the
    // file's length.
    if (decoderError || countedFrames <= 0 || FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
        return false;

    // The reset rewinds the stream and makes the decoder read the metadata again. That runs the
    // metadata callback, which puts the declared 0 back into lengthInSamples, so the count is
    // stored only afterwards.
    if (! FLAC__stream_decoder_reset (decoder))
        return false;
    FLAC__stream_decoder_process_until_end_of_metadata (decoder);
    decoderError = false;
    lengthInSamples = countedFrames;
    return true;
}

//==============================================================================
bool FlacFileReader::decodeNextBlock()
{
    auto* decoder = decoderHandle->decoder;
    // Taken before decoding, because the write callback replaces blockLength. It is 0 for a fresh
    // reader, so the first frame must start at sample 0.
    const auto expectedStart = blockStart + blockLength;
    blockWritten = false;
    for (int call = 0; call < callsWithoutAFrameAllowed && ! blockWritten; ++call)
    {
        if (! FLAC__stream_decoder_process_single (decoder) || decoderError
            || FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
    }
    // A frame delivered along with an error is refused. blockLength may then belong to a newer
    // frame than blockStart, so the block fields must not be used after a failure; readSamples()
    // sees to that by setting failed.
    if (! blockWritten || decoderError)
        return false;

    blockStart = writtenFirstSample;
    // Frames follow each other sample for sample; a gap means frames were lost.
    return blockStart == expectedStart;
}

bool FlacFileReader::decodeBlockHolding (std::int64_t sample)
{
    // If the block covers samples 4096 to 8191, 5000 is already there, 8192 decodes as the next
    // block, and 20000 needs the seek below. A fresh reader has an empty block at 0, so reading
    // from the start needs no seek either.
    const auto contains = [this, sample] { return sample >= blockStart && sample < blockStart + blockLength; };
    if (contains())
        return true;

    if (sample == blockStart + blockLength)
        return decodeNextBlock() && contains();

    // The seek calls the write callback itself, possibly with a partial block starting at the
    // target, so no separate decoding call follows. There is no sequence check, as a jump has no
    // expected start.
    blockWritten = false;
    if (! FLAC__stream_decoder_seek_absolute (decoderHandle->decoder, (FLAC__uint64) sample) || decoderError || ! blockWritten)
        return false;
    blockStart = writtenFirstSample;
    return contains();
}

bool FlacFileReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                  juce::int64 startSampleInFile, int numSamples)
{
    // This cuts numSamples to what the file still has: with 1000 samples in the file, a read of
    // 300 from 900 decodes 100 and returns true with silence after them.
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                       lengthInSamples);

    const auto clearFrom = [&] (int offset, int count)
    {
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destSamples[ch] != nullptr)
                std::memset (destSamples[ch] + offset, 0, sizeof (int) * (size_t) count);
    };

    while (numSamples > 0)
    {
        // Once failed is set the decoder is not called again. Blocks already copied in this read
        // stay; only the rest is cleared.
        if (failed || ! decodeBlockHolding (startSampleInFile))
        {
            failed = true;
            clearFrom (startOffsetInDestBuffer, numSamples);
            return false;
        }

        const auto offsetInBlock = (int) (startSampleInFile - blockStart);
        // A read may cross blocks: 1024 samples from 3584 take 512 from a block ending before 4096
        // and the rest from the next.
        const int count = std::min (numSamples, blockLength - offsetInBlock);
        const int channels = std::min (numDestChannels, (int) block.size());
        for (int ch = 0; ch < channels; ++ch)
            if (destSamples[ch] != nullptr)
                std::memcpy (destSamples[ch] + startOffsetInDestBuffer, block[(size_t) ch].data() + offsetInBlock,
                             sizeof (int) * (size_t) count);

        startOffsetInDestBuffer += count;
        startSampleInFile += count;
        numSamples -= count;
    }
    return true;
}
