#include "MeterModuleFixtures.h"
#include "gui/kit/DynamicsModule.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Meters.h"
#include "gui/kit/Readout.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace DynamicsModuleTests
{
namespace
{

// A sine's crest factor is 20 log10 √2 = 3.01 dB and its true peak its level; a square wave's
// crest factor is 0 dB. Every figure below has that closed form.
namespace
{
using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

constexpr int defaultWidth = 519;
constexpr int narrowWidth = 272;
constexpr int moduleHeight = 232;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

class DynamicsModuleTest : public ::testing::Test
{
protected:
    ImageProbe shoot (int width, int height, const juce::String& suffix = {})
    {
        return ImageProbe (paintOver (module, width, height, KestovarGUIPalette::background), currentTestName() + suffix);
    }

    juce::String tipAt (float x, float y) const { return module.tipZones.textAt ({ x, y }); }

    /** CREST FACTOR, CREST RANGE and TP 3s as shown. */
    std::vector<juce::String> readoutTexts() const
    {
        return { Readout::valueText (module.crestDb), module.crestRangeText(), Readout::valueText (module.truePeak3sDb) };
    }

    MeterModuleProcessor live;
    Processor& p = live.processor;
    DynamicsModule module { p };
};

void press (ChipButton& chip)
{
    ASSERT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

const std::vector<juce::String> noReadings { dash, dash + " / " + dash, dash };

//==============================================================================
TEST_F (DynamicsModuleTest, BeforeAnyAudioEveryReadoutIsADashInAZeroToThirtyDbChart)
{
    module.runTick (0.0, false);

    EXPECT_EQ (readoutTexts(), noReadings);
    EXPECT_EQ (module.distribution.maxBinCount, 0);
    EXPECT_TRUE (std::isnan (module.distribution.median));
    EXPECT_EQ (module.axisLowText(), "0");
    EXPECT_EQ (module.axisHighText(), "30 dB");

    auto shot = shoot (defaultWidth, moduleHeight);
    shot.save();
    // The chart (y 131.5 to 221.5) shows "NO DISTRIBUTION YET" and no bar.
    EXPECT_GT (shot.countOf (Meters::emptyTextColour, 30, { 200, 170, 120, 14 }), 0);
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::accent, 60, { 14, 135, 491, 83 }), 0);
}

TEST_F (DynamicsModuleTest, ASteadySineShowsItsCrestFactorAndTruePeak)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 10.0));
    module.runTick (10.0, false);

    EXPECT_EQ (Readout::valueText (module.crestDb), "3.0");
    EXPECT_EQ (Readout::valueText (module.truePeak3sDb), "-18.0");
    EXPECT_EQ (module.crestRangeText(), "3.0 / 3.0");

    // One crest value per 0.2 s, all in the bin from 3.0 to 3.5 dB.
    const auto& d = module.distribution;
    EXPECT_GE (d.totalCount, 45);
    EXPECT_EQ (d.bins[6], d.totalCount);
    EXPECT_FLOAT_EQ (d.median, 3.25f);

    auto shot = shoot (defaultWidth, moduleHeight);
    shot.save();
    // Bin 6 of 60 over the inner chart (x 13.5, 492 wide): the bar at x 62.7 to 70.4, and the
    // median line at 13.5 + 3.25 / 30 × 492 = 66.8 across it.
    EXPECT_GT ((int) shot.image.getPixelAt (66, 180).getRed(), 120);
    EXPECT_TRUE (shot.pixelIs (64, 180, ModuleDistribution::chartFill.overlaidWith (KestovarGUIPalette::accent.withAlpha ((juce::uint8) 217)), 1));
    EXPECT_TRUE (shot.pixelIs (100, 180, ModuleDistribution::chartFill));
}

TEST_F (DynamicsModuleTest, TheLiveCrestRangeWidensOnlyWithCrestValues)
{
    struct Step
    {
        float crest;
        const char* range;
    };
    // Published crest factors in turn: none (−144), not finite and −140 or below leave the
    // range as it is.
    const Step steps[] {
        { 6.0f, "6.0 / 6.0" },   { 12.5f, "6.0 / 12.5" }, { -144.0f, "6.0 / 12.5" },
        { nan, "6.0 / 12.5" },   { std::numeric_limits<float>::infinity(), "6.0 / 12.5" },
        { -140.0f, "6.0 / 12.5" }, { 1.5f, "1.5 / 12.5" }, { 0.0f, "0.0 / 12.5" },
    };

    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 0.1), false); // settles the prepare's reset
    ASSERT_TRUE (p.liveAnalyzer.metersAreValid());

    for (const auto& step : steps)
    {
        p.liveAnalyzer.crestFactorDb = step.crest;
        module.sampleLive();
        EXPECT_EQ (module.crestRangeText(), step.range) << step.crest;
    }
}

TEST_F (DynamicsModuleTest, RInLiveModeClearsTheRangeAndDistributionButNotTheCurrentReadings)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 4.0));
    module.runTick (4.0, false);
    ASSERT_EQ (module.crestRangeText(), "3.0 / 3.0");
    ASSERT_GT (module.distribution.totalCount, 0);
    const int loudnessValues = p.histograms.loudness.getTotal();

    press (*module.resetButton);

    EXPECT_EQ (module.crestRangeText(), dash + " / " + dash);
    EXPECT_EQ (Readout::valueText (module.crestDb), "3.0");
    EXPECT_EQ (Readout::valueText (module.truePeak3sDb), "-18.0");
    EXPECT_EQ (p.histograms.crest.getTotal(), 0);
    EXPECT_EQ (p.histograms.crest.getFilled(), 0);
    EXPECT_EQ (p.histograms.loudness.getTotal(), loudnessValues);
    EXPECT_TRUE (module.wasReset);

    // The copy follows at the next sample: an empty distribution, and the range refills
    // from the current crest factor.
    module.runTick (4.0, false);
    EXPECT_EQ (module.distribution.totalCount, 0);
    EXPECT_EQ (module.distribution.maxBinCount, 0);
    EXPECT_EQ (module.crestRangeText(), "3.0 / 3.0");

    // The emptied histogram takes its next value at once.
    live.slowPass();
    EXPECT_EQ (p.histograms.crest.getTotal(), 1);
}

TEST_F (DynamicsModuleTest, RInFileModeChangesNothingButTheResetAge)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 4.0));
    module.runTick (4.0, false);
    const auto liveRange = module.liveCrestRange;
    const int crestValues = p.histograms.crest.getTotal();
    ASSERT_GT (crestValues, 0);

    module.runTick (5.0, true);
    const auto readings = readoutTexts();
    press (*module.resetButton);

    EXPECT_EQ (readoutTexts(), readings);
    EXPECT_EQ (module.liveCrestRange, liveRange);
    EXPECT_EQ (p.histograms.crest.getTotal(), crestValues);
    EXPECT_TRUE (module.wasReset);
    EXPECT_EQ (module.resetAgeCaption(), "R 00:00");
}

TEST_F (DynamicsModuleTest, ALiveSessionResetClearsTheLiveRangeAndDistribution)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 2.0));
    module.runTick (2.0, false);
    ASSERT_EQ (module.crestRangeText(), "3.0 / 3.0");

    module.applyLiveSessionReset();
    EXPECT_TRUE (std::isnan (module.liveCrestRange[0]) && std::isnan (module.liveCrestRange[1]));
    EXPECT_EQ (p.histograms.crest.getTotal(), 0);
}

//==============================================================================
TEST_F (DynamicsModuleTest, FileModeWithNothingAnalysedShowsDashesInAZeroToOneDbChart)
{
    for (const int session : { 0, 4, 5 })
    {
        SCOPED_TRACE (session);
        p.currentSession = session;
        module.runTick (1.0, true);

        EXPECT_EQ (readoutTexts(), noReadings);
        EXPECT_EQ (module.distribution.maxBinCount, 0);
        EXPECT_EQ (module.axisLowText(), "0");
        EXPECT_EQ (module.axisHighText(), "1 dB");

        auto shot = shoot (defaultWidth, moduleHeight, "-" + juce::String (session));
        if (session == 0)
            shot.save();
        EXPECT_GT (shot.countOf (Meters::emptyTextColour, 30, { 200, 170, 120, 14 }), 0);
        EXPECT_EQ (tipAt (20.0f, 90.0f), DynamicsModule::fileCrestRangeTip);
    }
}

TEST_F (DynamicsModuleTest, AReadyFileFollowsTheCursorAndShowsItsOwnRange)
{
    // 4 s of sine, then 3 s of square wave, both at −12 dBFS.
    auto* session = live.analyse (joined ({ makeSine (live.rate, 2, 997.0, -12.0, 4.0),
                                            makeSquare (live.rate, 1000.0, -12.0, 3.0) }));
    ASSERT_NE (session, nullptr);
    const auto& result = session->analysis.result;
    const auto& frames = session->analysis.cursorCache.frames;

    struct CursorCase
    {
        double seconds;
        const char* crest;
    };
    // The crest factor covers the last second: the sine's at 2 s, the square's at 6 s, and
    // the last frame's beyond the end.
    const CursorCase cases[] { { 2.0, "3.0" }, { 2.04, "3.0" }, { 6.0, "0.0" }, { 60.0, "0.0" } };
    for (const auto& c : cases)
    {
        session->cursorSeconds = c.seconds;
        module.runTick (1.0, true);
        EXPECT_EQ (Readout::valueText (module.crestDb), c.crest) << c.seconds;
        EXPECT_EQ (Readout::valueText (module.truePeak3sDb), dash);
    }
    EXPECT_EQ (module.crestDb, frames.back().crestDb);

    // CREST RANGE is the file's, whatever the live range holds.
    module.liveCrestRange = { 1.0f, 2.0f };
    EXPECT_EQ (module.crestRangeText(), juce::String (result.crestRange[0], 1) + " / " + juce::String (result.crestRange[1], 1));
    EXPECT_NEAR (result.crestRange[1], 3.01f, 0.05f);

    // The file's crest distribution, 0 to 30 dB, with a median.
    EXPECT_GE (module.distribution.totalCount, 30);
    EXPECT_EQ (module.axisHighText(), "30 dB");
    EXPECT_TRUE (std::isfinite (module.distribution.median));

    auto shot = shoot (defaultWidth, moduleHeight);
    shot.save();
    EXPECT_EQ (tipAt (20.0f, 90.0f), DynamicsModule::fileCrestRangeTip);

    // Without cursor frames the crest factor is the result's.
    session->analysis.cursorCache.frames.clear();
    module.runTick (1.0, true);
    EXPECT_EQ (module.crestDb, result.crestDb);
}

//==============================================================================
struct ZoneProbe
{
    float x, y;
    const char* tip; // nullptr: no zone
};

struct LayoutCase
{
    int width, height;
    std::vector<ZoneProbe> probes;
    int zoneCount;
};

TEST_F (DynamicsModuleTest, TheLayoutHoldsAtTheDefaultSizesAndDropsTheChartWhenCramped)
{
    // Content: x 10.5, y 32.5, w = width − 21, h = height − 43. CREST FACTOR 48, a gap of 4,
    // CREST RANGE 15 and TP 3s 15; then, from a width of 190 and with 44 px left, a gap of 5,
    // the heading 12 and the chart.
    const LayoutCase cases[] {
        // 519 × 232: CREST FACTOR 32.5–80.5, CREST RANGE 84.5–99.5, TP 3s 99.5–114.5, heading
        // 119.5–131.5, chart 131.5–221.5.
        { 519, 232, { { 20, 33, DynamicsModule::crestFactorTip }, { 507, 80, DynamicsModule::crestFactorTip },
                      { 20, 82, nullptr }, { 20, 85, DynamicsModule::liveCrestRangeTip },
                      { 20, 100, DynamicsModule::truePeakTip }, { 507, 114, DynamicsModule::truePeakTip },
                      { 20, 117, nullptr }, { 20, 120, DynamicsModule::captionTip },
                      { 20, 132, DynamicsModule::chartTip }, { 507, 221, DynamicsModule::chartTip }, { 20, 222, nullptr } },
          5 },
        { 272, 232, { { 20, 40, DynamicsModule::crestFactorTip }, { 260, 90, DynamicsModule::liveCrestRangeTip },
                      { 20, 125, DynamicsModule::captionTip }, { 260, 200, DynamicsModule::chartTip } },
          5 },
        // Content width 190: the chart stays; 189: it goes.
        { 211, 232, { { 20, 200, DynamicsModule::chartTip } }, 5 },
        { 210, 232, { { 20, 40, DynamicsModule::crestFactorTip }, { 20, 125, nullptr }, { 20, 200, nullptr } }, 3 },
        // 44 px below TP 3s (h 126): the chart stays, 27 px high; 43 px: it goes.
        { 519, 169, { { 20, 157, DynamicsModule::chartTip } }, 5 },
        { 519, 168, { { 20, 120, nullptr }, { 20, 157, nullptr } }, 3 },
        // Rows cut short (h 47): the zones keep their heights and reach past the content;
        // CREST RANGE and TP 3s both start at 79.5, and the first zone answers.
        { 519, 90, { { 20, 70, DynamicsModule::crestFactorTip }, { 20, 85, DynamicsModule::liveCrestRangeTip },
                     { 20, 94, DynamicsModule::liveCrestRangeTip }, { 20, 96, nullptr } },
          3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        auto shot = shoot (c.width, c.height, "-" + juce::String (c.width) + "x" + juce::String (c.height));
        shot.save();

        EXPECT_EQ ((int) module.tipZones.getZones().size(), c.zoneCount);
        for (const auto& probe : c.probes)
            EXPECT_EQ (tipAt (probe.x, probe.y), probe.tip != nullptr ? juce::String (probe.tip) : juce::String())
                << "at " << probe.x << ", " << probe.y;
    }
}

TEST_F (DynamicsModuleTest, TheChartBoxFillsTheRestBelowItsHeading)
{
    module.runTick (0.0, false);
    for (const int width : { defaultWidth, narrowWidth })
    {
        SCOPED_TRACE (width);
        auto shot = shoot (width, moduleHeight, "-" + juce::String (width));
        // The chart from (10.5, 131.5) to (width − 10.5, 221.5).
        EXPECT_TRUE (shot.pixelIs (12, 140, ModuleDistribution::chartFill));
        EXPECT_TRUE (shot.pixelIs (width - 13, 140, ModuleDistribution::chartFill));
        EXPECT_TRUE (shot.pixelIs (width / 2, 133, ModuleDistribution::chartFill));
        EXPECT_TRUE (shot.pixelIs (width / 2 + 40, 219, ModuleDistribution::chartFill));
        EXPECT_TRUE (shot.pixelIs (width - 13, 130, KestovarGUIPalette::panel));
        EXPECT_TRUE (shot.pixelIs (width / 2, 223, KestovarGUIPalette::panel));
        EXPECT_FALSE (shot.pixelIs (width / 2, 132, ModuleDistribution::chartFill)); // the outline
    }
}

} // namespace

} // namespace
} // namespace DynamicsModuleTests
