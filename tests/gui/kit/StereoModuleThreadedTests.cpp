#include "StereoModuleFixture.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace StereoModuleThreadedTests
{
namespace
{

namespace
{
using quillfen::test::StereoModuleTest;
using StereoModuleThreaded = StereoModuleTest;

// The module reads the live analyzer's published values and its goniometer ring without a
// lock while the audio thread writes them and another thread resets the analyzer: run under
// TSan this proves the reads are race-free; the readings stay in range throughout.
TEST_F (StereoModuleThreaded, SamplesWhileTheAudioThreadMeasuresAndAnotherThreadResets)
{
    module->nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    module->setSize (445, 232);

    // The first paint loads the typefaces, slowly under the sanitizer: done before the threads.
    juce::Image canvas (juce::Image::ARGB, 445, 232, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        module->paintEntireComponent (g, true);
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, resets { 0 };

    std::thread audio ([&]
    {
        auto input = quillfen::test::makeSteppedNoise (48000.0, 2, 2.0, 5);
        juce::MidiBuffer midi;
        while (! stop)
            for (int start = 0; start + 256 <= input.getNumSamples() && ! stop; start += 256)
            {
                juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), 2, start, 256);
                processor().processBlock (view, midi);
                ++blocks;
            }
    });

    std::thread resetter ([&]
    {
        while (! stop)
        {
            analyzer().reset();
            ++resets;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    int ticks = 0, finiteReadings = 0;
    // Until enough of each has happened; the deadline only bounds a run that stalls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while ((ticks < 200 || blocks < 200 || resets < 20) && std::chrono::steady_clock::now() < deadline)
    {
        if (++ticks % 50 == 0)
        {
            processor().resetLiveSession();
            module->applyLiveSessionReset();
        }
        module->runTick (0.0, false);

        EXPECT_TRUE (module->correlation >= -1.0f && module->correlation <= 1.0f) << module->correlation;
        EXPECT_TRUE (module->width >= 0.0f && module->width <= 1.0f) << module->width;
        EXPECT_TRUE (module->balance >= -1.0f && module->balance <= 1.0f) << module->balance;
        EXPECT_EQ (module->traceCount, StereoModule::traceCapacity);
        if (std::isfinite (module->liveCorrelation))
            ++finiteReadings;

        if (ticks % 10 == 0)
        {
            juce::Graphics g (canvas);
            module->paintEntireComponent (g, true);
        }
    }
    stop = true;
    audio.join();
    resetter.join();

    EXPECT_GE (ticks, 200);
    EXPECT_GE (blocks.load(), 200);
    EXPECT_GE (resets.load(), 20);
    EXPECT_GT (finiteReadings, 0) << "live values were shown between the resets";
}

} // namespace

} // namespace
} // namespace StereoModuleThreadedTests
