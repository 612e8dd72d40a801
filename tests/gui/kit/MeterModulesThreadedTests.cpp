#include "MeterModuleFixtures.h"
#include "gui/kit/DynamicsModule.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/LoudnessModule.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace MeterModulesThreadedTests
{
namespace
{

namespace
{
using namespace quillfen::test;

/** A reading is either no value or lies within [low, high]. */
::testing::AssertionResult noneOrWithin (float reading, float low, float high)
{
    if (! Readout::hasValue (reading) || (reading >= low && reading <= high))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << reading << " is neither no value nor within " << low << " .. " << high;
}

// The editor's tick samples both modules on the message thread every 33 ms while the audio
// thread measures blocks and another thread resets the analyzer: under TSan this proves the
// modules read the published values and the histograms without a race, and every reading
// they take is either the programme's or no value, never a torn or stale mixture.
TEST (MeterModulesThreaded, ModulesSampleEveryTickWhileBlocksArriveAndTheAnalyzerResets)
{
    MeterModuleProcessor live;
    auto& p = live.processor;
    LoudnessModule loudness { p };
    DynamicsModule dynamics { p };

    // A −18 dBFS sine: −18 LUFS, −18 dBTP and a crest factor of 3.01 dB whenever measured.
    // One second holds 1000 whole periods, so it loops without a seam.
    const auto programme = makeSine (live.rate, 2, 1000.0, -18.0, 1.0);

    // The first paint loads the typefaces: done before the clock starts, so that the ticks
    // below come at their pace even under a sanitizer.
    paintOver (loudness, 519, 232, KestovarGUIPalette::background);
    paintOver (dynamics, 272, 232, KestovarGUIPalette::background);

    // The threads run until the message thread has ticked enough, or a generous deadline.
    constexpr int ticksToRun = 60;
    constexpr int blocksBetweenResets = 40; // 0.43 s of audio: room for a crest reading
    std::atomic<bool> running { true };
    std::atomic<int> blocksFed { 0 };

    std::thread audio ([&]
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, live.blockSize);
        int position = 0;
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < live.blockSize; ++i)
                    block.setSample (ch, i, programme.getSample (ch, (position + i) % programme.getNumSamples()));
            position = (position + live.blockSize) % programme.getNumSamples();
            p.processBlock (block, midi);
            ++blocksFed;
            // About twice real time: 512 samples are 10.7 ms at 48 kHz.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    std::thread resetter ([&]
    {
        int nextReset = 0;
        while (running)
        {
            if (blocksFed >= nextReset)
            {
                p.liveAnalyzer.reset();
                nextReset = blocksFed + blocksBetweenResets;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    int ticks = 0, crestValued = 0;
    while (ticks < ticksToRun && std::chrono::steady_clock::now() < deadline)
    {
        const double clock = (double) p.liveSamplesProcessed.load() / live.rate;
        if (ticks % 6 == 0)
            live.slowPass();
        loudness.runTick (clock, false);
        dynamics.runTick (clock, false);
        if (ticks % 10 == 0)
        {
            paintOver (loudness, 519, 232, KestovarGUIPalette::background);
            paintOver (dynamics, 272, 232, KestovarGUIPalette::background);
        }
        if (ticks % 45 == 20)
        {
            // The R chips reset what they own on the message thread, as a click does.
            loudness.resetButton->onClick();
            dynamics.resetButton->onClick();
        }

        EXPECT_TRUE (noneOrWithin (loudness.integratedLufs, -19.0f, -17.0f));
        EXPECT_TRUE (noneOrWithin (loudness.momentaryLufs, -19.0f, -17.0f));
        EXPECT_TRUE (noneOrWithin (loudness.shortTermLufs, -19.0f, -17.0f));
        EXPECT_TRUE (noneOrWithin (loudness.plrDb, -1.0f, 1.0f));
        EXPECT_TRUE (noneOrWithin (dynamics.crestDb, 0.0f, 6.0f));
        EXPECT_TRUE (noneOrWithin (dynamics.truePeak3sDb, -19.0f, -17.0f));
        EXPECT_LE (loudness.distribution.maxBinCount, loudness.distribution.totalCount);
        EXPECT_LE (dynamics.distribution.maxBinCount, dynamics.distribution.totalCount);

        crestValued += Readout::hasValue (dynamics.crestDb) ? 1 : 0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (33);
        ++ticks;
    }

    running = false;
    audio.join();
    resetter.join();
    EXPECT_EQ (ticks, ticksToRun);
    // Resets 0.43 s of audio apart leave the crest factor (one 100 ms slot) time to come back.
    EXPECT_GT (crestValued, 0);

    // Quiet again: four seconds more of the programme read its level everywhere.
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 4.0));
    loudness.runTick (100.0, false);
    dynamics.runTick (100.0, false);
    EXPECT_EQ (Readout::valueText (loudness.integratedLufs), "-18.0");
    EXPECT_EQ (Readout::valueText (loudness.shortTermLufs), "-18.0");
    EXPECT_EQ (Readout::valueText (dynamics.crestDb), "3.0");
    EXPECT_GT (loudness.distribution.totalCount, 0);
    EXPECT_GT (dynamics.distribution.totalCount, 0);
}

} // namespace

} // namespace
} // namespace MeterModulesThreadedTests
