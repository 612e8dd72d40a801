// What the HISTORY view asks to repaint on the editor's tick: nothing on the ticks between
// two history samples or while the file cursor stays within one, the view when a sample
// arrives or the offline-render badge comes; a window that paints only what was asked for
// shows what a fresh paint shows.
#include "ViewRepaintTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/LoudnessHistoryView.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace LoudnessHistoryViewRepaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Series = FileHistory::Series;
    constexpr int width = 1256, height = 466;
    const juce::Colour background = KestovarGUIPalette::background;

    float wobble (Series series, int i)
    {
        return -14.0f - 2.0f * (float) FileHistory::indexOf (series) + 3.0f * std::sin ((float) i / 7.0f);
    }

    struct HistoryRepaint : ::testing::Test
    {
        HistoryRepaint()
        {
            for (auto& history : p->liveAnalyzer.history)
                history.prepare (3000, 0.2);
            appendSamples (0, 600);
        }

        /** Samples `from` to `to` − 1 on every live ring, sample i at (i + 1) × 0.2 s. */
        void appendSamples (int from, int to)
        {
            for (auto series : LoudnessHistoryView::seriesOfTrace)
                for (int i = from; i < to; ++i)
                    p->liveAnalyzer.getHistory (series).append ((i + 1) * 0.2, wobble (series, i));
        }

        /** Ten minutes of a file's history in slot A, shown as the file source at `cursor`. */
        void showFileHistory (double cursor)
        {
            auto& store = p->fileSessions[0].analysis.history;
            store.begin (48000.0, 48000LL * 600);
            for (int i = 0; i < 3000; ++i)
                store.append ({ wobble (Series::shortTermLufs, i), -14.2f, -20.0f + (float) i / 300.0f, 11.0f, 0.9f, -1.2f });
            store.publish();
            p->fileSessions[0].analysis.status.store ((1u << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::ready);
            p->fileSessions[0].cursorSeconds = cursor;
            p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
        }

        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
    };
}

//==============================================================================
TEST_F (HistoryRepaint, LiveHistoryBetweenSamplesAsksForNothingAndANewSampleRepaints)
{
    LoudnessHistoryView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);
    EXPECT_EQ (ticks.requestsOver (30), 0);

    LoudnessHistoryView fresh (*p);
    fresh.refresh (0.0);
    EXPECT_TRUE (sameImage (window.image, paintOver (fresh, width, height, background)));

    // A sample arrives: the window slides on and every trace moves.
    appendSamples (600, 601);
    view.refresh (0.0);
    const auto layout = LoudnessHistoryView::layoutFor ((float) width, (float) height);
    EXPECT_TRUE (window.recorder.touched (layout.levelPlot.toNearestInt()));
    EXPECT_TRUE (window.recorder.touched (layout.lowerPlot.toNearestInt()));
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);

    // The host renders offline: the badge shows.
    p->liveAnalyzer.offlineRender = true;
    EXPECT_GT (ticks.once(), 0);
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
    p->liveAnalyzer.offlineRender = false;
}

TEST_F (HistoryRepaint, AFileCursorWithinOneSampleAsksForNothingAndTheNextSampleRepaints)
{
    showFileHistory (300.0);
    LoudnessHistoryView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);
    EXPECT_EQ (ticks.requestsOver (30), 0);

    // Playing: 0.15 s stays within the sample at 300 s; 0.2 s reaches the next.
    auto& cursor = p->fileSessions[0].cursorSeconds;
    cursor = 300.15;
    EXPECT_EQ (ticks.once(), 0);
    cursor = 300.2;
    EXPECT_GT (ticks.once(), 0);
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));

    LoudnessHistoryView fresh (*p);
    fresh.refresh (0.0);
    EXPECT_TRUE (sameImage (window.image, paintOver (fresh, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
    p->fileSessions[0].analysis.status.store (0);
}

} // namespace
} // namespace LoudnessHistoryViewRepaintTests
