#include "BatchQcBench.h"
#include "PaintBench.h"

#include "batch/BatchQcReport.h"
#include "batch/BatchQcWorkspace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

// The workspace's face rebuild (showSelection: texts, the finding selector's items, the
// timeline's inputs and the list's reload) and one paint of the whole workspace at the
// window's usual size, for a 1000-track overview and for a track view with a full overview
// wave (768 columns) and 256 findings (the wide layout, its findings listed beside the
// report), and the body's layout while the window is resized. No batch file: nothing is
// saved.

namespace
{
constexpr int paintWidth = 1360;
constexpr int paintHeight = 900;
constexpr int overviewTracks = 1000;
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
    state.SetLabel ("1000 tracks");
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
    state.SetLabel ("1360x900, 1000 tracks");
}
BENCHMARK (BM_BatchQcPaintOverview)->Unit (benchmark::kMicrosecond);

void BM_BatchQcPaintTrack (benchmark::State& state)
{
    auto workspace = workspaceWith (1);
    showTrackWithFindings (*workspace);
    workspace->showSelection();
    quillfen::bench::runPaintBenchmark (state, *workspace, paintWidth, paintHeight);
    state.SetLabel ("1360x900, 768 columns, 256 findings");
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

// What "Save PDF..." leaves on the message thread for the same 200-track batch: the snapshot
// at the click ("snapshotMs") and the hand-over to the writer thread when the dialog closes
// ("handOverMs"); the time is their sum. "longestPollMs" is the longest poll of the outcome,
// "doneAfterMs" the time until the document is in place. Before, the whole of
// BM_BatchQcReportExport ran in the dialog's completion on the message thread.
void BM_BatchQcReportExportOnTheMessageThread (benchmark::State& state)
{
    constexpr int tracks = 200;
    auto workspace = workspaceWith (tracks);
    for (auto& entry : workspace->entries)
        for (int m = 0; m < 8; ++m)
            entry.markers.push_back ({ entry.seconds * m / 8, "Inter-sample over" });
    workspace->showSelection();
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillfen-report", ".pdf");

    double snapshotMs = 0.0, handOverMs = 0.0, longestPoll = 0.0, doneAfter = 0.0;
    for (auto _ : state)
    {
        const auto start = quillfen::bench::nowMs();
        auto snapshot = BatchQcReport::snapshot (*workspace);
        const auto snapshotTaken = quillfen::bench::nowMs();
        BatchQcReport::startWriting (*workspace, target, std::move (snapshot));
        const auto handedOver = quillfen::bench::nowMs();
        state.PauseTiming();
        snapshotMs = std::max (snapshotMs, snapshotTaken - start);
        handOverMs = std::max (handOverMs, handedOver - snapshotTaken);
        longestPoll = std::max (longestPoll, quillfen::bench::settleFiles (*workspace));
        doneAfter = std::max (doneAfter, quillfen::bench::nowMs() - start);
        if (workspace->statusLabel.getText() != BatchQcReport::savedText)
            state.SkipWithError ("the export failed");
        state.ResumeTiming();
    }

    state.counters["snapshotMs"] = snapshotMs;
    state.counters["handOverMs"] = handOverMs;
    state.counters["longestPollMs"] = longestPoll;
    state.counters["doneAfterMs"] = doneAfter;
    state.SetLabel (std::to_string (tracks) + " tracks");
    target.deleteFile();
}
BENCHMARK (BM_BatchQcReportExportOnTheMessageThread)->Unit (benchmark::kMillisecond)->Iterations (3);

// A folder of 2000 masters dropped on the workspace: listing it, every file added once (a
// path already listed is looked up, not compared with the whole batch) and the scan
// started. The message thread's time; the scan is cancelled between iterations.
void BM_BatchQcAddFolderOf2000 (benchmark::State& state)
{
    constexpr int files = 2000;
    const auto masters = juce::File::createTempFile ("quillfen-masters");
    masters.createDirectory();
    for (int i = 0; i < files; ++i)
        masters.getChildFile ("Track " + juce::String (i + 1) + ".wav").create();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto workspace = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
        state.ResumeTiming();
        workspace->addInputs ({ masters.getFullPathName() });
        state.PauseTiming();
        if (workspace->entries.size() != (size_t) files)
            state.SkipWithError ("the folder was not listed");
        workspace->cancelScanButton.onClick();
        workspace.reset();
        state.ResumeTiming();
    }
    state.SetLabel (std::to_string (files) + " files");
    masters.deleteRecursively();
}
BENCHMARK (BM_BatchQcAddFolderOf2000)->Unit (benchmark::kMillisecond)->Iterations (5);

// Cancelling an AAC check while its encoder runs (a stand-in that only waits), or replacing
// the preview: the message thread's time until the call returns. The encoder is stopped and
// its folder removed on the writer thread ("doneAfterMs").
void BM_BatchQcAacCancelWhileEncoding (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("quillfen-aac-bench");
    folder.createDirectory();
    const auto started = folder.getChildFile ("started");
    const auto encoder = folder.getChildFile ("slow-encoder");
    encoder.replaceWithText ("#!/bin/sh\ntouch '" + started.getFullPathName() + "'\nexec sleep 30\n", false, false, "\n");
    encoder.setExecutePermission (true);
    const auto track = folder.getChildFile ("Track.wav");
    track.replaceWithText ("stands in for a master");

    auto workspace = std::make_unique<BatchQcWorkspace> (nullptr, juce::File());
    workspace->addEntry (track, "PASS", "TRUE PEAK   PASS");
    auto& entry = workspace->entries.front();
    entry.rate = 48000.0;
    entry.seconds = 600.0;
    workspace->aacTools.converter = folder.getChildFile ("no-converter").getFullPathName();
    workspace->aacTools.ffmpegCandidates = { encoder.getFullPathName() };

    double doneAfter = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        started.deleteFile();
        workspace->startAacPreview (workspace->entries.front(), false);
        while (! started.exists())
            juce::Thread::sleep (1);
        state.ResumeTiming();
        const auto start = quillfen::bench::nowMs();
        workspace->clearAacPreview();
        state.PauseTiming();
        quillfen::bench::settleFiles (*workspace);
        doneAfter = std::max (doneAfter, quillfen::bench::nowMs() - start);
        state.ResumeTiming();
    }
    state.counters["doneAfterMs"] = doneAfter;
    workspace.reset();
    folder.deleteRecursively();
}
BENCHMARK (BM_BatchQcAacCancelWhileEncoding)->Unit (benchmark::kMillisecond)->Iterations (10);

// A window being dragged narrower and wider across the width at which the findings move
// from the selector into the list column: one layout of the body per frame.
void BM_BatchQcBodyLayoutWhileResizing (benchmark::State& state)
{
    auto workspace = workspaceWith (1);
    showTrackWithFindings (*workspace);
    workspace->showSelection();
    workspace->setSize (paintWidth, paintHeight);
    int width = paintWidth;
    for (auto _ : state)
    {
        width = width == paintWidth ? 860 : paintWidth;
        workspace->body.setSize (width, paintHeight);
    }
    state.SetLabel ("track view, 860 <-> 1360 px");
}
BENCHMARK (BM_BatchQcBodyLayoutWhileResizing)->Unit (benchmark::kMicrosecond);
}
