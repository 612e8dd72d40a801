#include "MeterModuleFixtures.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/LoudnessModule.h"
#include "gui/kit/Meters.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace LoudnessModuleTests
{
namespace
{

// Programmes are stereo sines: a sine at L dBFS peak reads L LUFS (both channels, EBU Tech
// 3341 case 1), its true peak is L dBTP and its crest factor 3.01 dB, so every figure the
// module shows has a closed form.
namespace
{
using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

constexpr int defaultWidth = 519;   // the editor's default module sizes
constexpr int narrowWidth = 272;
constexpr int moduleHeight = 232;

const juce::Colour noticeAmber { 0xffe0a83d };

class LoudnessModuleTest : public ::testing::Test
{
protected:
    /** Paints the module at width × height over the editor's background. */
    ImageProbe shoot (int width, int height, const juce::String& suffix = {})
    {
        return ImageProbe (paintOver (module, width, height, KestovarGUIPalette::background), currentTestName() + suffix);
    }

    juce::String tipAt (float x, float y) const { return module.tipZones.textAt ({ x, y }); }

    /** The six loudness readouts as shown. */
    std::vector<juce::String> readoutTexts() const
    {
        return { Readout::valueText (module.integratedLufs), Readout::valueText (module.momentaryLufs),
                 Readout::valueText (module.shortTermLufs), Readout::valueText (module.plrDb),
                 Readout::valueText (module.pmrDb), Readout::valueText (module.psrDb) };
    }

    MeterModuleProcessor live;
    Processor& p = live.processor;
    LoudnessModule module { p };
};

void press (ChipButton& chip)
{
    ASSERT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

const std::vector<juce::String> allDashes (6, dash);

//==============================================================================
TEST_F (LoudnessModuleTest, BeforeAnyAudioEveryReadoutIsADashAndThereIsNoDistribution)
{
    module.runTick (0.0, false);

    EXPECT_EQ (readoutTexts(), allDashes);
    EXPECT_EQ (module.loudnessRangeText(), "0.0 LU");
    EXPECT_FALSE (module.windowComplete);
    EXPECT_EQ (module.distribution.maxBinCount, 0);
    EXPECT_TRUE (module.medianText().isEmpty());
    EXPECT_EQ (module.axisLowText(), "-60");
    EXPECT_EQ (module.axisHighText(), "0 LUFS");

    auto shot = shoot (defaultWidth, moduleHeight);
    shot.save();
    // "NO DISTRIBUTION YET" in the middle of the chart, and no bar or median marker.
    const juce::Rectangle<int> chartInner { 14, 147, 491, 71 };
    EXPECT_GT (shot.countOf (Meters::emptyTextColour, 30, chartInner.withSizeKeepingCentre (200, 14)), 0);
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::accent, 60, chartInner), 0);
    EXPECT_EQ (shot.countOf (Meters::markerColour, 40, chartInner), 0);
}

TEST_F (LoudnessModuleTest, ASessionResetPendingShowsTheSameAsNoAudio)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 5.0));
    module.sampleLive();
    ASSERT_EQ (Readout::valueText (module.integratedLufs), "-18.0");

    // RESET SESSION: the analyzer's full reset stays pending until the next block.
    p.resetLiveSession();
    module.sampleLive();

    EXPECT_EQ (readoutTexts(), allDashes);
    EXPECT_EQ (module.loudnessRangeText(), "0.0 LU");
    EXPECT_EQ (module.distribution.maxBinCount, 0);
    EXPECT_TRUE (std::isnan (module.distribution.median));
}

TEST_F (LoudnessModuleTest, ASteadySineReadsItsLevelOnEveryTimescale)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 10.0));
    module.runTick (10.0, false);

    EXPECT_EQ (Readout::valueText (module.integratedLufs), "-18.0");
    EXPECT_EQ (Readout::valueText (module.momentaryLufs), "-18.0");
    EXPECT_EQ (Readout::valueText (module.shortTermLufs), "-18.0");
    EXPECT_EQ (module.loudnessRangeText(), "0.0 LU");
    // A sine's true peak is its level: every ratio is 0 dB (to within the meters' accuracy).
    EXPECT_NEAR (module.plrDb, 0.0f, 0.1f);
    EXPECT_NEAR (module.pmrDb, 0.0f, 0.1f);
    EXPECT_NEAR (module.psrDb, 0.0f, 0.1f);

    // One short-term value per 0.2 s from 3 s on, all in the bin holding −18 LUFS.
    const auto& d = module.distribution;
    EXPECT_GE (d.totalCount, 33);
    EXPECT_EQ (d.maxBinCount, d.totalCount);
    EXPECT_TRUE (d.median == -18.5f || d.median == -17.5f) << d.median;
    EXPECT_EQ (module.medianText(), "MED " + juce::String (d.median, 1));

    auto shot = shoot (defaultWidth, moduleHeight);
    shot.save();
    // The bar stands in the chart at the median's bin, 42 / 60 of the way across the inner
    // area (x 13.5, 492 wide), and the warm median line crosses it.
    const int markerX = (int) std::lround (13.5f + (d.median + 60.0f) / 60.0f * 492.0f);
    auto redAt = [&shot] (int x) { return (int) shot.image.getPixelAt (x, 180).getRed(); };
    EXPECT_GT (std::max (redAt (markerX - 1), redAt (markerX)), 120);
    EXPECT_LT (redAt (markerX - 3), 70);
    EXPECT_TRUE (shot.pixelIs (markerX - 3, 180, ModuleDistribution::chartFill.overlaidWith (KestovarGUIPalette::accent.withAlpha ((juce::uint8) 217)), 1));
    EXPECT_TRUE (shot.pixelIs (markerX - 30, 180, ModuleDistribution::chartFill));
}

TEST_F (LoudnessModuleTest, PlrIsTheSessionTruePeakAboveTheIntegratedLoudness)
{
    // A −23 dBFS sine with one sample at −1 dBFS at a zero crossing: integrated −23.0 LUFS
    // (the click adds less than 0.01 LU) and a session true peak of −1.0 dBTP.
    auto programme = makeSine (live.rate, 2, 1000.0, -23.0, 10.0);
    const float click = std::pow (10.0f, -1.0f / 20.0f);
    programme.setSample (0, 240000, click);
    programme.setSample (1, 240000, click);
    live.feed (programme);
    module.sampleLive();

    const auto session = p.liveAnalyzer.sessionWindow.snapshot (p.liveAnalyzer.getSampleRate());
    ASSERT_TRUE (session.truePeakValid);
    EXPECT_NEAR (session.truePeakDbtp, -1.0f, 0.05f);
    EXPECT_EQ (Readout::valueText (module.integratedLufs), "-23.0");
    EXPECT_EQ (Readout::valueText (module.plrDb), "22.0");
    EXPECT_FLOAT_EQ (module.plrDb, session.truePeakDbtp - module.integratedLufs);
}

TEST_F (LoudnessModuleTest, WithoutAValidTruePeakThePeakRatiosAreDashes)
{
    // The same live path with its true-peak stage off: loudness but no true peak.
    p.liveAnalyzer.truePeakEnabled = false;
    p.liveAnalyzer.prepare (live.rate, live.blockSize);
    live.feed (makeSine (live.rate, 2, 1000.0, -23.0, 5.0));
    module.sampleLive();

    EXPECT_EQ (Readout::valueText (module.integratedLufs), "-23.0");
    EXPECT_EQ (Readout::valueText (module.momentaryLufs), "-23.0");
    EXPECT_EQ (Readout::valueText (module.plrDb), dash);
    EXPECT_EQ (Readout::valueText (module.pmrDb), dash);
    EXPECT_EQ (Readout::valueText (module.psrDb), dash);
}

TEST_F (LoudnessModuleTest, RInLiveModeEmptiesOnlyTheLiveDistributionInPlace)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 6.0));
    module.runTick (6.0, false);
    const float integrated = module.integratedLufs;
    const float range = module.loudnessRangeLu;
    const float plr = module.plrDb;
    const int crestValues = p.histograms.crest.getTotal();
    ASSERT_GT (p.histograms.loudness.getTotal(), 0);

    // Without a reset, a slow pass with no new audio adds nothing: it is too soon.
    const int before = p.histograms.loudness.getFilled();
    live.slowPass();
    ASSERT_EQ (p.histograms.loudness.getFilled(), before);

    press (*module.resetButton);
    EXPECT_EQ (p.histograms.loudness.getTotal(), 0);
    EXPECT_EQ (p.histograms.loudness.getFilled(), 0);
    EXPECT_EQ (p.histograms.crest.getTotal(), crestValues);
    EXPECT_TRUE (module.wasReset);

    // The next value is taken at once, and the whole-session readings did not move.
    live.slowPass();
    EXPECT_EQ (p.histograms.loudness.getTotal(), 1);
    module.runTick (6.0, false);
    EXPECT_EQ (module.distribution.totalCount, 1);
    EXPECT_EQ (module.integratedLufs, integrated);
    EXPECT_EQ (module.loudnessRangeLu, range);
    EXPECT_EQ (module.plrDb, plr);
}

TEST_F (LoudnessModuleTest, RInFileModeChangesNothingButTheResetAge)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 4.0));
    const int liveValues = p.histograms.loudness.getTotal();
    ASSERT_GT (liveValues, 0);

    module.runTick (4.0, true);
    const auto readings = readoutTexts();
    press (*module.resetButton);

    EXPECT_EQ (p.histograms.loudness.getTotal(), liveValues);
    EXPECT_EQ (readoutTexts(), readings);
    EXPECT_TRUE (module.wasReset);
    EXPECT_EQ (module.resetAtSeconds, 4.0);
}

TEST_F (LoudnessModuleTest, ALiveSessionResetEmptiesTheLiveDistribution)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 4.0));
    ASSERT_GT (p.histograms.loudness.getTotal(), 0);

    module.applyLiveSessionReset();
    EXPECT_EQ (p.histograms.loudness.getTotal(), 0);
    EXPECT_EQ (p.histograms.loudness.getFilled(), 0);
}

//==============================================================================
TEST_F (LoudnessModuleTest, MeasurementWindowCompleteShowsInAmberWhileTheStoreIsFull)
{
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 1.0));

    // At 10 Hz every sample past the fourth closes a 100 ms step: 144004 samples fill the
    // live store of 144000 steps and one more finds it full.
    auto& tracker = p.liveAnalyzer.loudness;
    tracker.prepare (10.0);
    std::vector<float> silence ((size_t) kestovar::dsp::LoudnessTracker::storeCapacity + 5, 0.0f);
    const float* channels[] { silence.data(), silence.data() };
    tracker.processChunk (channels, 2, (int) silence.size());
    ASSERT_TRUE (tracker.isCapacityReached());

    module.sampleLive();
    EXPECT_TRUE (module.windowComplete);

    auto shot = shoot (defaultWidth, moduleHeight);
    shot.save();
    // The notice fills the LRA row right of the LRA readout (x 130.5 on, y 110.5 to 127.5).
    const juce::Rectangle<int> noticeRow { 131, 111, 377, 16 };
    EXPECT_GT (shot.countOf (noticeAmber, 30, noticeRow), 20);
    EXPECT_GT (shot.boundsOf (noticeAmber, 30, noticeRow).getRight(), 500); // right-aligned
    EXPECT_EQ (tipAt (200.0f, 118.0f), LoudnessModule::windowCompleteTip);

    // A full reset clears the flag and with it the notice.
    p.liveAnalyzer.reset();
    live.feed (makeSine (live.rate, 2, 1000.0, -18.0, 0.1), false);
    module.sampleLive();
    EXPECT_FALSE (module.windowComplete);
    auto cleared = shoot (defaultWidth, moduleHeight, "-cleared");
    EXPECT_EQ (cleared.countOf (noticeAmber, 30), 0);
    EXPECT_EQ (tipAt (200.0f, 118.0f), "");
}

TEST (LoudnessModuleText, TheWindowCompleteTooltipSaysWhatStoppedAndHowToRestart)
{
    const juce::String tip (LoudnessModule::windowCompleteTip);
    for (const char* part : { "full", "four hours", "144000", "no longer stored", "stop following", "RESET SESSION" })
        EXPECT_TRUE (tip.contains (part)) << part;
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

TEST_F (LoudnessModuleTest, TheLayoutHoldsAtTheDefaultSizesAndShrinksInOrder)
{
    // Content: x 10.5, y 32.5, w = width − 21, h = height − 43. Top row min(0.58 h, 74) high;
    // INTEGRATED 0.38 w (0.5 w below 300), then MOMENTARY and SHORT-TERM halves of the rest;
    // the LRA row 4 below, 17 high and min(0.5 w, 120) wide; the distribution's caption and
    // chart only with 30 px or more below the LRA row.
    const LayoutCase cases[] {
        // 519 × 232: w 498, h 189; boxes at 10.5, 199.7, 354.1; LRA at y 110.5; caption at
        // y 131.5; chart from y 143.5 to 221.5.
        { 519, 232, { { 20, 40, LoudnessModule::integratedTip }, { 198, 100, LoudnessModule::integratedTip },
                      { 201, 40, LoudnessModule::momentaryTip }, { 353, 100, LoudnessModule::momentaryTip },
                      { 355, 40, LoudnessModule::shortTermTip }, { 507, 100, LoudnessModule::shortTermTip },
                      { 20, 115, LoudnessModule::loudnessRangeTip }, { 129, 126, LoudnessModule::loudnessRangeTip },
                      { 131, 115, nullptr }, { 20, 108, nullptr },
                      { 20, 135, LoudnessModule::captionTip }, { 500, 142, LoudnessModule::captionTip },
                      { 20, 144, LoudnessModule::chartTip }, { 507, 221, LoudnessModule::chartTip }, { 20, 222, nullptr } },
          6 },
        // 272 × 232: w 251 (< 300): INTEGRATED and MOMENTARY halves, no SHORT-TERM.
        { 272, 232, { { 20, 40, LoudnessModule::integratedTip }, { 135, 40, LoudnessModule::integratedTip },
                      { 137, 40, LoudnessModule::momentaryTip }, { 260, 100, LoudnessModule::momentaryTip },
                      { 20, 115, LoudnessModule::loudnessRangeTip }, { 20, 135, LoudnessModule::captionTip },
                      { 20, 200, LoudnessModule::chartTip } },
          5 },
        // Content width 299: only INTEGRATED and MOMENTARY.
        { 320, 232, { { 155, 40, LoudnessModule::integratedTip }, { 165, 40, LoudnessModule::momentaryTip },
                      { 305, 40, LoudnessModule::momentaryTip } },
          5 },
        // Content width 300: three boxes again (114 | 93 | 93).
        { 321, 232, { { 20, 40, LoudnessModule::integratedTip }, { 126, 40, LoudnessModule::momentaryTip },
                      { 219, 40, LoudnessModule::shortTermTip } },
          6 },
        // 519 × 150: h 107, top row 62.06, LRA 17, 23.9 left below it: no distribution.
        { 519, 150, { { 20, 90, LoudnessModule::integratedTip }, { 20, 100, LoudnessModule::loudnessRangeTip },
                      { 20, 125, nullptr }, { 20, 138, nullptr } },
          4 },
        // 519 × 80: h 37, top row 21.46, the LRA row only 11.5 high.
        { 519, 80, { { 20, 50, LoudnessModule::integratedTip }, { 20, 60, LoudnessModule::loudnessRangeTip },
                     { 20, 70, nullptr } },
          4 },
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

TEST_F (LoudnessModuleTest, TheChartBoxSpansTheContentWidthBelowItsCaption)
{
    for (const int width : { defaultWidth, narrowWidth })
    {
        SCOPED_TRACE (width);
        auto shot = shoot (width, moduleHeight, "-" + juce::String (width));
        // The chart from (10.5, 143.5) to (width − 10.5, 221.5): its fill inside the outline,
        // the panel above it (the caption row) and below it.
        const int right = width - 11;
        EXPECT_TRUE (shot.pixelIs (12, 150, ModuleDistribution::chartFill));
        EXPECT_TRUE (shot.pixelIs (right - 2, 150, ModuleDistribution::chartFill));
        EXPECT_TRUE (shot.pixelIs (width / 2, 145, ModuleDistribution::chartFill));
        EXPECT_TRUE (shot.pixelIs (width / 2 + 40, 219, ModuleDistribution::chartFill));
        EXPECT_TRUE (shot.pixelIs (right - 2, 142, KestovarGUIPalette::panel));
        EXPECT_TRUE (shot.pixelIs (12, 223, KestovarGUIPalette::panel));
        EXPECT_TRUE (shot.pixelIs (right + 1, 180, KestovarGUIPalette::panel));
        // The outline's 1-px line on the chart's half-pixel edge lights pixels 10 and 11.
        EXPECT_FALSE (shot.pixelIs (11, 180, ModuleDistribution::chartFill));
    }
}

//==============================================================================
class LoudnessModuleFileTest : public LoudnessModuleTest
{
protected:
    /** 4 s of sine at −30 dBFS, 4 s at −12 dBFS, then 2 s of square wave at −12 dBFS. */
    static juce::AudioBuffer<float> programme()
    {
        return joined ({ makeSine (MeterModuleProcessor::rate, 2, 997.0, -30.0, 4.0),
                         makeSine (MeterModuleProcessor::rate, 2, 997.0, -12.0, 4.0),
                         makeSquare (MeterModuleProcessor::rate, 1000.0, -12.0, 2.0) });
    }
};

TEST_F (LoudnessModuleTest, FileModeWithNothingAnalysedShowsDashesAndNoDistribution)
{
    // The current slot (idle), and the batch and AAC sessions, which do not exist.
    for (const int session : { 0, 4, 5 })
    {
        SCOPED_TRACE (session);
        p.currentSession = session;
        module.runTick (1.0, true);

        EXPECT_EQ (readoutTexts(), allDashes);
        EXPECT_EQ (module.loudnessRangeText(), dash + " LU");
        EXPECT_FALSE (module.windowComplete);
        EXPECT_EQ (module.distribution.maxBinCount, 0);
        EXPECT_EQ (module.axisLowText(), "0");
        EXPECT_EQ (module.axisHighText(), "1 LUFS");

        auto shot = shoot (defaultWidth, moduleHeight, "-" + juce::String (session));
        EXPECT_EQ (shot.countOf (noticeAmber, 30), 0);
        EXPECT_GT (shot.countOf (Meters::emptyTextColour, 30, { 200, 170, 120, 14 }), 0);
    }
}

TEST_F (LoudnessModuleFileTest, FileModeFollowsTheCursorFrameAndShowsNoPmr)
{
    auto* session = live.analyse (programme());
    ASSERT_NE (session, nullptr);
    const auto& result = session->analysis.result;

    struct CursorCase
    {
        double seconds;
        const char* momentary;
        const char* shortTerm;
    };
    // Frames every 0.1 s: at 3.5 s both windows hold only the −30 dBFS sine (the short-term
    // window is full from 3 s on), at 7.5 s only the −12 dBFS one.
    const CursorCase cases[] { { 3.5, "-30.0", "-30.0" }, { 3.54, "-30.0", "-30.0" }, { 7.5, "-12.0", "-12.0" } };
    for (const auto& c : cases)
    {
        session->cursorSeconds = c.seconds;
        module.runTick (1.0, true);
        EXPECT_EQ (Readout::valueText (module.momentaryLufs), c.momentary) << c.seconds;
        EXPECT_EQ (Readout::valueText (module.shortTermLufs), c.shortTerm) << c.seconds;
        EXPECT_EQ (Readout::valueText (module.pmrDb), dash);
        EXPECT_FALSE (module.windowComplete);
        EXPECT_EQ (module.integratedLufs, result.integratedLufs);
        EXPECT_EQ (module.loudnessRangeLu, result.loudnessRange);
        EXPECT_EQ (module.plrDb, result.plrDb);
        EXPECT_EQ (module.psrDb, result.psrDb);
    }

    // Beyond the end, and before the start, the nearest frame.
    const auto& frames = session->analysis.cursorCache.frames;
    session->cursorSeconds = 50.0;
    module.runTick (1.0, true);
    EXPECT_EQ (module.momentaryLufs, frames.back().momentaryLufs);
    EXPECT_EQ (module.shortTermLufs, frames.back().shortTermLufs);
    session->cursorSeconds = -3.0;
    module.runTick (1.0, true);
    EXPECT_EQ (module.momentaryLufs, frames.front().momentaryLufs);

    // The file's own distribution: one short-term value per 0.2 s from 3 s on.
    EXPECT_GE (module.distribution.totalCount, 30);
    EXPECT_EQ (module.axisLowText(), "-60");
    EXPECT_EQ (module.axisHighText(), "0 LUFS");
    EXPECT_TRUE (std::isfinite (module.distribution.median));

    auto shot = shoot (defaultWidth, moduleHeight);
    shot.save();
    EXPECT_EQ (tipAt (20.0f, 200.0f), LoudnessModule::chartTip);
}

TEST_F (LoudnessModuleFileTest, AFileWithoutCursorFramesShowsDashesAtTheCursor)
{
    auto* session = live.analyse (programme());
    ASSERT_NE (session, nullptr);
    session->analysis.cursorCache.frames.clear();

    module.runTick (1.0, true);
    EXPECT_EQ (Readout::valueText (module.momentaryLufs), dash);
    EXPECT_EQ (Readout::valueText (module.shortTermLufs), dash);
    EXPECT_EQ (module.integratedLufs, session->analysis.result.integratedLufs);
}

} // namespace

} // namespace
} // namespace LoudnessModuleTests
