/*
 * Copies a histogram into plain members, from which the chart is drawn and compared. copyFrom() or
 * clear() sets these members together; drawChart() passes them to Meters, and picture() reduces
 * the same members to a comparable value. A change to what drawChart() draws from them therefore
 * needs a matching change in picture().
 */
#include "gui/kit/ModuleDistribution.h"

#include "gui/kit/Meters.h"
#include "gui/kit/ShownRegion.h"
#include "gui/kit/Theme.h"

#include <algorithm>

namespace
{
// Room for the histograms the modules show (60 bins) and then some, so that the copy never
// grows on the tick.
constexpr size_t reservedCopyBins = 256;
} // namespace

ModuleDistribution::ModuleDistribution()
{
    copy.counts.reserve (reservedCopyBins);
}

void ModuleDistribution::copyFrom (const HistogramAccumulator& histogram)
{
    histogram.copyDistribution (copy);

    // The smallest of three limits: the stated bin count, the counts really copied and the room in
    // the array. It keeps copy_n within both buffers; 120 bins are cut to 96, while the median
    // below still walks the whole copy.
    binCount = std::clamp (std::min (copy.bins, (int) copy.counts.size()), 0, maxBins);
    std::copy_n (copy.counts.begin(), binCount, bins.begin());
    maxBinCount = std::max (0, binCount > 0 ? *std::max_element (bins.begin(), bins.begin() + binCount) : 0);
    totalCount = copy.total;
    rangeLow = copy.minValue;
    rangeHigh = copy.maxValue;
    median = medianOf (copy);
}

void ModuleDistribution::clear() noexcept
{
    // Old counts stay in the array; a bin count of 0 keeps the drawing and picture() from reading
    // them.
    binCount = 0;
    totalCount = 0;
    maxBinCount = 0;
    rangeLow = 0.0f;
    rangeHigh = 1.0f;
    median = std::numeric_limits<float>::quiet_NaN();
}

// Example: counts 1, 0, 3, 0, 1 over 0..10 have a total of 5 and a target of 2. The running count
// goes 1, 1, 4, so bin 2 is chosen and its centre is 2.5 / 5 * 10 = 5.
float ModuleDistribution::medianOf (const HistogramAccumulator::Distribution& distribution) noexcept
{
    const int total = distribution.total;
    const int binsInRange = distribution.bins;
    const float low = distribution.minValue;
    const float high = distribution.maxValue;

    if (total <= 0)
        return std::numeric_limits<float>::quiet_NaN();
    if (binsInRange <= 0)
        return high;

    // Half the total rounded to the nearest whole count, halves to even: 5 values give 2,
    // 3 values give 2, 1 value gives 0 and so the floor of 1.
    const int half = total / 2;
    const int roundedHalf = (total % 2 == 1 && half % 2 == 1) ? half + 1 : half;
    // With a target of 0 the first bin would match at once, even when empty.
    const int target = std::max (1, roundedHalf);

    const int walked = std::min (binsInRange, (int) distribution.counts.size());
    int runningCount = 0;
    for (int i = 0; i < walked; ++i)
    {
        runningCount += distribution.counts[(size_t) i];
        if (runningCount >= target)
            return low + ((float) i + 0.5f) / (float) binsInRange * (high - low);
    }
    return high;
}

void ModuleDistribution::drawCaption (juce::Graphics& g, juce::Rectangle<float> row, const juce::String& caption)
{
    g.setFont (Theme::label (captionHeight));
    g.setColour (labelColour);
    g.drawText (caption, row, juce::Justification::centredLeft, false);
}

juce::Rectangle<float> ModuleDistribution::drawChart (juce::Graphics& g, juce::Rectangle<float> box,
                                                      const juce::String& lowLabel, const juce::String& highLabel) const
{
    g.setColour (chartFill);
    g.fillRoundedRectangle (box, chartCorner);
    g.setColour (chartOutline);
    // Inset by half a pixel so that the 1-px stroke falls inside the box.
    g.drawRoundedRectangle ({ box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 1.0f),
                              juce::jmax (0.0f, box.getHeight() - 1.0f) },
                            chartCorner, 1.0f);

    const auto inner = box.reduced (chartMargin);
    Meters::distribution (g, inner, bins.data(), binCount, maxBinCount, barColour, median, rangeLow, rangeHigh);

    g.setFont (Theme::numeric (axisLabelHeight));
    g.setColour (labelColour);
    g.drawText (lowLabel, inner, juce::Justification::bottomLeft, false);
    g.drawText (highLabel, inner, juce::Justification::bottomRight, false);
    return inner;
}

// Bars of an empty picture stay zero, so leftover counts cannot make two empty pictures differ.
// Counts 2, 4 and 4, 8 both give shares 0.5 and 1. Floats are kept as integer bits because a NaN
// median never equals itself as a float, which would make every comparison report a change.
ModuleDistribution::Picture ModuleDistribution::picture() const noexcept
{
    Picture p;
    p.empty = binCount <= 0 || maxBinCount <= 0;
    p.binCount = binCount;
    if (! p.empty)
        for (int i = 0; i < binCount; ++i)
            p.barBits[(size_t) i] = bitsOf (Meters::barShare (bins[(size_t) i], maxBinCount));
    p.rangeLowBits = bitsOf (rangeLow);
    p.rangeHighBits = bitsOf (rangeHigh);
    p.medianBits = bitsOf (median);
    return p;
}
