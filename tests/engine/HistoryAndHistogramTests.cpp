/*
 * Checks that measurements taken over time are thinned to one per interval and kept in bounded
 * windows, both in the two stores alone and through the analyzer that feeds a history store. Each
 * store is sized first, then fed timestamped values; it refuses values that come too soon and
 * drops its oldest entry when full. In the analyzer tests a block is pushed and then a recording
 * tick follows, so sample times come from the audio consumed, not from a clock. The last test has
 * one thread write to both stores while another copies them out.
 */
#include "engine/HistogramAccumulator.h"
#include "engine/KestovarAnalyzer.h"
#include "engine/MetricHistoryBuffer.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace HistoryAndHistogramTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr double rate = 48000.0;
    using Series = FileHistory::Series;
}

//==============================================================================
TEST (MetricHistoryBuffer, KeepsOneSamplePerIntervalAndTheNewest3000)
{
    MetricHistoryBuffer h;
    EXPECT_FALSE (h.append (1.0, 1.0f)); // no ring before prepare
    EXPECT_DOUBLE_EQ (h.getInterval(), 0.1);

    h.prepare (3000, 0.2);
    EXPECT_TRUE (h.append (0.0, 1.0f));
    EXPECT_FALSE (h.append (0.0, 2.0f));            // same time: dropped
    EXPECT_FALSE (h.append (0.2 - 2.0e-9, 2.0f));   // short of the interval
    EXPECT_TRUE (h.append (0.2 - 0.5e-9, 2.0f));    // within the 1 ns slack
    // Rounding can make neighbouring multiples of 0.2 differ by slightly less than 0.2, and the
    // slack keeps these from being dropped. The loop adds 2999 samples to the two already stored,
    // one more than the ring holds.
    for (int i = 2; i <= 3000; ++i)
        ASSERT_TRUE (h.append (0.2 * i, (float) i));
    EXPECT_EQ (h.getCount(), 3000);

    const auto samples = h.copyOldestFirst();
    ASSERT_EQ (samples.size(), 3000u);
    EXPECT_EQ (samples.front().value, 2.0f); // 3001 appended: the first is gone
    EXPECT_EQ (samples.back().value, 3000.0f);
    EXPECT_DOUBLE_EQ (samples.back().timeSeconds, 600.0);

    // Clearing drops the samples but keeps the capacity. The remembered time must go as well:
    // otherwise time 0.0 would lie before the last accepted time of 600 s and be refused.
    h.clear();
    EXPECT_EQ (h.getCount(), 0);
    EXPECT_EQ (h.getSize(), 3000);
    EXPECT_TRUE (h.append (0.0, 5.0f)); // the last time is forgotten too
}

TEST (KestovarAnalyzerHistory, SixteenMillisecondTicksGiveSamplesEveryPointTwoSeconds)
{
    KestovarAnalyzer a;
    a.prepare (rate, 768);
    const auto signal = makeSine (rate, 2, 1000.0, -6.0, 3.2);

    // One tick after every 16 ms block: 200 ticks over 3.2 s.
    std::vector<double> times;
    // The first tick records at 0.016 s. Twelve more ticks span just 0.192 s, so the thirteenth,
    // 0.208 s later, is the next one accepted. Ticks 1, 14, 27 and so on up to 196 make 16 samples
    // within the 200 ticks.
    for (int start = 0; start + 768 <= signal.getNumSamples(); start += 768)
    {
        a.pushBlock (slice (signal, start, 768));
        a.recordHistorySamples();
    }
    for (const auto series : { Series::shortTermLufs, Series::integratedLufs, Series::loudnessRange, Series::crestDb,
                               Series::correlation, Series::truePeakDbtp })
        EXPECT_EQ (a.getHistory (series).getCount(), 16) << (int) series;

    const auto crest = a.getHistory (Series::crestDb).copyOldestFirst();
    EXPECT_DOUBLE_EQ (crest[0].timeSeconds, 0.016);
    for (size_t i = 1; i < crest.size(); ++i)
    {
        const double spacing = crest[i].timeSeconds - crest[i - 1].timeSeconds;
        EXPECT_GE (spacing, 0.2 - 1e-9);
        // A sample can be late by less than one tick, because recording happens at the first tick
        // that reaches the interval.
        EXPECT_LT (spacing, 0.2 + 0.016);
    }
    EXPECT_NEAR (crest.back().value, 3.0103f, 1e-3f);
    EXPECT_EQ (crest.front().value, -144.0f); // no 100 ms slot closed at 16 ms

    const auto correlation = a.getHistory (Series::correlation).copyOldestFirst();
    EXPECT_NEAR (correlation.back().value, 1.0f, 1e-6f);
    // The last sample is taken at tick 196, which is 3.136 s, so the 3 s short-term window has
    // filled by then. A shorter signal would leave the idle value in this series.
    const auto shortTerm = a.getHistory (Series::shortTermLufs).copyOldestFirst();
    EXPECT_EQ (shortTerm.front().value, -144.0f);   // no short-term value yet
    EXPECT_NEAR (shortTerm.back().value, -6.0f, 0.05f); // a 1 kHz sine at −6 dBFS on both channels
    const auto integrated = a.getHistory (Series::integratedLufs).copyOldestFirst();
    EXPECT_NEAR (integrated.back().value, -6.0f, 0.05f);
    const auto truePeak = a.getHistory (Series::truePeakDbtp).copyOldestFirst();
    EXPECT_EQ (truePeak.back().value, -144.0f); // true peak off

    // Reset: empty at once, and nothing is recorded until the reset is applied.
    a.reset();
    EXPECT_EQ (a.getHistory (Series::crestDb).getCount(), 0);
    a.recordHistorySamples();
    EXPECT_EQ (a.getHistory (Series::crestDb).getCount(), 0);
    // The next block applies the pending reset and restarts the sample count. The new history
    // therefore begins at 0.016 s again instead of continuing from 3.2 s.
    a.pushBlock (slice (signal, 0, 768));
    a.recordHistorySamples();
    EXPECT_EQ (a.getHistory (Series::crestDb).getCount(), 1);
    EXPECT_DOUBLE_EQ (a.getHistory (Series::crestDb).copyOldestFirst()[0].timeSeconds, 0.016);
}

TEST (KestovarAnalyzerHistory, OfflineRenderRecordsNothing)
{
    KestovarAnalyzer a;
    a.prepare (rate, 512);
    // Offline rendering turns off history recording but not measuring. The 50 blocks cover 2.5 s,
    // long enough for a live analyzer to record several samples, while the total sample count
    // still grows.
    a.offlineRender = true;
    for (int i = 0; i < 50; ++i)
    {
        a.pushBlock (makeSine (rate, 2, 1000.0, -6.0, 0.05));
        a.recordHistorySamples();
    }
    EXPECT_GT (a.getTotalSamples(), 0u);
    for (const auto& h : a.history)
        EXPECT_EQ (h.getCount(), 0);
}

//==============================================================================
TEST (HistogramAccumulator, BinsValuesAcrossTheRange)
{
    // Bins include their lower edge, and the top of the range belongs to the last bin. With 60
    // bins over −60..0 each is 1 dB wide: −30.01 lies 29.99 above the bottom and falls in bin 29.
    // Values outside the range and non-finite ones give −1.
    struct Case { float value; int bin; };
    const Case loudness[] = {
        { -60.0f, 0 }, { 0.0f, 59 }, { -0.5f, 59 }, { -59.5f, 0 }, { -59.0f, 1 }, { -30.0f, 30 }, { -30.01f, 29 },
        { -60.5f, -1 }, { 0.01f, -1 }, { -144.0f, -1 },
        { std::numeric_limits<float>::quiet_NaN(), -1 }, { std::numeric_limits<float>::infinity(), -1 },
    };
    for (const auto& c : loudness)
        EXPECT_EQ (HistogramAccumulator::binIndexFor (c.value, 60, -60.0f, 0.0f), c.bin) << c.value;

    // These bins are 0.5 wide. The value −0.1 scales to −0.2, which a plain integer conversion
    // would turn into bin 0, so the range has to be tested before converting.
    const Case crest[] = { { 0.0f, 0 }, { 0.49f, 0 }, { 0.5f, 1 }, { 29.99f, 59 }, { 30.0f, 59 }, { -0.1f, -1 } };
    for (const auto& c : crest)
        EXPECT_EQ (HistogramAccumulator::binIndexFor (c.value, 60, 0.0f, 30.0f), c.bin) << c.value;
}

TEST (HistogramAccumulator, SlidesItsWindowAndKeepsTotalConsistent)
{
    HistogramAccumulator h;
    EXPECT_FALSE (h.pushSample (-20.0f, 0.0)); // not configured
    h.configure (60, -60.0f, 0.0f, 0.2, 3000);

    // After the loop the window holds one −60 in bin 0, one uncounted −144 and 2998 values of −20
    // in bin 40. The later pushes evict them in exactly this order.
    EXPECT_TRUE (h.pushSample (-60.0f, 0.0));
    EXPECT_FALSE (h.pushSample (-10.0f, 0.0)); // same time: dropped
    EXPECT_TRUE (h.pushSample (-144.0f, 0.2)); // takes a slot, counted in no bin
    for (int i = 2; i < 3000; ++i)
        ASSERT_TRUE (h.pushSample (-20.0f, 0.2 * i));

    HistogramAccumulator::Distribution d;
    h.copyDistribution (d);
    EXPECT_EQ (d.filled, 3000);
    EXPECT_EQ (d.total, 2999);
    EXPECT_EQ (d.counts[0], 1);
    EXPECT_EQ (d.counts[40], 2998);

    // The oldest (counted, bin 0) leaves as a counted value enters: total stays.
    EXPECT_TRUE (h.pushSample (-0.5f, 600.0));
    h.copyDistribution (d);
    EXPECT_EQ (d.total, 2999);
    EXPECT_EQ (d.counts[0], 0);
    EXPECT_EQ (d.counts[59], 1);
    // The uncounted −144 leaves as a counted value enters: total grows.
    EXPECT_TRUE (h.pushSample (-20.0f, 600.2));
    EXPECT_EQ (h.getTotal(), 3000);
    // A value outside the range replaces a counted one: total shrinks.
    EXPECT_TRUE (h.pushSample (-70.0f, 600.4));
    EXPECT_EQ (h.getTotal(), 2999);

    int sum = 0;
    h.copyDistribution (d);
    for (const int c : d.counts)
        sum += c;
    EXPECT_EQ (sum, d.total);

    // A reset empties the counts and the window but keeps the configured bins, so pushing can
    // resume without another configure call.
    h.reset();
    h.copyDistribution (d);
    EXPECT_EQ (d.total, 0);
    EXPECT_EQ (d.filled, 0);
    EXPECT_EQ (d.bins, 60);
    EXPECT_TRUE (h.pushSample (-20.0f, 0.0)); // the last time was forgotten
    EXPECT_EQ (h.getTotal(), 1);
}

// One writer and one reader on each store: under TSan this proves the locking.
TEST (HistoryThreaded, StoresAreSharedSafely)
{
    MetricHistoryBuffer history;
    history.prepare (3000, 0.2);
    HistogramAccumulator histogram;
    histogram.configure (60, -60.0f, 0.0f, 0.2, 3000);
    std::atomic<bool> stop { false };

    std::thread reader ([&]
    {
        MetricHistoryBuffer::Contents contents;
        HistogramAccumulator::Distribution distribution;
        while (! stop.load())
        {
            history.copyContents (contents);
            histogram.copyDistribution (distribution);
            int sum = 0;
            for (const int c : distribution.counts)
                sum += c;
            // Counts and total must come from the same moment, or a push between the two copies
            // would make them disagree. A failed ASSERT returns from this lambda only, so the join
            // below still completes.
            ASSERT_EQ (sum, distribution.total);
            ASSERT_LE (contents.count, 3000);
        }
    });
    for (int i = 0; i < 20000; ++i)
    {
        history.append (0.2 * i, (float) i);
        // The values run from −70 to 9, so some miss the range on either side and the total moves
        // both up and down while the reader copies.
        histogram.pushSample ((float) (i % 80) - 70.0f, 0.2 * i);
        if (i % 5000 == 0)
            history.clear();
    }
    stop = true;
    reader.join();
    // The last clear comes right after sample 15000. The 4999 samples that follow are enough to
    // fill the ring again.
    EXPECT_EQ (history.getCount(), 3000);
}

} // namespace
} // namespace HistoryAndHistogramTests
