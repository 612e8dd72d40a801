#include "PaintBench.h"
#include "ViewTickScenarios.h"
#include "gui/views/DeliveryView.h"
#include "support/DeliveryFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

namespace
{
    using quillfen::bench::viewWidth;
    using quillfen::bench::viewHeight;

    /** 64 retained mono fold-down regions of growing severity and an open one, a second apart. */
    MonoFoldConsequence recordWithFullRegions (double rate)
    {
        auto record = quillfen::test::monoFoldRecordWithWorst (-0.75);
        record.sampleRate = rate;
        for (int i = 0; i < MonoFoldConsequence::maxRegions; ++i)
        {
            auto& region = record.regions[(size_t) i];
            region.startSample = (std::int64_t) (i * rate);
            region.endSample = region.startSample + (std::int64_t) (0.25 * rate);
            region.worstLL = region.worstRR = 0.5;
            region.worstLR = -0.11 - 0.006 * i;
            region.serial = i;
        }
        record.regionCount = MonoFoldConsequence::maxRegions;
        record.regionsDisplaced = 12;
        record.regionOpen = true;
        record.openRegion = record.regions[5];
        record.openRegion.startSample = (std::int64_t) (70 * rate);
        record.openRegion.endSample = (std::int64_t) (71 * rate);
        return record;
    }
}

// DELIVERY, file: a slot whose trusted result holds the 256 events a file keeps (clip runs,
// overs and DC onsets), 64 regions and an open one: the log's 321 working entries rebuilt,
// and the view painted, every tick.
static void BM_DeliveryViewTickFileFullLog (benchmark::State& state)
{
    auto p = quillfen::test::makeQuietProcessor();
    auto& slot = p->fileSessions[0];
    auto& result = slot.analysis.result;
    result.hasResult = true;
    result.analysisId = 1;
    result.delivery.measured = true;
    result.delivery.elapsedSeconds = 300.0;
    result.delivery.truePeakValid = true;
    result.delivery.truePeakDbtp = 0.4f;
    result.delivery.clipFrames = 900;
    result.delivery.clipEvents = 120;
    result.delivery.truePeakOverEvents = 90;
    for (int i = 0; i < FileAnalysisResult::eventCapacity; ++i)
    {
        auto& event = result.events[(size_t) i];
        event.kind = i % 3;
        event.startSeconds = 0.9 * i;
        event.durationSeconds = 0.001 * (i % 17 + 1);
        event.level = event.kind == 0 ? 1.0f : event.kind == 1 ? 0.05f * (float) (i % 11) - 0.2f : 0.0004f * (float) (i % 40);
        event.closed = true;
    }
    result.eventCount = FileAnalysisResult::eventCapacity;
    result.eventSnapshot.valid = true;
    result.eventSnapshot.copiedEvents = FileAnalysisResult::eventCapacity;
    result.eventSnapshot.totalEvents = 400;
    result.eventSnapshot.earlierEvents = 144;
    result.monoFold = recordWithFullRegions (48000.0);
    slot.analysis.status.store ((1u << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::ready);
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;

    DeliveryView view (*p);
    quillfen::bench::runViewTickBenchmark (state, view, "file, 256 events, 64 regions and an open one", viewWidth,
                                          viewHeight);
    slot.analysis.status.store (0);
}
BENCHMARK (BM_DeliveryViewTickFileFullLog)->Unit (benchmark::kMicrosecond);

// DELIVERY, live: the session's event log holds more than the 256 events a copy takes (clip
// runs logged by the analyzer itself), the current pass's record 64 regions and an open one;
// both windows, both records and the events are copied and the log rebuilt every tick, with
// the session context box drawn.
static void BM_DeliveryViewTickLiveFullLog (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    auto p = quillfen::test::makeQuietProcessor();
    p->prepareToPlay (rate, blockSize);
    auto& analyzer = p->liveAnalyzer;
    analyzer.consumePendingResetOnAudioThread();

    // A clip run every other block, further apart than the 10 ms that joins runs.
    juce::AudioBuffer<float> block (2, blockSize);
    for (int run = 0; run < 300; ++run)
    {
        block.clear();
        block.setSample (run % 2, 100, 0.9995f);
        analyzer.pushBlock (block);
        block.clear();
        analyzer.pushBlock (block);
    }
    analyzer.hostPositionAvailable.store (true);
    p->liveMonoFold[(size_t) KestovarAnalyzer::MonoFoldScope::pass] = recordWithFullRegions (rate);
    p->liveMonoFold[(size_t) KestovarAnalyzer::MonoFoldScope::session] = recordWithFullRegions (rate);

    DeliveryView view (*p);
    quillfen::bench::runViewTickBenchmark (state, view, "live, 256 of 300 events, 64 regions and an open one",
                                          viewWidth, viewHeight);
    p->releaseResources();
}
BENCHMARK (BM_DeliveryViewTickLiveFullLog)->Unit (benchmark::kMicrosecond);

//==============================================================================
// One editor tick of DELIVERY as the window paints it: refresh, then only the areas it asked
// to repaint, at the view's size in the 1360 × 900 editor. Arguments: the state: 0 LIVE at
// rest (12 s of programme measured, then the input stopped), 1 LIVE running (33 ms of
// programme per tick), 2 a file's verdict (an analysed 60 s programme).
static void BM_DeliveryViewTick (benchmark::State& state)
{
    const int scenario = (int) state.range (0);
    const char* const scenarios[] = { "LIVE at rest", "LIVE running", "file" };

    using Source = quillfen::bench::TickSource;
    Source source (state, scenario == 2 ? Source::fileShown : (Source::Kind) scenario);
    if (source.processor == nullptr)
        return;
    auto* processor = source.processor;
    const auto& beforeTick = source.beforeTick;

    DeliveryView view (*processor);
    quillfen::bench::runRepaintTickBenchmark (state, view, [&view] { view.refresh (0.0); },
                                             { scenarios[scenario], viewWidth, viewHeight, beforeTick });
}
BENCHMARK (BM_DeliveryViewTick)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
