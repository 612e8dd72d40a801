// The status row and the editor's own panels repaint only what changed: refreshes and ticks
// that change nothing they show ask for no repaint, a changed time, status text or solo
// state repaints its own part, and a window repainted only where they asked shows what a
// fresh whole paint shows. The analysis surface's repaints are its own and are left out of
// the editor-level counts (a child's repaint never reaches past its bounds).
#include "EditorTestSupport.h"
#include "StatusBarTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/RepaintRecorder.h"
#include "support/gui/RepaintedScreen.h"
#include "support/processor/ProcessorHarness.h"

#include <memory>

namespace EditorRepaintTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

namespace
{
const juce::Colour background = KestovarGUIPalette::background;
constexpr int quietTicksWanted = 30;

/** A status row on the test's processor, shown, recorded and mirrored on a screen that is
    only repainted where it asks. */
struct WatchedRow
{
    explicit WatchedRow (StatusBar& r) : row (r)
    {
        row.setVisible (true);
        row.refresh();
        recorder = std::make_unique<RepaintRecorder> (row);
        screen = std::make_unique<RepaintedScreen> (row, background);
    }

    /** One refresh, shown on the screen; the requests it made. */
    int refresh()
    {
        recorder->clear();
        row.refresh();
        screen->repaint (*recorder);
        return recorder->requests();
    }

    StatusBar& row;
    std::unique_ptr<RepaintRecorder> recorder;
    std::unique_ptr<RepaintedScreen> screen;
};

int refreshes (WatchedRow& watched, int count)
{
    int requests = 0;
    for (int i = 0; i < count; ++i)
        requests += watched.refresh();
    return requests;
}
} // namespace

//==============================================================================
TEST_F (StatusBarTest, RefreshesThatChangeNothingAskForNoRepaint)
{
    WatchedRow watched (*bar);
    EXPECT_EQ (refreshes (watched, quietTicksWanted), 0) << "live, at rest";

    // A REVIEW pass with a host position, then a band solo on Mid, then a chosen input.
    plantLivePass (*processor, { .truePeakDbtp = -0.5f });
    watched.refresh();
    EXPECT_EQ (refreshes (watched, quietTicksWanted), 0) << "a live pass";
    processor->auditionPath.channelSolo.store (AuditionPath::mid);
    processor->auditionPath.bandSolo.store (true);
    watched.refresh();
    EXPECT_EQ (refreshes (watched, quietTicksWanted), 0) << "in solo";
    processor->liveInputHeadline = "CHOOSE LIVE INPUT";
    processor->liveInputState.store (Processor::chooseInput);
    watched.refresh();
    EXPECT_EQ (refreshes (watched, quietTicksWanted), 0) << "choosing an input";

    EXPECT_TRUE (sameImages (watched.screen->image, wholePaint (*bar, background)));
}

TEST_F (StatusBarTest, ANewSessionTimeRepaintsTheTimeAlone)
{
    WatchedRow watched (*bar);
    plantWindow (processor->liveAnalyzer.sessionWindow, processor->liveAnalyzer.getSampleRate(), { .seconds = 61.0 });
    const auto before = wholePaint (*bar, background);
    EXPECT_GT (watched.refresh(), 0);
    EXPECT_EQ (bar->timeText, "SESSION 01:01");

    const auto after = wholePaint (*bar, background);
    const auto changed = differingPixels (before, after);
    ASSERT_FALSE (changed.isEmpty());
    EXPECT_TRUE (differingPixelsOutside (before, after, watched.recorder->areas()).isEmpty());
    EXPECT_TRUE (bar->timeTextArea().getSmallestIntegerContainer().expanded (1).contains (watched.recorder->region()))
        << watched.recorder->region().toString();
    EXPECT_FALSE (watched.recorder->touched (bar->deliveryChip.getBounds()));
    EXPECT_TRUE (sameImages (watched.screen->image, after));
}

TEST_F (StatusBarTest, AStatusTextRepaintsItsAreaAndTheChipItsOwn)
{
    WatchedRow watched (*bar);
    processor->liveInputHeadline = "INPUT DEVICE ERROR";
    processor->liveInputState.store (Processor::failed);
    const auto before = wholePaint (*bar, background);
    watched.refresh();

    // The red headline in the status area and the chip's new caption; nothing else.
    EXPECT_EQ (bar->statusText, "INPUT DEVICE ERROR");
    const auto after = wholePaint (*bar, background);
    EXPECT_FALSE (differingPixels (before, after).isEmpty());
    EXPECT_TRUE (differingPixelsOutside (before, after, watched.recorder->areas()).isEmpty());
    EXPECT_TRUE (watched.recorder->touched (bar->liveInputChip.getBounds()));
    EXPECT_FALSE (watched.recorder->touched (bar->timeTextArea().getSmallestIntegerContainer()));
    EXPECT_FALSE (watched.recorder->touched (bar->resetSessionChip.getBounds()));
    EXPECT_TRUE (watched.recorder->areas().containsRectangle (
        bar->statusTextBounds.getSmallestIntegerContainer().getIntersection (bar->interiorArea())));
    EXPECT_TRUE (sameImages (watched.screen->image, after));
}

TEST_F (StatusBarTest, ASoloTintRepaintsTheWholeRowOnceAndItsLeavingAgain)
{
    WatchedRow watched (*bar);
    processor->auditionPath.channelSolo.store (AuditionPath::side);
    watched.refresh();
    EXPECT_EQ (watched.recorder->region(), bar->getLocalBounds());
    ImageProbe tinted (watched.screen->image);
    const juce::Colour tint = background.overlaidWith (KestovarGUIPalette::brandPink.withAlpha ((juce::uint8) 0x1a));
    EXPECT_TRUE (tinted.pixelIs (200, 17, tint, 1)) << "between the live-input chip and the time";
    EXPECT_EQ (refreshes (watched, quietTicksWanted), 0);

    processor->auditionPath.channelSolo.store (AuditionPath::stereo);
    watched.refresh();
    EXPECT_EQ (watched.recorder->region(), bar->getLocalBounds());
    EXPECT_TRUE (sameImages (watched.screen->image, wholePaint (*bar, background)));
}

//==============================================================================
// The editor.

namespace
{
/** The editor at its default size, shown, ticked by hand, recorded and mirrored on a screen
    that is only repainted where it asks. */
struct WatchedEditor
{
    explicit WatchedEditor (QuillfenAudioProcessorEditor& e) : editor (e)
    {
        editor.stopTimer();
        editor.setSize (QuillfenAudioProcessorEditor::defaultWidth, QuillfenAudioProcessorEditor::defaultHeight);
        editor.setVisible (true);
        editor.timerCallback();
        recorder = std::make_unique<RepaintRecorder> (editor);
        screen = std::make_unique<RepaintedScreen> (editor, juce::Colours::black);
    }

    /** One tick, shown on the screen; the requests that reached outside the surface. */
    int tick()
    {
        recorder->clear();
        editor.timerCallback();
        screen->repaint (*recorder);
        int outside = 0;
        for (const auto& area : recorder->areas())
            if (! editor.analysisSurface.getBounds().contains (area))
                ++outside;
        return outside;
    }

    bool tickUntilSettled (int limit = 1500)
    {
        int quiet = 0;
        for (int i = 0; i < limit && quiet < quietTicksWanted; ++i)
        {
            quiet = tick() == 0 ? quiet + 1 : 0;
            // The column's ballistics run on the clock: let each tick take a little of it.
            juce::Thread::sleep (5);
        }
        return quiet >= quietTicksWanted;
    }

    /** The screen and a fresh whole paint, the surface blanked out of both: they must agree
        everywhere else. */
    ::testing::AssertionResult screenShowsAFreshPaint()
    {
        editor.brandHeader.layer.invalidate();
        auto fresh = wholePaint (editor, juce::Colours::black);
        auto shown = screen->image.createCopy();
        for (auto* image : { &fresh, &shown })
            juce::Graphics (*image).fillRect (editor.analysisSurface.getBounds());
        return sameImages (shown, fresh);
    }

    QuillfenAudioProcessorEditor& editor;
    std::unique_ptr<RepaintRecorder> recorder;
    std::unique_ptr<RepaintedScreen> screen;
};
} // namespace

TEST (EditorRepaint, AtRestInLiveTheEditorsPanelsAskForNoRepaint)
{
    EditorFixture fixture;
    WatchedEditor watched (*fixture.editor);
    ASSERT_TRUE (watched.tickUntilSettled());

    int outside = 0;
    for (int i = 0; i < quietTicksWanted; ++i)
        outside += watched.tick();
    EXPECT_EQ (outside, 0) << "header, status row, modules and meter column";
    EXPECT_TRUE (watched.screenShowsAFreshPaint());
}

TEST (EditorRepaint, TheSoloFrameRepaintsTheWindowWhenItComesAndGoesAndNothingBetween)
{
    EditorFixture fixture;
    auto& p = *fixture.processor;
    WatchedEditor watched (*fixture.editor);
    ASSERT_TRUE (watched.tickUntilSettled());

    p.auditionPath.engaged.store (true);
    EXPECT_GT (watched.tick(), 0);
    EXPECT_EQ (watched.recorder->region(), watched.editor.getLocalBounds());
    ImageProbe framed (watched.screen->image);
    EXPECT_TRUE (framed.pixelIs (1, 450, juce::Colours::black.overlaidWith (juce::Colour (0xd9ffe0ff)), 1)) << "the frame";
    EXPECT_TRUE (watched.screenShowsAFreshPaint());

    ASSERT_TRUE (watched.tickUntilSettled());
    p.auditionPath.engaged.store (false);
    EXPECT_GT (watched.tick(), 0);
    EXPECT_EQ (watched.recorder->region(), watched.editor.getLocalBounds());
    EXPECT_TRUE (watched.screenShowsAFreshPaint());
}

TEST (EditorRepaint, AWindowRepaintedWhereTheLiveProgrammeChangedShowsAFreshPaint)
{
    ProcessorHarness harness (48000.0, 512);
    harness.start();
    auto& p = *harness.processor;
    QuillfenAudioProcessorTestProbe::stopTimer (p);
    QuillfenAudioProcessorEditor editor (p);
    WatchedEditor watched (editor);

    // Live input running with a programme, 33 ms of it before each tick: every meter moves
    // and the window is repainted only where the panels asked.
    p.liveInputState.store (Processor::running);
    const auto programme = makeBenchmarkProgramme (48000.0, 2.0, true);
    constexpr int framesPerTick = 1600;
    int moving = 0;
    for (int start = 0; start + framesPerTick <= programme.getNumSamples(); start += framesPerTick)
    {
        juce::AudioBuffer<float> block (2, framesPerTick);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, programme, ch, start, framesPerTick);
        harness.run (block);
        moving += watched.tick() > 0 ? 1 : 0;
    }
    EXPECT_GT (moving, 50) << "a loud programme moves the meters on nearly every tick";

    // The loudness and dynamics modules sample on every tick but repaint on every second:
    // one more tick without new audio brings their last samples to the screen.
    if (editor.loudnessModule.refreshCounter != 0)
        watched.tick();
    EXPECT_TRUE (watched.screenShowsAFreshPaint());

    // The programme stops: the bars fall, the holds run out, and then nothing repaints.
    ASSERT_TRUE (watched.tickUntilSettled());
    EXPECT_TRUE (watched.screenShowsAFreshPaint());
}

} // namespace
} // namespace EditorRepaintTests
