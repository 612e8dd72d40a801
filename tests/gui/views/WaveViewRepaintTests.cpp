// What the WAVE view asks to repaint on the editor's tick: nothing while what it draws is
// unchanged, the overview and the detail strip for new programme, the strips the file
// cursor's marks leave and reach when it moves, the detail strip for a new probe answer; and
// a window that paints only what was asked for shows what a fresh paint shows.
#include "ViewRepaintTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/WaveView.h"
#include "support/TestSignals.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace WaveViewRepaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double fileRate = 8000.0;
    constexpr int width = 1256, height = 466;
    const juce::Colour background = KestovarGUIPalette::background;

    void pushAll (ProgrammeWaveform& w, const juce::AudioBuffer<float>& signal)
    {
        constexpr int block = 512;
        for (int start = 0; start < signal.getNumSamples(); start += block)
            w.pushBlock (slice (signal, start, std::min (block, signal.getNumSamples() - start)), true);
    }

    struct WaveRepaint : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        TemporaryFolder folder;

        /** 20 s of a tone analysed in slot B and shown as the file source, the cursor at 8 s.
            The cursor probe is not bound: the test publishes its answers. */
        void showAnalysedFile()
        {
            const auto file = writeTone (folder, "take one.wav", 20.0, fileRate);
            ASSERT_TRUE (analyseInSlot (*p, 1, file));
            p->currentSession = 1;
            p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
            p->fileSessions[1].cursorSeconds = 8.0;
        }

        /** Publishes an answer to the latest request: 1000 columns of a level growing with
            `level` across `span` seconds from `start`. */
        void answer (double start, double span, float level)
        {
            auto r = std::make_shared<FileCursorProbe::Result>();
            auto& probe = p->fileCursorProbe;
            r->requestSerial = probe.requestSerial.load();
            r->columnStartSeconds = start;
            r->columnSpanSeconds = span;
            r->columnCount = 1000;
            for (int i = 0; i < r->columnCount; ++i)
            {
                const float v = level * (0.2f + 0.8f * (float) i / 1000.0f);
                r->columns[FileCursorProbe::minLPlane][i] = r->columns[FileCursorProbe::minRPlane][i] = -v;
                r->columns[FileCursorProbe::maxLPlane][i] = r->columns[FileCursorProbe::maxRPlane][i] = v;
            }
            const juce::SpinLock::ScopedLockType lock (probe.resultLock);
            probe.result = std::move (r);
        }

        FileSession& session() { return p->fileSessions[1]; }
    };

    /** Whether the rows of `region` lie within those of `band` (widened by a pixel for
        antialiasing): what was asked for stays in that band of the view. */
    bool within (juce::Rectangle<int> region, juce::Rectangle<float> band)
    {
        return region.getY() >= (int) std::floor (band.getY()) - 1 && region.getBottom() <= (int) std::ceil (band.getBottom()) + 1;
    }
}

//==============================================================================
TEST_F (WaveRepaint, LiveProgrammeAtRestAsksForNothingAndItsPictureEqualsAFreshPaint)
{
    p->liveWaveform.prepare (rate);
    pushAll (p->liveWaveform, makeSteppedNoise (rate, 2, 12.0));

    for (const bool spectral : { false, true })
    {
        SCOPED_TRACE (spectral ? "SPECTRAL" : "LEVEL");
        p->waveSpectralColour = spectral;
        WaveView view (*p);
        WindowPicture window (view, width, height, background);
        ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
        ASSERT_GE (ticks.settle(), 1);
        EXPECT_EQ (ticks.requestsOver (30), 0);

        WaveView fresh (*p);
        EXPECT_TRUE (sameImage (window.image, paintOver (fresh, width, height, background)));
    }
}

TEST_F (WaveRepaint, NewLiveProgrammeRepaintsTheOverviewTheDetailAndTheTitle)
{
    p->liveWaveform.prepare (rate);
    pushAll (p->liveWaveform, makeSteppedNoise (rate, 2, 12.0));
    WaveView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);
    const auto before = window.image.createCopy();

    // A second more: the title counts on, the overview grows, the detail scrolls.
    pushAll (p->liveWaveform, makeSteppedNoise (rate, 2, 1.0, 9));
    view.refresh (0.0);
    const auto layout = WaveView::pictureLayout (width, height);
    EXPECT_TRUE (window.recorder.touched (layout.header.toNearestInt()));
    EXPECT_TRUE (window.recorder.touched (layout.plot.toNearestInt()));
    window.paintRequested();

    const auto changed = firstDifference (before, window.image);
    ASSERT_NE (changed, juce::Point<int> (-1, -1));
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
}

TEST_F (WaveRepaint, AFileAtRestAsksForNothingAndItsPictureEqualsAFreshPaint)
{
    showAnalysedFile();
    WaveView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    answer (3.0, 10.0, 0.5);
    ASSERT_GE (ticks.settle(), 1);
    EXPECT_EQ (ticks.requestsOver (30), 0);

    WaveView fresh (*p);
    EXPECT_TRUE (sameImage (window.image, paintOver (fresh, width, height, background)));
}

TEST_F (WaveRepaint, AMovedCursorRepaintsOnlyTheStripsOfItsMarksAndTheDetailCursor)
{
    showAnalysedFile();
    WaveView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    answer (3.0, 10.0, 0.5);
    ASSERT_GE (ticks.settle(), 1);

    const auto layout = WaveView::pictureLayout (width, height);
    const auto lanes = layout.overviewLanes;
    const double duration = WaveView::durationOf (session().waveform);
    const auto was = view.overviewMarks (lanes, duration, true, session().cursorSeconds);

    // A tick's worth of playback.
    session().cursorSeconds += 1.0 / 30.0;
    const auto is = view.overviewMarks (lanes, duration, true, session().cursorSeconds);
    view.refresh (0.0);

    // The cursor's new place in the overview and in the detail plot are asked for ...
    const auto cursorPixel = juce::Point<int> ((int) is.cursorX, (int) lanes.getCentreY());
    EXPECT_TRUE (window.recorder.touched (pixelAt (cursorPixel)));
    const auto result = p->fileCursorProbe.latestResult();
    ASSERT_NE (result, nullptr);
    const auto detailX = WaveView::detailCursorX (layout.plot, *result, session().cursorSeconds);
    EXPECT_TRUE (window.recorder.touched (pixelAt ({ (int) detailX, (int) layout.plot.getCentreY() })));
    EXPECT_TRUE (window.recorder.touched (layout.detailHeader.toNearestInt()));
    // ... and the columns between the marks are not.
    const float between = (was.windowLeft + was.cursorX) / 2.0f;
    EXPECT_FALSE (window.recorder.touched (pixelAt ({ (int) between, (int) lanes.getCentreY() })));
    EXPECT_FALSE (window.recorder.touched (pixelAt ({ (int) lanes.getX() + 2, (int) lanes.getCentreY() })));
    EXPECT_FALSE (window.recorder.touched (pixelAt ({ (int) layout.plot.getX() + 2, (int) layout.plot.getCentreY() })));
    EXPECT_LT (window.recorder.areas().getBounds().getHeight(), height);

    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));

    // The paint asked the probe about the new cursor: until it answers, the header says so.
    EXPECT_GT (ticks.once(), 0);
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);

    // The answer comes: the detail strip is drawn again, and only that.
    answer (3.1, 10.0, 0.8);
    view.refresh (0.0);
    const juce::Rectangle<float> detailStrip { layout.content.getX(), layout.detailHeader.getY(), layout.content.getWidth(),
                                               layout.detailAxis.getBottom() - layout.detailHeader.getY() };
    EXPECT_TRUE (within (window.recorder.region(), detailStrip));
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
}

TEST_F (WaveRepaint, ThePlaybackStateRepaintsTheHeaderAndAnAnalysisItsProgress)
{
    showAnalysedFile();
    WaveView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    answer (3.0, 10.0, 0.5);
    ASSERT_GE (ticks.settle(), 1);

    // Playing with no device callback yet: the chip turns to the stalled BUFFERING.
    p->filePlaybackEngine.playing = true;
    view.refresh (0.0);
    const auto layout = WaveView::pictureLayout (width, height);
    EXPECT_TRUE (window.recorder.touched (layout.header.toNearestInt()));
    EXPECT_TRUE (within (window.recorder.region(), layout.header));
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
    p->filePlaybackEngine.playing = false;
    ticks.once();

    // Another slot analysing becomes current: ANALYZING with its progress.
    auto& analysis = p->fileSessions[2].analysis;
    analysis.fileName = "take two.wav";
    analysis.progress = 0.25f;
    analysis.status = (std::uint64_t) FileAnalysis::AnalysisPhase::analysing;
    p->currentSession = 2;
    EXPECT_GT (ticks.once(), 0);
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
    analysis.progress = 0.5f;
    EXPECT_GT (ticks.once(), 0);
    EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
    analysis.status = (std::uint64_t) FileAnalysis::AnalysisPhase::idle;
}

TEST_F (WaveRepaint, SelectorsRepaintTheWholeView)
{
    p->liveWaveform.prepare (rate);
    pushAll (p->liveWaveform, makeSteppedNoise (rate, 2, 12.0));
    WaveView view (*p);
    WindowPicture window (view, width, height, background);
    ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);

    for (auto* bar : { &view.scaleBar, &view.spanBar, &view.colourBar })
    {
        bar->onChange (bar->selectedIndex = (bar->selectedIndex + 1) % bar->items.size());
        window.paintRequested();
        EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
        ticks.settle();
        EXPECT_EQ (ticks.requestsOver (30), 0);
    }
}

} // namespace
} // namespace WaveViewRepaintTests
