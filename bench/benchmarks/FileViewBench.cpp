#include "PaintBench.h"
#include "ViewTickScenarios.h"

#include "gui/views/FileView.h"

#include <benchmark/benchmark.h>

// One editor tick of REFERENCE as the window paints it: refresh, then only the areas it asked
// to repaint, at the view's size in the 1360 × 900 editor, showing an analysed 60 s file.
// Arguments: 0 the live input stopped (nothing on the view moves), 1 the live input running
// (the footer's session clock counts on).
static void BM_ReferenceViewTick (benchmark::State& state)
{
    const bool liveRunning = state.range (0) == 1;
    quillfen::bench::AnalysedFile file;
    if (! file.analysed)
    {
        state.SkipWithError ("the programme could not be analysed");
        return;
    }

    auto& processor = *file.processor;
    std::function<void()> beforeTick;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 1600);
    if (liveRunning)
    {
        processor.prepareToPlay (quillfen::bench::LiveProgramme::rate, 1600);
        processor.liveInputState.store (QuillfenAudioProcessor::running);
        beforeTick = [&processor, &midi, &block] { processor.processBlock (block, midi); };
    }

    FileView view (processor);
    quillfen::bench::runRepaintTickBenchmark (state, view, [&view] { view.refresh (0.0); },
                                             { liveRunning ? "file ready, live running" : "file ready, live stopped",
                                               quillfen::bench::viewWidth, quillfen::bench::viewHeight, beforeTick });
    if (liveRunning)
        processor.releaseResources();
}
BENCHMARK (BM_ReferenceViewTick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
