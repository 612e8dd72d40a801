#include "AuditionTestSupport.h"

#include "support/processor/ProcessorHarness.h"

#include <thread>

namespace quillfen::test
{

TempAudioFile::TempAudioFile (const juce::AudioBuffer<float>& content, double sampleRate, int bitsPerSample)
    : file (juce::File::createTempFile (".wav")), rate (sampleRate), frames (content.getNumSamples())
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    // The writer is destroyed when the constructor ends, which completes the WAV header and closes
    // the file before anyone reads it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) content.getNumChannels(), bitsPerSample, {}, 0));
    if (writer != nullptr)
    {
        stream.release(); // the writer owns the stream now
        writer->writeFromAudioSampleBuffer (content, 0, content.getNumSamples());
    }
}

TempAudioFile::~TempAudioFile() { file.deleteFile(); }

bool ringReady (FilePlaybackEngine& engine, int frames)
{
    const auto epoch = engine.ring.readEpoch();
    // Until the generations match, the producer has not taken up the latest reposition and the
    // ring's frames belong to an old place.
    if (epoch.generation != engine.repositionGeneration.load())
        return false;
    // With the end known no further frames will come, so waiting for a full count could last
    // forever.
    if (epoch.endIndex != -1)
        return true;
    // Stale frames before the epoch's start do not count: with read index 100, start 400 and write
    // index 900, 500 frames are ready, not 800.
    const auto from = std::max (engine.ring.readIndex(), epoch.startIndex);
    return engine.ring.writeIndex() - from >= frames;
}

bool waitForRing (FilePlaybackEngine& engine, int frames, const std::function<void()>& pump)
{
    return waitUntil ([&]
    {
        if (ringReady (engine, frames))
            return true;
        if (pump)
            pump();
        return false;
    }, std::chrono::seconds (2));
}

juce::AudioBuffer<float> ConsumerDriver::run (int blocks, std::vector<bool>* deliveredBlocks)
{
    juce::AudioBuffer<float> out (2, blocks * blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        // Read once, so that the wait and consumeBlock() act on the same state.
        const bool isPlaying = engine.playing.load();
        if (isPlaying)
            waitForRing (engine, std::max (blockSize, engine.primeFrames), [this] { skipStaleFrames(); });
        const bool auditioned = engine.consumeBlock (blockSize, 2, isPlaying, ! isPlaying, lastLeft, lastRight);
        if (auditioned)
        {
            out.copyFrom (0, b * blockSize, engine.blockLeft.data(), blockSize);
            out.copyFrom (1, b * blockSize, engine.blockRight.data(), blockSize);
        }
        else
        {
            out.clear (b * blockSize, blockSize);
        }
        if (deliveredBlocks != nullptr)
            deliveredBlocks->push_back (engine.delivering.load());
    }
    return out;
}

void ConsumerDriver::skipStaleFrames()
{
    // An idle block: it skips what the ring holds of older positions and takes nothing.
    float left = lastLeft, right = lastRight;
    // Works on copies, so the last samples the driver remembers stay unchanged.
    engine.consumeBlock (blockSize, 2, false, true, left, right);
}

juce::AudioBuffer<float> ConsumerDriver::playToEnd (int maxBlocks)
{
    std::vector<bool> delivered;
    juce::AudioBuffer<float> all (2, maxBlocks * blockSize);
    int blocks = 0;
    for (; blocks < maxBlocks && ! engine.endReached.load(); ++blocks)
    {
        auto one = run (1, &delivered);
        all.copyFrom (0, blocks * blockSize, one, 0, 0, blockSize);
        all.copyFrom (1, blocks * blockSize, one, 1, 0, blockSize);
    }
    // Drops the leading blocks in which nothing was delivered. With 10 blocks run and 2 of them
    // dropped, 8 whole blocks remain; if none was delivered the result is empty.
    int first = 0;
    while (first < (int) delivered.size() && ! delivered[(size_t) first])
        ++first;
    const int length = std::max (0, blocks - first) * blockSize;
    juce::AudioBuffer<float> result (2, length);
    for (int ch = 0; ch < 2; ++ch)
        result.copyFrom (ch, 0, all, ch, first * blockSize, length);
    return result;
}

// A start at or past the end gives 0, without asking for a negative length.
float peakFrom (const juce::AudioBuffer<float>& b, int start)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        if (start < b.getNumSamples())
            peak = std::max (peak, b.getMagnitude (ch, start, b.getNumSamples() - start));
    return peak;
}

} // namespace quillfen::test
