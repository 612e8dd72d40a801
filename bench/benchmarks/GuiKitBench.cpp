#include "PaintBench.h"
#include "gui/kit/BrandHeader.h"

// The brand header at the editor's width: the title in the medium face and the scaled logo.
static void BM_PaintBrandHeader (benchmark::State& state)
{
    BrandHeader header;
    quillfen::bench::runPaintBenchmark (state, header, 1332, 40);
}
BENCHMARK (BM_PaintBrandHeader)->Unit (benchmark::kMicrosecond);
