#include "processor/FileCursorProbe.h"

#include "support/TestSignals.h"
#include "support/processor/ProcessorHarness.h"

#include "support/processor/AudioFileFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace FileCursorProbeTests
{
namespace
{

using namespace quillfen::test;
using Probe = FileCursorProbe;
using Result = FileCursorProbe::Result;

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** A ramp that names its frame: frame n holds (n + 1) / 2^20 on the left and the negative
        on the right, exact in a float file. */
    float rampAt (std::int64_t frame) { return (float) (frame + 1) / 1048576.0f; }

    juce::AudioBuffer<float> makeRamp (int frames, int channels)
    {
        juce::AudioBuffer<float> b (channels, frames);
        for (int i = 0; i < frames; ++i)
        {
            b.setSample (0, i, rampAt (i));
            if (channels > 1)
                b.setSample (1, i, -rampAt (i));
        }
        return b;
    }

    /** Writes a 32-bit float WAV (exact samples). */
    juce::File writeWav (const TemporaryFolder& folder, const juce::String& name, const juce::AudioBuffer<float>& signal,
                         double rate)
    {
        const auto file = folder.file (name);
        EXPECT_TRUE (writeAudioFile (file, signal, rate, 32));
        return file;
    }

    /** Posts a request and waits for the result that answers it (null on time-out). */
    std::shared_ptr<const Result> measure (Probe& probe, double cursorSeconds, double windowSeconds)
    {
        probe.post (cursorSeconds, windowSeconds);
        std::shared_ptr<const Result> latest;
        const bool answered = waitUntil ([&]
        {
            latest = probe.latestResult();
            return latest != nullptr && probe.isCurrent (*latest);
        });
        return answered ? latest : nullptr;
    }

    /** Response of the one-pole low-pass y += (x − y)·c at `hz`. */
    std::complex<double> onePole (double cornerHz, double hz, double rate)
    {
        const double c = 1.0 - std::exp (-2.0 * pi * cornerHz / rate);
        return c / (1.0 - (1.0 - c) * std::polar (1.0, -2.0 * pi * hz / rate));
    }

    double db (double power) { return 10.0 * std::log10 (power); }
} // namespace

//==============================================================================
TEST (FileCursorProbe, FftLengthFollowsTheRateAsTheLiveSpectrumDoes)
{
    // 2^clamp(round(log2(max(0.17066… · r, 1024))), 11, 15), worked out by hand.
    const struct { double rate; int fftSize; } cases[] = {
        { 8000.0, 2048 },   { 22050.0, 4096 },   { 44100.0, 8192 },  { 48000.0, 8192 },
        { 88200.0, 16384 }, { 96000.0, 16384 },  { 192000.0, 32768 }, { 384000.0, 32768 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Probe::fftSizeForRate (c.rate), c.fftSize) << c.rate;
}

TEST (FileCursorProbe, ResultSizesAt44100And48000)
{
    TemporaryFolder folder;
    const struct { double rate; double binHz; } cases[] = { { 44100.0, 5.38330078125 }, { 48000.0, 5.859375 } };
    for (const auto& c : cases)
    {
        Probe probe;
        probe.setFile (writeWav (folder, "sizes.wav", makeRamp ((int) c.rate, 2), c.rate));
        const auto r = measure (probe, 0.5, 1.0);
        ASSERT_NE (r, nullptr) << c.rate;
        EXPECT_EQ (r->fftSize, 8192);
        EXPECT_EQ (r->bins, 4096);
        EXPECT_EQ (r->binHz, c.binHz);
        EXPECT_FALSE (r->mono);
        EXPECT_EQ (r->cursorSeconds, 0.5);
        EXPECT_EQ (r->windowSeconds, 1.0);
    }
}

TEST (FileCursorProbe, OneSecondWindowAt48kHzGives46FramesPerColumn)
{
    TemporaryFolder folder;
    constexpr int length = 144000; // 3 s
    Probe probe;
    probe.setFile (writeWav (folder, "ramp.wav", makeRamp (length, 2), 48000.0));

    const auto r = measure (probe, 1.5, 1.0);
    ASSERT_NE (r, nullptr);

    // 48000 window frames: 46 per column; the window starts at 72000 − 24000 = 48000,
    // aligned down to column 1043 of 46 frames, frame 47978.
    constexpr std::int64_t e = 46, g = 47978;
    EXPECT_EQ (r->framesPerColumn, e);
    EXPECT_EQ (r->columnCount, 1024);
    EXPECT_DOUBLE_EQ (r->columnStartSeconds, g / 48000.0);
    EXPECT_DOUBLE_EQ (r->columnSpanSeconds, e * 1024 / 48000.0);

    // The ramp rises on the left and falls on the right, so each column's extremes are the
    // samples at its two ends.
    for (int k : { 0, 1, 511, 1023 })
    {
        const auto first = g + k * e, last = first + e - 1;
        EXPECT_EQ (r->columns[Probe::minLPlane][k], rampAt (first)) << k;
        EXPECT_EQ (r->columns[Probe::maxLPlane][k], rampAt (last)) << k;
        EXPECT_EQ (r->columns[Probe::minRPlane][k], -rampAt (last)) << k;
        EXPECT_EQ (r->columns[Probe::maxRPlane][k], -rampAt (first)) << k;
    }
}

TEST (FileCursorProbe, ColumnsStopWhereTheFileEnds)
{
    TemporaryFolder folder;
    Probe probe;
    probe.setFile (writeWav (folder, "short.wav", makeRamp (24000, 2), 48000.0)); // 0.5 s

    const auto r = measure (probe, 0.25, 1.0);
    ASSERT_NE (r, nullptr);
    // The window cannot fit: it starts at 0 and 24000 / 46 = 521 whole columns remain.
    EXPECT_EQ (r->framesPerColumn, 46);
    EXPECT_EQ (r->columnCount, 521);
    EXPECT_EQ (r->columnStartSeconds, 0.0);
    EXPECT_DOUBLE_EQ (r->columnSpanSeconds, 521 * 46 / 48000.0);
    EXPECT_EQ (r->columns[Probe::maxLPlane][520], rampAt (520 * 46 + 45));
    EXPECT_EQ (r->columns[Probe::maxLPlane][521], 0.0f); // beyond the count: zero
}

TEST (FileCursorProbe, SpectrumFrameSitsAtTheCursorWithinTheFile)
{
    TemporaryFolder folder;
    constexpr int length = 96000; // 2 s at 48 kHz, N = 8192
    Probe probe;
    probe.setFile (writeWav (folder, "frame.wav", makeRamp (length, 2), 48000.0));

    // Cursor at 0: the frame starts at frame 0. Cursor at the end (or past it): the frame
    // ends at the last frame. In between: centred on trunc(C · r).
    const struct { double cursor; std::int64_t frameStart; } cases[] = {
        { 0.0, 0 }, { 2.0, length - 8192 }, { 5.0, length - 8192 }, { 1.0, 48000 - 4096 }, { -1.0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto r = measure (probe, c.cursor, 1.0);
        ASSERT_NE (r, nullptr) << c.cursor;
        // 8192 frames read: every 16th frame, 512 points.
        ASSERT_EQ (r->pointCount, 512) << c.cursor;
        EXPECT_EQ (r->pointsL[0], rampAt (c.frameStart)) << c.cursor;
        EXPECT_EQ (r->pointsR[0], -rampAt (c.frameStart)) << c.cursor;
        EXPECT_EQ (r->pointsL[511], rampAt (c.frameStart + 511 * 16)) << c.cursor;
    }
}

TEST (FileCursorProbe, FileShorterThanTheFftIsZeroPadded)
{
    TemporaryFolder folder;
    Probe probe;
    probe.setFile (writeWav (folder, "tiny.wav", makeSine (48000.0, 2, 3000.0, -6.0, 4000.0 / 48000.0), 48000.0));

    const auto r = measure (probe, 0.04, 1.0);
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->bins, 4096);
    EXPECT_EQ (r->fftSize, 8192);
    // 4000 frames: a step of 7 would give 572 points, at most 512 are kept.
    EXPECT_EQ (r->pointCount, 512);
    // The tone still shows at its bin, 3000 / 5.859375 = 512.
    EXPECT_GT (r->spectrumDb[Probe::leftSpectrum][512], -30.0f);
    EXPECT_EQ (r->columnCount, 4000 / 46);
}

TEST (FileCursorProbe, SpectraOfBinCentredSinesMatchTheirClosedForms)
{
    // A sine of amplitude A on a bin centre reads 20 log10(A · (N − 1) / 2N): the symmetric
    // Hann window sums to (N − 1) / 2, and the magnitude is doubled and divided by N.
    TemporaryFolder folder;
    constexpr double rate = 48000.0;
    constexpr int n = 8192, bin = 171;
    const double hz = bin * rate / n;
    constexpr double amplitude = 0.5;

    auto signal = makeSine (rate, 2, hz, juce::Decibels::gainToDecibels (amplitude), 1.0);
    signal.applyGain (1, 0, signal.getNumSamples(), -0.5f); // right = −A/2 · sine

    Probe probe;
    probe.setFile (writeWav (folder, "sine.wav", signal, rate));
    const auto r = measure (probe, 0.5, 1.0);
    ASSERT_NE (r, nullptr);

    const double windowGain = (n - 1) / (2.0 * n);
    const struct { int spectrum; double amplitude; } cases[] = {
        { Probe::leftSpectrum, amplitude },
        { Probe::rightSpectrum, amplitude / 2 },
        { Probe::midSpectrum, amplitude / 4 },        // (A − A/2) / 2
        { Probe::sideSpectrum, amplitude * 3 / 4 },   // (A + A/2) / 2
    };
    for (const auto& c : cases)
    {
        const double expected = 20.0 * std::log10 (c.amplitude * windowGain);
        EXPECT_NEAR (r->spectrumDb[c.spectrum][bin], expected, 0.01) << c.spectrum;
        // Far from the tone the window's leakage is gone.
        EXPECT_LE (r->spectrumDb[c.spectrum][bin + 100], std::max (expected - 80.0, -100.0)) << c.spectrum;
        EXPECT_EQ (r->spectrumDb[c.spectrum][n / 2], 0.0f); // beyond the bins: zero
    }
}

TEST (FileCursorProbe, MonoFileRepeatsTheLeftChannelAndHasNoSide)
{
    TemporaryFolder folder;
    Probe probe;
    probe.setFile (writeWav (folder, "mono.wav", makeSine (44100.0, 1, 1000.0, -12.0, 1.0), 44100.0));

    const auto r = measure (probe, 0.5, 0.2);
    ASSERT_NE (r, nullptr);
    EXPECT_TRUE (r->mono);
    for (int i = 0; i < r->pointCount; ++i)
        ASSERT_EQ (r->pointsL[i], r->pointsR[i]) << i;
    for (int k = 0; k < r->bins; ++k)
    {
        ASSERT_EQ (r->spectrumDb[Probe::sideSpectrum][k], -100.0f) << k; // L − R is exactly zero
        ASSERT_EQ (r->spectrumDb[Probe::rightSpectrum][k], r->spectrumDb[Probe::leftSpectrum][k]) << k;
    }
    for (int k = 0; k < r->columnCount; ++k)
        ASSERT_EQ (r->columns[Probe::maxRPlane][k], r->columns[Probe::maxLPlane][k]) << k;
}

TEST (FileCursorProbe, BandEnergiesFollowTheOnePoleSplit)
{
    // Over a whole number of periods a sine of amplitude A puts A²/2 · |H|² per frame into a
    // band, H being the band's response: low = H200, mid = H3k − H200, high = 1 − H3k.
    TemporaryFolder folder;
    constexpr double rate = 48000.0;
    constexpr int spanFrames = 46 * 1024;
    for (const int periods : { 100, 1000, 8000 })
    {
        const double hz = periods * rate / spanFrames;
        const double amplitudeL = 0.5, amplitudeR = 0.25;
        auto signal = makeSine (rate, 2, hz, juce::Decibels::gainToDecibels (amplitudeL), 3.0);
        signal.applyGain (1, 0, signal.getNumSamples(), 0.5f);

        Probe probe;
        probe.setFile (writeWav (folder, "bands.wav", signal, rate));
        const auto r = measure (probe, 1.5, 1.0);
        ASSERT_NE (r, nullptr) << hz;
        ASSERT_EQ (r->columnCount, 1024);

        double sums[3] {};
        for (int k = 0; k < r->columnCount; ++k)
            for (int b = 0; b < 3; ++b)
                sums[b] += r->columns[Probe::lowEnergyPlane + b][k];

        const auto h200 = onePole (200.0, hz, rate), h3k = onePole (3000.0, hz, rate);
        const std::complex<double> responses[] = { h200, h3k - h200, 1.0 - h3k };
        const double perFrame = (amplitudeL * amplitudeL + amplitudeR * amplitudeR) / 2.0;
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR (db (sums[b]), db (perFrame * std::norm (responses[b]) * spanFrames), 0.01)
                << hz << " Hz, band " << b;
    }
}

TEST (FileCursorProbe, DuplicatePostsAdvanceTheSerialOnce)
{
    Probe probe; // no file: posting needs no thread
    const auto start = probe.requestSerial.load();

    probe.post (1.0, 1.0);
    probe.post (1.0, 1.0);
    EXPECT_EQ (probe.requestSerial.load(), start + 1);

    probe.post (1.0, 0.5);
    probe.post (2.0, 0.5);
    EXPECT_EQ (probe.requestSerial.load(), start + 3);

    // Clearing forgets the request (and advances the serial), so the same post counts again.
    probe.clear();
    EXPECT_EQ (probe.requestSerial.load(), start + 4);
    probe.post (2.0, 0.5);
    EXPECT_EQ (probe.requestSerial.load(), start + 5);
    const juce::ScopedLock lock (probe.requestLock);
    EXPECT_TRUE (probe.requestPending);
    EXPECT_EQ (probe.requestCursorSeconds, 2.0);
    EXPECT_EQ (probe.requestWindowSeconds, 0.5);
}

//==============================================================================
namespace
{
    /** A test format whose reader produces the ramp and can hold a read that starts at
        chosen frames until the test releases it, so the test decides when the probe thread
        may go on. */
    struct ReadGate
    {
        std::mutex lock;
        std::vector<std::int64_t> holdAt;      // frames whose reads wait for `release`
        juce::WaitableEvent held, release;     // auto-reset
        std::atomic<std::int64_t> heldAt { -1 };
        std::atomic<std::int64_t> failFrom { std::numeric_limits<std::int64_t>::max() }; // reads reaching it fail

        bool shouldHold (std::int64_t frame)
        {
            const std::lock_guard<std::mutex> guard (lock);
            return std::find (holdAt.begin(), holdAt.end(), frame) != holdAt.end();
        }
        void setHolds (std::vector<std::int64_t> frames)
        {
            const std::lock_guard<std::mutex> guard (lock);
            holdAt = std::move (frames);
        }
    };

    class GatedReader : public juce::AudioFormatReader
    {
    public:
        GatedReader (juce::InputStream* in, ReadGate& g) : juce::AudioFormatReader (in, "Gated"), gate (g)
        {
            sampleRate = 48000.0;
            bitsPerSample = 32;
            lengthInSamples = 144000;
            numChannels = 2;
            usesFloatingPointData = true;
        }

        bool readSamples (int* const* dest, int numDest, int offset, juce::int64 start, int count) override
        {
            if (gate.shouldHold (start))
            {
                gate.heldAt.store (start);
                gate.held.signal();
                gate.release.wait();
            }
            if (start + count > gate.failFrom.load())
                return false;
            for (int ch = 0; ch < numDest; ++ch)
                if (dest[ch] != nullptr)
                    for (int i = 0; i < count; ++i)
                    {
                        const float v = start + i < lengthInSamples ? rampAt (start + i) * (ch == 0 ? 1.0f : -1.0f) : 0.0f;
                        reinterpret_cast<float*> (dest[ch])[offset + i] = v;
                    }
            return true;
        }

    private:
        ReadGate& gate;
    };

    class GatedFormat : public juce::AudioFormat
    {
    public:
        explicit GatedFormat (ReadGate& g) : juce::AudioFormat (juce::String ("Gated"), juce::StringArray { ".gated" }), gate (g) {}
        juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
        juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
        bool canDoStereo() override { return true; }
        bool canDoMono() override { return true; }
        juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool) override { return new GatedReader (in, gate); }
        juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                                  int) override
        {
            return nullptr;
        }

    private:
        ReadGate& gate;
    };
} // namespace

TEST (FileCursorProbeThreaded, StaleResultsAreNeverPublished)
{
    TemporaryFolder folder;
    const auto file = folder.file ("held.gated");
    ASSERT_TRUE (file.replaceWithText ("gated"));

    ReadGate gate; // outlives the probe, whose format manager owns the format
    Probe probe;
    probe.formatManager.registerFormat (new GatedFormat (gate), false);

    // A 0.1 s window (4800 frames, 4 per column) at 1.0 s starts at 45600 and settles its
    // filters from 37408; at 1.5 s it starts at 69600 and settles from 61408.
    constexpr std::int64_t settleA = 45600 - 8192, settleB = 69600 - 8192;
    gate.setHolds ({ settleA, settleB });
    probe.setFile (file);

    probe.post (1.0, 0.1);
    const auto serialA = probe.requestSerial.load();
    ASSERT_TRUE (gate.held.wait (5000));
    ASSERT_EQ (gate.heldAt.load(), settleA); // the thread is computing request A

    probe.post (1.5, 0.1); // A is now stale
    const auto serialB = probe.requestSerial.load();
    ASSERT_EQ (serialB, serialA + 1);
    gate.release.signal();

    // The thread finishes A, drops it and starts B, where it is held again: A was not published.
    ASSERT_TRUE (gate.held.wait (5000));
    ASSERT_EQ (gate.heldAt.load(), settleB);
    EXPECT_EQ (probe.latestResult(), nullptr);

    gate.setHolds ({});
    gate.release.signal();
    std::shared_ptr<const Result> r;
    ASSERT_TRUE (waitUntil ([&] { return (r = probe.latestResult()) != nullptr; }));
    EXPECT_EQ (r->requestSerial, serialB);
    EXPECT_EQ (r->cursorSeconds, 1.5);
    EXPECT_TRUE (probe.isCurrent (*r));
}

TEST (FileCursorProbeThreaded, AFailingReadEndsTheColumnsAtTheColumnItFails)
{
    TemporaryFolder folder;
    const auto file = folder.file ("failing.gated");
    ASSERT_TRUE (file.replaceWithText ("gated"));

    // A 0.1 s window at 1.0 s: 4 frames per column from frame 45600. Reads reaching past
    // `failFrom` fail; the columns before the first such column are kept, whole.
    struct Case
    {
        std::int64_t failFrom;
        int columns;
    };
    for (const auto c : { Case { 45600 + 4 * 10 + 2, 10 }, Case { 45600 + 4 * 1000, 1000 }, Case { 45600 + 4, 1 } })
    {
        SCOPED_TRACE (c.failFrom);
        ReadGate gate;
        gate.failFrom = c.failFrom;
        Probe probe;
        probe.formatManager.registerFormat (new GatedFormat (gate), false);
        probe.setFile (file);
        const auto r = measure (probe, 1.0, 0.1);
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->framesPerColumn, 4);
        EXPECT_EQ (r->columnCount, c.columns);
        for (int k : { 0, c.columns - 1 })
        {
            const std::int64_t first = 45600 + 4 * k;
            EXPECT_EQ (r->columns[Probe::minLPlane][k], rampAt (first)) << k;
            EXPECT_EQ (r->columns[Probe::maxLPlane][k], rampAt (first + 3)) << k;
        }
        EXPECT_EQ (r->columns[Probe::maxLPlane][c.columns], 0.0f) << "nothing after the failing column";
    }
}

TEST (FileCursorProbeThreaded, SetFileAndClearDropTheResultAndRestartOnlyForAFile)
{
    TemporaryFolder folder;
    const auto wav = writeWav (folder, "a.wav", makeRamp (48000, 2), 48000.0);
    Probe probe;
    EXPECT_FALSE (probe.isProbeRunning()); // nothing starts before the first file

    probe.setFile (wav);
    EXPECT_TRUE (probe.isProbeRunning());
    ASSERT_NE (measure (probe, 0.5, 1.0), nullptr);

    const auto before = probe.requestSerial.load();
    probe.setFile (wav);
    EXPECT_EQ (probe.latestResult(), nullptr);
    EXPECT_EQ (probe.requestSerial.load(), before + 1);
    EXPECT_TRUE (probe.isProbeRunning());
    {
        const juce::ScopedLock lock (probe.requestLock);
        EXPECT_FALSE (probe.requestPending);
    }
    ASSERT_NE (measure (probe, 0.5, 1.0), nullptr); // readers post again and are answered

    probe.setFile (folder.path());
    EXPECT_FALSE (probe.isProbeRunning());
    probe.setFile (folder.file ("missing.wav"));
    EXPECT_FALSE (probe.isProbeRunning());

    probe.setFile (wav);
    ASSERT_NE (measure (probe, 0.25, 1.0), nullptr);
    probe.clear();
    EXPECT_FALSE (probe.isProbeRunning());
    EXPECT_EQ (probe.latestResult(), nullptr);
    EXPECT_EQ (probe.file, juce::File());
}

TEST (FileCursorProbeThreaded, UnreadableFileGivesNoResult)
{
    TemporaryFolder folder;
    const auto bogus = folder.file ("bogus.wav");
    ASSERT_TRUE (bogus.replaceWithText ("not audio at all"));
    Probe probe;
    probe.setFile (bogus);
    probe.post (0.0, 1.0);
    EXPECT_FALSE (waitUntil ([&] { return probe.latestResult() != nullptr; }, std::chrono::milliseconds (300)));
}

TEST (FileCursorProbeThreaded, ComputesAgainOnlyWhenTheFileIsWritten)
{
    TemporaryFolder folder;
    Probe probe;
    const auto file = writeWav (folder, "again.wav", makeRamp (48000, 2), 48000.0);
    probe.setFile (file);
    const auto first = measure (probe, 0.5, 0.5);
    ASSERT_NE (first, nullptr);

    // The thread keeps waking (at least every 200 ms) but finds the same request and the
    // same file: nothing is measured again.
    const auto measured = probe.measurements.load();
    const auto woken = probe.wakes.load();
    ASSERT_TRUE (waitUntil ([&] { return probe.wakes.load() >= woken + 3; }, std::chrono::seconds (5)));
    EXPECT_EQ (probe.measurements.load(), measured);
    EXPECT_EQ (probe.latestResult(), first);

    // The file written again in place (twice the level, a later time): a fresh answer to the
    // same request follows without a new post.
    auto louder = makeRamp (48000, 2);
    louder.applyGain (2.0f);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (writeWav (folder, "louder.wav", louder, 48000.0).loadFileAsData (bytes));
    ASSERT_EQ ((std::int64_t) bytes.getSize(), file.getSize());
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && out.setPosition (0));
        ASSERT_TRUE (out.write (bytes.getData(), bytes.getSize()));
    }
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10)));
    std::shared_ptr<const Result> next;
    ASSERT_TRUE (waitUntil ([&] { next = probe.latestResult(); return next != first; }, std::chrono::seconds (5)));
    EXPECT_EQ (next->requestSerial, first->requestSerial);
    EXPECT_EQ (next->columnCount, first->columnCount);
    EXPECT_FLOAT_EQ (next->columns[Probe::maxLPlane][0], 2.0f * first->columns[Probe::maxLPlane][0]);
}

TEST (FileCursorProbeThreaded, ReadersSeeOnlyAnswersToTheirOwnRequests)
{
    TemporaryFolder folder;
    constexpr int length = 96000;
    Probe probe;
    probe.setFile (writeWav (folder, "moving.wav", makeRamp (length, 2), 48000.0));

    // The poster moves the cursor as a view does while a reader thread keeps reading; every
    // result seen must carry the cursor that was posted with its serial.
    std::mutex postedLock;
    std::map<std::uint64_t, double> posted;
    std::atomic<bool> done { false };
    std::atomic<int> mismatches { 0 }, seen { 0 };
    std::atomic<std::uint64_t> lastSerialSeen { 0 };

    std::thread reader ([&]
    {
        while (! done.load())
        {
            if (const auto r = probe.latestResult())
            {
                ++seen;
                lastSerialSeen.store (r->requestSerial);
                const double cursor = r->cursorSeconds;
                const std::int64_t expectedStart = std::clamp<std::int64_t> ((std::int64_t) std::trunc (cursor * 48000.0) - 4096, 0,
                                                                             length - 8192);
                const std::lock_guard<std::mutex> guard (postedLock);
                const auto it = posted.find (r->requestSerial);
                if (it == posted.end() || it->second != cursor || r->pointsL[0] != rampAt (expectedStart))
                    ++mismatches;
            }
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 60; ++i)
    {
        const double cursor = 0.02 * (i % 97);
        {
            const std::lock_guard<std::mutex> guard (postedLock);
            probe.post (cursor, 0.1);
            posted[probe.requestSerial.load()] = cursor;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }

    // The reader itself must have seen the answer to the last request: on a loaded machine
    // it may not run at all between the answer and the end of the test otherwise.
    const auto last = probe.requestSerial.load();
    EXPECT_TRUE (waitUntil ([&] { return lastSerialSeen.load() == last; }, std::chrono::seconds (30)));
    done.store (true);
    reader.join();
    EXPECT_EQ (mismatches.load(), 0);
    EXPECT_GT (seen.load(), 0);
}

} // namespace
} // namespace FileCursorProbeTests
