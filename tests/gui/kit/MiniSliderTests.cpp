// MiniSlider headless: the mouse mapping against the painted track, the double-click reset,
// the track's layout and the colours of track, fill and thumb.
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MiniSlider.h"
#include "support/gui/ImageProbe.h"
#include "support/gui/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace MiniSliderTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr int sliderWidth = 100;
    constexpr int sliderHeight = 20;
    // Text is checked at four times its size, so that strokes are wide enough to hold pixels of
    // the pure ink colour.
    constexpr int magnification = 4;

    const juce::Colour panel = KestovarGUIPalette::panel;
    const juce::Colour trackFill { 0xff161616 };

    const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

    // Mouse tests start from a slider painted once, because painting sets the track that the mouse
    // is mapped against. A position gives t = (x - 4) / 92, held within 0 to 1, and the value -20
    // + 40 t: x 73 gives t 0.75 and the value 10.
    class MiniSliderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            slider.minimum = -20.0f;
            slider.maximum = 20.0f;
            slider.value = 0.0f;
            slider.onChange = [this] (float v) { reported.push_back (v); };
            // Without texts the track spans x 4 .. 96 of a 100-px slider.
            paintOver (slider, sliderWidth, sliderHeight, panel);
        }

        void pressAt (float x, int clicks = 1) { slider.mouseDown (mouseEventOn (slider, { x, 10.0f }, leftButton, clicks)); }
        void dragTo (float x) { slider.mouseDrag (mouseEventOn (slider, { x, 10.0f })); }
        void releaseAt (float x) { slider.mouseUp (mouseEventOn (slider, { x, 10.0f })); }
        // Calls only the double-click handler; the second press that goes with it has to be sent
        // separately, as pressAt (x, 2).
        void doubleClickAt (float x) { slider.mouseDoubleClick (mouseEventOn (slider, { x, 10.0f }, leftButton, 2)); }

        MiniSlider slider;
        std::vector<float> reported;
    };
}

TEST_F (MiniSliderTest, PaintLaysOutTheTrackBetweenTheTexts)
{
    // The 4-px insets leave 92 of the 100 px, and a 3-px track centred in 20 px starts at 8.5.
    EXPECT_EQ (slider.track, juce::Rectangle<float> (4.0f, 8.5f, 92.0f, 3.0f));

    slider.label = "FLOOR";
    slider.valueText = "-90 dB";
    paintOver (slider, 200, sliderHeight, panel);
    const auto font = MiniSlider::textFont();
    // Each text takes its own width plus a 5-px gap, and the 4-px inset comes on top of that.
    const auto labelWidth = font.getStringWidthFloat ("FLOOR") + 5.0f;
    const auto valueWidth = font.getStringWidthFloat ("-90 dB") + 5.0f;
    EXPECT_FLOAT_EQ (slider.track.getX(), labelWidth + 4.0f);
    EXPECT_FLOAT_EQ (slider.track.getRight(), 200.0f - valueWidth - 4.0f);
    EXPECT_FLOAT_EQ (slider.track.getY(), 8.5f);
    EXPECT_FLOAT_EQ (slider.track.getHeight(), 3.0f);
}

TEST_F (MiniSliderTest, NarrowerThanItsTextsKeepsATenPixelTrack)
{
    // The texts leave no room for a track at these widths; it stops shrinking at 10 px, even where
    // that is wider than the slider itself.
    slider.label = "PERSISTENCE";
    slider.valueText = "1000 ms";
    for (int width : { 40, 12, 1 })
    {
        paintOver (slider, width, sliderHeight, panel);
        EXPECT_FLOAT_EQ (slider.track.getWidth(), 10.0f) << width;
        EXPECT_FLOAT_EQ (slider.track.getHeight(), 3.0f) << width;
    }
}

TEST_F (MiniSliderTest, PressAndDragMapTheTrackOntoTheRange)
{
    pressAt (50.0f);          // t = 46 / 92
    EXPECT_TRUE (slider.dragging);
    EXPECT_TRUE (reported.empty()) << "a press at the current value calls nothing";
    dragTo (73.0f);           // t = 0.75
    dragTo (-30.0f);          // left of the track
    dragTo (400.0f);          // right of it
    releaseAt (400.0f);
    EXPECT_FALSE (slider.dragging);
    // The two drags beyond the track are held at its ends, so they report -20 and 20 rather than
    // extrapolated values. The release adds no report of its own.
    EXPECT_EQ (reported, (std::vector<float> { 10.0f, -20.0f, 20.0f }));
    EXPECT_FLOAT_EQ (slider.value, 20.0f);

    dragTo (400.0f);          // no change, no call
    EXPECT_EQ (reported.size(), 3u);
}

TEST_F (MiniSliderTest, PressBeforeTheFirstPaintMapsAgainstWidthOne)
{
    // setBounds gives a size without painting, so the track is still empty. The mapping then takes
    // a width of 1 from x 0 instead of dividing by zero: 0.25 gives 2.5 in a range of 0 to 10, and
    // 50 is held at 10.
    MiniSlider unpainted;
    unpainted.maximum = 10.0f;
    unpainted.value = 0.0f;
    unpainted.setBounds (0, 0, sliderWidth, sliderHeight);
    std::vector<float> values;
    unpainted.onChange = [&] (float v) { values.push_back (v); };

    ASSERT_TRUE (unpainted.track.isEmpty());
    unpainted.mouseDown (mouseEventOn (unpainted, { 0.25f, 10.0f }));
    unpainted.mouseDrag (mouseEventOn (unpainted, { 50.0f, 10.0f }));
    EXPECT_EQ (values, (std::vector<float> { 2.5f, 10.0f }));
}

TEST_F (MiniSliderTest, DoubleClickWithResetIgnoresTheSecondPressAndRestoresTheDefault)
{
    slider.doubleClickResets = true;
    slider.defaultValue = -6.0f;

    pressAt (73.0f);
    releaseAt (73.0f);
    pressAt (96.0f, 2);       // the second press of the double click
    EXPECT_FALSE (slider.dragging);
    // x 96 is the right end of the track, so the value would be 20 had the second press counted.
    EXPECT_FLOAT_EQ (slider.value, 10.0f);
    doubleClickAt (96.0f);
    releaseAt (96.0f);
    EXPECT_EQ (reported, (std::vector<float> { 10.0f, -6.0f }));

    // The default is clamped into the range; a double click at the default calls nothing.
    slider.defaultValue = 100.0f;
    doubleClickAt (10.0f);
    EXPECT_FLOAT_EQ (slider.value, 20.0f);
    doubleClickAt (10.0f);
    EXPECT_EQ (reported, (std::vector<float> { 10.0f, -6.0f, 20.0f }));
}

TEST_F (MiniSliderTest, DoubleClickWithoutResetActsAsTwoPresses)
{
    // With the reset left off, the second press jumps to 20 and starts a drag, the double-click
    // handler leaves both alone, and this default is never reported.
    slider.defaultValue = -6.0f;
    pressAt (73.0f);
    releaseAt (73.0f);
    pressAt (96.0f, 2);
    EXPECT_TRUE (slider.dragging);
    doubleClickAt (96.0f);
    EXPECT_TRUE (slider.dragging);
    releaseAt (96.0f);
    EXPECT_EQ (reported, (std::vector<float> { 10.0f, 20.0f }));
}

TEST_F (MiniSliderTest, DisabledSliderStillFollowsTheMouse)
{
    // Disabling changes the colours in the paint tests below but not the mouse handling: x 4 is t
    // = 0, so the press reports the minimum.
    slider.enabled = false;
    pressAt (4.0f);
    EXPECT_EQ (reported, (std::vector<float> { -20.0f }));
}

TEST_F (MiniSliderTest, HoverFollowsEnterAndExit)
{
    slider.mouseEnter (mouseEventOn (slider, { 50.0f, 10.0f }, {}));
    EXPECT_TRUE (slider.hovered);
    slider.mouseExit (mouseEventOn (slider, { 150.0f, 10.0f }, {}));
    EXPECT_FALSE (slider.hovered);
}

// Painting -----------------------------------------------------------------------------------

namespace
{
    /** A 100 x 20 slider without texts: track (4, 8.5, 92, 3), thumb on y 10. */
    ImageProbe paintedSlider (MiniSlider& slider, const juce::String& suffix = {})
    {
        // Painting also sets the slider's track. The suffix keeps the names apart when one test
        // paints several images.
        return ImageProbe (paintOver (slider, sliderWidth, sliderHeight, panel), currentTestName() + suffix);
    }

    juce::Colour over (juce::Colour base, juce::Colour layer) { return base.overlaidWith (layer); }
}

TEST (MiniSliderPaint, FillRunsToTheThumbInTheEnabledOrDimmedColour)
{
    for (bool enabled : { true, false })
    {
        MiniSlider slider;
        slider.enabled = enabled;  // value 0.5 of 0..1: thumb centred at x 50
        auto shot = paintedSlider (slider, enabled ? "-enabled" : "-disabled");
        const auto fill = over (trackFill, juce::Colour (enabled ? 0xbf3d7ce0 : 0x804a4a48));
        // The track covers y 8.5 to 11.5, so only rows 9 and 10 are filled in full; rows 8 and 11
        // are half covered and are not sampled. x 20 lies left of the thumb and x 70 right of it.
        EXPECT_TRUE (shot.pixelIs (20, 9, fill, 2)) << enabled;
        EXPECT_TRUE (shot.pixelIs (20, 10, fill, 2)) << enabled;
        EXPECT_TRUE (shot.pixelIs (70, 9, trackFill)) << enabled;
        EXPECT_TRUE (shot.pixelIs (20, 7, panel)) << enabled;
        EXPECT_TRUE (shot.pixelIs (20, 12, panel)) << enabled;
    }
}

TEST (MiniSliderPaint, ThumbColourFollowsEnabledHoverAndDrag)
{
    struct Case
    {
        bool enabled, hovered, dragging;
        juce::Colour thumb;
    };
    // Hover and drag each brighten the thumb, but the last case shows that disabled wins over
    // both.
    const Case cases[] = {
        { true, false, false, juce::Colour (0xffa8a8a4) },
        { true, true, false, juce::Colour (0xffe8e8e5) },
        { true, false, true, juce::Colour (0xffe8e8e5) },
        { false, true, true, juce::Colour (0xff4a4a48) },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        MiniSlider slider;
        slider.enabled = c.enabled;
        slider.hovered = c.hovered;
        slider.dragging = c.dragging;
        auto shot = paintedSlider (slider, "-" + juce::String (index++));
        // Diameter 7 around (50, 10): pixels 48 .. 51 across lie wholly inside.
        for (auto [x, y] : { std::pair { 50, 10 }, std::pair { 48, 9 }, std::pair { 51, 10 }, std::pair { 50, 8 } })
            EXPECT_TRUE (shot.pixelIs (x, y, c.thumb)) << index << " at " << x << ", " << y;
        EXPECT_TRUE (shot.pixelIs (50, 14, panel)) << index;
    }
}

TEST (MiniSliderPaint, EqualEndsPutFillAndThumbAtTheTrackStart)
{
    MiniSlider slider;
    // A range of zero length would mean dividing by zero, so the position has to come out as 0.
    // The thumb is then centred at x 4 and ends at 7.5, which leaves pixels 9 and 20 as bare track
    // without fill.
    slider.minimum = slider.maximum = slider.value = 3.0f;
    auto shot = paintedSlider (slider);
    EXPECT_TRUE (shot.pixelIs (4, 10, juce::Colour (0xffa8a8a4)));
    EXPECT_TRUE (shot.pixelIs (20, 9, trackFill));
    EXPECT_TRUE (shot.pixelIs (9, 9, trackFill));
}

TEST (MiniSliderPaint, TextsAreDrawnInTheirColoursBesideTheTrack)
{
    for (bool enabled : { true, false })
    {
        MiniSlider slider;
        slider.label = "FLOOR";
        slider.valueText = "-90 dB";
        slider.enabled = enabled;
        ImageProbe shot (paintMagnified (slider, 200, sliderHeight, panel, magnification), currentTestName() + (enabled ? "-enabled" : "-disabled"));
        shot.save();
        const juce::Colour ink (enabled ? 0xff8a8a86 : 0xff4a4a48);

        // The track is held in unmagnified pixels. Its right end is rounded up below, so that the
        // value's search area cannot take in a partly covered last column.
        const auto trackStart = (int) slider.track.getX() * magnification;
        const auto trackEnd = (int) std::ceil (slider.track.getRight()) * magnification;
        // Both areas stay a further 4 px clear of the track, so that whatever is found in them is
        // text.
        const auto label = shot.boundsOfAllBut (panel, 2, { 0, 0, trackStart - 4 * magnification, sliderHeight * magnification });
        const auto value = shot.boundsOfAllBut (panel, 2, { trackEnd + 4 * magnification, 0, 200 * magnification, sliderHeight * magnification });
        EXPECT_FALSE (label.isEmpty());
        EXPECT_FALSE (value.isEmpty());
        // The bounds are in magnified pixels: the label has to begin within the first 2 px of the
        // slider and the value to end within the last 5 of 200.
        EXPECT_LE (label.getX(), 2 * magnification) << "left-aligned";
        EXPECT_GE (value.getRight(), 195 * magnification) << "right-aligned";
        EXPECT_GT (shot.countOf (ink, 2, label), 0);
        EXPECT_GT (shot.countOf (ink, 2, value), 0);
    }
}

TEST (MiniSliderPaint, ZeroAndOnePixelWideSlidersPaintCleanly)
{
    for (int width : { 0, 1 })
    {
        MiniSlider slider;
        slider.label = "PERSISTENCE";
        slider.valueText = "1000 ms";
        slider.hovered = true;
        slider.setBounds (0, 0, width, sliderHeight);
        // An image cannot be 0 px wide, so the slider paints directly into one of fixed size.
        juce::Image image (juce::Image::ARGB, 24, sliderHeight, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            g.fillAll (panel);
            slider.paint (g);
        }
        // The 10-px track sits centred on the 4-px insets: x -1 .. 9 of a 0-px slider.
        EXPECT_FLOAT_EQ (slider.track.getWidth(), 10.0f);
        EXPECT_FLOAT_EQ (slider.track.getX(), (float) width - 1.0f);
    }
}

} // namespace
} // namespace MiniSliderTests
