/*
 * Turns a file's stereo frames into rows of level bytes, one byte for each log-spaced bar.
 * configure() must come first, since it sizes the buffers and pushFrames() does nothing without
 * the transform. pushFrames() then fills two rings and has a row made at the hops, and publish()
 * hands the finished rows to readers. Frames are processed without the lock, so readers wait only
 * for the short sections that hold it.
 */
#include "FileSpectrogram.h"

#include "processor/FallbackRates.h"
#include "processor/HighResSpectrum.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int largestHopFactor = 64;
}

FileSpectrogram::FileSpectrogram() = default;
FileSpectrogram::~FileSpectrogram() = default;

void FileSpectrogram::clear()
{
    const juce::ScopedLock sl (lock);
    ready.store (false, std::memory_order_release);
    rows.clear();
    buildingRows.clear();
    rowCount.store (0, std::memory_order_release);
}

void FileSpectrogram::configure (double rate, std::int64_t lengthFrames)
{
    const juce::ScopedLock sl (lock);
    ready.store (false, std::memory_order_release);
    rows.clear();
    rowCount.store (0, std::memory_order_release);

    sampleRate = rate > 0.0 ? rate : FallbackRates::file;
    fftOrder = HighResSpectrum::fftOrderForRate (sampleRate);
    fftSize = 1 << fftOrder;
    binCount = fftSize / 2;
    hop = fftSize / 4;

    // Longer files get a longer hop so that the rows fit in 32 MiB.
    const int firstHop = hop;
    // With an fftSize of 8192 the first hop is 2048. A file of 345600000 frames would make 168750
    // rows, or 64800000 bytes, which is over the limit; one doubling to 4096 halves that to
    // 32400000 and fits. The loop also stops once hop reaches 64 times fftSize.
    const std::int64_t rowsAtFirstHop = std::max<std::int64_t> (0, lengthFrames) / firstHop;
    if (rowsAtFirstHop * barCount > (std::int64_t) maxRowBytes)
        while ((rowsAtFirstHop * barCount) / (hop / firstHop) > (std::int64_t) maxRowBytes && hop < largestHopFactor * fftSize)
            hop *= 2;

    fft = std::make_unique<juce::dsp::FFT> (fftOrder);
    magnitudeScale = 4.0f / (float) fftSize;

    window.resize ((size_t) fftSize);
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (fftSize - 1)));

    computeBarEdges();

    ringLeft.assign ((size_t) fftSize, 0.0f);
    ringRight.assign ((size_t) fftSize, 0.0f);
    fftBuffer.assign ((size_t) (2 * fftSize), 0.0f);
    barPowerLeft.assign (barCount, 0.0f);
    barPowerRight.assign (barCount, 0.0f);
    writeIndex = filled = hopCounter = 0;

    buildingRows.clear();
    const auto expectedBytes = std::min<std::int64_t> (std::max<std::int64_t> (0, lengthFrames) / hop * barCount,
                                                       (std::int64_t) maxRowBytes);
    buildingRows.reserve ((size_t) expectedBytes);
}

void FileSpectrogram::computeBarEdges()
{
    barLowBin.resize (barCount);
    barHighBin.resize (barCount);
    const double binWidth = sampleRate / fftSize;
    const float span = (float) (highestHz / lowestHz);

    for (int k = 0; k < barCount; ++k)
    {
        const float lowHz = (float) lowestHz * std::pow (span, (float) k / (float) barCount);
        const float highHz = (float) lowestHz * std::pow (span, (float) (k + 1) / (float) barCount);

        // Bin 0 is skipped because it holds the constant offset. At 48000 Hz with an fftSize of
        // 8192 a bin is 5.86 Hz wide: bar 0 spans 20 to 20.36 Hz and takes bin 3 alone, while bar
        // 383 takes bins 3352 to 3413.
        int low = (int) std::floor (lowHz / binWidth);
        low = low <= 0 ? 1 : std::min (low, binCount - 1);
        const int high = (int) std::ceil (highHz / binWidth);

        barLowBin[(size_t) k] = low;
        // high is exclusive and the stored edge inclusive, so a bar has at least one bin, and
        // narrow low bars may share theirs.
        barHighBin[(size_t) k] = high > low ? std::min (high - 1, binCount - 1) : low;
    }
}

void FileSpectrogram::pushFrames (const float* left, const float* right, int numFrames)
{
    if (fft == nullptr)
        return;

    int done = 0;
    while (done < numFrames)
    {
        // Copy up to the next row, or the end of the ring, whichever comes first.
        const int take = std::min ({ numFrames - done, hop - hopCounter, fftSize - writeIndex });
        std::copy (left + done, left + done + take, ringLeft.begin() + writeIndex);
        std::copy (right + done, right + done + take, ringRight.begin() + writeIndex);
        writeIndex = (writeIndex + take) % fftSize;
        filled = std::min (fftSize, filled + take);
        hopCounter += take;
        done += take;

        if (hopCounter == hop)
        {
            hopCounter = 0;
            // Rows wait for a full ring: with a hop of a quarter window the first comes at the
            // fourth hop. The size test leaves room for one whole row, so the limit is never
            // passed.
            if (filled == fftSize && buildingRows.size() <= maxRowBytes - barCount)
                makeRow();
        }
    }
}

void FileSpectrogram::measureBars (const std::vector<float>& ring, std::vector<float>& barPower)
{
    // Oldest frame first: the ring's oldest frame sits at writeIndex.
    const int tail = fftSize - writeIndex;
    for (int i = 0; i < tail; ++i)
        fftBuffer[(size_t) i] = ring[(size_t) (writeIndex + i)] * window[(size_t) i];
    for (int i = tail; i < fftSize; ++i)
        fftBuffer[(size_t) i] = ring[(size_t) (i - tail)] * window[(size_t) i];
    std::fill (fftBuffer.begin() + fftSize, fftBuffer.end(), 0.0f);

    // Squared magnitudes from the interleaved spectrum: the bar takes its largest bin, so
    // the square root is needed once per bar, not once per bin.
    fft->performRealOnlyForwardTransform (fftBuffer.data(), true);
    const float scaleSquared = magnitudeScale * magnitudeScale;

    for (int k = 0; k < barCount; ++k)
    {
        float largest = 0.0f;
        for (int b = barLowBin[(size_t) k]; b <= barHighBin[(size_t) k]; ++b)
        {
            const float re = fftBuffer[(size_t) (2 * b)], im = fftBuffer[(size_t) (2 * b + 1)];
            largest = std::max (largest, re * re + im * im);
        }
        barPower[(size_t) k] = largest * scaleSquared;
    }
}

std::uint8_t FileSpectrogram::levelByte (float meanAmplitude) noexcept
{
    // The lower bound keeps the logarithm finite and, at -130 dB, still clamps to byte 0. An
    // amplitude of 1 is 0 dB, so 120 / 126 * 255 gives 243 after rounding.
    const float power = std::max (meanAmplitude * meanAmplitude, 1.0e-13f);
    const int scaled = (int) ((10.0f * std::log10 (power) - floorDb) / rangeDb * 255.0f + 0.5f);
    return (std::uint8_t) std::clamp (scaled, 0, 255);
}

void FileSpectrogram::makeRow()
{
    measureBars (ringLeft, barPowerLeft);
    measureBars (ringRight, barPowerRight);

    // The channels combine by their mean amplitude.
    for (int k = 0; k < barCount; ++k)
    {
        // A full-scale sine in one channel and silence in the other average to 0.5, about -6 dB,
        // which is byte 231.
        const float mean = 0.5f * (std::sqrt (std::max (barPowerLeft[(size_t) k], 0.0f))
                                   + std::sqrt (std::max (barPowerRight[(size_t) k], 0.0f)));
        buildingRows.push_back (levelByte (mean));
    }
}

void FileSpectrogram::publish()
{
    const juce::ScopedLock sl (lock);
    // Swapping costs the same for any length, so the lock is held briefly, and the old storage is
    // kept for the next pass.
    std::swap (rows, buildingRows);
    buildingRows.clear();
    const auto count = (std::int64_t) (rows.size() / barCount);
    rowCount.store (count, std::memory_order_release);
    ready.store (count > 0, std::memory_order_release);
}
