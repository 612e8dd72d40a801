// The editor's 33 ms tick at 1360 x 900: LIVE at rest (no input running: nothing on screen
// changes), LIVE with the input running (a tick's worth of audio measured untimed before
// each), a FILE tick that skips, and a FILE tick that refreshes. The painting a tick causes
// is taken two ways: the whole editor painted into a software image after it (every panel
// a tick touches lies inside it, so this is the upper bound), and the editor painted
// clipped to the regions the tick asked to repaint, as the window paints them ("requested
// regions"; nothing when it asked for none). A skipped tick refreshes no panel and is timed
// alone.
#include "PaintBench.h"
#include "gui/editor/QuillfenAudioProcessorEditor.h"
#include "support/TestSignals.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorHarness.h"

#include <chrono>

namespace
{
    using Source = QuillfenAudioProcessor::AnalysisSource;

    constexpr int editorWidth = 1360, editorHeight = 900;
    constexpr double tickRate = 48000.0;
    constexpr int framesPerTick = 1600;   // 33 ms at 48 kHz

    enum class TickKind { liveAtRest, live, fileSkipped, fileRefreshing };

    void runEditorTick (benchmark::State& state, TickKind kind, bool requestedRegions)
    {
        quillfen::test::ProcessorHarness harness (tickRate);
        harness.start();
        auto& p = *harness.processor;
        QuillfenAudioProcessorEditor editor (p);
        editor.stopTimer();
        editor.setSize (editorWidth, editorHeight);

        quillfen::test::TemporaryFolder folder;
        const auto block = quillfen::test::makeWhiteNoise (tickRate, 2, framesPerTick / tickRate, 0.3f, 7);
        if (kind == TickKind::liveAtRest)
        {
            // A second of ticks first, so that what the first ticks change has settled.
            for (int i = 0; i < 30; ++i)
                editor.timerCallback();
        }
        else if (kind == TickKind::live)
        {
            p.liveInputState.store (QuillfenAudioProcessor::running);
            harness.run (block);
        }
        else
        {
            const auto wav = quillfen::test::writeTone (folder, "tone.wav", 30.0, tickRate);
            if (! quillfen::test::analyseInSlot (p, 0, wav))
            {
                state.SkipWithError ("the file could not be analysed");
                return;
            }
            p.currentSession = 0;
            p.pendingFileSource = true;
            editor.timerCallback();
            if (p.analysisSource != (int) Source::file)
            {
                state.SkipWithError ("the file did not become the source");
                return;
            }
            // Let the cursor probe answer, so that skipped ticks are steady.
            quillfen::test::waitUntil ([&] { editor.timerCallback(); return false; }, std::chrono::milliseconds (1500));
        }

        int untimedRefreshes = 0;
        quillfen::bench::TickOptions options;
        options.label = kind == TickKind::liveAtRest ? "LIVE, at rest"
                      : kind == TickKind::live       ? "LIVE, input running"
                      : kind == TickKind::fileSkipped ? "FILE, skipped"
                                                      : "FILE, refreshing";
        options.width = editorWidth;
        options.height = editorHeight;
        options.paint = kind != TickKind::fileSkipped;
        options.paintRequestedOnly = requestedRegions;
        options.beforeTick = [&]
        {
            if (kind == TickKind::live)
                harness.run (block);
            else if (kind == TickKind::fileRefreshing)
                editor.ticksSinceFullRefresh = QuillfenAudioProcessorEditor::fullRefreshInterval;   // forced
            else
            {
                const int before = editor.refreshes;
                while (editor.ticksSinceFullRefresh >= QuillfenAudioProcessorEditor::fullRefreshInterval - 1)
                    editor.timerCallback();   // the forced refresh is not a skipped tick
                untimedRefreshes += editor.refreshes - before;
            }
        };

        const int refreshesBefore = editor.refreshes;
        quillfen::bench::runTickBenchmark (state, editor, [&editor] { editor.timerCallback(); }, options);
        // 1 when every timed tick refreshed, 0 when every one skipped.
        if (state.iterations() > 0)
            state.counters["refreshed_share"] = (editor.refreshes - refreshesBefore - untimedRefreshes) / (double) state.iterations();
    }
}

static void BM_EditorTickLive (benchmark::State& state) { runEditorTick (state, TickKind::live, false); }
BENCHMARK (BM_EditorTickLive)->Unit (benchmark::kMicrosecond);

static void BM_EditorTickFileSkipped (benchmark::State& state) { runEditorTick (state, TickKind::fileSkipped, false); }
BENCHMARK (BM_EditorTickFileSkipped)->Unit (benchmark::kMicrosecond);

static void BM_EditorTickFileRefreshing (benchmark::State& state) { runEditorTick (state, TickKind::fileRefreshing, false); }
BENCHMARK (BM_EditorTickFileRefreshing)->Unit (benchmark::kMicrosecond);

// What each tick costs the window: the editor painted only where the tick asked.
static void BM_EditorTickLiveAtRestRequested (benchmark::State& state) { runEditorTick (state, TickKind::liveAtRest, true); }
BENCHMARK (BM_EditorTickLiveAtRestRequested)->Unit (benchmark::kMicrosecond);

static void BM_EditorTickLiveRequested (benchmark::State& state) { runEditorTick (state, TickKind::live, true); }
BENCHMARK (BM_EditorTickLiveRequested)->Unit (benchmark::kMicrosecond);

static void BM_EditorTickFileRefreshingRequested (benchmark::State& state) { runEditorTick (state, TickKind::fileRefreshing, true); }
BENCHMARK (BM_EditorTickFileRefreshingRequested)->Unit (benchmark::kMicrosecond);
