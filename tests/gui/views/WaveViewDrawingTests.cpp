// The WAVE view's drawing primitives: the amplitude mappings and the columns, the SPECTRAL
// colour mix, the amplitude labels, the time axis and the duration text.
#include "gui/views/ViewFrame.h"
#include "gui/views/WaveView.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace WaveViewDrawingTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // Plot fill under each drawing in these tests. Most of the view's shades are translucent, so a
    // pixel is compared with background.overlaidWith (shade), not with the shade itself.
    const juce::Colour background = ViewFrame::plotFill;

    /** A level in dBFS as a sample value. */
    float fromDb (double dbfs) { return (float) std::pow (10.0, dbfs / 20.0); }

    // The processor is declared before the view because the view is constructed from it. Members
    // are destroyed in reverse order, so the view goes first and does not outlive the processor it
    // was given.
    struct WaveViewDrawing : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        WaveView view { *p };

        // Sets the scale bar's index directly, without a click. The view reads the index when it
        // maps or draws, so a test may switch scales between two calls on the same view.
        void useScale (int scale) { view.scaleBar.selectedIndex = scale; }

        /** A `width` × `height` image of the plot fill with `draw` on it. */
        template <typename Draw>
        static juce::Image drawn (int width, int height, Draw&& draw)
        {
            juce::Image image (juce::Image::ARGB, width, height, true);
            juce::Graphics g (image);
            // The fill has to come before the drawing. A translucent shade then blends with a
            // known colour, and the result can be predicted with overlaidWith.
            g.fillAll (background);
            draw (g);
            return image;
        }
    };
}

//==============================================================================
TEST (WaveViewColours, PrimitivesDrawInTheViewsShades)
{
    // The values are ARGB with alpha first. The level colour 0xe6 3d7ce0 is 230 / 255, about 90 %
    // opaque, while the fallback below uses the same blue at 0x59, about 35 %. The literals are
    // written out here because the other tests read the constants from WaveView and would follow a
    // changed shade without failing.
    EXPECT_EQ (WaveView::levelColour, juce::Colour (0xe63d7ce0));
    EXPECT_EQ (WaveView::spectralFallbackColour, juce::Colour (0x593d7ce0));
    EXPECT_EQ (WaveView::clippedColour, juce::Colour (0xffd84a4a));
    EXPECT_EQ (WaveView::lowBandColour, juce::Colour (0xffe08bc8));
    EXPECT_EQ (WaveView::midBandColour, juce::Colour (0xff3d7ce0));
    EXPECT_EQ (WaveView::highBandColour, juce::Colour (0xff8be8f0));
    EXPECT_EQ (WaveView::laneLetterColour, juce::Colour (0xffa8a8a4));
    EXPECT_EQ (WaveView::scaleLabelColour, juce::Colour (0xff8a8a86));
    EXPECT_EQ (WaveView::timeTickColour, juce::Colour (0x801e1e1e));
}

//==============================================================================
TEST_F (WaveViewDrawing, AmplitudeMapsLinearlyOrOnTheDecibelScaleWithItsFloor)
{
    // The fraction is signed: 1 is the lane's upper edge, -1 the lower edge and 0 the centre line.
    // Values beyond full scale are held at the edges.
    struct Case { int scale; float value; float fraction; };
    // The decibel rows follow 1 + dB / 36 with the sign of the sample put back. -6 dB gives 30 /
    // 36 = 5 / 6, -18 dB gives 0.5 and -27 dB gives 0.25. At -36 dB and below the result is 0,
    // which also covers a sample of exactly 0, whose logarithm has no finite value.
    const Case cases[] = {
        { WaveView::linear, 0.0f, 0.0f },
        { WaveView::linear, 0.5f, 0.5f },
        { WaveView::linear, -0.25f, -0.25f },
        { WaveView::linear, 1.5f, 1.0f },
        { WaveView::linear, -2.0f, -1.0f },
        { WaveView::decibels, 1.0f, 1.0f },
        { WaveView::decibels, 2.0f, 1.0f },                      // above full scale: the lane edge
        { WaveView::decibels, fromDb (-6.0), 5.0f / 6.0f },
        { WaveView::decibels, -fromDb (-6.0), -5.0f / 6.0f },
        { WaveView::decibels, fromDb (-18.0), 0.5f },
        { WaveView::decibels, fromDb (-27.0), 0.25f },
        { WaveView::decibels, fromDb (-36.0), 0.0f },
        { WaveView::decibels, -fromDb (-50.0), 0.0f },
        { WaveView::decibels, 1.0e-7f, 0.0f },
        { WaveView::decibels, -1.0e-7f, 0.0f },
        { WaveView::decibels, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        useScale (c.scale);
        // The tolerance is for the decibel rows: their inputs pass through pow and a cast to
        // float, so -36 dB may come out a hair away from 0.
        EXPECT_NEAR (view.amplitudeFraction (c.value), c.fraction, 1.0e-6f) << c.scale << " " << c.value;
    }
}

// A level is drawn from centre - half × mapped maximum down to centre - half × mapped minimum.
// Silence, or anything under the decibel floor, would have no height that way and is widened to
// one pixel row, so that measured silence still shows.
TEST_F (WaveViewDrawing, ColumnRunsFromTheMappedMaximumToTheMappedMinimumAtLeastOnePixel)
{
    // Centre 100, half height 60: every mapped end below lands on a whole pixel row.
    constexpr float centre = 100.0f, half = 60.0f;
    struct Case
    {
        const char* name;
        int scale;
        float minValue, maxValue;
        // Both rows are inclusive. LIN half scale runs from y 100 - 60 × 0.5 = 70 to y 130, so the
        // last covered row is 129. For dB -6 over -18 the top is 100 - 60 × 5 / 6 = 50 and the
        // bottom 100 + 60 × 0.5 = 130.
        int firstRow, lastRow;
    };
    const Case cases[] = {
        { "LIN half scale", WaveView::linear, -0.5f, 0.5f, 70, 129 },
        { "LIN full scale", WaveView::linear, -1.0f, 1.0f, 40, 159 },
        { "LIN silence", WaveView::linear, 0.0f, 0.0f, 100, 100 },
        { "dB -6 over -18", WaveView::decibels, -fromDb (-18.0), fromDb (-6.0), 50, 129 },
        { "dB silence", WaveView::decibels, 0.0f, 0.0f, 100, 100 },
        { "dB tiny", WaveView::decibels, -1.0e-7f, 1.0e-7f, 100, 100 },
        { "dB below the floor", WaveView::decibels, -fromDb (-40.0), fromDb (-36.0), 100, 100 },
    };
    for (const auto& c : cases)
    {
        useScale (c.scale);
        // The x of 10.5 is the middle of pixel column 10, so a line one pixel wide covers that
        // column whole and leaves no half-covered neighbours.
        ImageProbe shot (drawn (30, 200, [&] (juce::Graphics& g)
                                { view.drawColumn (g, 10.5f, centre, half, c.minValue, c.maxValue, false, WaveView::levelColour); }),
                         currentTestName() + "-" + c.name);
        const auto expected = background.overlaidWith (WaveView::levelColour);
        // The height needs + 1 because lastRow is inclusive: rows 70 to 129 are 60 rows.
        EXPECT_EQ (shot.boundsOf (expected, 2), juce::Rectangle<int> (10, c.firstRow, 1, c.lastRow - c.firstRow + 1)) << c.name;
        // Compares all ink with the fully covered ink. A half-covered row or column at an edge
        // would count in the first rectangle but not in the second.
        EXPECT_EQ (shot.boundsOfAllBut (background, 2), shot.boundsOf (expected, 2)) << c.name;
    }
}

// The clip flags are kept per lane. Each of the first two columns clips in one lane only, so a
// flag applied to the whole column, or to the wrong lane, would turn a blue pixel red.
TEST_F (WaveViewDrawing, ClippedColumnIsRedInItsOwnLaneOnlyInBothScales)
{
    const juce::Rectangle<float> left { 20.0f, 10.0f, 60.0f, 40.0f }, right { 20.0f, 55.0f, 60.0f, 40.0f };
    view.columns.assign (3, {});
    auto& clippedLeft = view.columns[0];
    // The fields in order are the left minimum and maximum, the right minimum and maximum, the
    // left and right clip flags, whether the column is valid, and its colour. The painter goes by
    // the flags, so the test sets them by hand next to the values.
    clippedLeft = { -0.2f, WaveView::clipThreshold, -0.3f, 0.3f, true, false, true, WaveView::levelColour };
    auto& clippedRight = view.columns[1];
    clippedRight = { -0.3f, 0.3f, -1.0f, 0.2f, false, true, true, WaveView::levelColour };
    view.columns[2] = { -0.3f, 0.3f, -0.3f, 0.3f, false, false, true, WaveView::levelColour };

    const auto red = background.overlaidWith (WaveView::clippedColour);
    const auto blue = background.overlaidWith (WaveView::levelColour);
    for (const int scale : { WaveView::linear, WaveView::decibels })
    {
        useScale (scale);
        // The arguments after the lanes are the half heights, 20 for lanes 40 high, and the number
        // of columns. Column i is drawn in pixel column left.getX() + i, here 20, 21 and 22.
        ImageProbe shot (drawn (100, 100, [&] (juce::Graphics& g) { view.paintColumns (g, left, right, 20.0f, 20.0f, 3); }),
                         currentTestName() + (scale == WaveView::linear ? "-LIN" : "-dB"));
        shot.save();

        // Row 29 lies just above the left lane's centre at 30 and row 75 on the right lane's
        // centre. All the levels used here reach those rows in both scales, so only the colour can
        // make these checks fail.
        EXPECT_TRUE (shot.pixelIs (20, 29, red, 2)) << scale;    // column 0, left lane
        EXPECT_TRUE (shot.pixelIs (20, 75, blue, 2)) << scale;   // column 0, right lane
        EXPECT_TRUE (shot.pixelIs (21, 29, blue, 2)) << scale;   // column 1, left lane
        EXPECT_TRUE (shot.pixelIs (21, 75, red, 2)) << scale;    // column 1, right lane
        // The tolerance is wider here because on the linear scale the top lies at 30 - 20 × 0.999
        // = 10.02, which leaves row 10 covered only to about 98 %.
        EXPECT_EQ (shot.boundsOf (red, 12, { 20, 0, 1, 100 }).getY(), 10) << scale;   // 0.999 reaches the lane top
        EXPECT_EQ (shot.countOf (red, 2, { 22, 0, 1, 100 }), 0) << scale;
        EXPECT_GT (shot.countOf (blue, 2, { 22, 0, 1, 100 }), 0) << scale;
    }
}

TEST_F (WaveViewDrawing, PaintColumnsDrawsTheValidColumnsOfTheCountAboutEachLanesCentreAndTheLaneLetters)
{
    // Lanes as a plot 85 high lays them out: 40 high, a gap of 5, then 40.
    const auto lanes = WaveView::lanesOf ({ 40.0f, 10.0f, 80.0f, 85.0f });
    // These are assertions because all the pixel rows below are worked out from these rectangles,
    // with centres at y 30 and y 75 and half heights of 20.
    ASSERT_EQ (lanes.left, juce::Rectangle<float> (40.0f, 10.0f, 80.0f, 40.0f));
    ASSERT_EQ (lanes.right, juce::Rectangle<float> (40.0f, 55.0f, 80.0f, 40.0f));

    const auto spectralColour = WaveView::lowBandColour;
    // Eight columns are stored but only six are asked for, so that columns 6 and 7 would show up
    // if the painter used the size of the list instead of the count.
    view.columns.assign (8, {});
    // Even columns are blue and odd ones pink, so a column drawn one pixel off appears in the
    // wrong colour.
    for (size_t i = 0; i < view.columns.size(); ++i)
        view.columns[i] = { -0.5f, 0.5f, -0.25f, 0.25f, false, false, true, i % 2 == 0 ? WaveView::levelColour : spectralColour };
    view.columns[2].valid = false;   // holds values, but no data
    // All levels are 0 but the column is valid. Unlike column 2 it has been measured, so it must
    // leave a mark in each lane.
    view.columns[3] = { 0.0f, 0.0f, 0.0f, 0.0f, false, false, true, spectralColour };

    ImageProbe shot (drawn (160, 110, [&] (juce::Graphics& g) { view.paintColumns (g, lanes.left, lanes.right, 20.0f, 20.0f, 6); }));
    shot.save();

    const auto blue = background.overlaidWith (WaveView::levelColour);
    const auto pink = background.overlaidWith (spectralColour);
    // Column 0: left lane ±0.5 about centre 30 (rows 20..39), right lane ±0.25 about 75 (70..79).
    EXPECT_EQ (shot.boundsOf (blue, 2, { 40, 0, 1, 110 }), juce::Rectangle<int> (40, 20, 1, 60));
    // Counts the pixels as well as their bounds. The bounds join both lanes, rows 20 to 79, and
    // would not notice ink in the gap between them. 20 rows on the left and 10 on the right leave
    // no room for any.
    EXPECT_EQ (shot.countOf (blue, 2, { 40, 0, 1, 110 }), 20 + 10);
    EXPECT_EQ (shot.boundsOf (pink, 2, { 41, 0, 1, 110 }), juce::Rectangle<int> (41, 20, 1, 60));
    // Column 2 is not valid.
    EXPECT_EQ (shot.boundsOfAllBut (background, 0, { 42, 0, 1, 110 }), juce::Rectangle<int>());

    // From x 43 on the columns share their rows with the letters' boxes (rows 12..22 and
    // 57..67); below those rows column 3, silence, is one pixel at each lane's centre, and
    // columns 6 and 7 lie beyond the count.
    const juce::Rectangle<int> belowLetters[] = { { 0, 24, 160, 30 }, { 0, 69, 160, 41 } };
    // Summed over the two strips, one per lane, so the expected total of 2 means one pixel for
    // each lane.
    int silentPixels = 0;
    for (const auto& rows : belowLetters)
    {
        silentPixels += shot.countOf (pink, 2, rows.withX (43).withWidth (1));
        // The strip x 46 to 47 is where columns 6 and 7 would lie, since the lanes start at x 40.
        EXPECT_EQ (shot.boundsOfAllBut (background, 0, rows.withX (46).withWidth (2)), juce::Rectangle<int>());
    }
    EXPECT_EQ (silentPixels, 2);
    EXPECT_TRUE (shot.pixelIs (43, 30, pink, 2));
    EXPECT_TRUE (shot.pixelIs (43, 75, pink, 2));

}

// A column count of 0 leaves the letters as the only ink, so whatever differs from the fill
// belongs to them.
TEST_F (WaveViewDrawing, LaneLettersAreDrawnInTheirBoxesInTheLetterGrey)
{
    // Drawn four times the size, so that the strokes cover whole pixels in their own colour.
    constexpr int scale = 4;
    const juce::Rectangle<float> left { 10.0f, 10.0f, 60.0f, 30.0f }, right { 10.0f, 45.0f, 60.0f, 30.0f };
    ImageProbe shot (drawn (80 * scale, 80 * scale, [&] (juce::Graphics& g)
                            {
                                // The lanes are given in unscaled units and the transform enlarges
                                // them. The boxes below are therefore multiplied by the same
                                // factor before they are compared with pixels.
                                g.addTransform (juce::AffineTransform::scale ((float) scale));
                                view.paintColumns (g, left, right, 15.0f, 15.0f, 0);
                            }));
    shot.save();

    for (const auto& lane : { left, right })
    {
        // The letter's box starts 3 right of and 2 below the lane's corner and is 14 × 11. For the
        // left lane that is (13, 12, 14, 11), or (52, 48, 56, 44) in the enlarged image.
        const auto box = juce::Rectangle<float> (lane.getX() + 3.0f, lane.getY() + 2.0f, 14.0f, 11.0f).toNearestInt() * scale;
        // Searches the whole lane and one unscaled pixel around it, not just the box. Otherwise
        // ink outside the box would go unseen.
        const auto ink = shot.boundsOfAllBut (background, 8, (lane.toNearestInt() * scale).expanded (scale));
        EXPECT_FALSE (ink.isEmpty());
        EXPECT_TRUE (box.contains (ink)) << ink.toString() << " in " << box.toString();
        EXPECT_LT (ink.getX() - box.getX(), 2 * scale);   // centred-left
        EXPECT_GT (shot.countOf (WaveView::laneLetterColour, 2, box), 0);
    }
}

TEST_F (WaveViewDrawing, PaintColumnsNeverReadsPastTheList)
{
    // Two columns in the list against a count of 50 in the call below. The painter has to stop at
    // the shorter of the two, and the blue is then exactly two pixels wide.
    view.columns.assign (2, { -0.5f, 0.5f, -0.5f, 0.5f, false, false, true, WaveView::levelColour });
    ImageProbe shot (drawn (60, 60, [&] (juce::Graphics& g)
                            { view.paintColumns (g, { 0.0f, 0.0f, 60.0f, 25.0f }, { 0.0f, 30.0f, 60.0f, 25.0f }, 12.5f, 12.5f, 50); }));
    EXPECT_EQ (shot.boundsOf (background.overlaidWith (WaveView::levelColour), 2).getWidth(), 2);
}

//==============================================================================
namespace
{
    using Triple = WaveView::SpectralMix::Triple;

    /** The band colours as fractions, written out. */
    constexpr double bandRgb[3][3] = { { 224, 139, 200 }, { 61, 124, 224 }, { 139, 232, 240 } };

    /** The whole mix evaluated directly, step by step, for comparison. */
    juce::Colour directMix (const Triple& e, double frames, const Triple& reference)
    {
        // Silence and less than one frame are settled first. The steps below divide by the frame
        // count and would give near-silent noise the full colour of its strongest band.
        if (e[0] + e[1] + e[2] <= 1.0e-20 || frames < 1.0)
            return juce::Colour (0x593d7ce0);

        // The level is the mean energy per frame in dB less the band's reference. The floor of
        // 1e-30 keeps the logarithm finite for an empty band, which then sits at -300 dB before
        // the reference is taken off.
        double level[3], weight[3];
        for (int b = 0; b < 3; ++b)
            level[b] = 10.0 * std::log10 (std::max (e[(size_t) b] / frames, 1.0e-30)) - reference[(size_t) b];
        const double top = std::max ({ level[0], level[1], level[2] });
        // For finite levels the strongest band gets weight 1, so the sum is at least 1 and the
        // division below has a divisor other than 0.
        double sum = 0.0;
        for (int b = 0; b < 3; ++b)
            sum += weight[b] = std::max ((level[b] - top) / 24.0 + 1.0, 0.0);
        // Squaring the weights and scaling them back to a sum of 1 favours the stronger band: 0.3
        // and 0.7 become 0.09 / 0.58 and 0.49 / 0.58, about 0.16 and 0.84.
        double squares = 0.0;
        for (auto& w : weight)
        {
            w /= sum;
            squares += w * w;
        }
        if (squares > 0.0)
            for (auto& w : weight)
                w = w * w / squares;

        juce::uint8 rgb[3];
        for (int c = 0; c < 3; ++c)
        {
            double v = 0.0;
            for (int b = 0; b < 3; ++b)
                v += weight[b] * bandRgb[b][c] / 255.0;
            // Clamped before the conversion because the cast to a byte would wrap a value outside
            // the range. lround takes halves away from zero, so 127.5 becomes 128.
            v = std::min (std::max (v, 0.0), 1.0);
            rgb[c] = (juce::uint8) (v <= 0.0 ? 0 : v >= 1.0 ? 255 : (int) std::lround (255.0 * v));
        }
        return juce::Colour (rgb[0], rgb[1], rgb[2]);
    }

    // Takes a name because several steps are checked in one test. The message then tells which
    // step and which band differs.
    void expectTriple (const Triple& actual, const Triple& expected, const char* name)
    {
        for (size_t b = 0; b < 3; ++b)
            EXPECT_NEAR (actual[b], expected[b], 1.0e-12) << name << " band " << b;
    }
}

TEST (WaveViewSpectralMix, SilenceOrLessThanAFrameTakesTheFallbackColour)
{
    using Mix = WaveView::SpectralMix;
    const Triple reference { -10.0, -12.0, -20.0 };
    EXPECT_EQ (WaveView::spectralFallbackColour, juce::Colour (0x593d7ce0));
    EXPECT_EQ (Mix::colourOf ({ 0.0, 0.0, 0.0 }, 100.0, reference), WaveView::spectralFallbackColour);
    // The three energies add up to 1e-20, the limit itself, which still counts as silence. None of
    // them reaches the limit alone, so it is the sum that is tested.
    EXPECT_EQ (Mix::colourOf ({ 0.4e-20, 0.3e-20, 0.3e-20 }, 100.0, reference), WaveView::spectralFallbackColour);
    EXPECT_EQ (Mix::colourOf ({ 1.0, 1.0, 1.0 }, 0.5, reference), WaveView::spectralFallbackColour);
    EXPECT_EQ (Mix::colourOf ({ 1.0, 1.0, 1.0 }, 0.0, reference), WaveView::spectralFallbackColour);
    // Just above the limit the mix is computed. The two empty bands lie far more than 24 dB below
    // the low band, so the result is an opaque band colour and not the translucent fallback.
    EXPECT_NE (Mix::colourOf ({ 1.1e-20, 0.0, 0.0 }, 1.0, reference), WaveView::spectralFallbackColour);
}

TEST (WaveViewSpectralMix, EachStepMatchesItsDirectEvaluation)
{
    using Mix = WaveView::SpectralMix;

    // Levels: mean energy per frame in dB, less the reference; the mean floored at 1e-30.
    expectTriple (Mix::levelsDb ({ 2.0, 0.02, 1.0e-40 }, 4.0, { -3.0, -10.0, -20.0 }),
                  { 10.0 * std::log10 (0.5) + 3.0, 10.0 * std::log10 (0.005) + 10.0, -300.0 + 20.0 }, "levels");

    // Raw weights: 1 for the strongest, falling 1/24 per dB, nothing from 24 dB below.
    expectTriple (Mix::rawWeights ({ -6.0, 0.0, -30.0 }), { 0.75, 1.0, 0.0 }, "weights");
    // The strongest band is at 3 dB. -21 is exactly 24 dB below it and gets 0, and -9 is 12 dB
    // below and gets 1 - 12 / 24 = 0.5.
    expectTriple (Mix::rawWeights ({ 3.0, -21.0, -9.0 }), { 1.0, 0.0, 0.5 }, "weights at 24 dB");
    expectTriple (Mix::rawWeights ({ -2.0, -2.0, -2.0 }), { 1.0, 1.0, 1.0 }, "equal weights");

    expectTriple (Mix::normalised ({ 0.75, 1.0, 0.0 }), { 0.75 / 1.75, 1.0 / 1.75, 0.0 }, "normalised");

    expectTriple (Mix::sharpened ({ 0.3, 0.7, 0.0 }), { 0.09 / 0.58, 0.49 / 0.58, 0.0 }, "sharpened");
    // With all weights 0 the sum of squares is 0. The step hands the weights back unchanged rather
    // than dividing by it.
    expectTriple (Mix::sharpened ({ 0.0, 0.0, 0.0 }), { 0.0, 0.0, 0.0 }, "sharpening without a positive sum");
    // One NaN makes the sum of squares NaN, and a comparison of NaN with 0 is false. This takes
    // the same way out as a zero sum, so the other two weights keep their values instead of
    // turning into NaN too.
    const auto notANumber = Mix::sharpened ({ std::nan (""), 0.5, 0.5 });
    EXPECT_TRUE (std::isnan (notANumber[0]));
    EXPECT_EQ (notANumber[1], 0.5);   // the weights as given
    EXPECT_EQ (notANumber[2], 0.5);

    // The mix: the weighted band colours, opaque.
    EXPECT_EQ (Mix::mix ({ 1.0, 0.0, 0.0 }), juce::Colour (224, 139, 200));
    EXPECT_EQ (Mix::mix ({ 0.0, 1.0, 0.0 }), juce::Colour (61, 124, 224));
    EXPECT_EQ (Mix::mix ({ 0.0, 0.0, 1.0 }), juce::Colour (139, 232, 240));
    // The channel means are 141.33, 165 and 221.33, so the expected colour is (141, 165, 221).
    const auto equal = Mix::mix ({ 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0 });
    EXPECT_EQ (equal, juce::Colour ((juce::uint8) std::lround ((224 + 61 + 139) / 3.0), (juce::uint8) std::lround ((139 + 124 + 232) / 3.0),
                                    (juce::uint8) std::lround ((200 + 224 + 240) / 3.0)));
    EXPECT_EQ (equal.getAlpha(), 255);
}

TEST (WaveViewSpectralMix, ComponentsConvertToBytesWithTheirEnds)
{
    // The byte is 255 × fraction rounded to the nearest whole number: 0.999 gives 254.745 and so
    // 255. Fractions outside 0 to 1 are held at the ends, and NaN, which has no nearest byte,
    // gives 0.
    struct Case { double fraction; int byte; };
    const Case cases[] = {
        { -0.5, 0 }, { 0.0, 0 }, { 0.001, 0 }, { 0.002, 1 },   // 0.255 and 0.51
        { 0.5, 128 },                                          // 127.5 rounds away from zero
        { 100.0 / 255.0, 100 }, { 0.999, 255 }, { 1.0, 255 }, { 3.0, 255 }, { std::nan (""), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ ((int) WaveView::SpectralMix::componentByte (c.fraction), c.byte) << c.fraction;
}

TEST (WaveViewSpectralMix, WholeMixMatchesTheDirectEvaluation)
{
    // Three different references, so that a mix that swaps bands or uses one reference for all of
    // them gives another colour.
    const Triple reference { -9.5, -14.25, -27.0 };
    struct Case { const char* name; Triple energies; double frames; };
    // The energies are picked so that the bands take part to different degrees. In "low heavy" the
    // levels are about 7.5, 2.2 and -8.1 dB over the references, for raw weights of about 1, 0.78
    // and 0.35. In "single band" the two empty bands get no weight at all.
    const Case cases[] = {
        { "low heavy", { 40.0, 4.0, 0.02 }, 64.0 },
        { "mid heavy", { 0.3, 12.0, 0.5 }, 16.0 },
        { "high heavy", { 0.001, 0.01, 0.3 }, 32.0 },
        { "near balance", { 7.0, 2.5, 0.1 }, 100.0 },
        { "single band", { 0.0, 0.0, 5.0 }, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WaveView::SpectralMix::colourOf (c.energies, c.frames, reference), directMix (c.energies, c.frames, reference))
            << c.name;
}

TEST (WaveViewSpectralMix, BandsFarBelowTheStrongestShowItsColourAndEqualBandsMixEqually)
{
    using Mix = WaveView::SpectralMix;
    const Triple reference { -10.0, -20.0, -30.0 };
    const double frames = 50.0;
    /** Energies whose levels relative to the reference are `levels`. */
    const auto energiesAt = [&] (Triple levels)
    {
        // The inverse of the level step: energy = frames × 10^((level + reference) / 10). The
        // cases below can thus be written as levels, free of the references and the frame count.
        Triple e {};
        for (size_t b = 0; b < 3; ++b)
            e[b] = frames * std::pow (10.0, (levels[b] + reference[b]) / 10.0);
        return e;
    };

    // The low band is 24 dB below the mid band, the distance at which a weight reaches 0, so the
    // pure mid colour is left.
    EXPECT_EQ (Mix::colourOf (energiesAt ({ -24.0, 0.0, -30.0 }), frames, reference), juce::Colour (61, 124, 224));
    EXPECT_EQ (Mix::colourOf (energiesAt ({ 6.0, -18.5, -40.0 }), frames, reference), juce::Colour (224, 139, 200));
    EXPECT_EQ (Mix::colourOf (energiesAt ({ -3.0, -3.0, -3.0 }), frames, reference), juce::Colour (141, 165, 221));
}

//==============================================================================
TEST_F (WaveViewDrawing, AmplitudeLabelsSitInTheUpperHalfOfEachLaneInTruncatedBoxes)
{
    // A plot 91 high at y 100.6: lanes 43 high at 100.6 and 148.6 (centres 122.1 and 170.1,
    // halves 21.5); the scale column spans x 6.7 .. 31.6, so boxes are 24 wide from x 6.
    const juce::Rectangle<float> scaleArea { 6.7f, 100.6f, 24.9f, 103.0f };
    const juce::Rectangle<float> plot { 34.0f, 100.6f, 400.0f, 91.0f };
    // Only the top differs between labels, since they share the x, width and height of their
    // boxes.
    struct Expected { const char* text; int top; };
    struct Case { int scale; Expected labels[2][3]; };
    // A box is 10 high and centred on its value, then kept in the lane, then truncated. For 0.5
    // the top is 122.1 - 10.75 - 5 = 106.35, so 106. For 1.0 it would be 95.6, above the lane, and
    // is moved to the lane's top 100.6, so 100.
    const Case cases[] = {
        // LIN: 1.0 at the top (kept in the lane), 0.5 at centre − half / 2, 0 at the centre.
        { WaveView::linear, { { { "1.0", 100 }, { "0.5", 106 }, { "0", 117 } }, { { "1.0", 148 }, { "0.5", 154 }, { "0", 165 } } } },
        // dB: 0 at the top, -6 at centre − half × 5/6 (kept in the lane), -18 at centre − half / 2.
        { WaveView::decibels, { { { "0", 100 }, { "-6", 100 }, { "-18", 106 } }, { { "0", 148 }, { "-6", 148 }, { "-18", 154 } } } },
    };
    for (const auto& c : cases)
    {
        useScale (c.scale);
        for (int lane = 0; lane < 2; ++lane)
            for (int index = 0; index < WaveView::scaleLabelsPerLane; ++index)
            {
                const auto label = view.amplitudeLabel (scaleArea, plot, lane, index);
                const auto& expected = c.labels[lane][index];
                EXPECT_EQ (label.text, expected.text) << c.scale << " " << lane << " " << index;
                EXPECT_EQ (label.box, juce::Rectangle<int> (6, expected.top, 24, 10)) << c.scale << " " << lane << " " << index;
            }
    }
}

TEST_F (WaveViewDrawing, AmplitudeScaleDrawsEachLabelInItsBoxRightAligned)
{
    // The plot is 125 high, which makes two lanes of 60 with a gap of 5, enough for the three
    // labels of a lane to be told apart on the linear scale.
    const juce::Rectangle<float> scaleArea { 6.0f, 20.0f, 24.0f, 125.0f };
    const juce::Rectangle<float> plot { 33.0f, 20.0f, 200.0f, 125.0f };
    for (const int scale : { WaveView::linear, WaveView::decibels })
    {
        useScale (scale);
        ImageProbe shot (drawn (240, 160, [&] (juce::Graphics& g) { view.drawAmplitudeScale (g, scaleArea, plot); }),
                         currentTestName() + (scale == WaveView::linear ? "-LIN" : "-dB"));
        shot.save();

        juce::RectangleList<int> boxes;
        for (int lane = 0; lane < 2; ++lane)
            for (int index = 0; index < WaveView::scaleLabelsPerLane; ++index)
            {
                // Asks the same layout call that the test above pins down with numbers, so this
                // test only has to show that the drawing keeps to it.
                const auto box = view.amplitudeLabel (scaleArea, plot, lane, index).box;
                boxes.add (box);
                const auto ink = shot.boundsOfAllBut (background, 8, box);
                EXPECT_FALSE (ink.isEmpty()) << scale << " " << lane << " " << index;
                EXPECT_GE (ink.getRight(), box.getRight() - 2) << "right-aligned " << scale << " " << lane << " " << index;
            }

        // Nothing outside the boxes, and the lower half of each lane is bare.
        const auto all = shot.boundsOfAllBut (background, 8);
        EXPECT_TRUE (boxes.getBounds().contains (all)) << all.toString();
        const auto lanes = WaveView::lanesOf (plot);
        // The search starts 6 below the centre because the linear scale's "0" is centred there and
        // its box reaches 5 rows into the lower half.
        for (const auto& lane : { lanes.left, lanes.right })
            EXPECT_TRUE (shot.boundsOfAllBut (background, 8, { 0, (int) lane.getCentreY() + 6, 240, (int) lane.getHeight() / 2 - 6 }).isEmpty());
        EXPECT_GT (shot.countOf (WaveView::scaleLabelColour, 40), 0);
    }
}

//==============================================================================
TEST (WaveViewTimeAxis, StepGivesNoMoreIntervalsThanTheWidthAllows)
{
    // The cases agree with one interval per 110 px, kept between 3 and 10, and the smallest step
    // that fits. 440 px allow 4 intervals, and 60 s in steps of 15 s makes exactly 4. For 5401 s
    // on 330 px, steps of 1800 s would make slightly more than 3, so the hour is taken.
    struct Case { float width; double span; double step; };
    const Case cases[] = {
        { 1100.0f, 10.0, 1.0 },      // 10 intervals
        { 1100.0f, 11.0, 2.0 },
        { 5000.0f, 100.0, 10.0 },    // at most 10, however wide
        { 330.0f, 10.0, 5.0 },       // 3 intervals
        { 100.0f, 10.0, 5.0 },       // at least 3, however narrow
        { 100.0f, 100.0, 60.0 },
        { 440.0f, 60.0, 15.0 },      // exactly the budget of 4
        { 550.0f, 25.0, 5.0 },
        { 770.0f, 3600.0, 600.0 },
        { 330.0f, 2700.0, 900.0 },
        { 330.0f, 5400.0, 1800.0 },
        { 330.0f, 5401.0, 3600.0 },
        { 330.0f, 36000.0, 3600.0 }, // ten intervals, beyond the budget
    };
    for (const auto& c : cases)
        EXPECT_EQ (WaveView::timeAxisStep (c.width, c.span), c.step) << c.width << " " << c.span;
}

TEST (WaveViewTimeAxis, TicksStartAtTheFirstWholeStepAndKeepTheirLabelsInsideTheArea)
{
    // 110 s over 1100 px from x 10.5: 15 s steps, one tick per 150 px.
    const juce::Rectangle<float> area { 10.5f, 200.0f, 1100.0f, 12.0f };
    // 110 s in steps of 10 s would be 11 intervals, one too many, so the step is 15 s. The last
    // whole step inside the span is 105 s, which makes 8 ticks counting the one at 0.
    ASSERT_EQ (WaveView::timeAxisTickCount (area, 0.0, 110.0, true), 8);
    for (int i = 0; i < 8; ++i)
    {
        const auto tick = WaveView::timeAxisTick (area, 0.0, 110.0, i);
        EXPECT_EQ (tick.seconds, 15.0 * i);
        EXPECT_FLOAT_EQ (tick.x, 10.5f + 150.0f * (float) i);
        // A label is 52 wide and centred on its tick, hence the 26. The first one would start at
        // -15.5 and is moved to the area's left edge 10.5, which truncates to 10.
        const int expectedLeft = i == 0 ? 10 : (int) (tick.x - 26.0f);
        EXPECT_EQ (tick.labelBox, juce::Rectangle<int> (expectedLeft, 202, 52, 10)) << i;
    }

    // From 9.5 s: the first tick at 10 s, its label moved inside the left edge; a label at
    // the right edge is moved inside too.
    const juce::Rectangle<float> narrow { 0.0f, 0.0f, 330.0f, 12.0f };
    // The ticks lie at 10, 20 and 30 s: whole multiples of the step, not steps counted from the
    // start of the window. At 11 px per second the first is (10 - 9.5) × 11 = 5.5 px in.
    ASSERT_EQ (WaveView::timeAxisTickCount (narrow, 9.5, 39.5, true), 3);
    const auto first = WaveView::timeAxisTick (narrow, 9.5, 39.5, 0);
    EXPECT_EQ (first.seconds, 10.0);
    EXPECT_FLOAT_EQ (first.x, 5.5f);
    EXPECT_EQ (first.labelBox.getX(), 0);
    const auto last = WaveView::timeAxisTick (narrow, 9.5, 39.5, 2);
    EXPECT_EQ (last.seconds, 30.0);
    EXPECT_EQ (last.labelBox.getX(), (int) (last.x - 26.0f));
    // The tick lies at x 330, the right edge. Its label would end at 356 and is moved left to 330
    // - 52 = 278.
    const auto end = WaveView::timeAxisTick ({ 0.0f, 0.0f, 330.0f, 12.0f }, 0.0, 30.0, 3);
    EXPECT_EQ (end.seconds, 30.0);
    EXPECT_EQ (end.labelBox.getX(), 330 - 52);
}

TEST (WaveViewTimeAxis, WithoutToRightEdgeATickNearTheRightEdgeIsDropped)
{
    // 0..60 s over 600 px: 15 s steps at x 0, 150, 300, 450 and 600.
    const juce::Rectangle<float> area { 0.0f, 0.0f, 600.0f, 12.0f };
    // The last argument says whether ticks may run up to the right edge. With false, the 60 s tick
    // at x 600 has no distance to the edge and is left out.
    EXPECT_EQ (WaveView::timeAxisTickCount (area, 0.0, 60.0, true), 5);
    EXPECT_EQ (WaveView::timeAxisTickCount (area, 0.0, 60.0, false), 4);

    // A tick exactly 6 px from the edge stays; one nearer goes.
    const juce::Rectangle<float> wider { 0.0f, 0.0f, 606.0f, 12.0f };   // 60 s at x 600, 6 px from the edge
    EXPECT_EQ (WaveView::timeAxisTickCount (wider, 0.0, 60.6, false), 5);
    // Half a pixel per second more moves the 60 s tick to 60 × 606 / 60.5, about x 601, only 5 px
    // from the edge, so it goes.
    EXPECT_EQ (WaveView::timeAxisTickCount (wider, 0.0, 60.5, false), 4);

    // Ten hours on a narrow axis: hour steps, eleven ticks, the last at the edge dropped.
    EXPECT_EQ (WaveView::timeAxisTickCount ({ 0.0f, 0.0f, 330.0f, 12.0f }, 0.0, 36000.0, true), 11);
    // Only the last tick is subject to the rule, so 11 ticks become 10 even though their labels
    // are crowded.
    EXPECT_EQ (WaveView::timeAxisTickCount ({ 0.0f, 0.0f, 330.0f, 12.0f }, 0.0, 36000.0, false), 10);

    // A span that is not finite has no ticks.
    EXPECT_EQ (WaveView::timeAxisTickCount (area, 0.0, std::numeric_limits<double>::infinity(), true), 0);
    // A NaN start makes the span NaN as well. A count of 0 means that callers looping over the
    // ticks do nothing.
    EXPECT_EQ (WaveView::timeAxisTickCount (area, std::nan (""), 10.0, true), 0);
}

TEST_F (WaveViewDrawing, TimeAxisDrawsTicksAndLabelsWhereItsLayoutPutsThem)
{
    // 0..60 s over 600 px from x 10.5: ticks cover whole pixel columns 10, 160, 310 and 460;
    // the one at 610 is within 6 px of the right edge and is dropped.
    const juce::Rectangle<float> area { 10.5f, 20.0f, 600.0f, 12.0f };
    // The label positions depend on this false as well. The tick count further down has to be
    // asked with the same value, or its loop would look for a label that was not drawn.
    ImageProbe shot (drawn (640, 40, [&] (juce::Graphics& g) { view.drawTimeAxis (g, area, 0.0, 60.0, false); }));
    shot.save();

    const auto tick = background.overlaidWith (WaveView::timeTickColour);
    for (const int x : { 10, 160, 310, 460 })
        for (const int y : { 20, 21 })
            EXPECT_TRUE (shot.pixelIs (x, y, tick, 1)) << x << " " << y;
    // Ticks are one pixel wide and two high, so four of them make eight pixels. Counting the full
    // width of both rows also shows that there is no fifth tick.
    EXPECT_EQ (shot.countOf (tick, 1, { 0, 20, 640, 2 }), 4 * 2);

    juce::RectangleList<int> boxes;
    for (int i = 0; i < WaveView::timeAxisTickCount (area, 0.0, 60.0, false); ++i)
    {
        const auto box = WaveView::timeAxisTick (area, 0.0, 60.0, i).labelBox;
        boxes.add (box);
        EXPECT_FALSE (shot.boundsOfAllBut (background, 8, box).isEmpty()) << i;
    }
    EXPECT_TRUE (boxes.getBounds().contains (shot.boundsOfAllBut (background, 8, { 0, 22, 640, 18 })));
    // The dropped tick would be at x 610 with its label around it. The last label drawn belongs to
    // x 460 and ends near 486, so this region is bare unless something was drawn for the dropped
    // one.
    EXPECT_TRUE (shot.boundsOfAllBut (background, 8, { 560, 0, 80, 40 }).isEmpty());   // nothing for the dropped tick
    EXPECT_GT (shot.countOf (WaveView::scaleLabelColour, 40), 0);
}

//==============================================================================
TEST (WaveViewFormatDuration, FourRangesWithTheirRoundings)
{
    // Below 10 s the text has one decimal, from 10 s it has whole seconds, from a minute m:ss and
    // from an hour h:mm:ss.
    struct Case { double seconds; const char* text; };
    // The range is chosen before rounding, so 9.99 reads "10.0s" and 59.5 reads "60s". Whole
    // seconds round halves to the even number: 12.5 gives 12 and 13.5 gives 14. From a minute on
    // the seconds are cut off, so 187.9 reads "3:07" and 3599.999 does not become an hour.
    const Case cases[] = {
        { 0.0, "0.0s" }, { 7.5, "7.5s" }, { 9.94, "9.9s" }, { 9.99, "10.0s" },
        { 10.0, "10s" }, { 12.5, "12s" }, { 13.5, "14s" }, { 42.4, "42s" }, { 58.5, "58s" }, { 59.5, "60s" }, { 59.99, "60s" },
        { 60.0, "1:00" }, { 187.9, "3:07" }, { 3599.999, "59:59" },
        { 3600.0, "1:00:00" }, { 3723.5, "1:02:03" }, { 36000.0, "10:00:00" }, { 360000.0, "100:00:00" },
        { std::nan (""), "0.0s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (WaveView::formatDuration (c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace WaveViewDrawingTests
