#include "batch/BatchQcWorkspace.h"
#include "support/TestSignals.h"
#include "support/processor/AudioFileFixtures.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

// Batch QC's scan of a folder of twenty ten-minute masters (44.1 kHz, 16-bit stereo), the
// whole queue through the workspace and its 75 ms poll, against the sum of the same twenty
// files analysed one after another in batch mode with nothing around them: the difference
// is what the queue, the poll's granularity and the judging add. Then the poll's own cost on
// the message thread for one tick while a file is being analysed. The twenty files are hard
// links to one file, so the disk holds it once and every pass reads it from the cache.

namespace
{
constexpr int folderFiles = 20;
constexpr double fileSeconds = 600.0;
constexpr double fileRate = 44100.0;

struct MasterFolder
{
    quillfen::test::TemporaryFolder temporary;
    juce::File folder = temporary.file ("masters");
    juce::Array<juce::File> files;

    MasterFolder()
    {
        folder.createDirectory();
        const auto first = folder.getChildFile ("Master 01.wav");
        // A tone with a slow level walk, so the loudness and peak trackers have work to do.
        auto programme = quillfen::test::makeSine (fileRate, 2, 997.0, -14.0, fileSeconds);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* samples = programme.getWritePointer (ch);
            for (int i = 0; i < programme.getNumSamples(); ++i)
                samples[i] *= 0.5f + 0.5f * (float) ((i / 44100) % 7) / 7.0f;
        }
        quillfen::test::writeAudioFile (first, programme, fileRate, 16);
        files.add (first);
        for (int n = 2; n <= folderFiles; ++n)
        {
            const auto link = folder.getChildFile ("Master " + juce::String (n).paddedLeft ('0', 2) + ".wav");
            ::link (first.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8());
            files.add (link);
        }
    }

    static MasterFolder& get()
    {
        static MasterFolder shared;
        return shared;
    }
};

void BM_BatchQcScanFolderOfTwenty (benchmark::State& state)
{
    auto& masters = MasterFolder::get();
    for (auto _ : state)
    {
        BatchQcWorkspace workspace (nullptr, juce::File());
        const auto start = juce::Time::getMillisecondCounterHiRes();
        workspace.addInputs ({ masters.folder.getFullPathName() });
        while (workspace.isScanning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
        if ((int) workspace.entries.size() != folderFiles || workspace.entries.back().verdict == "SCAN ERROR")
            state.SkipWithError ("the folder was not scanned");
    }
    state.SetLabel ("20 x 10 min, through the queue and the poll");
}
BENCHMARK (BM_BatchQcScanFolderOfTwenty)->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);

void BM_BatchQcSumOfSingleFileScans (benchmark::State& state)
{
    auto& masters = MasterFolder::get();
    for (auto _ : state)
    {
        ProgrammeWaveform waveform;
        FileAnalysis analysis (waveform);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (const auto& file : masters.files)
        {
            analysis.analyse (file, FileAnalysis::Mode::batch);
            analysis.waitForThreadToExit (-1);
            if (analysis.publication().phase != FileAnalysis::AnalysisPhase::ready)
                state.SkipWithError ("a file did not analyse");
        }
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    }
    state.SetLabel ("20 x 10 min, one analysis after another");
}
BENCHMARK (BM_BatchQcSumOfSingleFileScans)->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);

// One tick of the poll while the scanner is analysing: one status read and one label update.
void BM_BatchQcScanPollTick (benchmark::State& state)
{
    auto& masters = MasterFolder::get();
    BatchQcWorkspace workspace (nullptr, juce::File());
    workspace.setSize (1360, 900);
    workspace.addInputs ({ masters.files[0].getFullPathName() });
    for (auto _ : state)
    {
        if (workspace.scanner.publication().phase != FileAnalysis::AnalysisPhase::analysing)
        {
            state.SkipWithError ("the analysis ended before the measurement did");
            break;
        }
        workspace.timerCallback (BatchQcWorkspace::scanTimer);
    }
    workspace.cancelScanButton.onClick();
}
BENCHMARK (BM_BatchQcScanPollTick)->Unit (benchmark::kMicrosecond)->MinTime (0.2);
}
