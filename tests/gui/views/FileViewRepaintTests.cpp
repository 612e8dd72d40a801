// What the REFERENCE view asks to repaint on the editor's tick: nothing while the file's facts
// and the footer are unchanged, the footer alone while the live session's clock counts on,
// the progress alone while a file is analysed, everything when the face changes; a window
// that paints only what was asked for shows what a fresh paint shows.
#include "ViewRepaintTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/FileView.h"
#include "support/DeliveryFixtures.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace FileViewRepaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr int width = 1256, height = 466;
    const juce::Colour background = KestovarGUIPalette::background;

    struct FileViewRepaint : ::testing::Test
    {
        FileViewRepaint()
        {
            const auto file = writeTone (folder, "reference.wav", 1.0, 44100.0);
            analysed = analyseInSlot (*p, 0, file);
            p->currentSession = 0;
        }

        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        TemporaryFolder folder;
        bool analysed = false;
    };
}

//==============================================================================
TEST_F (FileViewRepaint, TheFactsOfAFileAtRestAskForNothingAndThePictureEqualsAFreshPaint)
{
    ASSERT_TRUE (analysed);
    FileView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);
    EXPECT_EQ (ticks.requestsOver (30), 0);

    FileView fresh (*p);
    fresh.setBounds (0, 0, width, height);
    fresh.refresh (0.0);
    EXPECT_TRUE (sameImage (window.image, paintOver (fresh, width, height, background)));
}

TEST_F (FileViewRepaint, TheLiveSessionClockRepaintsTheFooterOnly)
{
    ASSERT_TRUE (analysed);
    auto& analyzer = p->liveAnalyzer;
    analyzer.prepare (48000.0, 480);
    analyzer.consumePendingResetOnAudioThread();
    plantWindow (analyzer.sessionWindow, 48000.0, { .seconds = 61.0 });
    p->liveInputState = QuillfenAudioProcessor::running;

    FileView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);
    EXPECT_EQ (ticks.requestsOver (30), 0);

    // A tenth of a second on shows nothing new; a second on, the footer's clock does.
    plantWindow (analyzer.sessionWindow, 48000.0, { .seconds = 61.1 });
    EXPECT_EQ (ticks.once(), 0);
    plantWindow (analyzer.sessionWindow, 48000.0, { .seconds = 62.0 });
    view.refresh (0.0);
    const auto layout = FileView::readyLayout ((float) width, (float) height);
    EXPECT_TRUE (window.recorder.touched (layout.footer.toNearestInt()));
    EXPECT_GE (window.recorder.region().getY(), (int) layout.footer.getY());
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
}

TEST_F (FileViewRepaint, AnAnalysisRepaintsItsProgressAndThenTheWholeFace)
{
    FileView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };

    // Slot B analysing: its progress, a quarter then a half.
    auto& analysis = p->fileSessions[1].analysis;
    analysis.fileName = "take two.wav";
    analysis.progress = 0.25f;
    analysis.status = (std::uint64_t) FileAnalysis::AnalysisPhase::analysing;
    p->currentSession = 1;
    ASSERT_GE (ticks.settle(), 1);
    EXPECT_EQ (ticks.requestsOver (30), 0);

    analysis.progress = 0.5f;
    view.refresh (0.0);
    const auto layout = FileView::progressLayout ((float) width, (float) height);
    EXPECT_TRUE (window.recorder.touched (layout.track.toNearestInt()));
    EXPECT_FALSE (window.recorder.touched (layout.fileName.toNearestInt().reduced (0, 2)));
    EXPECT_GE (window.recorder.region().getY(), (int) layout.track.getY());
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));

    // Back to slot A, analysed: the whole view shows the ready face.
    analysis.status = (std::uint64_t) FileAnalysis::AnalysisPhase::idle;
    p->currentSession = 0;
    view.refresh (0.0);
    EXPECT_EQ (window.recorder.region(), view.getLocalBounds());
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
}

} // namespace
} // namespace FileViewRepaintTests
