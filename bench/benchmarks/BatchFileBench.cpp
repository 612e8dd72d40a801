#include "BatchQcBench.h"

#include "batch/BatchQcFile.h"
#include "processor/FileAnalysis.h"
#include "processor/SafeTextFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>

// The batch file as the workspace's writer thread writes it (the whole batch to JSON text,
// then the replacing write with its flush and rename) and reads it at start-up, for batches
// whose every track has a full overview wave, 64 findings and a track report of the usual
// length. The credit editor saves once its editing ends rather than on every keystroke,
// because this save time is what each keystroke would cost the writer.
//
// The ...OnTheMessageThread benchmarks time what is left on the message thread: the call
// (saveBatch, the workspace's construction) until it returns, with the counters
// "longestPollMs" (the longest poll of the writer's outcome; for the read, the one that puts
// the batch in place) and "doneAfterMs" (from the call until the writer is done).
// BM_BatchFileSave and BM_BatchFileRestore (plus the putting in place) are what the message
// thread spent inside the call when both ran there.

namespace
{
std::vector<BatchQcFile::Entry> batchOf (int tracks)
{
    std::vector<BatchQcFile::Entry> entries ((size_t) tracks);
    for (int t = 0; t < tracks; ++t)
    {
        auto& entry = entries[(size_t) t];
        entry.path = juce::File ("/home/engineer/Masters/Album " + juce::String (t / 20) + "/" + juce::String (t % 20 + 1).paddedLeft ('0', 2)
                                 + " Track title number " + juce::String (t) + ".wav");
        entry.verdict = t % 3 == 0 ? "REVIEW" : "PASS";
        entry.format = "WAV / 48000 Hz / 24-bit / 2 ch";
        entry.container = "WAV file";
        entry.bits = 24;
        entry.channels = 2;
        entry.waveCode = 1;
        entry.integratedLufs = -9.85f - 0.01f * (float) t;
        entry.truePeak = -0.42f - 0.001f * (float) t;
        entry.seconds = 212.345 + t;
        entry.rate = 48000.0;
        entry.bytes = 61234567 + t;
        entry.modified = 1765843200123 + t;
        entry.report << entry.format << " / " << entry.seconds << " s\nIntegrated -9.85 LUFS   |   LRA 5.20 LU   |   PLR 9.43 dB\n\n";
        for (int line = 0; line < 14; ++line)
            entry.report << "CHECK " << line << "   PASS   -0.42 dBTP at 12.345 s   (within the delivery limits)\nReview above -1.00, attention above 0.00.\n";
        for (int k = 0; k < FileAnalysis::waveColumns; ++k)
        {
            const float level = 0.2f + 0.7f * std::abs (std::sin (0.01f * (float) (k + t)));
            entry.wave.push_back ({ -level * 0.98f, level });
        }
        for (int m = 0; m < 64; ++m)
            entry.markers.push_back ({ entry.seconds * m / 64.0, m % 2 == 0 ? "Inter-sample over" : "Near full scale" });
    }
    return entries;
}

void BM_BatchFileSave (benchmark::State& state)
{
    const auto entries = batchOf ((int) state.range (0));
    const auto folder = juce::File::createTempFile ("batch-bench");
    folder.createDirectory();
    const auto target = folder.getChildFile (BatchQcFile::fileName);

    for (auto _ : state)
    {
        const auto text = BatchQcFile::toText (entries, "Mastered by Dorvanne");
        benchmark::DoNotOptimize (SafeTextFile::writeReplacing (target, text));
    }
    state.counters["fileMB"] = (double) target.getSize() / (1024.0 * 1024.0);
    folder.deleteRecursively();
}

void BM_BatchFileToText (benchmark::State& state)
{
    const auto entries = batchOf ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (BatchQcFile::toText (entries, "Mastered by Dorvanne"));
}

void BM_BatchFileRestore (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("batch-bench");
    folder.createDirectory();
    const auto target = folder.getChildFile (BatchQcFile::fileName);
    SafeTextFile::writeReplacing (target, BatchQcFile::toText (batchOf ((int) state.range (0)), "Mastered by Dorvanne"));

    for (auto _ : state)
        benchmark::DoNotOptimize (BatchQcFile::readFile (target));
    folder.deleteRecursively();
}

void BM_BatchFileSaveOnTheMessageThread (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("batch-bench");
    folder.createDirectory();
    BatchQcWorkspace workspace (nullptr, folder.getChildFile (BatchQcFile::fileName));
    for (auto& entry : batchOf ((int) state.range (0)))
    {
        workspace.addEntry (entry.path, entry.verdict, entry.report);
        workspace.entries.back() = std::move (entry);
    }

    double longestPoll = 0.0, doneAfter = 0.0;
    for (auto _ : state)
    {
        const auto start = quillfen::bench::nowMs();
        workspace.saveBatch();
        state.PauseTiming();
        longestPoll = std::max (longestPoll, quillfen::bench::settleFiles (workspace));
        doneAfter = std::max (doneAfter, quillfen::bench::nowMs() - start);
        if (workspace.statusLabel.getText().contains ("Could not"))
            state.SkipWithError ("the save failed");
        state.ResumeTiming();
    }
    state.counters["longestPollMs"] = longestPoll;
    state.counters["doneAfterMs"] = doneAfter;
    folder.deleteRecursively();
}

void BM_BatchFileRestoreOnTheMessageThread (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("batch-bench");
    folder.createDirectory();
    const auto target = folder.getChildFile (BatchQcFile::fileName);
    const auto tracks = (size_t) state.range (0);
    SafeTextFile::writeReplacing (target, BatchQcFile::toText (batchOf ((int) tracks), "Mastered by Dorvanne"));

    double longestPoll = 0.0, doneAfter = 0.0;
    for (auto _ : state)
    {
        const auto start = quillfen::bench::nowMs();
        auto workspace = std::make_unique<BatchQcWorkspace> (nullptr, target);
        state.PauseTiming();
        longestPoll = std::max (longestPoll, quillfen::bench::settleFiles (*workspace));
        doneAfter = std::max (doneAfter, quillfen::bench::nowMs() - start);
        if (workspace->entries.size() != tracks)
            state.SkipWithError ("the batch did not come back");
        workspace.reset();
        state.ResumeTiming();
    }
    state.counters["longestPollMs"] = longestPoll;
    state.counters["doneAfterMs"] = doneAfter;
    folder.deleteRecursively();
}
}

BENCHMARK (BM_BatchFileSave)->Arg (200)->Arg (2000)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK (BM_BatchFileToText)->Arg (200)->Arg (2000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BatchFileRestore)->Arg (200)->Arg (2000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_BatchFileSaveOnTheMessageThread)->Arg (200)->Arg (2000)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_BatchFileRestoreOnTheMessageThread)->Arg (200)->Arg (2000)->Unit (benchmark::kMillisecond)->Iterations (3);
