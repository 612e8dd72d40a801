#include "PaintBench.h"
#include "gui/kit/BrandHeader.h"
#include "gui/kit/ChipButton.h"
#include "gui/kit/MiniSlider.h"
#include "gui/kit/SegmentedBar.h"

// The brand header at the editor's width: the title in the medium face and the scaled logo.
static void BM_PaintBrandHeader (benchmark::State& state)
{
    BrandHeader header;
    quillfen::bench::runPaintBenchmark (state, header, 1332, 40);
}
BENCHMARK (BM_PaintBrandHeader)->Unit (benchmark::kMicrosecond);

// The kit's widgets at sizes they take in the window.

// A toolbar chip with its caption, lit and ringed: every layer of the pill.
static void BM_PaintChipButton (benchmark::State& state)
{
    ChipButton chip;
    chip.text = "MATCH";
    chip.toggleState = true;
    chip.showFocusRing = true;
    quillfen::bench::runPaintBenchmark (state, chip, 72, 22);
}
BENCHMARK (BM_PaintChipButton)->Unit (benchmark::kMicrosecond);

// A transport chip: an icon instead of the text, hovered.
static void BM_PaintChipButtonIcon (benchmark::State& state)
{
    ChipButton chip;
    chip.icon = ChipButton::play;
    chip.hovered = true;
    quillfen::bench::runPaintBenchmark (state, chip, 28, 22);
}
BENCHMARK (BM_PaintChipButtonIcon)->Unit (benchmark::kMicrosecond);

// A link-like caption in the text style.
static void BM_PaintChipButtonTextOnly (benchmark::State& state)
{
    ChipButton chip;
    chip.text = "CLEAR RECENT";
    chip.textOnly = true;
    quillfen::bench::runPaintBenchmark (state, chip, 96, 18);
}
BENCHMARK (BM_PaintChipButtonTextOnly)->Unit (benchmark::kMicrosecond);

// The view selector: five framed segments, one selected, one hovered, the ring on a third.
static void BM_PaintSegmentedBar (benchmark::State& state)
{
    SegmentedBar bar;
    bar.items = { "SPECTRAL", "WAVE", "HISTORY", "REFERENCE", "DELIVERY" };
    bar.selectedIndex = 1;
    bar.hoveredIndex = 3;
    bar.focusedIndex = 4;
    bar.showFocusRing = true;
    quillfen::bench::runPaintBenchmark (state, bar, 420, 24);
}
BENCHMARK (BM_PaintSegmentedBar)->Unit (benchmark::kMicrosecond);

// A strip option in the frameless underline style.
static void BM_PaintSegmentedBarUnderline (benchmark::State& state)
{
    SegmentedBar bar;
    bar.items = { "CURRENT PASS", "SESSION" };
    bar.underlineStyle = true;
    quillfen::bench::runPaintBenchmark (state, bar, 200, 22);
}
BENCHMARK (BM_PaintSegmentedBarUnderline)->Unit (benchmark::kMicrosecond);

// A panel setting: caption, value text, track, fill and thumb.
static void BM_PaintMiniSlider (benchmark::State& state)
{
    MiniSlider slider;
    slider.label = "PERSISTENCE";
    slider.valueText = "250 ms";
    slider.value = 0.35f;
    quillfen::bench::runPaintBenchmark (state, slider, 180, 18);
}
BENCHMARK (BM_PaintMiniSlider)->Unit (benchmark::kMicrosecond);
