#include "gui/views/SpectralView.h"
#include "support/TestSignals.h"
#include "support/processor/ProcessorTestProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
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
    live.prepare (rate, block);

    SpectralView view (*processor);
    view.applyForeground (bars ? SpectralView::Foreground::bars : SpectralView::Foreground::line);
    view.refresh (0.0);

    // Enough programme for more rows than one refresh colours.
    const auto noise = quillfen::test::makeSteppedNoise (rate, 2, 2.0);
    while (live.rowsWritten.load() < (std::uint64_t) HighResSpectrum::maxRowsPerRefresh + 10)
        for (int start = 0; start + block <= noise.getNumSamples(); start += block)
            live.process (quillfen::test::slice (noise, start, block));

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
        store.sampleRate = rate;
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
