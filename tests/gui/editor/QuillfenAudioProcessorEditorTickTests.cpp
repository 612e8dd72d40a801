// The editor's 33 ms tick, driven by hand: the FILE change signature that lets unchanged
// ticks skip the refresh, the live-session reset, the module drive, the meter-column feed,
// the solo frame and the file-session hand-over (switch to FILE, playback binding, Batch QC
// references, the sample-rate question and the cursor-probe request). Real files are
// analysed into the slots.
#include "DiskTouchCounter.h"
#include "EditorTestSupport.h"

#include "gui/views/SpectralView.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorHarness.h"
#include "support/processor/ShownWindow.h"
#include "support/gui/ImageProbe.h"
#include "gui/kit/KestovarGUIPalette.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace QuillfenAudioProcessorEditorTickTests
{
namespace
{

using namespace quillfen::test;
using Source = QuillfenAudioProcessor::AnalysisSource;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
constexpr float none = MeterColumn::noLevelDb;
constexpr double toneSeconds = 1.0;

bool isFileSource (const QuillfenAudioProcessor& p) { return p.analysisSource == (int) Source::file; }
} // namespace

// Ticks happen when a test calls timerCallback(), so it can count them exactly. Analyses, the
// cursor probe and the post-resampling scan still run on threads of their own, and tests that need
// a quiet state wait for those first.
class EditorTickTest : public ::testing::Test
{
public:
    EditorTickTest()
    {
        // With the timer running, a wait that serves the message loop would slip in extra ticks
        // and upset the counts.
        e().stopTimer();
        // A device at another rate than the files': the post-resampling scan then serves one
        // request per analysis instead of being reset on every tick.
        p().setRateAndBufferSizeDetails (48000.0, 512);
    }

    QuillfenAudioProcessor& p() { return *fixture.processor; }
    // The editor is looked up on each call, so e() follows when a test replaces it. References
    // taken into the old editor do not.
    QuillfenAudioProcessorEditor& e() { return *fixture.editor; }

    juce::File analysed (int slot, const juce::String& name, double rate = 44100.0)
    {
        auto file = writeTone (folder, name, toneSeconds, rate);
        // EXPECT is used because the function returns a value, which ASSERT does not allow.
        EXPECT_TRUE (analyseInSlot (p(), slot, file)) << name;
        return file;
    }

    /** Slot A analysed, current, bound by a tick and shown as the file source. */
    juce::File fileSourceOnSlotA (double rate = 44100.0)
    {
        auto file = analysed (0, "A.wav", rate);
        p().currentSession = 0;
        // The pending flag makes the next tick switch to FILE once the current session is
        // analysed. The analysis is already done here, so a single tick both binds the file and
        // switches.
        p().pendingFileSource = true;
        e().timerCallback();
        EXPECT_TRUE (isFileSource (p()));
        return file;
    }

    /** Ticks once; true when that tick ran the refresh. */
    bool tickRefreshes()
    {
        // The refresh counter must grow by exactly one; two refreshes in one tick would also give
        // false.
        const int before = e().refreshes;
        e().timerCallback();
        return e().refreshes == before + 1;
    }

    /** True when the cursor probe has answered its last request and the post-resampling
        scan has ended: nothing the signature reads changes by itself any more. */
    bool workersIdle()
    {
        auto& probe = p().fileCursorProbe;
        // Before the first answer, idle means that no request is waiting. Once there is an answer,
        // it must belong to the latest request, since an older one means that the probe is still
        // working.
        bool posted = false;
        {
            // The probe's thread shares this flag. The inner block gives the lock back before
            // latestResult() is called.
            const juce::ScopedLock lock (probe.requestLock);
            posted = probe.requestPending;
        }
        const auto answer = probe.latestResult();
        const bool answered = answer != nullptr ? probe.isCurrent (*answer) : ! posted;
        return answered && ! p().postSrcPeakScan.isThreadRunning();
    }

    /** Ticks until a forced refresh has just run with the worker threads idle, so that the
        next 29 ticks may skip. */
    void tickPastForcedRefresh()
    {
        // Ticking belongs inside the wait: the ticks are what post requests, so the workers settle
        // only after the editor has asked for what it needs.
        ASSERT_TRUE (waitUntil ([this] { e().timerCallback(); return workersIdle(); }, std::chrono::seconds (20)));
        // A refresh caused by a change leaves the count above 0, so both conditions are needed to
        // recognise a forced one. One falls due within thirty ticks, and the limit of forty ends
        // the loop if none comes.
        for (int i = 0; i < 40 && ! (tickRefreshes() && e().ticksSinceFullRefresh == 0); ++i) {}
        ASSERT_EQ (e().ticksSinceFullRefresh, 0);
    }

    EditorFixture fixture;
    TemporaryFolder folder;
};

//==============================================================================
// The signature.

TEST_F (EditorTickTest, FirstTickRefreshesAndLiveRefreshesEveryTick)
{
    // Skipping applies to the FILE source alone. Thirty-five ticks reach past the thirtieth, so a
    // forced refresh cannot pass for refreshing every time.
    ASSERT_FALSE (isFileSource (p()));
    for (int i = 0; i < 35; ++i)
        EXPECT_TRUE (tickRefreshes()) << "tick " << i;
    EXPECT_EQ (e().refreshes, 35);

    // The state reported to the outside carries the same two counters.
    const auto state = e().uiState()["state"];
    EXPECT_EQ ((int) state["ticks"], e().ticks);
    EXPECT_EQ ((int) state["refreshes"], e().refreshes);
}

// When nothing changes, a full refresh still runs every thirtieth tick, about once a second at 33
// ms. The second round shows that the forced refresh starts the count again from 0.
TEST_F (EditorTickTest, UnchangedFileTicksSkipTwentyNineTimesAndRefreshOnTheThirtieth)
{
    fileSourceOnSlotA();
    tickPastForcedRefresh();

    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < 29; ++i)
            EXPECT_FALSE (tickRefreshes()) << "round " << round << ", tick " << i;
        EXPECT_TRUE (tickRefreshes()) << "round " << round;
        EXPECT_EQ (e().ticksSinceFullRefresh, 0);
    }

    const auto state = e().uiState()["state"];
    EXPECT_EQ ((int) state["ticks"], e().ticks);
    EXPECT_EQ ((int) state["refreshes"], e().refreshes);
    EXPECT_LT (e().refreshes, e().ticks);
}

// A change is shown on the very next tick, but the forced refresh keeps its own rhythm. If changes
// restarted the count, a file with constant small changes would keep putting it off.
TEST_F (EditorTickTest, AChangedFieldRefreshesWithoutRestartingTheCount)
{
    fileSourceOnSlotA();

    struct Case
    {
        const char* field;
        // The processor is passed in because the table's functions capture nothing.
        std::function<void (QuillfenAudioProcessor&)> change;
    };
    const Case cases[] = {
        { "cursorSeconds", [] (QuillfenAudioProcessor& q) { q.fileSessions[0].cursorSeconds = 0.25; } },
        { "viewIndex", [] (QuillfenAudioProcessor& q) { q.viewIndex = 3; } },
        { "loudnessMatch", [] (QuillfenAudioProcessor& q) { q.loudnessMatch = ! q.loudnessMatch; } },
        { "engaged", [] (QuillfenAudioProcessor& q) { q.auditionPath.engaged = ! q.auditionPath.engaged.load(); } },
        { "peakLeft", [] (QuillfenAudioProcessor& q) { q.filePlaybackEngine.peakLeft = 0.5f; } },
        { "appliedGainDb", [] (QuillfenAudioProcessor& q) { q.filePlaybackEngine.appliedGainDb = -2.0f; } },
        { "endReached", [] (QuillfenAudioProcessor& q) { q.filePlaybackEngine.endReached = true; } },
        { "delivering", [] (QuillfenAudioProcessor& q) { q.filePlaybackEngine.delivering = true; } },
    };
    // (MATCH's gains and flags are recomputed by the processor within the same tick.)

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        // The changes pile up from case to case. This call absorbs the previous one, so each case
        // starts from a signature that already includes it.
        tickPastForcedRefresh();
        // This skipped tick shows that nothing else is moving, so the refresh after the change can
        // be put down to the field. It is also the first of the two ticks counted below.
        EXPECT_FALSE (tickRefreshes());
        c.change (p());
        EXPECT_TRUE (tickRefreshes());
        EXPECT_EQ (e().ticksSinceFullRefresh, 2) << "the change does not restart the count";
    }
}

TEST_F (EditorTickTest, APresentationChangeAloneRefreshesAndTheCountRunsOn)
{
    fileSourceOnSlotA();
    ASSERT_EQ (e().analysisSurface.currentView, 0);
    auto* spectral = e().analysisSurface.spectralView;
    ASSERT_NE (spectral, nullptr);

    tickPastForcedRefresh();
    EXPECT_FALSE (tickRefreshes());
    // The generation is read before the setting is flipped. It moves within the tick, and the same
    // tick must already notice it and refresh.
    const auto before = spectral->getPresentationGeneration();
    p().spectralSpectrogram = ! p().spectralSpectrogram.load();
    EXPECT_TRUE (tickRefreshes());
    EXPECT_NE (spectral->getPresentationGeneration(), before);
    // The signature must hold the new generation, or the next tick would see a difference again
    // and never get back to skipping.
    EXPECT_EQ (e().fileTickSignature.presentationGeneration, spectral->getPresentationGeneration());
    // Count 0 after the forced refresh, 1 after the skipped tick, 2 after this one: a presentation
    // change does not restart it either.
    EXPECT_EQ (e().ticksSinceFullRefresh, 2);
    EXPECT_FALSE (tickRefreshes());
}

// The signature is compared field by field with ordinary float equality, so a NaN gain makes two
// signatures differ even when nothing has changed. The result is an extra refresh rather than a
// missed one.
TEST_F (EditorTickTest, ANotANumberRequestedGainDisablesSkipping)
{
    fileSourceOnSlotA();
    tickPastForcedRefresh();
    EXPECT_FALSE (tickRefreshes());

    auto taken = e().fileTickSignature;
    // The copy equals the original before the NaN goes in, so the next check fails for that one
    // field and no other.
    EXPECT_TRUE (taken.sameFileState (e().fileTickSignature));
    taken.matchRequestedDb = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (taken.sameFileState (taken)) << "a NaN never compares equal, not even to itself";

    // A NaN stored by the previous tick makes the next one refresh, whatever it reads.
    for (int i = 0; i < 5; ++i)
    {
        // It has to be stored again each time because a refreshing tick replaces the signature.
        // Five ticks are far too few to reach the forced refresh, so that cannot explain the
        // result.
        e().fileTickSignature.matchRequestedDb = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE (tickRefreshes()) << i;
    }
}

//==============================================================================
// Live-session reset.

TEST_F (EditorTickTest, ANewLiveSessionUnfreezesTheModulesAndClearsTheLiveColumn)
{
    // The fields are set by hand to what a used session leaves behind: a frozen module with its
    // button down, a held peak and a latched over.
    auto& loudness = e().loudnessModule;
    loudness.freezeButton->toggleState = true;
    loudness.frozen = true;
    loudness.resetAtSeconds = 12.0;
    auto& column = e().meterColumn;
    column.liveReading.heldL = -3.0f;
    column.liveReading.overLatched = true;
    column.liveReading.levelL = -9.0f;
    column.displays[0].left = -6.0f;
    column.displays[0].lastUpdateMs = 100.0;

    // The reset raises the processor's live-session generation. The tick sees that it differs from
    // the editor's last one, clears the modules and the live column, and takes over the new
    // number.
    p().resetLiveSession();
    e().timerCallback();

    EXPECT_FALSE (loudness.frozen);
    EXPECT_FALSE (loudness.freezeButton->toggleState);
    EXPECT_EQ (loudness.resetAtSeconds, 0.0);
    EXPECT_EQ (column.liveReading.heldL, none);
    EXPECT_FALSE (column.liveReading.overLatched);
    EXPECT_EQ (e().lastLiveSessionGeneration, p().liveSessionGeneration.load());
}

// A new editor adopts the generation it finds, so an earlier reset does not count as news. Its own
// RESET SESSION does: it clears at once, and since it also raises the generation, the following
// tick clears again.
TEST_F (EditorTickTest, AnEditorOpenedAfterAResetResetsNothingButResetSessionRunsAgainOnTheNextTick)
{
    p().resetLiveSession();
    fixture.editor = std::make_unique<QuillfenAudioProcessorEditor> (p());
    // The new editor started a timer of its own, so it has to be stopped again.
    e().stopTimer();

    auto& dynamics = e().dynamicsModule;
    dynamics.frozen = true;
    dynamics.freezeButton->toggleState = true;
    e().timerCallback();
    EXPECT_TRUE (dynamics.frozen) << "the reset before the editor opened is not replayed";

    e().statusBar.onResetSession();
    EXPECT_FALSE (dynamics.frozen) << "RESET SESSION resets at once";
    // Freezing once more between the steps makes the second reset visible; otherwise the module
    // would simply still be unfrozen.
    dynamics.frozen = true;
    dynamics.freezeButton->toggleState = true;
    e().timerCallback();
    EXPECT_FALSE (dynamics.frozen) << "and the next tick applies the new generation once more";
    dynamics.frozen = true;
    e().timerCallback();
    EXPECT_TRUE (dynamics.frozen) << "only once";
}

TEST_F (EditorTickTest, TheEditorTakesTheFocusBackOnlyWhenShowingAndNothingHasIt)
{
    // This part needs no window, so it comes before the display check and runs on machines without
    // a display too.
    e().timerCallback();
    EXPECT_FALSE (e().hasKeyboardFocus (false)) << "not showing: nothing to rescue";

    if (! displayAvailable())
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

    e().setTopLeftPosition (20, 20);
    ShownWindow window (e());
    ASSERT_TRUE (window.isShown()) << window.failure();

    // A focused child that goes away leaves nothing focused.
    e().analysisSurface.viewSelector.grabKeyboardFocus();
    ASSERT_TRUE (e().analysisSurface.viewSelector.hasKeyboardFocus (false));
    // The tick must not pull the focus away from a child that is in use, or typing and arrow keys
    // would stop reaching it.
    e().timerCallback();
    EXPECT_TRUE (e().analysisSurface.viewSelector.hasKeyboardFocus (false)) << "a focused child keeps it";

    juce::Component::unfocusAllComponents();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    // The editor is showing and nothing has the focus, so the tick takes it and keyboard commands
    // reach the editor again.
    e().timerCallback();
    EXPECT_TRUE (e().hasKeyboardFocus (false));

    // Not while the editor is disabled (it then does not want the focus).
    juce::Component::unfocusAllComponents();
    e().setEnabled (false);
    e().timerCallback();
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    e().setEnabled (true);
}

//==============================================================================
// Modules, meter column and solo frame.

TEST_F (EditorTickTest, ModulesGetTheDevicePositionTheSourceAndTheirRepaintDivider)
{
    // 96000 samples are 2 s at 48000 Hz. With a device rate of 0 the tick counts 44100 instead of
    // dividing by zero, which gives about 2.18 s.
    p().liveSamplesProcessed = 96000;
    for (const auto& [deviceRate, seconds] : { std::pair { 48000.0, 2.0 }, std::pair { 0.0, 96000.0 / 44100.0 } })
    {
        p().setRateAndBufferSizeDetails (deviceRate, 512); // no rate counts as 44100
        e().timerCallback();
        for (auto* module : e().modules)
        {
            EXPECT_DOUBLE_EQ (module->positionSeconds, seconds) << module->title << " at " << deviceRate;
            EXPECT_FALSE (module->sourceIsFile);
        }
    }
    // The fixture's rate is put back because the file part below expects a device at another rate
    // than the file's.
    p().setRateAndBufferSizeDetails (48000.0, 512);
    // The counter wraps when a repaint is due: after two refreshes the loudness module is back at
    // 0, and the third leaves it at 1. The stereo module repaints each time, so its counter stays
    // at 0.
    EXPECT_EQ (e().loudnessModule.refreshCounter, 0) << "two refreshes: one repaint";
    EXPECT_EQ (e().stereoModule.refreshCounter, 0) << "the stereo module repaints every refresh";
    e().timerCallback();
    EXPECT_EQ (e().loudnessModule.refreshCounter, 1);

    fileSourceOnSlotA();
    for (auto* module : e().modules)
        EXPECT_TRUE (module->sourceIsFile) << module->title;
}

// The holds are cleared on the change from running to stopped, not on each stopped tick. A hold
// set afterwards therefore survives.
TEST_F (EditorTickTest, StoppedLiveInputClearsTheLiveHoldsOnceAndShowsNoLevels)
{
    ASSERT_NE (p().liveInputState.load(), (int) QuillfenAudioProcessor::running);
    auto& live = e().meterColumn.liveReading;
    // Claiming that the source was active makes the next tick see the input stop.
    live.sourceActive = true;
    live.heldL = -3.0f;
    live.levelL = -4.0f;
    e().meterColumn.displays[0].left = -4.0f;
    e().timerCallback();
    EXPECT_FALSE (live.sourceActive);
    EXPECT_EQ (live.heldL, none);
    EXPECT_EQ (live.levelL, none);
    EXPECT_EQ (e().meterColumn.displays[0].left, none);

    live.heldL = -5.0f; // only the R chip or a reset clears a hold after that
    e().timerCallback();
    EXPECT_EQ (live.heldL, -5.0f);
}

// After a reset the audio thread needs a moment to apply it, and until then the meters still carry
// levels from before. The reading takes them, but the display stays empty until the generation
// seen by the audio thread has caught up.
TEST_F (EditorTickTest, RunningLiveInputTakesLevelsButKeepsTheDisplayResetUntilTheAudioThreadCatchesUp)
{
    auto& analyzer = p().liveAnalyzer;
    p().liveInputState = QuillfenAudioProcessor::running;
    analyzer.heldSamplePeakL = 0.5f;
    analyzer.heldSamplePeakR = 0.25f;
    ASSERT_TRUE (analyzer.metersAreValid());

    // The processor's generation is put one ahead of what the audio thread has seen. The editor's
    // own is set to match it on the next line, so the tick does not run the session reset as well.
    p().liveSessionGeneration = p().liveSessionGenerationSeen.load() + 1;
    e().lastLiveSessionGeneration = p().liveSessionGeneration.load();
    e().timerCallback();
    const auto& column = e().meterColumn;
    EXPECT_TRUE (column.liveReading.sourceActive);
    // A peak of 0.5 is about -6.02 dB and 0.25 about -12.04 dB.
    EXPECT_NEAR (column.liveReading.levelL, 20.0 * std::log10 (0.5), 1.0e-4);
    EXPECT_NEAR (column.liveReading.heldR, 20.0 * std::log10 (0.25), 1.0e-4);
    EXPECT_EQ (column.displays[0].left, none) << "a reset not yet applied";

    // This plays the part of the audio thread applying the reset.
    p().liveSessionGenerationSeen = p().liveSessionGeneration.load();
    e().timerCallback();
    EXPECT_NEAR (column.displays[0].left, 20.0 * std::log10 (0.5), 1.0e-4);
    EXPECT_GE (column.displays[0].lastUpdateMs, 0.0);
    p().liveInputState = QuillfenAudioProcessor::off;
}

TEST_F (EditorTickTest, FileColumnFollowsTheIdTheCommandsAndTheFourTruePeakConditions)
{
    fileSourceOnSlotA();
    auto& column = e().meterColumn;
    EXPECT_TRUE (column.showingFile);
    EXPECT_EQ (column.fileGenerationSeen, p().fileSessions[0].analysisId());

    // A new analysis id clears the file holds and latch.
    column.fileReading.heldL = -1.0f;
    column.fileReading.overLatched = true;
    // No finished analysis is expected under 0, so the column takes the current id as a new one.
    column.fileGenerationSeen = 0;
    p().fileSessions[0].cursorSeconds = 0.1; // something to refresh for
    e().timerCallback();
    // The refresh may fill in a level of its own, so the check is just that the old hold has gone.
    EXPECT_NE (column.fileReading.heldL, -1.0f);
    EXPECT_FALSE (column.fileReading.overLatched);

    // A new engine command resets the file display.
    column.displays[1].left = -2.0f;
    column.displays[1].lastUpdateMs = 5.0;
    // The serial stands for a new command to the engine. The column remembers the last one it saw
    // and empties its display when the two differ.
    p().filePlaybackEngine.commandSerial += 1;
    p().fileSessions[0].cursorSeconds = 0.2;
    e().timerCallback();
    EXPECT_EQ (column.auditionGenerationSeen, p().filePlaybackEngine.commandSerial.load());
    // -1 marks a display without any update yet, so the next level is not treated as following an
    // old one.
    EXPECT_EQ (column.displays[1].lastUpdateMs, -1.0);

    // The audition true peak counts only when all four conditions hold.
    auto& engine = p().filePlaybackEngine;
    auto& analyzer = engine.auditionAnalyzer;
    struct Case { const char* missing; bool metering, playing, enabled, settled; };
    // The first row meets the four conditions, and each other row breaks one of them. A condition
    // dropped from the tick would make its row show about -6.02 dB instead of no level.
    const Case cases[] = { { "nothing", true, true, true, true }, { "metering", false, true, true, true },
                           { "playing", true, false, true, true }, { "enabled", true, true, false, true },
                           { "reset applied", true, true, true, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.missing);
        // reset() leaves a request for the audio thread, and the meters count as invalid until it
        // is consumed. Skipping that step below gives the case of a reset not yet applied.
        analyzer.reset();
        if (c.settled)
            analyzer.consumePendingResetOnAudioThread(); // no audio thread runs here
        ASSERT_EQ (analyzer.metersAreValid(), c.settled);
        // The peak is set after the reset, which would otherwise wipe it.
        analyzer.truePeakTracker.heldPeak = 0.5f;
        p().auditionMeteringActive = c.metering;
        engine.playing = c.playing;
        analyzer.truePeakEnabled = c.enabled;
        e().timerCallback();
        if (c.metering && c.playing && c.enabled && c.settled)
            EXPECT_NEAR (column.fileReading.truePeak, 20.0 * std::log10 (0.5), 1.0e-4);
        else
            EXPECT_EQ (column.fileReading.truePeak, none);
    }
    engine.playing = false;
    p().auditionMeteringActive = false;

    // Leaving FILE resets its display.
    column.displays[1].left = -2.0f;
    // Going back to LIVE empties the file display, so old file levels do not reappear the next
    // time FILE is chosen.
    p().setAnalysisSource (Source::live);
    e().timerCallback();
    EXPECT_FALSE (column.showingFile);
    EXPECT_EQ (column.displays[1].left, none);
}

// The frame is updated outside the part of the tick that may be skipped. Changing the flag and the
// stored signature together keeps the tick a skipped one, so the refresh cannot have moved the
// frame.
TEST_F (EditorTickTest, TheSoloFrameFollowsEngagedOnSkippedTicksToo)
{
    fileSourceOnSlotA();
    tickPastForcedRefresh();
    EXPECT_FALSE (tickRefreshes());

    // The signature holds `engaged` too, so store it unchanged and flip only what the frame shows.
    e().fileTickSignature.auditionEngaged = true;
    p().auditionPath.engaged = true;
    EXPECT_FALSE (tickRefreshes());
    EXPECT_TRUE (e().soloFrameShown);
    p().auditionPath.engaged = false;
    e().fileTickSignature.auditionEngaged = false;
    EXPECT_FALSE (tickRefreshes());
    EXPECT_FALSE (e().soloFrameShown);
}

//==============================================================================
// File-session hand-over.

TEST_F (EditorTickTest, ADroppedFileTurnsTheSourceToFileOnTheFirstTickAfterItIsReady)
{
    // 32000 Hz differs from the device's 48000 and from the 44100 used for other files, so a rate
    // taken from the wrong place would show.
    const auto file = writeTone (folder, "Dropped.wav", toneSeconds, 32000.0);
    ASSERT_TRUE (p().requestFileAnalysis (file));
    ASSERT_TRUE (p().pendingFileSource);
    auto& session = p().fileSessions[(size_t) p().currentSession];

    e().timerCallback();
    ASSERT_TRUE (waitUntil ([&] { return ! session.analysis.isThreadRunning(); }));
    ASSERT_TRUE (session.isAnalysed());
    // A cursor away from the start shows that the first binding puts it back to 0.
    session.cursorSeconds = 0.6;
    EXPECT_FALSE (isFileSource (p()));

    e().timerCallback();
    EXPECT_TRUE (isFileSource (p()));
    EXPECT_FALSE (p().pendingFileSource);
    EXPECT_EQ (session.cursorSeconds, 0.0);
    // The id of the analysis identifies the binding. Later ticks compare it and bind again just
    // when it changes.
    EXPECT_EQ (p().playbackSessionGeneration, session.analysisId());
    const auto& engine = p().filePlaybackEngine;
    EXPECT_EQ (engine.file, file);
    EXPECT_DOUBLE_EQ (engine.seconds, session.analysis.result.seconds);
    EXPECT_DOUBLE_EQ (engine.fileRate.load(), 32000.0) << "the file's own rate, not the device's";
    EXPECT_EQ (p().fileCursorProbe.file, file);

    // A restored cursor survives the following ticks.
    session.cursorSeconds = 0.4;
    // The id is the same as before, so this tick binds nothing and leaves the cursor alone.
    e().timerCallback();
    EXPECT_EQ (session.cursorSeconds, 0.4);
}

// The processor keeps the id of the bound session, so a new editor finds the binding in place.
// Binding again would put the cursor back to 0 and raise the engine's file generation, and closing
// and opening the window would interrupt the user.
TEST_F (EditorTickTest, AnEditorOpenedOnABoundSessionLeavesTheBinding)
{
    fileSourceOnSlotA();
    const auto generation = p().filePlaybackEngine.fileGeneration.load();
    p().fileSessions[0].cursorSeconds = 0.5;

    fixture.editor = std::make_unique<QuillfenAudioProcessorEditor> (p());
    e().stopTimer();
    e().timerCallback();
    EXPECT_EQ (p().fileSessions[0].cursorSeconds, 0.5);
    EXPECT_EQ (p().filePlaybackEngine.fileGeneration.load(), generation);
}

// The session loses its analysis in two ways, by being wiped or by a new file that fails. Both
// must leave engine, probe and scan without a file; an id of 0 means that nothing is bound.
TEST_F (EditorTickTest, AClearedOrFailedAnalysisUnbindsAndStopsTheScan)
{
    struct Case
    {
        const char* how;
        std::function<void (EditorTickTest&)> end;
    };
    const Case cases[] = {
        { "cleared", [] (EditorTickTest& t) { t.p().wipeFileSession (0); } },
        { "failed", [] (EditorTickTest& t)
          {
              const auto broken = t.folder.file ("Broken.wav");
              // The bytes begin like a WAV header but hold no audio, so the analysis starts and
              // then fails.
              const char junk[] = "RIFF....WAVEnot audio at all";
              ASSERT_TRUE (writeBytes (broken, junk, sizeof (junk)));
              EXPECT_FALSE (analyseInSlot (t.p(), 0, broken));
              EXPECT_EQ (t.p().fileSessions[0].analysis.publication().phase, Phase::failed);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        fileSourceOnSlotA();
        ASSERT_NE (p().playbackSessionGeneration, 0u);
        // The serial is read while the file is still bound, so that the requests made by unbinding
        // can be counted.
        const auto scanSerial = p().postSrcPeakScan.requestSerial.load();

        c.end (*this);
        e().timerCallback();
        EXPECT_EQ (p().playbackSessionGeneration, 0u);
        EXPECT_EQ (p().filePlaybackEngine.file, juce::File());
        EXPECT_EQ (p().fileCursorProbe.file, juce::File());
        // The binding stops the scan; MATCH's own upkeep later in the same tick finds
        // nothing left to reset.
        EXPECT_EQ (p().postSrcPeakScan.requestSerial.load(), scanSerial + 1);
        EXPECT_FALSE (p().postSrcPeakScan.isThreadRunning());
        EXPECT_EQ (p().postSrcPeakScan.file, juce::File());
        EXPECT_EQ (p().postSrcPeakScan.analysisId, 0u);
    }
}

// The skipped tick is held to doing no work at all: no binding, no scan reset and no file check.
// At thirty ticks a second a single file check per tick would add up, above all on a slow or
// network drive.
TEST_F (EditorTickTest, AnUnchangedTickBindsNothingStopsNoScanAndTouchesNoDisk)
{
    // At another rate the scan has its one request; at the device's own rate there is none
    // to keep, and nothing may be reset over and over either.
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        fileSourceOnSlotA (rate);
        // A reference pending for a slot whose analysis names another file is no reason to look.
        e().pendingBatchReferencePaths[1] = folder.file ("Elsewhere.wav");
        tickPastForcedRefresh();

        const auto fileGeneration = p().filePlaybackEngine.fileGeneration.load();
        const auto scanSerial = p().postSrcPeakScan.requestSerial.load();

        {
            // The counter is tried on a known file check first, since a counter that sees nothing
            // would also report 0 below. The block ends it before the real count starts.
            DiskTouchCounter control;
            (void) folder.file ("A.wav").exists();
            ASSERT_GT (control.touches(), 0) << "the counter sees the framework's file checks";
        }

        DiskTouchCounter counter;
        // Ten ticks stay well inside the twenty-nine that may skip, so no forced refresh falls
        // into the count.
        for (int i = 0; i < 10; ++i)
            EXPECT_FALSE (tickRefreshes());
        EXPECT_EQ (counter.touches(), 0);
        EXPECT_EQ (p().filePlaybackEngine.fileGeneration.load(), fileGeneration);
        EXPECT_EQ (p().postSrcPeakScan.requestSerial.load(), scanSerial);
        EXPECT_EQ (e().pendingBatchReferencePaths[1], folder.file ("Elsewhere.wav"));
    }
}

// A pending file goes to Batch QC if it is still the one that was measured: it exists, is not a
// folder, and has the same size and modification time. In every case the pending entry is cleared,
// so a changed file is not tried again on later ticks.
TEST_F (EditorTickTest, BatchReferencesAreHandedOverOnceOnlyForTheMeasuredFile)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> afterAnalysis;
        bool added;
    };
    const Case cases[] = {
        { "unchanged", [] (const juce::File&) {}, true },
        { "vanished", [] (const juce::File& f) { f.deleteFile(); }, false },
        { "folder", [] (const juce::File& f) { f.deleteFile(); f.createDirectory(); }, false },
        { "size", [] (const juce::File& f) { f.appendText ("more"); }, false },
        { "time", [] (const juce::File& f) { f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)); }, false },
    };

    // The batch file beside the settings outlives an editor, so count entries by path.
    auto listed = [this] (const juce::File& file)
    {
        // The workspace is created on demand, so a missing one simply lists nothing.
        if (e().batchQcWorkspace == nullptr)
            return 0;
        const auto& entries = e().batchQcWorkspace->entries;
        return (int) std::count_if (entries.begin(), entries.end(), [&file] (const auto& entry) { return entry.path == file; });
    };

    int slot = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = analysed (slot, juce::String (c.name) + ".wav");
        e().pendingBatchReferencePaths[(size_t) slot] = file;
        // The file is changed after its analysis and before the tick, the span in which a user
        // could replace it.
        c.afterAnalysis (file);
        e().timerCallback();
        EXPECT_EQ (e().pendingBatchReferencePaths[(size_t) slot], juce::File()) << "consumed either way";
        EXPECT_EQ (listed (file), c.added ? 1 : 0);
        if (c.added)
        {
            ASSERT_NE (e().batchQcWorkspace, nullptr);
            EXPECT_FALSE (e().batchQcWorkspace->isVisible()) << "created hidden";
        }
        // Each case takes the next slot and starts over at 0 when the slots run out, whatever
        // their number.
        slot = (slot + 1) % QuillfenAudioProcessor::slotCount;
    }
}

// A name that does not match means the slot has not reached the queued file yet, so the entry
// waits. A failed analysis of the matching file ends the wait, because there will be no
// measurement to hand over.
TEST_F (EditorTickTest, ABatchReferenceWaitsWhileItsSlotNamesAnotherFileAndIsDroppedWhenItFails)
{
    const auto other = analysed (2, "Other.wav");
    const auto queued = writeTone (folder, "Queued.wav", toneSeconds);
    // The slot holds the finished analysis of another file, as it does between queueing a file and
    // starting on it.
    e().pendingBatchReferencePaths[2] = queued;
    e().timerCallback();
    EXPECT_EQ (e().pendingBatchReferencePaths[2], queued) << "the slot still names " << other.getFileName();

    const auto broken = folder.file ("Broken.wav");
    const char junk[] = "RIFF....WAVEnot audio at all";
    ASSERT_TRUE (writeBytes (broken, junk, sizeof (junk)));
    EXPECT_FALSE (analyseInSlot (p(), 3, broken));
    e().pendingBatchReferencePaths[3] = broken;
    e().timerCallback();
    EXPECT_EQ (e().pendingBatchReferencePaths[3], juce::File());
    EXPECT_EQ (e().batchQcWorkspace, nullptr) << "nothing to add, nothing created";
}

TEST_F (EditorTickTest, TheRateQuestionWaitsForEveryOverlayToClose)
{
    p().switchDeviceSampleRate = [] (double) { return true; };
    analysed (0, "Rate.wav", 44100.0);
    p().currentSession = 0;
    // The file runs at 44100 Hz and the device at 48000, so the question is due and only the open
    // overlay can hold it back.
    ASSERT_TRUE (p().shouldAskAboutRate (0));

    e().slotLoadOverlay.setVisible (true);
    e().timerCallback();
    EXPECT_FALSE (e().rateMismatchOverlay.isVisible());

    e().slotLoadOverlay.setVisible (false);
    // The question was put off and not lost: the first tick after the overlay closes asks it.
    e().timerCallback();
    EXPECT_TRUE (e().rateMismatchOverlay.isVisible());
}

TEST_F (EditorTickTest, OnTheDeliveryViewTheTickPostsAOneSecondProbeRequestAtTheCursor)
{
    fileSourceOnSlotA();
    auto& probe = p().fileCursorProbe;
    e().makeViewCurrent (e().deliveryViewIndex());
    // A view that owns the probe posts its own requests. This one does not, so the tick has to do
    // it.
    ASSERT_FALSE (e().analysisSurface.views[(size_t) e().deliveryViewIndex()]->ownsCursorProbe());

    p().fileSessions[0].cursorSeconds = 0.35;
    const auto serial = probe.requestSerial.load();
    e().timerCallback();
    // The tick may post more than once, so the serial is checked as a lower bound.
    EXPECT_GE (probe.requestSerial.load(), serial + 1);
    // The request fields are shared with the probe's thread and must be read under its lock.
    const juce::ScopedLock lock (probe.requestLock);
    EXPECT_EQ (probe.requestCursorSeconds, 0.35);
    EXPECT_EQ (probe.requestWindowSeconds, 1.0);
}

TEST_F (EditorTickTest, WithTheLiveSourceTheTickPostsNoProbeRequest)
{
    analysed (0, "A.wav");
    p().currentSession = 0;
    e().makeViewCurrent (e().deliveryViewIndex());
    // Binding the file may post or reset a request itself, so the serial is read after this tick.
    e().timerCallback(); // binds
    const auto serial = p().fileCursorProbe.requestSerial.load();
    // LIVE refreshes on each of these ticks, so an unchanged serial is not merely the result of
    // skipping.
    for (int i = 0; i < 3; ++i)
        e().timerCallback();
    EXPECT_FALSE (isFileSource (p()));
    EXPECT_EQ (p().fileCursorProbe.requestSerial.load(), serial);
}

//==============================================================================
// The update badge (the check itself runs in the application tests' own processes).

TEST_F (EditorTickTest, ABadgeClickOpensTheReleaseNotesOnlyWhenThereIsAnAddress)
{
    // The opener records what would have been opened, so no browser starts during the test.
    RecordingOpener opener;
    e().updateBadge.onClick();
    // Nothing is expected to happen, so this waits out its full 300 ms before it passes.
    EXPECT_FALSE (waitUntil ([&] { return ! opener.lines().isEmpty(); }, std::chrono::milliseconds (300)));

    e().updateReleaseNotesUrl = "https://kestovar-audio.example/quillfen-release-notes.html";
    e().updateBadge.onClick();
    EXPECT_EQ (opener.opened (1), juce::StringArray ({ "https://kestovar-audio.example/quillfen-release-notes.html" }));
}

// The check waits until the editor has been open for forty-five ticks, about 1.5 s at 33 ms, so it
// does not compete with opening the window.
TEST_F (EditorTickTest, TheUpdateIsRequestedOnTheFortyFifthTickAndOnlyOnce)
{
    for (int i = 0; i < QuillfenAudioProcessorEditor::updateCheckTick - 1; ++i)
        e().timerCallback();
    // One tick short of the limit the check must not have started; the next tick is the one that
    // starts it.
    EXPECT_FALSE (e().updateCheckStarted);
    e().timerCallback();
    EXPECT_TRUE (e().updateCheckStarted);
    EXPECT_EQ (e().updateCheckTickCount, QuillfenAudioProcessorEditor::updateCheckTick);
    e().timerCallback();
    EXPECT_EQ (e().updateCheckTickCount, QuillfenAudioProcessorEditor::updateCheckTick) << "no longer counted";
    // This program's feed is an address where nothing listens: the badge stays hidden.
    EXPECT_FALSE (e().updateBadge.isVisible());
}

TEST_F (EditorTickTest, TheBadgeRingsForKeyboardFocusButNotForAClick)
{
    if (! displayAvailable())
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

    auto& badge = e().updateBadge;
    // The badge starts disabled and hidden, and in that state it could not take the focus.
    badge.setEnabled (true);
    badge.setVisible (true);
    ASSERT_FALSE (badge.getBounds().isEmpty());
    e().setTopLeftPosition (20, 20);

    // Focus given as Tab gives it: a ring on the next tick.
    ShownWindow window (e(), badge);
    ASSERT_TRUE (window.isShown()) << window.failure();
    e().timerCallback();
    EXPECT_TRUE (badge.showFocusRing);

    // A click on it (no address: it opens nothing) takes the ring away.
    window.clickAt (badge.getBounds().getCentre());
    // The click sets this flag at once, but the ring goes away on the next tick, which works it
    // out from focus and flag together.
    EXPECT_TRUE (badge.focusFromMouse);
    e().timerCallback();
    EXPECT_FALSE (badge.showFocusRing);

    // Focus elsewhere clears the mouse flag.
    e().analysisSurface.viewSelector.grabKeyboardFocus();
    // Clearing the flag when the focus leaves lets the ring appear again the next time the badge
    // is reached by keyboard.
    e().timerCallback();
    EXPECT_FALSE (badge.focusFromMouse);
    EXPECT_FALSE (badge.showFocusRing);
}

TEST_F (EditorTickTest, AFileRefreshShowsTheFilesPeaksInTheColumn)
{
    fileSourceOnSlotA();
    e().timerCallback();
    // This picture without audition levels is the one to compare with. Both are painted at the
    // same size over the same colour, so a differing pixel comes from the state set in between.
    const auto quiet = paintOver (e(), 1360, 900, KestovarGUIPalette::background);

    // The audition at −6 dBFS on both channels, as the audio thread would leave it.
    auto& engine = p().filePlaybackEngine;
    engine.peakLeft = 0.5f;
    engine.peakRight = 0.5f;
    // The peaks are part of the signature, so changing them makes this tick refresh instead of
    // skip.
    e().timerCallback();
    const auto& column = e().meterColumn;
    EXPECT_NEAR (column.fileReading.heldL, 20.0 * std::log10 (0.5), 1.0e-4);
    // With FILE as the source, the column shows its file reading and not the live one.
    EXPECT_EQ (column.shownReading().heldR, column.fileReading.heldR);

    ImageProbe shot (paintOver (e(), 1360, 900, KestovarGUIPalette::background));
    shot.save();
    // The held segments light up in the column and nowhere else changes for them.
    int changedInColumn = 0;
    const auto bounds = column.getBounds();
    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            if (shot.image.getPixelAt (x, y) != quiet.getPixelAt (x, y))
                ++changedInColumn;
    // How many pixels change depends on how the segments are drawn, so the test asks for a visible
    // change and not for a certain number.
    EXPECT_GT (changedInColumn, 0);
}

} // namespace
} // namespace QuillfenAudioProcessorEditorTickTests
