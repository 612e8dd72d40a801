/*
 * Covers the text formatting and drawing of readouts, and the bar chart with its marker. Drawing
 * tests share one path: `render` runs a callback on a prepared image, a probe wraps the result,
 * and pixels are then checked singly or as the bounds of matching ink. Text parts are told apart
 * by colour, with values in green and captions and units in grey, so the value colour passed in
 * has to stay clearly green for the ink predicates to work. Chart tests use blue bars against a
 * warm marker for the same reason, and choose sizes that put edges on known pixels.
 */
#include "gui/kit/Meters.h"
#include "gui/kit/Readout.h"
#include "gui/kit/Theme.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace ReadoutAndMetersTests
{
namespace
{

namespace
{
using quillfen::test::ImageProbe;

const juce::Colour black { 0xff000000 };
const juce::Colour valueGreen { 0xff00ff00 };

/** Paints `draw` into a width × height image first filled with `background`. */
juce::Image render (int width, int height, juce::Colour background, const std::function<void (juce::Graphics&)>& draw)
{
    // The image starts out cleared, which matters when the background is transparent: the fill
    // then adds nothing, and a pixel's alpha afterwards is the opacity of what was drawn.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g);
    return image;
}

/** The smallest rectangle of pixels in `area` for which `keep` holds; empty when none. */
juce::Rectangle<int> boundsWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& keep)
{
    // The result is in image coordinates, not relative to `area`, and its right and bottom edges
    // are exclusive: ink in columns 4 to 9 gives a right edge of 10. Assertions on getRight() and
    // getBottom() rely on this.
    juce::Rectangle<int> found;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (keep (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel { x, y, 1, 1 };
                found = any ? found.getUnion (pixel) : pixel;
                any = true;
            }
    return found;
}

/** Green value text over black: green clearly above red. */
bool isValueInk (juce::Colour c) { return c.getGreen() > 40 && c.getGreen() > c.getRed() + 30; }
/** Grey caption text over black: visibly lit, red and green alike. */
bool isCaptionInk (juce::Colour c) { return c.getRed() > 40 && std::abs ((int) c.getRed() - (int) c.getGreen()) < 12; }

//==============================================================================
struct ValueTextCase
{
    float reading;
    // Null means that the reading counts as no value, so this one field sets the expectation for
    // both the dash and `hasValue`.
    const char* text;
};

TEST (Readout, ValueTextShowsOneDecimalOrTheDashForNoValue)
{
    const auto dash = juce::String::fromUTF8 ("\xe2\x80\x93");
    // The limit is exclusive: -139.9 is still a value, while -140.0 is not. A reading that rounds
    // to zero loses its minus sign, so -0.04 gives "0.0", whereas -0.05 rounds away from zero to
    // "-0.1". NaN and both infinities show the dash.
    const ValueTextCase cases[] {
        { -23.4f, "-23.4" },
        { 0.0f, "0.0" },
        { -0.04f, "0.0" },
        { -0.0f, "0.0" },
        { -0.05f, "-0.1" },
        { 3.26f, "3.3" },
        { -139.9f, "-139.9" },
        { -140.0f, nullptr },
        { -144.0f, nullptr },
        { -1000.0f, nullptr },
        { std::numeric_limits<float>::quiet_NaN(), nullptr },
        { std::numeric_limits<float>::infinity(), nullptr },
        { -std::numeric_limits<float>::infinity(), nullptr },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Readout::valueText (c.reading), c.text != nullptr ? juce::String (c.text) : dash) << c.reading;
        EXPECT_EQ (Readout::hasValue (c.reading), c.text != nullptr) << c.reading;
    }
}

TEST (Readout, DrawPlacesTheUnitAfterTheFullValueTextEvenPastTheRectangle)
{
    const juce::Rectangle<float> r { 10.0f, 5.0f, 20.0f, 40.0f };
    const juce::String value ("-23.4");
    const float valueWidth = Theme::numeric (26.0f).getStringWidthFloat (value);
    // Precondition of the test: the value has to be wider than the 20-pixel rectangle, or running
    // past its edge would prove nothing.
    ASSERT_GT (valueWidth, r.getWidth());

    ImageProbe shot (render (200, 60, black, [&] (juce::Graphics& g)
                             { Readout::draw (g, r, "INTEGRATED", value, "LUFS", Readout::Weight::primary, valueGreen); }));
    shot.save();

    // Caption and unit are both grey, so the search must start below the caption, at 5 + 12 = 17.
    // Grey ink found from there on belongs to the unit.
    const juce::Rectangle<int> valueRows { 0, 17, 200, 43 };  // below the 12-px caption row
    const auto valueInk = boundsWhere (shot.image, valueRows, isValueInk);
    const auto unitInk = boundsWhere (shot.image, valueRows, isCaptionInk);

    ASSERT_FALSE (valueInk.isEmpty());
    ASSERT_FALSE (unitInk.isEmpty());
    // The value is not shortened: its ink runs well past the rectangle.
    EXPECT_GT (valueInk.getRight(), (int) r.getRight() + 20);
    // Glyph ink may end before the measured text width does, hence the 8 pixels of slack. A value
    // cut off at the rectangle would end near x = 30 and fail.
    EXPECT_GE ((float) valueInk.getRight(), r.getX() + valueWidth - 8.0f);
    // The unit starts 3 px after the full value width.
    EXPECT_GE ((float) unitInk.getX(), r.getX() + valueWidth + 3.0f - 1.0f);
    // The expected start is 10 + the value's width + 3. One pixel less allows for antialiasing,
    // and up to four more for the blank space in front of the first letter.
    EXPECT_LE ((float) unitInk.getX(), r.getX() + valueWidth + 3.0f + 4.0f);
}

TEST (Readout, DrawWithoutUnitPutsTheCaptionAboveTheValue)
{
    const juce::Rectangle<float> r { 4.0f, 2.0f, 150.0f, 34.0f };
    ImageProbe shot (render (160, 40, black, [&] (juce::Graphics& g)
                             { Readout::draw (g, r, "MOMENTARY", "-18.0", {}, Readout::Weight::secondary, valueGreen); }));
    shot.save();

    // The whole image can be searched for both inks here, because without a unit the caption is
    // the only grey text.
    const auto captionInk = boundsWhere (shot.image, shot.image.getBounds(), isCaptionInk);
    const auto valueInk = boundsWhere (shot.image, shot.image.getBounds(), isValueInk);
    ASSERT_FALSE (captionInk.isEmpty());
    ASSERT_FALSE (valueInk.isEmpty());
    // Caption row: 8 + 3 px high; the value fills the rest below it, both from the left.
    EXPECT_LE (captionInk.getBottom(), 2 + 11 + 1);
    // The rectangle starts at y = 2 and the caption row is 11 pixels high, so value ink may begin
    // at row 13 at the earliest. The caption's bottom gets one extra pixel for antialiasing.
    EXPECT_GE (valueInk.getY(), 2 + 11);
    EXPECT_LE (captionInk.getX(), 6);
    EXPECT_LE (valueInk.getX(), 7);
}

TEST (Readout, RowWithAValueWiderThanTheRectangleGivesTheCaptionNoRoom)
{
    const juce::Rectangle<float> r { 10.0f, 4.0f, 40.0f, 14.0f };
    const juce::String value ("-123456.7 LU");
    // Includes the 2 pixels added to the value's width. Their sum must exceed the rectangle's 40
    // pixels, so that nothing remains for the caption.
    ASSERT_GT (Theme::numeric (11.0f).getStringWidthFloat (value) + 2.0f, r.getWidth());

    ImageProbe shot (render (120, 22, black, [&] (juce::Graphics& g)
                             { Readout::row (g, r, "LRA", value, valueGreen, 11.0f); }));
    shot.save();

    const auto valueInk = boundsWhere (shot.image, shot.image.getBounds(), isValueInk);
    ASSERT_FALSE (valueInk.isEmpty());
    // The caption has to vanish completely; even a few grey pixels squeezed in on the left would
    // fail.
    EXPECT_TRUE (boundsWhere (shot.image, shot.image.getBounds(), isCaptionInk).isEmpty());
    // The value takes the whole width, shortened to fit inside it.
    EXPECT_LE (valueInk.getX(), (int) r.getX() + 4);
    // The rectangle spans x 10 to 50. Ink must reach at least 44, so the shortened value still
    // uses nearly the full width, and may pass 50 by one antialiased pixel at most.
    EXPECT_GE (valueInk.getRight(), (int) r.getRight() - 6);
    EXPECT_LE (valueInk.getRight(), (int) r.getRight() + 1);
}

TEST (Readout, RowPutsTheCaptionLeftAndTheValueRight)
{
    const juce::Rectangle<float> r { 10.0f, 4.0f, 150.0f, 14.0f };
    ImageProbe shot (render (170, 22, black, [&] (juce::Graphics& g)
                             { Readout::row (g, r, "LRA", "6.2 LU", valueGreen, 11.0f); }));
    shot.save();

    const auto captionInk = boundsWhere (shot.image, shot.image.getBounds(), isCaptionInk);
    const auto valueInk = boundsWhere (shot.image, shot.image.getBounds(), isValueInk);
    ASSERT_FALSE (captionInk.isEmpty());
    ASSERT_FALSE (valueInk.isEmpty());
    EXPECT_LE (captionInk.getX(), 12);
    EXPECT_GE (valueInk.getRight(), (int) r.getRight() - 3);
    EXPECT_LE (valueInk.getRight(), (int) r.getRight() + 1);
    // Caption and value must not overlap when there is room for both.
    EXPECT_LT (captionInk.getRight(), valueInk.getX());
}

//==============================================================================
const juce::Colour barBlue { 0xff3d7ce0 };

struct EmptyCase
{
    const char* name;
    bool nullBins;
    int count;
    int maxCount;
};

// Each of the four conditions suffices by itself to replace the chart with the text. Running them
// with filled and with all-zero bins shows that the decision rests on the pointer, the count and
// the maximum, not on the bins' contents.
TEST (MetersDistribution, WithoutDataOnlyTheEmptyTextIsDrawn)
{
    const std::vector<int> bins (60, 5);
    const std::vector<int> zeros (60, 0);
    const EmptyCase cases[] {
        { "null bins", true, 60, 10 },
        { "count 0", false, 0, 10 },
        { "negative count", false, -1, 10 },
        { "maxCount 0", false, 60, 0 },
    };

    const juce::Rectangle<float> r { 10.5f, 10.5f, 200.0f, 60.0f };
    for (const auto& c : cases)
    {
        for (const auto* data : { &bins, &zeros })
        {
            // The marker value 0.5 lies inside the axis 0 to 1, so a marker would be visible if it
            // were still drawn in the empty state.
            ImageProbe shot (render (220, 80, black, [&] (juce::Graphics& g)
                                     { Meters::distribution (g, r, c.nullBins ? nullptr : data->data(), c.count, c.maxCount, barBlue, 0.5f, 0.0f, 1.0f); }),
                             juce::String ("MetersDistribution.Empty-") + c.name);

            // Grey text in the middle, no bar and no marker anywhere.
            const auto ink = shot.boundsOfAllBut (black, 0);
            ASSERT_FALSE (ink.isEmpty()) << c.name;
            EXPECT_NEAR (ink.getCentreX(), r.getCentreX(), 3.0) << c.name;
            EXPECT_NEAR (ink.getCentreY(), r.getCentreY(), 3.0) << c.name;
            EXPECT_LT (ink.getWidth(), 180) << c.name;
            // Looks for leftovers by hue: surplus blue would be a bar, and surplus red, checked
            // next, a marker. The grey text triggers neither.
            EXPECT_TRUE (boundsWhere (shot.image, shot.image.getBounds(), [] (juce::Colour p) { return p.getBlue() > p.getRed() + 20; }).isEmpty()) << c.name;
            EXPECT_TRUE (boundsWhere (shot.image, shot.image.getBounds(), [] (juce::Colour p) { return p.getRed() > p.getBlue() + 20; }).isEmpty()) << c.name;
            EXPECT_GT (shot.countOf (Meters::emptyTextColour, 30), 0) << c.name;
        }
    }
}

TEST (MetersDistribution, BarsScaleToMaxCountWithOpacityRisingWithHeight)
{
    const int bins[] { 4, 2, 0 };
    // Three bins across 60 pixels give a pitch of 20. The NaN marker suppresses the line, so the
    // alpha values read below belong to the bars alone.
    ImageProbe shot (render (60, 100, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
                             { Meters::distribution (g, { 0.0f, 0.0f, 60.0f, 100.0f }, bins, 3, 4, barBlue, std::nanf (""), 0.0f, 1.0f); }));
    shot.save();

    // The tallest bin: full height at opacity 0.85; half the count: half the height at
    // 0.3 + 0.55 × 0.5; an empty bin: nothing.
    const auto tallest = barBlue.withAlpha ((juce::uint8) std::lround (0.85 * 255));
    // 0.3 + 0.55 × 0.5 = 0.575, and 0.575 × 255 rounds to 147; the tallest bar's 0.85 rounds to
    // 217.
    const auto half = barBlue.withAlpha ((juce::uint8) std::lround ((0.3 + 0.55 * 0.5) * 255));
    EXPECT_TRUE (shot.pixelIs (5, 0, tallest, 1));
    EXPECT_TRUE (shot.pixelIs (5, 99, tallest, 1));
    EXPECT_TRUE (shot.pixelIs (25, 50, half, 1));
    EXPECT_TRUE (shot.pixelIs (25, 99, half, 1));
    // Half of 100 pixels puts the bar's top edge exactly at row 50, so row 49 must still be
    // untouched.
    EXPECT_EQ (shot.image.getPixelAt (25, 49).getAlpha(), 0);
    EXPECT_EQ (shot.countOf (juce::Colours::transparentBlack, 0, { 40, 0, 20, 100 }), 2000);
    // Bars are half a pixel narrower than their 20-px pitch.
    EXPECT_NEAR (shot.image.getPixelAt (19, 50).getAlpha(), tallest.getAlpha() / 2, 2);
}

// Taking the usual half-pixel gap from a pitch of 0.25 would leave a negative width, so narrow
// bins depend on the one-pixel minimum to stay visible.
TEST (MetersDistribution, MoreBinsThanPixelsKeepsEveryBarAtLeastOnePixelWide)
{
    // 200 bins in 50 px: a pitch of a quarter pixel. Every 20th bin is full.
    std::vector<int> bins (200, 0);
    // Full bins 20 apart lie 5 pixels apart, so a one-pixel bar never reaches into the columns
    // measured for its neighbour.
    for (size_t i = 0; i < bins.size(); i += 20)
        bins[i] = 10;

    ImageProbe shot (render (60, 20, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
                             { Meters::distribution (g, { 5.0f, 0.0f, 50.0f, 20.0f }, bins.data(), 200, 10, barBlue, std::nanf (""), 0.0f, 1.0f); }));
    shot.save();

    const int fullAlpha = juce::roundToInt (0.85 * 255);
    for (size_t i = 0; i < bins.size(); i += 20)
    {
        // The bar starts at x = 5 + i/4 and is one pixel wide, spread over at most two pixels.
        const float left = 5.0f + (float) i / 4.0f;
        const int column = (int) std::floor (left);
        int coverage = 0;
        // Adding up two columns gives the bar's total coverage however it is split between them.
        // Bin 20, for example, starts at 5 + 20 / 4 = 10, so column 10 should hold the full 217
        // and column 11 nothing.
        for (int x = column; x <= column + 1; ++x)
            coverage += shot.image.getPixelAt (x, 10).getAlpha();
        EXPECT_NEAR (coverage, fullAlpha, 3) << "bin " << i;
    }
}

struct MarkerCase
{
    const char* name;
    float marker;
};

TEST (MetersDistribution, AMarkerOutsideTheAxisOrNotFiniteDrawsNoLine)
{
    // Empty bins with a maximum of 1 draw neither bars nor the empty text, so any ink at all would
    // have to be the marker.
    const int bins[] { 0, 0, 0, 0 };
    // The last two values miss the axis of -30 to -10 by 0.1, which is half a pixel at 100 pixels
    // for 20 units. A line drawn there would still fall inside the image and be noticed.
    const MarkerCase cases[] {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "infinity", std::numeric_limits<float>::infinity() },
        { "below low", -30.1f },
        { "above high", -9.9f },
    };

    for (const auto& c : cases)
    {
        ImageProbe shot (render (120, 40, black, [&] (juce::Graphics& g)
                                 { Meters::distribution (g, { 10.5f, 5.0f, 100.0f, 30.0f }, bins, 4, 1, barBlue, c.marker, -30.0f, -10.0f); }),
                         juce::String ("MetersDistribution.Marker-") + c.name);
        EXPECT_TRUE (shot.boundsOfAllBut (black, 0).isEmpty()) << c.name;
    }
}

TEST (MetersDistribution, AMarkerAtLowIsAWarmLineAtTheLeftEdgeWhateverTheBarColour)
{
    // The first bin equals the maximum of 3, so its bar stands at full height behind the marker.
    // That makes the expected blend the same at the top, middle and bottom rows.
    const int bins[] { 3, 1, 2, 0 };
    const juce::Rectangle<float> r { 10.5f, 5.0f, 100.0f, 30.0f };

    for (const auto colour : { barBlue, juce::Colour (0xff20c040) })
    {
        ImageProbe shot (render (120, 40, black, [&] (juce::Graphics& g)
                                 { Meters::distribution (g, r, bins, 4, 3, colour, -30.0f, -30.0f, -10.0f); }),
                         "MetersDistribution.MarkerAtLow-" + colour.toDisplayString (false));
        shot.save();

        // The 1-px line centred on r.x = 10.5 covers pixel column 10 from top to bottom, over
        // the first (full-height) bar, which covers half of that column.
        const auto under = black.overlaidWith (colour.withAlpha (0.85f));
        // The bar begins at x = 10.5 and covers half of column 10, so its opacity there is 0.85 ×
        // 0.5 = 0.425. The marker goes on top, which is why it is blended last.
        const auto marked = black.overlaidWith (colour.withAlpha (0.85f * 0.5f)).overlaidWith (Meters::markerColour);
        EXPECT_TRUE (shot.pixelIs (10, 5, marked, 3));
        EXPECT_TRUE (shot.pixelIs (10, 20, marked, 3));
        EXPECT_TRUE (shot.pixelIs (10, 34, marked, 3));
        EXPECT_TRUE (shot.pixelIs (11, 20, under, 2));
        // Row 4 is just above the rectangle's top at 5, so the line must not extend beyond the
        // chart.
        EXPECT_TRUE (shot.pixelIs (10, 4, black));
    }

    // At high the line sits at the right edge, 75 % along the axis at 75 %.
    ImageProbe shot (render (120, 40, black, [&] (juce::Graphics& g)
                             { Meters::distribution (g, r, bins, 4, 3, barBlue, -15.0f, -30.0f, -10.0f); }),
                     "MetersDistribution.MarkerAt75");
    // (-15 + 30) / 20 = 0.75, which puts the line at 10.5 + 75 = 85.5 and fills column 85. The
    // third bar ends at 85 because of its half-pixel gap, and the fourth bin is empty, so the
    // marker is blended over plain black.
    EXPECT_TRUE (shot.pixelIs (85, 20, black.overlaidWith (Meters::markerColour), 2));
}
} // namespace

} // namespace
} // namespace ReadoutAndMetersTests
