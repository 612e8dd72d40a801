/*
 * Checks how the look-and-feel draws a text button's background and which font it chooses, by
 * installing it on plain JUCE buttons. Background tests paint a 60 x 24 button over a dark ground
 * and probe single pixels of the fill, outline and corners. The font is asked for directly, and
 * the colours are compared with those of an unchanged LookAndFeel_V4. Buttons refer to the
 * look-and-feel without owning it, so it is declared before them and detached after painting.
 */
#include "gui/kit/CloseButtonLookAndFeel.h"
#include "gui/kit/Fonts.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

namespace CloseButtonLookAndFeelTests
{
namespace
{

using quillfen::test::ImageProbe;

namespace
{
    const juce::Colour ground { 0xff0a0a0a };
    const juce::Colour idleFill { 0xff101010 };
    const juce::Colour hoveredFill { 0xff4a4a4a };
    const juce::Colour onFill { 0xff3d7ce0 };
    const juce::Colour outline { 0xff262626 };
}

TEST (CloseButtonLookAndFeel, FillIsAccentWhileToggledOnEvenHoveredOrPressedElseGreyOnHoverOrPress)
{
    struct Case
    {
        // Used both in failure traces and in the image's name, so it must differ from row to row.
        const char* what;
        bool toggled;
        juce::Button::ButtonState state;
        juce::Colour fill;
    };

    // Toggled on wins over hover and press: the last three rows share one fill, while hovered and
    // pressed share the grey only when off.
    const Case cases[] = {
        { "idle", false, juce::Button::buttonNormal, idleFill },
        { "hovered", false, juce::Button::buttonOver, hoveredFill },
        { "pressed", false, juce::Button::buttonDown, hoveredFill },
        { "on", true, juce::Button::buttonNormal, onFill },
        { "on, hovered", true, juce::Button::buttonOver, onFill },
        { "on, pressed", true, juce::Button::buttonDown, onFill },
    };

    CloseButtonLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        // The state is set without notifying listeners, as only the look of the button matters
        // here.
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setState (c.state);

        ImageProbe shot (quillfen::test::paintOver (button, 60, 24, ground), quillfen::test::currentTestName() + "-" + c.what);
        if (c.state == juce::Button::buttonNormal && ! c.toggled)
            shot.save();

        // The button has no caption, so its centre shows the bare fill.
        EXPECT_TRUE (shot.pixelIs (30, 12, c.fill, 1));
        // The outline is centred on the fill's edge at 0.5: it covers the outer rows and columns.
        EXPECT_TRUE (shot.pixelIs (30, 0, outline, 1));
        EXPECT_TRUE (shot.pixelIs (30, 23, outline, 1));
        EXPECT_TRUE (shot.pixelIs (0, 12, outline, 1));
        EXPECT_TRUE (shot.pixelIs (59, 12, outline, 1));
        EXPECT_TRUE (shot.pixelIs (0, 0, ground, 2)) << "rounded corner";

        button.setLookAndFeel (nullptr);
    }
}

TEST (CloseButtonLookAndFeel, CornersAreRoundedByAboutFourPixels)
{
    CloseButtonLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setLookAndFeel (&lookAndFeel);
    // Left idle and untoggled, so the fill inside the corner is the idle one.
    ImageProbe shot (quillfen::test::paintOver (button, 60, 24, ground));

    // A corner of radius 4.02 around (4.52, 4.52): the pixel at the corner's diagonal, 1 in,
    // is still outside; 4 in along the edge is on the straight outline.
    EXPECT_TRUE (shot.pixelIs (1, 1, ground, 24)) << "mostly outside the corner";
    EXPECT_TRUE (shot.pixelIs (5, 0, outline, 6));
    EXPECT_TRUE (shot.pixelIs (0, 5, outline, 6));
    // Past the curve and inside the outline the plain fill has begun.
    EXPECT_TRUE (shot.pixelIs (5, 5, idleFill, 1));
    button.setLookAndFeel (nullptr);
}

TEST (CloseButtonLookAndFeel, CaptionIsTheEmbeddedMediumFaceAtSixTenthsOfTheHeightUpTo14)
{
    struct Case
    {
        int buttonHeight;
        float fontHeight;
    };

    // Six tenths of 22 is 13.2. For 24 it would be 14.4 and for 40 it would be 24, so both are
    // held at 14.
    const Case cases[] = { { 10, 6.0f }, { 20, 12.0f }, { 22, 13.2f }, { 24, 14.0f }, { 40, 14.0f } };

    CloseButtonLookAndFeel lookAndFeel;
    juce::TextButton button ("CLOSE");
    // The loop below dereferences this typeface, so the test stops here if it did not load.
    ASSERT_NE (Fonts::get().mediumTypeface, nullptr);

    for (const auto& c : cases)
    {
        // The height is passed as an argument, so the button needs no bounds.
        const auto font = lookAndFeel.getTextButtonFont (button, c.buttonHeight);
        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-4f) << "button height " << c.buttonHeight;
        EXPECT_EQ (font.getTypefaceName(), Fonts::get().mediumTypeface->getName());
    }
}

TEST (CloseButtonLookAndFeel, SetsNoColoursOfItsOwn)
{
    CloseButtonLookAndFeel lookAndFeel;
    juce::LookAndFeel_V4 plain;

    // Equal values for these four ids mean that the look-and-feel leaves the JUCE defaults in
    // place, so text and window colours have to be set elsewhere if others are wanted.
    for (const int colourId : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::textColourOffId,
                                (int) juce::TextButton::textColourOnId, (int) juce::ResizableWindow::backgroundColourId })
        EXPECT_EQ (lookAndFeel.findColour (colourId).getARGB(), plain.findColour (colourId).getARGB());
}

} // namespace
} // namespace CloseButtonLookAndFeelTests
