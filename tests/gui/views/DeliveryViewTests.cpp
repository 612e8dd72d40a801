/*
 * Exercises DeliveryView against a real processor. Tests write the processor's or the view's state
 * directly, call refresh by hand, then read the fields and texts the view has taken from that
 * state. The first group covers the scope bar; the second plants a file result under a
 * hand-written status word; the third feeds or plants live analysis data. Both fixtures build the
 * view on a processor they own, so refresh runs only when a test asks for it, and nothing set
 * beforehand is expected to show until then.
 */
#include "gui/views/DeliveryView.h"
#include "support/DeliveryFixtures.h"
#include "support/allocation/AllocationCounter.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace DeliveryViewTests
{
namespace
{

using namespace quillfen::test;

// The state before any refresh is checked first: current pass selected, bar visible and allowed,
// callback attached. The loop then shows that changing the analysis source leaves the strip's
// content and widths alone, even where the bar itself would be hidden.
TEST (DeliveryView, ScopeBarIsTheOnlyStripItemInEveryMode)
{
    auto p = makeQuietProcessor();
    DeliveryView view (*p);

    EXPECT_EQ (view.scopeBar.items, juce::StringArray ({ "CURRENT PASS", "SESSION" }));
    EXPECT_EQ (view.scopeBar.itemTooltips,
               juce::StringArray ({ "Judge the current transport pass. An event from earlier in the session cannot "
                                    "make this playback look failed.",
                                    "Judge everything since the Session began. The complete record, including "
                                    "anything a Reset has not cleared." }));
    EXPECT_EQ (view.scopeBar.selectedIndex, DeliveryView::currentPass);
    EXPECT_EQ (view.scopeBar.getParentComponent(), &view);
    EXPECT_TRUE (view.scopeBar.isVisible());
    EXPECT_TRUE (view.scopeBarAllowed);
    EXPECT_TRUE (view.scopeBar.onChange);

    for (const int source : { 0, 1 })
    {
        p->analysisSource = source;
        view.refresh (0.0);
        const auto items = view.getControlStripItems();
        // ASSERT rather than EXPECT, because the next lines index items[0] and an empty list must
        // end the test here.
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].component, &view.scopeBar);
        EXPECT_EQ (items[0].width, 150);
        // The widest strip is 4 more than the single item's 150, whichever source is set.
        EXPECT_EQ (view.getWidestControlStripWidth(), 154);
    }
}

// Visibility is the AND of two inputs: the bar must be allowed and the source must be live. All
// four combinations are covered.
TEST (DeliveryView, ScopeBarShowsOnlyWhileAllowedAndJudgingTheLiveProgramme)
{
    auto p = makeQuietProcessor();
    DeliveryView view (*p);
    struct Case { bool allowed; int source; bool visible; };
    // One view runs through the rows in order, so the last row repeats the first on purpose: after
    // being hidden for three rows, the bar has to come back.
    const Case cases[] = {
        { true, (int) QuillfenAudioProcessor::AnalysisSource::live, true },
        { false, (int) QuillfenAudioProcessor::AnalysisSource::live, false },
        { true, (int) QuillfenAudioProcessor::AnalysisSource::file, false },
        { false, (int) QuillfenAudioProcessor::AnalysisSource::file, false },
        { true, (int) QuillfenAudioProcessor::AnalysisSource::live, true },
    };
    for (const auto& c : cases)
    {
        view.scopeBarAllowed = c.allowed;
        p->analysisSource = c.source;
        view.refresh (0.0);
        EXPECT_EQ (view.fileMode, c.source == (int) QuillfenAudioProcessor::AnalysisSource::file);
        EXPECT_EQ (view.scopeBar.isVisible(), c.visible) << c.allowed << " " << c.source;
    }
}

TEST (DeliveryView, ChosenScopeStaysThroughRefreshes)
{
    auto p = makeQuietProcessor();
    DeliveryView view (*p);
    view.setBounds (0, 0, 600, 300);
    // Set after the view's own bounds, since resizing a component runs its layout and could move
    // the bar. The bar needs a real area for the segment centre below to be a usable click
    // position.
    view.scopeBar.setBounds (0, 0, 150, 20);

    const auto sessionSegment = view.scopeBar.segmentBounds (DeliveryView::session).getCentre();
    view.scopeBar.mouseDown (mouseEventOn (view.scopeBar, sessionSegment));
    EXPECT_EQ (view.scopeBar.selectedIndex, DeliveryView::session);

    // A refresh must not put the selection back to the current pass, which is the initial choice.
    view.refresh (0.0);
    EXPECT_EQ (view.scopeBar.selectedIndex, DeliveryView::session);
}

//==============================================================================
// refresh: the records of the judged scopes.

namespace
{
    using Phase = FileAnalysis::AnalysisPhase;
    using Source = QuillfenAudioProcessor::AnalysisSource;

    /** The processor's slot A holding a constructed result under a status word written by
        the test; the word is cleared again before the session is destroyed. */
    struct DeliveryFileRefresh : ::testing::Test
    {
        // Declaration order matters: the view and the slot both refer into the processor, so p is
        // built first and destroyed last.
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        DeliveryView view { *p };
        FileSession& slot = p->fileSessions[0];

        // Fills a complete result with id 7, which becomes usable only once publish writes a
        // matching status. The numbers are chosen to be readable in the log: the region spans
        // samples 48000 to 96000 at 48 kHz, so it starts at 1 s and lasts 1000 ms.
        DeliveryFileRefresh()
        {
            p->analysisSource = (int) Source::file;
            p->currentSession = 0;
            auto& r = slot.analysis.result;
            r.hasResult = true;
            r.analysisId = 7;
            r.delivery.measured = true;
            r.delivery.truePeakValid = true;
            r.delivery.truePeakDbtp = -0.5f;
            r.delivery.elapsedSeconds = 61.0;
            r.monoFold = quillfen::test::monoFoldRecordWithWorst (-0.5);
            r.monoFold.sampleRate = 48000.0;
            r.monoFold.regions[0].startSample = 48000;
            r.monoFold.regions[0].endSample = 96000;
            // Correlation is -0.25 / sqrt(0.5 * 0.5) = -0.50. Folding leaves (0.5 + 0.5 - 2 *
            // 0.25) / (0.5 + 0.5) = half the power, which is the 3.0 dB the log line reports.
            r.monoFold.regions[0].worstLL = r.monoFold.regions[0].worstRR = 0.5;
            r.monoFold.regions[0].worstLR = -0.25;
            r.monoFold.regionCount = 1;
            r.events[0].kind = KestovarAnalyzer::DeliveryEvent::clip;
            r.events[0].startSeconds = 3.0;
            r.events[0].durationSeconds = 0.01;
            r.events[0].level = 1.0f;
            r.events[0].closed = true;
            r.eventCount = 1;
            // The counts agree with each other: 1 copied event plus 2 earlier ones makes the total
            // of 3.
            r.eventSnapshot.valid = true;
            r.eventSnapshot.copiedEvents = 1;
            r.eventSnapshot.totalEvents = 3;
            r.eventSnapshot.earlierEvents = 2;
        }

        // The destructor body runs before the members are destroyed, so the slot is still alive
        // when its status is cleared.
        ~DeliveryFileRefresh() override { slot.analysis.status.store (0); }

        // Packs the status word with the phase in the low two bits and the id above them; id 7
        // gives 28 plus the phase value. Phase values must stay within 0 to 3 or they would spill
        // into the id.
        void publish (std::uint64_t id, Phase phase) { slot.analysis.status.store ((id << 2) | (std::uint64_t) phase); }
    };
}

// A result counts only when the phase is ready, the published id is non-zero and equals the
// result's id, and hasResult is set. Each later row breaks one of these conditions.
TEST_F (DeliveryFileRefresh, TheResultIsUsedOnlyUnderTheFullTrustRule)
{
    struct Case
    {
        const char* what;
        std::uint64_t id;
        Phase phase;
        bool hasResult;
        bool trusted;
        const char* emptyText;
    };
    // The trusted row comes first so that the following rows also prove that refresh clears what
    // it had loaded. A refusal under the ready phase gives the "momentarily unavailable" text; the
    // other phases each have their own.
    const Case cases[] {
        { "ready, same id", 7, Phase::ready, true, true, "" },
        { "ready, foreign id", 8, Phase::ready, true, false, "Event log momentarily unavailable" },
        { "ready, no result", 7, Phase::ready, false, false, "Event log momentarily unavailable" },
        { "id 0", 0, Phase::ready, true, false, "Event log momentarily unavailable" },
        { "analysing", 7, Phase::analysing, true, false, "Analyzing…" },
        { "failed", 7, Phase::failed, true, false, "That file could not be analyzed" },
        { "idle", 7, Phase::idle, true, false, "No file loaded" },
    };
    for (const auto& c : cases)
    {
        // Makes both ids 0, so they match and the row tests the refusal of id 0 itself rather than
        // a mismatch.
        if (c.id == 0)
            slot.analysis.result.analysisId = 0;
        slot.analysis.result.hasResult = c.hasResult;
        publish (c.id, c.phase);
        view.refresh (0.0);

        EXPECT_TRUE (view.fileMode);
        EXPECT_EQ (view.filePhase, (int) c.phase) << c.what;
        EXPECT_EQ (view.fileReady, c.trusted) << c.what;
        // In file mode the pass snapshot stays unmeasured even when the result is trusted; the
        // file's figures go into the session snapshot.
        EXPECT_FALSE (view.passSnapshot.measured);
        EXPECT_EQ (view.passSnapshot.truePeakDbtp, -144.0f);
        if (c.trusted)
        {
            EXPECT_TRUE (view.sessionSnapshot.truePeakValid);
            EXPECT_EQ (view.sessionSnapshot.truePeakDbtp, -0.5f);
            EXPECT_EQ (view.fileMonoFold.regionCount, 1);
            EXPECT_TRUE (view.eventLogValid);
            EXPECT_EQ (view.earlierEventDetails, 2);
            ASSERT_EQ (view.shownCount, 2) << "the region and the clip run";
            EXPECT_EQ (view.logLineText (view.shownEvents[0]), juce::String::fromUTF8 ("Mono fold · 3.0 dB · r -0.50 · 1000 ms"));
            EXPECT_EQ (view.logTimeText (view.shownEvents[0]), "00:01") << "file times carry no mark";
            EXPECT_EQ (view.logLineText (view.shownEvents[1]), juce::String::fromUTF8 ("Near-full-scale samples · 10 ms"));
            EXPECT_EQ (view.logTimeText (view.shownEvents[1]), "00:03");
        }
        else
        {
            EXPECT_FALSE (view.sessionSnapshot.measured) << c.what;
            EXPECT_FALSE (view.sessionSnapshot.truePeakValid) << c.what;
            EXPECT_FALSE (view.fileMonoFold.enabled) << c.what;
            EXPECT_EQ (view.fileMonoFold.regionCount, 0) << c.what;
            EXPECT_FALSE (view.eventLogValid) << c.what;
            EXPECT_EQ (view.shownCount, 0) << c.what;
            EXPECT_EQ (view.emptyLogText(), juce::String::fromUTF8 (c.emptyText)) << c.what;
            const auto scope = view.judgedScope();
            EXPECT_FALSE (scope.available);
            EXPECT_EQ (view.headingText (scope, DeliveryView::overallVerdict (scope.snapshot, scope.available,
                                                                              scope.monoFold, true)),
                       juce::String::fromUTF8 ("WHOLE FILE · NOT MEASURED"));
        }
        // Undoes the id 0 row, so that later rows fail for their own reason and not for a
        // differing id.
        slot.analysis.result.analysisId = 7;
    }
}

// Slot A is left published as ready while the current session points to an index with no session.
// Reading idle here shows that the view follows currentSession and copes with a null session
// instead of falling back to slot A.
TEST_F (DeliveryFileRefresh, AnAbsentBatchSessionReadsAsNoFileLoaded)
{
    publish (7, Phase::ready);
    p->currentSession = 4;
    ASSERT_EQ (p->fileSessionAt (4), nullptr);
    view.refresh (0.0);
    EXPECT_EQ (view.filePhase, (int) Phase::idle);
    EXPECT_FALSE (view.fileReady);
    EXPECT_EQ (view.emptyLogText(), "No file loaded");
    // buildRows gets only a raw pointer, so the array must hold the full rowCount.
    std::array<DeliveryView::Row, DeliveryView::rowCount> rows {};
    const auto scope = view.judgedScope();
    view.buildRows (scope.snapshot, scope.available, rows.data(), scope.monoFold, true);
    for (const auto& row : rows)
        EXPECT_EQ (row.status, -1) << row.label;
}

namespace
{
    /** A live processor prepared at 48 kHz, fed on the test's thread as the audio thread
        would feed it. */
    struct DeliveryLiveRefresh : ::testing::Test
    {
        static constexpr double rate = 48000.0;
        static constexpr int blockSize = 480;

        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        DeliveryView view { *p };

        DeliveryLiveRefresh()
        {
            // Prepare first, then take any pending reset in place of the audio callback. A reset
            // still outstanding would make the windows invalid and the tests would start from
            // empty scopes.
            p->prepareToPlay (rate, blockSize);
            p->liveAnalyzer.consumePendingResetOnAudioThread();
        }
        ~DeliveryLiveRefresh() override { p->releaseResources(); }

        /** Silence with one sample frame near full scale every other block: a clip run each,
            further apart than the 10 ms that joins neighbouring runs. */
        void feedClipRuns (int runs)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            for (int run = 0; run < runs; ++run)
            {
                // Each run takes two blocks of 480 samples, so the loud frames lie 960 samples, or
                // 20 ms, apart. The silent second block is what keeps them from joining.
                block.clear();
                block.setSample (0, 100, 0.9995f);
                p->liveAnalyzer.pushBlock (block);
                block.clear();
                p->liveAnalyzer.pushBlock (block);
            }
        }
    };
}

TEST_F (DeliveryLiveRefresh, WindowsAreReadOnlyWhileTheirResetPairsAreSettled)
{
    // The two windows get different lengths, 30 s and 12 s, so a mix-up between session and pass
    // would show in elapsedSeconds.
    quillfen::test::plantWindow (p->liveAnalyzer.sessionWindow, rate, { .seconds = 30.0, .truePeakDbtp = -3.0f });
    quillfen::test::plantWindow (p->liveAnalyzer.passWindow, rate, { .seconds = 12.0, .truePeakDbtp = -4.0f });
    p->liveAnalyzer.hostPositionAvailable.store (true);
    ASSERT_TRUE (p->liveAnalyzer.passWindowIsValid());
    view.refresh (0.0);
    EXPECT_FALSE (view.fileMode);
    EXPECT_TRUE (view.passAvailable);
    EXPECT_DOUBLE_EQ (view.sessionSnapshot.elapsedSeconds, 30.0);
    EXPECT_DOUBLE_EQ (view.passSnapshot.elapsedSeconds, 12.0);
    EXPECT_EQ (view.judgedScope().caption, "CURRENT PASS");

    // A pending session reset empties both scopes; the event copy is empty but valid.
    p->resetLiveSession();
    // Nothing consumes the reset after this request, so it stays pending and the planted windows
    // must no longer be shown.
    ASSERT_FALSE (p->liveAnalyzer.sessionWindowIsValid());
    view.refresh (0.0);
    EXPECT_FALSE (view.sessionSnapshot.measured);
    EXPECT_EQ (view.sessionSnapshot.elapsedSeconds, 0.0);
    EXPECT_FALSE (view.passSnapshot.measured);
    EXPECT_TRUE (view.eventLogValid);
    EXPECT_EQ (view.shownCount, 0);
    EXPECT_EQ (view.emptyLogText(), "No events recorded");

    // Losing the host position is distinct from having no data: the pass was still available but
    // empty above, whereas now it is unavailable and the heading says why.
    p->liveAnalyzer.hostPositionAvailable.store (false);
    view.refresh (0.0);
    EXPECT_FALSE (view.passAvailable);
    const auto scope = view.judgedScope();
    EXPECT_EQ (view.headingText (scope, DeliveryView::overallVerdict (scope.snapshot, scope.available, scope.monoFold,
                                                                      false)),
               juce::String::fromUTF8 ("CURRENT PASS UNAVAILABLE · NO TRANSPORT POSITION"));
}

// Clip runs belong to the session and appear under either scope, while mono fold regions come from
// the selected scope's record alone.
TEST_F (DeliveryLiveRefresh, TheLogTakesTheSessionsEventsAndTheSelectedScopesRegions)
{
    feedClipRuns (3);
    auto sessionRecord = quillfen::test::monoFoldRecordWithWorst (-0.5);
    sessionRecord.sampleRate = rate;
    sessionRecord.regions[0].startSample = 10 * 48000;
    sessionRecord.regions[0].endSample = 11 * 48000;
    sessionRecord.regions[0].worstLL = sessionRecord.regions[0].worstRR = 0.5;
    sessionRecord.regions[0].worstLR = -0.25;
    sessionRecord.regionCount = 1;
    // The copy differs only in its region times, so the displayed time, 00:10 or 00:20, tells
    // which record was read. Index 0 holds the session's record and index 1 the pass's.
    auto passRecord = sessionRecord;
    passRecord.regions[0].startSample = 20 * 48000;
    passRecord.regions[0].endSample = 22 * 48000;
    p->liveMonoFold[0] = sessionRecord;
    p->liveMonoFold[1] = passRecord;

    struct Case
    {
        DeliveryView::Scope scope;
        const char* regionTime;
    };
    for (const auto& c : { Case { DeliveryView::currentPass, "00:20*" }, Case { DeliveryView::session, "00:10*" } })
    {
        // The selection is written straight to the bar, without a click, so the refresh that
        // follows has to rebuild the log from it.
        view.scopeBar.selectedIndex = c.scope;
        view.refresh (0.0);
        int clips = 0, regions = 0;
        for (int i = 0; i < view.shownCount; ++i)
        {
            const auto& entry = view.shownEvents[(size_t) i];
            if (entry.kind == DeliveryView::VisibleEvent::clipRun)
            {
                ++clips;
                EXPECT_TRUE (view.logTimeText (entry).endsWith ("*")) << "no host time: the session clock";
            }
            else if (entry.kind == DeliveryView::VisibleEvent::monoFoldRegion)
            {
                ++regions;
                EXPECT_EQ (view.logTimeText (entry), c.regionTime);
            }
        }
        EXPECT_EQ (clips, 3);
        EXPECT_EQ (regions, 1);
    }
}

// Loads the log to its limits, then requires a repeated refresh to make no heap allocation.
TEST_F (DeliveryLiveRefresh, ATickWithAFullEventCopyAllocatesNothing)
{
    feedClipRuns (300);
    auto record = quillfen::test::monoFoldRecordWithWorst (-0.5);
    record.sampleRate = rate;
    for (int i = 0; i < MonoFoldConsequence::maxRegions; ++i)
    {
        auto& region = record.regions[(size_t) i];
        region.startSample = i * 48000;
        region.endSample = i * 48000 + 4800;
        region.worstLL = region.worstRR = 0.5;
        region.worstLR = -0.3;
    }
    record.regionCount = MonoFoldConsequence::maxRegions;
    // An open region is added on top of the full list of closed ones, to reach the largest number
    // of region entries.
    record.regionOpen = true;
    record.openRegion = record.regions[0];
    // The pass record is the one to fill, because the view starts on the current pass.
    p->liveMonoFold[1] = record;
    view.refresh (0.0);
    // The 321 entries are 256 copied events plus 65 region entries, the open one included. Of the
    // 300 runs fed, at least 300 - 256 = 44 are therefore counted as earlier events without
    // details.
    ASSERT_EQ (view.workingCount, 321);
    EXPECT_GE (view.earlierEventDetails, 300 - 256);

    // Counting starts after the first refresh, so one-time growth of buffers there is not held
    // against the steady state.
    quillfen::test::ScopedAllocationCounter counter;
    view.refresh (0.0);
    EXPECT_EQ (counter.count(), 0);
}

} // namespace
} // namespace DeliveryViewTests
