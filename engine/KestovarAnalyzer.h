#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "LoudnessTracker.h"
#include "RequestCounter.h"
#include "TruePeakTracker.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The measurement engine of one signal path: loudness, peaks, stereo, DC, mono fold-down
    and delivery statistics of the blocks pushed into it.

    An owner sets the configuration members, calls prepare(), and feeds blocks to
    pushBlock() from one thread (the audio thread for live input and audition, an analysis
    thread otherwise). Other threads read the published members without locks, under the
    validity rule: meter values count only while metersAreValid(), the session window
    only while sessionWindowIsValid(), the pass window only while passWindowIsValid();
    otherwise a reader shows the idle values.

    pushBlock() allocates nothing, takes no lock and never waits: all working storage is
    sized by prepare() and longer blocks are processed in chunks of the prepared size. */
class KestovarAnalyzer
{
public:
    KestovarAnalyzer();
    ~KestovarAnalyzer();

    KestovarAnalyzer (const KestovarAnalyzer&) = delete;
    KestovarAnalyzer& operator= (const KestovarAnalyzer&) = delete;

    enum class MonoFoldScope { session = 0, pass = 1 };

    //==============================================================================
    // Configuration, written by the owner before prepare() / applyMonoFoldConfiguration().
    bool truePeakEnabled = false;
    bool truePeakDirect = false;
    bool finiteSignal = false;
    double sustainedDcWindowSeconds = 0.0;
    bool dcEventsEnabled = false;
    float dcEventStartLevel = 0.0f;
    float dcEventContinueLevel = 0.0f;
    double dcEventEndSeconds = 0.0;
    bool monoFoldEnabled = false;
    bool sessionMonoFoldEnabled = true;
    bool passMonoFoldEnabled = false;
    double monoFoldWindowSeconds = 0.05;
    double monoFoldHopSeconds = 0.01;

    /** The host's play-head for the next block; written by the feeding thread before each
        pushBlock() of the live analyzer, false and 0 everywhere else. */
    struct HostTransport
    {
        bool positionAvailable = false;
        bool isPlaying = false;
        bool timeInSamplesValid = false;
        std::int64_t timeInSamples = 0;
    };
    HostTransport hostTransport;

    /** Set by the block pipeline while the host renders offline (histories record nothing). */
    std::atomic<bool> offlineRender { false };
    /** Copy of hostTransport.positionAvailable for readers on other threads. */
    std::atomic<bool> hostPositionAvailable { false };

    //==============================================================================
    /** Owner thread, while no pushBlock() runs: sizes and clears everything for a rate and
        maximum block size, then requests a session and a full reset. Allocates. */
    void prepare (double newSampleRate, int newMaxBlockSize);

    /** Owner thread, while no pushBlock() runs: applies the mono-fold configuration. */
    void applyMonoFoldConfiguration();

    /** Any thread: makes the meter values idle at once and asks the feeding thread to
        clear the rest before its next block. */
    void reset() noexcept;

    /** Feeding thread: applies the session, pass and full resets requested since the last
        call. pushBlock() calls it first. */
    void consumePendingResetOnAudioThread() noexcept;

    /** Feeding thread: measures a block of any length and channel count (the first two
        channels are measured, one channel counts as both). Ignored before prepare(). */
    void pushBlock (const juce::AudioBuffer<float>& block) noexcept;

    /** Feeding thread, after the last block of a finite signal: flushes what is still in
        flight and closes the windows. Returns false when the analyzer does not measure a
        finite signal or the flush failed. */
    bool endFiniteSignal() noexcept;

    /** Any reader (one at a time): gated integrated loudness in LUFS, −144 while the meter
        values are not valid or nothing passes the gates. */
    float getIntegratedLufs() const noexcept;

    //==============================================================================
    // Validity rule.
    bool metersAreValid() const noexcept { return fullResets.isSettled(); }
    bool sessionWindowIsValid() const noexcept { return sessionResets.isSettled(); }
    bool passWindowIsValid() const noexcept { return sessionResets.isSettled() && passResets.isSettled(); }

    //==============================================================================
    // Published state.
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_acquire); }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    std::uint64_t getTotalSamples() const noexcept { return totalSamples.load (std::memory_order_acquire); }
    std::uint64_t getPassCount() const noexcept { return passCount.load (std::memory_order_acquire); }
    bool wasFiniteSignalFlushed() const noexcept { return finiteSignalFlushed; }
    bool isPrepared() const noexcept { return prepared; }

    /** Feeding thread: the largest true-peak result (linear) of the last pushBlock() and its
        stream position, for owners that follow the maximum themselves; valid false when the
        block had none. */
    bool getLastBlockTruePeak (double& linearPeak, double& position) const noexcept
    {
        linearPeak = blockTruePeak.value;
        position = blockTruePeak.position;
        return blockTruePeak.valid;
    }

    kestovar::dsp::LoudnessTracker loudness;

    /** True peak of the measured channels; `truePeakTracker.heldPeak` is the held true peak
        (linear, a meter value). */
    using TruePeakTracker = kestovar::TruePeakTracker;
    TruePeakTracker truePeakTracker;

    std::atomic<float> heldSamplePeakL { 0.0f }, heldSamplePeakR { 0.0f };
    std::atomic<float> crestFactorDb { -144.0f };
    std::atomic<float> truePeakMax3sDb { -144.0f }, truePeakMax400msDb { -144.0f };
    std::atomic<float> stereoLR { 0.0f }, stereoLL { 0.0f }, stereoRR { 0.0f };
    std::atomic<double> dcMeanL { 0.0 }, dcMeanR { 0.0 };
    std::atomic<std::int64_t> sustainedDcWarmupSamples { 0 };
    std::atomic<double> sustainedDcPersistenceSeconds { 0.0 };

    /** Reset pairs (session, pass, full), exposed for readers that compare the counters. */
    const kestovar::RequestCounter& sessionResetCounter() const noexcept { return sessionResets; }
    const kestovar::RequestCounter& passResetCounter() const noexcept { return passResets; }
    const kestovar::RequestCounter& fullResetCounter() const noexcept { return fullResets; }

private:
    void clearPublishedMeterValues() noexcept;
    void applySessionReset() noexcept;
    void applyPassReset() noexcept;
    void applyFullReset() noexcept;
    void followTransport (int numFrames) noexcept;
    void restartPass() noexcept;

    void measureTruePeak (int channels, int length) noexcept;
    void sanitiseChunk (const juce::AudioBuffer<float>& block, int channels, int start, int length) noexcept;
    void measureChunk (const juce::AudioBuffer<float>& block, int start, int length) noexcept;
    void finishBlock (int numFrames) noexcept;

    std::atomic<double> sampleRate { 44100.0 };
    int maxBlockSize = 0;
    bool prepared = false;

    juce::AudioBuffer<float> chunkBuffer;
    juce::AudioBuffer<float> emptyFlushBlock { 2, 0 };
    std::vector<double> truePeakValues, truePeakPositions;
    std::vector<std::uint8_t> clipFlags;
    int chunkChannels = 0;

    /** Largest |x| of each measured channel over the chunks of the current block. */
    std::array<float, 2> blockSamplePeak {};

    std::atomic<std::uint64_t> totalSamples { 0 };
    std::int64_t truePeakClock = 0;

    /** What the true-peak stage (chunk stage 3) collected, for the later stages of the same
        chunk (true-peak slots, lost-sample handling, over runs) and the block end.

        Per chunk, `truePeakChunk` holds:
        - `consumed`: result pairs taken (c). Each stands for one input sample, 47 samples
          late; the over-run stage advances `truePeakClock` by it after the chunk, and the
          `count` valid results take the clock positions `truePeakClock` + c − k onwards.
        - `count`: valid results (k, a primed side). Their linear values are
          truePeakValues[0 .. count) and their stream positions, in samples,
          truePeakPositions[0 .. count), in stream order.
        - `peak`, `position`, `peakDbtp`: the largest of them (the first wins ties), its
          position and its level, max(20 log10(peak), −144); 0, 0, −144 when count is 0.
          `TruePeakTracker::heldPeak` has already been updated from them.
        - `lostSamples`: > 0 when the asynchronous evaluation overflowed and this chunk
          resolved it: that many submitted samples were never measured (count is 0 then).
          The lost-sample stage ends an active over run, clears the true-peak slots, marks
          both windows incomplete with that many unmeasured samples and advances
          `truePeakClock` by it. Positions after it stay on the same stream clock.
        Positions count samples since the tracker's last reset (which comes with every full
        reset), zero context included for finite signals.

        `blockTruePeak` is the largest valid result over the block's chunks so far (the
        earlier one wins ties) with its position: the windows' true-peak maximum at block end. */
    struct TruePeakChunkResults
    {
        int consumed = 0;
        int count = 0;
        std::int64_t lostSamples = 0;
        double peak = 0.0;
        double position = 0.0;
        float peakDbtp = -144.0f;
    };
    TruePeakChunkResults truePeakChunk;

    struct BlockTruePeak
    {
        bool valid = false;
        double value = 0.0;
        double position = 0.0;
    };
    BlockTruePeak blockTruePeak;

    kestovar::RequestCounter sessionResets, passResets, fullResets;

    bool hostWasPlaying = false;
    std::int64_t expectedHostTime = 0;
    bool expectedHostTimeValid = false;
    std::atomic<std::uint64_t> passCount { 0 };

    bool finiteSignalFlushed = false;
};
