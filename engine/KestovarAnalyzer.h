#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "CrestFactorSlots.h"
#include "DeliveryEventLog.h"
#include "DeliveryWindow.h"
#include "FileHistory.h"
#include "LoudnessTracker.h"
#include "MetricHistoryBuffer.h"
#include "MonoFoldWindowAnalyzer.h"
#include "RequestCounter.h"
#include "SustainedDcFilter.h"
#include "TruePeakSlots.h"
#include "TruePeakTracker.h"
#include "WorkerPool.h"

#include <algorithm>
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

    using DeliveryWindow = kestovar::DeliveryWindow;
    using DeliverySnapshot = kestovar::DeliverySnapshot;
    using DeliveryEvent = kestovar::DeliveryEvent;
    using DeliveryEventSnapshot = kestovar::DeliveryEventSnapshot;
    using SustainedDcFilter = kestovar::dsp::SustainedDcFilter;

    static constexpr int goniometerSize = 8192;

    /** A frame is clipped when either channel reaches this fraction of full scale. */
    static constexpr float clipThreshold = 0.999f;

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
    /** Measures with the plain kernels the faster ones are checked against: the sustained-DC
        filter one sample at a time and the true-peak screen of the quartic bound alone.
        Every result is the same. Takes effect at prepare(). */
    bool referenceKernels = false;
    /** Asynchronous true peak: the workers evaluate exactly only the intervals whose value
        can change what this analyzer publishes (TruePeakTracker explains which); every
        published value is the same as with every interval evaluated. It relies on the pass
        window restarting only with the session: an owner whose host transport can restart
        the pass (a plug-in's live analyzer) leaves it off. Ignored with referenceKernels.
        Takes effect at prepare(). */
    bool truePeakScreening = false;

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

    /** Feeding thread, between blocks: with a pool that has workers, each chunk's
        independent stages (the true-peak ranges of a direct tracker, the DC measures, the
        loudness and the mono fold-down) run as tasks on its workers and the feeding thread,
        which waits for them before the stages that follow; null runs everything on the
        feeding thread. The results are the same either way. The pool must outlive its use:
        set null again before it stops. Never for the audio thread. */
    void setWorkerPool (kestovar::WorkerPool* pool) noexcept { workerPool = pool; }

    /** The most tasks a pool is handed at once for a chunk of `chunkFrames` frames with
        true-peak ranges of `screenRangeSamples`: the stages plus the ranges of both
        channels. More threads than this only wait. */
    static int parallelTasksPerChunk (int chunkFrames, int screenRangeSamples) noexcept
    {
        const int range = std::max (screenRangeSamples, 1);
        return stageTaskCount + 2 * ((std::max (chunkFrames, 1) + range - 1) / range);
    }

    /** Feeding thread, after the last block of a finite signal: flushes what is still in
        flight and closes the windows. Returns false when the analyzer does not measure a
        finite signal or the flush failed. */
    bool endFiniteSignal() noexcept;

    /** Any reader (one at a time): gated integrated loudness in LUFS, −144 while the meter
        values are not valid or nothing passes the gates. */
    float getIntegratedLufs() const noexcept;

    /** Any thread: copies the newest events (at most 256 and at most `capacity`) into `out`,
        oldest first, and says how many there are. Valid and empty while a session reset is
        pending; valid false (nothing copied) for a null `out` or a copy that could not be
        made coherent. */
    DeliveryEventSnapshot getDeliveryEventSnapshot (DeliveryEvent* out, int capacity) const noexcept;

    /** The owner's periodic thread: appends the current meter values to the six histories
        (at most one sample per 0.2 s of signal). Records nothing while the host renders
        offline or while a reset is pending. */
    void recordHistorySamples();

    /** Any thread: empties the six histories. */
    void resetHistory() noexcept;

    /** Any thread: copies the goniometer rings oldest first (goniometerSize pairs each),
        copying again while the feeding thread moves them; returns false when they kept
        moving. */
    bool copyGoniometer (float* left, float* right) const noexcept;

    /** Any thread: the correlation of the published stereo sums (1 while the meters are
        idle). */
    float getCorrelation() const noexcept;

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
        linearPeak = blockState.hasTruePeak ? blockState.truePeakLinear : 0.0;
        position = blockState.hasTruePeak ? blockState.truePeakPosition : 0.0;
        return blockState.hasTruePeak;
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

    /** The latest samples of channel 0 and channel 1; goniometerWriteIndex is the oldest. */
    std::array<std::atomic<float>, goniometerSize> goniometerL {}, goniometerR {};
    std::atomic<int> goniometerWriteIndex { 0 };

    /** Delivery windows since the last session reset and since the host pass began. */
    DeliveryWindow sessionWindow, passWindow;

    /** Meter histories, indexed by FileHistory::Series. */
    std::array<MetricHistoryBuffer, FileHistory::seriesCount> history;
    MetricHistoryBuffer& getHistory (FileHistory::Series series) noexcept { return history[FileHistory::indexOf (series)]; }
    const MetricHistoryBuffer& getHistory (FileHistory::Series series) const noexcept { return history[FileHistory::indexOf (series)]; }
    /** Mono fold-down windows of the session and of the current transport pass. Fed by
        pushBlock() on the feeding thread; their rings are read by one consumer each. */
    kestovar::dsp::MonoFoldWindowAnalyzer sessionMonoFold, passMonoFold;

    kestovar::dsp::MonoFoldWindowAnalyzer& monoFold (MonoFoldScope scope) noexcept
    {
        return scope == MonoFoldScope::session ? sessionMonoFold : passMonoFold;
    }

    /** Reset pairs (session, pass, full), exposed for readers that compare the counters. */
    const kestovar::RequestCounter& sessionResetCounter() const noexcept { return sessionResets; }
    const kestovar::RequestCounter& passResetCounter() const noexcept { return passResets; }
    const kestovar::RequestCounter& fullResetCounter() const noexcept { return fullResets; }

private:
    friend struct KestovarAnalyzerTestProbe;

    void clearPublishedMeterValues() noexcept;
    void applySessionReset() noexcept;
    void applyPassReset() noexcept;
    void applyFullReset() noexcept;
    void followTransport (int numFrames) noexcept;
    void restartPass() noexcept;
    void configureMonoFold (kestovar::dsp::MonoFoldWindowAnalyzer& analyzer, bool scopeEnabled);
    void restartMonoFold (kestovar::dsp::MonoFoldWindowAnalyzer& analyzer) noexcept;
    void pushMonoFold (const juce::AudioBuffer<float>& block, int start, int length) noexcept;

    void sanitiseChunk (const juce::AudioBuffer<float>& block, int channels, int start, int length) noexcept;
    void measureChunk (const juce::AudioBuffer<float>& block, int start, int length) noexcept;
    void measureChunkInParallel (const juce::AudioBuffer<float>& block, int start, int length) noexcept;
    static void runChunkTask (void* analyzer, int task) noexcept;
    void finishBlock (int numFrames) noexcept;

    // Chunk stages and block-end steps of the level and delivery measures.
    void beginBlock() noexcept;
    void submitTruePeakChunk (int channels, int length) noexcept;
    void collectTruePeakResults (int length) noexcept;
    void summariseChunkTruePeaks() noexcept;
    void measureFrames (const float* left, const float* right, int length) noexcept;
    void measureFramesReference (const float* left, const float* right, int length) noexcept;
    void noteSustainedDcEvent (double dcL, double dcR) noexcept;
    bool staysBelowDcEventLevels (const double* dcL, const double* dcR, int count) const noexcept;
    void countQuietDcEventSamples (int count) noexcept;
    void flagClippedFrames (const float* left, const float* right, int length) noexcept;
    void writeGoniometer (const float* left, const float* right, int length) noexcept;
    void updateCrestSlots (const float* left, const float* right, int length) noexcept;
    void updateTruePeakSlots() noexcept;
    void followClipRuns (int start, int length) noexcept;
    void handleLostTruePeakInput() noexcept;
    void publishTruePeakNeeds() noexcept;
    void followOverRuns() noexcept;
    void updateHeldSamplePeaks (int numFrames) noexcept;
    void smoothStereoSums (int numFrames) noexcept;
    void updateDeliveryWindows (int numFrames) noexcept;
    void clearRunStates() noexcept;
    void clearTruePeakSlots() noexcept;

    std::atomic<double> sampleRate { 44100.0 };
    int maxBlockSize = 0;
    bool prepared = false;

    juce::AudioBuffer<float> chunkBuffer;
    juce::AudioBuffer<float> emptyFlushBlock { 2, 0 };
    std::vector<double> truePeakValues, truePeakPositions;
    std::vector<std::uint8_t> clipFlags;
    std::vector<double> sustainedDcLeft, sustainedDcRight;
    bool useReferenceKernels = false;
    bool screenTruePeakWorkers = false;

    /** The chunk the parallel stages work on: tasks 0..2 are the DC measures, the loudness
        and the mono fold-down, the rest the true-peak ranges. */
    struct ChunkTasks
    {
        const juce::AudioBuffer<float>* block = nullptr;
        const float* measured[2] {};
        int channels = 0, start = 0, length = 0;
    };
    static constexpr int stageTaskCount = 3;
    /** Samples of sustained-DC bookkeeping taken at once where they allow it. */
    static constexpr int dcStretchSamples = 256;
    kestovar::WorkerPool* workerPool = nullptr;
    kestovar::WorkerPool::TaskGroup chunkTaskGroup;
    ChunkTasks chunkTasks;
    int chunkChannels = 0;

    /** Largest |x| of each measured channel over the chunks of the current block. */
    std::array<float, 2> blockSamplePeak {};

    std::atomic<std::uint64_t> totalSamples { 0 };

    //==============================================================================
    // What the true-peak stage hands to the later stages, for the current chunk. The
    // tracker's consumption fills it after each submit:
    //  - truePeakValues[0 .. collectedTruePeakCount): linear peaks of the valid result
    //    pairs, in stream order;
    //  - truePeakPositions[same]: their positions as the tracker reports them, in samples
    //    of its stream since its last reset (zero context included for finite signals);
    //  - consumedTruePeakPairs: result pairs taken, valid or not (advances truePeakClock);
    //  - truePeakSamplesLost: input dropped by a resynchronisation in this chunk;
    //  - truePeakResynchronised: the tracker restarted its positions from 0 in this chunk.
    //    Ours keeps them continuous across an overflow, so it never sets this; the shift
    //    below keeps times on the session clock for any source that does.
    // The tracker also updates its own held peak; it never touches truePeakClock.
    int collectedTruePeakCount = 0;
    int consumedTruePeakPairs = 0;
    std::int64_t truePeakSamplesLost = 0;
    bool truePeakResynchronised = false;

    /** Session-clock position of the tracker's current stream start: positions it reports
        after a resynchronisation are shifted by it, so that true-peak times stay on the
        session clock. */
    std::int64_t truePeakPositionBase = 0;
    /** True-peak results (and lost input) since the session reset, on the session clock. */
    std::int64_t truePeakClock = 0;

    /** Test seam: when set, stands in for the tracker's consumption in each chunk. */
    void (*truePeakSourceForTesting) (KestovarAnalyzer&, void* context, int chunkLength) = nullptr;
    void* truePeakSourceContext = nullptr;

    //==============================================================================
    // Levels, stereo and DC (feeding thread; published through the atomics above).
    double dcMeanCoefficient = 0.0;
    double dcMeanStateL = 0.0, dcMeanStateR = 0.0;
    SustainedDcFilter sustainedDcFilter;
    std::int64_t sustainedDcWarmup = 0;
    kestovar::dsp::CrestFactorSlots crestSlots;
    kestovar::dsp::TruePeakSlots truePeakSlots;
    float heldPeakStateL = 0.0f, heldPeakStateR = 0.0f;
    float smoothedLR = 0.0f, smoothedLL = 0.0f, smoothedRR = 0.0f;
    int goniometerIndex = 0;

    //==============================================================================
    // Delivery runs and events.
    struct RunState
    {
        bool active = false;
        std::int64_t holdLeft = 0;
        std::int64_t startSample = 0;
        float peak = 0.0f; // over runs: linear run peak
    };

    kestovar::DeliveryEventLog eventRing;
    RunState clipRun, overRun;
    std::int64_t openClipEvent = -1, openOverEvent = -1; // event numbers, −1 none
    bool dcEventActive = false;
    std::int64_t dcEventQuietSamples = 0;

    /** Facts of the block being measured, gathered by the chunks for the block end. */
    struct BlockState
    {
        double rate = 1.0;
        std::int64_t sessionSamplesAtStart = 0;
        std::int64_t passSamplesAtStart = 0;
        std::int64_t settleSamples = 0;
        std::int64_t runHoldSamples = 1;
        bool hostTimeValid = false;
        std::int64_t hostTimeInSamples = 0;
        std::int64_t dcEventEndSamples = 0;
        double sumLR = 0.0, sumLL = 0.0, sumRR = 0.0;
        std::int64_t clipFrames = 0, clipSamples = 0, clipEvents = 0;
        std::int64_t overEvents = 0, overSamples = 0;
        bool hasTruePeak = false;
        double truePeakLinear = 0.0;
        double truePeakPosition = 0.0;
    };
    BlockState blockState;
    int chunkClippedFrames = 0;
    double chunkTruePeakLinear = 0.0; // largest valid result of the chunk, 0 without one

    kestovar::RequestCounter sessionResets, passResets, fullResets;

    bool hostWasPlaying = false;
    std::int64_t expectedHostTime = 0;
    bool expectedHostTimeValid = false;
    std::atomic<std::uint64_t> passCount { 0 };

    bool finiteSignalFlushed = false;
};
