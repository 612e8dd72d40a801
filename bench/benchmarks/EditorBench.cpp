// The whole window content painted at once: the editor with every panel, at its default and
// its largest size, into a software image (ms per frame is us_per_paint / 1000).
#include "PaintBench.h"
#include "gui/editor/QuillfenAudioProcessorEditor.h"
#include "support/processor/ProcessorTestProbe.h"

namespace
{
    void paintWholeEditor (benchmark::State& state, int width, int height)
    {
        auto processor = quillfen::test::makeQuietProcessor();
        QuillfenAudioProcessorEditor editor (*processor);
        editor.stopTimer();   // the frame alone, without the tick's repaints
        quillfen::bench::runPaintBenchmark (state, editor, width, height);
    }
}

static void BM_PaintEditorDefaultSize (benchmark::State& state) { paintWholeEditor (state, 1360, 900); }
BENCHMARK (BM_PaintEditorDefaultSize)->Unit (benchmark::kMillisecond);

static void BM_PaintEditorLargestSize (benchmark::State& state) { paintWholeEditor (state, 2400, 1600); }
BENCHMARK (BM_PaintEditorLargestSize)->Unit (benchmark::kMillisecond);
