#include "gui/editor/AnalysisSurface.h"
#include "gui/views/LoudnessHistoryView.h"
#include "support/processor/ProcessorTestProbe.h"

#include <benchmark/benchmark.h>

namespace
{
    // The surface holds a processor, whose construction needs a message manager.
    const juce::ScopedJuceInitialiser_GUI juceForSurfaceBenchmarks;

    /** The HISTORY view with a refresh that does nothing, so that the surface's refresh is
        measured without the current view's own. It keeps its live-programme reset chip. */
    class IdleHistoryView : public LoudnessHistoryView
    {
    public:
        using LoudnessHistoryView::LoudnessHistoryView;
        void refresh (double) override {}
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

    auto idle = std::make_unique<IdleHistoryView> (*processor);
    idle->onControlStripChanged = [&surface] { surface.applyView(); };
    surface.addChildComponent (*idle);
    surface.views[AnalysisSurface::historyIndex] = std::move (idle);
    surface.currentView = AnalysisSurface::historyIndex;
    surface.applyView();

    double position = 0.0;
    for (auto _ : state)
    {
        surface.refresh (position);
        position += 0.033;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_AnalysisSurfaceRefresh)->Unit (benchmark::kMicrosecond);
