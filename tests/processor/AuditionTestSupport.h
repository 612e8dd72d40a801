#pragma once

#include "processor/FilePlaybackEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace quillfen::test
{

/** An audio file in the temporary folder, written from a buffer and deleted with the object.
    32 bits store IEEE floats, so the file holds the buffer's samples exactly. */
struct TempAudioFile
{
    TempAudioFile (const juce::AudioBuffer<float>& content, double sampleRate, int bitsPerSample = 32);
    ~TempAudioFile();

    TempAudioFile (const TempAudioFile&) = delete;
    TempAudioFile& operator= (const TempAudioFile&) = delete;

    double seconds() const { return (double) frames / rate; }

    juce::File file;
    double rate;
    int frames;
};

/** The engine's ring holds `frames` frames of the current position after the read index, or
    the end of the file is known. */
bool ringReady (FilePlaybackEngine& engine, int frames);

/** Waits until ringReady(), calling `pump` (when given) between checks: a ring still full of
    an older position makes room only as the audio thread runs. Returns whether it became
    ready within two seconds. */
bool waitForRing (FilePlaybackEngine& engine, int frames, const std::function<void()>& pump = {});

/** Runs the consumer as the audio thread would, one block at a time, waiting for the
    producer before each block so that the ring never runs dry. */
struct ConsumerDriver
{
    explicit ConsumerDriver (FilePlaybackEngine& engineToDrive, int blockFrames = 512) : engine (engineToDrive), blockSize (blockFrames) {}

    /** Runs `blocks` blocks; returns their frames and marks in `deliveredBlocks` which ones
        took frames from the ring. */
    juce::AudioBuffer<float> run (int blocks, std::vector<bool>* deliveredBlocks = nullptr);

    /** Runs blocks until the engine reports the end or `maxBlocks` passed; returns the frames
        from the first block that took frames from the ring. */
    juce::AudioBuffer<float> playToEnd (int maxBlocks);

    /** Runs one idle block: the ring drops what it holds of older positions. */
    void skipStaleFrames();

    FilePlaybackEngine& engine;
    int blockSize;
    float lastLeft = 0.0f, lastRight = 0.0f;
};

/** Largest |x| over every channel of `b` from frame `start` on. */
float peakFrom (const juce::AudioBuffer<float>& b, int start = 0);

} // namespace quillfen::test
