/*
 * Checks how the stereo module turns signal sums, goniometer pairs and file analysis into
 * correlation, balance, width and DC readings and a 128 × 128 density image. The tests put
 * readings, a sine or a file session into the fixture, step its clock with tickAt, then compare
 * the module's fields, texts and pixels with worked values. The second argument of tickAt picks
 * the source: left out, the live side and density 0 are sampled; true samples the file side and
 * density 1. Inputs must be in place before the tick that reads them. A negative clock field means
 * the next sample is taken as it is instead of being smoothed from the last one.
 */
#include "StereoModuleFixture.h"

#include "support/allocation/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace StereoModuleTests
{
namespace
{

namespace
{
using quillfen::test::StereoModuleTest;
using Frame = FileCursorCache::Frame;

const float nan = std::numeric_limits<float>::quiet_NaN();
using quillfen::test::dash;

/** The share of the way a first-order lag of time constant tau covers in t. */
double lagShare (double t, double tau) { return 1.0 - std::exp (-t / tau); }

//==============================================================================
// Construction.

TEST_F (StereoModuleTest, IsTheStereoModuleWithItsPersistenceSlider)
{
    EXPECT_EQ (module->getComponentID(), "stereo-module");
    EXPECT_EQ (module->title, "STEREO");
    EXPECT_EQ (module->getRefreshDivider(), 1);
    EXPECT_EQ (module->resetButton->getTooltip(), StereoModule::resetTip);

    auto& slider = module->persistenceSlider;
    EXPECT_EQ (slider.getComponentID(), "goniometer-persistence");
    EXPECT_EQ (slider.getParentComponent(), module.get());
    EXPECT_TRUE (slider.isVisible());
    EXPECT_EQ (slider.minimum, 0.0f);
    EXPECT_EQ (slider.maximum, 1.0f);
    EXPECT_EQ (slider.defaultValue, 0.45f);
    EXPECT_EQ (slider.value, 0.45f);
    EXPECT_TRUE (slider.doubleClickResets);
    EXPECT_EQ (slider.label, "FAST");
    EXPECT_EQ (slider.valueText, "HOLD");
    EXPECT_EQ (slider.getTooltip(), StereoModule::persistenceTip);
    EXPECT_FALSE (slider.onChange) << "sampling reads the value; nothing is stored or saved";

    EXPECT_EQ (module->densityImage.getWidth(), 128);
    EXPECT_EQ (module->densityImage.getHeight(), 128);
    EXPECT_EQ (module->densityImage.getFormat(), juce::Image::ARGB);
    // No tick has run yet, so this pins the image as fully transparent from construction, not
    // merely after the first render.
    EXPECT_EQ (module->densityImage.getPixelAt (64, 64).getARGB(), 0u);
}

//==============================================================================
// Live readings of measured signals (closed forms: identical, one-sided and opposite
// channels).

struct LiveCase
{
    const char* name;
    // Both channels carry the same sine, so LL : RR is the ratio of the squared gains and a
    // negative gain makes LR negative.
    float leftGain, rightGain;
    const char* correlation;
    const char* balance;
    const char* width;
    juce::uint32 correlationColour;
};

// The expected texts follow from the energies LL and RR and the cross sum LR: correlation LR /
// √(LL·RR), balance (RR − LL) / (RR + LL), width (LL + RR − 2·LR) / (2·(LL + RR)). Left only gives
// balance −1, shown as "L 100%", and width 1/2. With one channel silent the correlation's
// denominator is zero, and the reading expected then is 1.
TEST_F (StereoModuleTest, MeasuredSignalsReadAsTheirClosedForms)
{
    const LiveCase cases[] {
        { "identical", 0.5f, 0.5f, "1.00", "CENTER", "0%", 0xffe8e8e5 },
        { "left only", 0.5f, 0.0f, "1.00", "L 100%", "50%", 0xffe8e8e5 },
        { "right only", 0.0f, 0.5f, "1.00", "R 100%", "50%", 0xffe8e8e5 },
        { "opposite", 0.5f, -0.5f, "-1.00", "CENTER", "100%", 0xffe0a83d },
        // RR = 3 LL: balance (3 - 1) / 4; width (4 - 2√3) / 8 = 0.067.
        { "right louder by 3:1 in energy", 0.5f, 0.5f * std::sqrt (3.0f), "1.00", "R 50%", "7%", 0xffe8e8e5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor().resetLiveSession(); // nothing of the previous case lingers in the sums
        runSine (c.leftGain, c.rightGain);
        module->applyLiveSessionReset(); // a fresh clock takes the values as they are
        // The tick has to follow the reset: without the restarted clock the texts would show a
        // value part of the way from the previous case to this one.
        tickAt (clockMs + 33.0);

        EXPECT_EQ (module->correlationText(), c.correlation);
        EXPECT_EQ (module->balanceText(), c.balance);
        EXPECT_EQ (module->widthText(), c.width);
        EXPECT_EQ (module->correlationColour().getARGB(), c.correlationColour);
    }
}

// A pair lands at row 64 − 64·mid and column 64 + 64·side, with mid (L + R) / 2 and side (R − L) /
// 2. A left-only sample of 0.5 has mid 0.25 and side −0.25, hence row 48 and column 48, which is
// why that case stays on the diagonal.
TEST_F (StereoModuleTest, TheLiveTraceDrawsTheStereoImageOnMidSideAxes)
{
    // Identical channels: a vertical line through the centre column. Left only: the diagonal
    // toward the upper left (row = column). Opposite: the centre row.
    struct TraceCase
    {
        const char* name;
        float leftGain, rightGain;
        std::function<bool (int row, int column)> onLine;
    };
    const TraceCase cases[] {
        { "identical", 0.5f, 0.5f, [] (int, int column) { return column == 64; } },
        { "left only", 0.5f, 0.0f, [] (int row, int column) { return row == column; } },
        { "opposite", 0.5f, -0.5f, [] (int row, int) { return row == 64; } },
    };

    module->persistenceSlider.value = 0.0f; // this tick's trace only
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        runSine (c.leftGain, c.rightGain, 0.5);
        tickAt (clockMs + 33.0);

        EXPECT_EQ (module->traceCount, 8192);
        float onLine = 0.0f, offLine = 0.0f;
        for (int row = 0; row < 128; ++row)
            for (int column = 0; column < 128; ++column)
                (c.onLine (row, column) ? onLine : offLine) += densityAt (0, row, column);
        // Each pair adds 1 to one cell, so 8192 on the line and 0 off it shows that no pair was
        // dropped or misplaced. Whole numbers of this size are exact in a float, so the exact
        // comparison holds.
        EXPECT_EQ (onLine, 8192.0f);
        EXPECT_EQ (offLine, 0.0f);
    }
}

// The sums put in beforehand would read as correlation −0.35, balance 0.33 and width 0.67, so the
// idle values below cannot have come from them.
TEST_F (StereoModuleTest, ReadingsThatAreNotValidShowAsIdle)
{
    settle();
    setStereoSums (1.0f, 2.0f, -0.5f, 0.02, 0.02);
    setGoniometer (0.5f, 0.25f);
    analyzer().reset(); // the meters are idle until the audio thread applies it

    tickAt (1000.0);
    EXPECT_EQ (module->correlation, 1.0f);
    EXPECT_EQ (module->width, 0.0f);
    EXPECT_EQ (module->balance, 0.0f);
    EXPECT_EQ (module->dcL, 0.0f);
    EXPECT_EQ (module->dcR, 0.0f);
    // The trace is zeros: every pair in the centre cell.
    EXPECT_EQ (module->traceCount, 8192);
    EXPECT_EQ (densityAt (0, 64, 64), 8192.0f);
}

//==============================================================================
// Smoothing and refresh, with the clock stepped by the test.

TEST_F (StereoModuleTest, AFreshClockTakesTheValueAndFourHundredMillisecondsCoverOneTimeConstant)
{
    settle();
    // The arguments are LL, RR and LR, followed in other tests by the left and right DC.
    setStereoSums (1.0f, 1.0f, 1.0f); // correlation 1, balance 0, width 0
    tickAt (1000.0);
    // Exact equality, because the first sample of a fresh clock is copied and not blended with
    // anything.
    EXPECT_EQ (module->liveCorrelation, 1.0f);
    EXPECT_EQ (module->liveBalance, 0.0f);
    EXPECT_EQ (module->liveWidth, 0.0f);

    // LL 1, RR 3, LR −√3: correlation −1, balance 0.5, width (4 + 2√3) / 8.
    setStereoSums (1.0f, 3.0f, -std::sqrt (3.0f));
    const double targetWidth = (4.0 + 2.0 * std::sqrt (3.0)) / 8.0;
    tickAt (1400.0);

    // The smoothed value moves by 1 − exp(−Δt / τ) of the remaining distance. From 1 toward −1
    // over 400 ms at τ = 400 that is 1 − 2 × 0.632 = −0.264; the balance reaches 0.5 × 0.632 =
    // 0.316.
    EXPECT_NEAR (module->liveCorrelation, 1.0 - 2.0 * lagShare (400, 400), 1.0e-5);
    EXPECT_NEAR (lagShare (400, 400), 0.632, 0.001);
    EXPECT_NEAR (module->liveBalance, 0.5 * lagShare (400, 400), 1.0e-5);
    // Width has its own, slower time constant of 500 ms: the target 0.933 × 0.551 gives 0.514.
    EXPECT_NEAR (module->liveWidth, targetWidth * lagShare (400, 500), 1.0e-5);
    EXPECT_NEAR (lagShare (400, 500), 0.551, 0.001);

    // The unsmoothed values are the targets themselves.
    EXPECT_EQ (module->correlation, -1.0f);
    EXPECT_NEAR (module->balance, 0.5f, 1.0e-6);
    EXPECT_NEAR (module->width, targetWidth, 1.0e-6);
}

// Two stages are told apart here: liveWidth is smoothed on each tick, while shownWidth is a copy
// of it renewed only when its refresh time has come. The shown DC is renewed in the same way, but
// from the unsmoothed reading.
TEST_F (StereoModuleTest, WidthRefreshesEveryTwoHundredAndDcEveryFiveHundredMilliseconds)
{
    settle();
    setStereoSums (1.0f, 1.0f, 1.0f, 0.001, 0.002);
    tickAt (1000.0);
    EXPECT_EQ (module->shownWidth, 0.0f);
    EXPECT_EQ (module->shownDcL, 0.001f);
    EXPECT_EQ (module->shownDcR, 0.002f);

    setStereoSums (1.0f, 1.0f, -1.0f, 0.01, 0.02); // width 1
    tickAt (1100.0);
    // After 100 ms the smoothed width is already 1 − exp(−100 / 500) = 0.18, so the zero below is
    // the hold at work and not a lack of movement.
    EXPECT_GT (module->liveWidth, 0.0f);
    EXPECT_EQ (module->shownWidth, 0.0f) << "held until 200 ms after the last refresh";
    EXPECT_EQ (module->dcL, 0.01f) << "the unsmoothed DC follows at once";

    tickAt (1200.0);
    EXPECT_EQ (module->shownWidth, module->liveWidth);
    const float widthAt1200 = module->shownWidth;
    EXPECT_EQ (module->shownDcL, 0.001f);

    // One millisecond before the width is due again at 1400, which pins the interval from below.
    tickAt (1399.0);
    EXPECT_EQ (module->shownWidth, widthAt1200);
    EXPECT_EQ (module->shownDcL, 0.001f);

    tickAt (1500.0);
    EXPECT_EQ (module->shownWidth, module->liveWidth);
    EXPECT_EQ (module->shownDcL, 0.01f);
    EXPECT_EQ (module->shownDcR, 0.02f);
    // The next refresh counts from the tick that did the last one, not from a fixed grid. Width
    // fell due at 1400 but was refreshed at 1500, so it is next due at 1700 and not at 1600.
    EXPECT_DOUBLE_EQ (module->widthRefreshAtMs, 1700.0);
    EXPECT_DOUBLE_EQ (module->dcRefreshAtMs, 2000.0);
}

// One way of interrupting the live readings. apply must leave the live clock negative; undo then
// restores whatever would keep the next live tick from sampling, and does nothing where apply
// leaves no such condition behind.
struct LiveRestart
{
    const char* cause;
    std::function<void (StereoModuleTest&)> apply;
    std::function<void (StereoModuleTest&)> undo;
};

TEST_F (StereoModuleTest, TheLiveClockRestartsInsteadOfSmoothingAcrossAnInterruption)
{
    const auto nothing = [] (StereoModuleTest&) {};
    const LiveRestart causes[] {
        { "freeze change", [] (StereoModuleTest& t)
          {
              // Frozen and released again, so that the module is live for the tick that follows.
              // The state is set first because the handler is called directly.
              t.module->freezeButton->toggleState = true;
              t.module->freezeButton->onClick();
              t.module->freezeButton->toggleState = false;
              t.module->freezeButton->onClick();
          }, nothing },
        { "source change", [] (StereoModuleTest& t) { t.tickAt (t.clockMs + 33.0, true); }, nothing },
        { "live-session reset", [] (StereoModuleTest& t) { t.module->applyLiveSessionReset(); }, nothing },
        { "live input not running", [] (StereoModuleTest& t)
          {
              t.processor().liveInputState = QuillfenAudioProcessor::off;
              t.tickAt (t.clockMs + 33.0);
              EXPECT_TRUE (std::isnan (t.module->liveCorrelation));
          },
          [] (StereoModuleTest& t) { t.processor().liveInputState = QuillfenAudioProcessor::running; } },
        { "unmatched generation", [] (StereoModuleTest& t)
          {
              // The session generation moves ahead of the one marked as seen. Until undo makes
              // them equal again, the live values have to be NaN rather than readings of the old
              // session.
              ++t.processor().liveSessionGeneration;
              t.tickAt (t.clockMs + 33.0);
              EXPECT_TRUE (std::isnan (t.module->liveCorrelation));
              EXPECT_TRUE (std::isnan (t.module->shownWidth));
              EXPECT_TRUE (std::isnan (t.module->shownDcL));
          },
          [] (StereoModuleTest& t) { t.processor().liveSessionGenerationSeen = t.processor().liveSessionGeneration.load(); } },
    };

    settle();
    for (const auto& c : causes)
    {
        SCOPED_TRACE (c.cause);
        setCorrelation (0.9f);
        // Each cause starts from the same state: the forced restart takes 0.9 directly, and the
        // second tick smooths from 0.9 to 0.9, leaving a running clock for the cause to interrupt.
        module->liveClockMs = -1.0;
        tickAt (clockMs + 33.0);
        tickAt (clockMs + 33.0);
        ASSERT_NEAR (module->liveCorrelation, 0.9f, 1.0e-6);

        c.apply (*this);
        EXPECT_LT (module->liveClockMs, 0.0);
        c.undo (*this);

        setCorrelation (-0.4f);
        tickAt (clockMs + 400.0);
        // Had the clock run on, 400 ms of smoothing from 0.9 toward −0.4 would have left about 0.9
        // − 1.3 × 0.632 = 0.08, so the exact −0.4 proves the restart.
        EXPECT_EQ (module->liveCorrelation, -0.4f) << "taken directly, not smoothed";
    }
}

// The worst value is a running minimum of the unsmoothed readings and is kept apart from the shown
// live value. Turning the input off blanks the shown value but does not stop the minimum.
TEST_F (StereoModuleTest, TheWorstLiveCorrelationFollowsTheLowestValueWhetherOrNotInputRuns)
{
    settle();
    processor().liveInputState = QuillfenAudioProcessor::off;
    // Each pair is the correlation put in and the worst expected after it. The 0.8 that follows
    // −0.3 leaves −0.3 in place, since the minimum does not rise again on its own.
    const float steps[][2] = { { 0.5f, 0.5f }, { -0.3f, -0.3f }, { 0.8f, -0.3f }, { -0.6f, -0.6f }, { 1.0f, -0.6f } };
    for (const auto& step : steps)
    {
        setCorrelation (step[0]);
        tickAt (clockMs + 33.0);
        EXPECT_TRUE (std::isnan (module->liveCorrelation)) << "input off shows no live value";
        EXPECT_EQ (module->worstLiveCorrelation, step[1]) << step[0];
    }

    // An idle reading is 1 and never lowers the worst.
    analyzer().reset();
    tickAt (clockMs + 33.0);
    EXPECT_EQ (module->worstLiveCorrelation, -0.6f);
}

//==============================================================================
// Resets.

TEST_F (StereoModuleTest, RInLiveModeClearsTheLiveTraceAndTheWorstButNotTheReadings)
{
    settle();
    setCorrelation (-0.2f);
    setGoniometer (0.0f, 0.0f);
    tickAt (1000.0);
    // Marks the file's density and peak with values that no live tick writes, so a reset reaching
    // the wrong side would show up below.
    module->density[1][5] = 3.0f;
    module->densityPeak[1] = 3.0f;
    ASSERT_GT (densitySum (0), 0.0f);
    ASSERT_GT (module->densityPeak[0], 0.0f);

    module->resetButton->onClick();

    EXPECT_EQ (densitySum (0), 0.0f);
    EXPECT_EQ (module->densityPeak[0], 0.0f);
    EXPECT_TRUE (std::isnan (module->worstLiveCorrelation));
    EXPECT_EQ (module->liveCorrelation, -0.2f) << "a current reading, not cleared";
    // The clock keeps running, unlike after a live-session reset, so the next live tick goes on
    // smoothing from the present value.
    EXPECT_GE (module->liveClockMs, 0.0);
    EXPECT_EQ (module->density[1][5], 3.0f) << "the file's density is the file's";
    EXPECT_EQ (module->densityPeak[1], 3.0f);
    EXPECT_TRUE (module->wasReset);
    // No tick has run since the click, so the reset itself has to redraw the image.
    EXPECT_EQ (module->densityImage.getPixelAt (64, 64).getARGB(), 0u);
}

TEST_F (StereoModuleTest, RWhileAFileIsShownChangesNothing)
{
    settle();
    setCorrelation (-0.2f);
    // This live tick gives the live side a density and a worst value to lose. It also keeps the
    // comparisons below meaningful: NaN is not equal to itself, so an unset worst would fail
    // EXPECT_EQ even if nothing had changed.
    tickAt (1000.0);
    makeReady (0, 5, { Frame { -20.0f, -20.0f, 10.0f, 0.3f, 0.4f, -0.1f } });
    probe ({ { 0.5f, 0.5f } });
    tickAt (1033.0, true);

    // These are copies, not references, so they hold the state from before the click.
    const auto liveDensity = module->density[0];
    const auto fileDensity = module->density[1];
    const auto peaks = module->densityPeak;
    const float worstLive = module->worstLiveCorrelation;
    const auto shownBefore = module->shownValues();

    module->resetButton->onClick();

    EXPECT_EQ (module->density[0], liveDensity);
    EXPECT_EQ (module->density[1], fileDensity);
    EXPECT_EQ (module->densityPeak, peaks);
    EXPECT_EQ (module->worstLiveCorrelation, worstLive);
    const auto shownAfter = module->shownValues();
    EXPECT_EQ (shownAfter.correlation, shownBefore.correlation);
    EXPECT_EQ (shownAfter.balance, shownBefore.balance);
    EXPECT_EQ (shownAfter.width, shownBefore.width);
}

// The reset arrives while the file is shown. It must still clear density 0 and all live values,
// which a check of the shown source, as the R button has, would prevent.
TEST_F (StereoModuleTest, ALiveSessionResetClearsTheLiveSideWhateverIsShown)
{
    settle();
    setCorrelation (-0.2f);
    tickAt (1000.0);
    makeReady (0, 5, { Frame {} });
    tickAt (1033.0, true);
    ASSERT_GT (densitySum (0), 0.0f);

    module->applyLiveSessionReset();

    EXPECT_EQ (densitySum (0), 0.0f);
    EXPECT_EQ (module->densityPeak[0], 0.0f);
    EXPECT_TRUE (std::isnan (module->worstLiveCorrelation));
    EXPECT_TRUE (std::isnan (module->liveCorrelation));
    EXPECT_TRUE (std::isnan (module->liveBalance));
    EXPECT_TRUE (std::isnan (module->shownWidth));
    EXPECT_TRUE (std::isnan (module->shownDcL) && std::isnan (module->shownDcR));
    EXPECT_LT (module->liveClockMs, 0.0);
}

TEST_F (StereoModuleTest, ASourceChangeClearsTheTraceAndSmoothedValuesAndKeepsBothDensities)
{
    settle();
    setStereoSums (1.0f, 1.0f, 0.7f, 0.001, 0.001);
    setGoniometer (0.25f, 0.25f);
    tickAt (1000.0);
    // Index row × 128 + column, here the centre cell. It stands apart from the live trace of 0.25
    // / 0.25, whose mid of 0.25 falls in row 48, so the image at the end tells which density it
    // was drawn from.
    module->density[1][(size_t) (64 * 128 + 64)] = 50.0f; // what an earlier file left
    const auto liveDensity = module->density[0];
    const auto fileDensity = module->density[1];
    ASSERT_EQ (module->liveCorrelation, 0.7f);
    ASSERT_EQ (module->traceCount, 8192);

    // The tick's report of the change, before it samples the new source.
    module->sourceIsFile = true;
    module->onSourceChanged();

    EXPECT_EQ (module->traceCount, 0);
    EXPECT_EQ (module->traceL[100], 0.0f);
    EXPECT_EQ (module->traceR[100], 0.0f);
    EXPECT_TRUE (std::isnan (module->liveCorrelation));
    EXPECT_TRUE (std::isnan (module->liveBalance));
    EXPECT_TRUE (std::isnan (module->shownWidth));
    EXPECT_TRUE (std::isnan (module->shownDcL) && std::isnan (module->shownDcR));
    EXPECT_LT (module->liveClockMs, 0.0);
    EXPECT_LT (module->fileClockMs, 0.0);
    // −1 stands for no session sampled, so values from an earlier file cannot match the current
    // session.
    EXPECT_EQ (module->sampledSession, -1);
    EXPECT_EQ (module->density[0], liveDensity);
    EXPECT_EQ (module->density[1], fileDensity);
    // The image now shows the file's density: its one cell at the centre.
    EXPECT_NE (module->densityImage.getPixelAt (64, 64).getAlpha(), 0);
    // getPixelAt takes x before y, so this is column 64 of row 48, where the live trace lies.
    EXPECT_EQ (module->densityImage.getPixelAt (64, 48).getAlpha(), 0) << "the live trace is not shown";
}

//==============================================================================
// Density.

TEST_F (StereoModuleTest, PersistenceZeroKeepsOnlyThisTicksTraceAndOneKeepsNinetyEightPointFivePercent)
{
    settle();
    setGoniometer (0.0f, 0.0f); // every pair in the centre cell

    module->persistenceSlider.value = 0.0f;
    tickAt (1000.0);
    tickAt (1033.0);
    EXPECT_EQ (densityAt (0, 64, 64), 8192.0f);
    EXPECT_EQ (densitySum (0), 8192.0f);

    module->persistenceSlider.value = 1.0f;
    tickAt (1066.0);
    // 8192 × 0.985 + 8192 = 16261.12.
    EXPECT_FLOAT_EQ (densityAt (0, 64, 64), 8192.0f * 0.985f + 8192.0f);

    module->persistenceSlider.value = 0.5f;
    setGoniometer (0.5f, 0.5f); // mid +0.5: row 32, centre column
    tickAt (1099.0);
    // The centre gets no new pairs on this tick, so it shows the decay alone: 16261.12 × 0.4925,
    // about 8008.6. Row 32 gets the whole new trace.
    EXPECT_FLOAT_EQ (densityAt (0, 64, 64), (8192.0f * 0.985f + 8192.0f) * 0.5f * 0.985f);
    EXPECT_EQ (densityAt (0, 32, 64), 8192.0f);
}

// When a tick's decay and trace leave the density as it was, later ticks may skip the work. That
// is allowed only if skipping and working give the same cells, peak and pixels, which is compared
// here in both directions.
TEST_F (StereoModuleTest, AtRestTheDensitySettlesAndTicksThatSkipItsWorkLeaveWhatTheWorkLeaves)
{
    settle();
    setGoniometer (0.25f, -0.125f);
    module->persistenceSlider.value = 0.5f;

    const auto pixels = [this]
    {
        std::vector<juce::uint32> all;
        // Reads the stored 32 bits of each pixel, so that even a difference hidden by a colour
        // conversion counts. Asking for each pixel's pointer avoids assuming that rows are packed
        // without padding.
        const juce::Image::BitmapData data (module->densityImage, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                all.push_back (*reinterpret_cast<const juce::uint32*> (data.getPixelPointer (x, y)));
        return all;
    };

    // The same trace tick after tick: the density reaches a value the next tick leaves alone,
    // and the peak comes down to its highest cell.
    int ticks = 0;
    // The distance to the settled value shrinks by 0.4925 a tick, until float rounding absorbs the
    // change. The limit of 5000 only keeps a density that does not settle from looping for ever.
    for (; ! module->lastFeed[0].leftUnchanged && ticks < 5000; ++ticks)
        tickAt (clockMs + 33.0);
    ASSERT_TRUE (module->lastFeed[0].leftUnchanged) << "no settled density after " << ticks << " ticks";
    // A peak left above the cells falls by a factor of 0.92 per render, and 0.92 to the power of
    // 100 is about 0.0002, so these ticks bring it down to the highest cell before the state is
    // recorded.
    for (int i = 0; i < 100; ++i)
        tickAt (clockMs + 33.0);

    const auto cells = module->density[0];
    const auto peak = module->densityPeak[0];
    const auto image = pixels();
    const auto generation = module->densityImageGeneration;
    // Row 64 − 64 × 0.0625 = 60 and column 64 − 64 × 0.1875 = 52, which confirms that the settled
    // density holds the trace.
    ASSERT_GT (densityAt (0, 60, 52), 0.0f) << "the cell of mid 0.125, side −0.375";

    for (int i = 0; i < 30; ++i)
        tickAt (clockMs + 33.0);
    EXPECT_EQ (module->density[0], cells);
    EXPECT_EQ (module->densityPeak[0], peak);
    EXPECT_EQ (pixels(), image);
    // An equal generation shows that the image was not written again, which equal pixels alone
    // could not tell.
    EXPECT_EQ (module->densityImageGeneration, generation);

    // Doing the work once more changes nothing either.
    module->densityChanged (0);
    module->renderedDensity = -1;
    tickAt (clockMs + 33.0);
    EXPECT_EQ (module->density[0], cells);
    EXPECT_EQ (module->densityPeak[0], peak);
    EXPECT_EQ (pixels(), image);

    // A different trace is taken at once.
    setGoniometer (0.0f, 0.0f);
    tickAt (clockMs + 33.0);
    EXPECT_FALSE (module->lastFeed[0].leftUnchanged);
    EXPECT_GT (densityAt (0, 64, 64), 0.0f);
    EXPECT_NE (pixels(), image);
}

// Cases at and beyond the edges. Row and column are truncated toward zero, so a row between −1 and
// 0 still counts as row 0 while −1.28 is off the image. Converting NaN, infinity or 1e30 to an int
// is undefined in C++, so such pairs have to be refused before the conversion.
TEST_F (StereoModuleTest, PairsLandInTheCellsOfTheirMidAndSideAndOffTheImageAreSkipped)
{
    struct PairCase
    {
        float l, r;
        int row, column; // −1: skipped
    };
    const PairCase cases[] {
        { 1.0f, 1.0f, 0, 64 },          // full-scale mono: top row
        { -1.0f, -1.0f, -1, -1 },       // row 128: off the image
        { 0.0f, 0.0f, 64, 64 },         // silence: centre
        { -0.5f, 0.5f, 64, 96 },        // side +0.5
        { 0.5f, -0.5f, 64, 32 },
        { 0.01f, 0.0f, 63, 63 },        // 63.68 truncates toward zero
        { 1.01f, 1.0f, 0, 63 },         // row −0.32 truncates to 0
        { 1.02f, 1.02f, -1, -1 },       // row −1.28
        { 1.0e30f, 1.0e30f, -1, -1 },
        { nan, 0.0f, -1, -1 },
        { std::numeric_limits<float>::infinity(), 0.0f, -1, -1 },
    };

    makeReady (0, 5, { Frame {} });
    // At persistence 0 the previous case's cell is gone by the next tick, so the sums below count
    // this case's pair alone.
    module->persistenceSlider.value = 0.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((juce::String (c.l) + ", " + juce::String (c.r)).toStdString());
        probe ({ { c.l, c.r } });
        tickAt (clockMs + 33.0, true);
        if (c.row < 0)
        {
            // The whole sum is checked, so a skipped pair cannot have been clamped to an edge cell
            // either.
            EXPECT_EQ (densitySum (1), 0.0f);
        }
        else
        {
            EXPECT_EQ (densityAt (1, c.row, c.column), 1.0f);
            EXPECT_EQ (densitySum (1), 1.0f);
        }
    }
}

// The peak normalises the brightness. It rises at once to the highest cell but falls by at most 8
// % per render, so the image does not flare up when a dense trace ends: 500, then 460, then 423.2,
// although the highest cell is now 1.
TEST_F (StereoModuleTest, TheDensityPeakDecaysByZeroPointNineTwoPerRender)
{
    makeReady (0, 5, { Frame {} });
    module->persistenceSlider.value = 0.0f;
    std::vector<std::pair<float, float>> many (500, { 0.0f, 0.0f });
    probe (many);
    tickAt (1000.0, true);
    EXPECT_EQ (module->densityPeak[1], 500.0f);

    probe ({ { 0.0f, 0.0f } });
    tickAt (1033.0, true);
    EXPECT_FLOAT_EQ (module->densityPeak[1], 500.0f * 0.92f);
    tickAt (1066.0, true);
    EXPECT_FLOAT_EQ (module->densityPeak[1], 500.0f * 0.92f * 0.92f);

    // The decay belongs to the render and not to the tick or the clock, so an extra render lowers
    // the peak once more, to about 389.3. Code that renders more often than needed would change
    // the brightness.
    module->renderDensityImage();
    EXPECT_FLOAT_EQ (module->densityPeak[1], 500.0f * 0.92f * 0.92f * 0.92f);
}

/** The raw 32-bit value of a pixel of the density image, as written. */
juce::uint32 rawPixel (const juce::Image& image, int x, int y)
{
    // Image::getPixelAt takes ARGB pixels as premultiplied and divides the alpha out again, so it
    // would not return the bits as they were stored.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return *reinterpret_cast<const juce::uint32*> (data.getPixelPointer (x, y));
}

// Alpha is 0.85·t + 0.15 and the colour goes from the accent to white by t². Cells with t up to
// 0.004 are left fully transparent, since the 0.15 floor would otherwise tint the empty
// background.
TEST_F (StereoModuleTest, TheDensityImageIsWrittenUnpremultipliedFromTheNormalisedDensity)
{
    // Peak 10000: scale 1/10000. t = sqrt(cell / 10000).
    auto& cells = module->density[0];
    cells.fill (0.0f);
    const auto cell = [&] (int row, int column) -> float& { return cells[(size_t) (row * 128 + column)]; };
    cell (10, 20) = 10000.0f; // t = 1
    cell (30, 40) = 2500.0f;  // t = 0.5
    cell (50, 60) = 0.16f;    // t = 0.004: transparent
    cell (51, 60) = 0.17f;    // t just above 0.004
    cell (70, 80) = 1.0f;     // t = 0.01

    module->renderDensityImage();
    const auto& image = module->densityImage;
    const juce::Colour accent { 0xff3d7ce0 };

    // The alpha byte is masked off so that each expectation can supply its own.
    const auto rgb = [&] (float t) { return accent.interpolatedWith (juce::Colours::white, t * t).getARGB() & 0xffffffu; };
    // rawPixel takes x before y, so cell (10, 20) is read at x 20, y 10.
    EXPECT_EQ (rawPixel (image, 20, 10), 0xff000000u | rgb (1.0f));
    // a = 0.85 × 0.5 + 0.15 = 0.575 → 147 (0x93); the colour a quarter of the way to white.
    EXPECT_EQ (rawPixel (image, 40, 30), 0x93000000u | rgb (0.5f));
    EXPECT_EQ (rawPixel (image, 60, 50), 0u);
    EXPECT_EQ (rawPixel (image, 60, 51) >> 24, (juce::uint32) std::lround ((0.85 * std::sqrt (0.17 / 10000.0) + 0.15) * 255.0));
    // a = 0.1585 → 40 (0x28); full accent colour at a low alpha: not premultiplied.
    EXPECT_EQ (rawPixel (image, 80, 70), 0x28000000u | rgb (0.01f));
    EXPECT_EQ (rawPixel (image, 0, 0), 0u);

    // A density below 1 is not stretched: the normaliser is at least 1.
    cells.fill (0.0f);
    // Without this the old peak would decay only to 9200 and stay the normaliser, giving t =
    // √(0.25 / 9200), about 0.005, instead of 0.5.
    module->densityPeak[0] = 0.0f;
    cell (64, 64) = 0.25f; // t = 0.5
    module->renderDensityImage();
    EXPECT_EQ (rawPixel (image, 64, 64) >> 24, 0x93u);
}

//==============================================================================
// File mode.

TEST_F (StereoModuleTest, FileReadingsComeFromTheCursorFrameTheResultAndTheProbe)
{
    // The last three numbers of each Frame are correlation, width and balance. The four frames
    // differ in all three, so a wrong frame index cannot pass.
    auto& session = makeReady (0, 5, { Frame { 0, 0, 0, 0.9f, 0.1f, 0.0f }, Frame { 0, 0, 0, 0.5f, 0.2f, 0.1f },
                                       Frame { 0, 0, 0, -0.4f, 0.6f, -0.25f }, Frame { 0, 0, 0, 0.0f, 0.3f, 0.3f } });
    session.cursorSeconds = 0.16; // frame round(1.6) = 2
    auto& result = session.analysis.result;
    // 20·log10(0.001) is −60 dB; an offset of exactly zero has no finite level and is shown as −∞.
    result.dcOffsetLeft = 0.001f;
    result.dcOffsetRight = 0.0f;
    result.delivery.correlationValid = true;
    result.delivery.minCorrelation = -0.7f;

    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 512; ++i)
        points.push_back ({ 0.001f * (float) i, -0.001f * (float) i });
    probe (points);

    tickAt (1000.0, true);

    EXPECT_EQ (module->correlation, -0.4f);
    EXPECT_EQ (module->width, 0.6f);
    EXPECT_EQ (module->balance, -0.25f);
    EXPECT_EQ (module->correlationText(), "-0.40");
    EXPECT_EQ (module->balanceText(), "L 25%");
    EXPECT_EQ (module->widthText(), "60%");
    EXPECT_EQ (module->dcText(), "-60.0 / " + juce::String::fromUTF8 ("-\xe2\x88\x9e") + " dBFS");
    EXPECT_EQ (module->dcColour().getARGB(), 0xffe0a83du);
    EXPECT_EQ (module->shownValues().worstCorrelation, -0.7f);

    EXPECT_EQ (module->traceCount, 512);
    EXPECT_EQ (module->traceL[511], 0.001f * 511.0f);
    EXPECT_EQ (module->traceR[511], -0.001f * 511.0f);
    // Entries past the 512 points stay zero, and the density sum below shows that they are not
    // drawn as extra pairs in the centre.
    EXPECT_EQ (module->traceL[512], 0.0f);
    EXPECT_EQ (densitySum (1), 512.0f);

    // Without delivery evidence there is no worst; an empty cache falls back to the result.
    result.delivery.correlationValid = false;
    session.analysis.cursorCache.frames.clear();
    result.correlation = 0.25f;
    result.width = 0.125f;
    result.balance = 0.5f;
    // Audition is not playing, so the fallback values are taken whole after only 33 ms.
    tickAt (1033.0, true);
    EXPECT_TRUE (std::isnan (module->shownValues().worstCorrelation));
    EXPECT_EQ (module->correlationText(), "0.25");
    EXPECT_EQ (module->balanceText(), "R 50%");
    EXPECT_EQ (module->widthText(), "12%"); // 12.5 rounds to even
}

// A missing probe result differs from a session that is not ready: the old trace is not added
// again, the density fades to 2 × 0.985 = 1.97, and nothing is cleared.
TEST_F (StereoModuleTest, WithoutAProbeResultTheFileDensityOnlyDecays)
{
    makeReady (0, 5, { Frame {} });
    probe ({ { 0.0f, 0.0f }, { 0.0f, 0.0f } });
    module->persistenceSlider.value = 1.0f;
    tickAt (1000.0, true);
    ASSERT_EQ (densityAt (1, 64, 64), 2.0f);

    probe ({});
    tickAt (1033.0, true);
    EXPECT_FLOAT_EQ (densityAt (1, 64, 64), 2.0f * 0.985f);
    EXPECT_EQ (module->traceCount, 2) << "the trace is left as it was";
}

TEST_F (StereoModuleTest, AFileSessionThatIsNotReadyShowsNoValuesAndAnEmptyGoniometer)
{
    makeReady (0, 5, { Frame { 0, 0, 0, 0.4f, 0.5f, 0.5f } });
    probe ({ { 0.1f, 0.1f } });
    tickAt (1000.0, true);
    ASSERT_GT (densitySum (1), 0.0f);

    makeAnalysing (0, 6);
    tickAt (1033.0, true);

    EXPECT_EQ (module->correlationText(), dash);
    // With no value the balance reads CENTER, while the other texts show a dash.
    EXPECT_EQ (module->balanceText(), "CENTER");
    EXPECT_EQ (module->widthText(), dash);
    EXPECT_EQ (module->dcText(), dash + " / " + dash + " dBFS");
    EXPECT_EQ (module->correlationColour().getARGB(), 0xffa8a8a4u);
    EXPECT_EQ (module->dcColour().getARGB(), 0xffa8a8a4u);
    EXPECT_TRUE (std::isnan (module->worstFileCorrelation));
    EXPECT_EQ (module->traceCount, 0);
    // Cleared at once and not decayed: at the default persistence a decaying density would still
    // be above zero here.
    EXPECT_EQ (densitySum (1), 0.0f);
    EXPECT_EQ (module->densityPeak[1], 0.0f);
    EXPECT_LT (module->fileClockMs, 0.0);
    EXPECT_EQ (module->densityImage.getPixelAt (64, 64).getARGB(), 0u);

    // An absent batch session is not ready either.
    processor().currentSession = 4;
    tickAt (1066.0, true);
    EXPECT_EQ (module->sampledSession, 4);
    EXPECT_EQ (module->sampledAnalysisId, 0u);
    EXPECT_FALSE (module->sampledReady);
    EXPECT_EQ (module->correlationText(), dash);
}

// The values are sampled by a tick but checked again whenever they are read, against the current
// session, its analysis id and its readiness. A frozen module therefore hides numbers that belong
// to something else, although no tick runs to clear them.
TEST_F (StereoModuleTest, FileValuesShowOnlyWhileTheSampledSessionIdAndReadinessHold)
{
    makeReady (0, 5, { Frame { 0, 0, 0, -0.5f, 0.2f, 0.3f } });
    makeReady (1, 9, { Frame { 0, 0, 0, 0.8f, 0.2f, 0.3f } });
    processor().fileSessionAt (0)->analysis.result.delivery.correlationValid = true;
    processor().fileSessionAt (0)->analysis.result.delivery.minCorrelation = -0.9f;
    tickAt (1000.0, true);
    module->frozen = true; // nothing samples again

    ASSERT_EQ (module->correlationText(), "-0.50");
    ASSERT_EQ (module->shownValues().worstCorrelation, -0.9f);

    const auto expectHidden = [this] (const char* why)
    {
        const auto shown = module->shownValues();
        EXPECT_TRUE (std::isnan (shown.correlation)) << why;
        EXPECT_TRUE (std::isnan (shown.worstCorrelation)) << why;
        EXPECT_TRUE (std::isnan (shown.balance)) << why;
        EXPECT_EQ (module->correlationText(), dash) << why;
    };

    processor().currentSession = 1;
    expectHidden ("another session");
    processor().currentSession = 0;
    EXPECT_EQ (module->correlationText(), "-0.50");

    makeReady (0, 6, { Frame { 0, 0, 0, -0.5f, 0.2f, 0.3f } });
    expectHidden ("another analysis");
    // With the same session and id 5 back, the text returns without a tick: hiding did not discard
    // the sampled values.
    makeReady (0, 5, { Frame { 0, 0, 0, -0.5f, 0.2f, 0.3f } });
    EXPECT_EQ (module->correlationText(), "-0.50");

    // The status word holds the analysis id above the lowest two bits and the phase in them. The
    // id stays 5, so only the phase can cause the hiding.
    processor().fileSessionAt (0)->analysis.status = (5u << 2) | (std::uint64_t) FileAnalysis::AnalysisPhase::analysing;
    expectHidden ("no longer ready");
}

// While audition plays, the file values use the same 400 ms lag as the live ones. When it is
// stopped the cursor may jump, and the reading must be that of its frame.
TEST_F (StereoModuleTest, FileCorrelationAndBalanceAreSmoothedOnlyWhileAuditionPlays)
{
    auto& session = makeReady (0, 5, { Frame { 0, 0, 0, 1.0f, 0.0f, 0.0f }, Frame { 0, 0, 0, -1.0f, 0.0f, 0.5f } });
    setAuditionPlaying (true);
    tickAt (1000.0, true);
    EXPECT_EQ (module->fileCorrelation, 1.0f);

    // Frames lie 0.1 s apart, so this moves the cursor from frame 0 to frame 1.
    session.cursorSeconds = 0.1;
    tickAt (1400.0, true);
    EXPECT_NEAR (module->fileCorrelation, 1.0 - 2.0 * lagShare (400, 400), 1.0e-5);
    EXPECT_NEAR (module->fileBalance, 0.5 * lagShare (400, 400), 1.0e-5);
    EXPECT_EQ (module->correlation, -1.0f);

    // Stopped: the values are taken as they are.
    setAuditionPlaying (false);
    session.cursorSeconds = 0.0;
    tickAt (1433.0, true);
    EXPECT_EQ (module->fileCorrelation, 1.0f);
    EXPECT_EQ (module->fileBalance, 0.0f);
}

// Has no undo, unlike LiveRestart: apply itself must leave the session ready and audition playing,
// or the value would be taken directly for the wrong reason.
struct FileRestart
{
    const char* cause;
    std::function<void (StereoModuleTest&)> apply;
};

TEST_F (StereoModuleTest, TheFileClockRestartsOnANewCommandAStopOrASessionThatIsNotReady)
{
    const FileRestart causes[] {
        { "new audition command", [] (StereoModuleTest& t) { ++t.processor().filePlaybackEngine.commandSerial; } },
        { "audition not playing", [] (StereoModuleTest& t)
          {
              t.setAuditionPlaying (false);
              t.tickAt (t.clockMs + 33.0, true);
              t.setAuditionPlaying (true);
          } },
        { "file not yet loaded by the producer", [] (StereoModuleTest& t)
          {
              ++t.processor().filePlaybackEngine.fileGeneration;
              t.tickAt (t.clockMs + 33.0, true);
              t.setAuditionPlaying (true);
          } },
        { "session not ready", [] (StereoModuleTest& t)
          {
              t.makeAnalysing (0, 6);
              t.tickAt (t.clockMs + 33.0, true);
              t.makeReady (0, 6, { Frame { 0, 0, 0, 0.9f, 0, 0 }, Frame { 0, 0, 0, -0.4f, 0, 0 } });
          } },
        { "freeze change", [] (StereoModuleTest& t) { t.module->onFreezeChanged(); } },
    };

    // The reference is used through all the cases, so makeAnalysing and makeReady must refill this
    // session and not replace it. The case that does so leaves analysis id 6 for the freeze case
    // after it.
    auto& session = makeReady (0, 5, { Frame { 0, 0, 0, 0.9f, 0, 0 }, Frame { 0, 0, 0, -0.4f, 0, 0 } });
    setAuditionPlaying (true);
    for (const auto& c : causes)
    {
        SCOPED_TRACE (c.cause);
        session.cursorSeconds = 0.0;
        module->fileClockMs = -1.0;
        tickAt (clockMs + 33.0, true);
        tickAt (clockMs + 33.0, true);
        ASSERT_NEAR (module->fileCorrelation, 0.9f, 1.0e-6);

        c.apply (*this);
        session.cursorSeconds = 0.1;
        tickAt (clockMs + 400.0, true);
        // Smoothing from 0.9 would have left a value near 0.08 or a little lower, far from −0.4.
        EXPECT_EQ (module->fileCorrelation, -0.4f) << "taken directly, not smoothed";
    }
}

// Runs the real analysis and the real cursor probe instead of values put in by the test, so it
// also checks that both agree on the channel order and the time scale.
TEST_F (StereoModuleTest, AnAnalysedFileReadsItsChannelsAtTheCursor)
{
    // Two seconds of identical channels, then two of opposite ones: the cursor frame at 1 s
    // reads correlation 1 and width 0, the one at 3 s correlation −1 and width 100 %; the
    // probe's pairs draw the centre column, then the centre row.
    constexpr int half = 2 * 48000;
    juce::AudioBuffer<float> signal (2, 2 * half);
    for (int i = 0; i < 2 * half; ++i)
    {
        const auto s = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0);
        signal.setSample (0, i, s);
        signal.setSample (1, i, i < half ? s : -s);
    }
    auto* session = live.analyse (signal);
    ASSERT_NE (session, nullptr);
    // This local hides the fixture's probe() helper for the rest of the test; the answers come
    // from the probe itself.
    auto& probe = processor().fileCursorProbe;
    probe.setFile (session->analysis.file);
    module->persistenceSlider.value = 0.0f;

    struct CursorCase
    {
        double seconds;
        const char* correlation;
        const char* width;
        std::function<bool (int row, int column)> onLine;
    };
    // Each cursor stands in the middle of its two-second half, away from the change at 2 s, so its
    // pairs do not mix both signals.
    const CursorCase cases[] {
        { 1.0, "1.00", "0%", [] (int, int column) { return column == 64; } },
        { 3.0, "-1.00", "100%", [] (int row, int) { return row == 64; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        session->cursorSeconds = c.seconds;
        probe.post (c.seconds, 0.1);
        // The answer arrives asynchronously. Ticking before it is current could draw the previous
        // cursor's pairs, which lie on the other line.
        ASSERT_TRUE (quillfen::test::waitUntil ([&]
        {
            const auto answer = probe.latestResult();
            return answer != nullptr && probe.isCurrent (*answer) && answer->pointCount > 0;
        }, std::chrono::seconds (30)));

        tickAt (clockMs + 33.0, true);
        EXPECT_EQ (module->correlationText(), c.correlation);
        EXPECT_EQ (module->widthText(), c.width);
        EXPECT_EQ (module->balanceText(), "CENTER");

        EXPECT_GT (module->traceCount, 0);
        EXPECT_LE (module->traceCount, FileCursorProbe::maxPoints);
        float onLine = 0.0f, offLine = 0.0f;
        for (int row = 0; row < 128; ++row)
            for (int column = 0; column < 128; ++column)
                (c.onLine (row, column) ? onLine : offLine) += densityAt (1, row, column);
        EXPECT_EQ (onLine, (float) module->traceCount);
        EXPECT_EQ (offLine, 0.0f);
    }

    // The worst is the file's own delivery minimum: the opposite half.
    EXPECT_LT (module->shownValues().worstCorrelation, -0.99f);
}

//==============================================================================
// Sampling allocates nothing.

TEST_F (StereoModuleTest, SamplingAllocatesNothing)
{
    // The audio, the session and the points are all set up before the counter exists, since their
    // own allocations are not under test.
    runSine (0.5f, 0.25f, 0.3);
    makeReady (0, 5, { Frame { 0, 0, 0, 0.5f, 0.2f, 0.1f } });
    std::vector<std::pair<float, float>> points (512, { 0.25f, -0.125f });
    probe (points);
    setAuditionPlaying (true);

    quillfen::test::ScopedAllocationCounter allocations;
    for (int i = 0; i < 10; ++i)
    {
        // The clock is moved by hand and the sampling methods are called directly, so that only
        // the module's own work falls inside the counted scope.
        clockMs += 33.0;
        module->sampleLive();
    }
    module->sourceIsFile = true;
    module->onSourceChanged();
    for (int i = 0; i < 10; ++i)
    {
        clockMs += 33.0;
        module->sampleFile();
    }
    module->onModuleReset();
    module->onLiveSessionReset();
    EXPECT_EQ (allocations.count(), 0);
    // Shows that sampling really took the probe's points, so the zero count is not that of a loop
    // doing nothing. It also shows that neither reset, called while the file is shown, clears the
    // file's trace.
    EXPECT_EQ (module->traceCount, 512);
}

} // namespace

} // namespace
} // namespace StereoModuleTests
