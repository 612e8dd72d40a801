/*
 * Measures blocks of audio for delivery meters: sample and true peaks, loudness, DC, stereo
 * correlation, clip and over events, and a mono fold-down. pushBlock() applies requested resets,
 * follows the host transport, then cuts the block into chunks; the chunk stages work on a
 * sanitised copy, except the mono fold, and gather their sums and counts in blockState.
 * finishBlock() turns those into smoothed readings, folds them into the session and pass windows
 * and moves the session clock on. Readers on other threads see atomics, while resets from outside
 * are requests that the feeding thread carries out at its next block. prepare() has to come first,
 * as blocks are ignored until then.
 */
#include "KestovarAnalyzer.h"

#include "PeakHold.h"
#include "StereoReadings.h"

#include <cmath>
#include <cstring>

namespace
{
    // This is both the floor of the decibel readings made here and the value shown when there is
    // no reading, so very quiet signal and "nothing measured yet" look the same to a reader.
    constexpr float idleLevelDb = -144.0f;
    // A host timeline that moves by more than this while playing is a new pass.
    constexpr double transportJumpToleranceSeconds = 0.05;

    /** Copies `length` samples replacing NaN and ±inf by 0: a float is non-finite exactly
        when its exponent bits are all ones. Written on the bit pattern so it vectorises. */
    void copyFinite (float* dest, const float* source, int length) noexcept
    {
        constexpr std::uint32_t exponentMask = 0x7f800000u;
        for (int i = 0; i < length; ++i)
        {
            std::uint32_t bits;
            // Going through memcpy reads the float's bits without breaking the aliasing rules. For
            // example +inf is 0x7f800000, equals the mask and is cleared to 0, while 1.0f is
            // 0x3f800000 and passes unchanged.
            std::memcpy (&bits, source + i, sizeof (bits));
            const std::uint32_t keep = (bits & exponentMask) == exponentMask ? 0u : ~0u;
            bits &= keep;
            std::memcpy (dest + i, &bits, sizeof (bits));
        }
    }

    // Finds the largest magnitude from the smallest and largest value in one vector pass: samples
    // between -0.8 and 0.5 give 0.8.
    float maxAbs (const float* data, int length) noexcept
    {
        // An empty chunk gives 0, which leaves a running maximum as it was.
        if (length <= 0)
            return 0.0f;
        const auto range = juce::FloatVectorOperations::findMinAndMax (data, length);
        return std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    }

    // Histories: ten minutes at one sample per 0.2 s of signal.
    constexpr int historyLength = 3000;
    constexpr double historyIntervalSeconds = 0.2;

    // Time constants of the DC means (2 s) and of the stereo-sum smoothing (0.1 s).
    constexpr double dcMeanTimeConstantSeconds = 2.0;
    constexpr double stereoSmoothingSeconds = 0.1;

    // An over starts above 0 dBTP and continues while results stay above −0.3 dBTP
    // (10^(−0.3/20), as a float).
    constexpr float overStartThreshold = 1.0f;
    constexpr float overContinueThreshold = 0.9660508632659912f;
    // The settle window at the start of a measurement clock, also the hold that ends a run.
    constexpr double settleWindowSeconds = 0.01;

    // Converts an amplitude to decibels: 1.0 gives 0 dB and 0.5 about -6.02 dB. A value of 1e-8
    // would be -160 dB and is raised to the floor. Zero, negative and NaN input fail the
    // comparison and give the floor too, so the logarithm never sees them.
    float linearToDb (double linear) noexcept
    {
        return linear > 0.0 ? std::max ((float) (20.0 * std::log10 (linear)), idleLevelDb) : idleLevelDb;
    }
}

KestovarAnalyzer::KestovarAnalyzer() = default;
KestovarAnalyzer::~KestovarAnalyzer()
{
    // The destructor's body runs before the members are destroyed, so the tracker lets go while
    // everything else in the analyzer still exists.
    truePeakTracker.release();
}

//==============================================================================
void KestovarAnalyzer::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate.store (newSampleRate, std::memory_order_release);
    maxBlockSize = newMaxBlockSize;
    // The buffers hold at least one frame even when the host announces a block size of 0, which
    // matches the smallest chunk pushBlock() cuts.
    const int n = std::max (1, newMaxBlockSize);

    chunkBuffer.setSize (2, n, false, true, false);
    chunkBuffer.clear();

    // The kernels read this copy of the setting rather than the setting itself, so one prepared
    // run does not switch paths halfway.
    useReferenceKernels = referenceKernels;
    // Worker screening needs three things together: a tracker that is not direct, screening
    // switched on, and the reference kernels switched off. publishTruePeakNeeds() sends the
    // workers nothing unless this is set.
    screenTruePeakWorkers = ! truePeakDirect && truePeakScreening && ! referenceKernels;
    truePeakTracker.prepare (newSampleRate, newMaxBlockSize, truePeakEnabled, truePeakDirect);
    truePeakTracker.setReferenceScreening (truePeakDirect ? useReferenceKernels : ! screenTruePeakWorkers);
    truePeakClock = 0;
    truePeakPositionBase = 0;

    loudness.prepare (newSampleRate);

    // Per-sample weight of the old mean. At 48 kHz it is exp(-1 / 96000), about 0.9999896, so
    // after 2 s a constant input has moved the mean about 63 % of the way. The lower bound of 1 on
    // the rate avoids a division by zero.
    dcMeanCoefficient = std::exp (-1.0 / (dcMeanTimeConstantSeconds * std::max (newSampleRate, 1.0)));
    sustainedDcFilter.prepare (sustainedDcWindowSeconds, newSampleRate);
    // The warm-up equals the kernel length in samples. The windows receive it with each value or
    // stretch of values they are given.
    sustainedDcWarmup = sustainedDcFilter.getKernelLength();
    sustainedDcWarmupSamples.store (sustainedDcWarmup, std::memory_order_relaxed);
    sustainedDcPersistenceSeconds.store (sustainedDcWarmup > 0 ? (double) sustainedDcWarmup / newSampleRate : 0.0,
                                         std::memory_order_relaxed);

    crestSlots.clear();
    truePeakSlots.clear();

    for (auto& h : history)
        h.prepare (historyLength, historyIntervalSeconds);

    // The size of these arrays is also the capacity given to the tracker's collect(), four results
    // per frame of the largest chunk: 512 frames give room for 2048. More than one chunk's worth
    // of results can therefore be taken at once.
    truePeakValues.assign ((size_t) (4 * n), 0.0);
    truePeakPositions.assign ((size_t) (4 * n), 0.0);
    clipFlags.assign ((size_t) n, 0);
    sustainedDcLeft.assign ((size_t) n, 0.0);
    sustainedDcRight.assign ((size_t) n, 0.0);

    // Needs the new sample rate stored above. The start sample it reads may still be the old
    // clock's, but the full reset requested below restarts both analyzers from a clock of 0.
    applyMonoFoldConfiguration();

    clearPublishedMeterValues();
    resetHistory();
    totalSamples.store (0, std::memory_order_release);

    // The resets are requested here and not applied, because the run states, windows and event log
    // belong to the feeding thread. Its next pushBlock() clears them before it measures anything.
    prepared = true;
    sessionResets.request();
    fullResets.request();
}

void KestovarAnalyzer::applyMonoFoldConfiguration()
{
    configureMonoFold (sessionMonoFold, sessionMonoFoldEnabled);
    configureMonoFold (passMonoFold, passMonoFoldEnabled);
}

void KestovarAnalyzer::configureMonoFold (kestovar::dsp::MonoFoldWindowAnalyzer& analyzer, bool scopeEnabled)
{
    if (monoFoldEnabled && scopeEnabled)
        analyzer.prepare (getSampleRate(), monoFoldWindowSeconds, monoFoldHopSeconds);
    else
        analyzer.clearConfiguration();

    // An analyzer takes part only if its configuration gives a window longer than 0 samples;
    // pushMonoFold() skips the others.
    analyzer.setActive (analyzer.getWindowSamples() > 0);
    analyzer.setStartSample ((std::int64_t) totalSamples.load (std::memory_order_acquire));
}

void KestovarAnalyzer::restartMonoFold (kestovar::dsp::MonoFoldWindowAnalyzer& analyzer) noexcept
{
    analyzer.restart ((std::int64_t) totalSamples.load (std::memory_order_acquire));
}

// Called from the thread that resets as well as from the feeding thread, so it may touch nothing
// but atomics. State owned by the feeding thread, such as the smoothed sums behind these values,
// is cleared in applyFullReset().
void KestovarAnalyzer::clearPublishedMeterValues() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    heldSamplePeakL.store (0.0f, relaxed);
    heldSamplePeakR.store (0.0f, relaxed);
    stereoLR.store (0.0f, relaxed);
    stereoLL.store (0.0f, relaxed);
    stereoRR.store (0.0f, relaxed);
    dcMeanL.store (0.0, relaxed);
    dcMeanR.store (0.0, relaxed);
    crestFactorDb.store (idleLevelDb, relaxed);
    truePeakMax3sDb.store (idleLevelDb, relaxed);
    truePeakMax400msDb.store (idleLevelDb, relaxed);
    truePeakTracker.heldPeak.store (0.0f, relaxed);
    for (int i = 0; i < goniometerSize; ++i)
    {
        goniometerL[(size_t) i].store (0.0f, relaxed);
        goniometerR[(size_t) i].store (0.0f, relaxed);
    }
    goniometerWriteIndex.store (0, std::memory_order_release);
}

void KestovarAnalyzer::reset() noexcept
{
    // Early, relaxed clears so a reader sees idle values at once; the feeding thread
    // clears the same values again when it applies the reset.
    clearPublishedMeterValues();
    totalSamples.store (0, std::memory_order_relaxed);
    // Both requests are needed: the session reset restarts the two windows and empties the event
    // log, the full reset clears the tracker, the loudness meter, the filter-like states and the
    // clock. Together they also cover the pass, so no pass reset is requested.
    sessionResets.request();
    fullResets.request();
    // After the request: a history sample recorded concurrently either sees the request
    // and stays out, or lands before this clear.
    resetHistory();
}

void KestovarAnalyzer::consumePendingResetOnAudioThread() noexcept
{
    // The order matters. A session reset restarts its mono fold at the current clock, and a full
    // reset taken afterwards sets the clock to 0 and restarts both folds there, so a combined
    // request ends with both at 0. Each reset is marked as applied only after its work is done.
    if (sessionResets.takePending())
    {
        applySessionReset();
        sessionResets.markApplied();
    }
    if (passResets.takePending())
    {
        applyPassReset();
        passResets.markApplied();
    }
    if (fullResets.takePending())
    {
        applyFullReset();
        fullResets.markApplied();
    }
}

// The session clock in totalSamples keeps running here, so the mono fold restarts at its current
// value and not at 0.
void KestovarAnalyzer::applySessionReset() noexcept
{
    // Open runs end without closing their events: the log is emptied anyway.
    clearRunStates();
    sessionWindow.restart();
    passWindow.restart();
    truePeakClock = 0;
    truePeakPositionBase = 0;
    eventRing.clear();
    restartMonoFold (sessionMonoFold);
}

void KestovarAnalyzer::applyPassReset() noexcept
{
    passWindow.restart();
    restartMonoFold (passMonoFold);
}

// Clears the measuring state but leaves the session and pass windows and the event log alone;
// reset() and prepare() request a session reset alongside it for those.
void KestovarAnalyzer::applyFullReset() noexcept
{
    // The tracker's stream, and so its positions, restart at 0 with the session clock.
    truePeakTracker.reset();
    loudness.fullReset();
    blockSamplePeak = {};
    truePeakClock = 0;
    truePeakPositionBase = 0;
    crestSlots.clear();
    clearTruePeakSlots();
    goniometerIndex = 0;
    heldPeakStateL = heldPeakStateR = 0.0f;
    smoothedLR = smoothedLL = smoothedRR = 0.0f;
    dcMeanStateL = dcMeanStateR = 0.0;
    clearRunStates();
    // Forgetting the transport makes the next playing block count as the start of a new pass.
    hostWasPlaying = false;
    expectedHostTimeValid = false;
    // The reset arrived from another thread, perhaps while a block was running: clear
    // what that block may have published after the early clear.
    clearPublishedMeterValues();
    // Must come before the two restarts below, which read their start sample from this clock.
    totalSamples.store (0, std::memory_order_relaxed);
    restartMonoFold (sessionMonoFold);
    restartMonoFold (passMonoFold);
}

void KestovarAnalyzer::clearRunStates() noexcept
{
    clipRun = {};
    overRun = {};
    // -1 means that no event is open. Runs and their event handles are dropped together, so that a
    // later run cannot close an event belonging to an earlier one.
    openClipEvent = -1;
    openOverEvent = -1;
    dcEventActive = false;
    dcEventQuietSamples = 0;
}

void KestovarAnalyzer::clearTruePeakSlots() noexcept
{
    truePeakSlots.clear();
    truePeakMax400msDb.store (idleLevelDb, std::memory_order_relaxed);
    truePeakMax3sDb.store (idleLevelDb, std::memory_order_relaxed);
}

//==============================================================================
void KestovarAnalyzer::followTransport (int numFrames) noexcept
{
    const auto& t = hostTransport;
    // Without a position there is nothing to compare with, so the memory of the last block is
    // dropped, and playback that shows up later starts a new pass.
    if (! t.positionAvailable)
    {
        hostWasPlaying = false;
        expectedHostTimeValid = false;
        return;
    }

    if (t.isPlaying)
    {
        bool restart = ! hostWasPlaying;
        // A jump can be judged only when the previous block was playing and both it and this one
        // had a valid time. Otherwise playback that goes on is taken as the same pass.
        if (hostWasPlaying && t.timeInSamplesValid && expectedHostTimeValid)
        {
            // At 48 kHz the tolerance is 2400 samples. If the host was expected at 96000, a block
            // at 98400 continues the pass and one at 98401 restarts it. The distance counts in
            // both directions, so a loop back to an earlier point restarts the pass as well.
            const auto tolerance = (std::int64_t) (std::max (getSampleRate(), 1.0) * transportJumpToleranceSeconds);
            restart = std::llabs (t.timeInSamples - expectedHostTime) > tolerance;
        }
        if (restart)
            restartPass();
    }

    // Remembered for stopped blocks too: stopping clears the playing flag, and so resuming starts
    // a new pass even when the timeline did not move. The expected time is that of the first frame
    // after this block.
    hostWasPlaying = t.isPlaying;
    expectedHostTimeValid = t.timeInSamplesValid;
    if (t.timeInSamplesValid)
        expectedHostTime = t.timeInSamples + numFrames;
}

// Does the same work as a requested pass reset and also counts the pass. It runs on the feeding
// thread, so it needs no request.
void KestovarAnalyzer::restartPass() noexcept
{
    passWindow.restart();
    restartMonoFold (passMonoFold);
    passCount.fetch_add (1, std::memory_order_acq_rel);
}

//==============================================================================
void KestovarAnalyzer::pushBlock (const juce::AudioBuffer<float>& block) noexcept
{
    const int numChannels = block.getNumChannels();
    const int numFrames = block.getNumSamples();
    // A block of 0 frames is accepted on purpose: it runs the collecting stages and the window
    // update without adding signal. A block refused here leaves pending resets pending.
    if (numChannels <= 0 || numFrames < 0 || ! prepared)
        return;

    consumePendingResetOnAudioThread();
    hostPositionAvailable.store (hostTransport.positionAvailable, std::memory_order_relaxed);
    // Has to follow the resets and precede beginBlock(). Both can restart the windows, and
    // beginBlock() copies the windows' sample counts, from which event times are worked out.
    followTransport (numFrames);
    beginBlock();

    blockSamplePeak = {};
    // At least 1, or the loop would never advance. With a prepared size of 512, a block of 1200
    // frames is measured as 512, 512 and 176, which keeps each chunk within the buffers sized in
    // prepare().
    const int chunkSize = std::max (1, maxBlockSize);
    int start = 0;
    // The test stands at the end so that a block of 0 frames still passes through the chunk stages
    // once and true-peak results that are waiting get collected.
    do
    {
        const int length = std::min (chunkSize, numFrames - start);
        measureChunk (block, start, length);
        start += length;
    }
    while (start < numFrames);

    finishBlock (numFrames);
}

// Copies just the channels given. For a one-channel block the second buffer channel keeps old
// content, which is why callers point both measured channels at the first one.
void KestovarAnalyzer::sanitiseChunk (const juce::AudioBuffer<float>& block, int channels, int start, int length) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
        copyFinite (chunkBuffer.getWritePointer (ch), block.getReadPointer (ch, start), length);
    chunkChannels = channels;
}

void KestovarAnalyzer::measureChunk (const juce::AudioBuffer<float>& block, int start, int length) noexcept
{
    // An empty chunk has nothing to share out and takes the serial path, as does a pool without
    // workers. Both paths must be kept in step: a stage added to one belongs in the other.
    if (workerPool != nullptr && workerPool->getWorkerCount() > 0 && length > 0)
    {
        measureChunkInParallel (block, start, length);
        return;
    }

    const int c = std::min (block.getNumChannels(), 2);

    // 1. Sanitised copy of the first two channels.
    if (length > 0)
        sanitiseChunk (block, c, start, length);

    const float* measured[2] = { chunkBuffer.getReadPointer (0),
                                 chunkBuffer.getReadPointer (c > 1 ? 1 : 0) };

    // 2. Largest |x| per channel; a one-channel block counts as both channels.
    for (int ch = 0; ch < 2; ++ch)
        blockSamplePeak[(size_t) ch] = std::max (blockSamplePeak[(size_t) ch], maxAbs (measured[ch], length));

    // 3. True peak: submit to the tracker. A direct tracker with workers evaluates the
    //    chunk while the stages up to 10 run; they do not read its results.
    submitTruePeakChunk (c, length);

    if (length > 0)
    {
        // 4. Per frame: DC means, sustained-DC filter and events, stereo sums.
        measureFrames (measured[0], measured[1], length);
        // 5. Clip flags and the block's clipped-frame count.
        flagClippedFrames (measured[0], measured[1], length);
        // 6. Goniometer rings.
        writeGoniometer (measured[0], measured[1], length);
    }

    // 7. Mono fold-down, from the raw channels: the analyzers flag non-finite input.
    pushMonoFold (block, start, length);

    // 8. Crest-factor slots.
    updateCrestSlots (measured[0], measured[1], length);

    // 9. Loudness of the sanitised channels.
    loudness.processChunk (measured, c, length);

    // 10. Clip runs and clip events.
    followClipRuns (start, length);

    // 11. True peak: collect the ready results, then the true-peak slots.
    collectTruePeakResults (length);
    // Comes before the slots, which take their value from the chunk maximum found here.
    summariseChunkTruePeaks();
    updateTruePeakSlots();

    // 12. Samples lost by the true-peak tracker.
    handleLostTruePeakInput();
    // The steps around this line depend on their order. Lost input clears the slots, so their
    // needs are published afterwards, and it moves the true-peak clock, from which
    // followOverRuns() then works out its positions.
    publishTruePeakNeeds();
    // 13. Over runs and over events.
    followOverRuns();
}

void KestovarAnalyzer::measureChunkInParallel (const juce::AudioBuffer<float>& block, int start, int length) noexcept
{
    // measureChunk()'s stages, those that share no state with each other run side by side.
    // The DC stage logs its events before the join and every later event is logged after
    // it, so the event log keeps measureChunk()'s order.
    const int c = std::min (block.getNumChannels(), 2);
    // The copy must be complete before any task starts, because the tasks and the calling thread
    // read the same buffer.
    sanitiseChunk (block, c, start, length);
    const float* measured[2] = { chunkBuffer.getReadPointer (0), chunkBuffer.getReadPointer (c > 1 ? 1 : 0) };

    int truePeakTasks = 0;
    if (truePeakSourceForTesting == nullptr && truePeakEnabled)
        truePeakTasks = truePeakTracker.submitDeferred (chunkBuffer.getArrayOfReadPointers(), c, length);

    // Tasks find their arguments here, so it is filled before begin() and left alone until
    // finish(). It points into the caller's block and the chunk buffer, which both outlive the
    // join.
    chunkTasks = { &block, { measured[0], measured[1] }, c, start, length };
    // The first stageTaskCount numbers are the fixed stages and the rest are ranges of the
    // tracker's work. With three stages and four ranges, tasks 0 to 6 run, and task 5 evaluates
    // range 2.
    workerPool->begin (chunkTaskGroup, stageTaskCount + truePeakTasks, &KestovarAnalyzer::runChunkTask, this);

    // From here to the join the calling thread works beside the tasks. These stages write the
    // block peaks, clip flags, clip count, goniometer and crest state, none of which a task
    // writes. measureFrames() also adds to blockState, but to other fields. A change that makes
    // two sides share a field breaks this.
    for (int ch = 0; ch < 2; ++ch)
        blockSamplePeak[(size_t) ch] = std::max (blockSamplePeak[(size_t) ch], maxAbs (measured[ch], length));
    flagClippedFrames (measured[0], measured[1], length);
    writeGoniometer (measured[0], measured[1], length);
    updateCrestSlots (measured[0], measured[1], length);

    // Joins all tasks. The collect below needs the deferred ranges finished, and the clip events
    // go to the same log that the DC stage writes.
    workerPool->finish (chunkTaskGroup);

    followClipRuns (start, length);
    collectTruePeakResults (length);
    summariseChunkTruePeaks();
    updateTruePeakSlots();
    handleLostTruePeakInput();
    publishTruePeakNeeds();
    followOverRuns();
}

// Entry point the pool calls for each task number; the untyped pointer is the analyzer passed to
// begin().
void KestovarAnalyzer::runChunkTask (void* analyzer, int task) noexcept
{
    auto& a = *static_cast<KestovarAnalyzer*> (analyzer);
    const auto& t = a.chunkTasks;
    switch (task)
    {
        case 0:  a.measureFrames (t.measured[0], t.measured[1], t.length); break;
        case 1:  a.loudness.processChunk (t.measured, t.channels, t.length); break;
        case 2:  a.pushMonoFold (*t.block, t.start, t.length); break;
        default: a.truePeakTracker.runDeferredRange (task - stageTaskCount); break;
    }
}

void KestovarAnalyzer::pushMonoFold (const juce::AudioBuffer<float>& block, int start, int length) noexcept
{
    if (length <= 0)
        return;

    const float* left = block.getReadPointer (0, start);
    // A one-channel block supplies its channel for both sides, as in the sanitised stages.
    const float* right = block.getReadPointer (block.getNumChannels() > 1 ? 1 : 0, start);
    for (auto* analyzer : { &sessionMonoFold, &passMonoFold })
        if (analyzer->isActive() && analyzer->getHopSamples() > 0)
            analyzer->pushFrames (left, right, length);
}

// Smoothing precedes the delivery windows, since their correlation is computed from the smoothed
// sums. The clock moves last, so until then it gives the session position of the block's first
// frame; a mono fold restarted at the start of a block relies on that.
void KestovarAnalyzer::finishBlock (int numFrames) noexcept
{
    // 1. Held sample peaks.
    updateHeldSamplePeaks (numFrames);
    // 2. Smoothing of the stereo sums.
    smoothStereoSums (numFrames);
    // 3. Delivery windows folded in and republished.
    updateDeliveryWindows (numFrames);

    // 4. The session clock.
    totalSamples.fetch_add ((std::uint64_t) numFrames, std::memory_order_acq_rel);
}

bool KestovarAnalyzer::endFiniteSignal() noexcept
{
    if (! finiteSignal)
        return false;

    // The last 47 intervals are only evaluated once 95 more samples follow them.
    const bool flushed = ! truePeakEnabled || truePeakTracker.pushZeroContext (0);
    // This push carries the results released by the zero context through the slots, over runs and
    // windows like any others. If the tracker did not accept the context, nothing is pushed and
    // the caller gets false.
    if (flushed)
        pushBlock (emptyFlushBlock);
    finiteSignalFlushed = flushed;
    return flushed;
}

float KestovarAnalyzer::getIntegratedLufs() const noexcept
{
    if (! metersAreValid())
        return idleLevelDb;
    return loudness.computeIntegratedLufs();
}

//==============================================================================
// Readers.

KestovarAnalyzer::DeliveryEventSnapshot KestovarAnalyzer::getDeliveryEventSnapshot (DeliveryEvent* out, int capacity) const noexcept
{
    return eventRing.copyNewest (out, capacity, sessionResets);
}

float KestovarAnalyzer::getCorrelation() const noexcept
{
    if (! metersAreValid())
        return 1.0f;
    constexpr auto relaxed = std::memory_order_relaxed;
    return kestovar::dsp::stereoCorrelation (stereoLR.load (relaxed), stereoLL.load (relaxed), stereoRR.load (relaxed));
}

bool KestovarAnalyzer::copyGoniometer (float* left, float* right) const noexcept
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        // The published index is the next slot to be written, which holds the oldest sample, so
        // the copy comes out oldest first. Wrapping by mask requires the ring size to be a power
        // of two.
        const int start = goniometerWriteIndex.load (std::memory_order_acquire);
        for (int i = 0; i < goniometerSize; ++i)
        {
            const auto slot = (size_t) ((start + i) & (goniometerSize - 1));
            left[i] = goniometerL[slot].load (std::memory_order_relaxed);
            right[i] = goniometerR[slot].load (std::memory_order_relaxed);
        }
        // Keeps the slot reads above ahead of the second look at the index. An index that has
        // moved means the writer published during the copy, so the copy is tried again, up to four
        // times in all. After false the output arrays may mix old and new samples.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (goniometerWriteIndex.load (std::memory_order_relaxed) == start)
            return true;
    }
    return false;
}

//==============================================================================
// Histories.

void KestovarAnalyzer::resetHistory() noexcept
{
    for (auto& h : history)
        h.clear();
}

void KestovarAnalyzer::recordHistorySamples()
{
    // Offline renders record no history.
    if (offlineRender.load (std::memory_order_relaxed))
        return;

    // While a reset is pending the clock and the meters are about to restart: a sample
    // taken now would carry a stale time into the emptied histories.
    const auto requestedAtStart = fullResets.requestedCount();
    if (! metersAreValid())
        return;

    // The fallback keeps the division valid while no sample rate is set.
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const double t = (double) getTotalSamples() / rate;

    // Read once, so that the test against 0 and the conversion to decibels below use the same
    // value even if the tracker updates it in between.
    const float heldTruePeak = truePeakTracker.heldPeak.load (std::memory_order_relaxed);

    std::array<float, FileHistory::seriesCount> values {};
    using Series = FileHistory::Series;
    values[FileHistory::indexOf (Series::shortTermLufs)] = loudness.getShortTermLufs();
    values[FileHistory::indexOf (Series::integratedLufs)] = getIntegratedLufs();
    values[FileHistory::indexOf (Series::loudnessRange)] = loudness.getLoudnessRangeDb();
    values[FileHistory::indexOf (Series::crestDb)] = crestFactorDb.load (std::memory_order_relaxed);
    values[FileHistory::indexOf (Series::correlation)] = getCorrelation();
    values[FileHistory::indexOf (Series::truePeakDbtp)] = truePeakEnabled && heldTruePeak > 0.0f ? linearToDb (heldTruePeak)
                                                                                                   : idleLevelDb;

    // Checked again after the readings are gathered: a reset requested meanwhile could have
    // cleared some of them and not others, so the whole set is dropped.
    if (! metersAreValid() || fullResets.requestedCount() != requestedAtStart)
        return;

    for (size_t i = 0; i < history.size(); ++i)
    {
        // A reset() racing this loop clears the histories after its request; checking the
        // request per series keeps later series from taking the stale time.
        if (fullResets.requestedCount() != requestedAtStart)
            return;
        history[i].append (t, values[i]);
    }
}

//==============================================================================
// Chunk stages.

void KestovarAnalyzer::beginBlock() noexcept
{
    const double r = std::max (getSampleRate(), 1.0);
    auto& b = blockState;
    // Drops the sums, counts and largest true peak of the previous block. The chunk stages add to
    // these fields, so this must happen once per block and not once per chunk.
    b = {};
    b.rate = r;
    b.sessionSamplesAtStart = sessionWindow.getSamples();
    b.passSamplesAtStart = passWindow.getSamples();
    // At 48 kHz this is 480 samples. The hold below takes the same number but at least 1, so a run
    // still needs an unflagged sample to end when the rate is too low for the window to hold one.
    b.settleSamples = (std::int64_t) std::floor (settleWindowSeconds * r);
    b.runHoldSamples = std::max<std::int64_t> (1, b.settleSamples);
    b.hostTimeValid = hostTransport.positionAvailable && hostTransport.timeInSamplesValid;
    b.hostTimeInSamples = b.hostTimeValid ? hostTransport.timeInSamples : 0;
    b.dcEventEndSamples = (std::int64_t) (dcEventEndSeconds * r);
}

void KestovarAnalyzer::submitTruePeakChunk (int channels, int length) noexcept
{
    // A full ring is resolved by the collect that follows (asynchronous) or cannot happen
    // while every chunk is collected (direct), so submit's result needs no handling.
    if (truePeakSourceForTesting == nullptr && truePeakEnabled && length > 0)
        truePeakTracker.submit (chunkBuffer.getArrayOfReadPointers(), channels, length);
}

void KestovarAnalyzer::collectTruePeakResults (int length) noexcept
{
    // Cleared before each collect, so a chunk that brings no results does not repeat the previous
    // chunk's.
    collectedTruePeakCount = 0;
    consumedTruePeakPairs = 0;
    truePeakSamplesLost = 0;
    truePeakResynchronised = false;

    // A test source replaces the tracker completely and is expected to fill the result fields
    // through the analyzer it receives.
    if (truePeakSourceForTesting != nullptr)
        truePeakSourceForTesting (*this, truePeakSourceContext, length);
    else if (truePeakEnabled)
    {
        const auto collected = truePeakTracker.collect (truePeakValues.data(), truePeakPositions.data(),
                                                        (int) truePeakValues.size());
        collectedTruePeakCount = collected.valid;
        consumedTruePeakPairs = collected.consumed;
        truePeakSamplesLost = collected.lostSamples;
    }

    collectedTruePeakCount = std::clamp (collectedTruePeakCount, 0, (int) truePeakValues.size());
    // Consumed pairs may not be fewer than the valid results, because followOverRuns() places the
    // first result at clock + consumed - valid. A smaller number would put it before the clock.
    consumedTruePeakPairs = std::max (consumedTruePeakPairs, collectedTruePeakCount);
}

void KestovarAnalyzer::summariseChunkTruePeaks() noexcept
{
    chunkTruePeakLinear = 0.0;
    int best = -1;
    // The strict comparison keeps the first of equal values: 0.4, 0.9, 0.9 selects index 1. The
    // block-wide test further down is strict for the same reason, so an equal peak in a later
    // chunk does not move the position.
    for (int i = 0; i < collectedTruePeakCount; ++i)
        if (best < 0 || truePeakValues[(size_t) i] > truePeakValues[(size_t) best])
            best = i;
    if (best < 0)
        return;

    chunkTruePeakLinear = truePeakValues[(size_t) best];

    // The block keeps its earliest largest value, with its position on the session clock.
    auto& b = blockState;
    if (chunkTruePeakLinear > 0.0 && (! b.hasTruePeak || chunkTruePeakLinear > b.truePeakLinear))
    {
        b.hasTruePeak = true;
        b.truePeakLinear = chunkTruePeakLinear;
        // The tracker counts positions within its own stream; the base shifts them onto the
        // session clock.
        b.truePeakPosition = truePeakPositions[(size_t) best] + (double) truePeakPositionBase;
    }
}

void KestovarAnalyzer::measureFrames (const float* left, const float* right, int length) noexcept
{
    if (useReferenceKernels)
    {
        measureFramesReference (left, right, length);
        return;
    }

    // The DC means and the stereo sums, then the sustained-DC filter over the whole chunk
    // and its bookkeeping: the same values as one pass per frame, as the two parts share
    // no state.
    const double c = dcMeanCoefficient;
    const double d = 1.0 - c;
    double meanL = dcMeanStateL, meanR = dcMeanStateR;
    double sumLR = 0.0, sumLL = 0.0, sumRR = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double l = left[i], r = right[i];

        meanL = c * meanL + d * l;
        // In silence the mean shrinks with every sample and would end in subnormal numbers, which
        // many processors handle slowly. Below 1e-20 it is set to exactly 0.
        if (std::abs (meanL) < 1.0e-20)
            meanL = 0.0;
        meanR = c * meanR + d * r;
        if (std::abs (meanR) < 1.0e-20)
            meanR = 0.0;

        sumLR += l * r;
        sumLL += l * l;
        sumRR += r * r;
    }

    dcMeanStateL = meanL;
    dcMeanStateR = meanR;
    dcMeanL.store (meanL, std::memory_order_relaxed);
    dcMeanR.store (meanR, std::memory_order_relaxed);
    // Added and not assigned: several chunks contribute to one block, and smoothStereoSums()
    // divides the total by the block's frames.
    blockState.sumLR += sumLR;
    blockState.sumLL += sumLL;
    blockState.sumRR += sumRR;

    if (sustainedDcFilter.getLength() <= 0)
        return;

    double* dcLeft = sustainedDcLeft.data();
    double* dcRight = sustainedDcRight.data();
    sustainedDcFilter.processBlock (left, right, dcLeft, dcRight, length);

    // Stretches whose filtered DC keeps its sign and stays below both event levels change
    // little: the windows take them whole and the event state only counts quiet samples.
    // Anything else goes sample by sample.
    const auto warmup = sustainedDcWarmup;
    for (int first = 0; first < length; first += dcStretchSamples)
    {
        const int count = std::min (dcStretchSamples, length - first);
        const double* l = dcLeft + first;
        const double* r = dcRight + first;
        const bool quiet = ! dcEventsEnabled || staysBelowDcEventLevels (l, r, count);
        // The session window is asked only if the stretch is quiet. When it refuses, the same
        // samples are given to it one by one below, so a refusal must leave the window unchanged.
        if (quiet && sessionWindow.noteSustainedDcStretch (l, r, count, warmup, warmup))
        {
            // The pass window can have a different history from the session window and may refuse
            // a stretch the other accepted. It alone then takes the samples singly.
            if (! passWindow.noteSustainedDcStretch (l, r, count, warmup, warmup))
                for (int i = 0; i < count; ++i)
                    passWindow.noteSustainedDc (l[i], r[i], warmup, warmup);
            if (dcEventsEnabled)
                countQuietDcEventSamples (count);
            continue;
        }

        for (int i = 0; i < count; ++i)
        {
            // The window is updated before the event check, which reads that window's flags and
            // run starts for this very sample.
            sessionWindow.noteSustainedDc (l[i], r[i], warmup, warmup);
            passWindow.noteSustainedDc (l[i], r[i], warmup, warmup);
            if (dcEventsEnabled)
                noteSustainedDcEvent (l[i], r[i]);
        }
    }
}

// Compares with the lower of the two levels, so neither an onset nor a continuation is possible in
// a stretch that passes. The loop has no early exit, which suits vector code.
bool KestovarAnalyzer::staysBelowDcEventLevels (const double* dcL, const double* dcR, int count) const noexcept
{
    // As noteSustainedDcEvent() forms its level; a NaN level counts as not below.
    const float lowest = std::min (dcEventStartLevel, dcEventContinueLevel);
    bool below = true;
    for (int i = 0; i < count; ++i)
        below &= (float) std::max (std::abs (dcL[i]), std::abs (dcR[i])) < lowest;
    return below;
}

// With an end length of 24000 and a count of 23900, a stretch of 256 brings the count to 24156 and
// ends the event. Counting sample by sample would end it inside the stretch and arrive at the same
// state.
void KestovarAnalyzer::countQuietDcEventSamples (int count) noexcept
{
    // noteSustainedDcEvent() for samples below both levels: each one is quiet, and an active
    // event ends once the quiet spell is long enough.
    dcEventQuietSamples += count;
    if (dcEventActive && dcEventQuietSamples >= blockState.dcEventEndSamples)
        dcEventActive = false;
}

// Plain per-frame form of measureFrames(). It feeds the filter, windows and event check one sample
// at a time, in the order that the stretch handling has to reproduce, so a change in one needs the
// same change in the other.
void KestovarAnalyzer::measureFramesReference (const float* left, const float* right, int length) noexcept
{
    const double c = dcMeanCoefficient;
    const double d = 1.0 - c;
    double meanL = dcMeanStateL, meanR = dcMeanStateR;
    double sumLR = 0.0, sumLL = 0.0, sumRR = 0.0;
    const bool sustainedDcOn = sustainedDcFilter.getLength() > 0;

    for (int i = 0; i < length; ++i)
    {
        const double l = left[i], r = right[i];

        meanL = c * meanL + d * l;
        if (std::abs (meanL) < 1.0e-20)
            meanL = 0.0;
        meanR = c * meanR + d * r;
        if (std::abs (meanR) < 1.0e-20)
            meanR = 0.0;

        if (sustainedDcOn)
        {
            const double dcL = sustainedDcFilter.push (0, l);
            const double dcR = sustainedDcFilter.push (1, r);
            sessionWindow.noteSustainedDc (dcL, dcR, sustainedDcWarmup, sustainedDcWarmup);
            passWindow.noteSustainedDc (dcL, dcR, sustainedDcWarmup, sustainedDcWarmup);
            if (dcEventsEnabled)
                noteSustainedDcEvent (dcL, dcR);
        }

        sumLR += l * r;
        sumLL += l * l;
        sumRR += r * r;
    }

    dcMeanStateL = meanL;
    dcMeanStateR = meanR;
    dcMeanL.store (meanL, std::memory_order_relaxed);
    dcMeanR.store (meanR, std::memory_order_relaxed);
    blockState.sumLR += sumLR;
    blockState.sumLL += sumLL;
    blockState.sumRR += sumRR;
}

void KestovarAnalyzer::noteSustainedDcEvent (double dcL, double dcR) noexcept
{
    const auto& left = sessionWindow.getDcChannel (0);
    const auto& right = sessionWindow.getDcChannel (1);
    const bool anyFlagged = left.flagged || right.flagged;
    const float level = (float) std::max (std::abs (dcL), std::abs (dcR));

    // A sample counts as quiet if neither channel is flagged or if the level is under the continue
    // level. One loud flagged sample sets the count back to 0, so the spell has to be unbroken.
    if (anyFlagged && level >= dcEventContinueLevel)
        dcEventQuietSamples = 0;
    else
        ++dcEventQuietSamples;

    // One event marks an onset; the next one needs a quiet spell first.
    if (dcEventActive)
    {
        if (dcEventQuietSamples >= blockState.dcEventEndSamples)
            dcEventActive = false;
        return;
    }
    // An onset needs a flagged channel and the start level together. This is reached only when no
    // event is active.
    if (! (anyFlagged && level >= dcEventStartLevel))
        return;

    dcEventActive = true;
    dcEventQuietSamples = 0;

    const auto& b = blockState;
    // The event begins where the DC run began and not at the sample that raised the level. If both
    // channels are flagged, with runs from 4800 and 5200, it begins at 4800.
    const std::int64_t start = left.flagged && right.flagged ? std::min (left.runStart, right.runStart)
                                                             : (left.flagged ? left.runStart : right.runStart);
    DeliveryEvent e;
    e.kind = DeliveryEvent::sustainedDc;
    e.startSeconds = (double) start / b.rate;
    e.hostTimeValid = b.hostTimeValid;
    // The run may have begun in an earlier block, which makes the offset negative. With host time
    // 100000, a block start of 50000 on the session clock and a run start of 49000, the result is
    // sample 99000, or 2.0625 s at 48 kHz.
    e.hostSeconds = b.hostTimeValid ? (double) (b.hostTimeInSamples + start - b.sessionSamplesAtStart) / b.rate : 0.0;
    e.inSettleWindow = start < b.settleSamples;
    e.level = level;
    // The handle is not kept: a DC event marks an onset and is not closed with a duration later.
    eventRing.log (e);
}

void KestovarAnalyzer::flagClippedFrames (const float* left, const float* right, int length) noexcept
{
    int clipped = 0;
    for (int i = 0; i < length; ++i)
    {
        // A sample exactly at the threshold counts as clipped. A frame has one flag for both
        // channels, so clipping on both at once counts once.
        const bool isClipped = std::abs (left[i]) >= clipThreshold || std::abs (right[i]) >= clipThreshold;
        clipFlags[(size_t) i] = isClipped ? 1 : 0;
        clipped += isClipped ? 1 : 0;
    }
    // Lets followClipRuns() pass over a chunk without clipping instead of scanning its flags.
    chunkClippedFrames = clipped;
    blockState.clipFrames += clipped;
}

void KestovarAnalyzer::writeGoniometer (const float* left, const float* right, int length) noexcept
{
    int index = goniometerIndex;
    for (int i = 0; i < length; ++i)
    {
        goniometerL[(size_t) index].store (left[i], std::memory_order_relaxed);
        goniometerR[(size_t) index].store (right[i], std::memory_order_relaxed);
        index = (index + 1) & (goniometerSize - 1);
    }
    goniometerIndex = index;
    // The release store publishes the samples written above; copyGoniometer() loads the index with
    // acquire and so sees them.
    goniometerWriteIndex.store (index, std::memory_order_release);
}

void KestovarAnalyzer::updateCrestSlots (const float* left, const float* right, int length) noexcept
{
    float crest = idleLevelDb;
    // The published crest factor changes only when the slots report a new value; until then
    // readers keep the last one.
    if (crestSlots.process (left, right, length, chunkChannels > 1, loudness.getSamplesPer100ms(), crest))
        crestFactorDb.store (crest, std::memory_order_relaxed);
}

void KestovarAnalyzer::updateTruePeakSlots() noexcept
{
    if (collectedTruePeakCount <= 0)
        return;
    const float chunkMaxDb = linearToDb ((double) (float) chunkTruePeakLinear);
    if (truePeakSlots.addChunk (chunkMaxDb, collectedTruePeakCount, loudness.getSamplesPer100ms()))
    {
        truePeakMax400msDb.store (truePeakSlots.getMax400msDb(), std::memory_order_relaxed);
        truePeakMax3sDb.store (truePeakSlots.getMax3sDb(), std::memory_order_relaxed);
    }
}

// A run starts at a clipped frame and ends after runHoldSamples frames in a row without clipping,
// so clips separated by shorter gaps form one event. The run lives in a member and can span chunks
// and blocks.
void KestovarAnalyzer::followClipRuns (int start, int length) noexcept
{
    if (! clipRun.active && chunkClippedFrames == 0)
        return;

    auto& b = blockState;
    const auto endRun = [&] (std::int64_t offset)
    {
        clipRun.active = false;
        // Taking off the hold leaves the distance from the first to the last clipped frame. With a
        // hold of 480 and clipping at samples 1000 to 1009, the run ends at 1489 and lasts 1489 -
        // 480 - 1000 = 9 samples. A single clipped frame gives 0.
        const double duration = (double) (b.sessionSamplesAtStart + offset - b.runHoldSamples - clipRun.startSample) / b.rate;
        eventRing.close (openClipEvent, std::max (0.0, duration), 1.0f);
        openClipEvent = -1;
    };

    if (chunkClippedFrames == 0)
    {
        // Only the hold counts down: it ends within this chunk or carries on.
        if (clipRun.holdLeft > length)
            clipRun.holdLeft -= length;
        else
            endRun (start + clipRun.holdLeft - 1);
        return;
    }

    for (int i = 0; i < length; ++i)
    {
        const std::int64_t offset = start + i;
        if (clipFlags[(size_t) i] != 0)
        {
            // Each clipped frame restores the full hold, also within a run that is already open.
            clipRun.holdLeft = b.runHoldSamples;
            if (! clipRun.active)
            {
                clipRun.active = true;
                clipRun.startSample = b.sessionSamplesAtStart + offset;

                DeliveryEvent e;
                e.kind = DeliveryEvent::clip;
                e.startSeconds = (double) (b.sessionSamplesAtStart + offset) / b.rate;
                e.hostTimeValid = b.hostTimeValid;
                e.hostSeconds = b.hostTimeValid ? (double) (b.hostTimeInSamples + offset) / b.rate : 0.0;
                // The event lies in the settle window if either clock, session or pass, has only
                // just started.
                e.inSettleWindow = b.sessionSamplesAtStart + offset < b.settleSamples
                                   || b.passSamplesAtStart + offset < b.settleSamples;
                e.level = 1.0f;
                openClipEvent = eventRing.log (e);
                ++b.clipEvents;
            }
            ++b.clipSamples;
        }
        else if (clipRun.active && clipRun.holdLeft-- <= 1)
        {
            endRun (offset);
        }
    }
}

void KestovarAnalyzer::handleLostTruePeakInput() noexcept
{
    if (truePeakSamplesLost > 0)
    {
        const auto& b = blockState;
        if (overRun.active)
        {
            // The open over ends at the clock as it stood before the gap, so the clock is advanced
            // only afterwards.
            const double duration = (double) (truePeakClock - overRun.startSample) / b.rate;
            eventRing.close (openOverEvent, std::max (0.0, duration), linearToDb (overRun.peak));
            openOverEvent = -1;
        }
        // Starting afresh keeps a run from spanning samples that were not measured; the slot
        // maxima are cleared for the same reason.
        overRun = {};
        clearTruePeakSlots();
        sessionWindow.noteLostTruePeakInput (truePeakSamplesLost);
        passWindow.noteLostTruePeakInput (truePeakSamplesLost);
        // The lost samples still took up time. Counting them keeps later over positions in line
        // with the audio.
        truePeakClock += truePeakSamplesLost;
    }

    // The tracker's new stream starts where the session clock now stands.
    if (truePeakResynchronised)
        truePeakPositionBase = truePeakClock;
}

void KestovarAnalyzer::publishTruePeakNeeds() noexcept
{
    // The open 100 ms slot is the group whose maximum the workers keep exact; the hold
    // comes with it from the tracker.
    if (! screenTruePeakWorkers || truePeakSourceForTesting != nullptr || ! truePeakEnabled)
        return;
    const auto slotLength = (std::int64_t) loudness.getSamplesPer100ms();
    // The second argument is the last result index of the open slot, counted from the last clear.
    // With slots of 4800 and two closed, it is 3 * 4800 - 1 = 14399.
    truePeakTracker.publishReadingNeeds (truePeakSlots.getOpenSlotStart(),
                                         (truePeakSlots.getClosedSinceClear() + 1) * slotLength - 1,
                                         truePeakSlots.getResultsSinceClear());
}

void KestovarAnalyzer::followOverRuns() noexcept
{
    auto& b = blockState;
    const int valid = collectedTruePeakCount;
    // The valid results take the newest positions of the pairs consumed in this chunk.
    const std::int64_t firstPosition = truePeakClock + consumedTruePeakPairs - valid;

    // With the clock at 10000, 512 pairs consumed and 500 valid results, the first result belongs
    // to position 10012 and the last to 10511.
    for (int i = 0; i < valid; ++i)
    {
        const std::int64_t position = firstPosition + i;
        const float value = (float) truePeakValues[(size_t) i];
        // The lower threshold inside a run keeps a peak that hovers around full scale from
        // splitting into many events: 1.02, 0.98, 0.97 is one over of three samples, whereas 0.98
        // alone starts nothing.
        const float threshold = overRun.active ? overContinueThreshold : overStartThreshold;

        if (value > threshold)
        {
            overRun.holdLeft = b.runHoldSamples;
            ++b.overSamples;
            if (overRun.active)
            {
                overRun.peak = std::max (overRun.peak, value);
                continue;
            }

            overRun.active = true;
            overRun.startSample = position;
            overRun.peak = value;

            DeliveryEvent e;
            e.kind = DeliveryEvent::truePeakOver;
            e.startSeconds = (double) position / b.rate;
            e.hostTimeValid = b.hostTimeValid;
            e.hostSeconds = b.hostTimeValid ? (double) (b.hostTimeInSamples - b.sessionSamplesAtStart + position) / b.rate : 0.0;
            e.inSettleWindow = position < b.settleSamples;
            // The event is logged with the value that opened it; closing it passes the highest
            // value of the run.
            e.level = linearToDb (value);
            openOverEvent = eventRing.log (e);
            ++b.overEvents;
        }
        else if (overRun.active && overRun.holdLeft-- <= 1)
        {
            overRun.active = false;
            // As with clips, the hold is taken off, which leaves the distance from the first to
            // the last sample above the threshold.
            const double duration = (double) (position - b.runHoldSamples - overRun.startSample) / b.rate;
            eventRing.close (openOverEvent, std::max (0.0, duration), linearToDb (overRun.peak));
            openOverEvent = -1;
        }
    }

    // Moves by the pairs consumed and not by the valid results, so positions without a usable
    // result still pass on the clock.
    truePeakClock += consumedTruePeakPairs;
}

//==============================================================================
// Block-end steps.

void KestovarAnalyzer::updateHeldSamplePeaks (int numFrames) noexcept
{
    // No time passes in an empty block, so the hold state stays as it is.
    if (numFrames <= 0)
        return;
    const double rate = getSampleRate();
    heldPeakStateL = kestovar::dsp::applyPeakHold (heldPeakStateL, blockSamplePeak[0], numFrames, rate);
    heldPeakStateR = kestovar::dsp::applyPeakHold (heldPeakStateR, blockSamplePeak[1], numFrames, rate);
    heldSamplePeakL.store (heldPeakStateL, std::memory_order_relaxed);
    heldSamplePeakR.store (heldPeakStateR, std::memory_order_relaxed);
}

void KestovarAnalyzer::smoothStereoSums (int numFrames) noexcept
{
    // An empty block would divide the sums by 0 below.
    if (numFrames <= 0)
        return;
    const auto& b = blockState;
    // The step depends on the block's duration, so the smoothing speed does not depend on block
    // size. With 512 frames at 48 kHz, g = 1 - exp(-0.10667), about 0.101; two blocks of 256 with
    // the same mean move the value equally far, apart from rounding.
    const auto g = (float) (1.0 - std::exp (-((double) numFrames / b.rate) / stereoSmoothingSeconds));
    smoothedLR += g * ((float) (b.sumLR / numFrames) - smoothedLR);
    smoothedLL += g * ((float) (b.sumLL / numFrames) - smoothedLL);
    smoothedRR += g * ((float) (b.sumRR / numFrames) - smoothedRR);
    stereoLR.store (smoothedLR, std::memory_order_relaxed);
    stereoLL.store (smoothedLL, std::memory_order_relaxed);
    stereoRR.store (smoothedRR, std::memory_order_relaxed);
}

// Unlike the two steps before it, this also runs for a block of 0 frames, which is how true peaks
// collected by the final flush reach the windows. Both windows receive the same facts and differ
// only in when they were restarted.
void KestovarAnalyzer::updateDeliveryWindows (int numFrames) noexcept
{
    const auto& b = blockState;
    kestovar::DeliveryBlockFacts facts;
    facts.frames = numFrames;
    facts.rate = b.rate;
    facts.hostTimeValid = b.hostTimeValid;
    facts.hostTimeInSamples = b.hostTimeInSamples;
    facts.sessionSamplesAtStart = b.sessionSamplesAtStart;
    facts.settleSamples = b.settleSamples;
    facts.hasTruePeak = b.hasTruePeak;
    facts.truePeakLinear = b.truePeakLinear;
    facts.truePeakPosition = b.truePeakPosition;
    facts.clipFrames = b.clipFrames;
    facts.clipSamples = b.clipSamples;
    facts.clipEvents = b.clipEvents;
    facts.overEvents = b.overEvents;
    facts.overSamples = b.overSamples;
    facts.correlation = kestovar::dsp::stereoCorrelation (smoothedLR, smoothedLL, smoothedRR);
    facts.sustainedDcFilterOn = sustainedDcFilter.getLength() > 0;

    // Publishing follows the folding, so the published values include this block.
    sessionWindow.foldInBlock (facts);
    passWindow.foldInBlock (facts);
    sessionWindow.publish();
    passWindow.publish();
}
