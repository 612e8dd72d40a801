#include "PaintBench.h"
#include "ViewTickScenarios.h"

#include "gui/views/WaveView.h"
#include "support/TestSignals.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <benchmark/benchmark.h>

namespace
{
    using quillfen::bench::benchRate;
    /** 16384 overview columns of 240 frames at 48 kHz: a full overview, one column short of
        its first merge; the 12288-column detail ring is full long before. */
    constexpr int fullOverviewFrames = ProgrammeWaveform::overviewCapacity * 240;

    struct Size
    {
        int width, height;
    };
    /** The view at the editor's default size, and at a large window's. */
    constexpr Size sizes[] = { { 1256, 466 }, { 2296, 1166 } };

    juce::AudioBuffer<float> programme()
    {
        return quillfen::test::makeSteppedNoise (benchRate, 2, (double) fullOverviewFrames / benchRate);
    }

    void pushAll (ProgrammeWaveform& w, const juce::AudioBuffer<float>& signal)
    {
        constexpr int block = 512;
        for (int start = 0; start < signal.getNumSamples(); start += block)
            w.pushBlock (quillfen::test::slice (signal, start, std::min (block, signal.getNumSamples() - start)), true);
    }
}

// WaveView::paint with a full overview and a full detail ring: arguments are the size (0
// the editor's default, 1 large), the colouring (0 LEVEL, 1 SPECTRAL) and the source (0 the
// live programme, 1 an analysed file with its cursor-probe result in).
static void BM_WaveViewPaint (benchmark::State& state)
{
    const auto size = sizes[state.range (0)];
    const bool spectral = state.range (1) == 1;
    const bool file = state.range (2) == 1;

    auto processor = quillfen::test::makeQuietProcessor();
    quillfen::test::TemporaryFolder folder;
    const auto signal = programme();

    if (file)
    {
        const auto wav = folder.file ("programme.wav");
        if (! quillfen::test::writeAudioFile (wav, signal, benchRate, 24)
            || ! quillfen::test::analyseInSlot (*processor, 1, wav))
        {
            state.SkipWithError ("the programme could not be analysed");
            return;
        }
        processor->selectFileSession (1, false);
        processor->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
        processor->fileSessions[1].cursorSeconds = 40.0;
    }
    else
    {
        processor->liveWaveform.prepare (benchRate);
        pushAll (processor->liveWaveform, signal);
    }
    processor->waveSpectralColour = spectral;

    WaveView view (*processor);
    if (file)
    {
        // The first paint posts the request; wait for its answer.
        quillfen::bench::bestPaintMicroseconds (view, size.width, size.height, 1);
        auto& probe = processor->fileCursorProbe;
        const bool answered = quillfen::test::waitUntil ([&]
        {
            const auto r = probe.latestResult();
            return r != nullptr && probe.isCurrent (*r);
        }, std::chrono::seconds (30));
        if (! answered)
        {
            state.SkipWithError ("the cursor probe did not answer");
            return;
        }
    }

    quillfen::bench::runPaintBenchmark (state, view, size.width, size.height);
    state.SetLabel (std::to_string (size.width) + "x" + std::to_string (size.height)
                    + (spectral ? " SPECTRAL" : " LEVEL") + (file ? " file" : " live"));
}
BENCHMARK (BM_WaveViewPaint)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

//==============================================================================
// One editor tick of the WAVE view as the window paints it, at its size in the 1360 × 900
// editor: refresh, then only the areas it asked to repaint, LEVEL colouring. Arguments: the
// state: 0 LIVE at rest (12 s measured, then the input stopped), 1 LIVE with the input
// running (33 ms of programme per tick), 2 a file paused, 3 a file playing (the cursor 33 ms
// on per tick, the cursor probe answering in between).
static void BM_WaveViewTick (benchmark::State& state)
{
    using quillfen::bench::viewWidth;
    using quillfen::bench::viewHeight;
    const int scenario = (int) state.range (0);
    const char* const scenarios[] = { "LIVE at rest", "LIVE running", "file paused", "file playing" };

    quillfen::bench::TickSource source (state, (quillfen::bench::TickSource::Kind) scenario);
    if (source.processor == nullptr)
        return;
    auto* processor = source.processor;
    const auto& beforeTick = source.beforeTick;

    WaveView view (*processor);
    quillfen::bench::runRepaintTickBenchmark (state, view, [&view] { view.refresh (0.0); },
                                             { scenarios[scenario], viewWidth, viewHeight, beforeTick });
}
BENCHMARK (BM_WaveViewTick)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
