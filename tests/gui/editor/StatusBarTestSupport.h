#pragma once

#include "gui/editor/StatusBar.h"
#include "processor/PluginProcessor.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace quillfen::test
{

/** The editor's content width at its minimum size, and the status row's height. */
constexpr int minimumRowWidth = 1332;
constexpr int rowHeight = 34;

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

/** What a live pass has measured, for plantLivePass. */
struct LivePass
{
    double seconds = 10.0;
    /** NaN: no true-peak value recorded. */
    float truePeakDbtp = -6.0f;
    bool truePeakInSettleWindow = false;
    std::int64_t clipFrames = 0;
    /** Samples the true-peak evaluation lost (0: complete). */
    std::int64_t lostTruePeakSamples = 0;
};

/** Writes `facts` into a delivery window as the feeding thread does (the quiet processor has
    no audio thread, so the test is its feeding thread): restart, one block, publish. */
inline void plantWindow (kestovar::DeliveryWindow& window, double rate, const LivePass& facts)
{
    window.restart();
    kestovar::DeliveryBlockFacts block;
    block.frames = (std::int64_t) std::llround (facts.seconds * rate);
    block.rate = rate;
    block.hasTruePeak = ! std::isnan (facts.truePeakDbtp);
    block.truePeakLinear = block.hasTruePeak ? std::pow (10.0, facts.truePeakDbtp / 20.0) : 0.0;
    block.truePeakPosition = 1000.0;
    block.settleSamples = facts.truePeakInSettleWindow ? 2000 : 0;
    block.clipFrames = facts.clipFrames;
    if (facts.lostTruePeakSamples > 0)
        window.noteLostTruePeakInput (facts.lostTruePeakSamples);
    window.foldInBlock (block);
    window.publish();
}

/** The live analyzer's current pass has measured `facts`; the host supplies a position. */
inline void plantLivePass (QuillfenAudioProcessor& p, const LivePass& facts, bool hostPosition = true)
{
    plantWindow (p.liveAnalyzer.passWindow, p.liveAnalyzer.getSampleRate(), facts);
    p.liveAnalyzer.hostPositionAvailable.store (hostPosition);
}

/** An enabled, complete live mono fold-down record whose worst window has fold coefficient r
    (LL = RR = 0.5, so r = 2·LR exactly). */
inline MonoFoldConsequence monoFoldRecordWithWorst (double r)
{
    MonoFoldConsequence m;
    m.enabled = true;
    m.configured = true;
    m.windowsSeen = 100;
    m.finalWindowPublished = true;
    m.hasWorst = true;
    m.worstLL = 0.5;
    m.worstRR = 0.5;
    m.worstLR = r / 2.0;
    return m;
}

/** A status row on a processor, laid out at the minimum size. Declared after the processor
    so that it goes first. */
class StatusBarTest : public ::testing::Test
{
protected:
    explicit StatusBarTest (std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor())
        : processor (std::move (p)), bar (std::make_unique<StatusBar> (*processor))
    {
        bar->setBounds (0, 0, minimumRowWidth, rowHeight);
    }

    std::unique_ptr<QuillfenAudioProcessor> processor;
    std::unique_ptr<StatusBar> bar;
};

class PluginStatusBarTest : public StatusBarTest
{
protected:
    PluginStatusBarTest() : StatusBarTest (makeQuietPluginProcessor()) {}
};

} // namespace quillfen::test
