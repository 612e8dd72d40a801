#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Meters.h"
#include "gui/kit/ModuleDistribution.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ModuleDistributionTests
{
namespace
{

namespace
{
using quillfen::test::ImageProbe;

/** A histogram laid out as a module's crest-factor histogram (60 bins over 0..30 dB, so each
    bin is 0.5 dB wide) holding `values`, one accepted per call. */
struct FilledHistogram
{
    FilledHistogram (const std::vector<float>& values, int bins = 60, float low = 0.0f, float high = 30.0f)
    {
        histogram.configure (bins, low, high, 0.2, 3000);
        double time = 0.0;
        for (float v : values)
        {
            EXPECT_TRUE (histogram.pushSample (v, time));
            time += 0.2;
        }
    }

    HistogramAccumulator histogram;
};

struct MedianCase
{
    const char* name;
    std::vector<float> values;
    float expectedMedian;
};

TEST (ModuleDistribution, MedianIsTheCentreOfTheBinWhereTheCountReachesHalfTheTotalRoundedToEven)
{
    const MedianCase cases[] {
        // One value: the target is max(1, 0), the centre of the bin from 12.0 to 12.5.
        { "one value", { 12.2f }, 12.25f },
        // Three values: 1.5 rounds to 2, the second value's bin.
        { "three values", { 1.1f, 5.2f, 20.3f }, 5.25f },
        // Five values in two bins (2 and 3): 2.5 rounds to even, 2, reached in the first bin.
        { "five values, halves to even", { 4.1f, 4.2f, 9.1f, 9.2f, 9.3f }, 4.25f },
        // Seven values: 3.5 rounds to 4, reached by the fourth value.
        { "seven values", { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f }, 4.25f },
        // Four values: the target 2 is reached in the lower bin, not between the two.
        { "four values in two bins", { 1.0f, 1.0f, 9.0f, 9.0f }, 1.25f },
        // The top edge counts in the last bin.
        { "top edge", { 30.0f }, 29.75f },
    };

    for (const auto& c : cases)
    {
        FilledHistogram filled (c.values);
        ModuleDistribution distribution;
        distribution.copyFrom (filled.histogram);
        EXPECT_FLOAT_EQ (distribution.median, c.expectedMedian) << c.name;
        EXPECT_EQ (distribution.totalCount, (int) c.values.size()) << c.name;
    }
}

TEST (ModuleDistribution, CopiesTheBinsRangeTotalAndLargestCount)
{
    FilledHistogram filled ({ 3.1f, 3.2f, 3.3f, 10.0f, -1.0f });  // −1 lies outside: no bin
    ModuleDistribution distribution;
    distribution.copyFrom (filled.histogram);

    EXPECT_EQ (distribution.binCount, 60);
    EXPECT_EQ (distribution.bins[6], 3);
    EXPECT_EQ (distribution.bins[20], 1);
    EXPECT_EQ (distribution.maxBinCount, 3);
    EXPECT_EQ (distribution.totalCount, 4);
    EXPECT_EQ (distribution.rangeLow, 0.0f);
    EXPECT_EQ (distribution.rangeHigh, 30.0f);
    EXPECT_FLOAT_EQ (distribution.median, 3.25f);
}

TEST (ModuleDistribution, AnEmptyHistogramHasNoMedianButKeepsItsRange)
{
    FilledHistogram filled ({}, 60, -60.0f, 0.0f);
    ModuleDistribution distribution;
    distribution.copyFrom (filled.histogram);

    EXPECT_TRUE (std::isnan (distribution.median));
    EXPECT_EQ (distribution.binCount, 60);
    EXPECT_EQ (distribution.maxBinCount, 0);
    EXPECT_EQ (distribution.totalCount, 0);
    EXPECT_EQ (distribution.rangeLow, -60.0f);
    EXPECT_EQ (distribution.rangeHigh, 0.0f);
}

TEST (ModuleDistribution, ShowsAtMostNinetySixBinsWhileTheMedianWalksThemAll)
{
    // 120 bins over 0..120: a value of 100.5 lies in bin 100, past the shown ones.
    FilledHistogram filled ({ 100.5f }, 120, 0.0f, 120.0f);
    ModuleDistribution distribution;
    distribution.copyFrom (filled.histogram);

    EXPECT_EQ (distribution.binCount, ModuleDistribution::maxBins);
    EXPECT_EQ (distribution.maxBinCount, 0);
    EXPECT_EQ (distribution.totalCount, 1);
    EXPECT_FLOAT_EQ (distribution.median, 100.5f);
}

TEST (ModuleDistribution, MedianEdgeCasesOfACopiedHistogram)
{
    HistogramAccumulator::Distribution noBins;
    noBins.total = 3;
    noBins.bins = 0;
    noBins.minValue = 0.0f;
    noBins.maxValue = 30.0f;
    EXPECT_EQ (ModuleDistribution::medianOf (noBins), 30.0f);

    // Counts that never reach the target (a total the bins do not hold) give the top edge.
    HistogramAccumulator::Distribution shortCounts;
    shortCounts.counts = { 1, 1 };
    shortCounts.total = 10;
    shortCounts.bins = 2;
    shortCounts.minValue = -60.0f;
    shortCounts.maxValue = 0.0f;
    EXPECT_EQ (ModuleDistribution::medianOf (shortCounts), 0.0f);

    HistogramAccumulator::Distribution empty;
    empty.bins = 60;
    empty.counts.assign (60, 0);
    EXPECT_TRUE (std::isnan (ModuleDistribution::medianOf (empty)));
}

TEST (ModuleDistribution, ClearShowsNothingOnAUnitRange)
{
    FilledHistogram filled ({ 5.0f });
    ModuleDistribution distribution;
    distribution.copyFrom (filled.histogram);
    distribution.clear();

    EXPECT_EQ (distribution.binCount, 0);
    EXPECT_EQ (distribution.totalCount, 0);
    EXPECT_EQ (distribution.maxBinCount, 0);
    EXPECT_EQ (distribution.rangeLow, 0.0f);
    EXPECT_EQ (distribution.rangeHigh, 1.0f);
    EXPECT_TRUE (std::isnan (distribution.median));
}

TEST (ModuleDistribution, TheChartBoxFramesTheBarsAndTheMedianMarker)
{
    // Two values in bin 20 (10.0 to 10.5 dB): one full-height bar, the marker at its centre.
    FilledHistogram filled ({ 10.2f, 10.3f });
    ModuleDistribution distribution;
    distribution.copyFrom (filled.histogram);

    juce::Image image (juce::Image::ARGB, 570, 100, true);
    juce::Rectangle<float> inner;
    {
        juce::Graphics g (image);
        g.fillAll (KestovarGUIPalette::panel);
        inner = distribution.drawChart (g, { 10.0f, 10.0f, 546.0f, 80.0f }, "0", "30 dB");
    }
    ImageProbe shot (image);
    shot.save();

    EXPECT_EQ (inner, juce::Rectangle<float> (13.0f, 13.0f, 540.0f, 74.0f));
    EXPECT_TRUE (shot.pixelIs (12, 50, ModuleDistribution::chartFill));     // the box, inside its outline
    EXPECT_TRUE (shot.pixelIs (10, 50, ModuleDistribution::chartOutline));  // its outline on the half-pixel edge
    EXPECT_TRUE (shot.pixelIs (5, 50, KestovarGUIPalette::panel));          // nothing outside it

    // A pitch of 9 px: bin 20 covers x 193 to 201.5 over the whole inner height at opacity
    // 0.3 + 0.55 = 0.85; the marker line at 13 + 10.25 / 30 × 540 = 197.5 covers pixel 197.
    const auto bar = ModuleDistribution::chartFill.overlaidWith (ModuleDistribution::barColour.withAlpha ((juce::uint8) 217));
    EXPECT_TRUE (shot.pixelIs (195, 14, bar, 1));
    EXPECT_TRUE (shot.pixelIs (195, 60, bar, 1));
    EXPECT_TRUE (shot.pixelIs (197, 40, bar.overlaidWith (Meters::markerColour), 1));
    EXPECT_TRUE (shot.pixelIs (300, 40, ModuleDistribution::chartFill));

    // The axis labels sit at the bottom corners of the inner area, in their grey.
    EXPECT_GT (shot.countOf (ModuleDistribution::labelColour, 40, { 13, 75, 20, 12 }), 0);
    EXPECT_GT (shot.countOf (ModuleDistribution::labelColour, 40, { 513, 75, 40, 12 }), 0);
}

} // namespace

} // namespace
} // namespace ModuleDistributionTests
