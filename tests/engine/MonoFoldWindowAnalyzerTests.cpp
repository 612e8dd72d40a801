#include "engine/MonoFoldWindowAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace MonoFoldWindowAnalyzerTests
{
namespace
{

using kestovar::dsp::MonoFoldWindowAnalyzer;
using Window = MonoFoldWindowAnalyzer::Window;

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

    struct Stereo
    {
        std::vector<float> left, right;
    };

    Stereo makeStereo (int frames, const std::function<std::pair<double, double> (int)>& frame)
    {
        Stereo s;
        for (int i = 0; i < frames; ++i)
        {
            const auto [l, r] = frame (i);
            s.left.push_back ((float) l);
            s.right.push_back ((float) r);
        }
        return s;
    }

    std::vector<float> noise (int frames, std::uint32_t seed)
    {
        std::mt19937 engine (seed);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        std::vector<float> v ((size_t) frames);
        for (auto& x : v)
            x = uniform (engine);
        return v;
    }

    void push (MonoFoldWindowAnalyzer& a, const Stereo& s, int blockSize = 512)
    {
        const int frames = (int) s.left.size();
        for (int start = 0; start < frames; start += blockSize)
            a.pushFrames (s.left.data() + start, s.right.data() + start, std::min (blockSize, frames - start));
    }

    std::vector<Window> drain (MonoFoldWindowAnalyzer& a)
    {
        std::vector<Window> out;
        a.readWindows ([&out] (const Window& w) { out.push_back (w); });
        return out;
    }

    void prepareStandard (MonoFoldWindowAnalyzer& a)
    {
        a.prepare (48000.0, 0.05, 0.01);
    }

    /** Equal within `tolerance`, treating NaN as equal to NaN and infinities exactly. */
    void expectValue (double actual, double expected, double tolerance, const char* what)
    {
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (actual)) << what << " = " << actual;
        else if (std::isinf (expected))
            EXPECT_EQ (actual, expected) << what;
        else
            EXPECT_NEAR (actual, expected, tolerance) << what;
    }
}

//==============================================================================
TEST (MonoFoldWindowAnalyzer, DerivesItsGeometryOrStaysUnconfigured)
{
    struct Case { double rate, window, hop; std::int64_t hopSamples, buckets, windowSamples; };
    const Case cases[] = {
        { 48000.0, 0.05, 0.01, 480, 5, 2400 },
        { 44100.0, 0.05, 0.01, 441, 5, 2205 },
        { 96000.0, 0.05, 0.01, 960, 5, 4800 },
        { 48000.0, 4.096, 0.001, 48, 4096, 196608 },     // exactly the most hops per window
        { 4194304.0, 1.0, 1.0, 4194304, 1, 4194304 },    // exactly the most samples per window
        { 48000.0, 0.001, 0.01, 480, 1, 480 },           // window shorter than a hop: one hop
        { 48000.0, 0.05, 0.00001, 0, 0, 0 },             // 5000 hops per window
        { 48000.0, 100.0, 1.0, 0, 0, 0 },                // 4.8 million samples per window
        { 4194305.0, 1.0, 1.0, 0, 0, 0 },
        { 48000.0, 0.0, 0.01, 0, 0, 0 },
        { 48000.0, 0.05, -0.01, 0, 0, 0 },
        { notANumber, 0.05, 0.01, 0, 0, 0 },
        { 48000.0, infinity, 0.01, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        MonoFoldWindowAnalyzer a;
        a.prepare (c.rate, c.window, c.hop);
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.window << " s / " << c.hop << " s");
        EXPECT_EQ (a.getHopSamples(), c.hopSamples);
        EXPECT_EQ (a.getBucketsPerWindow(), c.buckets);
        EXPECT_EQ (a.getWindowSamples(), c.windowSamples);
        EXPECT_EQ (a.isConfigured(), c.windowSamples > 0);
        EXPECT_EQ (a.getSampleRate(), c.windowSamples > 0 ? c.rate : 48000.0);
        EXPECT_GE (a.getGeneration(), 1u);
    }
}

TEST (MonoFoldWindowAnalyzer, PublishesOneFullWindowPerHop)
{
    MonoFoldWindowAnalyzer a;
    prepareStandard (a);
    const auto l = noise (3360, 1);
    push (a, { l, l });

    const auto windows = drain (a);
    ASSERT_EQ (windows.size(), 3u);
    const std::int64_t ends[] = { 2400, 2880, 3360 };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (windows[i].endSample, ends[i]);
        EXPECT_EQ (windows[i].startSample, ends[i] - 2400);
        EXPECT_EQ (windows[i].lengthSamples, 2400);
        EXPECT_EQ (windows[i].startPlusEnd, 2 * ends[i] - 2400);
        EXPECT_EQ (windows[i].generation, a.getGeneration());
        EXPECT_FALSE (windows[i].partial);
    }
    EXPECT_EQ (a.getSamplesSeen(), 3360);
}

TEST (MonoFoldWindowAnalyzer, BlockSizeDoesNotChangeTheWindows)
{
    const Stereo s { noise (6000, 2), noise (6000, 3) };
    MonoFoldWindowAnalyzer reference;
    prepareStandard (reference);
    push (reference, s, 6000);
    const auto expected = drain (reference);
    ASSERT_EQ (expected.size(), 8u);

    for (int blockSize : { 1, 7, 480, 512 })
    {
        MonoFoldWindowAnalyzer a;
        prepareStandard (a);
        push (a, s, blockSize);
        const auto windows = drain (a);
        ASSERT_EQ (windows.size(), expected.size());
        for (size_t i = 0; i < windows.size(); ++i)
        {
            EXPECT_EQ (windows[i].meanLL, expected[i].meanLL) << blockSize;
            EXPECT_EQ (windows[i].meanLR, expected[i].meanLR) << blockSize;
            EXPECT_EQ (windows[i].endSample, expected[i].endSample) << blockSize;
        }
    }
}

// Closed forms: R = a·L gives r = 2a / (1 + a²); sines a phase φ apart over whole cycles give
// r = cos φ; the fold power ratio is (1 + r)/2 and the excess loss −10·log10(1 + r).
TEST (MonoFoldWindowAnalyzer, FoldFiguresMatchClosedForms)
{
    const auto sineAt = [] (double phase) {
        // 1 kHz at 48 kHz: a 2400-sample window holds exactly 50 cycles.
        return [phase] (int i) { const double w = 2.0 * pi * 1000.0 * i / 48000.0;
                                 return std::pair { 0.5 * std::sin (w), 0.5 * std::sin (w + phase) }; };
    };
    const auto left = noise (4800, 4), right = noise (4800, 5);

    struct Case
    {
        const char* name;
        std::function<std::pair<double, double> (int)> frame;
        bool correlationValid; double correlation;
        bool foldValid; double r, ratio, gainDb, cancellationDb; bool foldEmpty;
        double tolerance;
    };
    const double r120 = std::cos (2.0 * pi / 3.0);
    const Case cases[] = {
        { "identical", sineAt (0.0), true, 1.0, true, 1.0, 1.0, 0.0, 0.0, false, 1e-12 },
        { "opposite", sineAt (pi), true, -1.0, true, -1.0, 0.0, -infinity, infinity, true, 1e-12 },
        { "120 degrees", sineAt (2.0 * pi / 3.0), true, r120, true, r120, 0.5 * (1.0 + r120),
          10.0 * std::log10 (0.5 * (1.0 + r120)), -10.0 * std::log10 (1.0 + r120), false, 1e-6 },
        { "half level", [&] (int i) { return std::pair { (double) left[(size_t) i], 0.5 * left[(size_t) i] }; },
          true, 1.0, true, 0.8, 0.9, 10.0 * std::log10 (0.9), 0.0, false, 1e-12 },
        { "left only", [&] (int i) { return std::pair { (double) left[(size_t) i], 0.0 }; },
          false, 0.0, true, 0.0, 0.5, 10.0 * std::log10 (0.5), 0.0, false, 1e-12 },
        { "silence", [] (int) { return std::pair { 0.0, 0.0 }; },
          false, 0.0, false, 0.0, notANumber, notANumber, notANumber, false, 0.0 },
        // Independent noise: r is 0 up to the statistical spread of 2400 samples (σ ≈ 0.02).
        { "uncorrelated", [&] (int i) { return std::pair { (double) left[(size_t) i], (double) right[(size_t) i] }; },
          true, 0.0, true, 0.0, 0.5, 10.0 * std::log10 (0.5), 0.0, false, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MonoFoldWindowAnalyzer a;
        prepareStandard (a);
        push (a, makeStereo (4800, c.frame));
        const auto windows = drain (a);
        ASSERT_EQ (windows.size(), 6u);
        for (const auto& w : windows)
        {
            EXPECT_EQ (w.correlationValid, c.correlationValid);
            expectValue (w.correlation, c.correlation, c.tolerance, "correlation");
            EXPECT_EQ (w.foldValid, c.foldValid);
            expectValue (w.foldCoefficient, c.r, c.tolerance, "r");
            expectValue (w.foldPowerRatio, c.ratio, c.tolerance, "ratio");
            // Around r = 0 the dB figures move by about 4.3 dB per unit of r.
            expectValue (w.foldGainDb, c.gainDb, 5.0 * c.tolerance, "gain");
            expectValue (w.cancellationDb, c.cancellationDb, 5.0 * c.tolerance, "cancellation");
            EXPECT_EQ (w.foldEmpty, c.foldEmpty);
            EXPECT_FALSE (w.nonFinite);
            EXPECT_FALSE (w.outOfRange);
        }
    }
}

TEST (MonoFoldWindowAnalyzer, NonFiniteInputFlagsEveryWindowOfItsHopAndCountsAsZero)
{
    Stereo clean { noise (4800, 6), noise (4800, 7) };
    clean.left[1000] = 0.0f;    // hop 2: samples 960..1439
    clean.right[3000] = 0.0f;   // hop 6: samples 2880..3359
    Stereo dirty = clean;
    dirty.left[1000] = std::numeric_limits<float>::quiet_NaN();
    dirty.right[3000] = -std::numeric_limits<float>::infinity();

    MonoFoldWindowAnalyzer a, b;
    prepareStandard (a);
    prepareStandard (b);
    push (a, dirty);
    push (b, clean);
    const auto flagged = drain (a), reference = drain (b);
    ASSERT_EQ (flagged.size(), 6u);

    for (size_t i = 0; i < flagged.size(); ++i)
    {
        const auto& w = flagged[i];
        const bool containsHop2 = w.startSample <= 960 && w.endSample >= 1440;
        const bool containsHop6 = w.startSample <= 2880 && w.endSample >= 3360;
        EXPECT_EQ (w.nonFinite, containsHop2 || containsHop6) << "window ending at " << w.endSample;
        EXPECT_EQ (w.meanLL, reference[i].meanLL);
        EXPECT_EQ (w.meanRR, reference[i].meanRR);
        EXPECT_EQ (w.meanLR, reference[i].meanLR);
        EXPECT_TRUE (w.foldValid);
    }
}

TEST (MonoFoldWindowAnalyzer, FinalWindowCoversTheEndOfTheSignal)
{
    struct Case { int frames; bool covered, shorter; bool partialWindow; int regularWindows; };
    const Case cases[] = {
        { 2500, true, false, true, 1 },   // ended inside the sixth hop
        { 2880, true, false, false, 2 },  // ended on a hop boundary: the last window is regular
        { 2400, true, false, false, 1 },
        { 2000, false, true, false, 0 },  // shorter than one window
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frames);
        const Stereo s { noise (c.frames, 8), noise (c.frames, 9) };
        MonoFoldWindowAnalyzer a;
        prepareStandard (a);
        push (a, s);
        EXPECT_EQ ((int) drain (a).size(), c.regularWindows);

        const auto ending = a.publishFinalWindow();
        EXPECT_EQ (ending.covered, c.covered);
        EXPECT_EQ (ending.shorter, c.shorter);
        const auto finals = drain (a);
        ASSERT_EQ (finals.size(), c.partialWindow ? 1u : 0u);
        if (c.partialWindow)
        {
            const auto& w = finals[0];
            EXPECT_TRUE (w.partial);
            EXPECT_EQ (w.startSample, c.frames - 2400);
            EXPECT_EQ (w.endSample, c.frames);
            double ll = 0, rr = 0, lr = 0;
            for (int i = c.frames - 2400; i < c.frames; ++i)
            {
                ll += (double) s.left[(size_t) i] * s.left[(size_t) i];
                rr += (double) s.right[(size_t) i] * s.right[(size_t) i];
                lr += (double) s.left[(size_t) i] * s.right[(size_t) i];
            }
            EXPECT_NEAR (w.meanLL, ll / 2400.0, 1e-12);
            EXPECT_NEAR (w.meanRR, rr / 2400.0, 1e-12);
            EXPECT_NEAR (w.meanLR, lr / 2400.0, 1e-12);
        }

        // A second call does nothing.
        const auto again = a.publishFinalWindow();
        EXPECT_FALSE (again.covered);
        EXPECT_FALSE (again.shorter);
        EXPECT_TRUE (drain (a).empty());
    }

    MonoFoldWindowAnalyzer unconfigured;
    EXPECT_TRUE (unconfigured.publishFinalWindow().shorter);
}

TEST (MonoFoldWindowAnalyzer, ConsumerFarBehindLosesTheOldestWindows)
{
    MonoFoldWindowAnalyzer a;
    prepareStandard (a);
    const auto l = noise (2400 + 299 * 480, 10);
    push (a, { l, l });
    ASSERT_EQ (a.getWriteCount(), 300u);

    const auto windows = drain (a);
    EXPECT_EQ (a.getDroppedCount(), 44u);
    ASSERT_EQ (windows.size(), 256u);
    EXPECT_EQ (windows.front().endSample, 2400 + 44 * 480);
    EXPECT_EQ (windows.back().endSample, 2400 + 299 * 480);
    EXPECT_EQ (a.getReadCount(), 300u);
    EXPECT_TRUE (drain (a).empty());
}

TEST (MonoFoldWindowAnalyzer, RestartBeginsANewGenerationAndKeepsTheRing)
{
    MonoFoldWindowAnalyzer a;
    prepareStandard (a);
    const auto l = noise (4800, 11);
    push (a, { l, l });
    const auto firstGeneration = a.getGeneration();

    a.restart (123456);
    EXPECT_EQ (a.getGeneration(), firstGeneration + 1);
    EXPECT_EQ (a.getStartSample(), 123456);
    EXPECT_EQ (a.getSamplesSeen(), 0);
    EXPECT_EQ (a.getWriteCount(), 6u);

    push (a, { std::vector<float> (l.begin(), l.begin() + 2400), std::vector<float> (l.begin(), l.begin() + 2400) });
    const auto windows = drain (a);
    ASSERT_EQ (windows.size(), 7u);
    EXPECT_EQ (windows[5].generation, firstGeneration);
    EXPECT_EQ (windows[6].generation, firstGeneration + 1);
    EXPECT_EQ (windows[6].startSample, 0);
    EXPECT_EQ (windows[6].endSample, 2400);
    EXPECT_EQ (windows[6].meanLL, windows[0].meanLL);
}

//==============================================================================
// A producer and a consumer on two threads: every window handed over is whole, in order,
// and nothing is lost without being counted.
TEST (MonoFoldWindowAnalyzerThreaded, ProducerAndConsumerRunConcurrently)
{
    MonoFoldWindowAnalyzer a;
    prepareStandard (a);
    constexpr int windowsToWrite = 3000;
    // A constant signal: every window has the same exact means (powers of two).
    const std::vector<float> left (480, 0.5f), right (480, 0.25f);
    std::atomic<bool> producerDone { false };

    std::thread producer ([&] {
        for (int hop = 0; hop < windowsToWrite + 4; ++hop)
            a.pushFrames (left.data(), right.data(), 480);
        producerDone.store (true, std::memory_order_release);
    });

    std::int64_t received = 0, lastEnd = 0;
    bool allWhole = true;
    const auto check = [&] (const Window& w) {
        allWhole = allWhole && w.lengthSamples == 2400 && w.endSample - w.startSample == 2400
                   && w.startPlusEnd == w.startSample + w.endSample && w.endSample % 480 == 0
                   && w.endSample > lastEnd && w.meanLL == 0.25 && w.meanRR == 0.0625 && w.meanLR == 0.125;
        lastEnd = w.endSample;
        ++received;
    };
    int round = 0;
    while (! producerDone.load (std::memory_order_acquire))
    {
        a.readWindows (check);
        if (++round % 3 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    producer.join();
    a.readWindows (check);

    EXPECT_TRUE (allWhole);
    EXPECT_EQ (lastEnd, (std::int64_t) (windowsToWrite + 4) * 480);
    EXPECT_EQ ((std::uint64_t) received + a.getDroppedCount(), a.getWriteCount());
    EXPECT_EQ (a.getWriteCount(), (std::uint64_t) windowsToWrite);
}

} // namespace
} // namespace MonoFoldWindowAnalyzerTests
