// The 1/3 OCT foreground, rendered headless: the recorded column geometry, each band status
// in its form and colours, the veil and opacity over the spectrogram, the band labels and the
// state word with its explanation. Probes sit in the middle of the ~42 px wide columns.
#include "SpectralViewTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/QuillfenLookAndFeel.h"
#include "gui/kit/Theme.h"
#include "gui/views/ThirdOctaveDisplay.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SpectralViewThirdOctavePaintTests
{
namespace
{

using namespace quillfen::test;
using namespace ThirdOctavePresentation;

namespace
{
    using Foreground = SpectralView::Foreground;

    // Over these 1256 px the plot is 1254 px wide and spans three decades, so a third-octave
    // column of 0.1 decade is 41.8 px wide.
    constexpr int viewWidth = 1256, viewHeight = 466;
    // Painted behind the view before it draws; none of the expected colours is this green, so a
    // pixel the view leaves untouched cannot pass for one of them.
    const juce::Colour outside { 0xff00ff00 };
    const juce::Colour plotFill { 0xff070707 };
    const juce::Colour outline { 0xff4a4a48 };
    const juce::Colour hatching { 0x8c4a4a48 };
    const juce::Colour underFloor { 0xb26e6e6c };
    const juce::Colour veil { 0x6b0a0a0a };
    const juce::Colour labelGrey { 0xff8a8a86 };
    const juce::Colour wordGrey { 0xffa8a8a4 };

    // The plot of a 1256 × 466 view: a 1 px frame and the 12 px label strip.
    const juce::Rectangle<float> plot { 1.0f, 1.0f, viewWidth - 2.0f, viewHeight - 14.0f };

    /** x of `hz` on the plot's axis, computed independently of the view. */
    double axisX (double hz, juce::Rectangle<float> area)
    {
        // 20 Hz maps to 0 and 20 kHz to 1, and anything beyond is held at the sides. For 1 kHz,
        // log10 (50) / 3 is 0.566, which on the full-size plot gives x = 711.2.
        const double p = std::clamp (std::log10 (hz / 20.0) / 3.0, 0.0, 1.0);
        return area.getX() + area.getWidth() * p;
    }

    // Exact base-ten centres, with band 17 at 1000 Hz. Band 0 is 19.95 Hz and band 30 is 19953 Hz,
    // not the rounded nominal values.
    double centreHz (int k) { return std::pow (10.0, 3.0 + (k - 17) / 10.0); }

    // The expected bar colour comes from the band's centre alone: hue runs from 0 at 20 Hz to 0.8
    // at 20 kHz. Band 0 lies just under 20 Hz, so it is clamped to hue 0.
    juce::Colour rainbow (int k)
    {
        const double t = std::clamp (std::log10 (std::clamp (centreHz (k), 20.0, 20000.0) / 20.0) / 3.0, 0.0, 1.0);
        return juce::Colour::fromHSV (0.8f * (float) t, 0.85f, 1.0f, 1.0f);
    }

    /** How many separate stretches of ink row `y` holds inside a column, 2 px in from its sides. */
    int inkRuns (const ImageProbe& shot, const SpectralView::ThirdOctaveColumn& column, int y)
    {
        int runs = 0;
        bool inInk = false;
        for (int x = (int) column.leftX + 2; x < (int) column.rightX - 2; ++x)
        {
            // Ink is whatever is brighter than the plot's fill by a small margin, so faint
            // translucent lines count as well as solid ones.
            const bool ink = shot.image.getPixelAt (x, y).getBrightness() > plotFill.getBrightness() + 0.02f;
            // Only the step from background to ink adds a run, so a solid fill counts as 1 and
            // separate diagonals count one each.
            runs += ink && ! inInk ? 1 : 0;
            inInk = ink;
        }
        return runs;
    }

    // Tests write the bands straight into the view's model, render, and then read both the pixels
    // and the columns recorded by that paint. No analysis runs, so each status can be set up by
    // hand.
    struct ThirdOctavePaint : ::testing::Test
    {
        // Declared before the view, which is built on a reference to it, so that the view is
        // destroyed first.
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        std::unique_ptr<SpectralView> view;

        void SetUp() override
        {
            p->liveSpectrum.prepare (48000.0, 512);
            p->colorMode = 1; // RAINBOW: one flat colour per band
            view = std::make_unique<SpectralView> (*p);
            view->applyForeground (Foreground::thirdOctave);
            // Assigned after applyForeground so that this value stands whatever the call did to
            // the flag. Without a spectrogram the bars are opaque and their colours can be
            // compared directly.
            view->spectrogramShown = false;
            auto& m = view->thirdOctaveModel;
            m.state = ready;
            m.hasValues = true;
            m.rateKnown = true;
            m.sampleRate = 48000.0;
            // Bits 0 to 30 are set, one for each of the 31 bands.
            m.bandMask = (1u << 31) - 1;
            for (auto& band : m.bands)
                band = Band { noValue, std::nan (""), std::nan ("") };
        }

        // Replaces the whole band. With the level left out, both energy and level become NaN, so a
        // status such as overflow has to be drawn without help from a number. A level of -10 dB
        // gives an energy of 0.1.
        void setBand (int k, std::uint8_t status, double levelDb = std::nan (""))
        {
            view->thirdOctaveModel.bands[(size_t) k] = Band { status, std::pow (10.0, levelDb / 10.0), levelDb };
        }

        // Paints the view at the given size and names the picture after the running test plus the
        // suffix, so several renders in one test need different suffixes to stay apart.
        ImageProbe render (const juce::String& suffix = {}, int width = viewWidth, int height = viewHeight)
        {
            return ImageProbe (paintOver (*view, width, height, outside), currentTestName() + suffix);
        }

        // Reads the columns recorded by a paint, so it follows the size of the last render. Band
        // 17 at full size spans about 690.3 to 732.1 and gives 711.
        int middle (int k) const
        {
            const auto& c = view->thirdOctaveColumns[(size_t) k];
            return (int) std::floor ((c.leftX + c.rightX) / 2.0f);
        }
    };
}

//==============================================================================
TEST_F (ThirdOctavePaint, ColumnsSitOnTheExactEdgesAndRecordTheirLevels)
{
    struct Case { int k; std::uint8_t status; double levelDb; bool over, under; double top; };
    // The scale runs from -96 to +6 dB, a range of 102 dB over 452 px. A level of -10 dB is 86 dB
    // above the floor, so its bar is 381.1 px high and its top lies at y = 71.9.
    const double floorDb = -96.0, range = 6.0 - floorDb;
    // Exactly 6 dB reaches the top without counting as over, while 7 dB is held at the top and
    // flagged. Silence, overflow and no value are given 0 dB on purpose: their bar tops must come
    // from the status, not from that level.
    const Case cases[] = {
        { 3, value, -10.0, false, false, plot.getBottom() - plot.getHeight() * (86.0 / range) }, // the −10 dB marker
        { 10, value, 7.0, true, false, plot.getY() },
        { 12, value, -100.0, false, true, plot.getBottom() },
        { 14, value, 6.0, false, false, plot.getY() },
        { 17, silence, 0.0, false, false, plot.getBottom() },
        { 20, overflow, 0.0, true, false, plot.getY() },
        { 22, noValue, 0.0, false, false, plot.getBottom() },
    };
    for (const auto& c : cases)
        setBand (c.k, c.status, c.levelDb);
    // The columns checked below are filled in by painting, so this has to come before them even
    // though the picture itself is not looked at.
    render();

    EXPECT_EQ (view->thirdOctavePlotArea, plot);
    EXPECT_FLOAT_EQ (view->thirdOctaveFloorDb, -96.0f);
    EXPECT_FLOAT_EQ (view->thirdOctaveTopDb, 6.0f);
    EXPECT_FLOAT_EQ (view->thirdOctaveOpacity, 1.0f);
    EXPECT_TRUE (view->thirdOctaveDrawnHasValues);

    for (int k = 0; k < 31; ++k)
    {
        const auto& column = view->thirdOctaveColumns[(size_t) k];
        // Each edge is half a band, a factor of 10^0.05, from the centre, so the right edge of one
        // column is the left edge of the next.
        EXPECT_NEAR (column.leftX, axisX (centreHz (k) / std::pow (10.0, 0.05), plot), 1.0e-3) << k;
        EXPECT_NEAR (column.rightX, axisX (centreHz (k) * std::pow (10.0, 0.05), plot), 1.0e-3) << k;
    }
    EXPECT_FLOAT_EQ (view->thirdOctaveColumns[0].leftX, plot.getX()) << "17.8 Hz is clamped to the left side";
    EXPECT_FLOAT_EQ (view->thirdOctaveColumns[30].rightX, plot.getRight()) << "22.4 kHz is clamped to the right side";

    for (const auto& c : cases)
    {
        const auto& column = view->thirdOctaveColumns[(size_t) c.k];
        EXPECT_EQ (column.status, c.status) << c.k;
        EXPECT_EQ (column.over, c.over) << c.k;
        EXPECT_EQ (column.under, c.under) << c.k;
        EXPECT_NEAR (column.barTop, c.top, 1.0e-3) << c.k;
    }
    EXPECT_DOUBLE_EQ (view->thirdOctaveColumns[3].levelDb, -10.0);
    EXPECT_DOUBLE_EQ (view->thirdOctaveColumns[10].levelDb, 7.0);
    // NaN compares unequal to everything, itself included, so this needs isnan rather than an
    // equality check.
    EXPECT_TRUE (std::isnan (view->thirdOctaveColumns[25].levelDb)) << "a band without a value";
}

TEST_F (ThirdOctavePaint, EachStatusIsDrawnInItsForm)
{
    // -50 dB is 46 dB above the floor, so this bar's top is at about y = 249.2. The next two
    // levels lie above and below the scale.
    setBand (4, value, -50.0);
    setBand (6, value, 7.0);
    setBand (8, value, -100.0);
    setBand (10, silence);
    setBand (12, overflow);
    setBand (14, absent);
    // band 16 stays without a value
    const auto shot = render();
    shot.save();

    const int bottom = (int) plot.getBottom(); // 453
    const auto& c4 = view->thirdOctaveColumns[4];
    const int x4 = middle (4);
    EXPECT_TRUE (shot.pixelIs (x4, (int) ((c4.barTop + plot.getBottom()) / 2), rainbow (4), 1)) << "a value's bar";
    // The bar's top falls inside row 249, which may be blended. Row 250 is the first one fully
    // covered, and row 247 is clear of the edge.
    EXPECT_TRUE (shot.pixelIs (x4, (int) c4.barTop + 1, rainbow (4), 1));
    // In a check that must fail to match, a wide tolerance is the stricter choice: even a faint
    // trace of the bar's colour would be caught.
    EXPECT_FALSE (shot.pixelIs (x4, (int) c4.barTop - 2, rainbow (4), 20)) << "nothing above the bar";

    const int x6 = middle (6);
    EXPECT_TRUE (shot.pixelIs (x6, bottom - 20, rainbow (6), 1)) << "full height";
    // The box is 11 px wide and 7 px high, centred on the column at the top of the plot. A count
    // is used because the chevron's thin strokes are blended at their edges.
    EXPECT_GT (shot.countOf (QuillfenLookAndFeel::meterNearClip, 40, { x6 - 5, 1, 11, 7 }), 3) << "the pale chevron";
    EXPECT_FALSE (shot.pixelIs (x6, 5, QuillfenLookAndFeel::meterNearClip, 40)) << "an open chevron, not a filled triangle";

    const int x8 = middle (8);
    // The line's colour is translucent, so the expected pixel is that colour laid over the plot's
    // fill. Row 452 is the last row of the plot.
    EXPECT_TRUE (shot.pixelIs (x8, bottom - 1, plotFill.overlaidWith (underFloor), 2)) << "the under-floor line";
    EXPECT_FALSE (shot.pixelIs (x8, bottom - 2, plotFill.overlaidWith (underFloor), 8)) << "only 1 px";

    const int x10 = middle (10);
    EXPECT_TRUE (shot.pixelIs (x10, bottom - 1, outline));
    EXPECT_TRUE (shot.pixelIs (x10, bottom - 2, outline));
    EXPECT_FALSE (shot.pixelIs (x10, bottom - 3, outline, 8)) << "the silence strip is 2 px";

    const int x12 = middle (12);
    // The same height at which the chevron of band 6 must be open, so this one point tells the two
    // marks apart.
    EXPECT_TRUE (shot.pixelIs (x12, 5, KestovarGUIPalette::brandPink, 8)) << "the filled pink triangle";
    EXPECT_TRUE (shot.pixelIs (x12, 30, rainbow (12), 1));
    // Together with the check at y = 30 this shows a bar of full height, although the band's level
    // is NaN.
    EXPECT_TRUE (shot.pixelIs (x12, bottom - 20, rainbow (12), 1));

    const int x14 = middle (14);
    EXPECT_TRUE (shot.pixelIs (x14, 1, outline)) << "the hatched column's outline";
    // About 38 px of the column are scanned, which diagonals 6 px apart cross some six times; one
    // fewer is allowed for where they happen to fall. A solid fill would give a single run.
    EXPECT_GE (inkRuns (shot, view->thirdOctaveColumns[14], 200), 5) << "diagonals 6 px apart";

    const int x16 = middle (16);
    // The box covers rows 445 to 452: its top line is at 445, row 449 is inside it and row 444 is
    // just above it.
    EXPECT_TRUE (shot.pixelIs (x16, bottom - 8, outline)) << "the empty box's top";
    EXPECT_TRUE (shot.pixelIs (x16, bottom - 4, plotFill, 2)) << "the box is empty";
    EXPECT_TRUE (shot.pixelIs (x16, bottom - 9, plotFill, 2)) << "8 px high";
}

TEST_F (ThirdOctavePaint, WithoutValuesOnlyAbsentBandsLabelsAndTheStateAreDrawn)
{
    // This band does hold a level, so the absence of its bar must come from hasValues being false.
    setBand (4, value, -20.0);
    setBand (28, absent);
    auto& m = view->thirdOctaveModel;
    m.hasValues = false;
    m.state = noSource;
    const auto shot = render();
    shot.save();

    EXPECT_FALSE (view->thirdOctaveDrawnHasValues);
    EXPECT_EQ (shot.countOf (rainbow (4), 1, { 1, 1, viewWidth - 2, (int) plot.getHeight() }), 0) << "no bars";
    EXPECT_TRUE (shot.pixelIs (middle (28), 1, outline)) << "absent bands are hatched whatever the values";

    // The word's row starts 26 % of the way down the plot, at y = 118 here, and the explanation is
    // looked for in the 30 px below its 16 px.
    const float wordY = plot.getY() + 0.26f * plot.getHeight();
    const auto word = shot.boundsOf (wordGrey, 60, { 25, (int) wordY, viewWidth - 50, 16 });
    ASSERT_FALSE (word.isEmpty()) << "the state word";
    EXPECT_NEAR (word.getCentreX(), plot.getCentreX(), 3.0f);
    EXPECT_FALSE (shot.boundsOf (labelGrey, 25, { 25, (int) wordY + 16, viewWidth - 50, 30 }).isEmpty()) << "the explanation";

    // Narrower than 48 px: no room, so the rows of the state look as they do with values.
    setBand (4, noValue);
    // The two narrow renders differ only in hasValues, so any text drawn for the state would show
    // up as a difference. Band 4 was cleared first because its bar would otherwise appear in one
    // of them alone.
    const auto narrow = render ("-narrow", 40, viewHeight);
    m.hasValues = true;
    const auto narrowWithValues = render ("-narrow-values", 40, viewHeight);
    m.hasValues = false;
    // These 46 rows cover both the word and the explanation, and stay well above the 8 px boxes at
    // the plot's bottom.
    for (int y = (int) wordY; y < (int) wordY + 46; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (narrow.image.getPixelAt (x, y), narrowWithValues.image.getPixelAt (x, y)) << x << "," << y;

    // With values the state word stays away.
    m.hasValues = true;
    m.state = ready;
    EXPECT_TRUE (render ("-values").boundsOf (wordGrey, 12, { 1, (int) wordY, viewWidth - 2, 16 }).isEmpty());
}

TEST_F (ThirdOctavePaint, TenLabelsAreCentredOnTheExactCentres)
{
    const auto shot = render();
    const char* texts[] = { "31.5", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k" };
    int i = 0;
    // Every third band gets a label, from band 2 at 31.6 Hz to band 29 at 15.8 kHz. The texts are
    // nominal, while the positions follow the exact centres.
    for (int n = -15; n <= 12; n += 3, ++i)
    {
        const double xc = axisX (centreHz (n + 17), plot);
        // Labels are about 125 px apart, so a 40 px window around one centre can only hold its own
        // text.
        const auto ink = shot.boundsOf (labelGrey, 60, { (int) xc - 20, (int) plot.getBottom() + 1, 40, 11 });
        ASSERT_FALSE (ink.isEmpty()) << texts[i];
        EXPECT_NEAR (ink.toFloat().getCentreX(), xc, 2.0) << texts[i];
        const auto expectedWidth = Theme::numeric (8.5f).getStringWidthFloat (texts[i]);
        EXPECT_NEAR ((float) ink.getWidth(), expectedWidth, 3.0f) << texts[i];
    }
}

TEST_F (ThirdOctavePaint, OverTheSpectrogramAVeilAndThreeQuarterOpacity)
{
    setBand (20, value, -20.0);
    const int x = middle (20) + 0;
    // Ten pixels above the bottom lies well inside the -20 dB bar, whose top is near y = 116.
    const int y = (int) (plot.getBottom() - 10);

    const auto opaque = render ("-opaque");
    EXPECT_TRUE (opaque.pixelIs (middle (20), y, rainbow (20), 1));

    // The same point with the spectrogram layer shown but nothing in front.
    view->spectrogramShown = true;
    view->applyForeground (Foreground::none);
    // Samples the real spectrogram pixel, so that the blend expected below does not depend on what
    // that layer happens to draw.
    const auto under = render ("-under").image.getPixelAt (middle (20), y);
    view->applyForeground (Foreground::thirdOctave);
    view->spectrogramShown = true;
    const auto shot = render();
    shot.save();
    EXPECT_FLOAT_EQ (view->thirdOctaveOpacity, 0.75f);
    // The order of the layers matters: the veil darkens the spectrogram first, then the bar goes
    // on top at 75 %. The tolerance of 3 takes up the rounding of two blends.
    EXPECT_TRUE (shot.pixelIs (middle (20), y, under.overlaidWith (veil).overlaidWith (rainbow (20).withMultipliedAlpha (0.75f)), 3));
    (void) x;
}

TEST_F (ThirdOctavePaint, RainbowHueBelongsToTheBandAndColumnsInsetOnlyWhenWide)
{
    for (const double level : { -80.0, -5.0 })
    {
        // At -80 dB the bar is still about 71 px high, so the row tested lies inside it at both
        // levels and only the colour could differ.
        setBand (9, value, level);
        const auto shot = render (juce::String (level));
        EXPECT_TRUE (shot.pixelIs (middle (9), (int) plot.getBottom() - 3, rainbow (9), 1)) << level;
    }

    // A wide column keeps 1 px clear on each side.
    setBand (9, value, 0.0);
    const auto wide = render ("-wide");
    const auto& c = view->thirdOctaveColumns[9];
    // At 0 dB the bar starts near y = 28, so row 200 crosses it. Band 9's hue is matched closely
    // enough to leave out blended edge pixels.
    const auto bar = wide.boundsOf (rainbow (9), 1, { 1, 200, viewWidth - 2, 1 });
    EXPECT_GE ((float) bar.getX(), c.leftX + 1.0f - 0.001f);
    EXPECT_LE ((float) bar.getRight(), c.rightX - 1.0f + 0.001f);
    // A 41.8 px column less 1 px on each side leaves 39.8 px; one more pixel is allowed for partly
    // covered edges.
    EXPECT_GE ((float) bar.getWidth(), c.rightX - c.leftX - 3.0f);

    // A column of 6 px or less fills its whole width.
    for (int k = 0; k < 31; ++k)
        setBand (k, value, 0.0);
    // A 140 px view has a 138 px plot, which makes each column 4.6 px wide.
    const auto narrow = render ("-narrow", 140, viewHeight);
    const auto& n = view->thirdOctaveColumns[15];
    ASSERT_LE (n.rightX - n.leftX, 6.0f);
    const auto ink = narrow.boundsOf (rainbow (15), 1, { (int) n.leftX - 2, 200, 8, 1 });
    // At least 3 full pixels are required of a 4.6 px column. With the inset only 2.6 px would
    // remain, too few to pass.
    EXPECT_GE ((float) ink.getWidth(), std::floor (n.rightX - n.leftX) - 1.0f) << "no inset";

    // A plot of no width skips every column.
    render ("-empty", 2, viewHeight);
    // The previous render left columns 4.6 px wide, so equal sides show that this paint recorded
    // them anew instead of keeping old geometry.
    EXPECT_EQ (view->thirdOctaveColumns[15].leftX, view->thirdOctaveColumns[15].rightX);
}

} // namespace
} // namespace SpectralViewThirdOctavePaintTests
