/*
 * Turns a stereo sample stream into sliding-window figures for correlation and mono fold-down
 * loss. Samples enter through pushFrames(), which adds them to the open hop's sums and to a sample
 * history. A full hop moves through closeBucket() into per-hop sums, and publish() has
 * describeWindow() turn their total into a Window in the consumer's ring. publishFinalWindow()
 * reads the sample history instead, for a signal that ends inside a hop. Until prepare() succeeds
 * the window length is zero and pushFrames() returns at once.
 */
#include "MonoFoldWindowAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestovar::dsp
{

namespace
{
    // Reported while there is no geometry. isConfigured() looks at the window length, so this rate
    // alone does not mean the analyzer is ready.
    constexpr double unconfiguredSampleRate = 48000.0;
    // Rounding slack: a correlation or fold coefficient this far beyond ±1 cannot come from
    // real sums and marks the window as numerically suspect.
    constexpr double rangeTolerance = 1.000000001;

    bool isFiniteAndPositive (double value) noexcept
    {
        return std::isfinite (value) && value > 0.0;
    }

    template <typename Vector>
    void zero (Vector& v) noexcept
    {
        std::fill (v.begin(), v.end(), typename Vector::value_type {});
    }
}

MonoFoldWindowAnalyzer::MonoFoldWindowAnalyzer() = default;
MonoFoldWindowAnalyzer::~MonoFoldWindowAnalyzer() = default;

//==============================================================================
void MonoFoldWindowAnalyzer::prepare (double newSampleRate, double windowSeconds, double hopSeconds)
{
    bool valid = isFiniteAndPositive (newSampleRate) && isFiniteAndPositive (windowSeconds)
                 && isFiniteAndPositive (hopSeconds);

    std::int64_t buckets = 0, hop = 0;
    if (valid)
    {
        // Compared before rounding so that absurd ratios cannot overflow llround;
        // llround (4096.5) is already 4097.
        const double bucketRatio = windowSeconds / hopSeconds;
        valid = bucketRatio < (double) maxBuckets + 0.5;
        if (valid)
        {
            // The window is rounded to whole hops and is at least one hop long: 0.4 s over 0.1 s
            // gives 4 hops, while a hop four times as long as the window gives 0, raised to 1.
            buckets = std::max<std::int64_t> (1, std::llround (bucketRatio));
            const double hopProduct = newSampleRate * hopSeconds;
            valid = hopProduct < (double) maxWindowSamples + 0.5;
            if (valid)
            {
                hop = std::max<std::int64_t> (1, std::llround (hopProduct));
                // Dividing the limit instead of multiplying hop by buckets keeps the test free of
                // overflow. With 4 buckets a hop may have up to 1048576 samples; at 48000 Hz and
                // 0.1 s it has 4800, for a window of 19200.
                valid = hop <= maxWindowSamples / buckets;
            }
        }
    }

    if (! valid)
    {
        // A rejected configuration also discards the previous one, so old geometry is not left
        // behind with new arguments.
        clearConfiguration();
        return;
    }

    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    hopSamples.store (hop, std::memory_order_relaxed);
    bucketsPerWindow.store (buckets, std::memory_order_relaxed);
    windowSamples.store (hop * buckets, std::memory_order_relaxed);

    bucketSumLL.assign ((std::size_t) buckets, 0.0);
    bucketSumRR.assign ((std::size_t) buckets, 0.0);
    bucketSumLR.assign ((std::size_t) buckets, 0.0);
    bucketNonFinite.assign ((std::size_t) buckets, 0);
    historyL.assign ((std::size_t) (hop * buckets), 0.0f);
    historyR.assign ((std::size_t) (hop * buckets), 0.0f);
    for (auto& slot : ring)
        slot.publish (RingSlot {});

    // Windows are stamped with this number, which separates them from those measured under the
    // earlier geometry.
    generation.fetch_add (1, std::memory_order_acq_rel);
    clearRunningState();
}

void MonoFoldWindowAnalyzer::clearConfiguration()
{
    // The zero geometry is what stops pushFrames() and closeBucket() from indexing the vectors
    // emptied below or taking a remainder by zero.
    sampleRate.store (unconfiguredSampleRate, std::memory_order_relaxed);
    hopSamples.store (0, std::memory_order_relaxed);
    bucketsPerWindow.store (0, std::memory_order_relaxed);
    windowSamples.store (0, std::memory_order_relaxed);

    bucketSumLL = {};
    bucketSumRR = {};
    bucketSumLR = {};
    bucketNonFinite = {};
    historyL = {};
    historyR = {};
    // The ring's storage is fixed; with the counts at zero nothing in it is readable.
    for (auto& slot : ring)
        slot.publish (RingSlot {});

    generation.fetch_add (1, std::memory_order_acq_rel);
    active.store (false, std::memory_order_relaxed);
    clearRunningState();
}

// Resets the ring counters along with the producer's state, so it may run only while both threads
// are stopped. restart() repeats the producer part by itself and leaves the counters alone.
void MonoFoldWindowAnalyzer::clearRunningState() noexcept
{
    openLL = openRR = openLR = 0.0;
    openNonFinite = false;
    openCount = 0;
    bucketsClosed = 0;
    samplesPushed = 0;
    finalized = false;
    samplesSeen.store (0, std::memory_order_relaxed);
    writeCount.store (0, std::memory_order_release);
    readCount.store (0, std::memory_order_release);
    droppedCount.store (0, std::memory_order_release);
}

void MonoFoldWindowAnalyzer::restart (std::int64_t newStartSample) noexcept
{
    // Filling in place keeps the vector sizes that the slot and history indices rely on, and
    // allocates nothing.
    zero (bucketSumLL);
    zero (bucketSumRR);
    zero (bucketSumLR);
    zero (bucketNonFinite);
    zero (historyL);
    zero (historyR);
    openLL = openRR = openLR = 0.0;
    openNonFinite = false;
    openCount = 0;
    bucketsClosed = 0;
    samplesPushed = 0;
    finalized = false;
    samplesSeen.store (0, std::memory_order_relaxed);

    // The start first: a consumer that sees the new generation (acquire) sees its start.
    startSample.store (newStartSample, std::memory_order_relaxed);
    generation.fetch_add (1, std::memory_order_acq_rel);
}

//==============================================================================
void MonoFoldWindowAnalyzer::pushFrames (const float* left, const float* right, int numFrames) noexcept
{
    const auto hop = hopSamples.load (std::memory_order_relaxed);
    const auto window = windowSamples.load (std::memory_order_relaxed);
    if (hop <= 0 || window <= 0)
        return;

    int frame = 0;
    while (frame < numFrames)
    {
        // A run never crosses a hop boundary, so its history positions are contiguous:
        // samplesPushed = bucketsClosed·hop + openCount, which stays below the window end.
        const int run = (int) std::min<std::int64_t> (numFrames - frame, hop - openCount);
        const auto historyStart = (std::size_t) (samplesPushed % window);
        float* historyLeft = historyL.data() + historyStart;
        float* historyRight = historyR.data() + historyStart;

        double sumLL = openLL, sumRR = openRR, sumLR = openLR;
        bool nonFinite = openNonFinite;
        for (int i = 0; i < run; ++i)
        {
            float l = left[frame + i];
            float r = right[frame + i];
            // The zero goes into the history as well as the sums; a stored NaN would otherwise
            // spoil the total that publishFinalWindow() takes from there.
            if (! std::isfinite (l)) { nonFinite = true; l = 0.0f; }
            if (! std::isfinite (r)) { nonFinite = true; r = 0.0f; }
            // The product of two floats fits a double exactly, so only the additions round.
            const double dl = l, dr = r;
            sumLL += dl * dl;
            sumRR += dr * dr;
            sumLR += dl * dr;
            historyLeft[i] = l;
            historyRight[i] = r;
        }
        openLL = sumLL;
        openRR = sumRR;
        openLR = sumLR;
        openNonFinite = nonFinite;
        samplesPushed += run;
        openCount += run;
        frame += run;

        if (openCount >= hop)
            closeBucket();
    }

    samplesSeen.store (samplesPushed, std::memory_order_relaxed);
}

void MonoFoldWindowAnalyzer::closeBucket() noexcept
{
    const auto buckets = bucketsPerWindow.load (std::memory_order_relaxed);
    if (buckets <= 0)
        return;

    // Once all slots are filled this is the oldest hop. With 3 buckets the fourth hop to close
    // finds bucketsClosed at 3 and replaces slot 0.
    const auto slot = (std::size_t) (bucketsClosed % buckets);
    bucketSumLL[slot] = openLL;
    bucketSumRR[slot] = openRR;
    bucketSumLR[slot] = openLR;
    bucketNonFinite[slot] = openNonFinite ? 1 : 0;
    openLL = openRR = openLR = 0.0;
    openNonFinite = false;
    openCount = 0;
    ++bucketsClosed;

    // The first window needs a full set of hops.
    if (bucketsClosed < buckets)
        return;

    // Summed afresh from the hops rather than carried as running sums, so no rounding
    // drift accumulates over hours of signal.
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
    bool nonFinite = false;
    for (std::size_t b = 0; b < (std::size_t) buckets; ++b)
    {
        sumLL += bucketSumLL[b];
        sumRR += bucketSumRR[b];
        sumLR += bucketSumLR[b];
        nonFinite = nonFinite || bucketNonFinite[b] != 0;
    }

    // The position is derived from whole hops. With a hop of 4 and 3 buckets, the fourth close
    // gives end 16 and start 4.
    const auto end = bucketsClosed * hopSamples.load (std::memory_order_relaxed);
    publish (end - windowSamples.load (std::memory_order_relaxed), end, sumLL, sumRR, sumLR, nonFinite, false);
}

MonoFoldWindowAnalyzer::FinalWindowResult MonoFoldWindowAnalyzer::publishFinalWindow() noexcept
{
    if (finalized)
        return {};
    // Set before the length test, so a signal that was too short also uses up its one call.
    // restart() and prepare() clear it.
    finalized = true;

    const auto window = windowSamples.load (std::memory_order_relaxed);
    if (window <= 0 || samplesPushed < window)
        return { false, true };

    // With no open samples the signal ended on a hop boundary, and closeBucket() has already
    // published the window ending there.
    if (openCount != 0)
    {
        // The signal ended inside a hop: one more window, full length, ending at the last
        // sample and therefore off the hop grid.
        double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
        // The history holds exactly the last window of samples, wrapped around. A sum over all of
        // it needs no starting point: after 14 samples with a window of 12 it covers samples 2 to
        // 13.
        for (std::size_t i = 0; i < (std::size_t) window; ++i)
        {
            const double l = historyL[i], r = historyR[i];
            sumLL += l * l;
            sumRR += r * r;
            sumLR += l * r;
        }
        // Flags exist per hop, so the oldest hop counts in full although only its tail lies in
        // this window.
        bool nonFinite = openNonFinite;
        for (auto flag : bucketNonFinite)
            nonFinite = nonFinite || flag != 0;

        publish (samplesPushed - window, samplesPushed, sumLL, sumRR, sumLR, nonFinite, true);
    }
    return { true, false };
}

//==============================================================================
MonoFoldWindowAnalyzer::Window MonoFoldWindowAnalyzer::describeWindow (std::int64_t windowStart, std::int64_t windowEnd,
                                                                       double sumLL, double sumRR, double sumLR,
                                                                       bool nonFinite, bool partial,
                                                                       std::uint64_t windowGeneration) noexcept
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    Window w {};
    w.generation = windowGeneration;
    w.startSample = windowStart;
    w.endSample = windowEnd;
    w.lengthSamples = windowEnd - windowStart;
    w.startPlusEnd = windowStart + windowEnd;

    // Needs windowEnd above windowStart; publish() turns away anything else before calling.
    const double inverseLength = 1.0 / (double) w.lengthSamples;
    w.meanLL = sumLL * inverseLength;
    w.meanRR = sumRR * inverseLength;
    w.meanLR = sumLR * inverseLength;
    w.leftActive = w.meanLL > 0.0;
    w.rightActive = w.meanRR > 0.0;

    // Zero when either channel is silent, which leaves correlation at 0 with correlationValid
    // false.
    const double m = std::sqrt (w.meanLL * w.meanRR);
    if (std::isfinite (m) && m > 0.0)
    {
        const double c = w.meanLR / m;
        if (std::isfinite (c))
        {
            w.correlationValid = true;
            // Tested on the raw value, since the clamp below would hide the excess.
            w.outOfRange = std::abs (c) > rangeTolerance;
            w.correlation = std::clamp (c, -1.0, 1.0);
        }
    }

    const double energy = w.meanLL + w.meanRR;
    // Silence takes the NaN branch and so fails the finite test below without a division by zero.
    // A single active channel is still valid here: r is 0, the power ratio 0.5 and the gain about
    // -3 dB.
    const double r = energy > 0.0 ? 2.0 * w.meanLR / energy : nan;
    if (std::isfinite (energy) && energy > 0.0 && std::isfinite (r))
    {
        w.foldValid = true;
        w.outOfRange = w.outOfRange || std::abs (r) > rangeTolerance;
        w.foldCoefficient = std::clamp (r, -1.0, 1.0);
        w.foldPowerRatio = 0.5 * (1.0 + w.foldCoefficient);
        w.foldGainDb = w.foldPowerRatio > 0.0 ? 10.0 * std::log10 (w.foldPowerRatio) : -infinity;
        const double onePlusR = 1.0 + w.foldCoefficient;
        // Loss is counted only for negative r: -0.5 gives about 3 dB, while 0.5 would give a
        // negative figure and is held at 0. At r = -1 the fold is empty and the loss infinite.
        w.cancellationDb = onePlusR > 0.0 ? std::max (0.0, -10.0 * std::log10 (onePlusR)) : infinity;
        w.foldEmpty = ! (w.foldPowerRatio > 0.0);
    }
    else
    {
        w.foldCoefficient = 0.0;
        w.foldPowerRatio = nan;
        w.foldGainDb = nan;
        w.cancellationDb = nan;
        w.foldEmpty = false;
    }

    w.nonFinite = nonFinite;
    w.partial = partial;
    return w;
}

void MonoFoldWindowAnalyzer::publish (std::int64_t windowStart, std::int64_t windowEnd, double sumLL, double sumRR,
                                      double sumLR, bool nonFinite, bool partial) noexcept
{
    if (windowEnd <= windowStart)
        return;

    const auto window = describeWindow (windowStart, windowEnd, sumLL, sumRR, sumLR, nonFinite, partial,
                                        generation.load (std::memory_order_relaxed));

    // Never waits for the consumer: an unread window is overwritten one lap later.
    const auto index = writeCount.load (std::memory_order_relaxed);
    // The running index travels with the window because slots are reused: window 256 lands in slot
    // 0, and readWindows() compares the index to tell it from window 0.
    ring[(std::size_t) (index % ringSize)].publish ({ index, window });
    // Advanced only after the slot is written; the release makes the slot visible to a consumer
    // that acquires the new count.
    writeCount.store (index + 1, std::memory_order_release);
}

} // namespace kestovar::dsp
