/*
 * Checks a level meter column in two stages: first its timing rules as plain numbers, then its
 * painted picture pixel by pixel. The timing tests feed a PeakDisplay explicit millisecond times,
 * so no clock is involved and every expected value can be worked out by hand. The painting tests
 * set the column's state directly, render it at 66 × 782 and probe fixed places. A Reading carries
 * current levels, holds and the latch, while a PeakDisplay carries the falling values that are
 * drawn. Live and file each have one of both (displays[0] and displays[1]), and showingFile
 * selects the pair that is shown.
 */
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MeterColumn.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace MeterColumnTests
{
namespace
{

namespace
{
using quillfen::test::ImageProbe;
using quillfen::test::paintOver;

constexpr float none = MeterColumn::noLevelDb;
// NaN compares unequal even to itself, so it serves only as an input here; the expected result of
// such an input is `none`.
const float nan = std::numeric_limits<float>::quiet_NaN();

//==============================================================================
// Ballistics, stepped at explicit times.

TEST (MeterColumnPeakDisplay, FirstUpdateTakesTheValuesAtOnceAndStartsTheHold)
{
    MeterColumn::PeakDisplay display;
    display.update (5000.0, -10.0f, -20.0f, -3.0f);

    EXPECT_FLOAT_EQ (display.left, -10.0f);
    EXPECT_FLOAT_EQ (display.right, -20.0f);
    EXPECT_FLOAT_EQ (display.truePeakHold, -3.0f);
    // The hold ends 400 ms after the update that set it: 5000 + 400.
    EXPECT_DOUBLE_EQ (display.holdUntilMs, 5400.0);
    EXPECT_DOUBLE_EQ (display.lastUpdateMs, 5000.0);
}

TEST (MeterColumnPeakDisplay, ALevelOfNoValueEmptiesTheBarAndClearsTheHold)
{
    // The first value sits exactly on −140, so that level already counts as no value. NaN needs
    // its own entry because every ordered comparison with it is false.
    for (const float noValue : { -140.0f, -144.0f, -1000.0f, nan, -std::numeric_limits<float>::infinity() })
    {
        MeterColumn::PeakDisplay display;
        display.update (0.0, -10.0f, -10.0f, -1.0f);
        display.update (33.0, noValue, -12.0f, noValue);

        EXPECT_EQ (display.left, none) << noValue;
        // Left and right are handled apart: while the left bar empties, the right one falls
        // normally for 33 ms, to −10.528, which is still above its level of −12.
        EXPECT_FLOAT_EQ (display.right, -10.0f - 16.0f * 0.033f) << noValue;
        EXPECT_EQ (display.truePeakHold, none) << noValue;
        EXPECT_EQ (display.holdUntilMs, 0.0) << noValue;
    }
}

// One row of the ballistics table: the level fed in at a time, and where the bar must then stand.
struct BarStep
{
    double atMs;
    float level;
    float shown;
};

TEST (MeterColumnPeakDisplay, BarsJumpUpAndFallAtSixteenDecibelsPerSecondNeverBelowTheLevel)
{
    // Closed form: a falling bar stands at its start minus 16 dB/s × elapsed time, or at the
    // level when that is higher.
    const BarStep steps[] {
        { 0.0, -10.0f, -10.0f },
        { 33.0, -60.0f, -10.0f - 16.0f * 0.033f },
        { 66.0, -60.0f, -10.0f - 16.0f * 0.066f },
        { 100.0, -60.0f, -11.6f },
        { 200.0, -11.8f, -11.8f },   // would fall to -13.2; held up by the level
        { 233.0, -3.0f, -3.0f },     // jumps up at once
        { 1233.0, -60.0f, -19.0f },  // one second later
    };

    // One display runs through the whole table, so each row starts from the state the row before
    // it left, and the rows must stay in time order.
    MeterColumn::PeakDisplay display;
    for (const auto& step : steps)
    {
        // Both bars get the same level, so one expected value serves for left and right. The true
        // peak stays empty and cannot influence the result.
        display.update (step.atMs, step.level, step.level, none);
        EXPECT_NEAR (display.left, step.shown, 1.0e-4) << "at " << step.atMs;
        EXPECT_NEAR (display.right, step.shown, 1.0e-4) << "at " << step.atMs;
    }
}

TEST (MeterColumnPeakDisplay, TruePeakHoldsFourHundredMillisecondsThenFallsAtEightDecibelsPerSecond)
{
    MeterColumn::PeakDisplay display;
    display.update (1000.0, none, none, -1.0f);

    // Editor-like ticks of 33 ms with a lower current true peak.
    for (double t = 1033.0; t <= 1400.0; t += 33.0)
    {
        // The ticks run from 1033 to 1396 ms, so the last one still lies inside the hold, which
        // ends at 1400.
        display.update (t, none, none, -20.0f);
        EXPECT_FLOAT_EQ (display.truePeakHold, -1.0f) << "held at " << t;
    }

    display.update (1500.0, none, none, -20.0f);
    // The fall is counted from the end of the hold, not from the previous tick: 1500 − 1400 = 100
    // ms at 8 dB/s is 0.8 dB. Counting from the tick at 1396 would give about −1.83 and miss the
    // tolerance.
    EXPECT_NEAR (display.truePeakHold, -1.8f, 1.0e-4);  // 100 ms of fall after the hold
    EXPECT_DOUBLE_EQ (display.holdUntilMs, 1400.0);     // untouched while it falls

    display.update (2400.0, none, none, -20.0f);
    // A full second after the hold ended, the value is 8 dB lower, although it got there in two
    // updates of 100 and 900 ms.
    EXPECT_NEAR (display.truePeakHold, -1.0f - 8.0f, 1.0e-4);
}

TEST (MeterColumnPeakDisplay, TruePeakNeverFallsBelowTheCurrentValue)
{
    MeterColumn::PeakDisplay display;
    display.update (0.0, none, none, -1.0f);
    display.update (500.0, none, none, -1.5f);
    // The hold ended at 400, so 100 ms of fall would lead to −1.8.
    EXPECT_NEAR (display.truePeakHold, -1.5f, 1.0e-4);  // -1.8 would be below the current -1.5

    // Another second at the same level changes nothing, because the current value remains the
    // floor.
    display.update (1500.0, none, none, -1.5f);
    EXPECT_NEAR (display.truePeakHold, -1.5f, 1.0e-4);
}

TEST (MeterColumnPeakDisplay, AnEqualTruePeakNeitherRestartsTheHoldNorLowersTheValue)
{
    MeterColumn::PeakDisplay display;
    display.update (0.0, none, none, -1.0f);
    display.update (300.0, none, none, -1.0f);

    // A restart at 300 would have moved the end of the hold to 700.
    EXPECT_DOUBLE_EQ (display.holdUntilMs, 400.0);
    EXPECT_FLOAT_EQ (display.truePeakHold, -1.0f);

    // By now 500 ms have passed since the hold ended, which would be 4 dB of fall; the equal
    // current value keeps the display at −1.
    display.update (900.0, none, none, -1.0f);
    EXPECT_DOUBLE_EQ (display.holdUntilMs, 400.0);
    EXPECT_FLOAT_EQ (display.truePeakHold, -1.0f);
}

TEST (MeterColumnPeakDisplay, AHigherTruePeakRestartsTheHold)
{
    MeterColumn::PeakDisplay display;
    display.update (0.0, none, none, -3.0f);
    display.update (300.0, none, none, -2.0f);

    EXPECT_FLOAT_EQ (display.truePeakHold, -2.0f);
    // The new hold counts from the update that brought the higher value: 300 + 400.
    EXPECT_DOUBLE_EQ (display.holdUntilMs, 700.0);

    // At exactly 700 no time has passed beyond the hold, so the value has not moved yet. The
    // update at 800 then shows the first 0.8 dB of fall.
    display.update (700.0, none, none, -30.0f);
    EXPECT_FLOAT_EQ (display.truePeakHold, -2.0f);
    display.update (800.0, none, none, -30.0f);
    EXPECT_NEAR (display.truePeakHold, -2.8f, 1.0e-4);
}

TEST (MeterColumnPeakDisplay, ResetStartsTheNextUpdateFresh)
{
    MeterColumn::PeakDisplay display;
    display.update (0.0, -3.0f, -3.0f, -1.0f);
    display.reset();

    EXPECT_EQ (display.left, none);
    EXPECT_EQ (display.right, none);
    EXPECT_EQ (display.truePeakHold, none);
    // A last update time of −1 marks a display that has not been updated; 0 could not do so, since
    // the tests use 0 as a real time.
    EXPECT_EQ (display.lastUpdateMs, -1.0);
    EXPECT_EQ (display.holdUntilMs, 0.0);

    // Ten seconds later nothing has fallen: no time elapsed since a reset.
    display.update (10000.0, -30.0f, -30.0f, -6.0f);
    // With the old time kept, the bar would have been treated as falling from its former level.
    // After the reset it takes −30 directly, as a first update does.
    EXPECT_FLOAT_EQ (display.left, -30.0f);
    EXPECT_FLOAT_EQ (display.truePeakHold, -6.0f);
    EXPECT_DOUBLE_EQ (display.holdUntilMs, 10400.0);
}

// raiseHolds must be called after the current values are set: it folds them into the maxima and
// the latch, and leaves a hold alone when the new value is lower.
TEST (MeterColumnReading, RaisingTheHoldsKeepsMaximaAndLatchesAboveZero)
{
    MeterColumn::Reading reading;
    reading.levelL = -6.0f;
    reading.levelR = -9.0f;
    reading.truePeak = 0.0f;
    reading.raiseHolds();
    EXPECT_FLOAT_EQ (reading.heldL, -6.0f);
    EXPECT_FLOAT_EQ (reading.heldR, -9.0f);
    EXPECT_FLOAT_EQ (reading.truePeakMax, 0.0f);
    EXPECT_FALSE (reading.overLatched);  // 0 dBTP is not above 0

    reading.levelL = -20.0f;
    reading.truePeak = 0.1f;
    reading.raiseHolds();
    // The left level dropped to −20, so the earlier maximum of −6 stays.
    EXPECT_FLOAT_EQ (reading.heldL, -6.0f);
    EXPECT_TRUE (reading.overLatched);

    reading.truePeak = -30.0f;
    reading.raiseHolds();
    // The latch does not follow the true peak back down; once set, it survives later calls with
    // values below zero.
    EXPECT_TRUE (reading.overLatched);
    EXPECT_FLOAT_EQ (reading.truePeakMax, 0.1f);
}

//==============================================================================
// The column, at the editor's size.

constexpr int columnWidth = 66;
// The content is 12 px narrower and 18 px shorter than the column. The rectangles below and the
// smallest sizes in the test for a column without content both rest on these margins.
constexpr int columnHeight = 782;

// The column's rows at 66 × 782: content x 6, y 9, 54 × 764.
const juce::Rectangle<int> valueRow { 6, 20, 54, 19 };
const juce::Rectangle<int> holdRow { 6, 40, 54, 11 };
const juce::Rectangle<int> overBox { 6, 53, 54, 13 };
// Segments have a pitch of 3 px, two lit rows and a gap, counted up from the bottom edge at 762.
// Segment 0 therefore covers rows 759 and 760, and segment 228 starts at row 75. 689 / 3 leaves 2
// rows over, which stay free at the top. The right bar has the same rows, so segmentTop serves
// both.
const juce::Rectangle<int> leftBar { 28, 73, 14, 689 };
const juce::Rectangle<int> rightBar { 46, 73, 14, 689 };
constexpr int segmentCount = 689 / 3;

/** Top row of LED segment i (0 = bottom) of a bar whose area ends at `bottom`. */
int segmentTop (int i) { return leftBar.getBottom() - 3 * (i + 1); }

/** Lit grey of segment i: brightening from 0.32 at the bottom to white at the top. */
juce::Colour litGrey (int i)
{
    // The value is rounded down: segment 0 gives 255 × 0.32 = 81.6, so 81, and segment 228 gives
    // 255. The divisor is the index of the last segment, so that the top reaches full white.
    const auto v = (juce::uint8) std::floor (255.0 * (0.32 + 0.68 * i / (segmentCount - 1)));
    return juce::Colour (v, v, v);
}

/** Segments lit for a level: n × f rounded half away from zero. */
int litSegments (float levelDb) { return (int) std::round (segmentCount * (std::min (levelDb, 0.0f) + 48.0) / 48.0); }

const juce::Colour unlit { 0xff26282a };
const juce::Colour zeroLine { 0xff3a3a3a };

// Each test gets a fresh column, while all of them share one processor. The processor must exist
// before the fixture is built, because the column's initializer dereferences the pointer.
class MeterColumnTest : public ::testing::Test
{
protected:
    // release() hands ownership to the raw pointer, so TearDownTestSuite has to delete it. By then
    // the columns that refer to it are gone, since each dies with its fixture.
    static void SetUpTestSuite() { processor = quillfen::test::makeQuietProcessor().release(); }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }

    // The default name is evaluated at each call. Tests that take several pictures pass a name of
    // their own to keep them apart.
    ImageProbe shoot (const juce::String& name = quillfen::test::currentTestName())
    {
        return ImageProbe (paintOver (column, columnWidth, columnHeight, KestovarGUIPalette::background), name);
    }

    static inline QuillfenAudioProcessor* processor = nullptr;
    MeterColumn column { *processor };
};

// Presses the chip through its Return key handling. A failed ASSERT_TRUE leaves only this helper;
// the calling test carries on.
void press (ChipButton& chip)
{
    ASSERT_TRUE (chip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST_F (MeterColumnTest, TheResetChipSitsAtTheTopRight)
{
    column.setSize (columnWidth, columnHeight);
    EXPECT_EQ (column.resetButton.getBounds(), juce::Rectangle<int> (45, 8, 16, 14));
    EXPECT_EQ (column.resetButton.text, "R");
    EXPECT_FALSE (column.resetButton.clickToggles);
    EXPECT_TRUE (column.resetButton.isVisible());
    EXPECT_EQ (column.resetButton.getParentComponent(), &column);

    // In a tiny column the chip keeps its 5 px distance from the right edge (5 + 10 = 15 of 20)
    // and its top at 8, and gives up width and height instead.
    column.setSize (20, 20);
    EXPECT_EQ (column.resetButton.getBounds(), juce::Rectangle<int> (5, 8, 10, 4));
}

TEST_F (MeterColumnTest, ResetClearsHoldsAndLatchesOfBothReadingsOnly)
{
    for (auto* reading : { &column.liveReading, &column.fileReading })
    {
        *reading = { -6.0f, -7.0f, -1.0f, -2.0f, 0.5f, 1.5f, true, true };
    }
    // The two displays get different times and values, so a mix-up between them would show in the
    // comparison below.
    column.displays[0].update (100.0, -6.0f, -7.0f, 0.5f);
    column.displays[1].update (200.0, -8.0f, -9.0f, -0.5f);
    const auto displaysBefore = column.displays;
    // The file is on show while the chip is pressed, which proves that the live reading is cleared
    // even when it is not visible.
    column.showingFile = true;

    press (column.resetButton);

    for (const auto* reading : { &column.liveReading, &column.fileReading })
    {
        EXPECT_EQ (reading->heldL, none);
        EXPECT_EQ (reading->heldR, none);
        EXPECT_EQ (reading->truePeakMax, none);
        EXPECT_FALSE (reading->overLatched);
        // Levels, the current true peak and the active flag describe the present signal and are
        // not holds, so the chip must leave them alone.
        EXPECT_FLOAT_EQ (reading->levelL, -6.0f);
        EXPECT_FLOAT_EQ (reading->levelR, -7.0f);
        EXPECT_FLOAT_EQ (reading->truePeak, 0.5f);
        EXPECT_TRUE (reading->sourceActive);
    }
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (column.displays[i].left, displaysBefore[i].left);
        EXPECT_EQ (column.displays[i].truePeakHold, displaysBefore[i].truePeakHold);
        EXPECT_EQ (column.displays[i].lastUpdateMs, displaysBefore[i].lastUpdateMs);
        EXPECT_EQ (column.displays[i].holdUntilMs, displaysBefore[i].holdUntilMs);
    }
}

TEST_F (MeterColumnTest, LatchedOverIsARedBoxWithWhiteText)
{
    column.liveReading.overLatched = true;
    auto shot = shoot();
    shot.save();

    // The fill is probed 3 px inside either end, at x 9 and x 57, clear of the box's edge.
    EXPECT_TRUE (shot.pixelIs (overBox.getX() + 3, overBox.getCentreY(), KestovarGUIPalette::clipWarning));
    EXPECT_TRUE (shot.pixelIs (overBox.getRight() - 3, overBox.getCentreY(), KestovarGUIPalette::clipWarning));
    EXPECT_GT (shot.countOf (juce::Colours::white, 8, overBox), 0);
}

TEST_F (MeterColumnTest, UnlatchedOverIsABorderOutlineOnThePanel)
{
    auto shot = shoot();
    shot.save();

    EXPECT_TRUE (shot.pixelIs (overBox.getX(), overBox.getCentreY(), KestovarGUIPalette::border));
    EXPECT_TRUE (shot.pixelIs (overBox.getRight() - 1, overBox.getCentreY(), KestovarGUIPalette::border));
    EXPECT_TRUE (shot.pixelIs (overBox.getX() + 3, overBox.getCentreY(), KestovarGUIPalette::panel));
    // The wide tolerance of 60 also catches blended shades of red and white, which makes these
    // checks for absence stricter.
    EXPECT_EQ (shot.countOf (KestovarGUIPalette::clipWarning, 60, overBox), 0);
    EXPECT_EQ (shot.countOf (juce::Colours::white, 60, overBox), 0);
    // Shrinking the box by 2 px drops the outline, so whatever differs from the panel here is the
    // label itself.
    EXPECT_FALSE (shot.boundsOfAllBut (KestovarGUIPalette::panel, 2, overBox.reduced (2)).isEmpty());
}

TEST_F (MeterColumnTest, TheShownReadingDecidesTheOverBox)
{
    // Only the file reading is latched. The first picture shows live and must stay plain;
    // switching the source alone turns the box red.
    column.fileReading.overLatched = true;
    EXPECT_TRUE (shoot ("MeterColumnTest.OverLive").pixelIs (overBox.getX() + 3, overBox.getCentreY(), KestovarGUIPalette::panel));

    column.showingFile = true;
    EXPECT_TRUE (shoot ("MeterColumnTest.OverFile").pixelIs (overBox.getX() + 3, overBox.getCentreY(), KestovarGUIPalette::clipWarning));
}

// A true peak for the live reading and whether the number must then be drawn in the warning
// colour.
struct ValueColourCase
{
    const char* name;
    float truePeak;
    bool red;
};

TEST_F (MeterColumnTest, TruePeakValueIsRedOnlyWhileTheShownTruePeakIsAboveZero)
{
    const ValueColourCase cases[] {
        { "above zero", 0.2f, true },
        { "zero", 0.0f, false },
        { "below zero", -1.0f, false },
        { "none", none, false },
        { "NaN", nan, false },
    };

    for (const auto& c : cases)
    {
        // The number and its colour come from different places: the text is the display's held
        // −0.3 in every case, while the colour follows the reading's current true peak.
        column.displays[0].update (0.0, -3.0f, -3.0f, -0.3f);
        column.liveReading.truePeak = c.truePeak;
        auto shot = shoot (juce::String ("MeterColumnTest.TruePeak-") + c.name);
        if (c.red)
            shot.save();

        EXPECT_EQ (column.truePeakText(), "-0.3") << c.name;
        EXPECT_EQ (column.truePeakWarning(), c.red) << c.name;
        EXPECT_EQ (shot.countOf (KestovarGUIPalette::clipWarning, 2, valueRow) > 0, c.red) << c.name;
        EXPECT_EQ (shot.countOf (KestovarGUIPalette::textPrimary, 2, valueRow) > 0, ! c.red) << c.name;
        // The column is shared by all cases, so the display is emptied to make the next update a
        // first one again.
        column.displays[0].reset();
    }
}

TEST_F (MeterColumnTest, TextsShowTheDashWithoutAValue)
{
    const auto dash = juce::String::fromUTF8 ("\xe2\x80\x93");
    EXPECT_EQ (column.truePeakText(), dash);
    EXPECT_EQ (column.holdText(), "HLD " + dash);

    // The hold text reads the maximum in the reading, the large number reads the display's held
    // value. Both are set for the file only, so the live texts must still show the dash until the
    // source is switched.
    column.fileReading.truePeakMax = -0.25f;
    column.displays[1].truePeakHold = 1.04f;
    EXPECT_EQ (column.holdText(), "HLD " + dash);
    column.showingFile = true;
    // −0.25 lies midway between two one-decimal values and is expected to appear as -0.2.
    EXPECT_EQ (column.holdText(), "HLD -0.2");
    EXPECT_EQ (column.truePeakText(), "1.0");

    auto shot = shoot();
    shot.save();
    EXPECT_FALSE (shot.boundsOfAllBut (KestovarGUIPalette::panel, 2, holdRow).isEmpty());
}

TEST_F (MeterColumnTest, LedSegmentsLightFromTheBottomInARisingGreyWithTheHeldMarker)
{
    column.displays[0].update (0.0, -12.0f, -60.0f, none);
    column.liveReading.heldL = -6.0f;
    column.liveReading.heldR = -48.5f;
    auto shot = shoot();
    shot.save();

    const int lit = litSegments (-12.0f);
    // 229 × 36 / 48 = 171.75, rounded to 172. The lit segments are 0 to 171, and 172 is the first
    // dark one.
    ASSERT_EQ (lit, 172);
    const int x = leftBar.getCentreX();

    EXPECT_TRUE (shot.pixelIs (x, segmentTop (0), litGrey (0)));
    EXPECT_TRUE (shot.pixelIs (x, segmentTop (0) + 1, litGrey (0)));
    EXPECT_TRUE (shot.pixelIs (x, segmentTop (0) + 2, KestovarGUIPalette::panel));  // the 1-px gap
    EXPECT_TRUE (shot.pixelIs (x, segmentTop (lit / 2), litGrey (lit / 2)));
    EXPECT_TRUE (shot.pixelIs (x, segmentTop (lit - 1), litGrey (lit - 1)));
    EXPECT_TRUE (shot.pixelIs (x, segmentTop (lit), unlit));
    EXPECT_TRUE (shot.pixelIs (x, segmentTop (segmentCount - 1), unlit));
    EXPECT_TRUE (shot.pixelIs (leftBar.getX(), segmentTop (0), litGrey (0)));
    EXPECT_TRUE (shot.pixelIs (leftBar.getRight() - 1, segmentTop (0), litGrey (0)));

    // Held at -6: segment round(229 × 42/48) - 1, in white.
    const int heldSegment = (int) std::round (segmentCount * 42.0 / 48.0) - 1;
    EXPECT_TRUE (shot.pixelIs (x, segmentTop (heldSegment), juce::Colours::white));
    EXPECT_TRUE (shot.pixelIs (x, segmentTop (heldSegment + 1), unlit));

    // The right bar: a level below -48 lights nothing; a hold between -49 and -48 still marks
    // the bottom segment.
    const int rx = rightBar.getCentreX();
    EXPECT_TRUE (shot.pixelIs (rx, segmentTop (0), juce::Colours::white));
    EXPECT_TRUE (shot.pixelIs (rx, segmentTop (1), unlit));
    // The exact colour of the lowest lit segment must not occur in the right bar: its bottom
    // segment is the white marker and not part of a lit level.
    EXPECT_EQ (shot.countOf (litGrey (0), 0, rightBar), 0);

    // The 0 dBFS line one pixel above each bar, the panel between the bars.
    EXPECT_TRUE (shot.pixelIs (x, leftBar.getY() - 1, zeroLine));
    EXPECT_TRUE (shot.pixelIs (rx, rightBar.getY() - 1, zeroLine));
    EXPECT_TRUE (shot.pixelIs (leftBar.getRight() + 1, leftBar.getY() - 1, KestovarGUIPalette::panel));
    EXPECT_TRUE (shot.pixelIs (leftBar.getRight() + 1, segmentTop (0), KestovarGUIPalette::panel));
}

TEST_F (MeterColumnTest, AFullBarEndsInWhiteAndAHoldAboveZeroMarksTheTopInRed)
{
    // The left level of 2 dB is above full scale and fills the bar just as 0 does. The right bar
    // has no hold, so its top shows the plain end of the grey ramp.
    column.displays[0].update (0.0, 2.0f, 0.0f, none);
    column.liveReading.heldL = 0.5f;
    column.liveReading.heldR = none;
    auto shot = shoot();
    shot.save();

    const int top = segmentCount - 1;
    EXPECT_TRUE (shot.pixelIs (leftBar.getCentreX(), segmentTop (top), KestovarGUIPalette::clipWarning));
    // The red marker covers one segment only; the one below it keeps its grey.
    EXPECT_TRUE (shot.pixelIs (leftBar.getCentreX(), segmentTop (top - 1), litGrey (top - 1)));
    EXPECT_TRUE (shot.pixelIs (rightBar.getCentreX(), segmentTop (top), juce::Colours::white));
    EXPECT_EQ (litGrey (top), juce::Colours::white);
    EXPECT_EQ (shot.countOf (unlit, 0, rightBar), 0);
}

TEST_F (MeterColumnTest, AHoldWithoutALevelIsTheOnlyLitSegment)
{
    column.liveReading.heldL = -20.0f;
    auto shot = shoot();

    // 229 × 28 / 48 = 133.58 rounds to 134 segments, so the marker is index 133.
    const int heldSegment = (int) std::round (segmentCount * 28.0 / 48.0) - 1;
    EXPECT_TRUE (shot.pixelIs (leftBar.getCentreX(), segmentTop (heldSegment), juce::Colours::white));
    EXPECT_TRUE (shot.pixelIs (leftBar.getCentreX(), segmentTop (0), unlit));
    // One segment is two rows over the full bar width, 2 × 14 = 28 pixels; more white would mean
    // that something else is lit.
    EXPECT_EQ (shot.countOf (juce::Colours::white, 0, leftBar), 2 * leftBar.getWidth());
}

TEST_F (MeterColumnTest, ABarShorterThanOnePitchDrawsNothing)
{
    for (const float height : { 0.0f, 1.0f, 2.9f })
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        // Level and hold are both at the top of the range, so an empty picture can only come from
        // the height. Even the zero line is left out.
        column.drawLed (g, { 2.0f, 10.0f, 10.0f, height }, 0.0f, 1.0f);

        ImageProbe shot (image, "MeterColumnTest.ShortBar-" + juce::String (height));
        EXPECT_TRUE (shot.boundsOfAllBut (juce::Colours::transparentBlack, 0).isEmpty()) << height;
    }

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    // At 3 px exactly one segment fits: the line at row 9, the segment at rows 10 and 11, the gap
    // at row 12. Its grey is written out because litGrey assumes the full segment count.
    column.drawLed (g, { 2.0f, 10.0f, 10.0f, 3.0f }, 0.0f, none);
    ImageProbe shot (image, "MeterColumnTest.OneSegment");
    EXPECT_TRUE (shot.pixelIs (5, 9, zeroLine));
    EXPECT_TRUE (shot.pixelIs (5, 10, juce::Colour (81, 81, 81)));  // one segment: the bottom grey, floor(255 × 0.32)
    EXPECT_TRUE (shot.pixelIs (5, 11, juce::Colour (81, 81, 81)));
    EXPECT_TRUE (shot.pixelIs (5, 12, juce::Colours::transparentBlack));
}

TEST_F (MeterColumnTest, AColumnWithoutContentDrawsItsPanelAndNoZones)
{
    // The state asks for a red box and a hold value, so an empty column here is due to its size
    // and not to missing data.
    column.liveReading.overLatched = true;
    column.liveReading.truePeakMax = -1.0f;

    // Height 18 and width 12 are exactly the margins, which leaves a content area of zero.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (0, columnHeight), juce::Point<int> (columnWidth, 0),
                             juce::Point<int> (columnWidth, 18), juce::Point<int> (12, columnHeight) })
    {
        column.setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 80, 800, true);
        juce::Graphics g (image);
        column.paint (g);

        EXPECT_TRUE (column.tipZones.isEmpty()) << size.toString();
        EXPECT_EQ (column.getTooltip(), "") << size.toString();
        if (size.x > 0 && size.y > 0)
        {
            EXPECT_EQ (image.getPixelAt (size.x / 2, size.y / 2), KestovarGUIPalette::panel) << size.toString();
        }
    }
}

// A point in the column and the tooltip expected there; an empty text means that no zone covers
// the point.
struct ZoneCase
{
    juce::Point<float> at;
    const char* text;
};

TEST_F (MeterColumnTest, TheFourTooltipsAnswerAtTheirZonesForBothSources)
{
    // Several points sit on the very edge of a zone: (6, 20) and (28, 73) are the first pixels of
    // the value row and the left bar, (59, 65) is the last pixel of the OVER box.
    const ZoneCase cases[] {
        { { 33.0f, 29.0f }, MeterColumn::truePeakTip },
        { { 6.0f, 20.0f }, MeterColumn::truePeakTip },
        { { 33.0f, 45.0f }, MeterColumn::holdTip },
        { { 33.0f, 59.0f }, MeterColumn::overTip },
        { { 59.0f, 65.0f }, MeterColumn::overTip },
        { { 35.0f, 400.0f }, MeterColumn::barTip },
        { { 53.0f, 400.0f }, MeterColumn::barTip },
        { { 28.0f, 73.0f }, MeterColumn::barTip },
        { { 33.0f, 14.0f }, "" },   // the TRUE PK caption explains nothing
        { { 33.0f, 39.0f }, "" },   // the gap under the value
        { { 44.0f, 400.0f }, "" },  // between the bars
        { { 15.0f, 400.0f }, "" },  // the scale
        { { 35.0f, 768.0f }, "" },  // the L label row
    };

    for (const bool file : { false, true })
    {
        column.showingFile = file;
        auto shot = shoot (file ? "MeterColumnTest.ZonesFile" : "MeterColumnTest.ZonesLive");
        // There is one zone more than there are texts, because the two bars are separate zones
        // with the same tooltip.
        EXPECT_EQ (column.tipZones.getZones().size(), 5u);
        for (const auto& c : cases)
            EXPECT_EQ (column.tipZones.textAt (c.at), juce::String (c.text)) << c.at.toString() << (file ? " file" : " live");
    }
}

TEST_F (MeterColumnTest, TheResetChipExplainsItself)
{
    EXPECT_EQ (column.resetButton.getTooltip(),
               "Clears this column's peak holds and OVER latch, both LIVE and FILE. RESET SESSION also clears LIVE's; "
               "Delivery's own true-peak maxima are a separate store, cleared by RESET SESSION but not by this R.");
}

TEST_F (MeterColumnTest, SnapshotOfAPassWithAnOver)
{
    // The fields run left and right level, left and right hold, true peak and its maximum, then
    // the two flags.
    column.liveReading = { -3.0f, -4.5f, -0.8f, -1.2f, 0.4f, 0.6f, true, true };
    column.displays[0].update (0.0, -3.0f, -4.5f, 0.4f);
    auto shot = shoot();
    shot.save();

    EXPECT_TRUE (shot.pixelIs (overBox.getX() + 3, overBox.getCentreY(), KestovarGUIPalette::clipWarning));
    EXPECT_GT (shot.countOf (KestovarGUIPalette::clipWarning, 2, valueRow), 0);
    // 229 × 45 / 48 = 214.69 gives 215 lit segments, so index 214 is the last. The hold at −0.8
    // marks index 224 and does not cover it.
    EXPECT_TRUE (shot.pixelIs (leftBar.getCentreX(), segmentTop (litSegments (-3.0f) - 1), litGrey (litSegments (-3.0f) - 1)));
}
} // namespace

} // namespace
} // namespace MeterColumnTests
