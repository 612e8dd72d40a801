#include "SustainedDcFilter.h"

#include <cmath>

namespace kestovar::dsp
{

void SustainedDcFilter::prepare (double windowSeconds, double sampleRate)
{
    const bool on = std::isfinite (windowSeconds) && windowSeconds > 0.0 && std::isfinite (sampleRate) && sampleRate > 0.0;
    sustainedDcLength = on ? std::max<std::int64_t> (1, std::llround (windowSeconds * sampleRate / 3.0)) : 0;

    for (auto& channel : lines)
        for (auto& line : channel)
        {
            line.delay.assign ((size_t) sustainedDcLength, 0.0);
            line.sum = 0.0;
            line.nonZero = 0;
            line.writeIndex = 0;
        }
}

double SustainedDcFilter::push (int channel, double x) noexcept
{
    if (sustainedDcLength == 0)
        return 0.0;

    const double length = (double) sustainedDcLength;
    double v = x;
    for (auto& line : lines[(size_t) channel])
    {
        double& slot = line.delay[(size_t) line.writeIndex];
        if (slot != 0.0)
            --line.nonZero;
        line.sum -= slot;

        slot = v;
        if (v != 0.0)
            ++line.nonZero;
        line.sum += v;
        if (++line.writeIndex == sustainedDcLength)
            line.writeIndex = 0;

        if (line.nonZero == 0)
        {
            line.sum = 0.0;
            v = 0.0;
        }
        else
        {
            v = line.sum / length;
            if (std::abs (v) < 1.0e-20)
                v = 0.0;
        }
    }
    return v;
}

} // namespace kestovar::dsp
