// What the SPECTRAL view asks to repaint on the editor's tick: nothing while what it draws is
// unchanged (its LINE curve and BARS holds once they rest), the view when anything it draws
// changed, and a window that paints only what was asked for shows what a fresh paint shows.
#include "SpectralViewTestSupport.h"
#include "ViewRepaintTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/TestSignals.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace SpectralViewRepaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Foreground = SpectralView::Foreground;

    constexpr double liveRate = 8000.0;
    constexpr int liveBlock = 512;
    constexpr int width = 640, height = 320;
    const juce::Colour background = KestovarGUIPalette::background;

    struct Case
    {
        const char* name;
        Foreground foreground;
        bool spectrogram;
    };

    const Case cases[] = {
        { "spectrogram alone", Foreground::none, true },
        { "LINE over the spectrogram", Foreground::line, true },
        { "LINE alone", Foreground::line, false },
        { "BARS over the spectrogram", Foreground::bars, true },
        { "BARS alone", Foreground::bars, false },
        { "1/3 OCT over the spectrogram", Foreground::thirdOctave, true },
    };

    /** A live processor whose spectrum runs at a low rate, fed a tone as the audio thread would. */
    struct LiveSpectrum
    {
        LiveSpectrum() { p->liveSpectrum.prepare (liveRate, liveBlock); }

        /** At least `rows` more spectrogram rows of a sine at `hz`, `db` dBFS. */
        void feedRows (std::uint64_t rows, double hz = 1000.0, double db = -12.0)
        {
            const auto target = p->liveSpectrum.rowsWritten.load() + rows;
            const auto piece = makeSine (liveRate, 2, hz, db, (double) p->liveSpectrum.hopSize * 64 / liveRate);
            while (p->liveSpectrum.rowsWritten.load() < target)
                for (int start = 0; start < piece.getNumSamples(); start += liveBlock)
                    p->liveSpectrum.process (slice (piece, start, std::min (liveBlock, piece.getNumSamples() - start)));
        }

        /** A view showing `c`, as the strip would set it up. */
        std::unique_ptr<SpectralView> makeView (const Case& c)
        {
            p->spectralSpectrogram = c.spectrogram;
            auto view = std::make_unique<SpectralView> (*p);
            view->syncSpectrogramLayer();
            view->applyForeground (c.foreground);
            return view;
        }

        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
    };
}

//==============================================================================
TEST (SpectralViewRepaint, UnchangedRefreshesAskForNothingAndThePictureEqualsAFreshPaint)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveSpectrum live;
        live.feedRows (40);

        auto view = live.makeView (c);
        WindowPicture window (*view, width, height, background);
        ViewTicks ticks { window, [&view] { view->refresh (0.0); } };
        ASSERT_GE (ticks.settle(), 1) << "the first refresh brings the picture";

        EXPECT_EQ (ticks.requestsOver (30), 0);

        // The picture after many identical ticks is the one a view shown for the first time draws.
        auto fresh = live.makeView (c);
        fresh->refresh (0.0);
        EXPECT_TRUE (sameImage (window.image, paintOver (*fresh, width, height, background)));
        EXPECT_TRUE (sameImage (window.image, paintOver (*view, width, height, background)));
    }
}

TEST (SpectralViewRepaint, NewProgrammeRepaintsTheViewAndTheWindowShowsIt)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveSpectrum live;
        live.feedRows (40);

        auto view = live.makeView (c);
        WindowPicture window (*view, width, height, background);
        ViewTicks ticks { window, [&view] { view->refresh (0.0); } };
        ASSERT_GE (ticks.settle(), 1);
        const auto before = window.image.createCopy();

        // A louder tone at another frequency: new rows, a new curve, new bars.
        live.feedRows (20, 250.0, -3.0);
        view->refresh (0.0);
        EXPECT_GT (window.recorder.requests(), 0);
        // The whole view: the spectrogram moves down, the curve and the bars everywhere.
        EXPECT_EQ (window.recorder.region(), view->getLocalBounds());
        window.paintRequested();

        const auto changed = firstDifference (before, window.image);
        EXPECT_NE (changed, juce::Point<int> (-1, -1)) << "the new programme shows";
        if (c.foreground != Foreground::line)
        {
            EXPECT_TRUE (sameImage (window.image, paintOver (*view, width, height, background)));
        }

        // Then it comes to rest again: the LINE curve glides to the new spectrum and its hold
        // falls to it, the BARS holds fall to their bars, and nothing more is asked.
        const int moving = ticks.settle();
        EXPECT_GE (moving, 0) << "the view came to rest";
        if (c.foreground == Foreground::line || c.foreground == Foreground::bars)
        {
            EXPECT_GT (moving, 1) << "the curve or the holds moved on for a while";
        }
        EXPECT_EQ (ticks.requestsOver (30), 0);
    }
}

TEST (SpectralViewRepaint, ALineCurveStillGlidingKeepsAskingUntilItRests)
{
    LiveSpectrum live;
    live.feedRows (40, 1000.0, -3.0);
    auto view = live.makeView (cases[2]);
    WindowPicture window (*view, width, height, background);
    ViewTicks ticks { window, [&view] { view->refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);

    // The tone stops: the curve falls toward the silence at the balanced fall rate, a
    // share of the way on each paint, and its hold glides down after it.
    live.feedRows (40, 1000.0, -120.0);
    int asked = 0;
    for (int i = 0; i < 10; ++i)
        asked += ticks.once() > 0 ? 1 : 0;
    EXPECT_EQ (asked, 10);
    EXPECT_FALSE (view->lineSettled);

    ASSERT_GE (ticks.settle (2000), 0);
    EXPECT_TRUE (view->lineSettled);
    EXPECT_EQ (ticks.requestsOver (30), 0);
}

TEST (SpectralViewRepaint, SettingsDrawnFromAskForARepaintOnTheNextTick)
{
    LiveSpectrum live;
    live.feedRows (40);
    auto view = live.makeView (cases[3]);
    WindowPicture window (*view, width, height, background);
    ViewTicks ticks { window, [&view] { view->refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        { "colour mode", [&] { live.p->colorMode = 1; } },
        { "band solo", [&] { live.p->auditionPath.bandSolo = true; } },
        { "band edge", [&] { live.p->auditionPath.bandLowHz = 400.0f; } },
        { "offline render", [&] { live.p->liveAnalyzer.offlineRender = true; } },
        { "dual bars", [&] { live.p->spectralBarsDual = true; } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        change.apply();
        EXPECT_GT (ticks.once(), 0);
        EXPECT_TRUE (sameImage (window.image, paintOver (*view, width, height, background)));
        EXPECT_EQ (ticks.requestsOver (30), 0);
    }
}

TEST (SpectralViewRepaint, AFileAtRestAsksForNothingAndAMovedCursorRepaints)
{
    TemporaryFolder folder;
    const auto tone = writeTone (folder, "tone.wav", 3.0, 48000.0, 997.0);
    auto p = makeQuietProcessor();
    ASSERT_TRUE (analyseInSlot (*p, 1, tone));
    p->selectFileSession (1, false);
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    p->fileSessions[1].cursorSeconds = 1.5;

    auto& probe = p->fileCursorProbe;
    const auto answered = [&probe] { const auto r = probe.latestResult(); return r != nullptr && probe.isCurrent (*r); };

    for (const auto& c : { cases[1], cases[3] })
    {
        SCOPED_TRACE (c.name);
        p->spectralSpectrogram = c.spectrogram;
        SpectralView view (*p);
        view.syncSpectrogramLayer();
        view.applyForeground (c.foreground);
        WindowPicture window (view, width, height, background);
        ViewTicks ticks { window, [&view] { view.refresh (0.0); } };
        view.refresh (0.0);
        ASSERT_TRUE (waitUntil (answered));
        ASSERT_GE (ticks.settle(), 1);
        EXPECT_EQ (ticks.requestsOver (30), 0);

        // The picture is the one a view shown for the first time draws.
        SpectralView fresh (*p);
        fresh.syncSpectrogramLayer();
        fresh.applyForeground (c.foreground);
        fresh.refresh (0.0);
        EXPECT_TRUE (sameImage (window.image, paintOver (fresh, width, height, background)));

        // The cursor moves on: more of the file's spectrogram, and the spectrum there once
        // the probe answers.
        p->fileSessions[1].cursorSeconds = 2.5;
        EXPECT_GT (ticks.once(), 0);
        ASSERT_TRUE (waitUntil (answered));
        EXPECT_GE (ticks.settle(), 0);
        if (c.foreground == Foreground::bars)
        {
            EXPECT_TRUE (sameImage (window.image, paintOver (view, width, height, background)));
        }
        EXPECT_EQ (ticks.requestsOver (30), 0);
        p->fileSessions[1].cursorSeconds = 1.5;
        ticks.once();
        ASSERT_TRUE (waitUntil (answered));
    }
}

TEST (SpectralViewRepaint, ThirdOctaveBandsAtRestAskForNothingAndANewPublicationRepaints)
{
    // Publications of a running live tracker at 48 kHz, band k of publication i at
    // −60 + 1.5 k + i dB.
    const auto publication = [] (std::uint64_t i)
    {
        ThirdOctaveSnapshot s;
        s.scope = ThirdOctaveSnapshot::Scope::live;
        s.momentStatus = s.programmeStatus = ThirdOctaveSnapshot::valid;
        s.epoch = 1;
        s.sequence = i;
        s.sampleRate = 48000.0;
        s.bandMask = (1u << 31) - 1;
        s.samplesProcessed = 48000u * i;
        s.samplesSinceEpoch = 48000 * (std::int64_t) i;
        for (size_t source = 0; source < s.moment.size(); ++source)
            for (size_t k = 0; k < s.moment[source].size(); ++k)
            {
                s.moment[source][k] = std::pow (10.0, (-60.0 + 1.5 * (double) k + (double) i) / 10.0);
                s.programme[source][k] = s.moment[source][k] * (double) s.samplesProcessed;
            }
        return s;
    };

    LiveSpectrum live;
    live.p->thirdOctavePublisher.publishDefault();
    live.p->thirdOctavePublisher.publish (publication (1));
    auto view = live.makeView (cases[5]);
    WindowPicture window (*view, width, height, background);
    ViewTicks ticks { window, [&view] { view->refresh (0.0); } };
    ASSERT_GE (ticks.settle(), 1);
    ASSERT_TRUE (view->thirdOctaveModel.hasValues);
    EXPECT_EQ (ticks.requestsOver (30), 0);

    auto fresh = live.makeView (cases[5]);
    fresh->refresh (0.0);
    EXPECT_TRUE (sameImage (window.image, paintOver (*fresh, width, height, background)));

    // Every band 3 dB louder: the columns rise.
    live.p->thirdOctavePublisher.publish (publication (4));
    const auto before = window.image.createCopy();
    EXPECT_GT (ticks.once(), 0);
    const auto changed = firstDifference (before, window.image);
    ASSERT_NE (changed, juce::Point<int> (-1, -1));
    EXPECT_TRUE (sameImage (window.image, paintOver (*view, width, height, background)));
    EXPECT_EQ (ticks.requestsOver (30), 0);
}

} // namespace
} // namespace SpectralViewRepaintTests
