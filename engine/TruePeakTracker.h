#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "AsyncAnalysisRunner.h"
#include "CanonicalTruePeakObserver.h"
#include "SpscRing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestovar
{

/** The true peak of a stereo stream: for every input sample, the largest magnitude the
    band-limited (96-tap) reconstruction reaches in one interval between two samples, and
    where in the interval it lies. Known to the analyzer as KestovarAnalyzer::TruePeakTracker.

    Two modes, fixed by prepare():
    - direct: submit() screens every interval of the block with cheap upper bounds and
      evaluates exactly only the intervals whose bound can matter (see below). For analysis
      threads.
    - asynchronous: submit() only copies the samples into preallocated rings; one worker per
      channel evaluates the intervals exactly: every one, or (screening) those whose value
      can change what the analyzer reads (see below). For the audio thread.

    The asynchronous mode's results arrive in one result ring per channel, the direct mode's
    in a queue of channel pairs; collect() takes them, 47 samples late (the reconstruction's
    latency). Everything except Sink::onResult and the
    direct mode's range tasks runs on the owner's thread; `heldPeak` may be read from any
    thread.

    What the direct mode evaluates. Its readers use an interval's value only when it is the
    largest of a collected chunk (value and position) or when it exceeds −0.3 dBTP (over runs);
    every other interval reads 0 at its plain position, whether evaluated or not. A chunk is
    made of whole submitted blocks, so a block's results are exact when every interval whose
    exact peak reaches the largest exact peak of its block, and every interval whose exact peak
    may exceed overCandidateLevel, is evaluated. The block is cut into ranges of
    screenRangeSamples per channel, each handled on its own: coarse bounds for all its
    intervals, the quartic bound where a coarse bound could matter, the interval with the
    largest coarse bound evaluated first, then every possible over, then, in order, every
    interval whose bound reaches the best exact peak found in the range so far. That best is
    never above the block's largest exact peak, so every interval the rule asks for is
    evaluated; which others are is fixed by the samples alone, so results do not depend on
    how many threads ran the ranges, or in which order. submitDeferred() leaves the ranges to
    the caller, who may run them on other threads.

    What the asynchronous mode evaluates. Unless the reference screening is set, the workers
    screen too (AsyncAnalysisRunner), against the needs the analyzer publishes after each
    chunk (publishReadingNeeds()); an interval they skip reads 0, never more than its exact
    peak, at its plain position. Which results make up a chunk, a block or a 100 ms slot
    depends on when the workers deliver them, so the rule holds for any grouping. The
    analyzer reads results in four ways only, and each needs these intervals exactly:
    1. Each value against the over thresholds (above 1 starts a run, above 0.96605086
       continues one; the run keeps the largest). An interval whose bound is not above
       overCandidateLevel has a float value at most the lower threshold in both forms:
       every bound above it is evaluated.
    2. A chunk's largest value raises the hold only when it is at least 0.999 of the hold
       before the chunk; otherwise the hold decays by the number of results alone. The hold
       published with j results taken can only have decayed, by then, by the results taken
       since: fewer than i − j for an interval i. An interval below that floor (with a margin
       for float rounding) cannot be the largest value of a chunk that raises the hold, and
       a chunk that does not raise it decays alike in both forms.
    3. Slot k holds the chunks from the one after the chunk that closed slot k − 1 through
       the chunk with its (k + 1)·L-th valid result, and keeps their largest value (in dB: a
       monotone map). The analyzer publishes where the open slot began, so intervals from
       there through that result surely share it; the worker skips one of them only when an
       earlier exact peak in the same slot reaches its bound, so the slot's largest value is
       exact. Where a later interval lands depends on where the closing chunk ends, unknown
       when it is evaluated: each one with a positive bound is evaluated. Every slot's
       maximum is exact, and so are the 400 ms and 3 s maxima over the newest slots.
    4. A delivery window takes a block's largest value, and its position, only when it is
       above the window's maximum, that is above every value since the window began. The
       first such result of the block is above every earlier one of its slot, so 3 has
       evaluated it, and every value before it reads at most its exact value: the block's
       maximum and position are exact whenever they change a window, and otherwise no window
       changes in either form. This needs windows that start with the tracker's stream
       (a session reset comes with a full reset, and a lost-input restart keeps both the
       window and, by the argument, its maximum); a pass window that a host transport
       restarts mid-stream does not, and its owner leaves the screening off.
    Each worker screens its own channel: a pair reads the larger of its two values (channel
    0 on a tie), and each argument holds for the channel that gives the pair its value; on
    a tie both are evaluated. Facts a worker reads late are safe: an older hold gives a
    lower floor, an older slot ends earlier, and facts of another generation are not used
    (the floor is then 0: everything is evaluated, as with the hold at 0 after a reset). A
    reset requested from another thread zeroes the hold while a chunk may still be
    collected; meter values are not shown until the reset is applied, which clears them. */
class TruePeakTracker
{
public:
    /** One evaluated interval in a result ring. */
    struct Result
    {
        double peak = 0.0;     ///< interval peak, linear; 0 for an interval the screen skipped
        double position = 0.0; ///< stream position of that maximum in samples (generation-relative in asynchronous mode)
        bool primed = false;   ///< the reconstruction had 96 real samples of history
        std::uint64_t generation = 0; ///< the runner generation it belongs to (0 in direct mode)
    };

    using ResultRing = kestovar::SpscRing<Result>;

    /** Stores the workers' results in the tracker's result rings (worker threads). */
    class Sink final : public dsp::ResultSink
    {
    public:
        void onResult (const dsp::TruePeakSnapshot& snapshot) override;

        ResultRing* rings = nullptr;
        int channelCount = 0;
        const dsp::AsyncAnalysisRunner* runner = nullptr;
    };

    /** What one collect() took from the result rings. */
    struct Collected
    {
        int consumed = 0;              ///< result pairs taken; each stands for one input sample
        int valid = 0;                 ///< pairs with a primed side, stored in the caller's arrays
        std::int64_t lostSamples = 0;  ///< samples submitted but never evaluated (an overflow was resolved)
        bool resynchronised = false;   ///< an overflow was resolved instead of reading
        double peak = 0.0;             ///< the largest stored value (first wins ties); 0 when valid is 0
        double position = 0.0;         ///< its stream position
    };

    static constexpr int latencySamples = dsp::CanonicalTruePeakObserver::latencySamples;
    static constexpr int contextSamples = dsp::CanonicalTruePeakObserver::historyLength - 1;
    /** The single-precision value of 10^(−0.3/20): every interval whose bound exceeds it is
        evaluated exactly in direct mode, so no possible over is missed. */
    static constexpr double overCandidateLevel = 0.9660508632659912;

    TruePeakTracker() = default;
    ~TruePeakTracker();

    TruePeakTracker (const TruePeakTracker&) = delete;
    TruePeakTracker& operator= (const TruePeakTracker&) = delete;

    /** Owner thread, nothing running: releases, then prepares the mode. When `enabled`, sizes
        the rings (and in asynchronous mode starts the two workers) and becomes ready.
        Allocates. */
    void prepare (double newSampleRate, int newBlockSize, bool enabled, bool directMode);

    /** Owner thread: stops and joins the workers, frees the rings, not ready. */
    void release();

    /** Owner thread, real-time safe: the start of a new stream in the same mode; heldPeak 0. */
    void reset() noexcept;

    /** Owner thread: feeds one block; channel 0 is the left input, channel
        min(numChannels, 2) − 1 the right. Returns false when a ring had no room (asynchronous:
        the generation is cancelled and the next collect() resolves it); true otherwise,
        including when not ready or the block is empty. Real-time safe in asynchronous mode;
        in direct mode the working arrays grow when a block is longer than any before. */
    bool submit (const juce::AudioBuffer<float>& block) noexcept;
    bool submit (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Owner thread: submit() for a caller that runs the direct mode's range tasks itself.
        Copies the block and returns the number of tasks; runDeferredRange() must then have
        run each task index below it exactly once, on any threads, before the owner calls
        collect() or submits again (the caller orders those calls after the tasks, for
        example by joining them). Returns 0 after a plain submit() when there is nothing to
        defer: not ready, not direct, or with the reference screening. */
    int submitDeferred (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Any thread, for one task index of the last submitDeferred(): screens and evaluates
        one range of one channel. Tasks of one block touch disjoint parts of the block's
        arrays. */
    void runDeferredRange (int task) noexcept;

    /** Owner thread, between blocks: when set, the direct mode screens every interval with
        the quartic bound alone and walks the block in one piece on the owner thread, as it
        did before the coarse screen and the ranges existed, and the asynchronous workers
        evaluate every interval (from the next stream start: prepare() or reset()). Its
        results are the same; it is kept as the reference the screening is checked
        against. */
    void setReferenceScreening (bool useReference) noexcept;

    /** Owner thread, real-time safe, after each collect() of an asynchronous tracker: tells
        the screening workers what the readings still need (see the class comment). The
        open group of the maxima (the 100 ms slot) began at valid result `groupFirst` and
        surely holds every valid result through `groupLast`, counted from 0 since the groups
        began `resultsSinceGroupsBegan` valid results ago; groups that did not begin with the
        current generation are not used. The hold comes from heldPeak. */
    void publishReadingNeeds (std::int64_t groupFirst, std::int64_t groupLast, std::int64_t resultsSinceGroupsBegan) noexcept;

    /** Direct mode: intervals of each channel one range task handles, unless set otherwise. */
    static constexpr int defaultScreenRangeSamples = 2048;

    /** Owner thread, between blocks (allocates): the intervals of one range task, rounded
        up to a multiple of 8. Shorter ranges make more, shorter tasks, which many threads
        share out more evenly; each range evaluates its own largest interval first, so on
        one thread longer ranges evaluate fewer intervals. Results are the same for any
        length. */
    void setScreenRangeSamples (int samples);
    int getScreenRangeSamples() const noexcept { return screenRangeSamples; }

    /** Submits 95 zero samples per channel, so that the first samples of a finite signal have
        a full history, or after its last block so that its last intervals are evaluated.
        Returns submit()'s result; true without effect when not ready. */
    bool pushZeroContext (int unused = 0) noexcept;

    /** Owner thread, real-time safe: takes the ready results into `values` / `positions`
        (at most `capacity` valid pairs) and updates heldPeak. See Collected. */
    Collected collect (double* values, double* positions, int capacity) noexcept;

    bool isReady() const noexcept { return ready; }
    bool isDirect() const noexcept { return direct; }
    bool isEnabled() const noexcept { return enabled; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    std::int64_t getSamplesSubmitted() const noexcept { return samplesSubmitted; }
    std::int64_t getSamplesConsumed() const noexcept { return samplesConsumed; }
    const dsp::AsyncAnalysisRunner* getRunner() const noexcept { return runner.get(); }

    /** Held true peak, linear: rises at once, decays 24 dB per second of results. */
    std::atomic<float> heldPeak { 0.0f };

    /** Tests, owner thread: collect() takes no result pair beyond the `limit`-th of the
        stream (counted as getSamplesConsumed() counts them); a negative limit, the default,
        lifts the limit. With it a test gives two trackers the same grouping of results. */
    void limitCollectionForTesting (std::int64_t limit) noexcept { collectLimit = limit; }

    /** Tests, owner thread, asynchronous mode: whether the result rings hold every pair up
        to the `pairs`-th of the stream, so that a collect() can take them. */
    bool hasResultsThroughForTesting (std::int64_t pairs) const noexcept;

    /** Intervals evaluated exactly so far, both channels (for tests and benchmarks): in
        direct mode since the stream started, in asynchronous mode since prepare(). */
    std::int64_t getEvaluatedIntervals() const noexcept
    {
        return runner != nullptr ? (std::int64_t) runner->getEvaluatedIntervals() : evaluatedIntervals;
    }

private:
    /** Working arrays of one range task. */
    struct RangeScratch
    {
        std::vector<double> window;
        std::vector<int> candidates;
        std::vector<double> peaks, mus;
        int evaluated = 0;
    };

    bool submitDirect (const float* const* input, int numSamples);
    bool beginDirect (const float* const* input, int numSamples);
    bool finishDirect() noexcept;
    void abandonDirect() noexcept;
    void collectDirect (double* values, double* positions, int capacity, Collected& out) noexcept;
    void ensureDirectCapacity (int numSamples);
    static void runRangeTask (void* tracker, int task) noexcept;
    void screenRange (int channel, int begin, int end, RangeScratch& scratch) noexcept;
    int evaluateAndStore (int channel, const int* intervals, int count, RangeScratch& scratch) noexcept;
    void screenReference (int numSamples) noexcept;
    void refineDirect (int channel, int index) noexcept;
    void storeDirect (int channel, int index, double peak, double mu) noexcept;
    void updateHeldPeak (double chunkPeak, int validResults) noexcept;
    dsp::AsyncAnalysisRunner::ScreenSettings screenSettings() const noexcept;
    void clearStream() noexcept;

    std::unique_ptr<dsp::AsyncAnalysisRunner> runner;
    Sink sink;

    bool direct = false, enabled = false, ready = false;

    double context[2][contextSamples] {};
    std::int64_t streamSamples = 0;
    int contextCount = 0;

    std::vector<double> blockSamples[2], maxima[2], coarse[2], middles[2], bounds[2], blockPeaks[2], blockPositions[2];
    std::vector<std::uint8_t> computed[2], quarticDone[2];
    std::vector<RangeScratch> rangeScratch;
    std::vector<double> screenScratch;
    std::vector<int> candidateIndices;
    std::vector<double> candidatePeaks, candidateMus;
    int directCapacity = 0;

    bool referenceScreening = false;
    int screenRangeSamples = defaultScreenRangeSamples;
    int rangeTaskCount = 0;
    bool directPending = false;
    int pendingSamples = 0;
    int rangesPerChannel = 0;
    bool directOverflowed = false;
    /** Direct mode: results queued for collect(), [directRead, directWritten). */
    std::vector<double> directValues, directPositions;
    std::vector<std::uint8_t> directPrimed;
    std::size_t directRead = 0, directWritten = 0;
    std::int64_t evaluatedIntervals = 0;

    ResultRing results[2];

    double sampleRate = 44100.0;
    int blockSize = 1;

    std::int64_t warmupDiscarded = 0, samplesSubmitted = 0, samplesConsumed = 0;
    /** Stream position of the current asynchronous generation's first sample: results count
        from their generation's start, and this keeps their positions on the stream clock. */
    std::int64_t generationBase = 0;
    /** Asynchronous mode: results taken from the current generation (warm-up included) and
        the valid pairs among them. */
    std::int64_t takenInGeneration = 0, validInGeneration = 0;
    std::int64_t collectLimit = -1;
};

} // namespace kestovar
