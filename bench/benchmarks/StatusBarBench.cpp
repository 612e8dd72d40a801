#include "PaintBench.h"
#include "gui/editor/StatusBar.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

namespace
{
    /** One 33 ms tick's work for the row: refresh, then paint the whole row (with its chips)
        into a software image of the editor's minimum width, or only what the refresh asked
        to repaint. */
    void runRefreshAndPaint (benchmark::State& state, StatusBar& bar, bool requestedRegions = false)
    {
        bar.refresh();
        quillfen::bench::TickOptions options { bar.deliveryVerdictText.toStdString(), 1332, 34 };
        options.paintRequestedOnly = requestedRegions;
        quillfen::bench::runTickBenchmark (state, bar, [&bar] { bar.refresh(); }, options);
    }

    /** A live pass with a measured true peak, as the feeding thread publishes it. */
    void plantLivePass (QuillfenAudioProcessor& p, float truePeakDbtp)
    {
        auto& window = p.liveAnalyzer.passWindow;
        const double rate = p.liveAnalyzer.getSampleRate();
        window.restart();
        kestovar::DeliveryBlockFacts block;
        block.frames = (std::int64_t) (rate * 60.0);
        block.rate = rate;
        block.hasTruePeak = true;
        block.truePeakLinear = std::pow (10.0, truePeakDbtp / 20.0);
        block.truePeakPosition = rate;
        window.foldInBlock (block);
        window.publish();
        p.liveAnalyzer.sessionWindow.foldInBlock (block);
        p.liveAnalyzer.sessionWindow.publish();
        p.liveAnalyzer.hostPositionAvailable.store (true);
        p.liveInputState.store (QuillfenAudioProcessor::running);
    }
}

// The live programme: session time, live-input chip and a REVIEW pass.
static void BM_StatusBarRefreshAndPaintLive (benchmark::State& state)
{
    auto processor = quillfen::test::makeQuietProcessor();
    plantLivePass (*processor, -0.5f);
    StatusBar bar (*processor);
    runRefreshAndPaint (state, bar);
}
BENCHMARK (BM_StatusBarRefreshAndPaintLive)->Unit (benchmark::kMicrosecond);

// The same, painting only what each refresh asked to repaint: a refresh that changes nothing
// on the row paints nothing.
static void BM_StatusBarRefreshLiveRequestedRegions (benchmark::State& state)
{
    auto processor = quillfen::test::makeQuietProcessor();
    plantLivePass (*processor, -0.5f);
    StatusBar bar (*processor);
    runRefreshAndPaint (state, bar, true);
}
BENCHMARK (BM_StatusBarRefreshLiveRequestedRegions)->Unit (benchmark::kMicrosecond);

// An analysed file: FILE selected, the cursor time and the whole-file verdict. The file is
// analysed once for every run of the benchmark, waiting on the analysis thread itself: the
// harness's message-loop wait does not return in this binary, which has no windowing start-up.
static void BM_StatusBarRefreshAndPaintFile (benchmark::State& state)
{
    struct AnalysedFile
    {
        AnalysedFile()
        {
            auto& analysis = processor->fileSessions[0].analysis;
            analysis.analyse (quillfen::test::writeTone (folder, "tone.wav", 2.0, 48000.0), FileAnalysis::Mode::full);
            for (int waited = 0; analysis.isThreadRunning() && waited < 60000; waited += 10)
                juce::Thread::sleep (10);
            analysed = processor->fileSessions[0].isAnalysed()
                       && processor->setAnalysisSource (QuillfenAudioProcessor::AnalysisSource::file);
            processor->fileSessions[0].cursorSeconds = 1.3;
        }
        std::unique_ptr<QuillfenAudioProcessor> processor = quillfen::test::makeQuietProcessor();
        quillfen::test::TemporaryFolder folder;
        bool analysed = false;
    };
    static AnalysedFile file;
    if (! file.analysed)
    {
        state.SkipWithError ("the file could not be analysed");
        return;
    }
    StatusBar bar (*file.processor);
    runRefreshAndPaint (state, bar);
}
BENCHMARK (BM_StatusBarRefreshAndPaintFile)->Unit (benchmark::kMicrosecond);

// A band solo on Mid: the pink row with the solo status text and lit solo chips.
static void BM_StatusBarRefreshAndPaintSolo (benchmark::State& state)
{
    auto processor = quillfen::test::makeQuietProcessor();
    plantLivePass (*processor, -6.0f);
    processor->auditionPath.channelSolo.store (AuditionPath::mid);
    processor->auditionPath.bandSolo.store (true);
    StatusBar bar (*processor);
    runRefreshAndPaint (state, bar);
}
BENCHMARK (BM_StatusBarRefreshAndPaintSolo)->Unit (benchmark::kMicrosecond);
