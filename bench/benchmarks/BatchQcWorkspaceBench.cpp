#include "PaintBench.h"

#include "batch/BatchQcReport.h"
#include "batch/BatchQcWorkspace.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The workspace's face rebuild (showSelection: texts, the finding selector's items, the
// timeline's inputs and the list's reload) and one paint of the whole workspace at the
// window's usual size, for a 500-track overview and for a track view with a full overview
// wave (768 columns) and 256 findings. No batch file: nothing is saved.

namespace
{
constexpr int paintWidth = 1360;
constexpr int paintHeight = 900;
constexpr int overviewTracks = 500;
constexpr int trackFindings = 256;

std::unique_ptr<BatchQcWorkspace> workspaceWith (int tracks)
{
    auto workspace = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
    for (int t = 0; t < tracks; ++t)
    {
        const juce::File path ("/home/engineer/Masters/Album " + juce::String (t / 20) + "/"
                               + juce::String (t % 20 + 1).paddedLeft ('0', 2) + " Track " + juce::String (t) + ".wav");
        workspace->addEntry (path, t % 3 == 0 ? "REVIEW" : "PASS", {});
        auto& entry = workspace->entries.back();
        entry.format = "WAV / 48000 Hz / 24-bit / 2 ch";
        entry.seconds = 212.345 + t;
        entry.rate = 48000.0;
        entry.truePeak = -0.42f - 0.001f * (float) t;
        entry.integratedLufs = -9.85f;
        for (int k = 0; k < FileAnalysis::waveColumns; ++k)
        {
            const float level = 0.2f + 0.7f * std::abs (std::sin (0.01f * (float) (k + t)));
            entry.wave.push_back ({ -level * 0.98f, level });
        }
        entry.report << entry.format << "\nTRUE PEAK   PASS   -0.42 dBTP at 12.345 s\n";
    }
    return workspace;
}

void showTrackWithFindings (BatchQcWorkspace& workspace)
{
    auto& entry = workspace.entries.front();
    for (int m = 0; m < trackFindings; ++m)
        entry.markers.push_back ({ entry.seconds * m / trackFindings, m % 2 == 0 ? "Inter-sample over" : "Near full scale" });
    workspace.trackSelector.setSelectedId (2, juce::dontSendNotification);
}

void BM_BatchQcShowSelectionOverview (benchmark::State& state)
{
    auto workspace = workspaceWith (overviewTracks);
    workspace->setSize (paintWidth, paintHeight);
    for (auto _ : state)
        workspace->showSelection();
    state.SetLabel ("500 tracks");
}
BENCHMARK (BM_BatchQcShowSelectionOverview)->Unit (benchmark::kMicrosecond);

void BM_BatchQcShowSelectionTrack (benchmark::State& state)
{
    auto workspace = workspaceWith (1);
    showTrackWithFindings (*workspace);
    workspace->setSize (paintWidth, paintHeight);
    for (auto _ : state)
        workspace->showSelection();
    state.SetLabel ("768 columns, 256 findings");
}
BENCHMARK (BM_BatchQcShowSelectionTrack)->Unit (benchmark::kMicrosecond);

void BM_BatchQcPaintOverview (benchmark::State& state)
{
    auto workspace = workspaceWith (overviewTracks);
    workspace->showSelection();
    quillfen::bench::runPaintBenchmark (state, *workspace, paintWidth, paintHeight);
}
BENCHMARK (BM_BatchQcPaintOverview)->Unit (benchmark::kMicrosecond);

void BM_BatchQcPaintTrack (benchmark::State& state)
{
    auto workspace = workspaceWith (1);
    showTrackWithFindings (*workspace);
    workspace->showSelection();
    quillfen::bench::runPaintBenchmark (state, *workspace, paintWidth, paintHeight);
}
BENCHMARK (BM_BatchQcPaintTrack)->Unit (benchmark::kMicrosecond);

// The whole "Save PDF..." export after the dialog: the snapshot of a 200-track batch with
// wave data and findings, styled, laid out, drawn, written beside the target and moved
// into place.
void BM_BatchQcReportExport (benchmark::State& state)
{
    constexpr int tracks = 200;
    auto workspace = workspaceWith (tracks);
    for (auto& entry : workspace->entries)
        for (int m = 0; m < 8; ++m)
            entry.markers.push_back ({ entry.seconds * m / 8, "Inter-sample over" });
    workspace->showSelection();
    const auto snapshot = BatchQcReport::snapshot (*workspace);
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillfen-report", ".pdf");

    for (auto _ : state)
        if (BatchQcReport::write (target, snapshot) != BatchQcReport::savedText)
            state.SkipWithError ("the export failed");

    state.counters["file_MB"] = static_cast<double> (target.getSize()) / 1.0e6;
    state.SetLabel (std::to_string (tracks) + " tracks");
    target.deleteFile();
}
BENCHMARK (BM_BatchQcReportExport)->Unit (benchmark::kMillisecond)->Iterations (3);
}
