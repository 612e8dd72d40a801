#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include "engine/KestovarAnalyzer.h"
#include "engine/SeqLockPublished.h"
#include "engine/SpscRing.h"
#include "processor/AuditionResampler.h"

#include <atomic>
#include <cstdint>
#include <vector>

/** The audition producer: a thread decodes the auditioned file, converts it to the device
    rate and writes stereo frames into a single-producer/single-consumer ring; the audio
    thread takes the frames of each device block from the ring (consumeBlock) and mixes
    them with the MATCH gain and the live/file crossfade.

    Commands (setFile, retargetTo, seek, play, playFrom, clear) and the device preparation
    run on the message thread. A reposition starts a new generation of the ring: the
    producer restarts at the commanded frame and the consumer skips whatever the ring still
    holds of older generations, then waits for 80 ms of the new position (or for the end of
    the file) before it delivers.

    The engine also owns the audition analyzer, which the block pipeline feeds with what is
    heard of the file; every command resets it.

    Flags written by more than one thread are atomics with last-writer-wins semantics. The
    only lock is the path lock between the commands and the producer; the audio thread never
    locks and never allocates here. */
class FilePlaybackEngine : private juce::Thread
{
public:
    FilePlaybackEngine();
    ~FilePlaybackEngine() override;

    //==============================================================================
    /** One stereo frame of the ring. */
    struct Frame
    {
        float left = 0.0f;
        float right = 0.0f;
    };

    /** Where the ring's current content came from. The producer publishes it whole when it
        restarts the ring for a reposition and again when the end becomes known. */
    struct Epoch
    {
        std::uint64_t generation = 0; ///< the reposition generation of the content
        std::int64_t startIndex = 0;  ///< write index at which the generation began
        std::int64_t endIndex = -1;   ///< write index at which the file ends, −1 while unknown
        std::int64_t startFrame = 0;  ///< file frame that corresponds to startIndex
    };

    /** The playback ring: running 64-bit frame counts (the producer owns the write count, the
        audio thread the read count) and the epoch of its content. */
    struct FilePlaybackRing
    {
        kestovar::SpscRing<Frame> frames;
        kestovar::SeqLockPublished<Epoch> epoch;
        int capacity = 0;

        std::int64_t writeIndex() const noexcept { return (std::int64_t) frames.writtenCount(); }
        std::int64_t readIndex() const noexcept { return (std::int64_t) frames.readCountValue(); }
        Epoch readEpoch() const noexcept;
    };

    //==============================================================================
    // Commands (message thread).

    /** Stops the thread and makes `file` (of `seconds` length at `fileRate`) the auditioned
        file, stopped at 0. The producer opens it at once. */
    void setFile (const juce::File& file, double seconds, double fileRate);

    /** Switches to another file without stopping the thread, starting at `startSeconds`
        (clamped to 0..seconds) and playing as soon as audio is ready when `playWhenReady`.
        The producer opens the new file once the crossfade reports silence, or after 60 ms. */
    void retargetTo (const juce::File& file, double seconds, double fileRate, double startSeconds, bool playWhenReady);

    /** Moves the position (clamped to the file); does nothing without an existing file. */
    void seek (double seconds);

    /** Starts playing; does nothing without an existing file. */
    void play();

    /** Seeks and plays; does nothing (other than resetting the analyzer) without a file. */
    void playFrom (double seconds);

    /** Forgets every play request (playing and playWhenReady) and counts a command; the
        position, the file and the thread stay. */
    void pause();

    /** Stops the thread and forgets the file. The thread is not restarted. */
    void clear();

    /** Device preparation, while no block is processed: stops the thread, sizes and empties
        the ring and the block buffers for `rate` (44100 when not positive) and `blockSize`,
        prepares the audition analyzer and restarts the thread for an existing file. */
    void prepareForDevice (double rate, int blockSize);

    //==============================================================================
    // Audio thread.

    /** The consumer rule for one device block of `numFrames`: takes the audition frames
        into blockLeft/blockRight, with the 64-sample fade where the ring ran short.
        `playingAtStart` is `playing` as the block read it; `mixIsSilent` says the processor's crossfade level is 0. `lastLeft`/`lastRight` hold
        the last frame delivered to the output and are updated. A non-negative `hostSeconds`
        (a plug-in following its host) moves the read position forward to that file time
        when the ring holds it. Returns false when the block
        is not auditioned (idle, or a block the engine cannot take); the peaks have then
        already decayed where the rule says so. */
    bool consumeBlock (int numFrames, int numOutputChannels, bool playingAtStart, bool mixIsSilent,
                       float& lastLeft, float& lastRight, double hostSeconds = -1.0) noexcept;

    /** Follows the peak holds with the block maxima of what was heard (0 while not playing):
        a maximum at or above 0.999 of the hold raises it, otherwise the hold decays by 24 dB
        per second. */
    void updatePeaks (float blockMaxLeft, float blockMaxRight, int numFrames) noexcept;

    //==============================================================================
    // State, as the commands, the producer and the audio thread leave it.

    juce::AudioFormatManager formatManager;
    juce::File file;                         ///< message thread
    double seconds = 0.0;                    ///< message thread

    std::atomic<std::uint64_t> fileGeneration { 0 };
    std::atomic<std::uint64_t> repositionGeneration { 0 };
    /** Readers outside the engine reset their peak holds when it changes. */
    std::atomic<std::uint64_t> commandSerial { 0 };
    std::atomic<std::int64_t> startFrame { 0 };
    std::atomic<bool> playWhenReady { false };
    std::atomic<bool> playing { false };
    std::atomic<bool> mixSilent { true };
    std::atomic<double> positionSeconds { 0.0 };
    std::atomic<double> fileRate { 0.0 };
    std::atomic<double> ratio { 1.0 };

    KestovarAnalyzer auditionAnalyzer;

    // Written by the device preparation while nothing else runs.
    double deviceRate = 44100.0;
    int maxBlockFrames = 512;
    int primeFrames = 4096;
    int chunkFrames = 8192;

    // Written by the producer.
    std::atomic<std::uint64_t> acknowledgedFileGeneration { 0 };
    std::atomic<std::uint64_t> restartedGeneration { 0 };

    // Written by the audio thread.
    std::atomic<bool> delivering { false };
    std::atomic<bool> endReached { false };
    std::vector<float> blockLeft, blockRight;
    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
    /** MATCH gain in force on the audio thread, dB. */
    std::atomic<float> appliedGainDb { 0.0f };

    /** MATCH gain the audio thread ramps towards, dB; written by the MATCH update. */
    std::atomic<float> matchGainDb { 0.0f };

    FilePlaybackRing ring;

    /** True while the producer thread runs (tests and diagnostics). */
    bool isProducerRunning() const { return isThreadRunning(); }

private:
    void run() override;

    void stopProducer();
    void startIfNeeded();
    void wake() noexcept { wakeEvent.signal(); }
    void setPath (const juce::String& newPath);
    void storeRates (double newSeconds, double newFileRate) noexcept;
    void resetPeaksAndAnalyzer() noexcept;
    void restartRing (std::int64_t length);
    bool fillRing (juce::AudioFormatReader& reader, bool mono);
    void decayPeaks (int numFrames) noexcept;

    juce::CriticalSection pathLock;
    juce::String path;
    juce::WaitableEvent wakeEvent;

    // Producer thread only.
    AuditionResampler resampler;
    std::vector<float> chunkLeft, chunkRight;
    std::vector<Frame> chunkStereo;

    // Audio thread only.
    std::uint64_t consumedGeneration = 0;
    bool primed = false;
    std::vector<Frame> blockFrames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlaybackEngine)
};
