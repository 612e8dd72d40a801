#include "PaintBench.h"
#include "ViewTickScenarios.h"
#include "gui/views/LoudnessHistoryView.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorTestProbe.h"

#include <cmath>
#include <functional>

namespace
{
    using quillfen::bench::viewWidth;
    using quillfen::bench::viewHeight;

    using Series = FileHistory::Series;

    /** Ten minutes of a programme as the analyzer measures it: stepped noise at 8 kHz with a
        history tick every 1600 frames (0.2 s). The view's cost depends on the shape of the
        traces, so these are measured ones. Built once. */
    const std::array<std::vector<MetricHistoryBuffer::Sample>, FileHistory::seriesCount>& measuredHistories()
    {
        static const auto histories = []
        {
            constexpr double rate = 8000.0;
            constexpr int tickFrames = 1600;
            const auto programme = quillfen::test::makeSteppedNoise (rate, 2, 601.0);

            KestovarAnalyzer analyzer;
            analyzer.truePeakEnabled = true;
            analyzer.prepare (rate, tickFrames);
            for (int start = 0; start + tickFrames <= programme.getNumSamples(); start += tickFrames)
            {
                analyzer.pushBlock (quillfen::test::slice (programme, start, tickFrames));
                analyzer.recordHistorySamples();
            }

            std::array<std::vector<MetricHistoryBuffer::Sample>, FileHistory::seriesCount> copied;
            for (size_t i = 0; i < copied.size(); ++i)
                copied[i] = analyzer.history[i].copyOldestFirst();
            return copied;
        }();
        return histories;
    }

    /** The measured histories in the processor's live rings, which then hold 3000 samples each. */
    void fillLiveRingsMeasured (QuillfenAudioProcessor& p)
    {
        const auto& histories = measuredHistories();
        for (size_t i = 0; i < histories.size(); ++i)
        {
            auto& ring = p.liveAnalyzer.history[i];
            ring.prepare (3000, 0.2);
            for (const auto& sample : histories[i])
                ring.append (sample.timeSeconds, sample.value);
        }
    }

    /** The worst shape: every trace moves on every sample (a 3.7 s wobble on top of slower
        swings), so that no two neighbouring points share a height. */
    void fillLiveRingsJagged (QuillfenAudioProcessor& p)
    {
        auto& analyzer = p.liveAnalyzer;
        for (auto& history : analyzer.history)
            history.prepare (3000, 0.2);

        for (int i = 1; i <= 3100; ++i)
        {
            const double t = i * 0.2;
            analyzer.getHistory (Series::shortTermLufs).append (t, (float) (-14.0 + 5.0 * std::sin (t / 3.0) + std::sin (t * 1.7)));
            analyzer.getHistory (Series::integratedLufs).append (t, (float) (-14.5 + 2.0 / (1.0 + t / 30.0)));
            analyzer.getHistory (Series::truePeakDbtp).append (t, (float) (-1.5 + 0.8 * std::sin (t / 40.0)));
            analyzer.getHistory (Series::crestDb).append (t, (float) (11.0 + 3.0 * std::cos (t / 5.0)));
            analyzer.getHistory (Series::loudnessRange).append (t, (float) std::min (7.5, t / 40.0 + 0.3 * std::sin (t)));
        }
    }

    /** Before each tick: nothing (the rings as they stand), or one new sample on each of the
        five live rings, as the analyzer appends one every 0.2 s. The appends are the
        analyzer's work and are not timed. */
    using BeforeTick = std::function<void()>;

    /** One more sample on each live ring, 0.2 s after the newest: the measured values again,
        from the start, so that the traces keep their shape while the window slides on. */
    BeforeTick appendOneMeasuredSample (QuillfenAudioProcessor& p)
    {
        return [&p, next = (size_t) 0]() mutable
        {
            const auto& histories = measuredHistories();
            for (size_t i = 0; i < histories.size(); ++i)
            {
                auto& ring = p.liveAnalyzer.history[i];
                if (histories[i].empty())
                    continue;
                const auto newest = ring.copyOldestFirst();
                const double time = newest.empty() ? 0.2 : newest.back().timeSeconds + 0.2;
                ring.append (time, histories[i][next % histories[i].size()].value);
            }
            ++next;
        };
    }
}

// HISTORY, live: five full 3000-sample buffers copied every tick and the view painted, with
// the histories the analyzer measured from ten minutes of programme, at the -30 and -60
// floors. No sample arrives between these ticks (the analyzer appends one every 0.2 s, so
// five ticks in six see none).
static void BM_HistoryViewRefreshAndPaintFullLiveRings (benchmark::State& state)
{
    auto p = quillfen::test::makeQuietProcessor();
    fillLiveRingsMeasured (*p);
    LoudnessHistoryView view (*p);
    view.rangeBar.selectedIndex = (int) state.range (0);
    const auto label = "5 x 3000 measured samples, floor " + view.rangeBar.items[(int) state.range (0)].toStdString();
    quillfen::bench::runViewTickBenchmark (state, view, label, viewWidth, viewHeight);
}
BENCHMARK (BM_HistoryViewRefreshAndPaintFullLiveRings)->Arg (0)->Arg (2)->Unit (benchmark::kMicrosecond);

// The tick on which a new sample has arrived on every ring: the window slides on by 0.2 s and
// every trace moves, at the editor's minimum size and with the view at 1360 x 900.
static void BM_HistoryViewTickWithNewSample (benchmark::State& state)
{
    auto p = quillfen::test::makeQuietProcessor();
    fillLiveRingsMeasured (*p);
    LoudnessHistoryView view (*p);
    const int width = (int) state.range (0), height = (int) state.range (1);
    quillfen::bench::runViewTickBenchmark (state, view, "5 x 3000 measured samples, one new on each, floor -30", width,
                                          height, appendOneMeasuredSample (*p));
}
BENCHMARK (BM_HistoryViewTickWithNewSample)->Args ({ viewWidth, viewHeight })->Args ({ 1360, 900 })->Unit (benchmark::kMicrosecond);

// The whole view at 1360 x 900 on a tick without a new sample.
static void BM_HistoryViewTickWithoutNewSampleLarge (benchmark::State& state)
{
    auto p = quillfen::test::makeQuietProcessor();
    fillLiveRingsMeasured (*p);
    LoudnessHistoryView view (*p);
    quillfen::bench::runViewTickBenchmark (state, view, "5 x 3000 measured samples, floor -30", 1360, 900);
}
BENCHMARK (BM_HistoryViewTickWithoutNewSampleLarge)->Unit (benchmark::kMicrosecond);

// The same with traces that move on every sample: the most the strokes can cost.
static void BM_HistoryViewRefreshAndPaintFullJaggedRings (benchmark::State& state)
{
    auto p = quillfen::test::makeQuietProcessor();
    fillLiveRingsJagged (*p);
    LoudnessHistoryView view (*p);
    quillfen::bench::runViewTickBenchmark (state, view, "5 x 3000 samples moving on every sample, floor -30", viewWidth,
                                          viewHeight);
}
BENCHMARK (BM_HistoryViewRefreshAndPaintFullJaggedRings)->Unit (benchmark::kMicrosecond);

// Ten minutes of a file's history (3000 values) in slot A, shown as a ready analysis.
static void showTenMinutesOfFileHistory (QuillfenAudioProcessor& processor)
{
    auto& store = processor.fileSessions[0].analysis.history;
    store.begin (48000.0, 48000LL * 600);
    for (int i = 0; i < 3000; ++i)
    {
        const double t = (i + 1) * 0.2;
        store.append ({ (float) (-14.0 + 5.0 * std::sin (t / 3.0)), (float) (-14.2), (float) std::min (7.0, t / 40.0),
                        (float) (11.0 + 3.0 * std::cos (t / 5.0)), 0.9f, -1.2f });
    }
    store.publish();
    processor.fileSessions[0].analysis.status.store ((1u << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::ready);
}

// HISTORY, file: ten minutes of a file's history up to a cursor at its end.
static void BM_HistoryViewRefreshAndPaintFileHistory (benchmark::State& state)
{
    auto p = quillfen::test::makeQuietProcessor();
    for (auto& history : p->liveAnalyzer.history)
        history.prepare (3000, 0.2);

    showTenMinutesOfFileHistory (*p);
    p->fileSessions[0].cursorSeconds = 600.0;
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;

    LoudnessHistoryView view (*p);
    quillfen::bench::runViewTickBenchmark (state, view, "file, 3000 values to the cursor", viewWidth, viewHeight);
    p->fileSessions[0].analysis.status.store (0);
}
BENCHMARK (BM_HistoryViewRefreshAndPaintFileHistory)->Unit (benchmark::kMicrosecond);

//==============================================================================
// One editor tick of HISTORY as the window paints it: refresh, then only the areas it asked
// to repaint, at the view's size in the 1360 × 900 editor. Arguments: the state: 0 LIVE at
// rest (the measured rings, nothing arriving), 1 LIVE running (one new sample on each ring
// every sixth tick, as every 0.2 s), 2 a file paused (ten minutes of history, the cursor at
// 300 s), 3 the file playing (the cursor 33 ms on per tick).
static void BM_HistoryViewTick (benchmark::State& state)
{
    const int scenario = (int) state.range (0);
    const char* const scenarios[] = { "LIVE at rest", "LIVE running", "file paused", "file playing" };
    auto p = quillfen::test::makeQuietProcessor();
    fillLiveRingsMeasured (*p);

    BeforeTick beforeTick;
    if (scenario == 1)
        beforeTick = [append = appendOneMeasuredSample (*p), tick = 0]() mutable
        {
            if (++tick % 6 == 0)
                append();
        };

    if (scenario >= 2)
    {
        showTenMinutesOfFileHistory (*p);
        p->fileSessions[0].cursorSeconds = 300.0;
        p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
        if (scenario == 3)
            beforeTick = [&p] { p->fileSessions[0].cursorSeconds += 1.0 / 30.0; };
    }

    LoudnessHistoryView view (*p);
    quillfen::bench::runRepaintTickBenchmark (state, view, [&view] { view.refresh (0.0); },
                                             { scenarios[scenario], viewWidth, viewHeight, beforeTick });
    p->fileSessions[0].analysis.status.store (0);
}
BENCHMARK (BM_HistoryViewTick)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
