#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestovar::dsp
{

/** Three cascaded moving averages of N samples per channel: a smoothing kernel of 3N − 2
    samples that follows the DC content of a signal and removes almost all of its AC.

    Each line keeps a running sum and a count of its non-zero entries; when a line holds
    only zeros its sum is set to exactly 0, so rounding residue never survives silence.
    prepare() allocates; push() allocates nothing. */
class SustainedDcFilter
{
public:
    static constexpr int channelCount = 2;
    static constexpr int stageCount = 3;

    /** Sizes the delay lines for `windowSeconds` at `sampleRate`: N = max(1, round(window ·
        rate / 3)). A window or rate that is not positive and finite switches the filter off
        (N = 0). */
    void prepare (double windowSeconds, double sampleRate);

    /** One sample through the channel's three stages; 0 while the filter is off. */
    double push (int channel, double x) noexcept;

    /** `numSamples` pairs through both channels' cascades, as push (0, left[i]) and
        push (1, right[i]) would take them pair by pair, the outputs into `outLeft` and
        `outRight` (zeros while the filter is off). The same operations in the same order,
        so the outputs are identical to push()'s bit for bit; only faster, because each
        stage runs over the whole block with its running values held in registers and the
        divisions of a stage are done side by side afterwards. Allocates nothing. */
    void processBlock (const float* left, const float* right, double* outLeft, double* outRight, int numSamples) noexcept;

    /** N, the length of each moving average; 0 when off. */
    std::int64_t getLength() const noexcept { return sustainedDcLength; }

    /** 3N − 2: the samples one value takes to pass fully through the cascade; 0 when off. */
    std::int64_t getKernelLength() const noexcept { return sustainedDcLength > 0 ? 3 * sustainedDcLength - 2 : 0; }

private:
    struct Line;
    static void runStage (Line& a, Line& b, double* valuesA, double* valuesB, int numSamples, std::int64_t length) noexcept;

    struct Line
    {
        std::vector<double> delay;
        double sum = 0.0;
        std::int64_t nonZero = 0;
        std::int64_t writeIndex = 0;
    };

    std::int64_t sustainedDcLength = 0;
    std::array<std::array<Line, stageCount>, channelCount> lines;
};

} // namespace kestovar::dsp
