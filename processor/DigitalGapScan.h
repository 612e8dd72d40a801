#pragma once

#include <array>
#include <cstdint>

/** One suspected digital gap: a run of exact digital zero between loud samples. */
struct DigitalGapCandidate
{
    std::int64_t startFrame = 0;   ///< first zero frame, from the start of the file
    std::int64_t lengthFrames = 0; ///< zero frames in the run
    std::int32_t channelMask = 0;  ///< 1 left (or the only channel), 2 right, 3 both
};

/** Finds abrupt runs of digital zero, 10 to 250 ms long, inside otherwise loud material (a
    dropout left by an edit or a faulty transfer), in the samples exactly as a file's reader
    delivers them.

    A run counts only when the sample before it and the sample after it are finite with a
    magnitude of at least 0.01: silence at the ends of a file, a fade to zero and quiet
    material next to the run never count. The same run found in the second channel marks
    the first channel's entry instead of adding one. The first 64 candidates are kept; the
    rest are only counted. A plain record, copied by value into the analysis result. */
struct DigitalGapScan
{
    static constexpr int maxStored = 64;
    static constexpr float loudLevel = 0.01f;
    static constexpr double shortestRunSeconds = 0.01;
    static constexpr double longestRunSeconds = 0.25;

    struct ChannelState
    {
        std::int64_t runStart = 0;
        std::int64_t runLength = 0;
        bool armed = false; ///< the last non-zero sample was finite and loud
    };

    std::array<DigitalGapCandidate, maxStored> candidates {};
    std::int64_t storedCount = 0;
    std::int64_t candidateCount = 0;
    std::array<ChannelState, 2> channelState {};
    std::int64_t position = 0;
    std::int64_t minRunFrames = 1;
    std::int64_t maxRunFrames = 0;
    std::int64_t lastStart = -1;
    std::int64_t lastLength = 0;
    std::int32_t channelCount = 1;

    /** Empties the scan and sets its run bounds for `sampleRate` (ceil(0.01 × rate) and
        floor(0.25 × rate) frames) and the channel count (2 for stereo, 1 otherwise). */
    void begin (double sampleRate, int numChannels) noexcept;

    /** Scans the next `numFrames` frames of the file: channel 0 from `left` and, when the scan
        has two channels, channel 1 from `right`. Allocates nothing. */
    void scanChunk (const float* left, const float* right, int numFrames) noexcept;

private:
    void scanSample (int channel, float x, std::int64_t frame) noexcept;
    void noteCandidate (int channel, std::int64_t start, std::int64_t length) noexcept;
};
