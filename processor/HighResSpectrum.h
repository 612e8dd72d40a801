#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/SeqLockPublished.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

/** The live line spectrum and spectrogram of the SPECTRAL view.

    The audio thread calls process() with every live block; every hop (a quarter of the FFT
    length) it runs a Hann-windowed FFT per analysed channel, updates a slow (150 ms) and a
    fast (65 ms) power average per bin, publishes both as the line arrays and writes one
    spectrogram row of 384 logarithmic bars, one byte each.

    Threads:
      - prepare() runs on the message thread while no process() runs; it allocates.
      - process() runs on the audio thread; it allocates nothing, takes no lock and never
        waits. Storage is sized in prepare() and longer blocks are processed in chunks.
      - Readers (the spectral view) write the request members, read the configuration on
        the thread that calls prepare(), take the lines with readLines() and the rows with
        readSpectrogramRow(). */
class HighResSpectrum
{
public:
    static constexpr int maxBins = 16384;          // binCount at the largest FFT (order 15)
    static constexpr int barCount = 384;           // spectrogram bars, 20 Hz .. 20 kHz
    static constexpr int spectrogramRows = 1536;   // rows kept in the spectrogram ring
    static constexpr int maxRowsPerRefresh = 1534; // rows a reader copies at most per refresh

    /** The FFT order at `rate`: about 0.17066 s of signal (8192 at 48 kHz) as a power of two
        between 2^11 and 2^15. The file's spectrogram and the cursor probe use the same length. */
    static int fftOrderForRate (double rate) noexcept;

    /** Channel sources, as the view's menu numbers them. */
    enum Source { stereo = 0, left = 1, right = 2, mid = 3, side = 4 };

    HighResSpectrum();
    ~HighResSpectrum();

    HighResSpectrum (const HighResSpectrum&) = delete;
    HighResSpectrum& operator= (const HighResSpectrum&) = delete;

    //==============================================================================
    /** Message thread, while no process() runs: sizes everything for a device rate (44100
        when not positive) and block size, restarts the lines and the spectrogram and takes
        the pending requests. Allocates. */
    void prepare (double rate, int blockSize);

    /** Audio thread: analyses a block of any length; channel 0 is left, channel 1 right
        (channel 0 again for a one-channel block). Does nothing before prepare() or for a
        block without samples or channels. */
    void process (const juce::AudioBuffer<float>& block) noexcept;

    //==============================================================================
    // Configuration, written by prepare() only.
    double sampleRate = 44100.0;
    double analysisRate = 44100.0;   // rate of the analysed samples; bin width = analysisRate / fftSize
    int fftOrder = 13;
    int fftSize = 8192;
    int binCount = 4096;             // valid entries of each line row
    int hopSize = 2048;              // samples between spectra, the time step of one row
    float magnitudeScale = 1.0f;     // 4 / fftSize: a full-scale sine on a bin centre reads 1
    double slowCoefficient = 0.3;    // one-pole step per hop of a 150 ms average
    float fastCoefficient = 0.5f;    // one-pole step per hop of a 65 ms average

    /** SPEED of the line display: 0 fast (the fast line is the last spectrum), 1 balanced,
        2 smooth. Written by the view, the processor state and sessions; read once per block. */
    std::atomic<int> lineResponse { 1 };

    //==============================================================================
    // Requests from the message thread, taken by process() once per block.
    std::atomic<int> requestedSource { stereo };
    std::atomic<bool> requestedDual { false };
    /** Incremented to restart the analysis and zero the published lines. */
    std::atomic<int> resetRequests { 0 };

    //==============================================================================
    // Published by process().
    /** Channels analysed: 2 for the stereo source or dual bars, else 1. */
    std::atomic<int> activeChannels { 2 };
    /** The source is stereo: a reader combines the channels per bin as ((√a + √b) / 2)². */
    std::atomic<bool> stereoSum { true };
    /** Rows written since the last spectrogram restart; the newest is (rowsWritten − 1) mod 1536. */
    std::atomic<std::uint64_t> rowsWritten { 0 };
    /** Incremented whenever rowsWritten restarts from 0. */
    std::atomic<int> spectrogramResets { 0 };

    /** Where readLines() copies to; a null pointer skips that line. */
    struct LineDestination
    {
        std::array<float*, 2> slow { nullptr, nullptr };
        std::array<float*, 2> fast { nullptr, nullptr };
    };

    /** Any thread: copies the first `bins` values (at most maxBins) of the requested lines,
        all from the same hop. Values are linear power, 1.0 for a full-scale sine; bin k is at
        k × analysisRate / fftSize Hz. Returns false when no consistent copy was taken within
        `attempts` tries; the destinations then hold unspecified values. */
    bool readLines (const LineDestination& destination, int bins, int attempts = 4) const noexcept;

    /** The line arrays' sequence counter: odd while they are written. */
    std::uint64_t lineSequence() const noexcept { return lines->currentSequence(); }

    /** Any thread: copies the barCount bytes of spectrogram row `row` (counted since the
        restart numbered `resetsSeen`, a value of spectrogramResets) to `destination`. Byte 0
        is −120 dB or less, 255 is +6 dB or more. Returns false, with `destination`
        unspecified, when the row is not written yet, was overwritten while or before it
        was copied, or the spectrogram restarted. */
    bool readSpectrogramRow (int resetsSeen, std::uint64_t row, std::uint8_t* destination) const noexcept;

    /** First and last FFT bin of spectrogram bar `bar`, for the current preparation. */
    int getBarLowBin (int bar) const noexcept { return barLowBin[(size_t) bar]; }
    int getBarHighBin (int bar) const noexcept { return barHighBin[(size_t) bar]; }

    /** Samples analysed since the last reset (audio thread's count, for tests). */
    std::uint64_t getAnalysedSamples() const noexcept { return analysedSamples.load (std::memory_order_relaxed); }

private:
    struct Lines
    {
        float slow[2][maxBins];
        float fast[2][maxBins];
    };

    static constexpr std::size_t slowOffset (int channel) noexcept { return offsetof (Lines, slow) + (std::size_t) channel * maxBins * sizeof (float); }
    static constexpr std::size_t fastOffset (int channel) noexcept { return offsetof (Lines, fast) + (std::size_t) channel * maxBins * sizeof (float); }

    void applyRequests() noexcept;
    void fillChunk (const juce::AudioBuffer<float>& block, int start, int length) noexcept;
    void appendToRings (int offset, int length) noexcept;
    void runHop (int response) noexcept;
    void analyseChannel (int channel, int response) noexcept;
    void publishLines() noexcept;
    void writeSpectrogramRow() noexcept;
    void restartAnalysis() noexcept;

    // Working state, audio thread only (sized by prepare()).
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window;
    // The complex out-of-place transform: the real-only transform executes an in-place
    // plan that allocates working memory on every call.
    std::vector<std::complex<float>> fftInput, fftOutput;
    std::array<std::vector<float>, 2> inputRing;
    int ringWriteIndex = 0;
    std::array<std::vector<float>, 2> slowAverage, fastAverage;
    std::array<std::vector<float>, 2> barLevels;
    std::array<std::vector<float>, 2> blockScratch;
    std::vector<int> barLowBin, barHighBin;
    int samplesUntilHop = 2048;
    std::atomic<std::uint64_t> analysedSamples { 0 };
    int appliedSource = stereo;
    int appliedResets = 0;
    int appliedChannels = 2;
    std::atomic<bool> prepared { false };

    // Published storage. The spectrogram bytes are atomics so that a reader racing the
    // writer's ring wrap reads stale bytes (which readSpectrogramRow rejects), never racily.
    std::unique_ptr<kestovar::SeqLockPublished<Lines>> lines;
    std::unique_ptr<std::atomic<std::uint8_t>[]> spectrogram;
};
