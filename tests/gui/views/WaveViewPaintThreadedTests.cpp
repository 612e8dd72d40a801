// The WAVE view refreshes and paints while another thread writes the waveform it shows: appends, clears,
// requested resets and overview merges. Runs under TSan.
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/WaveView.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace WaveViewPaintThreadedTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** A low rate fills the 16384 overview columns within a second of writing, so that the
        overview merges (and its sequence turns odd) again and again while paint runs. */
    constexpr double lowRate = 8000.0;
    constexpr float noiseAmplitude = 0.5f;
    constexpr int blockFrames = 512;
    constexpr int paints = 60;

    /** Every value a column can hold comes from the signal or is 0, even when torn. */
    bool withinSignal (const WaveView::Column& c)
    {
        for (const float v : { c.minLeft, c.maxLeft, c.minRight, c.maxRight })
            if (! (std::abs (v) <= noiseAmplitude))
                return false;
        return c.minLeft <= 0.0f && c.maxLeft >= 0.0f && c.minRight <= 0.0f && c.maxRight >= 0.0f;
    }
}

TEST (WaveViewPaintThreaded, PaintStaysWithinBoundsWhileAWriterAppendsClearsAndMerges)
{
    auto p = makeQuietProcessor();
    auto& w = p->liveWaveform;
    w.prepare (lowRate);
    const auto noise = makeWhiteNoise (lowRate, 2, 1.0, noiseAmplitude, 9);
    // A first second, so that the picture is drawn from the start.
    for (int start = 0; start + blockFrames <= noise.getNumSamples(); start += blockFrames)
        w.pushBlock (slice (noise, start, blockFrames), true);

    WaveView view (*p);
    view.spanBar.selectedIndex = WaveView::sixtySeconds;

    std::atomic<bool> stop { false };
    std::atomic<int> clears { 0 }, merges { 0 };
    std::thread writer ([&]
    {
        std::vector<juce::AudioBuffer<float>> blocks;
        for (int start = 0; start + blockFrames <= noise.getNumSamples(); start += blockFrames)
            blocks.push_back (slice (noise, start, blockFrames));

        int lastCount = 0;
        for (std::size_t i = 0; ! stop.load(); ++i)
        {
            w.pushBlock (blocks[i % blocks.size()], true);
            const int count = w.publishedOverviewCount.load();
            if (count < lastCount)
                ++merges;
            lastCount = count;

            if (i % 4000 == 3999)
            {
                w.clear();
                ++clears;
                lastCount = 0;
            }
            else if (i % 4000 == 1999)
            {
                w.resetGeneration.fetch_add (1);   // applied by the next pushBlock
                ++clears;
                lastCount = 0;
            }
        }
    });

    constexpr int width = 700, height = 320;
    int drawnPictures = 0;
    for (int i = 0; i < paints; ++i)
    {
        p->waveSpectralColour = (i % 2) == 1;
        // The tick's refresh reads what the writer publishes, to ask for what changed.
        view.refresh (0.0);
        const auto image = paintOver (view, width, height, KestovarGUIPalette::background);
        ASSERT_TRUE (image.isValid());
        if (view.overviewSpanSeconds > 0.0)
            ++drawnPictures;

        ASSERT_LE ((int) view.columns.size(), width);
        for (const auto& c : view.columns)
            ASSERT_TRUE (! c.valid || withinSignal (c)) << "paint " << i;

        // The overview's columns as paint builds them, then checked.
        const int built = view.buildOverviewColumns (w, width - 12, (i % 2) == 1);
        ASSERT_EQ (built, width - 12);
        for (const auto& c : view.columns)
            ASSERT_TRUE (! c.valid || withinSignal (c)) << "overview " << i;
    }

    stop = true;
    writer.join();

    EXPECT_GT (drawnPictures, 0);
    EXPECT_GE (view.overviewSpanSeconds, 30.0);
    // The writer really did change the waveform under the paints.
    EXPECT_GT (clears.load() + merges.load(), 0);
}

} // namespace
} // namespace WaveViewPaintThreadedTests
