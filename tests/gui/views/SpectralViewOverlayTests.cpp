// The band-solo overlay and the pointer readouts, rendered headless: the edge highlight, the
// response curve's height in the pass and stop bands, and the readout box's placement, lines
// and dot.
#include "SpectralViewTestSupport.h"

#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SpectralViewOverlayTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Foreground = SpectralView::Foreground;

    // The plot starts 1 px in and leaves 1 px on the right and 13 px at the bottom, so it spans x
    // 1 to 1255 and y 1 to 453. Expected positions below are derived from these edges.
    constexpr int viewWidth = 1256, viewHeight = 466;
    const juce::Rectangle<float> plot { 1.0f, 1.0f, viewWidth - 2.0f, viewHeight - 14.0f };
    const juce::Colour plotFill { 0xff070707 };
    const juce::Colour soloInk { 0xffffe0ff };
    // Alpha 0xeb is about 0.92, so a little of the plot shows through the box; the outline at 0x80
    // is about half transparent. Expected box colours must therefore be blended over the plot
    // rather than compared directly.
    const juce::Colour boxFill { 0xeb0a0a0a };
    const juce::Colour boxOutline { 0x80ffe0ff };

    // Three decades, 20 Hz to 20 kHz, share the plot's 1254 px, so each takes 418: 200 Hz lies at
    // 1 + 418 = 419 and 2 kHz at 1 + 836 = 837.
    float axisX (double hz) { return (float) (plot.getX() + plot.getWidth() * std::log10 (hz / 20.0) / 3.0); }

    // Renders a view over a 200 Hz to 2 kHz band with the spectrogram off. The processor is
    // declared before the view built on it, so the view is destroyed first.
    struct SpectralOverlay : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        std::unique_ptr<SpectralView> view;

        void SetUp() override
        {
            p->liveSpectrum.prepare (48000.0, 512);
            p->auditionPath.prepare (48000.0, 512);
            view = std::make_unique<SpectralView> (*p);
            view->spectrogramShown = false;
            p->auditionPath.bandLowHz = 200.0f;
            p->auditionPath.bandHighHz = 2000.0f;
        }

        // Paints the view in its current state, so tests set the pointer and band before calling
        // it. The suffix keeps the names of several pictures from one test apart.
        ImageProbe render (const juce::String& suffix = {})
        {
            return ImageProbe (paintOver (*view, viewWidth, viewHeight, juce::Colours::black), currentTestName() + suffix);
        }

        /** The brightest row of column `x` between rows `top` and `bottom`. */
        static int brightestRow (const ImageProbe& shot, int x, int top, int bottom)
        {
            // The comparison is strict, so among equally bright rows the topmost wins; `bottom`
            // itself is not examined.
            int best = top;
            for (int y = top; y < bottom; ++y)
                if (shot.image.getPixelAt (x, y).getBrightness() > shot.image.getPixelAt (x, best).getBrightness())
                    best = y;
            return best;
        }
    };
}

//==============================================================================
TEST_F (SpectralOverlay, TheEdgeNearThePointerIsLitAndTheOtherStaysIdle)
{
    // Taken before the solo is switched on, this gives the pixels beneath the overlay, from which
    // the blended colours are computed.
    const auto plain = render ("-off");
    p->auditionPath.bandSolo = true;
    const float xHigh = axisX (2000.0), xLow = axisX (200.0);
    ASSERT_FLOAT_EQ (xHigh, 837.0f);
    ASSERT_FLOAT_EQ (xLow, 419.0f);
    // 5 px right of the high edge and more than 400 px from the low one, so just one edge is near.
    view->hoverPosition = { xHigh + 5.0f, 300.0f };
    const auto shot = render();
    shot.save();

    const int y = 100; // clear of the labels, the caption, the grips and the curve
    // A 2 px line centred on x = 837 covers 836 to 838, which fills pixels 836 and 837 and leaves
    // both neighbours out.
    EXPECT_TRUE (shot.pixelIs (836, y, soloInk)) << "2 px at full alpha";
    EXPECT_TRUE (shot.pixelIs (837, y, soloInk));
    EXPECT_FALSE (shot.pixelIs (835, y, soloInk, 40));
    EXPECT_FALSE (shot.pixelIs (838, y, soloInk, 40));

    // 1.5 px centred on the edge: three quarters of pixel 419 at alpha 0.85.
    const auto under = plain.image.getPixelAt (419, y);
    // The line spans 418.25 to 419.75. Pixel 419 begins at the edge, inside the band, so no veil
    // mixes into the expected colour, which has an alpha of about 0.64.
    EXPECT_TRUE (shot.pixelIs (419, y, under.overlaidWith (soloInk.withAlpha (0.85f * 0.75f)), 3));
    EXPECT_TRUE (shot.pixelIs (420, y, plain.image.getPixelAt (420, y), 1)) << "inside the band nothing is veiled";
    EXPECT_TRUE (shot.pixelIs (300, y, plain.image.getPixelAt (300, y).overlaidWith (juce::Colour (0x730a0a0a)), 2)) << "veil";

    // The pointer moved near the low edge lights it instead.
    view->hoverPosition = { xLow - 6.0f, 300.0f };
    const auto low = render ("-low");
    EXPECT_TRUE (low.pixelIs (418, y, soloInk));
    EXPECT_TRUE (low.pixelIs (419, y, soloInk));
    EXPECT_FALSE (low.pixelIs (836, y, soloInk, 4));
}

TEST_F (SpectralOverlay, TheResponseLiesAtThirtySevenPercentInThePassBandAndTwoInTheStopBand)
{
    p->auditionPath.bandSolo = true;
    // Outside the view, so that no edge highlight or readout competes with the curve for the
    // brightest row.
    view->hoverPosition = { -10.0f, -10.0f };
    const auto shot = render();
    shot.save();
    // The search starts 40 px down, below the edge labels at the plot's top, which could otherwise
    // be the brightest pixels in a column.
    const int top = (int) plot.getY() + 40, bottom = (int) plot.getBottom();

    // Mid band, where the filter passes at 0 dB, and at 25 Hz, three octaves under the low edge.
    const int pass = (int) axisX (632.0), stop = (int) axisX (25.0);
    ASSERT_NEAR (p->auditionPath.getBandMagnitudeDb (632.0f), 0.0f, 0.5f);
    ASSERT_LT (p->auditionPath.getBandMagnitudeDb (25.0f), -60.0f);
    // With a 452 px plot ending at 453, 37 percent puts the curve near row 286 and 2 percent near
    // row 444.
    EXPECT_NEAR (brightestRow (shot, pass, top, bottom), plot.getBottom() - 0.37f * plot.getHeight(), 1.0);
    EXPECT_NEAR (brightestRow (shot, stop, top, bottom), plot.getBottom() - 0.02f * plot.getHeight(), 1.0);
}

TEST_F (SpectralOverlay, TheReadoutBoxFlipsOnEachAxisOnItsOwn)
{
    view->applyForeground (Foreground::bars);
    view->hoverInPlot = true;
    // Blended in painting order, plot, box fill, then outline, which gives roughly (133, 117,
    // 133). This holds where the bare plot lies beneath the box.
    const auto outlineOnPlot = plotFill.overlaidWith (boxFill).overlaidWith (boxOutline);

    struct Case { juce::Point<float> pointer; bool flipX, flipY; };
    // The pointers cover all four combinations. At y = 440 an unflipped box would end at 478, past
    // the plot's bottom at 453; flipped, it covers rows 402 to 429.
    for (const auto& c : { Case { { 400.0f, 100.0f }, false, false }, Case { { 1240.0f, 100.0f }, true, false },
                           Case { { 400.0f, 440.0f }, false, true }, Case { { 1240.0f, 440.0f }, true, true } })
    {
        view->hoverPosition = c.pointer;
        const auto shot = render (juce::String (c.pointer.x) + "-" + juce::String (c.pointer.y));
        const int mx = (int) c.pointer.x, my = (int) c.pointer.y;
        // Under BARS the box holds two lines: 28 px high.
        const int boxTop = c.flipY ? my - 28 - 10 : my + 10;
        // A flipped box ends 10 px left of the pointer, so its last pixel column is mx − 11; an
        // unflipped one starts at mx + 10.
        const int side = c.flipX ? mx - 11 : mx + 10; // the box's outline nearest the pointer
        EXPECT_TRUE (shot.pixelIs (side, boxTop + 14, outlineOnPlot, 8)) << c.pointer.toString();
        // The mirrored position must lack the outline, which shows that the box moved to one side
        // and was not drawn on both.
        EXPECT_FALSE (shot.pixelIs (c.flipX ? mx + 10 : mx - 11, boxTop + 14, outlineOnPlot, 8)) << c.pointer.toString();
        EXPECT_TRUE (shot.pixelIs (side + (c.flipX ? -4 : 4), boxTop + 27, outlineOnPlot, 8)) << "the bottom outline";
    }
}

TEST_F (SpectralOverlay, UnderLineAColumnWithSignalAddsTheCurveLineAndTheDot)
{
    view->applyForeground (Foreground::line);
    view->hoverInPlot = true;
    view->hoverPosition = { 400.0f, 100.0f };
    const auto outlineOnPlot = plotFill.overlaidWith (boxFill).overlaidWith (boxOutline);
    const int n = (int) plot.getWidth();
    // −30 dB is 66 dB above the floor of a 102 dB range, so the dot's centre lies at about 453 −
    // 292.5 = 160.5, in row 160.
    const float dotY = plot.getBottom() - plot.getHeight() * (66.0f / 102.0f); // −30 dB on −96..+6

    for (const float level : { -30.0f, -190.0f })
    {
        view->plotCache.lineColumns.assign ((size_t) n, level);
        view->plotCache.lineDisplay.assign ((size_t) n, level);
        const auto shot = render (juce::String (level));
        // −190 dB itself counts as no signal, so the second case expects neither dot nor curve
        // line.
        const bool curve = level > -190.0f;
        EXPECT_EQ (shot.pixelIs (400, (int) dotY, soloInk, 4), (bool) curve) << level << ": the dot";
        // The box starts at row 110. Row 145 is within a 40 px box but below a 28 px one, which
        // ends at row 137; row 130 is inside both.
        EXPECT_EQ (shot.pixelIs (410, 110 + 35, outlineOnPlot, 8), (bool) curve) << level << ": a 40 px box";
        EXPECT_TRUE (shot.pixelIs (410, 110 + 20, outlineOnPlot, 8)) << level;
    }
}

TEST_F (SpectralOverlay, UnderThirdOctaveTheReadoutOutlinesTheBandInATwoLineBox)
{
    view->applyForeground (Foreground::thirdOctave);
    auto& m = view->thirdOctaveModel;
    m.state = ThirdOctavePresentation::ready;
    m.hasValues = true;
    // No band has a value, so the outline and the two-line box must appear even over an empty
    // band.
    for (auto& band : m.bands)
        band = { ThirdOctavePresentation::noValue, 0.0, 0.0 };
    const auto plain = render ("-plain");

    const auto& column = view->thirdOctaveColumns[17];
    view->hoverInPlot = true;
    // Rounded up to a whole pixel, so that the integer `mx` below is exactly the pointer's x.
    view->hoverPosition = { std::ceil ((column.leftX + column.rightX) / 2.0f), 100.0f };
    const auto shot = render();
    shot.save();

    const int mx = (int) view->hoverPosition.x, my = 100;
    const auto outlineOnPlot = plotFill.overlaidWith (boxFill).overlaidWith (boxOutline);
    EXPECT_TRUE (shot.pixelIs (mx + 10, my + 10 + 14, outlineOnPlot, 8)) << "the box";
    EXPECT_TRUE (shot.pixelIs (mx + 14, my + 10 + 27, outlineOnPlot, 8)) << "28 px high";
    // Row 143 lies below a 28 px box but inside a 40 px one, so matching the plain picture rules
    // out a third line.
    EXPECT_TRUE (shot.pixelIs (mx + 14, my + 10 + 33, plain.image.getPixelAt (mx + 14, my + 43), 1));

    // The band's outline runs down both its sides, and no crosshair crosses the plot.
    for (const float side : { column.leftX, column.rightX })
    {
        // The sides can fall between pixels, so a change in any of the three columns around each
        // one is enough.
        int changed = 0;
        for (int x = (int) side - 1; x <= (int) side + 1; ++x)
            changed += shot.image.getPixelAt (x, 300) != plain.image.getPixelAt (x, 300) ? 1 : 0;
        EXPECT_GE (changed, 1) << side;
    }
    EXPECT_TRUE (shot.pixelIs (mx, 300, plain.image.getPixelAt (mx, 300), 1)) << "no vertical crosshair";
}

TEST_F (SpectralOverlay, EdgeLabelsAtTheAxisEndsStayInsideThePlot)
{
    p->auditionPath.bandSolo = true;
    // The axis ends put the edges at x = 1 and x = 1255, where a label placed outward from its
    // edge would leave the plot.
    p->auditionPath.bandLowHz = 20.0f;
    p->auditionPath.bandHighHz = 20000.0f;
    view->hoverPosition = { 600.0f, 300.0f };
    const auto shot = render();
    shot.save();

    // The labels' text, in the 13 px boxes 3 px below the plot's top; the edges are at its sides.
    const auto low = shot.boundsOf (soloInk, 60, { 3, 4, 120, 12 });
    const auto high = shot.boundsOf (soloInk, 60, { viewWidth - 130, 4, 126, 12 });
    ASSERT_FALSE (low.isEmpty());
    ASSERT_FALSE (high.isEmpty());
    // The text may start at x 8 to 11 and, for the high label, end at 1244 to 1248; the slack
    // allows for the blank margin of a glyph.
    EXPECT_GE (low.getX(), (int) plot.getX() + 3 + 5 - 1) << "box from the edge + 3, text 5 px in";
    EXPECT_LE (low.getX(), (int) plot.getX() + 3 + 5 + 2);
    EXPECT_LE (high.getRight(), (int) plot.getRight() - 3 - 5 + 1);
    EXPECT_GE (high.getRight(), (int) plot.getRight() - 3 - 5 - 3);
}

} // namespace
} // namespace SpectralViewOverlayTests
