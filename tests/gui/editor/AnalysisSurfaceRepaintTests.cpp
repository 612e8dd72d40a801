// What the analysis surface asks to repaint on the editor's tick: nothing at rest with any
// view shown, the readouts and chips that changed while a file plays; a window that paints
// only what was asked for shows what a fresh paint shows.
#include "AnalysisSurfaceTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/WaveView.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/WindowPicture.h"

namespace AnalysisSurfaceRepaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    const juce::Colour background = KestovarGUIPalette::background;

    /** One editor tick of the surface, then the window paints what it asked for. */
    int tick (AnalysisSurface& surface, WindowPicture& window, double position = 0.0)
    {
        surface.refresh (position);
        return window.paintRequested();
    }

    /** Ticks until one asks for nothing (at most 600); false when none came to rest. */
    bool settle (AnalysisSurface& surface, WindowPicture& window)
    {
        for (int i = 0; i < 600; ++i)
            if (tick (surface, window) == 0)
                return true;
        return false;
    }

    int requestsOver (AnalysisSurface& surface, WindowPicture& window, int ticks)
    {
        int requests = 0;
        for (int i = 0; i < ticks; ++i)
            requests += tick (surface, window);
        return requests;
    }

    void select (AnalysisSurface& surface, int view)
    {
        surface.currentView = view;
        surface.viewSelector.selectedIndex = view;
        surface.viewSelector.updateAccessibleDescription();
        surface.applyView();
    }
}

//==============================================================================
TEST_F (SurfaceToolbarTest, EveryViewAtRestAsksForNothingAndThePictureEqualsAFreshPaint)
{
    const auto file = fill (0, "A.wav", 2.0);
    processor->selectFileSession (0, false);
    bindPlayback();
    processor->fileCursorProbe.setFile (file);

    for (const int source : { (int) QuillfenAudioProcessor::AnalysisSource::live, (int) QuillfenAudioProcessor::AnalysisSource::file })
        for (int view = 0; view < (int) surface->views.size(); ++view)
        {
            SCOPED_TRACE (juce::String (source == 0 ? "LIVE " : "FILE ") + surface->viewNames[view]);
            processor->analysisSource = source;
            select (*surface, view);
            WindowPicture window (*surface, surfaceWidth, surfaceHeight, background);

            // On the file, the cursor probe answers the views that ask it.
            auto& probe = processor->fileCursorProbe;
            ASSERT_TRUE (settle (*surface, window));
            if (source == (int) QuillfenAudioProcessor::AnalysisSource::file)
            {
                ASSERT_TRUE (waitUntil ([&probe] { const auto r = probe.latestResult(); return r != nullptr && probe.isCurrent (*r); }));
            }
            ASSERT_TRUE (settle (*surface, window));
            EXPECT_EQ (requestsOver (*surface, window, 30), 0);

            AnalysisSurface fresh (*processor);
            fresh.setBounds (0, 0, surfaceWidth, surfaceHeight);
            select (fresh, view);
            fresh.refresh (0.0);
            EXPECT_TRUE (sameImage (window.image, paintOver (fresh, surfaceWidth, surfaceHeight, background)));
        }
}

TEST_F (SurfaceToolbarTest, APlayingFileRepaintsThePositionReadoutAndTheTransport)
{
    fill (0, "A.wav", 20.0);
    processor->selectFileSession (0, false);
    processor->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    bindPlayback();
    select (*surface, AnalysisSurface::referenceIndex);

    WindowPicture window (*surface, surfaceWidth, surfaceHeight, background);
    ASSERT_TRUE (settle (*surface, window));
    EXPECT_EQ (requestsOver (*surface, window, 30), 0);

    // Playing: PAUSE lit; then the cursor moves on a second.
    processor->filePlaybackEngine.playing = true;
    surface->refresh (0.0);
    EXPECT_TRUE (window.recorder.touched (surface->transportButton.getBounds()));
    EXPECT_FALSE (window.recorder.touched (surface->viewBounds.reduced (4)));
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (*surface, surfaceWidth, surfaceHeight, background)));

    processor->fileSessions[0].cursorSeconds = 1.0;
    surface->refresh (1.0);
    EXPECT_TRUE (window.recorder.touched (surface->positionLabel.getBounds()));
    EXPECT_FALSE (window.recorder.touched (surface->viewBounds.reduced (4)));
    window.paintRequested();
    EXPECT_TRUE (sameImage (window.image, paintOver (*surface, surfaceWidth, surfaceHeight, background)));
    EXPECT_EQ (requestsOver (*surface, window, 30), 0);
    processor->filePlaybackEngine.playing = false;
}

} // namespace
} // namespace AnalysisSurfaceRepaintTests
