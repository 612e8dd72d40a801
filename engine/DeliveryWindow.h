#pragma once

#include "SeqLockPublished.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace kestovar
{

/** A delivery window as a reader sees it: the facts the delivery checks judge a programme
    on, since the window started. Times are seconds on the window's own clock unless named
    otherwise. */
struct DeliverySnapshot
{
    bool measured = false;                 ///< the window has counted samples
    double elapsedSeconds = 0.0;
    bool truePeakValid = false;
    float truePeakDbtp = -144.0f;
    double truePeakSeconds = 0.0;          ///< position of the maximum on the session clock
    double truePeakHostSeconds = 0.0;
    bool truePeakHostTimeValid = false;
    bool truePeakInSettleWindow = false;
    bool complete = true;                  ///< false when true-peak input was lost
    std::int64_t unmeasuredSamples = 0;
    bool correlationValid = false;
    float minCorrelation = 1.0f;
    double minCorrelationSeconds = 0.0;
    double minCorrelationHostSeconds = 0.0;
    bool minCorrelationHostTimeValid = false;
    std::int64_t clipFrames = 0;
    std::int64_t clipEvents = 0;
    double clipSeconds = 0.0;
    std::int64_t truePeakOverEvents = 0;
    double truePeakOverSeconds = 0.0;
    bool sustainedDc = false;
    float dcSignedL = 0.0f, dcSignedR = 0.0f, dcLevelL = 0.0f, dcLevelR = 0.0f;
    double dcSecondsL = 0.0, dcHostSecondsL = 0.0;
    bool dcHostTimeValidL = false;
    double dcSecondsR = 0.0, dcHostSecondsR = 0.0;
    bool dcHostTimeValidR = false;
    bool dcDecisive = false;               ///< warm-up plus persistence observed: an absent flag is a finding
};

/** Sustained-DC bookkeeping of one channel in one window. */
struct DcChannelState
{
    int sign = 0;
    std::int64_t runStart = 0;
    bool flagged = false;
    bool hasMax = false;                   ///< sticky: a flagged value was recorded
    double maxAbs = 0.0;
    double signedAtMax = 0.0;
    std::int64_t positionAtMax = 0;
};

/** What one block contributes to every delivery window at its end. */
struct DeliveryBlockFacts
{
    std::int64_t frames = 0;
    double rate = 1.0;                     ///< max(sample rate, 1)
    bool hostTimeValid = false;
    std::int64_t hostTimeInSamples = 0;    ///< host timeline position of the block's first frame
    std::int64_t sessionSamplesAtStart = 0;
    std::int64_t settleSamples = 0;

    bool hasTruePeak = false;              ///< the block had a flagged true-peak value above 0
    double truePeakLinear = 0.0;
    double truePeakPosition = 0.0;         ///< session-clock samples

    std::int64_t clipFrames = 0, clipSamples = 0, clipEvents = 0;
    std::int64_t overEvents = 0, overSamples = 0;
    float correlation = 1.0f;              ///< of the smoothed stereo sums after the block
    bool sustainedDcFilterOn = false;
};

/** One delivery window: accumulators updated by the feeding thread, and a copy published
    once per block under a sequence word for readers on any thread. */
class DeliveryWindow
{
public:
    DeliveryWindow();
    DeliveryWindow (const DeliveryWindow&) = delete;
    DeliveryWindow& operator= (const DeliveryWindow&) = delete;

    //==============================================================================
    // Feeding thread.

    /** Clears every accumulator and the bookkeeping, and publishes the empty window. */
    void restart() noexcept;

    /** One sample of sustained-DC bookkeeping with the filtered DC of both channels. A
        channel is flagged once its filtered DC has kept one sign for `persistence` samples
        after the `warmup` samples the filter needs to fill. Inline: it runs per sample. */
    void noteSustainedDc (double dcL, double dcR, std::int64_t warmup, std::int64_t persistence) noexcept;

    /** noteSustainedDc() for `count` samples at once, when the stretch allows it: the
        window is past its warm-up for all of them (or still in it for all of them), and
        each channel's values are finite, non-zero and of the sign its run already has.
        Only the flag can then change (at a known sample) and the largest flagged value be
        found, so the state afterwards is the one `count` single calls leave. Returns false,
        having changed nothing, when the stretch does not allow it. */
    bool noteSustainedDcStretch (const double* dcL, const double* dcR, int count, std::int64_t warmup,
                                 std::int64_t persistence) noexcept;

    /** The true-peak evaluation dropped `samples` of input while this window ran. */
    void noteLostTruePeakInput (std::int64_t samples) noexcept;

    /** Folds in a block's facts and advances the window clock by its frames. */
    void foldInBlock (const DeliveryBlockFacts& block) noexcept;

    /** Makes the accumulators visible to readers. */
    void publish() noexcept;

    std::int64_t getSamples() const noexcept { return acc.samples; }
    const DcChannelState& getDcChannel (int channel) const noexcept { return dcChannel[(size_t) channel]; }

    //==============================================================================
    /** Any thread: the last published window, converted with `sampleRate`. Copies only
        between two equal even readings of the sequence word; when four attempts fail it
        returns the empty snapshot (measured false). */
    DeliverySnapshot snapshot (double sampleRate) const noexcept;

private:
    /** What is published: the reader-facing quantities, counts raw, times in seconds. */
    struct Accumulators
    {
        std::int64_t samples = 0;
        bool truePeakValid = false;
        double truePeakLinear = 0.0;
        float truePeakDbtp = -144.0f;
        double truePeakSeconds = 0.0;
        double truePeakHostSeconds = 0.0;
        bool truePeakHostTimeValid = false;
        bool truePeakInSettleWindow = false;
        bool complete = true;
        std::int64_t unmeasuredSamples = 0;
        bool correlationValid = false;
        float minCorrelation = 1.0f;
        double minCorrelationSeconds = 0.0;
        double minCorrelationHostSeconds = 0.0;
        bool minCorrelationHostTimeValid = false;
        bool sustainedDc = false;
        float dcSignedL = 0.0f, dcSignedR = 0.0f, dcLevelL = 0.0f, dcLevelR = 0.0f;
        double dcSecondsL = 0.0, dcHostSecondsL = 0.0;
        bool dcHostTimeValidL = false;
        double dcSecondsR = 0.0, dcHostSecondsR = 0.0;
        bool dcHostTimeValidR = false;
        bool dcDecisive = false;
        std::int64_t clipFrames = 0, clipEvents = 0, clipSamples = 0;
        std::int64_t overEvents = 0, overSamples = 0;
    };

    void publishDcLevels (const DeliveryBlockFacts& block, std::int64_t samplesAtStart) noexcept;

    Accumulators acc;
    std::int64_t dcObservedSamples = 0;
    std::array<DcChannelState, 2> dcChannel {};
    SeqLockPublished<Accumulators> published;
};

//==============================================================================
inline void DeliveryWindow::noteSustainedDc (double dcL, double dcR, std::int64_t warmup, std::int64_t persistence) noexcept
{
    if (warmup <= 0)
        return;

    const std::int64_t k0 = dcObservedSamples++;
    const std::int64_t k = k0 + 1;
    if (k < warmup)
        return;

    acc.dcDecisive = k >= warmup + persistence - 1;

    const double values[2] = { dcL, dcR };
    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& state = dcChannel[ch];
        const double dc = values[ch];

        if (! std::isfinite (dc))
        {
            // Only overflow produces this: it ends the flag without starting a run.
            state.sign = 0;
            state.flagged = false;
            continue;
        }
        if (dc == 0.0)
        {
            state.sign = 0;
            state.runStart = k0;
            state.flagged = false;
            continue;
        }

        const int sign = dc > 0.0 ? 1 : -1;
        if (sign != state.sign)
        {
            state.sign = sign;
            state.runStart = k0;
            state.flagged = false;
        }

        if (! state.flagged && k - state.runStart >= persistence)
            state.flagged = true;

        if (state.flagged && (! state.hasMax || std::abs (dc) > state.maxAbs))
        {
            state.hasMax = true;
            state.maxAbs = std::abs (dc);
            state.signedAtMax = dc;
            state.positionAtMax = k0;
        }
    }

    acc.sustainedDc = dcChannel[0].hasMax || dcChannel[1].hasMax;
}

} // namespace kestovar
