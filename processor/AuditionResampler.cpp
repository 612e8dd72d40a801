/*
 * Turns a file's frames into device-rate frames through one input window held at the front of a
 * fixed buffer. prepare() sets the ratio and restart() the bounds of a run, so both come before
 * produce(), in that order. Each produce() call tops up the window from the reader, pads it with
 * zeros once the file has ended, interpolates or copies, then moves the unread frames back to the
 * front. The interpolators keep their history between calls, so successive calls join without a
 * seam.
 */
#include "AuditionResampler.h"

#include "processor/FallbackRates.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double bypassTolerance = 1.0e-9;
    /** Make-up for the windowed-sinc kernel, whose pass band sits just below unity. */
    constexpr double interpolatorMakeUpGain = 1.0 / 0.99;
    // The delay compensation rests on this figure: a library with another delay would shift each
    // converted run in time, so it stops the build instead.
    static_assert (AuditionResampler::latencyInputFrames
                   == (int) juce::WindowedSincInterpolator::getBaseLatency());
}

AuditionResampler::AuditionResampler()
    : inputBuffer (2, bufferFrames),
      interpolatedLeft ((size_t) bufferFrames, 0.0f),
      interpolatedRight ((size_t) bufferFrames, 0.0f)
{
    inputBuffer.clear();
}

// Leaves the run's counters alone. outputFrames and latencyOutputFrames depend on the ratio, so a
// restart() must follow before produce() is called.
void AuditionResampler::prepare (double newSourceRate, double newTargetRate)
{
    sourceRate = newSourceRate > 0.0 ? newSourceRate : FallbackRates::file;
    targetRate = newTargetRate > 0.0 ? newTargetRate : FallbackRates::file;
    ratio = sourceRate / targetRate;
    bypass = std::abs (ratio - 1.0) < bypassTolerance;
    inputBuffer.setSize (2, bufferFrames);
    inputBuffer.clear();
    interpolatedLeft.assign ((size_t) bufferFrames, 0.0f);
    interpolatedRight.assign ((size_t) bufferFrames, 0.0f);
    bufferedFrames = 0;
}

void AuditionResampler::restart (std::int64_t length, std::int64_t startFrame) noexcept
{
    endFrame = std::max<std::int64_t> (length, 0);
    readFrame = std::clamp<std::int64_t> (startFrame, 0, endFrame);
    bufferedFrames = 0;
    producedFrames = 0;
    // From 44100 to 48000 the ratio is 0.91875: 44100 remaining frames give 48000 outputs, and the
    // delay of 100 input frames becomes ceil(108.84) = 109 outputs to drop.
    outputFrames = bypass ? endFrame - readFrame : std::llround ((double) (endFrame - readFrame) / ratio);
    latencyOutputFrames = bypass ? 0 : (int) std::ceil ((double) latencyInputFrames / ratio);
    for (auto& interpolator : interpolators)
        interpolator.reset();
}

void AuditionResampler::skipLatency() noexcept
{
    // The interpolator's first outputs lie before the start of the run. They are produced
    // at a speed that advances its position by exactly its delay, so that the next output
    // falls on the run's first frame whatever the ratio.
    const double speed = (double) latencyInputFrames / (double) latencyOutputFrames;
    for (int done = 0; done < latencyOutputFrames;)
    {
        // A very small ratio can ask for more outputs than the scratch vectors hold, hence the
        // pieces.
        const int m = std::min (latencyOutputFrames - done, bufferFrames);
        const int usedLeft = interpolators[0].process (speed, inputBuffer.getReadPointer (0), interpolatedLeft.data(), m);
        const int usedRight = interpolators[1].process (speed, inputBuffer.getReadPointer (1), interpolatedRight.data(), m);
        dropConsumedInput (std::max (usedLeft, usedRight));
        done += m;
    }
    latencyOutputFrames = 0;
}

int AuditionResampler::produce (juce::AudioFormatReader& reader, bool mono, int maxFrames, float* left, float* right) noexcept
{
    if (left == nullptr || right == nullptr || producedFrames >= outputFrames)
        return 0;

    // Bounds the request so that its input and the margin fit the buffer: at ratio 2, (8192 − 8) /
    // 2 = 4092 frames.
    const int perCall = bypass ? bufferFrames : (int) ((double) (bufferFrames - inputMargin) / ratio);
    const int n = (int) std::min<std::int64_t> ({ (std::int64_t) maxFrames, (std::int64_t) perCall, outputFrames - producedFrames });
    if (n <= 0)
        return 0;

    const int latencyInput = latencyOutputFrames > 0 ? latencyInputFrames : 0;
    const int need = bypass ? n : (int) std::ceil ((double) n * ratio) + inputMargin + latencyInput;

    // One read takes all the free space, not just the need, so later small calls are served from
    // memory.
    while (bufferedFrames < need && bufferedFrames < bufferFrames && readFrame < endFrame)
    {
        const int k = (int) std::min<std::int64_t> (endFrame - readFrame, bufferFrames - bufferedFrames);
        if (! reader.read (&inputBuffer, bufferedFrames, k, readFrame, true, true))
            inputBuffer.clear (bufferedFrames, k); // an unreadable stretch plays as silence
        if (mono)
            inputBuffer.copyFrom (1, bufferedFrames, inputBuffer, 0, bufferedFrames, k);
        bufferedFrames += k;
        readFrame += k;
    }

    // The zero tail lets the interpolator run out at the end of the file.
    if (bufferedFrames < need && readFrame >= endFrame)
    {
        const int zeros = std::min (need - bufferedFrames, bufferFrames - bufferedFrames);
        inputBuffer.clear (bufferedFrames, zeros);
        bufferedFrames += zeros;
    }

    if (bufferedFrames <= 0)
        return 0;

    int written = 0;
    int consumed = 0;
    if (bypass)
    {
        written = std::min (bufferedFrames, n);
        std::copy_n (inputBuffer.getReadPointer (0), written, left);
        std::copy_n (inputBuffer.getReadPointer (1), written, right);
        consumed = written;
    }
    else
    {
        // Waits until the window is filled, because the dropped outputs consume real input.
        if (latencyOutputFrames > 0)
            skipLatency();
        // Counted again from what is left after the skip. At ratio 2 a full buffer yields 4042
        // frames on a run's first call, not 4092, so a short count does not mean the end.
        written = std::min (n, (int) ((double) (bufferedFrames - inputMargin) / ratio));
        if (written <= 0)
            return 0;
        const int usedLeft = interpolators[0].process (ratio, inputBuffer.getReadPointer (0), interpolatedLeft.data(), written);
        const int usedRight = interpolators[1].process (ratio, inputBuffer.getReadPointer (1), interpolatedRight.data(), written);
        // Both channels run at the same speed from the same reset, so one shared window serves
        // them.
        consumed = std::max (usedLeft, usedRight);
        for (int i = 0; i < written; ++i)
        {
            left[i] = (float) ((double) interpolatedLeft[(size_t) i] * interpolatorMakeUpGain);
            right[i] = (float) ((double) interpolatedRight[(size_t) i] * interpolatorMakeUpGain);
        }
    }

    producedFrames += written;
    dropConsumedInput (consumed);
    return written;
}

void AuditionResampler::dropConsumedInput (int consumed) noexcept
{
    consumed = std::clamp (consumed, 0, bufferedFrames);
    const int kept = bufferedFrames - consumed;
    if (kept > 0 && consumed > 0)
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* data = inputBuffer.getWritePointer (ch);
            // The ranges overlap whenever more is kept than consumed, which rules out memcpy.
            std::memmove (data, data + consumed, (size_t) kept * sizeof (float));
        }
    // Also the index where the next read appends.
    bufferedFrames = kept;
}
