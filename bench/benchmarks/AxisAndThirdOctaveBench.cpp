#include "PaintBench.h"
#include "gui/views/Axis.h"
#include "gui/views/ThirdOctavePresentation.h"

#include <functional>

namespace
{
    /** A component whose paint is one axis helper over its whole bounds. */
    struct AxisPainter : juce::Component
    {
        explicit AxisPainter (std::function<void (juce::Graphics&, juce::Rectangle<float>)> drawToUse)
            : draw (std::move (drawToUse)) {}

        void paint (juce::Graphics& g) override { draw (g, getLocalBounds().toFloat().reduced (4.0f, 2.0f)); }

        std::function<void (juce::Graphics&, juce::Rectangle<float>)> draw;
    };

    ThirdOctaveSnapshot liveSnapshot()
    {
        ThirdOctaveSnapshot s;
        s.scope = ThirdOctaveSnapshot::Scope::live;
        s.momentStatus = s.programmeStatus = ThirdOctaveSnapshot::valid;
        s.sampleRate = 48000.0;
        s.bandMask = (1u << 31) - 1;
        s.samplesProcessed = 480000;
        s.samplesSinceEpoch = 480000;
        for (auto& row : s.moment)
            row.fill (1.0e-3);
        for (auto& row : s.programme)
            row.fill (480.0);
        return s;
    }
}

// The loudness history's level scale at the plot's size.
static void BM_PaintAxisValueScale (benchmark::State& state)
{
    AxisPainter painter ([] (juce::Graphics& g, juce::Rectangle<float> area)
                         { Axis::drawValueScale (g, area, -30.0f, 0.0f, "LUFS / dBTP"); });
    quillfen::bench::runPaintBenchmark (state, painter, 900, 220);
}
BENCHMARK (BM_PaintAxisValueScale)->Unit (benchmark::kMicrosecond);

// The time grid of a ten-minute history: four rules and NOW.
static void BM_PaintAxisTimeGrid (benchmark::State& state)
{
    AxisPainter painter ([] (juce::Graphics& g, juce::Rectangle<float> area) { Axis::drawTimeGrid (g, area, 600.0); });
    quillfen::bench::runPaintBenchmark (state, painter, 900, 220);
}
BENCHMARK (BM_PaintAxisTimeGrid)->Unit (benchmark::kMicrosecond);

// The spectral view's frequency grid with its eight labels.
static void BM_PaintAxisFrequencyGrid (benchmark::State& state)
{
    AxisPainter painter ([] (juce::Graphics& g, juce::Rectangle<float> area) { Axis::drawFrequencyGrid (g, area, false); });
    quillfen::bench::runPaintBenchmark (state, painter, 900, 320);
}
BENCHMARK (BM_PaintAxisFrequencyGrid)->Unit (benchmark::kMicrosecond);

// One rebuild of the live 1/3 OCT model from a copied snapshot (PROGRAM: 31 divisions and
// logarithms).
static void BM_ThirdOctaveResolveLive (benchmark::State& state)
{
    const auto snapshot = liveSnapshot();
    for (auto _ : state)
    {
        auto model = ThirdOctavePresentation::resolveLive (snapshot, true, ThirdOctaveStereoTracker::lr);
        benchmark::DoNotOptimize (model);
    }
}
BENCHMARK (BM_ThirdOctaveResolveLive);

// One rebuild of the file MOMENT model: the row choice and 31 decoded bands.
static void BM_ThirdOctaveResolveFileMoment (benchmark::State& state)
{
    auto store = std::make_shared<ThirdOctaveMomentStore>();
    store->state = ThirdOctaveMomentStore::complete;
    store->analysisId = 1;
    store->sampleRate = 48000.0;
    store->interval = 4800;
    store->lengthSamples = 48000 * 600;
    store->momentCount = 6001;
    store->bandMask = (1u << 31) - 1;
    store->rows.assign ((size_t) store->momentCount * ThirdOctaveMomentStore::valuesPerRow, (std::int16_t) -2000);
    const std::shared_ptr<const ThirdOctaveMomentStore> shared = store;
    const FileAnalysis::Publication publication { FileAnalysis::AnalysisPhase::ready, 1 };

    double cursor = 0.0;
    for (auto _ : state)
    {
        auto model = ThirdOctavePresentation::resolveFileMoment (publication, shared, ThirdOctaveStereoTracker::mid, cursor);
        benchmark::DoNotOptimize (model);
        cursor = cursor < 590.0 ? cursor + 0.033 : 0.0;
    }
}
BENCHMARK (BM_ThirdOctaveResolveFileMoment);
