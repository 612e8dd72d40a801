#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The spectrogram of a whole file: one row of 384 log-spaced bars (20 Hz to 20 kHz, one
    byte each, −120 dB at 0 and +6 dB at 255) every `hop` frames.

    The analysis thread builds the rows of a pass in `buildingRows`, where no reader sees
    them, and swaps them into `rows` under `lock` at the end (publish()). Readers lock,
    copy what they need and read `rowCount`, `ready`, `sampleRate` and `hop`. The rows never
    exceed 32 MiB: a long file gets a longer hop, and rows stop at the limit. */
class FileSpectrogram
{
public:
    static constexpr int barCount = 384;
    static constexpr std::size_t maxRowBytes = 33554432; // 32 MiB
    static constexpr double lowestHz = 20.0;
    static constexpr double highestHz = 20000.0;
    static constexpr float floorDb = -120.0f;
    static constexpr float rangeDb = 126.0f;

    FileSpectrogram();
    ~FileSpectrogram();

    FileSpectrogram (const FileSpectrogram&) = delete;
    FileSpectrogram& operator= (const FileSpectrogram&) = delete;

    /** Any thread: unpublishes and empties the rows (their memory stays). */
    void clear();

    /** Analysis thread, at the start of a full pass: unpublishes the rows and sets the
        transform, the hop and the bars up for a file of `lengthFrames` at `rate`.
        Allocates. */
    void configure (double rate, std::int64_t lengthFrames);

    /** Analysis thread: takes frames; a row is made every `hop` frames once the transform's
        window is full. Allocates only when the row storage grows. */
    void pushFrames (const float* left, const float* right, int numFrames);

    /** Analysis thread, at the end of a full pass: swaps the built rows in. */
    void publish();

    /** Byte of one bar for a mean bar amplitude (linear, 1 = full-scale sine). */
    static std::uint8_t levelByte (float meanAmplitude) noexcept;

    //==============================================================================
    juce::CriticalSection lock;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    std::vector<float> fftBuffer;
    std::vector<float> ringLeft, ringRight;
    std::vector<float> barPowerLeft, barPowerRight;
    std::vector<int> barLowBin, barHighBin;
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> buildingRows;
    double sampleRate = 48000.0;
    int fftOrder = 13;
    int fftSize = 8192;
    int binCount = 4096;
    int hop = 2048;
    int writeIndex = 0;
    int filled = 0;
    int hopCounter = 0;
    std::atomic<std::int64_t> rowCount { 0 };
    std::atomic<bool> ready { false };

private:
    void computeBarEdges();
    void makeRow();
    void measureBars (const std::vector<float>& ring, std::vector<float>& barPower);

    /** |X| times this is the amplitude of a sine centred on the bin: a Hann window sums to
        N / 2, so a full-scale sine's bin reads N / 4. The live spectrum uses the same scale,
        so both views read a full-scale sine at 0 dB. */
    float magnitudeScale = 4.0f / 8192.0f;
};
