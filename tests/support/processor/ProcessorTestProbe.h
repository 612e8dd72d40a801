#pragma once

#include "processor/PluginProcessor.h"
#include "support/processor/ProcessorHarness.h"

/** Drives the processor's housekeeping timer by hand: tests stop the real timer and call
    the timer callback themselves, so every slow pass happens exactly when they say. */
struct QuillfenAudioProcessorTestProbe
{
    static void stopTimer (QuillfenAudioProcessor& p) { p.stopTimer(); }
    /** Starts the housekeeping timer as the constructor does. */
    static void startTimer (QuillfenAudioProcessor& p) { p.startHousekeepingTimer(); }
    static int timerIntervalMs (const QuillfenAudioProcessor& p) { return p.getTimerInterval(); }
    static void tick (QuillfenAudioProcessor& p) { p.timerCallback(); }

    /** Ticks until the next slow pass has run (at most twelve ticks). */
    static void runSlowPass (QuillfenAudioProcessor& p)
    {
        do
            p.timerCallback();
        while (p.timerTickCount != 0);
    }
};

namespace quillfen::test
{
/** A standalone processor whose housekeeping runs only when a test ticks it. */
inline std::unique_ptr<QuillfenAudioProcessor> makeQuietProcessor()
{
    auto p = makeStandaloneProcessor();
    QuillfenAudioProcessorTestProbe::stopTimer (*p);
    return p;
}

/** A processor in a plug-in wrapper (not standalone) whose housekeeping runs only when a
    test ticks it. */
inline std::unique_ptr<QuillfenAudioProcessor> makeQuietPluginProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto p = std::make_unique<QuillfenAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    QuillfenAudioProcessorTestProbe::stopTimer (*p);
    return p;
}
} // namespace quillfen::test
