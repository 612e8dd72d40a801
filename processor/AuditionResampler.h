#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdint>
#include <vector>

/** Converts a file from its own rate to the device rate with a 200-point windowed-sinc
    interpolator per channel, in pieces of at most 8192 frames. Playback and the
    post-resampling peak scan run the same conversion, so the scan measures exactly what
    is heard.

    At a rate ratio within 1e-9 of 1 the frames pass unconverted. Otherwise every output
    sample carries a gain of 1/0.99, and the interpolator's own delay is taken out: output
    frame k of a run sits at file position start + k × ratio, so a converted file starts on
    time and keeps its last frames.

    One thread owns an instance; produce() allocates nothing and takes no lock. */
class AuditionResampler
{
public:
    static constexpr int bufferFrames = 8192;
    /** Input frames held back beyond the exact need, so the interpolator never runs dry
        before the file does. */
    static constexpr int inputMargin = 8;
    /** The interpolator's delay, in input frames (half its 200 points). */
    static constexpr int latencyInputFrames = 100;

    AuditionResampler();

    /** Sets the two rates (a rate that is not positive counts as 48000), the ratio and the
        bypass, and empties the input buffer. The interpolators are left as they are. */
    void prepare (double sourceRate, double targetRate);

    /** Starts a new run at file frame `startFrame` (clamped to 0..length) that ends at the
        file's end: empties the input, resets both interpolators and computes the output
        length of the run. */
    void restart (std::int64_t length, std::int64_t startFrame) noexcept;

    /** Writes up to `maxFrames` converted stereo frames to `left` and `right`, reading the
        file from `reader` as needed (a mono file plays on both channels). Returns the frames
        written: 0 when the run is complete, an output is null or the reader gave nothing. */
    int produce (juce::AudioFormatReader& reader, bool mono, int maxFrames, float* left, float* right) noexcept;

    std::array<juce::WindowedSincInterpolator, 2> interpolators;
    juce::AudioBuffer<float> inputBuffer;
    std::vector<float> interpolatedLeft, interpolatedRight;
    double sourceRate = 48000.0;
    double targetRate = 48000.0;
    double ratio = 1.0;
    bool bypass = true;
    int bufferedFrames = 0;
    std::int64_t readFrame = 0;
    std::int64_t endFrame = 0;
    std::int64_t producedFrames = 0;
    std::int64_t outputFrames = 0;
    /** Output frames still to be run and dropped at the start of a run, covering the
        interpolator's delay. */
    int latencyOutputFrames = 0;

private:
    void dropConsumedInput (int consumed) noexcept;
    void skipLatency() noexcept;
};
