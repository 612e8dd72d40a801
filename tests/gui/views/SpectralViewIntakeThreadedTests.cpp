// The view refreshing on its thread while an audio thread runs the live spectrum: the line,
// the dual bars and the spectrogram rows are taken without a race and stay coherent.
#include "SpectralViewTestSupport.h"

#include "support/TestSignals.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace SpectralViewIntakeThreadedTests
{
namespace
{

using namespace quillfen::test;

TEST (SpectralViewIntakeThreaded, RefreshWhileTheAudioThreadWritesStaysCoherent)
{
    constexpr double rate = 8000.0;
    constexpr int block = 256;
    auto p = makeQuietProcessor();
    p->liveSpectrum.prepare (rate, block);
    SpectralView view (*p);
    view.refresh (0.0);

    // A −6 dBFS 1 kHz sine on both channels, looped by the audio thread.
    const auto signal = makeSine (rate, 2, 1000.0, -6.0, 1.0);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> chunk (2, block);
        int start = 0;
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                chunk.copyFrom (ch, 0, signal, ch, start, block);
            p->liveSpectrum.process (chunk);
            start = (start + block) % (signal.getNumSamples() - block);
            blocks.fetch_add (1);
        }
    });

    const int toneBin = (int) std::lround (1000.0 / (rate / p->liveSpectrum.fftSize));
    std::int64_t lastRendered = 0;
    bool sawTone = false;
    for (int i = 0; i < 150; ++i)
    {
        view.applyForeground (i % 2 == 0 ? SpectralView::Foreground::line : SpectralView::Foreground::bars);
        view.refresh (0.0);

        EXPECT_GE (view.rowsRendered, lastRendered);
        lastRendered = view.rowsRendered;
        ASSERT_EQ (view.lineBins, p->liveSpectrum.binCount);
        for (int k = 0; k < view.lineBins; k += 61)
            ASSERT_TRUE (view.lineDb[(size_t) k] >= -130.0f && view.lineDb[(size_t) k] <= 6.0f) << k << " " << view.lineDb[(size_t) k];
        sawTone = sawTone || view.lineDb[(size_t) toneBin] > -20.0f;
        if (i % 2 == 1)
        {
            EXPECT_TRUE (view.dualBarsValid);
        }

        // At least a block between refreshes, so that both threads progress on a busy machine.
        const int seen = blocks.load();
        waitUntil ([&] { return blocks.load() > seen; }, std::chrono::seconds (10));
    }
    stop = true;
    audio.join();

    EXPECT_TRUE (sawTone);
    EXPECT_GT (lastRendered, 0);
}

} // namespace
} // namespace SpectralViewIntakeThreadedTests
