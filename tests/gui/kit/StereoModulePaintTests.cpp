#include "StereoModuleFixture.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace StereoModulePaintTests
{
namespace
{

namespace
{
using quillfen::test::ImageProbe;
using quillfen::test::paintMagnified;
using quillfen::test::paintOver;
using quillfen::test::StereoModuleTest;

const float nan = std::numeric_limits<float>::quiet_NaN();
using quillfen::test::dash;
const juce::String minusInfinity = juce::String::fromUTF8 ("-\xe2\x88\x9e");

const juce::Colour amber { 0xffe0a83d };
const juce::Colour red { 0xffd84a4a };
const juce::Colour grey { 0xffa8a8a4 };
const juce::Colour white { 0xffe8e8e5 };
const juce::Colour squareFill { 0xff070707 };
const juce::Colour axis { 0xff1e1e1e };
const juce::Colour trackOutline { 0xff262626 };
const juce::Colour tick { 0xff8a8a86 };
const juce::Colour marker { 0xfff0b8b8 };

//==============================================================================
// Texts and colours.

TEST (StereoModuleTexts, BalanceIsCentredWithinHalfAPercentAndRoundsHalvesToEven)
{
    const std::pair<float, const char*> cases[] {
        { 0.0f, "CENTER" },   { 0.0049f, "CENTER" }, { -0.0049f, "CENTER" }, { nan, "CENTER" },
        { 0.005f, "R 0%" },   { -0.005f, "L 0%" },   { 0.0051f, "R 1%" },     { -0.25f, "L 25%" },
        { 0.125f, "R 12%" },  { 1.0f, "R 100%" },    { -1.0f, "L 100%" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (StereoModule::balanceText (value), text) << value;
}

TEST (StereoModuleTexts, WidthIsAWholePercentOrADash)
{
    const std::pair<float, juce::String> cases[] {
        { 0.0f, "0%" }, { 0.5f, "50%" }, { 1.0f, "100%" }, { 0.125f, "12%" }, { 0.375f, "38%" }, { nan, dash },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (StereoModule::widthText (value), text) << value;
}

TEST (StereoModuleTexts, CorrelationHasTwoDecimalsAndItsColourWarnsBelowZero)
{
    struct Case
    {
        float value;
        juce::String text;
        juce::Colour colour;
    };
    const Case cases[] {
        { 1.0f, "1.00", white }, { 0.0f, "0.00", white }, { 0.456f, "0.46", white },
        { -0.5f, "-0.50", amber }, { -1.0f, "-1.00", amber }, { nan, dash, grey },
        { std::numeric_limits<float>::infinity(), dash, grey },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (StereoModule::correlationText (c.value), c.text) << c.value;
        EXPECT_EQ (StereoModule::correlationColour (c.value), c.colour) << c.value;
    }
}

TEST (StereoModuleTexts, DcIsInDecibelsFullScaleColouredAtTheDeliveryBoundaries)
{
    struct Case
    {
        float left, right;
        juce::String text;
        juce::Colour colour;
    };
    const Case cases[] {
        { 0.001f, 0.001f, "-60.0 / -60.0 dBFS", amber },
        { 0.01f, 0.01f, "-40.0 / -40.0 dBFS", red },
        { 0.0f, -0.01f, minusInfinity + " / -40.0 dBFS", red },
        { -0.001f, 0.0005f, "-60.0 / -66.0 dBFS", amber },
        { 0.0009f, 0.0009f, "-60.9 / -60.9 dBFS", grey },
        { 0.0f, 0.0f, minusInfinity + " / " + minusInfinity + " dBFS", grey },
        { 0.9e-7f, 1.0e-7f, minusInfinity + " / -140.0 dBFS", grey },
        { nan, nan, dash + " / " + dash + " dBFS", grey },
        { 1.0f, 0.5f, "0.0 / -6.0 dBFS", red },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (StereoModule::dcText (c.left, c.right), c.text) << c.left << ", " << c.right;
        EXPECT_EQ (StereoModule::dcColour (c.left, c.right), c.colour) << c.left << ", " << c.right;
    }
}

//==============================================================================
// Layout at the editor's default size, narrower and shorter.

struct Geometry
{
    const char* name;
    int width, height;
    juce::Rectangle<int> slider;
    juce::Rectangle<float> square;
    juce::Rectangle<float> column;
};

// Worked from the layout rules: content (10, 32, w − 20, h − 42) for the slider and
// (10.5, 32.5, w − 21, h − 43) for the paint; square min(0.56 w, h − 18); the column 14 px
// beside it, at most 108 tall and centred.
const Geometry geometries[] {
    { "default 445 x 232", 445, 232, { 10, 208, 172, 14 }, { 10.5f, 32.5f, 171.0f, 171.0f }, { 195.5f, 64.0f, 239.0f, 108.0f } },
    { "narrower 300 x 232", 300, 232, { 10, 208, 157, 14 }, { 10.5f, 39.88f, 156.24f, 156.24f }, { 180.74f, 64.0f, 108.76f, 108.0f } },
    { "shorter 445 x 150", 445, 150, { 10, 126, 90, 14 }, { 10.5f, 32.5f, 89.0f, 89.0f }, { 113.5f, 32.5f, 321.0f, 89.0f } },
};

void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-3) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-3) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-3) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-3) << what;
}

TEST_F (StereoModuleTest, TheSquareColumnAndSliderFollowTheModuleSize)
{
    for (const auto& geometry : geometries)
    {
        SCOPED_TRACE (geometry.name);
        ImageProbe shot (paintOver (*module, geometry.width, geometry.height, KestovarGUIPalette::background),
                         quillfen::test::currentTestName() + "-" + juce::String (geometry.width) + "x" + juce::String (geometry.height));
        shot.save();

        EXPECT_EQ (module->persistenceSlider.getBounds(), geometry.slider);

        const auto& zones = module->tipZones.getZones();
        ASSERT_GE (zones.size(), 5u);
        EXPECT_EQ (zones[0].text, StereoModule::goniometerTip);
        expectNear (zones[0].area, geometry.square, "square");

        // The column's rows, top down, each cut to what is left of the column.
        const auto& column = geometry.column;
        auto rest = column;
        const auto row = [&] (float h) { return rest.removeFromTop (h); };
        const auto correlation = row (34), correlationBar = row (9);
        row (7);
        const auto balance = row (14), balanceBar = row (9);
        row (7);
        const auto width = row (14), dc = row (14);

        EXPECT_EQ (zones[1].text, StereoModule::correlationTip);
        expectNear (zones[1].area, correlation, "correlation");
        EXPECT_EQ (zones[2].text, StereoModule::liveCorrelationBarTip);
        expectNear (zones[2].area, correlationBar, "correlation bar");
        EXPECT_EQ (zones[3].text, StereoModule::balanceTip);
        expectNear (zones[3].area, balance.getUnion (balanceBar), "balance");
        EXPECT_EQ (zones[4].text, StereoModule::widthTip);
        expectNear (zones[4].area, width, "width");
        if (dc.getHeight() > 0.0f)
        {
            ASSERT_EQ (zones.size(), 6u);
            EXPECT_EQ (zones[5].text, StereoModule::dcTip);
            expectNear (zones[5].area, dc, "dc");
        }
        else
        {
            EXPECT_EQ (zones.size(), 5u) << "a DC row cut to nothing has no zone";
            const juce::Rectangle<int> belowColumn { (int) column.getX() + 1, (int) column.getBottom() + 1, (int) column.getWidth() - 2, 12 };
            EXPECT_TRUE (shot.boundsOfAllBut (KestovarGUIPalette::panel, 0, belowColumn).isEmpty()) << "nor is it drawn";
        }

        // The square's fill, in the corner clear of the axes and the diagonals.
        const auto square = geometry.square;
        const auto inSquare = [&] (float fx, float fy) { return juce::Point<int> ((int) (square.getX() + fx * square.getWidth()),
                                                                                  (int) (square.getY() + fy * square.getHeight())); };
        const auto p = inSquare (0.3f, 0.1f);
        EXPECT_TRUE (shot.pixelIs (p.x, p.y, squareFill));
        // Right of the square and left of the column: the panel.
        const int between = (int) (square.getRight() + 5.0f);
        EXPECT_TRUE (shot.pixelIs (between, (int) square.getCentreY(), KestovarGUIPalette::panel));

        // The tooltips answer where the zones are.
        EXPECT_EQ (module->tipZones.textAt (square.getCentre()), StereoModule::goniometerTip);
        EXPECT_EQ (module->tipZones.textAt (correlation.getCentre()), StereoModule::correlationTip);
    }
}

TEST_F (StereoModuleTest, TheFileShownGivesTheCorrelationBarTheFilesTooltip)
{
    makeReady (0, 5, { Frame {} });
    tickAt (1000.0, true);
    paintOver (*module, 445, 232, KestovarGUIPalette::background);
    ASSERT_GE (module->tipZones.getZones().size(), 3u);
    EXPECT_EQ (module->tipZones.getZones()[2].text, StereoModule::fileCorrelationBarTip);
}

TEST_F (StereoModuleTest, AModuleTooSmallForContentPaintsNoZones)
{
    paintOver (*module, 20, 232, KestovarGUIPalette::background);
    EXPECT_TRUE (module->tipZones.isEmpty());
    EXPECT_EQ (module->persistenceSlider.getWidth(), 0);
}

//==============================================================================
// Painted probes, magnified twice so that the half-pixel lines cover whole pixels.

TEST_F (StereoModuleTest, TheGoniometerAxesAndTheBarsAreDrawnInTheirColours)
{
    // Shown live values: correlation −0.5 (amber) with the worst at −0.8, balance +0.5,
    // width 30%, DC at the attention boundary.
    module->liveCorrelation = -0.5f;
    module->correlation = -0.5f;
    module->worstLiveCorrelation = -0.8f;
    module->liveBalance = 0.5f;
    module->shownWidth = 0.3f;
    module->shownDcL = module->dcL = 0.01f;
    module->shownDcR = module->dcR = 0.001f;

    constexpr int m = 2;
    ImageProbe shot (paintMagnified (*module, 445, 232, KestovarGUIPalette::background, m));
    shot.save();

    // Square (10.5, 32.5, 171); inner (13.5, 35.5, 165): centre lines at x 96 and y 118.
    EXPECT_TRUE (shot.pixelIs (2 * 30, 2 * 50, squareFill));
    EXPECT_TRUE (shot.pixelIs (191, 2 * 60, axis));
    EXPECT_TRUE (shot.pixelIs (192, 2 * 60, axis));
    EXPECT_TRUE (shot.pixelIs (2 * 150, 235, axis));
    EXPECT_TRUE (shot.pixelIs (2 * 150, 236, axis));
    // The outline, half a pixel in: x 11 ± 0.5.
    EXPECT_TRUE (shot.pixelIs (21, 2 * 120, axis));
    EXPECT_TRUE (shot.pixelIs (22, 2 * 120, axis));
    // The "M" sits at the top centre of the inner square.
    const auto mark = shot.boundsOfAllBut (squareFill, 8, { 2 * 80, 2 * 36, 2 * 32, 2 * 10 });
    EXPECT_FALSE (mark.isEmpty());
    EXPECT_NEAR (mark.getCentreX(), 192, 4);

    // Correlation bar: area (195.5, 98, 239, 9), track y 100..105, centre x 315.
    const auto fill = squareFill.overlaidWith (amber.withAlpha ((juce::uint8) 0xcc));
    EXPECT_TRUE (shot.pixelIs (2 * 230, 2 * 100, trackOutline));          // track top outline
    EXPECT_TRUE (shot.pixelIs (2 * 230, 2 * 102, squareFill));            // left of the value
    EXPECT_TRUE (shot.pixelIs (2 * 290, 2 * 102, fill, 1));               // −0.5 fills 255.25..315
    EXPECT_TRUE (shot.pixelIs (2 * 330, 2 * 102, squareFill));            // nothing right of centre
    EXPECT_TRUE (shot.pixelIs (2 * 315 - 1, 2 * 99, tick));               // centre tick, above the track
    EXPECT_TRUE (shot.pixelIs (2 * 315, 2 * 105, tick));                  // and below it
    EXPECT_TRUE (shot.pixelIs (438, 2 * 99, marker));                     // worst −0.8: x 218.4..220.4
    EXPECT_TRUE (shot.pixelIs (438, 2 * 105, marker));

    // Balance bar: area (195.5, 128, 239, 9): +0.5 fills 315..374.75 in the value colour.
    const auto balanceFill = squareFill.overlaidWith (white.withAlpha ((juce::uint8) 0xcc));
    EXPECT_TRUE (shot.pixelIs (2 * 350, 2 * 132, balanceFill, 1));
    EXPECT_TRUE (shot.pixelIs (2 * 300, 2 * 132, squareFill));
    EXPECT_TRUE (shot.pixelIs (2 * 380, 2 * 132, squareFill));

    // Value texts in their colours: the correlation amber, the DC row red.
    EXPECT_GT (shot.countOf (amber, 2, { 2 * 195, 2 * 75, 2 * 120, 2 * 23 }), 20);
    EXPECT_GT (shot.countOf (red, 2, { 2 * 300, 2 * 158, 2 * 135, 2 * 14 }), 20);
    EXPECT_EQ (shot.countOf (amber, 2, { 2 * 300, 2 * 158, 2 * 135, 2 * 14 }), 0);
}

TEST_F (StereoModuleTest, TheBipolarBarClampsItsValueAndMarkerToTheTrack)
{
    // Area x 0.5 puts the centre (100.5) and both ends on pixel edges at this scale.
    juce::Image image (juce::Image::ARGB, 202, 20, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (KestovarGUIPalette::panel);
        module->drawBipolarBar (g, { 0.5f, 5.0f, 200.0f, 9.0f }, 3.0f, -7.0f, white);
    }
    ImageProbe shot (image);
    const auto fill = squareFill.overlaidWith (white.withAlpha ((juce::uint8) 0xcc));

    // Track y 7..12; the value clamps to +1: fill from 100.5 to 200.5, rows 8..10.
    for (const int x : { 102, 150, 198 })
        for (const int y : { 8, 9, 10 })
            EXPECT_TRUE (shot.pixelIs (x, y, fill, 1)) << x << ", " << y;
    EXPECT_TRUE (shot.pixelIs (150, 11, trackOutline)) << "the fill stays inside the outline";
    EXPECT_TRUE (shot.pixelIs (50, 9, squareFill));
    // Centre tick 1 px at 100.5 ± 0.5, rows 6..12.
    for (const int y : { 6, 9, 12 })
        EXPECT_TRUE (shot.pixelIs (100, y, tick)) << y;
    EXPECT_TRUE (shot.pixelIs (100, 13, KestovarGUIPalette::panel));
    // The marker clamps to −1: 2 px from −0.5, rows 6..12.
    EXPECT_TRUE (shot.pixelIs (0, 6, marker));
    EXPECT_TRUE (shot.pixelIs (0, 12, marker));
    EXPECT_TRUE (shot.pixelIs (5, 6, KestovarGUIPalette::panel));

    // Not finite: no fill and no marker.
    juce::Image empty (juce::Image::ARGB, 202, 20, true, juce::SoftwareImageType());
    {
        juce::Graphics g (empty);
        g.fillAll (KestovarGUIPalette::panel);
        module->drawBipolarBar (g, { 0.5f, 5.0f, 200.0f, 9.0f }, nan, nan, white);
    }
    ImageProbe none (empty, quillfen::test::currentTestName() + "-empty");
    EXPECT_TRUE (none.pixelIs (150, 9, squareFill));
    EXPECT_EQ (none.countOf (marker), 0);
}

//==============================================================================
// The slider.

TEST_F (StereoModuleTest, ADoubleClickResetsThePersistence)
{
    module->setSize (445, 232);
    paintOver (*module, 445, 232, KestovarGUIPalette::background); // lays out the slider's track
    auto& slider = module->persistenceSlider;
    slider.value = 0.9f;
    slider.mouseDoubleClick (quillfen::test::mouseEventOn (slider, { 20.0f, 7.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (slider.value, 0.45f);
}

//==============================================================================
// Looks: measured signals rendered for a person to check.

TEST_F (StereoModuleTest, LooksRightWithAWideProgrammeAndWithAFileStillAnalysing)
{
    // Correlated noise: left a + 0.4 b, right a − 0.4 b (correlation 0.84 / 1.16 = 0.72), with a
    // DC of 0.01 on the left that the 2-s mean has a quarter of after 0.6 s.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-0.3f, 0.3f);
    module->persistenceSlider.value = 0.8f;
    for (int t = 0; t < 12; ++t)
    {
        run (0.05, [&] (int)
        {
            const float a = uniform (random), b = uniform (random);
            return std::pair { a + 0.4f * b + 0.01f, a - 0.4f * b };
        });
        tickAt (clockMs + 33.0);
    }
    {
        ImageProbe shot (paintOver (*module, 445, 232, KestovarGUIPalette::background), quillfen::test::currentTestName() + "-live");
        shot.save();
        EXPECT_EQ (module->correlationText().substring (0, 3), "0.7");
        EXPECT_EQ (module->dcColour(), amber);
        // The cloud lies along the mid axis: the image's centre column is lit, its far left not.
        EXPECT_GT (module->densityImage.getPixelAt (64, 64).getAlpha(), 0);
        EXPECT_EQ (module->densityImage.getPixelAt (2, 64).getAlpha(), 0);
    }

    makeAnalysing (0, 3);
    tickAt (clockMs + 33.0, true);
    ImageProbe shot (paintOver (*module, 445, 232, KestovarGUIPalette::background), quillfen::test::currentTestName() + "-analysing");
    shot.save();
    EXPECT_EQ (module->correlationText(), dash);
    EXPECT_EQ (module->dcText(), dash + " / " + dash + " dBFS");
    EXPECT_TRUE (shot.pixelIs (96 + 20, 118 + 6, squareFill)) << "an empty goniometer";
    EXPECT_TRUE (shot.pixelIs (96 - 30, 118 - 10, squareFill)) << "an empty goniometer";
}

} // namespace

} // namespace
} // namespace StereoModulePaintTests
