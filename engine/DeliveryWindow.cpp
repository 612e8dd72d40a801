/*
 * Collects the delivery facts of one window on the feeding thread and hands readers a consistent
 * copy. During a block, sustained-DC samples go in one by one or as a stretch; foldInBlock() then
 * merges the block's peak, clip and correlation facts, copies out the DC maxima and advances the
 * clock, and publish() makes the result visible. The DC samples of a block must be noted before
 * its fold, because the host time of a new maximum is worked out from the block being folded.
 * snapshot() reads the published copy, not the live accumulators.
 */
#include "DeliveryWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestovar
{

DeliveryWindow::DeliveryWindow()
{
    restart();
}

void DeliveryWindow::restart() noexcept
{
    acc = {};
    dcObservedSamples = 0;
    dcChannel = {};
    // Published at once, so that readers do not keep seeing the previous window until the next
    // block ends.
    publish();
}

namespace
{
    /** Every value is finite, non-zero and of `sign` (±1). */
    bool keepsSign (const double* values, int count, int sign) noexcept
    {
        const double s = (double) sign;
        bool kept = true;
        // A NaN fails the first comparison and an infinity the second, so either one refuses the
        // stretch.
        for (int i = 0; i < count; ++i)
            kept &= values[i] * s > 0.0 && std::abs (values[i]) <= std::numeric_limits<double>::max();
        return kept;
    }
}

bool DeliveryWindow::noteSustainedDcStretch (const double* dcL, const double* dcR, int count, std::int64_t warmup,
                                             std::int64_t persistence) noexcept
{
    if (warmup <= 0 || count <= 0)
        return count <= 0 || warmup <= 0;

    const std::int64_t k0 = dcObservedSamples;
    // Sample i has k = k0 + i + 1; those with k < warmup only count.
    if (k0 + count < warmup)
    {
        dcObservedSamples += count;
        return true;
    }
    // The stretch straddles the end of the warm-up: with warmup 100, k0 95 and count 10, k runs
    // from 96 to 105. Only single calls can handle that.
    if (k0 + 1 < warmup)
        return false;

    const double* values[2] = { dcL, dcR };
    // Both channels are checked before any state is written, so a refusal leaves the window
    // untouched. Sign 0 means the channel has no run to extend.
    for (size_t ch = 0; ch < 2; ++ch)
        if (dcChannel[ch].sign == 0 || ! keepsSign (values[ch], count, dcChannel[ch].sign))
            return false;

    dcObservedSamples += count;
    acc.dcDecisive = k0 + count >= warmup + persistence - 1;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& state = dcChannel[ch];
        const double* dc = values[ch];

        // The first sample with k - runStart >= persistence is flagged, and all after it.
        std::int64_t flaggedFrom = 0;
        if (! state.flagged)
        {
            // Solves k0 + i + 1 - runStart >= persistence for i: runStart 100, persistence 50 and
            // k0 140 give 9, the sample where k is 150.
            flaggedFrom = std::max<std::int64_t> (0, state.runStart + persistence - k0 - 1);
            if (flaggedFrom >= count)
                continue;
            state.flagged = true;
        }

        // The largest flagged magnitude, at its first sample, replaces the recorded one
        // when it is larger (or the first).
        double largest = 0.0;
        for (int i = (int) flaggedFrom; i < count; ++i)
            largest = std::max (largest, std::abs (dc[i]));
        if (state.hasMax && ! (largest > state.maxAbs))
            continue;
        // `largest` equals one of these magnitudes exactly, so the search stops inside the
        // stretch, at the earliest sample that holds it.
        int at = (int) flaggedFrom;
        while (std::abs (dc[at]) != largest)
            ++at;
        state.hasMax = true;
        state.maxAbs = largest;
        state.signedAtMax = dc[at];
        state.positionAtMax = k0 + at;
    }

    // Only restart() clears hasMax, so the finding stays after the run that caused it has ended.
    acc.sustainedDc = dcChannel[0].hasMax || dcChannel[1].hasMax;
    return true;
}

void DeliveryWindow::noteLostTruePeakInput (std::int64_t samples) noexcept
{
    acc.complete = false;
    acc.unmeasuredSamples += samples;
}

void DeliveryWindow::foldInBlock (const DeliveryBlockFacts& block) noexcept
{
    const double r = block.rate;
    const std::int64_t samplesAtStart = acc.samples;

    // Strictly greater: a later peak of equal height leaves the time of the first one in place.
    if (block.hasTruePeak && (! acc.truePeakValid || block.truePeakLinear > acc.truePeakLinear))
    {
        const double q = block.truePeakPosition;
        acc.truePeakLinear = block.truePeakLinear;
        acc.truePeakDbtp = std::max (20.0f * std::log10 ((float) block.truePeakLinear), -144.0f);
        acc.truePeakSeconds = q / r;
        // Shifts the session position onto the host timeline: host time 96000, session start 48000
        // and q 48480 give sample 96480, or 2.01 s at 48 kHz.
        acc.truePeakHostSeconds = ((double) (block.hostTimeInSamples - block.sessionSamplesAtStart) + q) / r;
        acc.truePeakHostTimeValid = block.hostTimeValid;
        acc.truePeakInSettleWindow = (double) block.settleSamples > q;
        acc.truePeakValid = true;
    }

    acc.clipFrames += block.clipFrames;
    acc.clipSamples += block.clipSamples;
    acc.clipEvents += block.clipEvents;
    acc.overEvents += block.overEvents;
    acc.overSamples += block.overSamples;

    // The minimum is timed at the start of its block, since there is one correlation value per
    // block.
    if (! acc.correlationValid || acc.minCorrelation > block.correlation)
    {
        acc.minCorrelation = block.correlation;
        acc.minCorrelationSeconds = (double) samplesAtStart / r;
        acc.minCorrelationHostSeconds = (double) block.hostTimeInSamples / r;
        acc.minCorrelationHostTimeValid = block.hostTimeValid;
        acc.correlationValid = true;
    }

    if (block.sustainedDcFilterOn)
        publishDcLevels (block, samplesAtStart);

    acc.samples += block.frames;
}

// Positions count noted DC samples, so they line up with `samplesAtStart` only if each frame of
// the window was noted once. Position 1200 in a block starting at 1000 with host time 5000 gives
// host sample 5200.
void DeliveryWindow::publishDcLevels (const DeliveryBlockFacts& block, std::int64_t samplesAtStart) noexcept
{
    const double r = block.rate;
    struct Target { float* signedValue; float* level; double* seconds; double* hostSeconds; bool* hostValid; };
    const Target targets[2] = {
        { &acc.dcSignedL, &acc.dcLevelL, &acc.dcSecondsL, &acc.dcHostSecondsL, &acc.dcHostTimeValidL },
        { &acc.dcSignedR, &acc.dcLevelR, &acc.dcSecondsR, &acc.dcHostSecondsR, &acc.dcHostTimeValidR },
    };

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto& state = dcChannel[ch];
        if (! state.hasMax)
            continue;
        const auto& t = targets[ch];
        *t.signedValue = (float) state.signedAtMax;
        *t.level = (float) state.maxAbs;
        *t.seconds = (double) state.positionAtMax / r;
        // The host time is taken from the block that recorded the maximum: a later block
        // may sit elsewhere on the host timeline.
        if (state.positionAtMax >= samplesAtStart)
        {
            *t.hostSeconds = (double) (block.hostTimeInSamples + state.positionAtMax - samplesAtStart) / r;
            *t.hostValid = block.hostTimeValid;
        }
    }
}

void DeliveryWindow::publish() noexcept
{
    // The run bookkeeping in dcChannel and the DC sample counter are not part of the copy; they
    // stay with the feeding thread.
    published.publish (acc);
}

DeliverySnapshot DeliveryWindow::snapshot (double sampleRate) const noexcept
{
    DeliverySnapshot s;
    Accumulators p;
    if (! published.read (p, 4))
        return s;

    // The floor of 1 keeps a rate of 0 out of the divisions. Only durations held as sample counts
    // are converted here; positions became seconds at the block's own rate, so `sampleRate` should
    // match it.
    const double r = std::max (sampleRate, 1.0);
    s.measured = p.samples > 0;
    s.elapsedSeconds = (double) p.samples / r;
    s.truePeakValid = p.truePeakValid;
    s.truePeakDbtp = p.truePeakDbtp;
    s.truePeakSeconds = p.truePeakSeconds;
    s.truePeakHostSeconds = p.truePeakHostSeconds;
    s.truePeakHostTimeValid = p.truePeakHostTimeValid;
    s.truePeakInSettleWindow = p.truePeakInSettleWindow;
    s.complete = p.complete;
    s.unmeasuredSamples = p.unmeasuredSamples;
    s.correlationValid = p.correlationValid;
    s.minCorrelation = p.minCorrelation;
    s.minCorrelationSeconds = p.minCorrelationSeconds;
    s.minCorrelationHostSeconds = p.minCorrelationHostSeconds;
    s.minCorrelationHostTimeValid = p.minCorrelationHostTimeValid;
    s.clipFrames = p.clipFrames;
    s.clipEvents = p.clipEvents;
    s.clipSeconds = (double) p.clipSamples / r;
    s.truePeakOverEvents = p.overEvents;
    s.truePeakOverSeconds = (double) p.overSamples / r;
    s.sustainedDc = p.sustainedDc;
    s.dcSignedL = p.dcSignedL;
    s.dcSignedR = p.dcSignedR;
    s.dcLevelL = p.dcLevelL;
    s.dcLevelR = p.dcLevelR;
    s.dcSecondsL = p.dcSecondsL;
    s.dcHostSecondsL = p.dcHostSecondsL;
    s.dcHostTimeValidL = p.dcHostTimeValidL;
    s.dcSecondsR = p.dcSecondsR;
    s.dcHostSecondsR = p.dcHostSecondsR;
    s.dcHostTimeValidR = p.dcHostTimeValidR;
    s.dcDecisive = p.dcDecisive;
    return s;
}

} // namespace kestovar
