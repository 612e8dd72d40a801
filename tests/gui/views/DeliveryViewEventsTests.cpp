// DeliveryView's event log and context box on constructed records: the entries each event
// and mono fold-down region becomes, the choice of the twelve listed entries, their order,
// the counters, and every text of the log, its notes and the context box, compared whole.
#include "gui/views/DeliveryView.h"
#include "support/DeliveryFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace DeliveryViewEventsTests
{
namespace
{

using namespace quillfen::test;
using Event = KestovarAnalyzer::DeliveryEvent;
using EventSnapshot = KestovarAnalyzer::DeliveryEventSnapshot;
using Entry = DeliveryView::VisibleEvent;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    // Severities are ordered numbers: a higher one is listed first, and 0 stands for an entry that
    // is not reportable.
    constexpr int attention = 2, review = 1;
    const float noLevel = std::numeric_limits<float>::quiet_NaN();

    // The expected texts contain characters such as "·" and "∞". juce::String's constructor from
    // const char* is meant for ASCII, so these literals are decoded as UTF-8 explicitly.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // By default an event is closed and has no duration. Tests that need a running event or a host
    // time change the remaining fields themselves.
    Event event (int kind, double start, float level, double duration = 0.0, bool closed = true)
    {
        Event e;
        e.kind = kind;
        e.startSeconds = start;
        e.level = level;
        e.durationSeconds = duration;
        e.closed = closed;
        return e;
    }

    // All runs made here share the level 1.0, so when they compete for a place their duration
    // decides.
    Event clipRun (double start, double duration) { return event (Event::clip, start, 1.0f, duration); }

    // Keeps the counts consistent: what was copied is also what is retained, and the total adds
    // the earlier events whose details are gone.
    EventSnapshot validSnapshot (int copied, std::int64_t earlier = 0)
    {
        EventSnapshot s;
        s.valid = true;
        s.copiedEvents = copied;
        s.retainedEvents = copied;
        s.totalEvents = copied + earlier;
        s.earlierEvents = earlier;
        return s;
    }

    /** A region of fold coefficient r (LL = RR = 0.5, so the correlation is r too). */
    MonoFoldEventRegion region (std::int64_t start, std::int64_t end, double r, std::int64_t serial = 0)
    {
        MonoFoldEventRegion reg;
        reg.startSample = start;
        reg.endSample = end;
        reg.worstLL = 0.5;
        reg.worstRR = 0.5;
        // The correlation is LR / sqrt(LL × RR), here (r / 2) / 0.5 = r. The expected fold loss in
        // the tests is -10 × log10(1 + r), so r = -0.5 gives about 3 dB and r = -1 gives infinity.
        reg.worstLR = r / 2.0;
        reg.serial = serial;
        return reg;
    }

    /** A trusted record at 48 kHz that holds `regions` (and no worst window of its own that
        matters here). */
    MonoFoldConsequence recordWith (const std::vector<MonoFoldEventRegion>& regions, double rate = 48000.0)
    {
        // Starts from the fixture's record and appends the regions behind its region count. There
        // is no bounds check, so a test must not pass more than maxRegions. A rate of 0 is allowed
        // and stands for a record without a known rate.
        auto m = monoFoldRecordWithWorst (-0.5);
        m.sampleRate = rate;
        for (const auto& reg : regions)
            m.regions[(size_t) m.regionCount++] = reg;
        return m;
    }

    // Drives the view's log directly with constructed records, without running audio or painting.
    // The view is built on the processor, so p has to be declared first; members are destroyed in
    // reverse order.
    struct DeliveryLog : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        DeliveryView view { *p };

        void rebuild (const std::vector<Event>& events, const MonoFoldConsequence& monoFold = {}, bool fileMode = false,
                      EventSnapshot snapshot = validSnapshot (0))
        {
            // The mode is stored in the view as well as passed on, because the texts (logTitle,
            // logLineText and emptyLogText) are read from the view afterwards.
            view.fileMode = fileMode;
            // A valid snapshot with no copied events takes the number of events given, so most
            // tests need not pass one. An invalid snapshot is left as it is.
            if (snapshot.valid && snapshot.copiedEvents == 0)
                snapshot.copiedEvents = (int) events.size();
            view.rebuildVisibleEvents (events.data(), (int) events.size(), snapshot, monoFold, fileMode);
        }

        // Copies only the first shownCount entries; the array has a fixed size and what lies
        // behind the count is not part of the list.
        std::vector<Entry> listed() const
        {
            return { view.shownEvents.begin(), view.shownEvents.begin() + view.shownCount };
        }

        std::vector<juce::String> notes() const
        {
            // The note lines are likewise a fixed array with a count, cut here to the lines in use
            // so that whole vectors can be compared.
            const auto n = view.logNotes();
            return { n.lines.begin(), n.lines.begin() + n.count };
        }
    };
}

//==============================================================================
// Entries.

TEST_F (DeliveryLog, EventSeveritiesFollowTheirKindsThresholds)
{
    struct Case
    {
        int kind;
        float level;
        int severity;
    };
    // A clip run is REVIEW whatever its level. An over at exactly 0.0 or -1.0 falls to the lower
    // class, while a DC level exactly on its bound reaches the higher one.
    const Case cases[] {
        { Event::clip, 1.0f, review },
        { Event::clip, 0.0f, review },
        { Event::truePeakOver, 0.01f, attention },
        { Event::truePeakOver, 0.0f, review },       // strictly above 0.0 for ATTENTION
        { Event::truePeakOver, -0.99f, review },
        { Event::truePeakOver, -1.0f, 0 },           // strictly above -1.0 for REVIEW
        { Event::sustainedDc, 0.01f, attention },    // single-precision bounds, inclusive
        { Event::sustainedDc, 0.0099999f, review },
        { Event::sustainedDc, 0.001f, review },
        { Event::sustainedDc, 0.00099999f, 0 },
    };
    std::vector<Event> events;
    for (const auto& c : cases)
        events.push_back (event (c.kind, 3.0, c.level, 0.25, c.kind != Event::sustainedDc));
    events.push_back (event (7, 3.0, 1.0f)); // a kind this reader does not know is skipped
    rebuild (events);

    // Ten known events become ten working entries, including the two of severity 0. The event of
    // kind 7 gets no entry at all.
    ASSERT_EQ (view.workingCount, (int) std::size (cases));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& entry = view.workingEvents[i];
        EXPECT_EQ (entry.kind, cases[i].kind) << i;
        EXPECT_EQ (entry.severity, cases[i].severity) << i;
        // The serial is the position in the build order, which later serves as the last tie-break.
        EXPECT_EQ (entry.serial, (std::int64_t) i);
        // The ordering keys of an event are whole microseconds: 3.0 s gives 3000000. Both keys
        // hold the start, since the duration plays no part in them.
        EXPECT_EQ (entry.keyStart, 3000000);
        EXPECT_EQ (entry.keyEnd, 3000000);
        EXPECT_FALSE (entry.correlationValid);
        // A DC onset is a closed moment whatever the log said.
        EXPECT_EQ (entry.closed, true) << i;
        EXPECT_EQ (entry.durationSeconds, cases[i].kind == Event::sustainedDc ? 0.0 : 0.25) << i;
    }
    // Severity 0 is never listed.
    for (const auto& entry : listed())
        EXPECT_GT (entry.severity, 0);
    // Ten working entries less the two of severity 0.
    EXPECT_EQ (view.shownCount, 8);
}

TEST_F (DeliveryLog, EventFieldsAndKeysAreTakenOver)
{
    // The start has more digits than a microsecond holds. Times 1,000,000 it is 12345678.9, so
    // rounding would end in 679 where truncation ends in 678.
    auto e = event (Event::truePeakOver, 12.3456789, 0.5f, 0.0125, false);
    e.hostSeconds = 100.25;
    e.hostTimeValid = true;
    e.inSettleWindow = true;
    rebuild ({ e });
    const auto& entry = view.workingEvents[0];
    EXPECT_EQ (entry.startSeconds, 12.3456789);
    EXPECT_EQ (entry.hostSeconds, 100.25);
    EXPECT_TRUE (entry.hostTimeValid);
    EXPECT_EQ (entry.durationSeconds, 0.0125);
    EXPECT_EQ (entry.level, 0.5f);
    EXPECT_TRUE (entry.inSettleWindow);
    EXPECT_FALSE (entry.closed);
    EXPECT_EQ (entry.keyStart, 12345678) << "whole microseconds, truncated";
    EXPECT_EQ (entry.keyEnd, 12345678);
}

TEST_F (DeliveryLog, RegionsAreListedFromTheirFoldCoefficientInStartEndSerialOrderThenTheOpenOne)
{
    const double rate = 48000.0;
    // The regions are passed in out of order, so the result shows the sorting. One of the four is
    // too mild and drops out, and the open region adds one, which makes four entries again.
    auto m = recordWith ({
        region (96000, 192000, -0.5, 3),   // 2 s, REVIEW
        region (48000, 96000, -0.21, 1),   // REVIEW (just past the 1 dB boundary)
        region (48000, 72000, -0.7, 2),    // same start, earlier end: before the one above
        region (24000, 48000, -0.2, 0),    // above the boundary: left out
    }, rate);
    // Marks the region from 96000 to 192000, the first one passed in. A truncated region ends up
    // as not closed, just like the open one.
    m.regions[0].truncated = true;
    // The open region is held apart from the array and counts only while regionOpen is set.
    m.regionOpen = true;
    m.openRegion = region (240000, 264000, -1.0);
    rebuild ({}, m);

    ASSERT_EQ (view.workingCount, 4);
    struct Expected
    {
        std::int64_t start, end;
        int severity;
        double seconds, duration;
        float level;
        bool closed;
        float correlation;
    };
    // Sample positions are divided by the rate: 48000 / 48000 starts at 1 s, and 72000 - 48000
    // samples last 0.5 s. The level is the fold loss: r = -0.7 leaves 1 - 0.7 = 0.3, about 5.2 dB,
    // and r = -1 leaves nothing, so the loss is infinite.
    const Expected expected[] {
        { 48000, 72000, attention, 1.0, 0.5, (float) (-10.0 * std::log10 (0.3)), true, -0.7f },
        { 48000, 96000, review, 1.0, 1.0, (float) (-10.0 * std::log10 (0.79)), true, -0.21f },
        { 96000, 192000, review, 2.0, 2.0, (float) (-10.0 * std::log10 (0.5)), false, -0.5f },  // truncated
        { 240000, 264000, attention, 5.0, 0.5, std::numeric_limits<float>::infinity(), false, -1.0f }, // open
    };
    for (int i = 0; i < 4; ++i)
    {
        const auto& entry = view.workingEvents[(size_t) i];
        const auto& x = expected[i];
        EXPECT_EQ (entry.kind, Entry::monoFoldRegion);
        // For regions the keys are sample positions, not the microseconds used for events.
        EXPECT_EQ (entry.keyStart, x.start) << i;
        EXPECT_EQ (entry.keyEnd, x.end) << i;
        EXPECT_EQ (entry.severity, x.severity) << i;
        EXPECT_DOUBLE_EQ (entry.startSeconds, x.seconds) << i;
        // A region carries no host time, so its own start is used and marked as not being one.
        EXPECT_EQ (entry.hostSeconds, entry.startSeconds);
        EXPECT_FALSE (entry.hostTimeValid);
        EXPECT_DOUBLE_EQ (entry.durationSeconds, x.duration) << i;
        EXPECT_FLOAT_EQ (entry.level, x.level) << i;
        EXPECT_EQ (entry.closed, x.closed) << i;
        EXPECT_TRUE (entry.correlationValid);
        EXPECT_FLOAT_EQ (entry.correlation, x.correlation) << i;
        EXPECT_FALSE (entry.inSettleWindow);
        // The serial is renumbered in the order of the entries; the region's own serial only helps
        // to sort the regions.
        EXPECT_EQ (entry.serial, i);
    }
}

TEST_F (DeliveryLog, ARecordWithoutARateStartsItsRegionsAtZeroWithoutADuration)
{
    // With a rate of 0 samples cannot be turned into seconds. The start falls back to 0 and the
    // duration to NaN, yet the region is still listed, since its severity comes from the fold
    // coefficient alone.
    rebuild ({}, recordWith ({ region (48000, 96000, -0.5) }, 0.0));
    ASSERT_EQ (view.workingCount, 1);
    EXPECT_EQ (view.workingEvents[0].startSeconds, 0.0);
    EXPECT_TRUE (std::isnan (view.workingEvents[0].durationSeconds));
    EXPECT_EQ (view.shownCount, 1);
}

TEST_F (DeliveryLog, RegionsComeOnlyFromTrustworthyOrDisabledEvidence)
{
    struct Case
    {
        const char* what;
        std::function<void (MonoFoldConsequence&)> change;
        bool fileMode;
        bool regionsTaken;
    };
    // One disturbance per row, applied to a trusted record. Pending windows matter only for a
    // file. A disabled record still gives its regions, even though the same row also reports a
    // dropped window, which rules them out while the record is enabled.
    const Case cases[] {
        { "trusted", [] (MonoFoldConsequence&) {}, false, true },
        { "dropped windows", [] (MonoFoldConsequence& m) { m.droppedWindows = 1; }, false, false },
        { "stale windows", [] (MonoFoldConsequence& m) { m.staleWindows = 2; }, false, false },
        { "not configured", [] (MonoFoldConsequence& m) { m.configured = false; }, false, false },
        { "pending windows, file", [] (MonoFoldConsequence& m) { m.pendingWindows = 3; }, true, false },
        { "pending windows count only in file mode", [] (MonoFoldConsequence& m) { m.pendingWindows = 3; }, false, true },
        { "disabled", [] (MonoFoldConsequence& m) { m.enabled = false; m.droppedWindows = 1; }, false, true },
    };
    for (const auto& c : cases)
    {
        auto m = recordWith ({ region (0, 4800, -0.5) });
        // The number of displaced regions is taken over only together with the regions. When the
        // evidence is refused, the omitted count is 0 and not 5.
        m.regionsDisplaced = 5;
        c.change (m);
        // The clip run does not depend on the fold evidence, so the count falls to one and not to
        // zero when the regions are refused.
        rebuild ({ clipRun (1.0, 0.001) }, m, c.fileMode);
        EXPECT_EQ (view.workingCount, c.regionsTaken ? 2 : 1) << c.what;
        EXPECT_EQ (view.omittedMonoFoldRegions, c.regionsTaken ? 5 : 0) << c.what;
    }
}

// The working array must hold a full event copy, a full set of regions and the open region at
// once: eventCapacity + maxRegions + 1 = 321. Raising one of the first two means raising
// workingCapacity as well.
TEST_F (DeliveryLog, FullEventCopyRetainedRegionsAndTheOpenRegionFillTheWorkingEntriesExactly)
{
    std::vector<Event> events;
    for (int i = 0; i < DeliveryView::eventCapacity; ++i)
        events.push_back (clipRun (i * 0.5, 0.001 * (i % 7 + 1)));
    std::vector<MonoFoldEventRegion> regions;
    // The first three regions have r = -0.8 and are ATTENTION, the others r = -0.3 and only
    // REVIEW. They start 10000 samples apart and last 4800, so they do not overlap.
    for (int i = 0; i < MonoFoldConsequence::maxRegions; ++i)
        regions.push_back (region (1000000 + i * 10000, 1000000 + i * 10000 + 4800, i < 3 ? -0.8 : -0.3, i));
    auto m = recordWith (regions);
    m.regionOpen = true;
    m.openRegion = region (5000000, 5004800, -0.9);
    rebuild (events, m);

    EXPECT_EQ (view.workingCount, 321);
    EXPECT_EQ (DeliveryView::workingCapacity, 321);
    EXPECT_EQ (view.workingEvents[320].keyStart, 5000000) << "the open region is the last entry";
    EXPECT_EQ (view.shownCount, 12);
    // Four ATTENTION regions are listed first, then eight REVIEW entries in rounds of two kinds.
    EXPECT_EQ (view.notShownAttention, 0);
    EXPECT_EQ (view.notShownReview, 321 - 12);
    EXPECT_EQ (view.notShownTotal, 309);
    // The four ATTENTION regions are the three strong ones and the open one. The eight places left
    // alternate between regions and clip runs, four each, which gives 4 + 4 = 8 regions and 4 clip
    // runs.
    int regionsListed = 0, clipsListed = 0;
    for (const auto& entry : listed())
        (entry.kind == Entry::monoFoldRegion ? regionsListed : clipsListed) += 1;
    EXPECT_EQ (regionsListed, 8);
    EXPECT_EQ (clipsListed, 4);
    EXPECT_EQ (notes(), (std::vector<juce::String> { "309 more reportable events not shown (all review)",
                                                     "Detail limits do not change delivery verdicts." }));
}

//==============================================================================
// Choosing and ordering what is listed.

TEST_F (DeliveryLog, OneAttentionDcOnsetAndTwentyClipRunsListTheOnsetAndTheElevenLongestRuns)
{
    std::vector<Event> events;
    // Since 7 and 20 have no common factor, (i × 7) % 20 + 1 yields each number from 1 to 20 once,
    // in a mixed order. The longest runs are therefore not simply the first or the last ones.
    for (int i = 0; i < 20; ++i)
        events.push_back (clipRun (10.0 + i, 0.001 * ((i * 7) % 20 + 1))); // twenty distinct durations
    events.push_back (event (Event::sustainedDc, 40.0, 0.02f));
    rebuild (events);

    ASSERT_EQ (view.shownCount, 12);
    int dc = 0;
    // Starts far above the longest run of 20 ms, so the first clip run found replaces it.
    double shortestListedClip = 1.0;
    for (const auto& entry : listed())
    {
        if (entry.kind == Entry::sustainedDcOnset)
            ++dc;
        else
            shortestListedClip = std::min (shortestListedClip, entry.durationSeconds);
    }
    EXPECT_EQ (dc, 1);
    EXPECT_DOUBLE_EQ (shortestListedClip, 0.010) << "durations 20 down to 10 ms are the eleven longest";
    EXPECT_EQ (view.notShownAttention, 0);
    // Eleven of the twenty runs fit beside the onset, which leaves nine.
    EXPECT_EQ (view.notShownReview, 9);
    EXPECT_EQ (notes(), (std::vector<juce::String> { "9 more reportable events not shown (all review)",
                                                     "Detail limits do not change delivery verdicts." }));
}

TEST_F (DeliveryLog, RoundsVisitEveryKindBeforeTakingASecondOfAny)
{
    // Fourteen overs fall from 3.0 to 1.7 in steps of 0.1. All lie above 0.0, so they are all
    // ATTENTION.
    std::vector<Event> events;
    for (int i = 0; i < 14; ++i)
        events.push_back (event (Event::truePeakOver, i, 3.0f - 0.1f * (float) i, 0.01));
    events.push_back (event (Event::sustainedDc, 50.0, 0.05f));
    events.push_back (clipRun (60.0, 0.002));
    rebuild (events, recordWith ({ region (0, 4800, -0.9) }));

    // The sixteen ATTENTION entries are fourteen overs, one onset and one region. The first round
    // takes one of each kind; after that only overs are left, and they fill the other nine places,
    // ten overs in all.
    ASSERT_EQ (view.shownCount, 12);
    int overs = 0, dc = 0, regions = 0, clips = 0;
    float weakestOver = 10.0f;
    for (const auto& entry : listed())
    {
        overs += entry.kind == Entry::truePeakOver;
        dc += entry.kind == Entry::sustainedDcOnset;
        regions += entry.kind == Entry::monoFoldRegion;
        clips += entry.kind == Entry::clipRun;
        if (entry.kind == Entry::truePeakOver)
            weakestOver = std::min (weakestOver, entry.level);
    }
    EXPECT_EQ (dc, 1);
    EXPECT_EQ (regions, 1);
    EXPECT_EQ (overs, 10);
    EXPECT_EQ (clips, 0) << "REVIEW entries wait for every ATTENTION entry";
    EXPECT_FLOAT_EQ (weakestOver, 3.0f - 0.9f) << "the ten highest overs";
    // Four overs found no place, and the one clip run is the only REVIEW entry.
    EXPECT_EQ (view.notShownAttention, 4);
    EXPECT_EQ (view.notShownReview, 1);
    EXPECT_EQ (notes(), (std::vector<juce::String> { "5 more reportable events not shown (4 attention, 1 review)",
                                                     "Detail limits do not change delivery verdicts." }));
}

TEST_F (DeliveryLog, TheLastPlaceGoesToTheBetterEntryThroughTheWholeTieBreakChain)
{
    // Eleven strong REVIEW clip runs take eleven places; two candidates compete for the last.
    struct Candidate
    {
        float level;
        double duration, start;
    };
    struct Case
    {
        const char* what;
        Candidate first, second;
        int winner; // 0 first, 1 second
    };
    // Where a row's fields differ beyond the deciding one, they mostly favour the loser. The NaN
    // candidate, for example, is longer and earlier, so only its level can have cost it the place.
    // In the last row everything is equal and the build order alone decides.
    const Case cases[] {
        { "higher level", { 0.5f, 0.1, 1.0 }, { 0.9f, 0.1, 2.0 }, 1 },
        { "a NaN level loses to any number", { noLevel, 0.9, 1.0 }, { -5.0f, 0.1, 2.0 }, 1 },
        { "longer duration", { 0.5f, 0.2, 1.0 }, { 0.5f, 0.3, 2.0 }, 1 },
        { "earlier start", { 0.5f, 0.2, 5.0 }, { 0.5f, 0.2, 4.0 }, 1 },
        { "earlier build on a full tie", { 0.5f, 0.2, 5.0 }, { 0.5f, 0.2, 5.0 }, 0 },
    };
    for (const auto& c : cases)
    {
        std::vector<Event> events;
        // Their level of 2.0 beats all the candidates, so these eleven are sure of a place. They
        // take the serials 0 to 10, which leaves 11 and 12 to the candidates.
        for (int i = 0; i < 11; ++i)
            events.push_back (event (Event::clip, 100.0 + i, 2.0f, 0.001));
        events.push_back (event (Event::clip, c.first.start, c.first.level, c.first.duration));
        events.push_back (event (Event::clip, c.second.start, c.second.level, c.second.duration));
        rebuild (events);
        ASSERT_EQ (view.shownCount, 12) << c.what;
        // A winner of 0 means serial 11 and a winner of 1 means serial 12. The entry is looked up
        // by serial because its place in the list depends on its start.
        const auto winnerSerial = 11 + c.winner;
        int found = 0;
        for (const auto& entry : listed())
            found += entry.serial == winnerSerial ? 1 : 0;
        EXPECT_EQ (found, 1) << c.what;
        EXPECT_EQ (view.notShownReview, 1) << c.what;
    }
}

TEST_F (DeliveryLog, RegionsOfARecordWithoutARateAreDecidedByTheirEndThenSerial)
{
    // Without a rate the durations are not numbers and every start is 0: the end decides.
    // Eleven ATTENTION overs leave one place for the REVIEW regions.
    std::vector<Event> events;
    for (int i = 0; i < 11; ++i)
        events.push_back (event (Event::truePeakOver, 100.0 + i, 2.0f, 0.001));
    // The region with the later end also has the lower serial, so 500 can win only if the end is
    // compared before the serial.
    auto m = recordWith ({ region (100, 900, -0.5, 0), region (100, 500, -0.5, 1) }, 0.0);
    rebuild (events, m);
    ASSERT_EQ (view.shownCount, 12);
    // Stays at -1 if no region was listed, so the check below fails in that case too.
    int regionEnd = -1;
    for (const auto& entry : listed())
        if (entry.kind == Entry::monoFoldRegion)
            regionEnd = (int) entry.keyEnd;
    EXPECT_EQ (regionEnd, 500);
}

TEST_F (DeliveryLog, ListedEntriesRunByStartThenKindThenBuildOrderAndShowNewestFirst)
{
    // A mono-fold region 10 s in and a clip run at 1 s: the region is the newest.
    rebuild ({ clipRun (1.0, 0.002) }, recordWith ({ region (480000, 528000, -0.5) }));
    // The region starts at 480000 / 48000 = 10 s. The array itself runs from oldest to newest, so
    // the region comes last although it is the newest.
    ASSERT_EQ (view.shownCount, 2);
    EXPECT_EQ (view.shownEvents[0].kind, Entry::clipRun);
    EXPECT_EQ (view.shownEvents[1].kind, Entry::monoFoldRegion);

    // Equal starts: by kind, then by build order.
    rebuild ({ event (Event::sustainedDc, 2.0, 0.005f), clipRun (2.0, 0.004), clipRun (2.0, 0.003),
               event (Event::truePeakOver, 2.0, 0.5f, 0.01) });
    ASSERT_EQ (view.shownCount, 4);
    // Clip runs come before overs and overs before DC onsets when the starts are equal. The onset
    // was built first and has serial 0, yet it ends up last, because the kind is compared before
    // the build order.
    const int kinds[] { Entry::clipRun, Entry::clipRun, Entry::truePeakOver, Entry::sustainedDcOnset };
    const int serials[] { 1, 2, 3, 0 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (view.shownEvents[(size_t) i].kind, kinds[i]) << i;
        EXPECT_EQ (view.shownEvents[(size_t) i].serial, serials[i]) << i;
    }
}

TEST_F (DeliveryLog, CountersFollowTheEventSnapshot)
{
    // One event has its details and 44 earlier ones do not; the view passes that count on as
    // earlierEventDetails.
    rebuild ({ clipRun (1.0, 0.001) }, {}, false, validSnapshot (1, 44));
    EXPECT_TRUE (view.eventLogValid);
    EXPECT_EQ (view.earlierEventDetails, 44);

    // The snapshot is not marked valid but still carries a count. The view must report 0, since
    // numbers from an incoherent read mean nothing.
    EventSnapshot invalid;
    invalid.earlierEvents = 44;
    rebuild ({}, {}, false, invalid);
    EXPECT_FALSE (view.eventLogValid);
    EXPECT_EQ (view.earlierEventDetails, 0);
    EXPECT_EQ (view.shownCount, 0);
    EXPECT_EQ (view.notShownTotal, 0);
}

//==============================================================================
// Texts.

TEST_F (DeliveryLog, LogLinesNameTheKindAndItsFactsInOrder)
{
    // Pairs an entry with the mode in which its text is read, as the same entry reads differently
    // for a file and for a live session.
    auto live = [] (Entry e) { return std::make_pair (e, false); };
    auto file = [] (Entry e) { return std::make_pair (e, true); };
    auto entry = [] (int kind, double start, double duration, float level, bool closed)
    {
        Entry e;
        e.kind = kind;
        e.startSeconds = start;
        // Without a valid host time the host seconds equal the start, the same state in which a
        // region is built.
        e.hostSeconds = start;
        e.durationSeconds = duration;
        e.level = level;
        e.closed = closed;
        return e;
    };
    // These helpers take the entry by value and return the changed copy, so they can be nested in
    // the table below.
    auto withHost = [] (Entry e, double host) { e.hostSeconds = host; e.hostTimeValid = true; return e; };
    auto inSettle = [] (Entry e) { e.inSettleWindow = true; return e; };
    auto withCorrelation = [] (Entry e, float r) { e.correlationValid = true; e.correlation = r; return e; };

    struct Case
    {
        std::pair<Entry, bool> entry;
        const char* time;
        const char* text;
    };
    // Times are cut to whole seconds, so 75.9 s reads 01:15, and an hour field appears only when
    // needed: 3725 s is 1:02:05. In a live session an asterisk marks a time that is not the
    // host's. An entry that is not closed reads "continuing" live but "to end of program" for a
    // file. The correlation is left out when it is not valid.
    const Case cases[] {
        { file (entry (Entry::clipRun, 75.9, 0.0226757, 1.0f, true)), "01:15",
          "Near-full-scale samples · 22.6757 ms" },
        { live (entry (Entry::clipRun, 75.9, 0.03, 1.0f, true)), "01:15*", "Near-full-scale samples · 30 ms" },
        { live (withHost (entry (Entry::truePeakOver, 5.0, 0.0, 0.4f, false), 3725.0)), "1:02:05",
          "Inter-sample over · continuing" },
        { file (entry (Entry::truePeakOver, 5.0, 0.0, 0.4f, false)), "00:05", "Inter-sample over · to end of program" },
        { live (inSettle (withHost (entry (Entry::truePeakOver, 0.2, 0.004, 0.4f, true), 61.0))), "01:01",
          "Inter-sample over · 4 ms · transport start" },
        { file (entry (Entry::sustainedDcOnset, 12.0, 0.0, 0.02f, true)), "00:12", "DC offset" },
        { live (withCorrelation (entry (Entry::monoFoldRegion, 10.0, 1.5, 3.0103f, true), -0.5f)), "00:10*",
          "Mono fold · 3.0 dB · r -0.50 · 1500 ms" },
        { file (withCorrelation (entry (Entry::monoFoldRegion, 10.0, 1.5, 1.0f, false), -0.21f)), "00:10",
          "Mono fold · 1.0 dB · r -0.21 · to end of program" },
        { live (entry (Entry::monoFoldRegion, 10.0, 0.5, std::numeric_limits<float>::infinity(), false)), "00:10*",
          "Mono fold · ∞ dB · continuing" },
    };
    for (const auto& c : cases)
    {
        // Both texts depend on the mode, so it is set before either is asked for.
        view.fileMode = c.entry.second;
        EXPECT_EQ (view.logTimeText (c.entry.first), utf8 (c.time)) << c.text;
        EXPECT_EQ (view.logLineText (c.entry.first), utf8 (c.text));
    }
}

TEST_F (DeliveryLog, NotesComeInOrderInSingularOrPluralAndEndWithTheRemark)
{
    struct Case
    {
        int attentionMissing, reviewMissing;
        std::int64_t earlier, omitted;
        std::vector<const char*> expected;
    };
    // The split in brackets names both classes only when both are present; otherwise it reads "all
    // attention" or "all review". In the fourth row 2 + 3 makes the 5 at the start of the line.
    const Case cases[] {
        { 0, 0, 0, 0, {} },
        { 1, 0, 0, 0, { "1 more reportable event not shown (all attention)" } },
        { 0, 1, 0, 0, { "1 more reportable event not shown (all review)" } },
        { 2, 3, 0, 0, { "5 more reportable events not shown (2 attention, 3 review)" } },
        { 0, 0, 1, 0, { "1 earlier event detail is outside the available history" } },
        { 0, 0, 7, 0, { "7 earlier event details are outside the available history" } },
        { 0, 0, 0, 1, { "1 mono-fold region omitted beyond the 64 most severe" } },
        { 0, 2, 3, 4, { "2 more reportable events not shown (all review)",
                        "3 earlier event details are outside the available history",
                        "4 mono-fold regions omitted beyond the 64 most severe" } },
    };
    for (const auto& c : cases)
    {
        // The counters are written straight into the view, without a rebuild. The total is a field
        // of its own, so it has to be kept equal to the sum of the two classes.
        view.notShownAttention = c.attentionMissing;
        view.notShownReview = c.reviewMissing;
        view.notShownTotal = c.attentionMissing + c.reviewMissing;
        view.earlierEventDetails = c.earlier;
        view.omittedMonoFoldRegions = c.omitted;
        std::vector<juce::String> expected (c.expected.begin(), c.expected.end());
        // The closing remark appears only when there is a note for it to qualify; with all
        // counters at 0 there are no lines at all.
        if (! expected.empty())
            expected.push_back ("Detail limits do not change delivery verdicts.");
        EXPECT_EQ (notes(), expected);
    }
}

TEST_F (DeliveryLog, EmptyLogTextNamesTheFileStateOrTheLogsCoherence)
{
    struct Case
    {
        bool fileMode;
        Phase phase;
        bool valid;
        const char* text;
    };
    // The phase of the file matters only in file mode: a failed file leaves the live text
    // unchanged. Once a file is ready, or in a live session, the validity of the event log decides
    // between an empty log and an unavailable one.
    const Case cases[] {
        { true, Phase::failed, true, "That file could not be analyzed" },
        { true, Phase::analysing, true, "Analyzing…" },
        { true, Phase::idle, true, "No file loaded" },
        { true, Phase::ready, true, "No events recorded" },
        { true, Phase::ready, false, "Event log momentarily unavailable" },
        { false, Phase::failed, true, "No events recorded" },
        { false, Phase::idle, false, "Event log momentarily unavailable" },
    };
    for (const auto& c : cases)
    {
        view.fileMode = c.fileMode;
        // The view keeps the phase as a plain int, hence the cast.
        view.filePhase = (int) c.phase;
        view.eventLogValid = c.valid;
        EXPECT_EQ (view.emptyLogText(), utf8 (c.text));
    }
}

TEST_F (DeliveryLog, TitleNamesTheProgramOrTheSessionAndIsSessionWideUnderCurrentPass)
{
    view.fileMode = true;
    EXPECT_EQ (view.logTitle(), utf8 ("EVENT LOG · PROGRAM · NEWEST FIRST"));
    view.fileMode = false;
    // The log is not narrowed to the pass, so its title says so when the current pass is selected.
    // With the session selected the remark would be redundant and is left out.
    view.scopeBar.selectedIndex = DeliveryView::currentPass;
    EXPECT_EQ (view.logTitle(), utf8 ("EVENT LOG · SESSION · NEWEST FIRST  (the log is always session-wide)"));
    view.scopeBar.selectedIndex = DeliveryView::session;
    EXPECT_EQ (view.logTitle(), utf8 ("EVENT LOG · SESSION · NEWEST FIRST"));
}

//==============================================================================
// The context box.

TEST_F (DeliveryLog, ContextBoxSummarisesTheOtherScopeWithValueColours)
{
    const juce::Colour grey (0xffa8a8a4), amber (0xffe0a83d), red (0xffd84a4a);
    struct Case
    {
        const char* what;
        float dbtp;
        bool valid, complete, settle;
        const char* value;
        juce::Colour colour;
    };
    // Both limits are strict: 0.0 is still amber and -1.0 already grey. The settle window lowers
    // red to amber. A value from an incomplete measurement is shown but stays grey, and one that
    // is not valid reads as a dash, not as -144.
    const Case cases[] {
        { "above 0.0", 0.5f, true, true, false, "0.5 dBTP", red },
        { "above 0.0 in the settle window", 0.5f, true, true, true, "0.5 dBTP", amber },
        { "exactly 0.0", 0.0f, true, true, false, "0.0 dBTP", amber },
        { "above -1.0", -0.5f, true, true, false, "-0.5 dBTP", amber },
        { "exactly -1.0", -1.0f, true, true, false, "-1.0 dBTP", grey },
        { "incomplete", 0.5f, true, false, false, "0.5 dBTP", grey },
        { "no value", -144.0f, false, true, false, "–", grey },
    };
    for (const auto& c : cases)
    {
        // A fresh snapshot per row, so nothing carries over from the case before.
        KestovarAnalyzer::DeliverySnapshot s;
        s.truePeakDbtp = c.dbtp;
        s.truePeakValid = c.valid;
        s.complete = c.complete;
        s.truePeakInSettleWindow = c.settle;
        s.clipFrames = 3;
        s.truePeakOverEvents = 2;
        // Shown as 02:05, because the fraction is cut off and not rounded up to 126 s.
        s.elapsedSeconds = 125.9;
        view.sessionSnapshot = s;
        // The box shows the scope that is not selected. Choosing the current pass therefore brings
        // up the session snapshot filled in above.
        view.scopeBar.selectedIndex = DeliveryView::currentPass;

        const auto box = view.contextBox();
        EXPECT_EQ (box.title, "SESSION CONTEXT");
        EXPECT_FALSE (box.unavailable);
        EXPECT_EQ (box.lines[0].label, "WORST TRUE PEAK");
        EXPECT_EQ (box.lines[0].value, utf8 (c.value)) << c.what;
        EXPECT_EQ (box.lines[0].colour, c.colour) << c.what;
        EXPECT_EQ (box.lines[1].label, "NEAR FULL SCALE");
        EXPECT_EQ (box.lines[1].value, "3");
        // The colours of the two counts depend only on whether they are above 0. They stay amber
        // and red in all the rows, even when the peak itself is grey.
        EXPECT_EQ (box.lines[1].colour, amber);
        EXPECT_EQ (box.lines[2].label, "INTER-SAMPLE OVERS");
        EXPECT_EQ (box.lines[2].value, "2");
        EXPECT_EQ (box.lines[2].colour, red);
        EXPECT_EQ (box.lines[3].label, "MEASURED");
        EXPECT_EQ (box.lines[3].value, "02:05");
        EXPECT_EQ (box.lines[3].colour, grey);
    }

    // Nothing near full scale and no overs read grey.
    view.sessionSnapshot = {};
    // A default snapshot has counts of 0, and those use the neutral grey.
    const auto quiet = view.contextBox();
    EXPECT_EQ (quiet.lines[1].value, "0");
    EXPECT_EQ (quiet.lines[1].colour, grey);
    EXPECT_EQ (quiet.lines[2].colour, grey);
}

TEST_F (DeliveryLog, ContextBoxOfTheCurrentPassNeedsAHostPosition)
{
    // With the session selected the box turns to the current pass, which is available only while
    // the host reports a position.
    view.scopeBar.selectedIndex = DeliveryView::session;
    // Only the pass snapshot gets this count; the session snapshot keeps its default, so a 9 in
    // the box can come from the pass alone.
    view.passSnapshot.clipFrames = 9;
    view.passAvailable = false;
    auto box = view.contextBox();
    EXPECT_EQ (box.title, "CURRENT PASS CONTEXT");
    EXPECT_TRUE (box.unavailable);
    EXPECT_EQ (DeliveryView::unavailableContextText(), "Host exposes no transport position");

    view.passAvailable = true;
    // The box is built anew on each call and does not follow the view, so it has to be fetched
    // again after the change.
    box = view.contextBox();
    EXPECT_FALSE (box.unavailable);
    EXPECT_EQ (box.lines[1].value, "9") << "the pass's own snapshot";
}

} // namespace
} // namespace DeliveryViewEventsTests
