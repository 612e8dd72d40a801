#include "engine/KestovarAnalyzer.h"
#include "engine/MonoFoldConsequence.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

namespace MonoFoldStageTests
{
namespace
{

using namespace quillfen::test;
using kestovar::dsp::MonoFoldWindowAnalyzer;
using Window = MonoFoldWindowAnalyzer::Window;

namespace
{
    std::vector<Window> drain (MonoFoldWindowAnalyzer& a)
    {
        std::vector<Window> out;
        a.readWindows ([&out] (const Window& w) { out.push_back (w); });
        return out;
    }

    void configureAsLive (KestovarAnalyzer& a)
    {
        a.monoFoldEnabled = true;
        a.sessionMonoFoldEnabled = true;
        a.passMonoFoldEnabled = true;
    }
}

TEST (MonoFoldStage, ConfigurationFollowsTheScopeMembers)
{
    struct Case { bool enabled, session, pass; bool sessionActive, passActive; };
    const Case cases[] = {
        { false, true, true, false, false },
        { true, true, false, true, false },  // file analysis
        { true, true, true, true, true },    // live
        { true, false, true, false, true },
    };
    for (const auto& c : cases)
    {
        KestovarAnalyzer a;
        a.monoFoldEnabled = c.enabled;
        a.sessionMonoFoldEnabled = c.session;
        a.passMonoFoldEnabled = c.pass;
        a.prepare (44100.0, 512);
        EXPECT_EQ (a.sessionMonoFold.isActive(), c.sessionActive);
        EXPECT_EQ (a.passMonoFold.isActive(), c.passActive);
        EXPECT_EQ (a.monoFold (KestovarAnalyzer::MonoFoldScope::session).getWindowSamples(), c.sessionActive ? 2205 : 0);
        EXPECT_EQ (a.monoFold (KestovarAnalyzer::MonoFoldScope::pass).getSampleRate(), c.passActive ? 44100.0 : 48000.0);

        pushInBlocks (a, makeWhiteNoise (44100.0, 2, 0.2, 0.5f), 512);
        EXPECT_EQ (drain (a.sessionMonoFold).size(), c.sessionActive ? 16u : 0u);
        EXPECT_EQ (drain (a.passMonoFold).size(), c.passActive ? 16u : 0u);
    }

    // An invalid hop leaves the scope unconfigured and unfed.
    KestovarAnalyzer invalid;
    configureAsLive (invalid);
    invalid.monoFoldHopSeconds = 0.00001;
    invalid.prepare (48000.0, 512);
    EXPECT_FALSE (invalid.sessionMonoFold.isActive());
    EXPECT_EQ (invalid.sessionMonoFold.getSampleRate(), 48000.0);
}

TEST (MonoFoldStage, TakesTheRawFirstTwoChannels)
{
    const auto stereo = makeWhiteNoise (48000.0, 3, 0.1, 0.5f, 3);

    // One channel measures channel 0 as both: identical channels, r = 1.
    KestovarAnalyzer mono;
    configureAsLive (mono);
    mono.prepare (48000.0, 512);
    pushInBlocks (mono, makeWhiteNoise (48000.0, 1, 0.1, 0.5f, 3), 512);
    const auto monoWindows = drain (mono.sessionMonoFold);
    ASSERT_EQ (monoWindows.size(), 6u);
    for (const auto& w : monoWindows)
        EXPECT_EQ (w.foldCoefficient, 1.0);

    // Three channels: the third is ignored.
    KestovarAnalyzer three, two;
    configureAsLive (three);
    configureAsLive (two);
    three.prepare (48000.0, 512);
    two.prepare (48000.0, 512);
    juce::AudioBuffer<float> firstTwo (2, stereo.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        firstTwo.copyFrom (ch, 0, stereo, ch, 0, stereo.getNumSamples());
    pushInBlocks (three, stereo, 512);
    pushInBlocks (two, firstTwo, 512);
    const auto a = drain (three.sessionMonoFold), b = drain (two.sessionMonoFold);
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ (a[i].meanLR, b[i].meanLR);
}

TEST (MonoFoldStage, NonFiniteInputIsFlaggedThoughTheMetersReadZero)
{
    auto signal = makeWhiteNoise (48000.0, 2, 0.1, 0.5f, 4);
    signal.setSample (1, 1000, std::numeric_limits<float>::infinity());
    KestovarAnalyzer a;
    configureAsLive (a);
    a.prepare (48000.0, 512);
    pushInBlocks (a, signal, 512);

    const auto windows = drain (a.sessionMonoFold);
    ASSERT_EQ (windows.size(), 6u);
    for (const auto& w : windows)
    {
        EXPECT_EQ (w.nonFinite, w.startSample <= 960) << w.endSample;
        EXPECT_TRUE (std::isfinite (w.meanRR));
    }
}

TEST (MonoFoldStage, LongBlocksGiveTheWindowsOfTheirChunks)
{
    const auto signal = makeSteppedNoise (48000.0, 2, 0.5, 5);
    KestovarAnalyzer chunked, split;
    configureAsLive (chunked);
    configureAsLive (split);
    chunked.prepare (48000.0, 256);
    split.prepare (48000.0, 256);
    pushInBlocks (chunked, signal, 3 * 256);
    pushInBlocks (split, signal, 256);
    const auto a = drain (chunked.sessionMonoFold), b = drain (split.sessionMonoFold);
    ASSERT_EQ (a.size(), b.size());
    ASSERT_EQ (a.size(), 46u);
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].meanLL, b[i].meanLL);
        EXPECT_EQ (a[i].endSample, b[i].endSample);
    }
    EXPECT_EQ (chunked.sessionMonoFold.getSamplesSeen(), 24000);
}

TEST (MonoFoldStage, ResetsAndTransportRestartTheScopes)
{
    KestovarAnalyzer a;
    configureAsLive (a);
    a.prepare (48000.0, 480);
    const auto block = makeWhiteNoise (48000.0, 2, 0.01, 0.5f, 6); // one hop

    for (int i = 0; i < 10; ++i)
        a.pushBlock (block);
    const auto sessionGeneration = a.sessionMonoFold.getGeneration();
    const auto passGeneration = a.passMonoFold.getGeneration();
    EXPECT_EQ (a.sessionMonoFold.getSamplesSeen(), 4800);

    // The host starts playing: only the pass restarts, at the session clock.
    a.hostTransport = { true, true, true, 0 };
    a.pushBlock (block);
    EXPECT_EQ (a.sessionMonoFold.getGeneration(), sessionGeneration);
    EXPECT_EQ (a.passMonoFold.getGeneration(), passGeneration + 1);
    EXPECT_EQ (a.passMonoFold.getStartSample(), 4800);
    EXPECT_EQ (a.passMonoFold.getSamplesSeen(), 480);
    EXPECT_EQ (a.sessionMonoFold.getSamplesSeen(), 5280);

    // A reset restarts both from the cleared clock.
    a.hostTransport = {};
    a.reset();
    a.pushBlock (block);
    EXPECT_GT (a.sessionMonoFold.getGeneration(), sessionGeneration);
    EXPECT_GT (a.passMonoFold.getGeneration(), passGeneration + 1);
    EXPECT_EQ (a.sessionMonoFold.getStartSample(), 0);
    EXPECT_EQ (a.sessionMonoFold.getSamplesSeen(), 480);

    // Reconfiguring places the start at the current clock.
    a.applyMonoFoldConfiguration();
    EXPECT_EQ (a.sessionMonoFold.getStartSample(), 480);
    EXPECT_EQ (a.sessionMonoFold.getWriteCount(), 0u);
}

// The live arrangement: the feeding thread pushes blocks, another thread resets the
// session, and the consumer reads the session scope into its record meanwhile.
TEST (MonoFoldStageThreaded, ConsumerFollowsTheFeederAcrossResets)
{
    KestovarAnalyzer a;
    configureAsLive (a);
    a.prepare (48000.0, 512);
    const auto signal = makeSteppedNoise (48000.0, 2, 0.5, 8);
    std::atomic<bool> stop { false };

    MonoFoldConsequence record;
    bool windowsConsistent = true;
    std::thread consumer ([&]
    {
        while (! stop.load())
        {
            record.beginReading (a.sessionMonoFold, true, 48000.0);
            a.sessionMonoFold.readWindows ([&] (const Window& w)
            {
                windowsConsistent = windowsConsistent && w.lengthSamples == 2400 && w.endSample % 480 == 0
                                    && w.startPlusEnd == w.startSample + w.endSample;
                record.take (w);
            });
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });
    std::thread resetter ([&]
    {
        for (int i = 0; i < 4 && ! stop.load(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
            a.reset();
        }
    });

    for (int round = 0; round < 6; ++round)
        pushInBlocks (a, signal, 512);
    stop = true;
    consumer.join();
    resetter.join();
    EXPECT_TRUE (windowsConsistent);

    // Settled: one more reset and a known stretch of signal give an exact record.
    a.reset();
    pushInBlocks (a, signal, 512);
    record.beginReading (a.sessionMonoFold, true, 48000.0);
    record.readRing (a.sessionMonoFold);
    EXPECT_EQ (record.generation, a.sessionMonoFold.getGeneration());
    EXPECT_EQ (record.windowsSeen, (24000 - 2400) / 480 + 1);
    EXPECT_EQ (record.samplesSeen, 24000);
    EXPECT_EQ (record.startSample, 0);
}

} // namespace
} // namespace MonoFoldStageTests
