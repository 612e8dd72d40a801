#include "DigitalGapScan.h"

#include <algorithm>
#include <cmath>

void DigitalGapScan::begin (double sampleRate, int numChannels) noexcept
{
    *this = DigitalGapScan {};
    minRunFrames = (std::int64_t) std::ceil (shortestRunSeconds * sampleRate);
    maxRunFrames = (std::int64_t) std::floor (longestRunSeconds * sampleRate);
    channelCount = numChannels == 2 ? 2 : 1;
}

namespace
{
    constexpr int stretchFrames = 64;

    bool hasZero (const float* samples, int count) noexcept
    {
        bool zero = false;
        for (int i = 0; i < count; ++i)
            zero |= samples[i] == 0.0f;
        return zero;
    }

    bool isLoud (float x) noexcept
    {
        return std::isfinite (x) && std::abs (x) >= DigitalGapScan::loudLevel;
    }
}

void DigitalGapScan::scanChunk (const float* left, const float* right, int numFrames) noexcept
{
    // Stretches without a zero sample on any channel are taken whole: only their first frame
    // can end a run (and note a candidate); after it every run length is 0 and a channel is
    // armed exactly when its last sample is loud. Everything else goes frame by frame, in
    // the order of the frames, so candidates are noted in the same order either way.
    for (int first = 0; first < numFrames; first += stretchFrames)
    {
        const int count = std::min (stretchFrames, numFrames - first);
        const bool zeros = hasZero (left + first, count) || (channelCount == 2 && hasZero (right + first, count));
        const int perFrame = zeros ? count : 1;
        for (int i = first; i < first + perFrame; ++i)
        {
            const std::int64_t frame = position + i;
            scanSample (0, left[i], frame);
            if (channelCount == 2)
                scanSample (1, right[i], frame);
        }
        if (! zeros && count > 1)
        {
            const int last = first + count - 1;
            channelState[0].armed = isLoud (left[last]);
            channelState[0].runLength = 0;
            if (channelCount == 2)
            {
                channelState[1].armed = isLoud (right[last]);
                channelState[1].runLength = 0;
            }
        }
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
