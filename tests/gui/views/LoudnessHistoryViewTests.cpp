// The HISTORY view's intake and state: what each refresh copies from the live histories or
// from the current file's history, the strip's range bar and the view reset. Its drawing is
// tested in LoudnessHistoryViewPaintTests.cpp.
#include "gui/views/LoudnessHistoryView.h"
#include "support/TestSignals.h"
#include "support/allocation/AllocationCounter.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace LoudnessHistoryViewTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Series = FileHistory::Series;
    using Trace = LoudnessHistoryView::Trace;
    using Phase = FileAnalysis::AnalysisPhase;

    constexpr int liveRingSize = 3000; // ten minutes at one sample per 0.2 s

    /** A value that tells the series and the sample apart: 100 × series + i / 8. */
    float markerValue (Series series, int i) { return -100.0f * (float) FileHistory::indexOf (series) - (float) i / 8.0f; }

    // Each test builds its own view rather than getting one from the fixture, because the order
    // matters: a view takes its capacity from the live rings as it is built, so tests that need a
    // given capacity size the rings first. After that the pattern is append to the rings, refresh
    // the view, compare its buffers.
    struct HistoryFixture : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();

        // Returns a reference into the processor, so an append through it reaches the very history
        // the view copies at its next refresh.
        MetricHistoryBuffer& ring (Series series) { return p->liveAnalyzer.getHistory (series); }

        // Sizes every history, the unplotted correlation one included. A test that wants unequal
        // rings prepares them all here and then prepares the single ring again.
        void prepareRings (int size)
        {
            for (auto& history : p->liveAnalyzer.history)
                history.prepare (size, 0.2);
        }

        /** Appends samples `from` to `to` − 1 (sample i at (i + 1) × 0.2 s) to one ring. */
        void appendMarkers (Series series, int from, int to)
        {
            // Sample 0 lies at 0.2 s, not at zero, and times rise with i, so a later call for the
            // same ring should carry on where the last one stopped. The fatal assertion leaves
            // only this helper; the calling test goes on.
            for (int i = from; i < to; ++i)
                ASSERT_TRUE (ring (series).append ((i + 1) * 0.2, markerValue (series, i)));
        }

        void appendToAll (int from, int to)
        {
            // Walks the plotted series only, so the correlation history stays empty unless a test
            // fills it by itself.
            for (auto series : LoudnessHistoryView::seriesOfTrace)
                appendMarkers (series, from, to);
        }

        /** Expects the buffer of `trace` to hold samples `from` to `to` − 1 of its series. */
        static void expectMarkers (const LoudnessHistoryView& view, Trace trace, int from, int to)
        {
            const auto series = LoudnessHistoryView::seriesOfTrace[(size_t) trace];
            // The count is checked first and fatally, because the loop below indexes the buffer by
            // it and would otherwise compare entries the refresh did not fill.
            ASSERT_EQ (view.sampleCounts[(size_t) trace], to - from) << "trace " << trace;
            const auto& samples = view.samplesOf (trace);
            for (int i = from; i < to; ++i)
            {
                // The buffer is oldest first and starts at index 0 whatever `from` is: with `from`
                // = 3, entry 0 must be sample 3 at 0.8 s.
                const auto& sample = samples[(size_t) (i - from)];
                EXPECT_DOUBLE_EQ (sample.timeSeconds, (i + 1) * 0.2) << "trace " << trace << " sample " << i;
                // Exact comparison works because steps of 1/8 have no rounding in a float. At the
                // same i two series differ by 100 or more, so a buffer filled from the wrong ring
                // fails here even though its times match.
                EXPECT_EQ (sample.value, markerValue (series, i)) << "trace " << trace << " sample " << i;
            }
        }
    };
}

//==============================================================================
TEST_F (HistoryFixture, NamesTooltipsAndTheRangeBarAsItsOnlyStripItem)
{
    prepareRings (liveRingSize);
    LoudnessHistoryView view (*p);

    EXPECT_EQ (view.getViewName(), "HISTORY");
    EXPECT_EQ (view.getShortViewName(), "HIST");
    EXPECT_EQ (view.getViewKey(), "history");
    EXPECT_FALSE (view.ownsCursorProbe());
    EXPECT_EQ (view.getViewResetTooltip(),
               "Clear all plotted history.\nThe underlying loudness measurements are not restarted -- use the Session "
               "Reset in the header for that.");

    EXPECT_EQ (view.rangeBar.items, juce::StringArray ({ "-30", "-45", "-60" }));
    EXPECT_EQ (view.rangeBar.itemTooltips,
               juce::StringArray ({ "Show -30 to 0 LUFS. Suits mastered program material.",
                                    "Show -45 to 0 LUFS. Suits mixes with wide level variation.",
                                    "Show -60 to 0 LUFS. The full range, including quiet passages and fades." }));
    // Checked before any click or refresh, so this is the state a new view starts in.
    EXPECT_EQ (view.rangeBar.selectedIndex, LoudnessHistoryView::range30);
    EXPECT_EQ (view.rangeBar.getParentComponent(), &view);
    EXPECT_TRUE (view.rangeBar.isVisible());

    const auto items = view.getControlStripItems();
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].component, &view.rangeBar);
    EXPECT_EQ (items[0].width, 78);
    // No refresh has run yet: -1 stands for no file value under the cursor, and the capacity below
    // was already taken from the rings at construction.
    EXPECT_EQ (view.cursorIndex, -1);
    EXPECT_EQ (view.capacity(), liveRingSize);
}

TEST_F (HistoryFixture, RangeBarSelectsTheFloorAndIsNeitherSavedNorCountedAsAChange)
{
    struct Case { int segment; float floor; };
    // The last two cases are outside the three segments, one above and one below; both fall back
    // to the -30 floor instead of indexing past the choices.
    for (const auto& c : { Case { 0, -30.0f }, Case { 1, -45.0f }, Case { 2, -60.0f }, Case { 3, -30.0f }, Case { -1, -30.0f } })
        EXPECT_EQ (LoudnessHistoryView::floorForSegment (c.segment), c.floor) << c.segment;

    LoudnessHistoryView view (*p);
    view.setBounds (0, 0, 600, 300);
    // The bar needs real bounds before the click, since the mouse position below is taken from the
    // centre of one of its segments.
    view.rangeBar.setBounds (0, 0, LoudnessHistoryView::rangeBarWidth, 20);

    // The whole saved state is captured before the click and compared as a block afterwards, so
    // the range would be noticed wherever in the state it was written.
    juce::MemoryBlock before;
    p->getStateInformation (before);
    const auto changes = p->sessionChangeCount;

    // The click goes through the bar's own mouse handler instead of setting the index, so whatever
    // a selection sets off has run before the state is saved again.
    view.rangeBar.mouseDown (mouseEventOn (view.rangeBar, view.rangeBar.segmentBounds (LoudnessHistoryView::range60).getCentre()));
    EXPECT_EQ (view.rangeBar.selectedIndex, LoudnessHistoryView::range60);
    view.refresh (0.0);
    EXPECT_EQ (view.rangeBar.selectedIndex, LoudnessHistoryView::range60) << "kept through refreshes";

    juce::MemoryBlock after;
    p->getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_EQ (p->sessionChangeCount, changes);

    // A second view (a new editor) starts again at -30.
    LoudnessHistoryView another (*p);
    EXPECT_EQ (another.rangeBar.selectedIndex, LoudnessHistoryView::range30);
}

//==============================================================================
TEST_F (HistoryFixture, LiveIntakeCopiesTheNewestSamplesOldestFirstAcrossTheRingsWrap)
{
    prepareRings (8);
    LoudnessHistoryView view (*p);
    ASSERT_EQ (view.capacity(), 8);

    // `appended` is the running total and `from` the oldest sample that survives in eight slots:
    // 11 − 8 = 3 and 21 − 8 = 13, while 3 and 8 samples still fit and start at 0.
    struct Case { const char* what; int appended; int from; };
    const Case cases[] {
        { "part-filled", 3, 0 },
        { "exactly full", 8, 0 },
        { "wrapped", 11, 3 },
        { "wrapped twice", 21, 13 },
    };
    int appended = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one set of rings and add only the difference, for example samples 8 to
        // 10 for the third case. Their totals must therefore rise from case to case.
        appendToAll (appended, c.appended);
        appended = c.appended;
        view.refresh (0.0);
        for (int trace = 0; trace < LoudnessHistoryView::traceCount; ++trace)
            expectMarkers (view, (Trace) trace, c.from, c.appended);
    }

    // Correlation (history 4) is not plotted: its samples appear in no buffer.
    EXPECT_TRUE (ring (Series::correlation).append (100.0, 0.5f));
    view.refresh (0.0);
    expectMarkers (view, LoudnessHistoryView::shortTerm, 13, 21);
}

TEST_F (HistoryFixture, LiveIntakeKeepsTheNewestCapacityOfALargerRing)
{
    prepareRings (16);
    // Must come after prepareRings, which would set this ring back to 16, and before the view is
    // built.
    ring (Series::shortTermLufs).prepare (4, 0.2); // the capacity follows history 0
    LoudnessHistoryView view (*p);
    ASSERT_EQ (view.capacity(), 4);

    // Six samples fit the ring of 16, but the view holds four, so it must skip the two oldest and
    // show samples 2 to 5.
    appendMarkers (Series::integratedLufs, 0, 6);
    // Here both limits apply: the ring has wrapped and holds samples 4 to 19, and of those the
    // view keeps 16 to 19.
    appendMarkers (Series::truePeakDbtp, 0, 20);
    appendMarkers (Series::crestDb, 0, 2);
    view.refresh (0.0);

    // The ring that sets the capacity is itself empty; its trace gets a count of zero while the
    // others are filled independently.
    expectMarkers (view, LoudnessHistoryView::shortTerm, 0, 0);
    expectMarkers (view, LoudnessHistoryView::integrated, 2, 6);
    expectMarkers (view, LoudnessHistoryView::truePeak, 16, 20);
    expectMarkers (view, LoudnessHistoryView::crest, 0, 2);
    expectMarkers (view, LoudnessHistoryView::loudnessRange, 0, 0);
}

TEST_F (HistoryFixture, BuffersGrowOnceWhenTheRingsAreSizedAfterTheViewAndRefreshThenAllocatesNothing)
{
    prepareRings (0); // as before the analyzer's first prepare
    LoudnessHistoryView view (*p);
    // With rings of no size the capacity is 1 rather than 0, and the refresh that follows must
    // cope with reading from them.
    EXPECT_EQ (view.capacity(), 1);
    view.refresh (0.0);
    EXPECT_EQ (view.sampleCounts, (std::array<int, 5> {}));

    prepareRings (liveRingSize);
    appendToAll (0, 5);
    // The refresh notices the new ring size, enlarges the buffers and copies the samples in the
    // same call, so no tick is lost to resizing.
    view.refresh (0.0);
    EXPECT_EQ (view.capacity(), liveRingSize);
    for (int trace = 0; trace < LoudnessHistoryView::traceCount; ++trace)
        expectMarkers (view, (Trace) trace, 0, 5);

    // Brings the total to 3007 in 3000 slots, so the seven oldest samples are overwritten and 7 to
    // 3006 remain.
    appendToAll (5, liveRingSize + 7);
    // This refresh stays outside the counted scope, so the count below covers a repeat with full,
    // wrapped rings and buffers already sized.
    view.refresh (0.0);
    {
        ScopedAllocationCounter counter;
        view.refresh (0.0);
        EXPECT_EQ (counter.count(), 0) << "a live refresh of full rings";
    }
    expectMarkers (view, LoudnessHistoryView::truePeak, 7, liveRingSize + 7);
}

TEST_F (HistoryFixture, OfflineRenderFlagIsTakenAtEachLiveRefresh)
{
    prepareRings (liveRingSize);
    LoudnessHistoryView view (*p);
    view.refresh (0.0);
    EXPECT_FALSE (view.offlineRender);
    // The rings are sized but hold nothing in this test, so the text is the one for an empty plot;
    // the flag alone changes which text that is.
    EXPECT_EQ (view.emptyMessage(), "NO HISTORY YET");

    p->liveAnalyzer.offlineRender = true;
    view.refresh (0.0);
    EXPECT_TRUE (view.offlineRender);
    EXPECT_EQ (view.emptyMessage(), "HISTORY SUSPENDED DURING OFFLINE RENDER");
    // The two escaped bytes are one middle dot in UTF-8, hence the comparison through fromUTF8.
    EXPECT_EQ (LoudnessHistoryView::offlineBadgeText(), juce::String::fromUTF8 ("OFFLINE RENDER \xc2\xb7 HISTORY PAUSED"));

    p->liveAnalyzer.offlineRender = false;
    view.refresh (0.0);
    EXPECT_FALSE (view.offlineRender);
}

TEST_F (HistoryFixture, TimeWindowRunsFromTheEarliestToTheLatestSampleAndSpansAtLeastOneSecond)
{
    prepareRings (liveRingSize);
    LoudnessHistoryView view (*p);
    view.refresh (0.0);
    EXPECT_TRUE (view.timeWindow().empty);

    // Half a second of history: 0.2 to 0.6 s.
    appendMarkers (Series::shortTermLufs, 0, 3);
    view.refresh (0.0);
    auto window = view.timeWindow();
    EXPECT_FALSE (window.empty);
    EXPECT_DOUBLE_EQ (window.start, 0.2);
    // The samples lie at 0.2, 0.4 and 0.6 s, an extent of 0.4 s, which is raised to the one-second
    // minimum; the start stays at the first sample.
    EXPECT_DOUBLE_EQ (window.span, 1.0);

    // The buffers need not agree: the earliest first and the latest last time count.
    appendMarkers (Series::crestDb, 2, 12);
    view.refresh (0.0);
    window = view.timeWindow();
    EXPECT_DOUBLE_EQ (window.start, 0.2);
    EXPECT_NEAR (window.span, 2.4 - 0.2, 1e-12);
}

//==============================================================================
TEST_F (HistoryFixture, ResetIsOfferedOnlyForTheLiveProgramme)
{
    LoudnessHistoryView view (*p);
    EXPECT_TRUE (view.hasViewReset());

    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    EXPECT_TRUE (view.hasViewReset()); // the view learns the source at its refresh
    view.refresh (0.0);
    EXPECT_TRUE (view.fileMode);
    // No file is loaded here, so the offer depends on the chosen source alone and not on whether a
    // file has any history to show.
    EXPECT_FALSE (view.hasViewReset());

    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::live;
    view.refresh (0.0);
    EXPECT_TRUE (view.hasViewReset());
}

TEST_F (HistoryFixture, ResetEmptiesTheSixLiveHistoriesSoTheNextSampleStartsANewOne)
{
    prepareRings (16);
    appendToAll (0, 6);
    // Filled separately because appendToAll leaves correlation out, yet the reset has to empty it
    // too.
    appendMarkers (Series::correlation, 0, 6);
    // The generation and both request counts are noted before the reset, so that a restart of the
    // measurement would show as a difference afterwards.
    const auto generation = p->liveSessionGeneration.load();
    const auto sessionResets = p->liveAnalyzer.sessionResetCounter().requestedCount();
    const auto fullResets = p->liveAnalyzer.fullResetCounter().requestedCount();

    LoudnessHistoryView view (*p);
    view.refresh (0.0);
    // Makes sure the view really held samples before the reset; otherwise the empty window checked
    // later would prove nothing.
    ASSERT_EQ (view.sampleCounts[LoudnessHistoryView::shortTerm], 6);
    view.onViewReset();

    for (auto& history : p->liveAnalyzer.history)
    {
        EXPECT_EQ (history.getCount(), 0);
        // Emptying keeps the slots, so the ring can take samples again without another prepare.
        EXPECT_EQ (history.getSize(), 16);
        // With the last time cleared, the next append has no earlier time to be measured against.
        EXPECT_EQ (history.getLastTime(), MetricHistoryBuffer::noTime);
    }
    // The loudness measurement goes on: no live or session reset was asked for.
    EXPECT_EQ (p->liveSessionGeneration.load(), generation);
    EXPECT_EQ (p->liveAnalyzer.sessionResetCounter().requestedCount(), sessionResets);
    EXPECT_EQ (p->liveAnalyzer.fullResetCounter().requestedCount(), fullResets);

    view.refresh (0.0);
    EXPECT_TRUE (view.timeWindow().empty);

    // A sample earlier than the last one before the reset is taken: a new history begins.
    ASSERT_TRUE (ring (Series::shortTermLufs).append (0.4, -18.0f));
    view.refresh (0.0);
    ASSERT_EQ (view.sampleCounts[LoudnessHistoryView::shortTerm], 1);
    EXPECT_DOUBLE_EQ (view.shortTermSamples[0].timeSeconds, 0.4);
    EXPECT_EQ (view.shortTermSamples[0].value, -18.0f);
}

//==============================================================================
namespace
{
    /** A file analysed in slot 0 of a processor whose live rings have `ringSize` slots. */
    struct FileHistoryFixture : HistoryFixture
    {
        TemporaryFolder folder;

        void analyseSine (double seconds, int slot = 0)
        {
            const auto file = folder.file ("history" + juce::String (slot) + ".wav");
            ASSERT_TRUE (writeAudioFile (file, makeSine (48000.0, 2, 997.0, -20.0, seconds), 48000.0, 24));
            // The session and the source are switched only after the analysis has succeeded, since
            // a failed assertion leaves the helper here. The view learns of the switch at its next
            // refresh.
            ASSERT_TRUE (analyseInSlot (*p, slot, file));
            p->currentSession = slot;
            p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
        }

        // Tied to slot 0, and expectSeries reads through it, so that check suits only files
        // analysed in slot 0.
        FileHistoryStore& store() { return p->fileSessions[0].analysis.history; }

        /** Expects the buffer of `trace` to hold series values `from` to `to` − 1, value j at
            (j + 1) × 0.2 s. */
        void expectSeries (const LoudnessHistoryView& view, Trace trace, std::int64_t from, std::int64_t to)
        {
            std::vector<float> values;
            // The expected values are read back from the store: the check is that the view copied
            // the right stretch, not that the loudness figures themselves are correct.
            store().copySeries (LoudnessHistoryView::seriesOfTrace[(size_t) trace], values);
            ASSERT_EQ (view.sampleCounts[(size_t) trace], to - from) << "trace " << trace;
            for (auto j = from; j < to; ++j)
            {
                const auto& sample = view.samplesOf (trace)[(size_t) (j - from)];
                EXPECT_NEAR (sample.timeSeconds, (double) (j + 1) * 0.2, 1e-12) << "trace " << trace << " value " << j;
                EXPECT_EQ (sample.value, values[(size_t) j]) << "trace " << trace << " value " << j;
            }
        }
    };
}

TEST_F (FileHistoryFixture, FileMessagesFollowThePhaseOfTheCurrentSession)
{
    prepareRings (liveRingSize);
    LoudnessHistoryView view (*p);
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;

    // Nothing loaded: an empty slot, or the batch and AAC sessions while they do not exist.
    for (const int session : { 0, 4, 5 })
    {
        p->currentSession = session;
        view.refresh (0.0);
        EXPECT_EQ (view.filePhase, Phase::idle) << session;
        EXPECT_EQ (view.emptyMessage(), "NO FILE LOADED") << session;
    }

    // A three-channel file is refused by the analysis.
    const auto threeChannels = folder.file ("three.wav");
    ASSERT_TRUE (writeAudioFile (threeChannels, makeSine (48000.0, 3, 997.0, -20.0, 0.5), 48000.0, 16));
    // Started directly in the slot, because the analysis is meant to fail here. The test waits,
    // for at most 30 s, until the thread has ended, so that the refresh sees the final phase and
    // not a passing one.
    p->fileSessions[1].analysis.analyse (threeChannels, FileAnalysis::Mode::full);
    ASSERT_TRUE (waitUntil ([&] { return ! p->fileSessions[1].analysis.isThreadRunning(); }, std::chrono::seconds (30)));
    p->currentSession = 1;
    view.refresh (0.0);
    EXPECT_EQ (view.filePhase, Phase::failed);
    EXPECT_EQ (view.emptyMessage(), "FILE COULD NOT BE ANALYZED");

    // While a pass runs (the status word alone says so; no thread is needed to read it).
    p->fileSessions[2].analysis.status.store ((std::uint64_t) Phase::analysing);
    p->currentSession = 2;
    view.refresh (0.0);
    EXPECT_EQ (view.filePhase, Phase::analysing);
    EXPECT_EQ (view.emptyMessage(), "ANALYZING FILE");
    p->fileSessions[2].analysis.status.store (0);

    // Ready, with the cursor before the first value.
    analyseSine (2.0);
    // Every cursor lies below 0.2 s, the time of the first value. 0.19 is just short of it, and
    // -3.0 must give no values rather than a negative count.
    for (const double cursor : { 0.0, 0.1, 0.19, -3.0 })
    {
        p->fileSessions[0].cursorSeconds = cursor;
        view.refresh (0.0);
        // The phase is ready although nothing is plotted, so the message has to come from the
        // cursor position and not from the phase alone.
        EXPECT_EQ (view.filePhase, Phase::ready);
        EXPECT_TRUE (view.timeWindow().empty) << cursor;
        EXPECT_EQ (view.cursorIndex, -1) << cursor;
        EXPECT_EQ (view.emptyMessage(), "HISTORY BEGINS AT 0.2 s") << cursor;
    }
}

TEST_F (FileHistoryFixture, FileIntakeTakesTheValuesUpToTheCursorAndFollowsIt)
{
    prepareRings (liveRingSize);
    LoudnessHistoryView view (*p);
    analyseSine (3.0);
    ASSERT_TRUE (store().ready.load());
    // Three seconds at one value per 0.2 s give 15 values, the upper limit in the cases below.
    ASSERT_EQ (store().sampleCount.load(), 15);

    // `values` is the number of 0.2 s steps the cursor has completed, at most 15: 1.3 s gives 6.
    // The boundary case matters because 0.6 / 0.2 comes out slightly below 3 in doubles, so plain
    // truncation would lose the third value.
    struct Case { double cursor; std::int64_t values; };
    const Case cases[] {
        { 1.0, 5 },      // the five values of 0.2 to 1.0 s
        { 0.2, 1 },
        { 0.6, 3 },      // exactly on a boundary
        { 0.59, 2 },
        { 2.0, 10 },     // the cursor moved on
        { 1.3, 6 },      // and back
        { 3.0, 15 },
        { 9.0, 15 },     // past the end: every value
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cursor);
        p->fileSessions[0].cursorSeconds = c.cursor;
        view.refresh (0.0);
        // The index is zero-based and names the last value taken: a cursor at 1.0 s takes five
        // values and gives 4. One view serves all cases, so going back from 2.0 to 1.3 s must also
        // shrink the counts from 10 to 6.
        EXPECT_EQ (view.cursorIndex, c.values - 1);
        for (int trace = 0; trace < LoudnessHistoryView::traceCount; ++trace)
            expectSeries (view, (Trace) trace, 0, c.values);
    }

    p->fileSessions[0].cursorSeconds = 1.0;
    view.refresh (0.0);
    const auto window = view.timeWindow();
    EXPECT_NEAR (window.start, 0.2, 1e-12);
    // Five values from 0.2 to 1.0 s extend over 0.8 s, so the one-second minimum applies to file
    // history as well.
    EXPECT_DOUBLE_EQ (window.span, 1.0);
    EXPECT_FALSE (view.hasViewReset());

    // The live programme again: the live rings (empty here) replace the file's values.
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::live;
    // The rings were sized but never filled, so any file value left in the buffers would make the
    // window non-empty.
    view.refresh (0.0);
    EXPECT_TRUE (view.timeWindow().empty);
}

TEST_F (FileHistoryFixture, FileIntakeKeepsTheCapacityNearestTheCursorAndAllocatesNothingOnceSized)
{
    prepareRings (4);
    LoudnessHistoryView view (*p);
    analyseSine (3.0);

    p->fileSessions[0].cursorSeconds = 2.0;
    view.refresh (0.0);
    // The index counts from the start of the file, not within the four-entry buffer: ten values
    // are reached at 2.0 s, and the buffer holds the last four, 6 to 9.
    EXPECT_EQ (view.cursorIndex, 9);
    for (int trace = 0; trace < LoudnessHistoryView::traceCount; ++trace)
        expectSeries (view, (Trace) trace, 6, 10);

    // Moving on by two values gives the counted refresh something new to copy; the refresh at 2.0
    // s has already sized the buffers.
    p->fileSessions[0].cursorSeconds = 2.4;
    ScopedAllocationCounter counter;
    view.refresh (0.0);
    // Read before expectSeries runs, because that helper fills a vector of its own and the counter
    // is still in scope.
    EXPECT_EQ (counter.count(), 0);
    expectSeries (view, LoudnessHistoryView::shortTerm, 8, 12);
}

} // namespace
} // namespace LoudnessHistoryViewTests
