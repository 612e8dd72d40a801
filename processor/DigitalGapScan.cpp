#include "DigitalGapScan.h"

#include <cmath>

void DigitalGapScan::begin (double sampleRate, int numChannels) noexcept
{
    *this = DigitalGapScan {};
    minRunFrames = (std::int64_t) std::ceil (shortestRunSeconds * sampleRate);
    maxRunFrames = (std::int64_t) std::floor (longestRunSeconds * sampleRate);
    channelCount = numChannels == 2 ? 2 : 1;
}

void DigitalGapScan::scanChunk (const float* left, const float* right, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const std::int64_t frame = position + i;
        scanSample (0, left[i], frame);
        if (channelCount == 2)
            scanSample (1, right[i], frame);
    }
    position += numFrames;
}

void DigitalGapScan::scanSample (int channel, float x, std::int64_t frame) noexcept
{
    auto& state = channelState[(size_t) channel];

    if (x == 0.0f) // also −0
    {
        if (state.runLength == 0)
            state.runStart = frame;
        ++state.runLength;
        return;
    }

    if (! std::isfinite (x) || std::abs (x) < loudLevel)
    {
        state.armed = false;
        state.runLength = 0;
        return;
    }

    if (state.armed && state.runLength >= minRunFrames && state.runLength <= maxRunFrames)
        noteCandidate (channel, state.runStart, state.runLength);

    state.armed = true;
    state.runLength = 0;
}

void DigitalGapScan::noteCandidate (int channel, std::int64_t start, std::int64_t length) noexcept
{
    const std::int32_t bit = channel == 0 ? 1 : 2;

    // The same run in the other channel marks the entry already counted, when it is kept.
    if (candidateCount > 0 && start == lastStart && length == lastLength)
    {
        if (storedCount == candidateCount)
            candidates[(size_t) (storedCount - 1)].channelMask |= bit;
        return;
    }

    ++candidateCount;
    lastStart = start;
    lastLength = length;
    if (storedCount < maxStored)
        candidates[(size_t) storedCount++] = { start, length, bit };
}
