#include "PaintBench.h"

#include "batch/BatchQcTimeline.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The Batch QC timeline at its size in the workspace, with a full overview wave and many
// findings: while a track plays it is repainted at every 50 ms transport tick.

namespace
{
constexpr int timelineWidth = 1332;
constexpr int timelineHeight = 105;
constexpr int waveColumns = 768;
constexpr int findings = 256;
constexpr double trackSeconds = 245.0;

void BM_BatchQcTimelinePaint (benchmark::State& state)
{
    std::vector<FileAnalysisResult::WavePeak> wave;
    for (int i = 0; i < waveColumns; ++i)
    {
        const float level = 0.2f + 0.75f * std::abs (std::sin (0.013f * (float) i));
        wave.push_back ({ -level * 0.97f, level });
    }
    std::vector<BatchQcMarker> markers;
    for (int m = 0; m < findings; ++m)
        markers.push_back ({ trackSeconds * m / findings, "Inter-sample over" });

    BatchQcTimeline timeline;
    timeline.wave = &wave;
    timeline.markers = &markers;
    timeline.seconds = trackSeconds;
    timeline.playheadSeconds = 97.5;
    timeline.selectedSeconds = markers[100].seconds;
    quillfen::bench::runPaintBenchmark (state, timeline, timelineWidth, timelineHeight);
}
BENCHMARK (BM_BatchQcTimelinePaint)->Unit (benchmark::kMicrosecond);
}
