// What the DELIVERY view asks to repaint on the editor's tick: nothing while its records are
// unchanged (and no text is built then), the heading, a row, the context box or the log when
// what they show changed; a window that paints only what was asked for shows what a fresh
// paint shows.
#include "ViewRepaintTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/DeliveryView.h"
#include "support/DeliveryFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace DeliveryViewRepaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int width = 1256, height = 466;
    const juce::Colour background = KestovarGUIPalette::background;

    /** A live processor whose analyzer holds a measured pass and session, the host position
        available, and passing mono fold-down records. */
    struct DeliveryRepaint : ::testing::Test
    {
        DeliveryRepaint()
        {
            auto& analyzer = p->liveAnalyzer;
            analyzer.prepare (rate, 480);
            analyzer.consumePendingResetOnAudioThread();
            plant (analyzer.passWindow, { .seconds = 20.0, .truePeakDbtp = -3.0f });
            plant (analyzer.sessionWindow, { .seconds = 95.0, .truePeakDbtp = -2.0f });
            analyzer.hostPositionAvailable.store (true);
            for (auto& record : p->liveMonoFold)
            {
                record = monoFoldRecordWithWorst (0.5);
                record.sampleRate = rate;
            }
        }

        void plant (kestovar::DeliveryWindow& window, const LivePass& facts) { plantWindow (window, rate, facts); }

        /** Where paint puts a row and the heading. */
        juce::Rectangle<int> rowArea (int row) const
        {
            const auto layout = DeliveryView::layoutFor (width, height);
            return DeliveryView::rowsLayout (layout.rows, false).rows[(size_t) row].getSmallestIntegerContainer();
        }
        juce::Rectangle<int> headingArea() const { return DeliveryView::layoutFor (width, height).heading.getSmallestIntegerContainer(); }
        juce::Rectangle<int> contextArea() const
        {
            const auto layout = DeliveryView::layoutFor (width, height);
            return DeliveryView::rowsLayout (layout.rows, false).contextBox.getSmallestIntegerContainer();
        }

        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
    };
}

//==============================================================================
TEST_F (DeliveryRepaint, UnchangedRecordsAskForNothingAndThePictureEqualsAFreshPaint)
{
    for (const int scope : { (int) DeliveryView::currentPass, (int) DeliveryView::session })
    {
        SCOPED_TRACE (scope);
        DeliveryView view (*p);
        view.scopeBar.selectedIndex = scope;
        WindowPicture window (view, width, height, background);
        ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
        ASSERT_GE (ticks.settle(), 1);
        EXPECT_EQ (ticks.requestsOver (30), 0);

        DeliveryView fresh (*p);
        fresh.scopeBar.selectedIndex = scope;
        fresh.refresh (0.0);
        EXPECT_TRUE (sameImage (window.image, paintOver (fresh, width, height, background)));
    }
}

TEST_F (DeliveryRepaint, ANewPeakRepaintsItsRowAndTheHeadingOnly)
{
    DeliveryView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);

    // The pass reaches +0.5 dBTP: TRUE PEAK turns ATTENTION, and so does the heading.
    plant (p->liveAnalyzer.passWindow, { .seconds = 20.0, .truePeakDbtp = 0.5f });
    view.refresh (0.0);
    EXPECT_TRUE (window.recorder.touched (rowArea (DeliveryView::truePeakRow).reduced (12)));
    EXPECT_TRUE (window.recorder.touched (headingArea().reduced (12)));
    for (const int row : { (int) DeliveryView::nearFullScaleRow, (int) DeliveryView::interSampleOversRow,
                           (int) DeliveryView::monoFoldRow, (int) DeliveryView::dcOffsetRow })
        EXPECT_FALSE (window.recorder.touched (rowArea (row).reduced (2))) << row;
    EXPECT_FALSE (window.recorder.touched (contextArea().reduced (2))) << "the session's context is unchanged";
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
}

TEST_F (DeliveryRepaint, TheSessionClockRepaintsTheContextBoxAndASwitchedScopeTheView)
{
    DeliveryView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);

    // The session counts on by a second: only the context box, which shows it, changes.
    plant (p->liveAnalyzer.sessionWindow, { .seconds = 96.0, .truePeakDbtp = -2.0f });
    view.refresh (0.0);
    EXPECT_TRUE (window.recorder.touched (contextArea().reduced (12)));
    EXPECT_FALSE (window.recorder.touched (headingArea().reduced (2)));
    EXPECT_FALSE (window.recorder.touched (rowArea (DeliveryView::truePeakRow).reduced (2)));
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);

    // SESSION judged: everything changes, the scope bar asked for the whole view.
    view.scopeBar.selectedIndex = DeliveryView::session;
    view.scopeBar.onChange (DeliveryView::session);
    EXPECT_EQ (window.recorder.region(), view.getLocalBounds());
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    ticks.settle();
    EXPECT_EQ (ticks.requestsOver (30), 0);
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
}

TEST_F (DeliveryRepaint, AMonoFoldRecordThatChangesRepaintsItsRowAndTheLog)
{
    DeliveryView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);

    // A region of 3 dB loss opens in the pass: MONO FOLD turns REVIEW and the log lists it.
    auto& record = p->liveMonoFold[(size_t) KestovarAnalyzer::MonoFoldScope::pass];
    record = monoFoldRecordWithWorst (-0.5);
    record.sampleRate = rate;
    record.regionOpen = true;
    record.openRegion.startSample = 48000;
    record.openRegion.endSample = 96000;
    record.openRegion.worstLL = record.openRegion.worstRR = 0.5;
    record.openRegion.worstLR = -0.25;
    view.refresh (0.0);
    EXPECT_TRUE (window.recorder.touched (rowArea (DeliveryView::monoFoldRow).reduced (12)));
    EXPECT_TRUE (window.recorder.touched (DeliveryView::layoutFor (width, height).log.toNearestInt().reduced (12)));
    EXPECT_FALSE (window.recorder.touched (rowArea (DeliveryView::dcOffsetRow).reduced (2)));
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
}

TEST_F (DeliveryRepaint, AFileVerdictAtRestAsksForNothing)
{
    auto& slot = p->fileSessions[0];
    auto& result = slot.analysis.result;
    result.hasResult = true;
    result.analysisId = 1;
    result.delivery.measured = true;
    result.delivery.elapsedSeconds = 300.0;
    result.delivery.truePeakValid = true;
    result.delivery.truePeakDbtp = -0.4f;
    result.monoFold = monoFoldRecordWithWorst (0.3);
    result.monoFold.sampleRate = rate;
    result.monoFold.finalWindowPublished = true;
    slot.analysis.status.store ((1u << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::ready);
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;

    DeliveryView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);
    EXPECT_EQ (ticks.requestsOver (30), 0);
    DeliveryView fresh (*p);
    fresh.refresh (0.0);
    EXPECT_TRUE (sameImage (window.image, paintOver (fresh, width, height, background)));

    // The analysis goes: every row turns N/A.
    slot.analysis.status.store (0);
    EXPECT_GT (ticks.once(), 0);
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
}

} // namespace
} // namespace DeliveryViewRepaintTests
