#include "gui/views/SpectralView.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

using namespace quillfen::test;

namespace
{
    constexpr int liveSource = (int) QuillfenAudioProcessor::AnalysisSource::live;
    constexpr int fileSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
}

TEST (SpectralView, StartsWithTheProcessorsSpectrogramLayer)
{
    for (const bool shown : { true, false })
    {
        auto p = makeQuietProcessor();
        p->spectralSpectrogram = shown;
        SpectralView view (*p);
        EXPECT_EQ (view.spectrogramShown, shown);
        EXPECT_FALSE (view.showingFile);
        EXPECT_EQ (view.getPresentationGeneration(), 0u);
        EXPECT_FALSE (view.onBandSoloChanged);
    }
}

TEST (SpectralView, SyncTakesOverAChangedSpectrogramLayerOnce)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);
    ASSERT_TRUE (view.spectrogramShown);

    view.syncSpectrogramLayer(); // unchanged: nothing happens
    EXPECT_EQ (view.getPresentationGeneration(), 0u);

    p->spectralSpectrogram = false;
    view.syncSpectrogramLayer();
    EXPECT_FALSE (view.spectrogramShown);
    EXPECT_EQ (view.getPresentationGeneration(), 1u);

    view.syncSpectrogramLayer();
    EXPECT_EQ (view.getPresentationGeneration(), 1u);

    p->spectralSpectrogram = true;
    view.syncSpectrogramLayer();
    EXPECT_TRUE (view.spectrogramShown);
    EXPECT_EQ (view.getPresentationGeneration(), 2u);
}

TEST (SpectralView, LiveResetEmptiesTheDisplayOnlyWhileLive)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);

    view.resetLiveDisplay();
    EXPECT_EQ (view.getPresentationGeneration(), 1u);

    p->analysisSource = fileSource;
    view.refresh (0.0); // the view now shows the file: a new picture
    ASSERT_TRUE (view.showingFile);
    const auto shownFile = view.getPresentationGeneration();
    EXPECT_EQ (shownFile, 2u);

    view.resetLiveDisplay();
    EXPECT_EQ (view.getPresentationGeneration(), shownFile);

    p->analysisSource = liveSource;
    view.refresh (0.0);
    EXPECT_FALSE (view.showingFile);
    view.refresh (0.0); // no switch, no new picture
    EXPECT_EQ (view.getPresentationGeneration(), shownFile + 1);
}

TEST (SpectralView, ViewResetAsksTheAudioThreadToClearTheSpectrogram)
{
    auto p = makeQuietProcessor();
    SpectralView view (*p);
    const int before = p->liveSpectrum.resetRequests.load();

    ASSERT_TRUE (view.hasViewReset());
    view.onViewReset();

    EXPECT_EQ (p->liveSpectrum.resetRequests.load(), before + 1);
    EXPECT_EQ (view.getPresentationGeneration(), 1u);
}
