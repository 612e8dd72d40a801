#include "PaintBench.h"
#include "ViewTickScenarios.h"

#include "gui/editor/AnalysisSurface.h"
#include "gui/views/FileView.h"
#include "gui/views/LoudnessHistoryView.h"
#include "support/processor/ProcessorTestProbe.h"

#include <benchmark/benchmark.h>

namespace
{
    /** The HISTORY view with a refresh that does nothing, so that the surface's refresh is
        measured without the current view's own. It keeps its live-programme reset chip. */
    class IdleHistoryView : public LoudnessHistoryView
    {
    public:
        using LoudnessHistoryView::LoudnessHistoryView;
        void refresh (double) override {}
    };
}

namespace
{
    /** Shows an idle HISTORY view in `surface`. */
    void showIdleView (AnalysisSurface& surface, QuillfenAudioProcessor& processor)
    {
        auto idle = std::make_unique<IdleHistoryView> (processor);
        idle->onControlStripChanged = [&surface] { surface.applyView(); };
        surface.addChildComponent (*idle);
        surface.views[AnalysisSurface::historyIndex] = std::move (idle);
        surface.currentView = AnalysisSurface::historyIndex;
        surface.applyView();
    }

    /** A processor with four analysed slots, slot B the loudness reference and slot A playing
        on the file source: every slot caption, tooltip and the REF text are built. The slots'
        analyses are written as a finished pass leaves them, without files or threads. */
    struct FourSlotSession
    {
        FourSlotSession()
        {
            for (int slot = 0; slot < QuillfenAudioProcessor::slotCount; ++slot)
            {
                auto& analysis = processor->fileSessions[(size_t) slot].analysis;
                const std::uint64_t id = (std::uint64_t) slot + 1;
                analysis.file = juce::File ("/srv/masters/album/Slot " + juce::String (slot) + ".wav");
                analysis.fileName = analysis.file.getFileName();
                analysis.result.hasResult = true;
                analysis.result.analysisId = id;
                analysis.result.seconds = 215.4;
                analysis.result.sampleRate = 48000.0;
                analysis.result.integratedLufs = -14.2f;
                analysis.status.store ((id << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::ready);
            }
            processor->referenceSlot = 1;
            processor->loudnessMatch = true;
            processor->setAnalysisSource (QuillfenAudioProcessor::AnalysisSource::file);
            processor->fileSessions[0].cursorSeconds = 83.5;
            processor->filePlaybackEngine.playing.store (true);
        }

        std::unique_ptr<QuillfenAudioProcessor> processor = quillfen::test::makeQuietProcessor();
    };
}

// AnalysisSurface::refresh as the editor's tick calls it (SPECTRAL's place taken by an idle
// view): the slot selector and transport hooks, the reset chip's check and the focus rings of
// the toolbar's eleven controls.
static void BM_AnalysisSurfaceRefresh (benchmark::State& state)
{
    auto processor = quillfen::test::makeQuietProcessor();
    AnalysisSurface surface (*processor);
    surface.setBounds (0, 0, 1256, 540);
    showIdleView (surface, *processor);

    double position = 0.0;
    for (auto _ : state)
    {
        surface.refresh (position);
        position += 0.033;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_AnalysisSurfaceRefresh)->Unit (benchmark::kMicrosecond);

// The same refresh with four analysed slots on the file source, playing: the slot selector
// builds every caption and tooltip (with folders and the reference line), REF's tooltip,
// the MATCH readout and the position text on every tick.
static void BM_AnalysisSurfaceRefreshFourSlotsPlaying (benchmark::State& state)
{
    FourSlotSession session;
    AnalysisSurface surface (*session.processor);
    surface.setBounds (0, 0, 1256, 540);
    showIdleView (surface, *session.processor);

    double position = 0.0;
    for (auto _ : state)
    {
        surface.refresh (position);
        position += 0.033;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_AnalysisSurfaceRefreshFourSlotsPlaying)->Unit (benchmark::kMicrosecond);

// The toolbar row painted with its children in the four-slot playing state, in a surface laid
// out at the editor's 1360 x 900: the row is the clip, so the view below is not painted.
static void BM_AnalysisSurfaceToolbarPaintFourSlotsPlaying (benchmark::State& state)
{
    FourSlotSession session;
    AnalysisSurface surface (*session.processor);
    surface.setBounds (0, 0, 1360, 900);
    showIdleView (surface, *session.processor);
    surface.refresh (0.0);

    quillfen::bench::runClippedPaintBenchmark (state, surface, 1360, AnalysisSurface::toolbarHeight);
}
BENCHMARK (BM_AnalysisSurfaceToolbarPaintFourSlotsPlaying)->Unit (benchmark::kMicrosecond);

//==============================================================================
// One editor tick of the whole surface as the window paints it (its toolbar, strip row and
// the REFERENCE view, which moves nothing of its own), at its size in the 1360 × 900 editor:
// refresh, then only the areas it asked to repaint. Four analysed slots on the file source,
// slot A current. Arguments: 0 paused, 1 playing (the cursor 33 ms on per tick, so the
// position readout counts on).
static void BM_AnalysisSurfaceTick (benchmark::State& state)
{
    const bool playing = state.range (0) == 1;
    FourSlotSession session;
    auto& processor = *session.processor;
    processor.filePlaybackEngine.playing.store (playing);

    AnalysisSurface surface (processor);
    surface.currentView = AnalysisSurface::referenceIndex;
    surface.viewSelector.selectedIndex = AnalysisSurface::referenceIndex;
    surface.applyView();

    std::function<void()> beforeTick;
    if (playing)
        beforeTick = [&processor] { processor.fileSessions[0].cursorSeconds += 1.0 / 30.0; };

    double position = 0.0;
    quillfen::bench::runRepaintTickBenchmark (state, surface, [&surface, &position]
    {
        surface.refresh (position);
        position += 1.0 / 30.0;
    }, { playing ? "REFERENCE, slot A playing" : "REFERENCE, slot A paused", quillfen::bench::surfaceWidth,
         quillfen::bench::surfaceHeight, beforeTick });
}
BENCHMARK (BM_AnalysisSurfaceTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
