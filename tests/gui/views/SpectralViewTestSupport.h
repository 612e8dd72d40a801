#pragma once

#include "gui/views/SpectralView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillfen::test
{

/** Presses a strip chip as the keyboard does (Return), through the chip's own trigger. */
inline void press (ChipButton& chip)
{
    chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}

/** Chooses segment `index` of a strip bar as the keyboard does: mark, then commit. */
inline void choose (SegmentedBar& bar, int index)
{
    bar.focusedIndex = index;
    bar.commitFocusedSegment();
}

/** Makes every pixel of the view's spectrogram image opaque, as coloured history would. */
inline void fillSpectrogram (SpectralView& view)
{
    view.spectrogramImage.clear (view.spectrogramImage.getBounds(), juce::Colours::white);
    view.rowsRendered = 100;
    view.lastFileRow = 100;
}

/** Whether the image is transparent black at a few probe points and the bookkeeping says empty. */
inline bool spectrogramIsClear (const SpectralView& view)
{
    const auto& image = view.spectrogramImage;
    for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 200, 700 }, std::pair { image.getWidth() - 1, image.getHeight() - 1 } })
        if (image.getPixelAt (x, y) != juce::Colours::transparentBlack)
            return false;
    return view.rowsRendered == 0 && view.lastFileRow == SpectralView::noFileRow;
}

/** Fills the LINE caches as a paint would. */
inline void fillPlotCache (SpectralView& view)
{
    auto& cache = view.plotCache;
    cache.lineDisplay.assign (10, -20.0f);
    cache.lineHold.assign (10, -10.0f);
    cache.lineHoldCountdown.assign (10, 3.0f);
    cache.lineDisplayKey.columns = 10;
    cache.lineHoldKey.bins = 512;
}

inline bool plotCacheDropped (const SpectralView& view)
{
    const auto& cache = view.plotCache;
    return cache.lineDisplay.empty() && cache.lineHold.empty() && cache.lineHoldCountdown.empty()
        && cache.lineDisplayKey == SpectralView::PlotCache::DisplayKey {} && cache.lineHoldKey == SpectralView::PlotCache::HoldKey {};
}

} // namespace quillfen::test
