#pragma once

#include <algorithm>
#include <cmath>

namespace kestovar::dsp
{

/** 10^(−24/20): the held value falls by 24 dB per second of signal. */
constexpr double peakHoldDecayPerSecond = 0.06309573444801933;

/** One step of a held peak meter. A new peak at or above 0.999 of the hold raises it (so
    a steady signal does not wobble the display); otherwise the hold decays by 24 dB per
    second over `elapsedSamples` of signal at `sampleRate`. */
inline float applyPeakHold (float held, float peak, double elapsedSamples, double sampleRate) noexcept
{
    if (peak >= 0.999f * held)
        return std::max (held, peak);
    return held * (float) std::pow (peakHoldDecayPerSecond, elapsedSamples / std::max (sampleRate, 1.0));
}

} // namespace kestovar::dsp
