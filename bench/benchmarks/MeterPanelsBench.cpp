#include "PaintBench.h"
#include "gui/kit/InstrumentModule.h"
#include "gui/kit/MeterColumn.h"
#include "support/processor/ProcessorTestProbe.h"

namespace
{
    /** The module base alone: frame, header with title, reset-age caption and chips, frozen mark. */
    class FrameOnlyModule : public InstrumentModule
    {
    public:
        FrameOnlyModule() : InstrumentModule ("LOUDNESS") {}
        void sampleLive() override {}
        void sampleFile() override {}
        void onModuleReset() override {}
        void onLiveSessionReset() override {}
        void paintContent (juce::Graphics&, juce::Rectangle<float>) override {}
    };
}

// The meter column at the editor's size, mid-pass with an over latched: it repaints on
// every 33 ms tick, so this is its share of the tick.
static void BM_PaintMeterColumn (benchmark::State& state)
{
    auto processor = quillfen::test::makeQuietProcessor();
    MeterColumn column (*processor);
    column.liveReading = { -3.0f, -4.5f, -0.8f, -1.2f, 0.4f, 0.6f, true, true };
    column.displays[MeterColumn::liveDisplay].update (0.0, -3.0f, -4.5f, 0.4f);
    quillfen::bench::runPaintBenchmark (state, column, 66, 782);
}
BENCHMARK (BM_PaintMeterColumn)->Unit (benchmark::kMicrosecond);

// A module's frame and header at the loudness module's size, frozen and with a reset age:
// every layer the base draws around a subclass's content.
static void BM_PaintInstrumentModuleFrame (benchmark::State& state)
{
    FrameOnlyModule module;
    module.runTick (65.0, false);
    module.resetButton->onClick();
    module.runTick (190.0, false);
    module.freezeButton->toggleState = true;
    module.freezeButton->onClick();
    quillfen::bench::runPaintBenchmark (state, module, 519, 232);
}
BENCHMARK (BM_PaintInstrumentModuleFrame)->Unit (benchmark::kMicrosecond);
