#include "DeliveryWindow.h"

#include <algorithm>
#include <cmath>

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
    publish();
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

    if (block.hasTruePeak && (! acc.truePeakValid || block.truePeakLinear > acc.truePeakLinear))
    {
        const double q = block.truePeakPosition;
        acc.truePeakLinear = block.truePeakLinear;
        acc.truePeakDbtp = std::max (20.0f * std::log10 ((float) block.truePeakLinear), -144.0f);
        acc.truePeakSeconds = q / r;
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
    published.publish (acc);
}

DeliverySnapshot DeliveryWindow::snapshot (double sampleRate) const noexcept
{
    DeliverySnapshot s;
    Accumulators p;
    if (! published.read (p, 4))
        return s;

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
