/*
 * Turns live audio into smoothed per-bin power lines and a scrolling ring of logarithmic bars that
 * other threads read without blocking the writer. prepare() has to come first: it sizes the
 * buffers, maps bars to bins and raises the prepared flag. process() then applies pending
 * requests, copies the chosen channels to scratch, feeds the input rings and runs an analysis
 * whenever a hop completes. Each analysis updates the averages and bar levels, then publishes the
 * lines through a sequence lock and the bars as atomic bytes. Readers validate a row with two
 * shared counters, rowsWritten and spectrogramResets.
 */
#include "HighResSpectrum.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double slowAverageSeconds = 0.15;
constexpr double fastAverageSeconds = 0.065;

// Bars span 20 Hz .. 20 kHz in equal logarithmic steps.
constexpr double lowestBarHz = 20.0;
// 20 kHz / 20 Hz, three decades. With 384 bars that gives 128 bars per decade, so bar 128 starts
// at 200 Hz.
constexpr double barSpanRatio = 1000.0;

// Spectrogram bytes map −120 dB .. +6 dB onto 0 .. 255.
constexpr float spectrogramFloorDb = -120.0f;
constexpr float spectrogramRangeDb = 126.0f;
// This is −130 dB, below the −120 dB floor, so it ends up as byte 0 while log10 never receives
// zero.
constexpr float smallestBarPower = 1.0e-13f;

std::uint8_t barByte (float power) noexcept
{
    // NaN and values below the floor give the floor.
    if (! (power > smallestBarPower))
        power = smallestBarPower;

    // The added 0.5 makes the truncating cast round to nearest. Power 1.0 is 0 dB: 120 / 126 × 255
    // + 0.5 = 243.4, stored as 243. The clamp has to precede the cast, because converting an
    // out-of-range float to an integer is undefined.
    const float scaled = (10.0f * std::log10 (power) - spectrogramFloorDb) / spectrogramRangeDb * 255.0f + 0.5f;
    return (std::uint8_t) std::clamp (scaled, 0.0f, 255.0f);
}
} // namespace

int HighResSpectrum::fftOrderForRate (double rate) noexcept
{
    // FFT length ≈ 0.17066… s of signal (8192 at 48 kHz), as a power of two between 2^11 and 2^15.
    constexpr double fftSecondsPerSample = 0.17066666666666666;
    constexpr int minFftOrder = 11;
    constexpr int maxFftOrder = 15;

    // Rounds the exponent, not the length: 44.1 kHz gives 7526 samples, log2 = 12.88, hence order
    // 13 (8192). The lower bound of 1024 keeps log2 defined for a zero or negative rate.
    const auto order = std::lround (std::log2 (std::max (fftSecondsPerSample * rate, 1024.0)));
    return (int) std::clamp (order, (long) minFftOrder, (long) maxFftOrder);
}

// The published storage is allocated once here at its full fixed size. prepare() only zeroes it,
// so these buffers stay in place across rate changes, and the bar getters return bin 1 until the
// first preparation.
HighResSpectrum::HighResSpectrum()
    : barLowBin ((size_t) barCount, 1),
      barHighBin ((size_t) barCount, 1),
      lines (std::make_unique<kestovar::SeqLockPublished<Lines>>()),
      spectrogram (std::make_unique<std::atomic<std::uint8_t>[]> ((size_t) spectrogramRows * barCount))
{
}

HighResSpectrum::~HighResSpectrum() = default;

//==============================================================================
void HighResSpectrum::prepare (double rate, int blockSize)
{
    prepared.store (false, std::memory_order_relaxed);

    sampleRate = rate > 0.0 ? rate : 44100.0;
    analysisRate = sampleRate;

    fftOrder = fftOrderForRate (sampleRate);
    fftSize = 1 << fftOrder;
    // Keeps bins 0 to fftSize / 2 − 1; the Nyquist bin is left out.
    binCount = fftSize / 2;
    hopSize = fftSize / 4;

    fft = std::make_unique<juce::dsp::FFT> (fftOrder);
    window.assign ((size_t) fftSize, 0.0f);
    // Dividing by fftSize, not fftSize − 1, makes the window periodic, which gives the exact N/2
    // sum that magnitudeScale relies on.
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / fftSize));

    // A Hann window sums to N/2, so a full-scale sine's bin reads N/4 before scaling.
    magnitudeScale = 4.0f / (float) fftSize;

    fftInput.assign ((size_t) fftSize, {});
    fftOutput.assign ((size_t) fftSize, {});
    for (int ch = 0; ch < 2; ++ch)
    {
        inputRing[(size_t) ch].assign ((size_t) fftSize, 0.0f);
        slowAverage[(size_t) ch].assign ((size_t) binCount, 0.0f);
        fastAverage[(size_t) ch].assign ((size_t) binCount, 0.0f);
        barLevels[(size_t) ch].assign ((size_t) barCount, 0.0f);
        // At least one sample of capacity is required: process() steps through a block by this
        // size and would never advance with zero.
        blockScratch[(size_t) ch].assign ((size_t) std::max (blockSize, 1), 0.0f);
    }
    ringWriteIndex = 0;
    samplesUntilHop = hopSize;

    const double binHz = analysisRate / fftSize;
    for (int bar = 0; bar < barCount; ++bar)
    {
        const double lowHz = lowestBarHz * std::pow (barSpanRatio, (double) bar / barCount);
        const double highHz = lowestBarHz * std::pow (barSpanRatio, (double) (bar + 1) / barCount);
        // Starting at bin 1 keeps DC out of the bars. At 48 kHz a bin is 5.86 Hz wide, so bar 0
        // (20 to 20.36 Hz) spans bins 3.41 to 3.48 and gets low = 3, high = 4, stored as 3..3.
        // Bars above Nyquist all fall on the last bin.
        const int low = std::clamp ((int) std::floor (lowHz / binHz), 1, binCount - 1);
        const int high = (int) std::ceil (highHz / binHz);
        barLowBin[(size_t) bar] = low;
        barHighBin[(size_t) bar] = high > low ? std::min (high - 1, binCount - 1) : low;
    }

    for (int i = 0; i < spectrogramRows * barCount; ++i)
        spectrogram[(size_t) i].store (0, std::memory_order_relaxed);
    rowsWritten.store (0, std::memory_order_release);
    spectrogramResets.fetch_add (1, std::memory_order_acq_rel);
    lines->update ([] (auto& writer) { writer.zero (0, sizeof (Lines)); });

    analysedSamples.store (0, std::memory_order_relaxed);
    // Pending requests are adopted here, so the first process() call does not restart the analysis
    // again unless something changes in between.
    appliedSource = requestedSource.load (std::memory_order_acquire);
    appliedChannels = (appliedSource == stereo || requestedDual.load (std::memory_order_acquire)) ? 2 : 1;
    appliedResets = resetRequests.load (std::memory_order_acquire);
    activeChannels.store (appliedChannels, std::memory_order_release);
    stereoSum.store (appliedSource == stereo, std::memory_order_release);

    // The step is 1 − e^(−hop time / time constant), which keeps the averaging time independent of
    // rate and FFT size. At 48 kHz a hop lasts 42.7 ms, giving about 0.25 for the slow average and
    // 0.48 for the fast one.
    slowCoefficient = 1.0 - std::exp (-hopSize / (analysisRate * slowAverageSeconds));
    fastCoefficient = (float) (1.0 - std::exp (-hopSize / (analysisRate * fastAverageSeconds)));

    // Stored last with release order, so a process() call that sees true also sees everything set
    // up above.
    prepared.store (true, std::memory_order_release);
}

//==============================================================================
void HighResSpectrum::process (const juce::AudioBuffer<float>& block) noexcept
{
    if (! prepared.load (std::memory_order_acquire))
        return;

    const int numSamples = block.getNumSamples();
    if (numSamples <= 0 || block.getNumChannels() <= 0)
        return;

    // Done once per block, ahead of the chunk loop, so the channel layout cannot change between
    // two chunks of a block.
    applyRequests();
    const int response = lineResponse.load (std::memory_order_relaxed);
    const int chunkCapacity = (int) blockScratch[0].size();

    for (int start = 0; start < numSamples; start += chunkCapacity)
    {
        const int length = std::min (chunkCapacity, numSamples - start);
        fillChunk (block, start, length);

        // The chunk is appended up to each hop before that hop runs, so every frame is the
        // fftSize samples ending exactly at its hop, whatever the block size.
        for (int offset = 0; offset < length;)
        {
            // No segment crosses a hop. With 2048 samples to go and a 3000-sample chunk, the
            // segments are 2048 and 952, which leaves 1096 until the next hop.
            const int segment = std::min (length - offset, samplesUntilHop);
            appendToRings (offset, segment);
            analysedSamples.store (analysedSamples.load (std::memory_order_relaxed) + (std::uint64_t) segment,
                                   std::memory_order_relaxed);
            samplesUntilHop -= segment;
            offset += segment;

            if (samplesUntilHop == 0)
            {
                samplesUntilHop = hopSize;
                runHop (response);
            }
        }
    }
}

void HighResSpectrum::applyRequests() noexcept
{
    const int source = requestedSource.load (std::memory_order_relaxed);
    const int resets = resetRequests.load (std::memory_order_acquire);
    const int channels = (source == stereo || requestedDual.load (std::memory_order_relaxed)) ? 2 : 1;

    // Compares the resulting channel count, not the dual flag, so toggling dual bars under the
    // stereo source restarts nothing. Several reset increments between two blocks cause a single
    // restart.
    if (source == appliedSource && resets == appliedResets && channels == appliedChannels)
        return;

    // Has to be evaluated before appliedResets is overwritten below.
    const bool counted = resets != appliedResets;
    appliedSource = source;
    appliedResets = resets;
    appliedChannels = channels;
    activeChannels.store (channels, std::memory_order_release);
    stereoSum.store (source == stereo, std::memory_order_release);

    restartAnalysis();

    // A source change alone leaves the lines until the next hop overwrites them; a counted
    // reset clears them at once.
    if (counted)
        lines->update ([] (auto& writer) { writer.zero (0, sizeof (Lines)); });
}

// Drops all signal history without allocating. Bar levels need no clearing because
// analyseChannel() rebuilds them each hop. The first frame after a restart holds one hop of signal
// behind three hops of zeros.
void HighResSpectrum::restartAnalysis() noexcept
{
    analysedSamples.store (0, std::memory_order_relaxed);
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (inputRing[(size_t) ch].begin(), inputRing[(size_t) ch].end(), 0.0f);
        std::fill (slowAverage[(size_t) ch].begin(), slowAverage[(size_t) ch].end(), 0.0f);
        std::fill (fastAverage[(size_t) ch].begin(), fastAverage[(size_t) ch].end(), 0.0f);
    }
    ringWriteIndex = 0;
    samplesUntilHop = hopSize;

    // The row count goes to zero before the restart number is released. In the opposite order a
    // reader could pair the new number with the old count and accept rows from before the restart.
    // The old bytes may stay, since rows at or beyond rowsWritten are refused.
    rowsWritten.store (0, std::memory_order_relaxed);
    spectrogramResets.fetch_add (1, std::memory_order_release);
}

void HighResSpectrum::fillChunk (const juce::AudioBuffer<float>& block, int start, int length) noexcept
{
    const float* leftIn = block.getReadPointer (0, start);
    const float* rightIn = block.getNumChannels() > 1 ? block.getReadPointer (1, start) : leftIn;
    float* first = blockScratch[0].data();

    // Two-channel analysis always takes left and right; with dual bars on, the mid, side or
    // single-channel choice has no effect here.
    if (appliedChannels == 2)
    {
        std::copy (leftIn, leftIn + length, first);
        std::copy (rightIn, rightIn + length, blockScratch[1].data());
        return;
    }

    // For a one-channel block both pointers are equal, so mid equals the input and side is
    // silence.
    switch (appliedSource)
    {
        case right:
            std::copy (rightIn, rightIn + length, first);
            break;
        case mid:
            for (int i = 0; i < length; ++i)
                first[i] = (leftIn[i] + rightIn[i]) * 0.5f;
            break;
        case side:
            for (int i = 0; i < length; ++i)
                first[i] = (leftIn[i] - rightIn[i]) * 0.5f;
            break;
        default:
            std::copy (leftIn, leftIn + length, first);
            break;
    }
}

void HighResSpectrum::appendToRings (int offset, int length) noexcept
{
    int written = 0;
    while (written < length)
    {
        // Splits the copy at the ring's end. The ring is exactly four hops long and process() cuts
        // segments at hops, so its segments can reach that end but not pass it; the modulo then
        // returns the index to 0.
        const int run = std::min (length - written, fftSize - ringWriteIndex);
        for (int ch = 0; ch < appliedChannels; ++ch)
        {
            const float* source = blockScratch[(size_t) ch].data() + offset + written;
            std::copy (source, source + run, inputRing[(size_t) ch].data() + ringWriteIndex);
        }
        written += run;
        ringWriteIndex = (ringWriteIndex + run) % fftSize;
    }
}

//==============================================================================
void HighResSpectrum::runHop (int response) noexcept
{
    for (int ch = 0; ch < appliedChannels; ++ch)
        analyseChannel (ch, response);

    publishLines();
    writeSpectrogramRow();
}

void HighResSpectrum::analyseChannel (int channel, int response) noexcept
{
    const auto& ring = inputRing[(size_t) channel];

    // The ring's oldest sample sits at the write index: unroll it into the frame.
    const int older = fftSize - ringWriteIndex;
    for (int i = 0; i < older; ++i)
        fftInput[(size_t) i] = { ring[(size_t) (ringWriteIndex + i)] * window[(size_t) i], 0.0f };
    for (int i = older; i < fftSize; ++i)
        fftInput[(size_t) i] = { ring[(size_t) (i - older)] * window[(size_t) i], 0.0f };

    fft->perform (fftInput.data(), fftOutput.data(), false);

    const float scaleSquared = magnitudeScale * magnitudeScale;
    const float slowStep = (float) slowCoefficient;
    // A step of 1 replaces the average with the current spectrum, so response 0 shows no
    // smoothing.
    const float fastStep = response == 0 ? 1.0f : fastCoefficient;
    auto& slow = slowAverage[(size_t) channel];
    auto& fast = fastAverage[(size_t) channel];
    auto& bars = barLevels[(size_t) channel];

    std::fill (bars.begin(), bars.end(), 0.0f);
    int barCursor = 0;

    for (int k = 0; k < binCount; ++k)
    {
        const auto bin = fftOutput[(size_t) k];
        const float power = (bin.real() * bin.real() + bin.imag() * bin.imag()) * scaleSquared;

        // A bar's level is the largest bin power inside it; at low frequencies several
        // bars share one bin.
        while (barCursor < barCount && barHighBin[(size_t) barCursor] < k)
            ++barCursor;
        // Bar edges never decrease, so the cursor skips bars that end below k and the loop stops
        // at the first bar starting above it. At 48 kHz bin 3 feeds bars 0 to 8; at bin 4 the
        // cursor moves to bar 8, which covers bins 3 and 4.
        for (int bar = barCursor; bar < barCount && barLowBin[(size_t) bar] <= k; ++bar)
            if (k <= barHighBin[(size_t) bar])
                bars[(size_t) bar] = std::max (bars[(size_t) bar], power);

        slow[(size_t) k] += (power - slow[(size_t) k]) * slowStep;
        fast[(size_t) k] += (power - fast[(size_t) k]) * fastStep;
    }
}

void HighResSpectrum::publishLines() noexcept
{
    const auto bytes = (std::size_t) binCount * sizeof (float);
    // A single update covers both averages of all analysed channels, so a reader gets them from
    // the same hop. With one channel, the second channel's lines keep their previous contents;
    // activeChannels tells readers how many are current.
    lines->update ([&] (auto& writer)
    {
        for (int ch = 0; ch < appliedChannels; ++ch)
        {
            writer.write (slowOffset (ch), slowAverage[(size_t) ch].data(), bytes);
            writer.write (fastOffset (ch), fastAverage[(size_t) ch].data(), bytes);
        }
    });
}

void HighResSpectrum::writeSpectrogramRow() noexcept
{
    const auto row = rowsWritten.load (std::memory_order_relaxed);
    // Rows reuse slots in a circle: row 1536 overwrites row 0.
    auto* destination = spectrogram.get() + (row % (std::uint64_t) spectrogramRows) * (std::uint64_t) barCount;
    const bool combine = appliedChannels == 2 && appliedSource == stereo;

    // Orders this row's byte stores after every earlier rowsWritten and spectrogramResets
    // store: a reader that sees one of the new bytes also sees the count or restart that
    // invalidates its copy of the row previously in this slot.
    std::atomic_thread_fence (std::memory_order_release);

    for (int bar = 0; bar < barCount; ++bar)
    {
        float power = barLevels[0][(size_t) bar];
        if (combine)
        {
            // Averages amplitudes, not powers: channel powers 1 and 0 give amplitude 0.5 and power
            // 0.25, about −6 dB, while two equal channels keep their level.
            const float amplitude = (std::sqrt (std::max (power, 0.0f)) + std::sqrt (std::max (barLevels[1][(size_t) bar], 0.0f))) * 0.5f;
            power = amplitude * amplitude;
        }
        destination[bar].store (barByte (power), std::memory_order_relaxed);
    }

    // Raised only after all bytes are stored, so a reader that sees the new count can read the
    // complete row.
    rowsWritten.store (row + 1, std::memory_order_release);
}

//==============================================================================
bool HighResSpectrum::readLines (const LineDestination& destination, int bins, int attempts) const noexcept
{
    // A negative count copies nothing, and a count above maxBins cannot run into the neighbouring
    // line array.
    const auto bytes = (std::size_t) std::clamp (bins, 0, maxBins) * sizeof (float);

    return lines->readParts ([&] (const auto& reader)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            if (destination.slow[(size_t) ch] != nullptr)
                reader.copy (slowOffset (ch), destination.slow[(size_t) ch], bytes);
            if (destination.fast[(size_t) ch] != nullptr)
                reader.copy (fastOffset (ch), destination.fast[(size_t) ch], bytes);
        }
    }, attempts);
}

// Copies optimistically, then checks both counters again, so the writer never waits for a reader.
// Callers may use the destination only when this returns true.
bool HighResSpectrum::readSpectrogramRow (int resetsSeen, std::uint64_t row, std::uint8_t* destination) const noexcept
{
    if (spectrogramResets.load (std::memory_order_acquire) != resetsSeen)
        return false;
    // Rows count from 0, so row 0 becomes readable once rowsWritten is 1.
    if (rowsWritten.load (std::memory_order_acquire) <= row)
        return false;

    const auto* source = spectrogram.get() + (row % (std::uint64_t) spectrogramRows) * (std::uint64_t) barCount;
    for (int bar = 0; bar < barCount; ++bar)
        destination[bar] = source[bar].load (std::memory_order_relaxed);

    // Keeps the byte loads ahead of the second check and pairs with the release fence in
    // writeSpectrogramRow(). When rowsWritten is 1536, row 0 is refused because its slot is next
    // to be written, while rows 1 to 1535 still pass.
    std::atomic_thread_fence (std::memory_order_acquire);

    // The slot is rewritten once row + spectrogramRows is being written, which begins when
    // rowsWritten reaches that value.
    return spectrogramResets.load (std::memory_order_relaxed) == resetsSeen
        && rowsWritten.load (std::memory_order_relaxed) < row + (std::uint64_t) spectrogramRows;
}
