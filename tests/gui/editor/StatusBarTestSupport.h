#pragma once

#include "gui/editor/StatusBar.h"
#include "processor/PluginProcessor.h"
#include "support/DeliveryFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillfen::test
{

/** The editor's content width at its minimum size, and the status row's height. */
constexpr int minimumRowWidth = 1332;
constexpr int rowHeight = 34;

/** The live analyzer's current pass has measured `facts`; the host supplies a position. */
inline void plantLivePass (QuillfenAudioProcessor& p, const LivePass& facts, bool hostPosition = true)
{
    plantWindow (p.liveAnalyzer.passWindow, p.liveAnalyzer.getSampleRate(), facts);
    p.liveAnalyzer.hostPositionAvailable.store (hostPosition);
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

/** Rewrites the status word's phase, keeping its id (a reader's view of a pass that runs
    again or failed). */
inline void setPhase (FileSession& session, FileAnalysis::AnalysisPhase phase)
{
    const auto word = session.analysis.status.load();
    session.analysis.status.store ((word & ~FileAnalysis::phaseMask) | (std::uint64_t) phase);
}

} // namespace quillfen::test
