#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/HistogramAccumulator.h"

#include <array>
#include <cstdint>
#include <limits>

/** What a meter module shows of a sliding histogram: the bin counts, their range and largest
    count, the histogram's total and its median, copied on the tick so that paint() draws
    only from them. The loudness and dynamics modules keep one each, for the live and the
    file histogram alike.

    Message thread only. Sampling takes the histogram's lock once, for one copy into storage
    reserved at construction, and allocates nothing afterwards. */
class ModuleDistribution
{
public:
    /** At most this many bins are shown; a histogram with more shows its first ones. */
    static constexpr int maxBins = 96;

    ModuleDistribution();

    /** Copies the histogram under its lock and takes the bins, the range, the total and
        the median from that one copy. */
    void copyFrom (const HistogramAccumulator& histogram);

    /** Shows nothing: no bins, total 0, range 0..1, no median (a file that is not analysed). */
    void clear() noexcept;

    /** The median of a copied histogram: NaN when its total is 0 or less; its upper edge
        when it has no bins; otherwise the centre of the first bin at which the running count
        reaches max(1, total / 2 rounded half to even), or the upper edge when none does. */
    static float medianOf (const HistogramAccumulator::Distribution& distribution) noexcept;

    /** The caption row above the chart ("SHORT-TERM DISTRIBUTION · 10 MIN"), left-aligned
        and vertically centred in its grey. */
    static void drawCaption (juce::Graphics&, juce::Rectangle<float> row, const juce::String& caption);

    /** The chart box of both modules: the box filled and outlined, the bars with the median
        marker inside it, and the axis labels at the bottom corners of the inner area.
        Returns the inner area (the box less its 3-px margin). */
    juce::Rectangle<float> drawChart (juce::Graphics&, juce::Rectangle<float> box, const juce::String& lowLabel,
                                      const juce::String& highLabel) const;

    /** Everything drawChart() draws from, by value: a module compares two of these to
        know whether its chart must be painted again. A bar is kept as the share of the
        tallest it is drawn at, so that counts that all grow alike draw the same picture. */
    struct Picture
    {
        bool empty = true;                   ///< "NO DISTRIBUTION YET"
        int binCount = 0;
        std::array<std::uint32_t, maxBins> barBits {};
        std::uint32_t rangeLowBits = 0, rangeHighBits = 0, medianBits = 0;
        bool operator== (const Picture&) const = default;
    };
    Picture picture() const noexcept;

    std::array<int, maxBins> bins {};
    int binCount = 0;     ///< valid entries in `bins`
    int totalCount = 0;   ///< values the histogram counts in a bin
    int maxBinCount = 0;  ///< largest of the copied bins, 0 when none
    float rangeLow = 0.0f;
    float rangeHigh = 1.0f;
    float median = std::numeric_limits<float>::quiet_NaN();

    /** The caption's size, the bars' colour, the box's fill and outline, and the axis labels'
        size; the caption and the axis labels share one grey. */
    static constexpr float captionHeight = 9.5f;
    /** The row that holds the caption above the chart, at most this tall. */
    static constexpr float captionRowHeight = 12.0f;
    static constexpr float chartCorner = 3.0f;
    static constexpr float chartMargin = 3.0f;
    static constexpr float axisLabelHeight = 8.5f;
    inline static const juce::Colour barColour { 0xff3d7ce0 };
    inline static const juce::Colour chartFill { 0xff070707 };
    inline static const juce::Colour chartOutline { 0xff1e1e1e };
    inline static const juce::Colour labelColour { 0xff8a8a86 };

private:
    /** The histogram's copy, reserved once so that sampling allocates nothing. */
    HistogramAccumulator::Distribution copy;
};
