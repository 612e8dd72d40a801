#include "TruePeakTracker.h"
#include "CanonicalTruePeakBatch.h"
#include "CanonicalTruePeakScreen.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestovar
{

namespace
{
    // Held peaks: a value within 0.999 of the hold raises it, otherwise the hold decays by
    // 10^(−24/20) per second of results, that is 24 dB per second.
    constexpr double holdRaiseRatio = 0.999;
    constexpr double decayPerSecond = 0.06309573444801933;
    // Relative margin that covers the float roundings of the hold and of a chunk's peak.
    constexpr double holdRoundingMargin = 1.0 / (1 << 20);

    // Direct-mode result rings hold four blocks plus some slack. Asynchronous result rings
    // hold one block more than the input rings plus one worker batch: a worker frees its
    // batch's input space before it evaluates it, so up to a batch more than the input ring
    // can be outstanding. A result dropped for lack of room could never be accounted for and
    // would pair the two channels' results out of step.
    constexpr int directRingBlocks = 4;
    constexpr int directRingSlack = 128;
    constexpr int inputRingBlocks = 64;
    constexpr int asyncResultRingBlocks = 65;

    // Direct-mode intervals that might beat the best peak are evaluated this many at a
    // time ahead of the walk that decides which of them count.
    constexpr int speculativeBatch = 8;

    const float zeroContext[TruePeakTracker::contextSamples] {};
}

//==============================================================================
void TruePeakTracker::Sink::onResult (const dsp::TruePeakSnapshot& snapshot)
{
    if (rings == nullptr || snapshot.channel < 0 || snapshot.channel >= channelCount)
        return;
    if (runner != nullptr && snapshot.generation != runner->getGeneration())
        return;
    auto& ring = rings[snapshot.channel];
    if (ring.size() == 0)
        return;
    // A full ring drops the result: the consumer has stopped reading.
    ring.push ({ snapshot.peak, snapshot.position, snapshot.primed, snapshot.generation });
}

//==============================================================================
TruePeakTracker::~TruePeakTracker()
{
    release();
}

void TruePeakTracker::prepare (double newSampleRate, int newBlockSize, bool enable, bool directMode)
{
    release();
    sampleRate = newSampleRate;
    blockSize = std::max (1, newBlockSize);
    direct = directMode;
    enabled = enable;
    heldPeak.store (0.0f, std::memory_order_relaxed);

    if (! enabled)
        return;

    if (direct)
    {
        const auto queued = (size_t) (directRingBlocks * blockSize + directRingSlack);
        directValues.assign (queued, 0.0);
        directPositions.assign (queued, 0.0);
        directPrimed.assign (queued, 0);
        // The zero context is a block of 95, possibly longer than the block size.
        ensureDirectCapacity (std::max (blockSize, contextSamples));
    }
    else
    {
        for (auto& ring : results)
            ring.resize ((size_t) (asyncResultRingBlocks * blockSize + dsp::AsyncAnalysisRunner::batchSamples));
        sink.rings = results;
        sink.channelCount = 2;
        runner = std::make_unique<dsp::AsyncAnalysisRunner>();
        sink.runner = runner.get();
        runner->setScreening (screenSettings());
        runner->prepare (sampleRate, 2, (unsigned long) inputRingBlocks * (unsigned long) blockSize, &sink);
    }
    ready = true;
}

void TruePeakTracker::release()
{
    abandonDirect();
    // Destroying the runner joins the workers after they drain; only then may the rings go.
    runner.reset();
    sink.rings = nullptr;
    sink.runner = nullptr;
    sink.channelCount = 0;
    ready = false;
    for (auto& ring : results)
        ring.resize (0);
    for (int ch = 0; ch < 2; ++ch)
    {
        blockSamples[ch] = {};
        maxima[ch] = {};
        coarse[ch] = {};
        middles[ch] = {};
        bounds[ch] = {};
        blockPeaks[ch] = {};
        blockPositions[ch] = {};
        computed[ch] = {};
        quarticDone[ch] = {};
    }
    rangeScratch = {};
    directValues = {};
    directPositions = {};
    directPrimed = {};
    screenScratch = {};
    candidateIndices = {};
    candidatePeaks = {};
    candidateMus = {};
    directCapacity = 0;
    clearStream();
}

void TruePeakTracker::clearStream() noexcept
{
    for (auto& channel : context)
        std::fill (std::begin (channel), std::end (channel), 0.0);
    streamSamples = 0;
    contextCount = 0;
    warmupDiscarded = 0;
    samplesSubmitted = 0;
    samplesConsumed = 0;
    generationBase = 0;
    takenInGeneration = 0;
    validInGeneration = 0;
    directOverflowed = false;
    evaluatedIntervals = 0;
    directRead = directWritten = 0;
}

void TruePeakTracker::reset() noexcept
{
    heldPeak.store (0.0f, std::memory_order_relaxed);
    if (! ready)
        return;
    if (runner != nullptr)
        runner->startNewGeneration();
    abandonDirect();
    // Results still in flight from the old generation carry its stamp and are dropped.
    for (auto& ring : results)
        ring.discardAll();
    clearStream();
}

//==============================================================================
bool TruePeakTracker::submit (const juce::AudioBuffer<float>& block) noexcept
{
    return submit (block.getArrayOfReadPointers(), block.getNumChannels(), block.getNumSamples());
}

bool TruePeakTracker::submit (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! ready || numSamples <= 0 || numChannels <= 0 || channels == nullptr)
        return true;

    // Channel 0 is the left input and the last of the first two the right: a mono block
    // feeds both with the same samples.
    const float* input[2] = { channels[0], channels[std::min (numChannels, 2) - 1] };
    samplesSubmitted += numSamples;

    if (direct)
        return submitDirect (input, numSamples);
    return runner->submit (input, numSamples);
}

bool TruePeakTracker::pushZeroContext (int) noexcept
{
    if (! ready)
        return true;
    const float* zeros[2] = { zeroContext, zeroContext };
    return submit (zeros, 2, contextSamples);
}

//==============================================================================
void TruePeakTracker::setReferenceScreening (bool useReference) noexcept
{
    finishDirect();
    referenceScreening = useReference;
    if (runner != nullptr)
        runner->setScreening (screenSettings());
}

dsp::AsyncAnalysisRunner::ScreenSettings TruePeakTracker::screenSettings() const noexcept
{
    dsp::AsyncAnalysisRunner::ScreenSettings settings;
    settings.enabled = ! referenceScreening;
    settings.overLevel = overCandidateLevel;
    // The hold decays per chunk by a factor rounded to float and a float product: two
    // roundings of at most 2^-24 each per chunk, and a chunk holds at least one result.
    settings.logDecayPerResult = std::log (decayPerSecond) / std::max (sampleRate, 1.0) - holdRoundingMargin;
    settings.firstUsedResult = contextSamples;
    return settings;
}

void TruePeakTracker::publishReadingNeeds (std::int64_t groupFirst, std::int64_t groupLast, std::int64_t resultsSinceGroupsBegan) noexcept
{
    if (runner == nullptr)
        return;
    dsp::AsyncAnalysisRunner::Needs needs;
    needs.generation = runner->getGeneration();
    needs.taken = takenInGeneration;
    needs.heldLevel = holdRaiseRatio * (double) heldPeak.load (std::memory_order_relaxed) * (1.0 - holdRoundingMargin);
    // The groups count valid results from this generation's first one; groups that began
    // anywhere else are not known here.
    if (resultsSinceGroupsBegan == validInGeneration && groupFirst >= 0 && groupLast >= groupFirst)
    {
        needs.groupStart = contextSamples + groupFirst;
        needs.groupEnd = contextSamples + groupLast;
    }
    runner->publishNeeds (needs);
}

void TruePeakTracker::setScreenRangeSamples (int samples)
{
    finishDirect();
    screenRangeSamples = (std::clamp (samples, 8, 1 << 20) + 7) / 8 * 8;
    if (directCapacity > 0)
    {
        const int capacity = directCapacity;
        directCapacity = 0;
        ensureDirectCapacity (capacity);
    }
}

void TruePeakTracker::ensureDirectCapacity (int numSamples)
{
    if (numSamples <= directCapacity)
        return;
    directCapacity = numSamples;
    const auto groups = (size_t) (numSamples / 8 + 1);
    for (int ch = 0; ch < 2; ++ch)
    {
        blockSamples[ch].assign ((size_t) (contextSamples + numSamples), 0.0);
        maxima[ch].assign ((size_t) numSamples, 0.0);
        coarse[ch].assign ((size_t) numSamples, 0.0);
        middles[ch].assign ((size_t) numSamples, 0.0);
        bounds[ch].assign ((size_t) numSamples, 0.0);
        blockPeaks[ch].assign ((size_t) numSamples, 0.0);
        blockPositions[ch].assign ((size_t) numSamples, 0.0);
        computed[ch].assign ((size_t) numSamples, 0);
        quarticDone[ch].assign (groups, 0);
    }
    const int ranges = 2 * ((numSamples + screenRangeSamples - 1) / screenRangeSamples);
    rangeScratch.resize ((size_t) ranges);
    for (auto& r : rangeScratch)
    {
        r.window.assign ((size_t) dsp::CanonicalTruePeakScreen::scratchSize (screenRangeSamples), 0.0);
        r.candidates.assign ((size_t) screenRangeSamples, 0);
        r.peaks.assign ((size_t) screenRangeSamples, 0.0);
        r.mus.assign ((size_t) screenRangeSamples, 0.0);
    }
    screenScratch.assign ((size_t) dsp::CanonicalTruePeakScreen::scratchSize (numSamples), 0.0);
    candidateIndices.assign ((size_t) numSamples, 0);
    candidatePeaks.assign ((size_t) numSamples, 0.0);
    candidateMus.assign ((size_t) numSamples, 0.0);
}

int TruePeakTracker::submitDeferred (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! ready || ! direct || referenceScreening || numSamples <= 0 || numChannels <= 0 || channels == nullptr)
    {
        submit (channels, numChannels, numSamples);
        return 0;
    }
    const float* input[2] = { channels[0], channels[std::min (numChannels, 2) - 1] };
    samplesSubmitted += numSamples;
    beginDirect (input, numSamples);
    return rangeTaskCount;
}

void TruePeakTracker::runDeferredRange (int task) noexcept
{
    runRangeTask (this, task);
}

bool TruePeakTracker::beginDirect (const float* const* input, int n)
{
    // The previous block's results are queued first.
    bool ok = finishDirect();
    ensureDirectCapacity (n);

    for (int ch = 0; ch < 2; ++ch)
    {
        double* samples = blockSamples[ch].data();
        std::copy (std::begin (context[ch]), std::end (context[ch]), samples);
        for (int k = 0; k < n; ++k)
            samples[contextSamples + k] = (double) input[ch][k];
        std::fill (computed[ch].begin(), computed[ch].begin() + n, (std::uint8_t) 0);
    }
    pendingSamples = n;
    directPending = true;
    rangesPerChannel = (n + screenRangeSamples - 1) / screenRangeSamples;
    rangeTaskCount = referenceScreening ? 0 : 2 * rangesPerChannel;
    for (int t = 0; t < rangeTaskCount; ++t)
        rangeScratch[(size_t) t].evaluated = 0;
    return ok;
}

bool TruePeakTracker::submitDirect (const float* const* input, int n)
{
    const bool ok = beginDirect (input, n);
    if (referenceScreening)
        screenReference (n);
    for (int t = 0; t < rangeTaskCount; ++t)
        runRangeTask (this, t);
    return finishDirect() && ok;
}

void TruePeakTracker::runRangeTask (void* tracker, int task) noexcept
{
    auto& t = *static_cast<TruePeakTracker*> (tracker);
    const int channel = task % 2;
    const int range = task / 2;
    const int begin = range * t.screenRangeSamples;
    const int end = std::min (t.pendingSamples, begin + t.screenRangeSamples);
    t.screenRange (channel, begin, end, t.rangeScratch[(size_t) task]);
}

void TruePeakTracker::abandonDirect() noexcept
{
    directPending = false;
    rangeTaskCount = 0;
}

bool TruePeakTracker::finishDirect() noexcept
{
    if (! directPending)
        return true;
    directPending = false;
    const int n = pendingSamples;

    for (int t = 0; t < rangeTaskCount; ++t)
        evaluatedIntervals += rangeScratch[(size_t) t].evaluated;
    rangeTaskCount = 0;

    // One result per interval, the larger of the two channels', in stream order, queued
    // for collect(). The first 47 of a stream concern intervals before its first sample.
    if (directRead > 0)
    {
        const auto kept = directWritten - directRead;
        std::copy_n (directValues.begin() + (std::ptrdiff_t) directRead, kept, directValues.begin());
        std::copy_n (directPositions.begin() + (std::ptrdiff_t) directRead, kept, directPositions.begin());
        std::copy_n (directPrimed.begin() + (std::ptrdiff_t) directRead, kept, directPrimed.begin());
        directWritten = kept;
        directRead = 0;
    }
    bool ok = true;
    int k = 0;
    for (; k < n && warmupDiscarded < latencySamples; ++k)
        ++warmupDiscarded;
    if ((std::size_t) (n - k) > directValues.size() - directWritten)
        ok = false; // cannot happen while every block is collected (room for four blocks)
    for (; k < n && ok; ++k)
    {
        double peak = 0.0;
        double position = (double) (streamSamples + k - latencySamples);
        if (computed[0][(size_t) k] != 0)
        {
            peak = blockPeaks[0][(size_t) k];
            position = blockPositions[0][(size_t) k];
        }
        if (computed[1][(size_t) k] != 0 && blockPeaks[1][(size_t) k] > peak)
        {
            peak = blockPeaks[1][(size_t) k];
            position = blockPositions[1][(size_t) k];
        }
        directValues[directWritten] = peak;
        directPositions[directWritten] = position;
        directPrimed[directWritten] = contextCount + k >= contextSamples ? 1 : 0;
        ++directWritten;
    }
    directOverflowed = directOverflowed || ! ok;

    // The last 95 samples are the next block's context.
    for (int ch = 0; ch < 2; ++ch)
        std::copy (blockSamples[ch].begin() + n, blockSamples[ch].begin() + n + contextSamples, context[ch]);
    streamSamples += n;
    contextCount = (int) std::min<std::int64_t> ((std::int64_t) contextCount + n, contextSamples + 1);
    return ok;
}

int TruePeakTracker::evaluateAndStore (int channel, const int* intervals, int count, RangeScratch& scratch) noexcept
{
    if (count <= 0)
        return 0;
    int* newest = scratch.candidates.data();
    for (int i = 0; i < count; ++i)
        newest[i] = contextSamples + intervals[i];
    dsp::CanonicalTruePeakBatch::evaluate (blockSamples[channel].data(), newest, count, scratch.peaks.data(), scratch.mus.data());
    for (int i = 0; i < count; ++i)
        storeDirect (channel, intervals[i], scratch.peaks[(size_t) i], scratch.mus[(size_t) i]);
    scratch.evaluated += count;
    return count;
}

void TruePeakTracker::screenRange (int ch, int begin, int end, RangeScratch& scratch) noexcept
{
    const int count = end - begin;
    if (count <= 0)
        return;

    // 1. Window maxima and coarse bounds of every interval of the range. Ranges start at
    //    multiples of eight, so their groups of quartic bounds are the block's.
    dsp::CanonicalTruePeakScreen::Run run;
    run.samples = blockSamples[ch].data() + contextSamples + begin;
    run.count = count;
    run.maxima = maxima[ch].data() + begin;
    run.coarse = coarse[ch].data() + begin;
    run.middles = middles[ch].data() + begin;
    run.quartic = bounds[ch].data() + begin;
    run.quarticDone = quarticDone[ch].data() + begin / 8;
    run.screenCoarse (scratch.window.data());
    const double* coarseBound = coarse[ch].data();

    // 2. The interval with the largest coarse bound first, so that `best` is high early. A
    //    range whose bounds are all 0 is silent: nothing in it can matter.
    int largest = begin;
    for (int k = begin + 1; k < end; ++k)
        if (coarseBound[k] > coarseBound[largest])
            largest = k;
    if (! (coarseBound[largest] > 0.0))
        return;
    evaluateAndStore (ch, &largest, 1, scratch);
    double best = blockPeaks[ch][(size_t) largest];

    // 3. Every interval that might reach the over threshold.
    const auto overCandidate = [] (double bound) { return bound > overCandidateLevel; };
    int overCount = 0;
    int overList[speculativeBatch * 4];
    for (int k = begin; k < end; ++k)
    {
        if (computed[ch][(size_t) k] != 0 || ! run.mayReach (k - begin, overCandidate))
            continue;
        overList[overCount++] = k;
        if (overCount == (int) std::size (overList))
        {
            evaluateAndStore (ch, overList, overCount, scratch);
            overCount = 0;
        }
    }
    evaluateAndStore (ch, overList, overCount, scratch);
    for (int k = begin; k < end; ++k)
        if (computed[ch][(size_t) k] != 0)
            best = std::max (best, blockPeaks[ch][(size_t) k]);

    // 4. In order, every interval that might still reach the best exact peak so far. The
    //    candidates are evaluated a few at a time, ahead of the walk: `best` only rises, so a
    //    batch picked against the best at its start holds every interval the walk needs.
    for (int k = begin; k < end;)
    {
        int batch[speculativeBatch];
        int batchCount = 0;
        const auto reachesBest = [best] (double bound) { return bound > 0.0 && bound >= best; };
        for (; k < end && batchCount < speculativeBatch; ++k)
            if (computed[ch][(size_t) k] == 0 && run.mayReach (k - begin, reachesBest))
                batch[batchCount++] = k;
        evaluateAndStore (ch, batch, batchCount, scratch);
        for (int i = 0; i < batchCount; ++i)
            best = std::max (best, blockPeaks[ch][(size_t) batch[i]]);
    }
}

void TruePeakTracker::screenReference (int n) noexcept
{
    // 1. One quartic bound per interval.
    for (int ch = 0; ch < 2; ++ch)
        dsp::CanonicalTruePeakScreen::upperBoundBlock (blockSamples[ch].data() + contextSamples, n, bounds[ch].data(), screenScratch.data());

    // 2. Branch and bound over both channels: the interval with the largest bound first,
    //    so that `best` is high early and few other bounds reach it.
    double best = 0.0;
    int bestChannel = -1, bestIndex = -1;
    double largestBound = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < n; ++k)
            if (bounds[ch][(size_t) k] > largestBound)
            {
                largestBound = bounds[ch][(size_t) k];
                bestChannel = ch;
                bestIndex = k;
            }
    if (bestChannel >= 0)
    {
        refineDirect (bestChannel, bestIndex);
        best = blockPeaks[bestChannel][(size_t) bestIndex];
    }

    // 3. Every interval that might still beat the best exact peak (bound >= best), in
    //    order, each against the best so far. The candidates are evaluated a few at a
    //    time, ahead of that order: `best` only rises, so a batch picked against the best
    //    at its start holds every interval the walk would take, and the walk then keeps
    //    exactly those (an evaluation the walk rejects is dropped unseen).
    for (int ch = 0; ch < 2; ++ch)
    {
        int* candidates = candidateIndices.data();
        for (int k = 0; k < n;)
        {
            int count = 0;
            for (; k < n && count < speculativeBatch; ++k)
            {
                const double bound = bounds[ch][(size_t) k];
                if (computed[ch][(size_t) k] == 0 && bound > 0.0 && bound >= best)
                    candidates[count++] = contextSamples + k;
            }
            if (count == 0)
                continue;
            dsp::CanonicalTruePeakBatch::evaluate (blockSamples[ch].data(), candidates, count,
                                                   candidatePeaks.data(), candidateMus.data());
            for (int i = 0; i < count; ++i)
            {
                const int index = candidates[i] - contextSamples;
                if (bounds[ch][(size_t) index] >= best)
                {
                    storeDirect (ch, index, candidatePeaks[(size_t) i], candidateMus[(size_t) i]);
                    best = std::max (best, candidatePeaks[(size_t) i]);
                    ++evaluatedIntervals;
                }
            }
        }
    }

    // 4. Every interval that might reach the over threshold gets its exact value.
    for (int ch = 0; ch < 2; ++ch)
    {
        int* candidates = candidateIndices.data();
        int count = 0;
        for (int k = 0; k < n; ++k)
            if (computed[ch][(size_t) k] == 0 && bounds[ch][(size_t) k] > overCandidateLevel)
                candidates[count++] = contextSamples + k;
        dsp::CanonicalTruePeakBatch::evaluate (blockSamples[ch].data(), candidates, count,
                                               candidatePeaks.data(), candidateMus.data());
        for (int i = 0; i < count; ++i)
            storeDirect (ch, candidates[i] - contextSamples, candidatePeaks[(size_t) i], candidateMus[(size_t) i]);
        evaluatedIntervals += count;
    }
}

void TruePeakTracker::refineDirect (int channel, int index) noexcept
{
    if (computed[channel][(size_t) index] != 0)
        return;
    // The value depends only on the interval's 96 samples (block sample i is samples[95 + i]).
    const int newest = contextSamples + index;
    double peak = 0.0, mu = 0.0;
    dsp::CanonicalTruePeakBatch::evaluate (blockSamples[channel].data(), &newest, 1, &peak, &mu);
    storeDirect (channel, index, peak, mu);
    ++evaluatedIntervals;
}

void TruePeakTracker::storeDirect (int channel, int index, double peak, double mu) noexcept
{
    blockPeaks[channel][(size_t) index] = peak;
    blockPositions[channel][(size_t) index] = (double) (streamSamples + index - latencySamples) - mu;
    computed[channel][(size_t) index] = 1;
}

//==============================================================================
TruePeakTracker::Collected TruePeakTracker::collect (double* values, double* positions, int capacity) noexcept
{
    Collected out;
    if (! ready || values == nullptr || positions == nullptr || capacity <= 0)
        return out;

    // A direct block's results are queued first; a deferred block's ranges have run.
    if (! finishDirect())
        directOverflowed = true;

    if ((runner != nullptr && runner->isCancelled()) || directOverflowed)
    {
        // A ring overflowed: what is queued is lost. Account for it, keep the positions on
        // the stream clock, and let the workers start over.
        const auto lost = samplesSubmitted - samplesConsumed;
        if (lost > 0)
        {
            samplesConsumed = samplesSubmitted;
            out.lostSamples = lost;
        }
        for (auto& ring : results)
            ring.discardAll();
        directRead = directWritten = 0;
        takenInGeneration = 0;
        validInGeneration = 0;
        out.resynchronised = true;
        if (runner != nullptr)
        {
            runner->startNewGeneration();
            generationBase = samplesSubmitted;
            warmupDiscarded = 0;
        }
        // Direct results carry stream positions: the next block's continue the clock.
        directOverflowed = false;
        return out;
    }

    if (runner == nullptr)
    {
        collectDirect (values, positions, capacity, out);
        if (out.valid > 0)
            updateHeldPeak (out.peak, out.valid);
        return out;
    }

    const std::uint64_t currentGeneration = runner->getGeneration();
    // Only what is ready now: results arriving meanwhile wait for the next chunk.
    std::size_t budget[2] = { results[0].available(), results[1].available() };

    while (budget[0] > 0 && budget[1] > 0)
    {
        const Result* left = results[0].peek();
        const Result* right = results[1].peek();

        // A worker may finish a result of the old generation just after a new one began.
        if (left->generation != currentGeneration)
        {
            results[0].discard (1);
            --budget[0];
            continue;
        }
        if (right->generation != currentGeneration)
        {
            results[1].discard (1);
            --budget[1];
            continue;
        }

        // The first 47 results of a stream concern intervals before its first sample.
        if (warmupDiscarded < latencySamples)
        {
            results[0].discard (1);
            results[1].discard (1);
            --budget[0];
            --budget[1];
            ++warmupDiscarded;
            ++takenInGeneration;
            continue;
        }

        if (out.valid >= capacity || (collectLimit >= 0 && samplesConsumed >= collectLimit))
            break;

        const Result a = *left;
        const Result b = *right;
        results[0].discard (1);
        results[1].discard (1);
        --budget[0];
        --budget[1];
        ++samplesConsumed;
        ++out.consumed;
        ++takenInGeneration;

        double peak = 0.0, position = 0.0;
        if (a.primed)
        {
            peak = a.peak;
            position = a.position;
        }
        if (b.primed && (b.peak > peak || ! a.primed))
        {
            peak = b.peak;
            position = b.position;
        }
        if (! (a.primed || b.primed))
            continue;
        ++validInGeneration;

        position += (double) generationBase;
        values[out.valid] = peak;
        positions[out.valid] = position;
        if (out.valid == 0 || peak > out.peak)
        {
            out.peak = peak;
            out.position = position;
        }
        ++out.valid;
    }

    if (out.valid > 0)
        updateHeldPeak (out.peak, out.valid);
    return out;
}

bool TruePeakTracker::hasResultsThroughForTesting (std::int64_t pairs) const noexcept
{
    if (pairs <= samplesConsumed)
        return true;
    if (runner == nullptr)
        return false;
    const auto delivered = (std::int64_t) std::min (results[0].available(), results[1].available());
    const auto warmupLeft = std::max<std::int64_t> (0, latencySamples - warmupDiscarded);
    return samplesConsumed + delivered - warmupLeft >= pairs;
}

void TruePeakTracker::collectDirect (double* values, double* positions, int capacity, Collected& out) noexcept
{
    // The pairs finishDirect() queued, as the asynchronous loop of collect() takes them: both
    // channels of a pair are primed alike, and the larger value (the left one on a tie) was
    // chosen already.
    while (directRead < directWritten && out.valid < capacity)
    {
        const auto i = directRead++;
        ++samplesConsumed;
        ++out.consumed;
        if (directPrimed[i] == 0)
            continue;

        const double peak = directValues[i];
        values[out.valid] = peak;
        positions[out.valid] = directPositions[i];
        if (out.valid == 0 || peak > out.peak)
        {
            out.peak = peak;
            out.position = directPositions[i];
        }
        ++out.valid;
    }
}

void TruePeakTracker::updateHeldPeak (double chunkPeak, int validResults) noexcept
{
    const float value = (float) chunkPeak;
    float held = heldPeak.load (std::memory_order_relaxed);
    if ((double) value >= holdRaiseRatio * (double) held)
        held = std::max (held, value);
    else
        held *= (float) std::pow (decayPerSecond, (double) validResults / std::max (sampleRate, 1.0));
    heldPeak.store (held, std::memory_order_relaxed);
}

} // namespace kestovar
