/*
 * Pushes blocks through a KestovarAnalyzer and checks the delivery results it publishes: a session
 * window, a pass window that starts over with a new host pass, and a log of clip and
 * true-peak-over events. Clip tests place full-scale samples in silence; most true-peak tests
 * attach a probe whose scripted values and positions stand in for measured ones. The order is to
 * prepare, set the host transport, push, then read, because pushing is what moves the clocks and
 * carries out a requested reset. The last test reads while other threads push and reset.
 */
#include "AnalyzerTestProbe.h"
#include "engine/KestovarAnalyzer.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace DeliveryWindowTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // At this rate the hold that ends a run is 480 frames, or 10 ms, and frame 480 already lies
    // outside the settle window. Frame numbers in the tests are chosen around these two limits.
    constexpr double rate = 48000.0;
    using Event = KestovarAnalyzer::DeliveryEvent;
    using Probe = KestovarAnalyzerTestProbe;

    /** Silence with full-scale samples at the given frames (left channel). */
    juce::AudioBuffer<float> spikes (int frames, const std::vector<int>& at)
    {
        // A new JUCE buffer has undefined contents, so it must be cleared before single samples
        // are set. The indexes must be smaller than frames. The negative sign makes the tests
        // cover detection by magnitude: the logged level is +1.0.
        juce::AudioBuffer<float> b (2, frames);
        b.clear();
        for (const int i : at)
            b.setSample (0, i, -1.0f);
        return b;
    }

    // Silence moves the clocks without adding clips. With a probe attached the audio content does
    // not matter, and a length of 0 is used to make the analyzer work without new frames.
    juce::AudioBuffer<float> silence (int frames)
    {
        juce::AudioBuffer<float> b (2, frames);
        b.clear();
        return b;
    }

    // Returns the retained events, oldest first. 256 is as many as the log keeps, so none is left
    // out for lack of room. Use it only while no other thread pushes, because a concurrent read
    // may come back invalid and would fail the expectation here.
    std::vector<Event> events (const KestovarAnalyzer& a)
    {
        std::vector<Event> out (256);
        const auto s = a.getDeliveryEventSnapshot (out.data(), (int) out.size());
        EXPECT_TRUE (s.valid);
        // Trimmed to the number copied, so that size() is the event count.
        out.resize ((size_t) s.copiedEvents);
        return out;
    }

    double db (double linear) { return 20.0 * std::log10 (linear); }
}

//==============================================================================
TEST (KestovarAnalyzerDelivery, ClipRunsCountFramesAndCloseAfterTheHold)
{
    struct Case
    {
        const char* name;
        // Must not be empty and must form a single run, since the test expects one event and takes
        // its start from front().
        std::vector<int> clippedFrames;
        int frames;
        std::int64_t clipFrames;
        bool closed;
        // Measured from the first clipped frame to the last, so a run of one frame lasts 0. An
        // open run also reports 0.
        double durationSeconds;
        bool inSettleWindow;
    };
    // A run closes once 480 frames have followed its last clipped one: a clip at frame 0 is still
    // open after 480 frames in total and closed after 481. Clips at 1000 and 1300 are closer than
    // the hold, so they form one run of 300 / 48000 s = 6.25 ms.
    const Case cases[] = {
        { "one frame, hold not yet over", { 0 }, 480, 1, false, 0.0, true },
        { "one frame, 480 frames later", { 0 }, 481, 1, true, 0.0, true },
        { "two frames 300 apart", { 1000, 1300 }, 4000, 2, true, 300.0 / rate, false },
        { "just past the settle window", { 480 }, 2000, 1, true, 0.0, false },
        { "a run of 20 frames", { 700, 701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 714, 715, 716,
                                  717, 718, 719 }, 3000, 20, true, 19.0 / rate, false },
    };
    // The block sizes lie below, at and above the prepared maximum of 512. The results must not
    // depend on them, so the hold has to carry over block and chunk boundaries.
    for (const int blockSize : { 64, 512, 4096 })
        for (const auto& c : cases)
        {
            KestovarAnalyzer a;
            a.prepare (rate, 512); // a 4096-frame block runs in eight chunks
            pushInBlocks (a, spikes (c.frames, c.clippedFrames), blockSize);

            const auto w = a.sessionWindow.snapshot (rate);
            EXPECT_EQ (w.clipFrames, c.clipFrames) << c.name;
            EXPECT_EQ (w.clipEvents, 1) << c.name;
            // This time counts clipped frames, not the length of the run. The clips at 1000 and
            // 1300 give 2 / 48000 s here, although their event lasts 300 / 48000 s.
            EXPECT_DOUBLE_EQ (w.clipSeconds, (double) c.clipFrames / rate) << c.name;

            const auto e = events (a);
            ASSERT_EQ (e.size(), 1u) << c.name;
            EXPECT_EQ (e[0].kind, Event::clip);
            EXPECT_DOUBLE_EQ (e[0].startSeconds, c.clippedFrames.front() / rate) << c.name;
            EXPECT_EQ (e[0].closed, c.closed) << c.name << " in blocks of " << blockSize;
            EXPECT_DOUBLE_EQ (e[0].durationSeconds, c.durationSeconds) << c.name;
            EXPECT_EQ (e[0].level, 1.0f);
            EXPECT_EQ (e[0].inSettleWindow, c.inSettleWindow) << c.name;
            // No host transport was set, so there is no timeline to place the event on.
            EXPECT_FALSE (e[0].hostTimeValid);
        }
}

// An event is in the settle window if the pass has only just begun, even when the session is long
// under way. The first clip comes at session frame 48000 but pass frame 0 and is flagged; the last
// one is late on both clocks and is not.
TEST (KestovarAnalyzerDelivery, SettleWindowCountsOnTheSessionAndThePassClock)
{
    KestovarAnalyzer a;
    a.prepare (rate, 512);
    // The second value says whether the host plays and the last is its timeline position in
    // samples. It must be set before the push it describes.
    a.hostTransport = { true, false, true, 0 };
    pushInBlocks (a, silence (48000), 512); // stopped host: one second of session

    // The host starts playing at timeline 96000: a new pass whose first frame clips.
    a.hostTransport = { true, true, true, 96000 };
    a.pushBlock (spikes (512, { 0, 300 })); // one run: 300 frames apart, within the hold
    // The timeline advances by the 512 frames just pushed, as a host playing without a jump would
    // report it.
    a.hostTransport = { true, true, true, 96512 };
    a.pushBlock (silence (512));
    a.hostTransport = { true, true, true, 97024 };
    a.pushBlock (silence (512));
    a.hostTransport = { true, true, true, 97536 };
    a.pushBlock (spikes (512, { 300 })); // pass clock 1836: outside the settle window

    const auto e = events (a);
    ASSERT_EQ (e.size(), 2u);
    EXPECT_TRUE (e[0].inSettleWindow);
    EXPECT_DOUBLE_EQ (e[0].startSeconds, 1.0);
    EXPECT_TRUE (e[0].hostTimeValid);
    // Host time is the timeline position, 96000 / 48000 = 2 s, while the session clock reads 1 s
    // for the same frame.
    EXPECT_DOUBLE_EQ (e[0].hostSeconds, 2.0);
    EXPECT_TRUE (e[0].closed);
    EXPECT_DOUBLE_EQ (e[0].durationSeconds, 300.0 / rate);
    EXPECT_FALSE (e[1].inSettleWindow);
    EXPECT_DOUBLE_EQ (e[1].hostSeconds, (97536.0 + 300.0) / rate);

    const auto pass = a.passWindow.snapshot (rate);
    const auto session = a.sessionWindow.snapshot (rate);
    // Four playing blocks of 512 frames make up the pass. The second spent with the host stopped
    // counts for the session only.
    EXPECT_DOUBLE_EQ (pass.elapsedSeconds, 2048.0 / rate);
    EXPECT_DOUBLE_EQ (session.elapsedSeconds, (48000.0 + 2048.0) / rate);
    EXPECT_EQ (pass.clipEvents, 2);
    EXPECT_EQ (a.getPassCount(), 1u);
}

//==============================================================================
TEST (KestovarAnalyzerDelivery, OverRunsStartAboveZeroDbtpAndContinueAboveMinusPointThree)
{
    KestovarAnalyzer a;
    Probe probe;
    // Script entries are used in order, one for each chunk pushed. A single silent frame is
    // therefore enough to deliver an entry of any length.
    probe.attach (a);
    a.prepare (rate, 1024);
    const double r = rate;

    // Chunk 1: exactly 1.0 starts nothing. Chunk 2: 10 pairs consumed, the last 4 valid; the
    // first valid one starts a run, 0.97 keeps it going, 0.9 only counts down the hold.
    probe.script.push_back (Probe::consecutive ({ 1.0, 1.0, 0.5 }, 0.0));
    // Positions run upwards from the second argument, so 1.02 sits at 9, 0.97 at 10, 1.05 at 11
    // and 0.9 at 12.
    Probe::Chunk second = Probe::consecutive ({ 1.02, 0.97, 1.05, 0.9 }, 9.0);
    second.consumed = 10;
    probe.script.push_back (second);
    a.pushBlock (silence (1));
    a.pushBlock (silence (1));
    // The clock counts consumed input, not valid results: 3 + 10 = 13. Counting results would give
    // 7 and shift the events that follow.
    EXPECT_EQ (Probe::truePeakClock (a), 13);

    auto e = events (a);
    ASSERT_EQ (e.size(), 1u);
    EXPECT_EQ (e[0].kind, Event::truePeakOver);
    EXPECT_DOUBLE_EQ (e[0].startSeconds, 9.0 / r); // clock 3 + 10 consumed − 4 valid
    EXPECT_TRUE (e[0].inSettleWindow);
    // An open event shows the level it started with, although 1.05 has already been seen. The
    // maximum of the run appears once the event closes.
    EXPECT_NEAR (e[0].level, db (1.02f), 1e-5);
    EXPECT_FALSE (e[0].closed);

    // 479 results at the threshold keep it open; the 480th ends it.
    probe.script.push_back (Probe::consecutive (std::vector<double> (478, 0.9660508632659912), 13.0));
    // The value is −0.3 dB written as a linear level, and continuing takes more than that.
    // Together with 0.9 at position 12, these 478 results make 479 below or at the limit, one
    // short of the hold.
    a.pushBlock (silence (1));
    EXPECT_FALSE (events (a)[0].closed);
    probe.script.push_back (Probe::consecutive ({ 0.5 }, 491.0));
    a.pushBlock (silence (1));
    e = events (a);
    ASSERT_EQ (e.size(), 1u);
    EXPECT_TRUE (e[0].closed);
    // Last result above the threshold at position 11; the run ended at 491 = 11 + 480.
    EXPECT_DOUBLE_EQ (e[0].durationSeconds, (491.0 - 480.0 - 9.0) / r);
    EXPECT_NEAR (e[0].level, db (1.05f), 1e-5);

    const auto w = a.sessionWindow.snapshot (rate);
    EXPECT_EQ (w.truePeakOverEvents, 1);
    // The 1.0 values in the first chunk are above −0.3 dB but do not count, because no run was
    // open yet.
    EXPECT_DOUBLE_EQ (w.truePeakOverSeconds, 3.0 / r); // 1.02, 0.97, 1.05
    ASSERT_TRUE (w.truePeakValid);
    EXPECT_NEAR (w.truePeakDbtp, db (1.05), 1e-5);
    EXPECT_DOUBLE_EQ (w.truePeakSeconds, 11.0 / r);
    EXPECT_TRUE (w.truePeakInSettleWindow);
    EXPECT_TRUE (w.complete);
}

// The maximum is replaced only by a strictly larger value, so its time stays with the first
// occurrence. Positions may be fractional: the second value of a chunk starting at 600.25 lies at
// 601.25.
TEST (KestovarAnalyzerDelivery, WindowKeepsTheEarliestLargestTruePeakWithItsTimes)
{
    KestovarAnalyzer a;
    Probe probe;
    probe.attach (a);
    a.prepare (rate, 512);
    a.hostTransport = { true, true, true, 480000 };

    // One block of two chunks: the maximum 0.8 appears twice; the earlier one counts.
    probe.script.push_back (Probe::consecutive ({ 0.2, 0.8, 0.3 }, 600.25));
    // The equal maximum sits in the next chunk of the same block, so the earlier one must survive
    // from chunk to chunk as well as within one.
    probe.script.push_back (Probe::consecutive ({ 0.8, 0.1 }, 700.5));
    a.pushBlock (silence (1024));

    auto w = a.sessionWindow.snapshot (rate);
    ASSERT_TRUE (w.truePeakValid);
    EXPECT_NEAR (w.truePeakDbtp, db (0.8), 1e-5);
    EXPECT_DOUBLE_EQ (w.truePeakSeconds, 601.25 / rate);
    EXPECT_TRUE (w.truePeakHostTimeValid);
    // Host time is the timeline at the start of the block plus the position within it, fraction
    // included.
    EXPECT_DOUBLE_EQ (w.truePeakHostSeconds, (480000.0 + 601.25) / rate);
    EXPECT_FALSE (w.truePeakInSettleWindow);
    EXPECT_EQ (w.truePeakOverEvents, 0);

    // A later equal value does not move it; a larger one does, in both windows.
    probe.script.push_back (Probe::consecutive ({ 0.8 }, 1500.0));
    a.pushBlock (silence (512));
    EXPECT_DOUBLE_EQ (a.sessionWindow.snapshot (rate).truePeakSeconds, 601.25 / rate);
    probe.script.push_back (Probe::consecutive ({ 0.9 }, 2000.0));
    a.pushBlock (silence (512));
    EXPECT_DOUBLE_EQ (a.sessionWindow.snapshot (rate).truePeakSeconds, 2000.0 / rate);
    EXPECT_DOUBLE_EQ (a.passWindow.snapshot (rate).truePeakSeconds, 2000.0 / rate);
}

// Lost input must still advance the clock, otherwise later times would come out too early. 4800
// measured plus 2000 lost samples put the start of the new stream at 6800, which is added to
// positions reported after the restart.
TEST (KestovarAnalyzerDelivery, LostTruePeakInputMakesWindowsIncompleteAndKeepsTheSessionClock)
{
    KestovarAnalyzer a;
    Probe probe;
    probe.attach (a);
    a.prepare (rate, 4800);

    // 4800 results with an over still running at the end, then the tracker drops 2000
    // samples and restarts its stream, then a peak at position 10.5 of the new stream.
    std::vector<double> values (4800, 0.5);
    // Only nine results follow this one, far fewer than the hold, so the over is still open when
    // the loss arrives.
    values[4790] = 1.2;
    probe.script.push_back (Probe::consecutive (values, 0.0));
    // This chunk carries no results, only the news of the loss and the restart.
    Probe::Chunk lost;
    lost.lost = 2000;
    lost.resynchronised = true;
    probe.script.push_back (lost);
    std::vector<double> after (100, 0.25);
    after[10] = 1.1;
    probe.script.push_back (Probe::consecutive (after, 0.5));
    pushInBlocks (a, silence (3 * 4800), 4800);

    EXPECT_EQ (Probe::truePeakClock (a), 4800 + 2000 + 100);
    const auto w = a.sessionWindow.snapshot (rate);
    EXPECT_FALSE (w.complete);
    EXPECT_EQ (w.unmeasuredSamples, 2000);
    EXPECT_FALSE (a.passWindow.snapshot (rate).complete);
    ASSERT_TRUE (w.truePeakValid);
    // The loss marks the window incomplete but does not erase what was measured: 1.2 from before
    // it still beats 1.1 from after it.
    EXPECT_NEAR (w.truePeakDbtp, db (1.2), 1e-5);
    EXPECT_DOUBLE_EQ (w.truePeakSeconds, 4790.0 / rate);
    EXPECT_EQ (w.truePeakOverEvents, 2);

    const auto e = events (a);
    ASSERT_EQ (e.size(), 2u);
    EXPECT_TRUE (e[0].closed); // ended where the input was lost
    // A run ended by the hold lasts until its last result above the limit. This one is cut off by
    // the loss and lasts up to that point, so it gets 10 frames instead of 0.
    EXPECT_DOUBLE_EQ (e[0].durationSeconds, (4800.0 - 4790.0) / rate);
    // The event start is a whole frame: position 10.5 is logged as 10. The time of the window's
    // maximum keeps its fraction, as the check at 20.5 shows.
    EXPECT_DOUBLE_EQ (e[1].startSeconds, (6800.0 + 10.0) / rate);

    // The slots restarted: only the new results count (too few to close a slot).
    EXPECT_EQ (a.truePeakMax3sDb.load(), -144.0f);

    // A new maximum after the resynchronisation is timed on the session clock.
    Probe::Chunk louder = Probe::consecutive ({ 1.5 }, 20.5);
    probe.script.push_back (louder);
    a.pushBlock (silence (4800));
    const auto w2 = a.sessionWindow.snapshot (rate);
    EXPECT_DOUBLE_EQ (w2.truePeakSeconds, (6800.0 + 20.5) / rate);
    EXPECT_FALSE (w2.truePeakInSettleWindow);
}

// A block without frames still runs the collecting and publishing steps, so late results reach the
// window and the log. The elapsed time stays at the 512 frames pushed before.
TEST (KestovarAnalyzerDelivery, AnEmptyBlockCollectsResultsAndRepublishes)
{
    KestovarAnalyzer a;
    Probe probe;
    probe.attach (a);
    a.prepare (rate, 512);
    a.pushBlock (silence (512));
    probe.script.push_back (Probe::consecutive ({ 1.3 }, 700.0));
    a.pushBlock (silence (0));
    const auto w = a.sessionWindow.snapshot (rate);
    EXPECT_TRUE (w.truePeakValid);
    EXPECT_EQ (w.truePeakOverEvents, 1);
    EXPECT_DOUBLE_EQ (w.elapsedSeconds, 512.0 / rate);
    EXPECT_EQ (events (a).size(), 1u);
}

//==============================================================================
TEST (KestovarAnalyzerDelivery, EventSnapshotCopiesTheNewest256OldestFirst)
{
    KestovarAnalyzer a;
    a.prepare (rate, 4096);
    std::vector<int> at;
    // Clips 500 frames apart exceed the hold of 480, so each makes its own event. The 1000 extra
    // frames in the signal close the last one.
    for (int i = 0; i < 600; ++i)
        at.push_back (i * 500);
    pushInBlocks (a, spikes (600 * 500 + 1000, at), 4096);

    std::vector<Event> out (256);
    const auto s = a.getDeliveryEventSnapshot (out.data(), 256);
    ASSERT_TRUE (s.valid);
    EXPECT_EQ (s.totalEvents, 600);
    EXPECT_EQ (s.retainedEvents, 256);
    EXPECT_EQ (s.copiedEvents, 256);
    // earlierEvents have dropped out of the log for good: 600 − 256 = 344. omittedEvents are still
    // retained but did not fit into the caller's array.
    EXPECT_EQ (s.earlierEvents, 344);
    EXPECT_EQ (s.omittedEvents, 0);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_DOUBLE_EQ (out[(size_t) i].startSeconds, (344 + i) * 500.0 / rate);
        ASSERT_TRUE (out[(size_t) i].closed);
    }
    // The window's counter is independent of the log's capacity and keeps the full number.
    EXPECT_EQ (a.sessionWindow.snapshot (rate).clipEvents, 600);

    // A smaller array gets the newest events that fit, and nothing beyond it.
    std::vector<Event> small (12);
    // Marker values behind the ten slots offered; they must come back unchanged.
    small[10].level = small[11].level = -7.0f;
    const auto t = a.getDeliveryEventSnapshot (small.data(), 10);
    ASSERT_TRUE (t.valid);
    EXPECT_EQ (t.copiedEvents, 10);
    EXPECT_EQ (t.retainedEvents, 256);
    // 256 retained minus 10 copied. The ten are the newest, numbers 590 to 599, still in ascending
    // order.
    EXPECT_EQ (t.omittedEvents, 246);
    EXPECT_DOUBLE_EQ (small[0].startSeconds, 590 * 500.0 / rate);
    EXPECT_DOUBLE_EQ (small[9].startSeconds, 599 * 500.0 / rate);
    EXPECT_EQ (small[10].level, -7.0f);
    EXPECT_EQ (small[11].level, -7.0f);

    // A missing array makes the snapshot invalid, while a capacity of zero merely copies nothing.
    EXPECT_FALSE (a.getDeliveryEventSnapshot (nullptr, 256).valid);
    EXPECT_EQ (a.getDeliveryEventSnapshot (small.data(), 0).copiedEvents, 0);
}

// reset only places a request; the next push carries it out. In between, the log already reads as
// empty and the session window reports itself invalid, so a reader does not take old figures for
// new ones.
TEST (KestovarAnalyzerDelivery, SessionResetEmptiesWindowsAndLogAndPassRestartOnlyThePass)
{
    KestovarAnalyzer a;
    a.prepare (rate, 512);
    pushInBlocks (a, spikes (4800, { 100, 2000 }), 512);
    ASSERT_EQ (events (a).size(), 2u);

    // A pass restart leaves the session alone.
    a.hostTransport = { true, true, true, 0 };
    a.pushBlock (silence (512));
    EXPECT_EQ (a.passWindow.snapshot (rate).clipEvents, 0);
    EXPECT_EQ (a.sessionWindow.snapshot (rate).clipEvents, 2);

    a.reset();
    std::vector<Event> out (256);
    const auto pending = a.getDeliveryEventSnapshot (out.data(), 256);
    EXPECT_TRUE (pending.valid);
    EXPECT_EQ (pending.totalEvents, 0);
    EXPECT_EQ (pending.copiedEvents, 0);
    EXPECT_FALSE (a.sessionWindowIsValid());

    // An empty block is enough to carry out the reset, and since it brings no frames the windows
    // stay unmeasured.
    a.pushBlock (silence (0));
    EXPECT_TRUE (a.sessionWindowIsValid());
    const auto w = a.sessionWindow.snapshot (rate);
    EXPECT_FALSE (w.measured);
    EXPECT_EQ (w.clipEvents, 0);
    EXPECT_FALSE (a.passWindow.snapshot (rate).measured);
    EXPECT_TRUE (events (a).empty());

    // The first frame after the reset is in the settle window again.
    a.pushBlock (spikes (512, { 0 }));
    const auto e = events (a);
    ASSERT_EQ (e.size(), 1u);
    EXPECT_TRUE (e[0].inSettleWindow);
    EXPECT_DOUBLE_EQ (e[0].startSeconds, 0.0);
}

// The clips form groups of up to three, 54 frames apart, with 1023 frames between groups, so the
// signal has both joined and separate runs. The groups recur every 1131 frames and thus meet the
// 512-frame chunk boundaries at changing places.
TEST (KestovarAnalyzerDelivery, LongBlocksGiveTheEventsOfTheirChunks)
{
    std::vector<int> at;
    for (int i = 0; i < 40; ++i)
        at.push_back (i * 377 + (i % 3) * 700);
    const auto signal = spikes (30000, at);
    auto run = [&] (int blockSize)
    {
        KestovarAnalyzer a;
        a.prepare (rate, 512);
        pushInBlocks (a, signal, blockSize);
        return std::make_pair (events (a), a.sessionWindow.snapshot (rate));
    };
    const auto [chunked, chunkedWindow] = run (3 * 512);
    const auto [split, splitWindow] = run (512);
    ASSERT_EQ (chunked.size(), split.size());
    for (size_t i = 0; i < chunked.size(); ++i)
    {
        // Compared exactly: both runs should arrive at the same frame counts and divide them by
        // the same rate, so no rounding difference is allowed.
        EXPECT_EQ (chunked[i].startSeconds, split[i].startSeconds);
        EXPECT_EQ (chunked[i].durationSeconds, split[i].durationSeconds);
        EXPECT_EQ (chunked[i].closed, split[i].closed);
    }
    EXPECT_EQ (chunkedWindow.clipFrames, splitWindow.clipFrames);
    EXPECT_EQ (chunkedWindow.clipSeconds, splitWindow.clipSeconds);
}

//==============================================================================
// A reader takes window and event snapshots while blocks with clips and true-peak overs
// are pushed and resets are requested: under TSan this proves the publication is race
// free, and every snapshot must hold together.
TEST (KestovarAnalyzerDeliveryThreaded, SnapshotsStayCoherentWhileBlocksAndResetsArrive)
{
    KestovarAnalyzer a;
    a.prepare (rate, 256);

    Probe probe;
    probe.attach (a);
    // A plain integer, advanced only in generate as blocks are pushed from the main thread. The
    // reader must not touch it.
    std::int64_t chunk = 0;
    probe.generate = [&chunk] (int length)
    {
        ++chunk;
        std::vector<double> values ((size_t) length, 0.5);
        // Every seventh chunk begins with up to three results at 1.2 and the rest are 0.5. Only
        // two peak levels can occur, so the reader can recognise a mixed-up copy by any other
        // value.
        for (int i = 0; i < std::min (length, 3); ++i)
            values[(size_t) i] = chunk % 7 == 0 ? 1.2 : 0.5;
        return Probe::consecutive (values, (double) (chunk * length));
    };

    std::vector<int> at;
    for (int i = 0; i < 200; ++i)
        at.push_back (i * 997);
    const auto signal = spikes (200 * 997, at);
    std::atomic<bool> stop { false };
    std::atomic<bool> readerSawValidCopies { false };

    std::thread reader ([&]
    {
        std::vector<Event> out (256);
        int validEvents = 0, validWindows = 0;
        while (! stop.load())
        {
            const auto e = a.getDeliveryEventSnapshot (out.data(), (int) out.size());
            // A copy may be invalid when it meets a write or a reset. Such copies are skipped, and
            // only valid ones have to hold together.
            if (e.valid)
            {
                ++validEvents;
                // A failed ASSERT leaves the lambda and ends the reader. If it has not yet
                // reported valid copies, the main loop then runs on until its deadline.
                ASSERT_GE (e.totalEvents, 0);
                ASSERT_LE (e.copiedEvents, 256);
                ASSERT_EQ (e.retainedEvents, std::min<std::int64_t> (e.totalEvents, 256));
                ASSERT_EQ (e.earlierEvents, e.totalEvents - e.retainedEvents);
                for (int i = 0; i < e.copiedEvents; ++i)
                {
                    const auto& ev = out[(size_t) i];
                    ASSERT_TRUE (ev.kind == Event::clip || ev.kind == Event::truePeakOver);
                    ASSERT_GE (ev.startSeconds, 0.0);
                    ASSERT_GE (ev.durationSeconds, 0.0);
                    ASSERT_TRUE (ev.closed || ev.durationSeconds == 0.0);
                    ASSERT_TRUE (ev.kind != Event::clip || ev.level == 1.0f);
                    ASSERT_TRUE (ev.kind != Event::truePeakOver || std::abs (ev.level - (float) db (1.2)) < 1e-4f);
                }
            }

            // A reset may arrive between this check and the snapshot. The assertions are therefore
            // relations that hold in any state, before or after it, and not fixed totals.
            if (a.sessionWindowIsValid())
            {
                const auto w = a.sessionWindow.snapshot (a.getSampleRate());
                ++validWindows;
                // Seconds are turned back into frames here, and half a frame absorbs the rounding.
                ASSERT_LE (w.clipSeconds * rate, w.elapsedSeconds * rate + 0.5);
                ASSERT_LE (w.clipEvents, w.clipFrames);
                ASSERT_GE (w.minCorrelation, -1.0f);
                ASSERT_LE (w.minCorrelation, 1.0f);
                ASSERT_TRUE (! w.truePeakValid || std::abs (w.truePeakDbtp - (float) db (1.2)) < 1e-4f
                             || std::abs (w.truePeakDbtp - (float) db (0.5)) < 1e-4f);
                ASSERT_LE (w.truePeakOverEvents, w.truePeakOverSeconds * rate + 0.5);
                ASSERT_TRUE (w.complete);
                ASSERT_EQ (w.measured, w.elapsedSeconds > 0.0);
            }
            (void) a.passWindow.snapshot (rate);
            if (validEvents > 0 && validWindows > 0)
                readerSawValidCopies = true;
        }
        // Without these two the test could pass without having checked a single copy.
        EXPECT_GT (validEvents, 0);
        EXPECT_GT (validWindows, 0);
    });
    std::thread resetter ([&]
    {
        while (! stop.load())
        {
            // The pause leaves time for frames and events to gather between resets; without it the
            // reader might find little but empty windows.
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            a.reset();
        }
    });

    // At least six rounds, and on until the reader has had its turn, however the threads
    // are scheduled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    for (int round = 0; round < 6 || (! readerSawValidCopies && std::chrono::steady_clock::now() < deadline); ++round)
        pushInBlocks (a, signal, 256);

    // Must come before the joins, because both threads loop until they see it.
    stop = true;
    reader.join();
    resetter.join();

    // The last reset may have been requested after the final push. With both threads ended, one
    // empty block carries it out and no new request can follow.
    a.pushBlock (silence (0));
    EXPECT_TRUE (a.sessionWindowIsValid());
}

} // namespace
} // namespace DeliveryWindowTests
