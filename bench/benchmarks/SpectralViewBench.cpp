#include "PaintBench.h"
#include "ViewTickScenarios.h"
#include "gui/views/SpectralView.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorTestProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
    using quillfen::bench::benchRate;
    constexpr int spectrumBlock = 512;
    constexpr int rowBytes = SpectralView::spectrogramImageWidth;
}

// Each iteration is one refresh; the time column is the cost per refresh in µs.

// SpectralView::refresh in live mode at 48 kHz (8192-point spectra) with the spectrogram
// shown, colouring the most rows one refresh may (1534), plus the line and, with argument 1,
// BARS with the dual bars.
static void BM_SpectralViewLiveRefresh (benchmark::State& state)
{
    const bool bars = state.range (0) == 1;
    auto processor = quillfen::test::makeQuietProcessor();
    auto& live = processor->liveSpectrum;
    live.prepare (benchRate, spectrumBlock);

    SpectralView view (*processor);
    view.applyForeground (bars ? SpectralView::Foreground::bars : SpectralView::Foreground::line);
    view.refresh (0.0);

    // Enough programme for more rows than one refresh colours.
    const auto noise = quillfen::test::makeSteppedNoise (benchRate, 2, 2.0);
    while (live.rowsWritten.load() < (std::uint64_t) HighResSpectrum::maxRowsPerRefresh + 10)
        for (int start = 0; start + spectrumBlock <= noise.getNumSamples(); start += spectrumBlock)
            live.process (quillfen::test::slice (noise, start, spectrumBlock));

    for (auto _ : state)
    {
        view.rowsRendered = 0; // as if every row were new
        view.refresh (0.0);
        benchmark::DoNotOptimize (view.spectrogramImage.getPixelAt (0, 0));
    }
    state.SetLabel (bars ? "1534 rows, BARS" : "1534 rows, LINE");
}
BENCHMARK (BM_SpectralViewLiveRefresh)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// SpectralView::refresh in file mode redrawing all 1536 rows from a 3000-row store (the
// store filled by hand, so no analysis and no probe answer: the line is not taken).
static void BM_SpectralViewFileRefresh (benchmark::State& state)
{
    auto processor = quillfen::test::makeQuietProcessor();
    constexpr int slot = 2;

    auto& store = processor->fileSessions[slot].analysis.spectrogram;
    {
        const juce::ScopedLock lock (store.lock);
        constexpr int rows = 3000;
        store.rows.resize ((size_t) rows * rowBytes);
        for (int k = 0; k < rows; ++k)
            for (int bar = 0; bar < rowBytes; ++bar)
                store.rows[(size_t) (k * rowBytes + bar)] = (std::uint8_t) ((k * 7 + bar * 3) % 256);
        store.hop = 2048;
        store.sampleRate = benchRate;
        store.rowCount = rows;
        store.ready = true;
    }
    processor->currentSession = slot;
    processor->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    processor->fileSessions[slot].cursorSeconds = 100.0;

    SpectralView view (*processor);
    view.applyForeground (SpectralView::Foreground::bars);
    view.refresh (0.0);

    for (auto _ : state)
    {
        view.lastFileRow = SpectralView::noFileRow; // as after a FLOOR change
        view.refresh (0.0);
        benchmark::DoNotOptimize (view.spectrogramImage.getPixelAt (0, 0));
    }
    state.SetLabel ("1536 rows");
}
BENCHMARK (BM_SpectralViewFileRefresh)->Unit (benchmark::kMicrosecond);

//==============================================================================
namespace
{
    /** A view with a full, wrapped spectrogram history coloured through its own palette
        from a moving spectrum-like pattern, and a live 8192-point spectrum falling with
        frequency under noise for LINE and BARS. */
    std::unique_ptr<SpectralView> makePaintedView (QuillfenAudioProcessor& processor, SpectralView::Foreground foreground,
                                                   bool file)
    {
        processor.liveSpectrum.prepare (benchRate, spectrumBlock);
        auto view = std::make_unique<SpectralView> (processor);
        view->applyForeground (foreground);

        juce::Random random (40);
        {
            const juce::Image::BitmapData pixels (view->spectrogramImage, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < SpectralView::spectrogramImageHeight; ++y)
            {
                auto* line = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y));
                for (int x = 0; x < rowBytes; ++x)
                {
                    const int level = std::clamp (200 - x / 3 + random.nextInt (40) - 20 + (y % 97) / 4, 0, 255);
                    line[x] = view->spectrogramPalette[(size_t) level];
                }
            }
        }
        ++view->spectrogramRevision;
        view->rowsRendered = 5000; // wrapped round the ring

        const int bins = processor.liveSpectrum.binCount;
        view->lineDb.resize ((size_t) bins);
        for (int k = 0; k < bins; ++k)
            view->lineDb[(size_t) k] = -20.0f - 10.0f * std::log10 ((float) k + 1.0f) + random.nextFloat() * 12.0f;
        view->lineBins = bins;
        view->binHz = benchRate / processor.liveSpectrum.fftSize;
        for (int i = 0; i < SpectralView::barCount; ++i)
        {
            view->bars[(size_t) i] = -60.0f + random.nextFloat() * 55.0f;
            view->barHolds[(size_t) i] = view->bars[(size_t) i] + 3.0f;
        }

        if (file)
        {
            processor.analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
            view->showingFile = true;
            view->fileRowSeconds = 1024.0 / 44100.0;
            view->fileFftSize = 16384;
        }
        return view;
    }

    const char* foregroundName (SpectralView::Foreground f)
    {
        return f == SpectralView::Foreground::line          ? "LINE"
             : f == SpectralView::Foreground::bars          ? "BARS"
             : f == SpectralView::Foreground::thirdOctave   ? "1/3 OCT"
                                                            : "none";
    }
}

// SpectralView::paint with a full spectrogram under LINE or BARS, live or file, at the view's
// size in the 1360 × 900 editor (1256 × 466) and in the 2400 × 1600 editor (2296 × 1166).
// Arguments: width, height, foreground (1 LINE, 2 BARS), file (1) or live (0). Counters in µs
// per paint; the target is a quarter of the 33 ms tick, 8.25 ms, at 1256 × 466.
static void BM_SpectralViewPaint (benchmark::State& state)
{
    const auto foreground = (SpectralView::Foreground) state.range (2);
    const bool file = state.range (3) == 1;
    auto processor = quillfen::test::makeQuietProcessor();
    auto view = makePaintedView (*processor, foreground, file);
    quillfen::bench::runPaintBenchmark (state, *view, (int) state.range (0), (int) state.range (1));
    state.SetLabel (std::to_string (state.range (0)) + "x" + std::to_string (state.range (1)) + " "
                    + foregroundName (foreground) + (file ? " file" : " live"));
}
BENCHMARK (BM_SpectralViewPaint)
    ->Args ({ 1256, 466, 1, 0 })->Args ({ 1256, 466, 2, 0 })->Args ({ 1256, 466, 1, 1 })->Args ({ 1256, 466, 2, 1 })
    ->Args ({ 2296, 1166, 1, 0 })->Args ({ 2296, 1166, 2, 0 })
    ->Unit (benchmark::kMicrosecond);

// The same paint when every paint follows a refresh that brought a new spectrogram row, so
// that the kept spectrogram layer is drawn again from the ring each time: the live worst case.
static void BM_SpectralViewPaintNewRow (benchmark::State& state)
{
    const auto foreground = (SpectralView::Foreground) state.range (2);
    const int width = (int) state.range (0), height = (int) state.range (1);
    auto processor = quillfen::test::makeQuietProcessor();
    auto view = makePaintedView (*processor, foreground, false);
    view->setBounds (0, 0, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    double total = 0.0;
    for (auto _ : state)
    {
        ++view->rowsRendered;
        ++view->spectrogramRevision;
        ++view->refreshCount;
        const auto start = std::chrono::steady_clock::now();
        {
            juce::Graphics g (image);
            view->paintEntireComponent (g, true);
        }
        total += std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
    }
    state.counters["us_per_paint"] = state.iterations() > 0 ? total / (double) state.iterations() : 0.0;
    state.SetLabel (std::to_string (width) + "x" + std::to_string (height) + " " + foregroundName (foreground) + " new row");
}
BENCHMARK (BM_SpectralViewPaintNewRow)
    ->Args ({ 1256, 466, 1 })->Args ({ 1256, 466, 2 })->Args ({ 2296, 1166, 1 })
    ->Unit (benchmark::kMicrosecond);

// SpectralView::paint at 1256 × 466 over a full spectrogram with 1/3 OCT showing 31 values
// (argument 0), and with LINE while band solo is on (argument 1), whose response curve asks
// the audition path for the band filter's magnitude at every pixel column. Counters in µs per
// paint; the target is a quarter of the 33 ms tick, 8.25 ms.
static void BM_SpectralViewPaintThirdOctaveOrSolo (benchmark::State& state)
{
    const bool solo = state.range (0) == 1;
    auto processor = quillfen::test::makeQuietProcessor();
    auto view = makePaintedView (*processor, solo ? SpectralView::Foreground::line : SpectralView::Foreground::thirdOctave, false);
    if (solo)
    {
        processor->auditionPath.prepare (benchRate, spectrumBlock);
        processor->auditionPath.bandLowHz = 200.0f;
        processor->auditionPath.bandHighHz = 2000.0f;
        processor->auditionPath.bandSolo = true;
    }
    else
    {
        auto& model = view->thirdOctaveModel;
        model.state = ThirdOctavePresentation::ready;
        model.hasValues = true;
        for (int k = 0; k < SpectralView::thirdOctaveBandCount; ++k)
            model.bands[(size_t) k] = { ThirdOctavePresentation::value, 0.0, -80.0 + 2.5 * k };
    }
    view->hoverPosition = { 600.0f, 200.0f };
    view->hoverInPlot = true;
    quillfen::bench::runPaintBenchmark (state, *view, 1256, 466);
    state.SetLabel (solo ? "1256x466 LINE band solo" : "1256x466 1/3 OCT");
}
BENCHMARK (BM_SpectralViewPaintThirdOctaveOrSolo)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// One AuditionPath::getBandMagnitudeDb call, as the response curve makes 1254 of per paint.
static void BM_AuditionBandMagnitude (benchmark::State& state)
{
    auto processor = quillfen::test::makeQuietProcessor();
    auto& path = processor->auditionPath;
    path.prepare (benchRate, spectrumBlock);
    path.bandSolo = true;
    float hz = 20.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (path.getBandMagnitudeDb (hz));
        hz = hz > 19000.0f ? 20.0f : hz * 1.01f;
    }
}
BENCHMARK (BM_AuditionBandMagnitude)->Unit (benchmark::kMicrosecond);

//==============================================================================
// One editor tick of the SPECTRAL view as the window paints it, at its size in the 1360 × 900
// editor: refresh, then only the areas it asked to repaint. Arguments: the foreground (0 the
// spectrogram alone, 1 LINE, 2 BARS, 3 1/3 OCT, each over the spectrogram) and the state: 0
// LIVE at rest (12 s measured, then the input stopped), 1 LIVE with the input running (33 ms
// of programme per tick), 2 a file paused, 3 a file playing (the cursor 33 ms on per tick,
// the cursor probe answering in between).
static void BM_SpectralViewTick (benchmark::State& state)
{
    using quillfen::bench::viewWidth;
    using quillfen::bench::viewHeight;
    const auto foreground = (SpectralView::Foreground) state.range (0);
    const int scenario = (int) state.range (1);
    const char* const scenarios[] = { "LIVE at rest", "LIVE running", "file paused", "file playing" };

    quillfen::bench::TickSource source (state, (quillfen::bench::TickSource::Kind) scenario);
    if (source.processor == nullptr)
        return;
    auto* processor = source.processor;
    const auto& beforeTick = source.beforeTick;

    SpectralView view (*processor);
    view.applyForeground (foreground);
    quillfen::bench::runRepaintTickBenchmark (state, view, [&view] { view.refresh (0.0); },
                                             { std::string (foregroundName (foreground)) + ", " + scenarios[scenario],
                                               viewWidth, viewHeight, beforeTick });
}
BENCHMARK (BM_SpectralViewTick)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Args ({ 1, 2 })->Args ({ 1, 3 })->Args ({ 3, 2 })->Args ({ 3, 3 })
    ->Unit (benchmark::kMicrosecond);
