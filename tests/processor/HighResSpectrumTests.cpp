/*
 * Drives a block-based spectrum analyser with generated sines, noise and silence, then reads back
 * its averaged power per bin and its rows of bar bytes. Each test builds its own analyser; prepare
 * comes before any audio that should be analysed, because it fixes the FFT size, hop and bin count
 * from which the expected values are derived. Changes of source and resets are requested by
 * writing to the analyser's fields and show up only after a later process call, so the tests
 * write, push a block and then read. Results are held against hand-worked numbers, against a
 * separate direct DFT, and against a zero or non-zero pattern while a second thread is writing.
 */
#include "processor/HighResSpectrum.h"

#include "support/allocation/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace HighResSpectrumTests
{
namespace
{

namespace
{
using quillfen::test::makeSine;
using quillfen::test::makeWhiteNoise;

// Splits a signal the way a host would deliver it, one process call per block. The last block may
// be shorter: 48000 samples in blocks of 256 end with one of 128.
void processInBlocks (HighResSpectrum& spectrum, const juce::AudioBuffer<float>& signal, int blockSize)
{
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - start);
        // The view refers to the signal's own samples from start onwards instead of copying them.
        // The cast is there because this AudioBuffer constructor takes pointers to non-const data.
        // Nothing may be added here that allocates, since the allocation test runs this helper
        // while its counter is active.
        juce::AudioBuffer<float> view (const_cast<float* const*> (signal.getArrayOfReadPointers()), signal.getNumChannels(), start, length);
        spectrum.process (view);
    }
}

struct Lines
{
    // Indexed by channel, one value per bin.
    std::vector<float> slow[2], fast[2];
};

Lines readAllLines (const HighResSpectrum& spectrum)
{
    Lines lines;
    HighResSpectrum::LineDestination destination;
    for (int ch = 0; ch < 2; ++ch)
    {
        // Power cannot be negative, so a bin left at -1 was not written by readLines. The vectors
        // must reach their full size before their data pointers are handed over, as a later resize
        // could move the storage.
        lines.slow[ch].assign ((size_t) spectrum.binCount, -1.0f);
        lines.fast[ch].assign ((size_t) spectrum.binCount, -1.0f);
        destination.slow[(size_t) ch] = lines.slow[ch].data();
        destination.fast[(size_t) ch] = lines.fast[ch].data();
    }
    EXPECT_TRUE (spectrum.readLines (destination, spectrum.binCount));
    return lines;
}

std::vector<std::uint8_t> newestRow (const HighResSpectrum& spectrum)
{
    std::vector<std::uint8_t> row (HighResSpectrum::barCount);
    // Rows are numbered from zero since the last reset, so the newest complete one is the count
    // minus one. The reset count passed with it says which run of rows that number belongs to.
    const auto written = spectrum.rowsWritten.load();
    EXPECT_GT (written, 0u);
    EXPECT_TRUE (spectrum.readSpectrogramRow (spectrum.spectrogramResets.load(), written - 1, row.data()));
    return row;
}
} // namespace

//==============================================================================
struct RateCase
{
    // The only input of a case; the other fields are what the analyser should hold after prepare.
    double rate;
    // The sizes hang together: bins is half of size and hop a quarter. At 48 kHz, 8192 samples
    // last 0.1707 s and give 4096 bins and a hop of 2048.
    int order, size, bins, hop;
    // Four divided by the FFT size. That is a power of two and so exact in a float, which is why
    // it can be compared for equality.
    float scale;
    // Weight of the newest hop in each average, 1 - exp (-hop / (rate × time)). At 48 kHz a hop
    // lasts 42.67 ms, giving 1 - exp (-0.2844) = 0.2476 for 150 ms and 1 - exp (-0.6564) = 0.4813
    // for 65 ms. The hop doubles with the rate at 96 and 192 kHz, so the weights stay the same
    // there.
    double slow, fast;
};

TEST (HighResSpectrum, SizesAndCoefficientsFollowTheRate)
{
    // Expected values worked out by hand from the FFT-length rule (≈ 0.1707 s, power of two,
    // orders 11..15) and the 150 ms / 65 ms one-pole averages per hop.
    const RateCase cases[] = {
        { 8000.0, 11, 2048, 1024, 512, 0.001953125f, 0.3473189236693539, 0.6264171149666542 },
        { 44100.0, 13, 8192, 4096, 2048, 0.00048828125f, 0.26625916262672844, 0.510543723133954 },
        { 48000.0, 13, 8192, 4096, 2048, 0.00048828125f, 0.24756784391069675, 0.4812899676150063 },
        { 96000.0, 14, 16384, 8192, 4096, 0.000244140625f, 0.24756784391069675, 0.4812899676150063 },
        { 192000.0, 15, 32768, 16384, 8192, 0.0001220703125f, 0.24756784391069675, 0.4812899676150063 },
        { 0.0, 13, 8192, 4096, 2048, 0.00048828125f, 0.26625916262672844, 0.510543723133954 }, // no rate: 44.1 kHz
    };

    // One object goes through all the cases, so each prepare must also replace everything set for
    // the rate before. The zero rate comes straight after 192 kHz and must still give the 44.1 kHz
    // values.
    auto spectrum = std::make_unique<HighResSpectrum>();
    for (const auto& c : cases)
    {
        spectrum->prepare (c.rate, 512);
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (spectrum->fftOrder, c.order);
        EXPECT_EQ (spectrum->fftSize, c.size);
        EXPECT_EQ (spectrum->binCount, c.bins);
        EXPECT_EQ (spectrum->hopSize, c.hop);
        EXPECT_EQ (spectrum->magnitudeScale, c.scale);
        EXPECT_NEAR (spectrum->slowCoefficient, c.slow, 1e-12);
        EXPECT_NEAR (spectrum->fastCoefficient, c.fast, 1e-6);
        EXPECT_EQ (spectrum->analysisRate, c.rate > 0.0 ? c.rate : 44100.0);
    }
}

TEST (HighResSpectrum, BarsSpanTwentyHertzToTwentyKilohertzAndSkipDc)
{
    auto spectrum = std::make_unique<HighResSpectrum>();
    spectrum->prepare (48000.0, 512);
    // 5.859 Hz per bin, so 20 Hz lies at 3.41 bins and 20 kHz at 3413.33. The top bar therefore
    // ends at bin 3413, the last one below its upper edge.
    const double binHz = 48000.0 / 8192.0;

    // The first bar (20 .. 20.36 Hz) covers bin 3 only (17.6 Hz); the last ends at 20 kHz.
    EXPECT_EQ (spectrum->getBarLowBin (0), 3);
    EXPECT_EQ (spectrum->getBarHighBin (0), 3);
    EXPECT_EQ (spectrum->getBarHighBin (HighResSpectrum::barCount - 1), (int) std::ceil (20000.0 / binHz) - 1);

    for (int bar = 0; bar < HighResSpectrum::barCount; ++bar)
    {
        // Bin 0 holds DC and must stay out of the bars. Each bar needs at least one bin even where
        // it is narrower than the bin spacing, so low bars may share a bin; that is why the order
        // check below allows equal values.
        EXPECT_GE (spectrum->getBarLowBin (bar), 1);
        EXPECT_LE (spectrum->getBarLowBin (bar), spectrum->getBarHighBin (bar));
        if (bar > 0)
        {
            EXPECT_LE (spectrum->getBarLowBin (bar - 1), spectrum->getBarLowBin (bar));
        }
    }
}

//==============================================================================
struct SineCase
{
    double rate;
    double amplitude;
    // For 0 dB this is 120 / 126 × 255 + 0.5 = 243.36, cut to 243; for -60 dB it is 121.93, cut to
    // 121.
    int expectedByte; // trunc ((dB + 120) / 126 × 255 + 0.5), clamped
};

TEST (HighResSpectrum, BinCentredSineReadsItsPowerOnTheLinesAndRows)
{
    const SineCase cases[] = {
        { 48000.0, 1.0, 243 },     // 0 dB
        { 44100.0, 1.0, 243 },
        { 96000.0, 1.0, 243 },
        { 192000.0, 1.0, 243 },
        { 8000.0, 1.0, 243 },
        { 48000.0, 2.0, 255 },     // +6 dB, the top byte
        { 48000.0, 1.0e-3, 121 },  // −60 dB
        { 48000.0, 1.0e-6, 0 },    // −120 dB, the floor
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, amplitude " << c.amplitude);
        auto spectrum = std::make_unique<HighResSpectrum>();
        spectrum->prepare (c.rate, 512);

        const double binHz = c.rate / spectrum->fftSize;
        // Moves the tone to the nearest bin centre, so that no level is lost between two bins. At
        // 48 kHz, 997 Hz is 170.15 bins, which becomes bin 170 at 996.09 Hz.
        const int bin = (int) std::lround (997.0 / binHz);
        // The averages start from zero and need time to settle. 2.5 s is more than 16 times the
        // slower 150 ms constant, so what is still lacking is far below the 2 % tolerance.
        const auto sine = makeSine (c.rate, 2, bin * binHz, 20.0 * std::log10 (c.amplitude), 2.5);
        processInBlocks (*spectrum, sine, 512);

        const auto lines = readAllLines (*spectrum);
        const double power = c.amplitude * c.amplitude;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR (lines.slow[ch][(size_t) bin], power, 0.02 * power);
            EXPECT_NEAR (lines.fast[ch][(size_t) bin], power, 0.02 * power);
        }

        const auto row = newestRow (*spectrum);
        for (int bar = 0; bar < HighResSpectrum::barCount; ++bar)
        {
            // The bar must show the full power of the tone even if it covers several bins. A Hann
            // window puts a quarter of the power into each neighbouring bin, so a mean over the
            // bar would read too low.
            if (spectrum->getBarLowBin (bar) <= bin && bin <= spectrum->getBarHighBin (bar))
            {
                EXPECT_EQ ((int) row[(size_t) bar], c.expectedByte) << "bar " << bar;
            }
        }
    }
}

TEST (HighResSpectrum, SilenceGivesFloorBytesAndZeroLines)
{
    auto spectrum = std::make_unique<HighResSpectrum>();
    spectrum->prepare (48000.0, 256);
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    processInBlocks (*spectrum, silence, 256);

    // Only complete hops make a row: 48000 / 2048 gives 23, and the remaining 896 samples wait for
    // more input.
    EXPECT_EQ (spectrum->rowsWritten.load(), 48000u / 2048u);
    for (auto byte : newestRow (*spectrum))
        EXPECT_EQ (byte, 0);
    const auto lines = readAllLines (*spectrum);
    for (auto value : lines.slow[0])
        EXPECT_EQ (value, 0.0f);
}

//==============================================================================
// The lines against an independent computation: every hop's frame taken straight from
// the signal (the fftSize samples ending at the hop, zeros before the start), Hann
// windowed, transformed by a direct DFT in double precision at a few bins and averaged.
struct FrameCase
{
    double rate;
    int blockSize;
    int source;
    // 0 makes the fast line take each hop's power unsmoothed; 1 and 2 are both expected to use
    // fastCoefficient.
    int response;
};

TEST (HighResSpectrum, LinesMatchDirectDftOfEachHopWhateverTheBlockSize)
{
    const FrameCase cases[] = {
        { 48000.0, 512, HighResSpectrum::stereo, 1 },
        { 48000.0, 1000, HighResSpectrum::mid, 1 },
        { 48000.0, 10000, HighResSpectrum::side, 0 },   // blocks longer than the FFT
        { 8000.0, 4096, HighResSpectrum::right, 2 },    // blocks of two FFT lengths
        { 8000.0, 1, HighResSpectrum::left, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.blockSize << ", source " << c.source);
        auto spectrum = std::make_unique<HighResSpectrum>();
        spectrum->requestedSource = c.source;
        spectrum->lineResponse = c.response;
        spectrum->prepare (c.rate, c.blockSize);

        auto signal = makeWhiteNoise (c.rate, 2, 1.3, 0.5f, 11);
        const auto tone = makeSine (c.rate, 1, c.rate / 7.3, -6.0, 1.3);
        // The tone goes into channel 0 only, so left, right, mid and side differ clearly around
        // its frequency and a mixed-up source cannot pass. At rate / 7.3 it also falls between two
        // bins, unlike the sine test above.
        signal.addFrom (0, 0, tone, 0, 0, signal.getNumSamples());
        processInBlocks (*spectrum, signal, c.blockSize);

        const int n = spectrum->fftSize;
        const int hop = spectrum->hopSize;
        // Mid, side, left and right are analysed as a single channel, so only the first pair of
        // lines is compared for them.
        const int channels = c.source == HighResSpectrum::stereo ? 2 : 1;
        const int hops = signal.getNumSamples() / hop;
        // DC, the bins next to the edges, some in between, and the bin nearest the tone: for n =
        // 8192, 8192 / 7.3 rounds to 1122.
        const std::vector<int> bins { 0, 1, 37, n / 2 / 7 * 2, (int) std::lround (n / 7.3), n / 2 - 1 };

        auto analysed = [&] (int ch, int i) -> double
        {
            const double l = signal.getSample (0, i), r = signal.getSample (1, i);
            if (channels == 2)
                return ch == 0 ? l : r;
            switch (c.source)
            {
                case HighResSpectrum::right: return r;
                case HighResSpectrum::mid: return (l + r) * 0.5;
                case HighResSpectrum::side: return (l - r) * 0.5;
                default: return l;
            }
        };

        const auto lines = readAllLines (*spectrum);
        // A Hann window averages one half, so a bin-centred sine of amplitude A has a DFT
        // magnitude of A × n / 4. Multiplying by 4 / n brings it back to A, and a full-scale sine
        // reads a power of 1.
        const double scale = 4.0 / n;
        const double fastStep = c.response == 0 ? 1.0 : spectrum->fastCoefficient;

        std::vector<double> window ((size_t) n);
        for (int i = 0; i < n; ++i)
            window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n);

        for (int ch = 0; ch < channels; ++ch)
        {
            for (int bin : bins)
            {
                // Window and rotation are combined once per bin, as they are the same for each
                // hop. Taking bin × i modulo n keeps the angle within one turn, which preserves
                // the precision of sine and cosine.
                std::vector<std::complex<double>> twiddle ((size_t) n);
                for (int i = 0; i < n; ++i)
                    twiddle[(size_t) i] = std::polar (window[(size_t) i], -2.0 * juce::MathConstants<double>::pi * (double) (((std::int64_t) bin * i) % n) / n);

                double slow = 0.0, fast = 0.0;
                for (int h = 0; h < hops; ++h)
                {
                    const int end = (h + 1) * hop; // one past the hop's last sample
                    std::complex<double> sum;
                    for (int i = 0; i < n; ++i)
                    {
                        // Negative positions lie before the signal and count as zeros. With n =
                        // 8192 and a hop of 2048, the first frame has 6144 of them and the fourth
                        // is the first full one.
                        const int sample = end - n + i;
                        if (sample < 0)
                            continue;
                        sum += analysed (ch, sample) * twiddle[(size_t) i];
                    }
                    const double power = std::norm (sum) * scale * scale;
                    // Both averages start at zero and move towards each new power by their weight,
                    // so the early, partly empty frames count in the result too.
                    slow += (power - slow) * spectrum->slowCoefficient;
                    fast += (power - fast) * fastStep;
                }
                // The relative part allows for the analyser's float arithmetic; the small absolute
                // part keeps bins with almost no power from demanding an exact match.
                EXPECT_NEAR (lines.slow[ch][(size_t) bin], slow, 2e-3 * slow + 1e-9) << "channel " << ch << " bin " << bin;
                EXPECT_NEAR (lines.fast[ch][(size_t) bin], fast, 2e-3 * fast + 1e-9) << "channel " << ch << " bin " << bin;
            }
        }
        // Rows count whole hops, while analysed samples include the unfinished one: 62400 samples
        // at 48 kHz make 30 rows and leave 960 samples over.
        EXPECT_EQ (spectrum->rowsWritten.load(), (std::uint64_t) hops);
        EXPECT_EQ (spectrum->getAnalysedSamples(), (std::uint64_t) signal.getNumSamples());
    }
}

//==============================================================================
TEST (HighResSpectrum, SourceChangeRestartsRowsButKeepsLinesUntilTheNextHop)
{
    auto spectrum = std::make_unique<HighResSpectrum>();
    spectrum->prepare (48000.0, 512);
    processInBlocks (*spectrum, makeWhiteNoise (48000.0, 2, 0.5, 0.5f), 512);
    const auto before = readAllLines (*spectrum);
    const int resetsBefore = spectrum->spectrogramResets.load();
    ASSERT_GT (before.slow[0][100], 0.0f);

    spectrum->requestedSource = HighResSpectrum::left;
    // 0.01 s is 480 samples. Added to the 1472 left over from the first signal that would still be
    // only 1952, short of the 2048-sample hop, so no new frame can overwrite the old lines.
    processInBlocks (*spectrum, makeWhiteNoise (48000.0, 2, 0.01, 0.5f, 5), 480); // no hop yet

    EXPECT_EQ (spectrum->activeChannels.load(), 1);
    EXPECT_FALSE (spectrum->stereoSum.load());
    EXPECT_EQ (spectrum->spectrogramResets.load(), resetsBefore + 1);
    EXPECT_EQ (spectrum->rowsWritten.load(), 0u);
    // The sample count starts again with the new source: 480, not 24480.
    EXPECT_EQ (spectrum->getAnalysedSamples(), 480u);
    const auto kept = readAllLines (*spectrum);
    EXPECT_EQ (kept.slow[0], before.slow[0]);
    // The second channel's line is kept as well, although the new source analyses one channel.
    EXPECT_EQ (kept.fast[1], before.fast[1]);

    // A counted reset clears the lines at once.
    spectrum->resetRequests.fetch_add (1);
    processInBlocks (*spectrum, makeWhiteNoise (48000.0, 2, 0.01, 0.5f, 6), 480);
    const auto cleared = readAllLines (*spectrum);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < spectrum->binCount; ++k)
        {
            ASSERT_EQ (cleared.slow[ch][(size_t) k], 0.0f);
            ASSERT_EQ (cleared.fast[ch][(size_t) k], 0.0f);
        }
    EXPECT_EQ (spectrum->spectrogramResets.load(), resetsBefore + 2);

    // Dual bars with a stereo source analyse two channels again without a sum.
    spectrum->requestedSource = HighResSpectrum::stereo;
    spectrum->requestedDual = true;
    processInBlocks (*spectrum, makeWhiteNoise (48000.0, 2, 0.01, 0.5f, 7), 480);
    EXPECT_EQ (spectrum->activeChannels.load(), 2);
    EXPECT_TRUE (spectrum->stereoSum.load());
}

TEST (HighResSpectrum, RowsExpireOnceTheRingWrapsOverThem)
{
    auto spectrum = std::make_unique<HighResSpectrum>();
    spectrum->prepare (8000.0, 512); // a hop per 512-sample block
    const auto noise = makeWhiteNoise (8000.0, 2, 0.25, 0.5f);
    juce::AudioBuffer<float> block (2, 512);
    block.copyFrom (0, 0, noise, 0, 0, 512);
    block.copyFrom (1, 0, noise, 1, 0, 512);

    const int resets = spectrum->spectrogramResets.load();
    std::vector<std::uint8_t> row (HighResSpectrum::barCount);
    // No row has been written yet, so even row 0 is refused.
    EXPECT_FALSE (spectrum->readSpectrogramRow (resets, 0, row.data()));

    // Row r's slot is reused by row r + 1536, whose writing begins once 1536 rows more
    // are counted: from then on row r is refused.
    for (int i = 0; i < HighResSpectrum::spectrogramRows - 1; ++i)
        spectrum->process (block);
    // 1535 rows are written, numbered 0 to 1534, and the oldest can still be read.
    EXPECT_TRUE (spectrum->readSpectrogramRow (resets, 0, row.data()));
    // A row number means nothing without its run, so a reset count that is not the current one is
    // refused.
    EXPECT_FALSE (spectrum->readSpectrogramRow (resets - 1, 0, row.data()));

    // The 1536th row fills the last free slot. Row 0 is refused from here on, before it is
    // overwritten, because the writer may start on its slot at any moment; at most 1535 rows are
    // readable at once.
    spectrum->process (block);
    EXPECT_FALSE (spectrum->readSpectrogramRow (resets, 0, row.data()));
    EXPECT_TRUE (spectrum->readSpectrogramRow (resets, 1, row.data()));
    EXPECT_TRUE (spectrum->readSpectrogramRow (resets, HighResSpectrum::spectrogramRows - 1, row.data()));
    EXPECT_FALSE (spectrum->readSpectrogramRow (resets, HighResSpectrum::spectrogramRows, row.data()));
}

TEST (HighResSpectrum, ProcessAllocatesNothingAtAnyRate)
{
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto spectrum = std::make_unique<HighResSpectrum>();
        spectrum->prepare (rate, 512);
        const auto noise = makeWhiteNoise (rate, 2, 0.6, 0.5f);
        // All buffers are made before the counter starts, so that only the work of process is
        // counted.
        juce::AudioBuffer<float> mono (1, 700);
        mono.copyFrom (0, 0, noise, 0, 0, 700);

        int allocations = 0;
        {
            quillfen::test::ScopedAllocationCounter counter;
            processInBlocks (*spectrum, noise, 512);
            spectrum->requestedSource = HighResSpectrum::side;
            spectrum->lineResponse = 0;
            processInBlocks (*spectrum, noise, 2000); // longer than the prepared block
            spectrum->resetRequests.fetch_add (1);
            spectrum->process (mono);
            // Read inside the scope, because the counter ends with it and the assertions below may
            // allocate themselves.
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (spectrum->activeChannels.load(), 1);
        // The reset restarts the sample count, so only the mono block is left in it. At 8 kHz its
        // 700 samples also complete a 512-sample hop, so a mono input is transformed under the
        // counter too.
        EXPECT_EQ (spectrum->getAnalysedSamples(), 700u);
    }
}

TEST (HighResSpectrum, ProcessDoesNothingBeforePrepare)
{
    HighResSpectrum spectrum;
    // 9600 samples would be enough for four hops at 48 kHz, so the zero counts do not come from
    // too short an input.
    spectrum.process (makeWhiteNoise (48000.0, 2, 0.2, 0.5f));
    EXPECT_EQ (spectrum.rowsWritten.load(), 0u);
    EXPECT_EQ (spectrum.getAnalysedSamples(), 0u);
}

//==============================================================================
// A reader racing the audio thread: after a counted reset the lines are all zero, after
// any hop of noise every bin is positive, so a copy mixing the two is torn. Rows of the
// first lap are written over zeros, so a torn row shows a zero byte.
TEST (HighResSpectrumThreaded, ReaderNeverAcceptsATornLineOrRow)
{
    auto spectrum = std::make_unique<HighResSpectrum>();
    spectrum->prepare (8000.0, 256);
    const int bins = spectrum->binCount;
    const auto noise = makeWhiteNoise (8000.0, 2, 2.0, 0.5f, 21);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        // 30 passes of 16000 samples make at most 937 rows, fewer than the 1536 in the ring, so
        // the writer stays within its first lap. More passes or longer noise would break the
        // zero-byte check for torn rows.
        for (int pass = 0; pass < 30; ++pass)
            processInBlocks (*spectrum, noise, 256);
        stop = true;
    });

    std::vector<float> slow0 ((size_t) bins), fast0 ((size_t) bins), slow1 ((size_t) bins);
    HighResSpectrum::LineDestination destination;
    destination.slow = { slow0.data(), slow1.data() };
    // Three of the four lines get storage and are compared; the fourth pointer is null.
    destination.fast = { fast0.data(), nullptr };
    std::vector<std::uint8_t> row (HighResSpectrum::barCount);
    int acceptedLines = 0, acceptedRows = 0, iteration = 0;

    while (! stop.load())
    {
        // Resets only after some rows, so that the writer always makes progress.
        if (++iteration % 50 == 0 && spectrum->rowsWritten.load() > 8)
            spectrum->resetRequests.fetch_add (1);

        // A read may fail while the writer is busy. Such a try is skipped, and only accepted
        // copies are judged.
        if (spectrum->readLines (destination, bins))
        {
            ++acceptedLines;
            // The first bin decides what the whole copy must look like. Comparing all three lines
            // with it also catches a copy whose lines or channels come from different moments.
            const bool zero = slow0[0] == 0.0f;
            for (const auto* line : { &slow0, &fast0, &slow1 })
                for (int k = 0; k < bins; ++k)
                    ASSERT_EQ ((*line)[(size_t) k] == 0.0f, zero) << "bin " << k;
        }

        // If a reset arrives after this load, the count no longer matches and the row is refused,
        // rather than a row of the new run being taken for one of the old.
        const int resets = spectrum->spectrogramResets.load();
        const auto written = spectrum->rowsWritten.load();
        if (written > 0 && spectrum->readSpectrogramRow (resets, written - 1, row.data()))
        {
            ++acceptedRows;
            for (auto byte : row)
                ASSERT_GT (byte, 0);
        }
    }
    audio.join();
    // Without these two checks the test would pass even if each read had been refused and nothing
    // compared.
    EXPECT_GT (acceptedLines, 0);
    EXPECT_GT (acceptedRows, 0);
}

} // namespace
} // namespace HighResSpectrumTests
