/*
 * Drives a text button through the update badge's look-and-feel and judges the result from
 * snapshots. Because the badge leaves its background transparent, whatever is not transparent
 * counts as text, which lets the tests measure ink and read its colour directly. Placement is
 * compared with font metrics, and clipping with reference images drawn by JUCE itself.
 */
#include "gui/kit/QuillfenUpdateBadgeLookAndFeel.h"
#include "support/gui/ImageProbe.h"

#include "LookAndFeelProbes.h"

#include <gtest/gtest.h>

namespace QuillfenUpdateBadgeLookAndFeelTests
{
namespace
{

using quillfen::test::ImageProbe;

namespace
{
    const juce::Colour transparent = juce::Colours::transparentBlack;
    // An alpha of 0xd1 is 209 of 255, about 82 %; the hovered colour has the same RGB at full
    // alpha.
    const juce::Colour restingText { 0xd1ffe0ff };
    const juce::Colour hoveredText { 0xffffe0ff };

    /** A full block: solid pixels whatever the face, to read the text colour from. */
    const juce::String solidText = juce::String::fromUTF8 ("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88");

    // Keeps a button together with the look-and-feel it points to. The look-and-feel is declared
    // first, so it is destroyed after the button that uses it.
    struct Badge
    {
        explicit Badge (const juce::String& text) : button (text) { button.setLookAndFeel (&lookAndFeel); }
        // The button does not own its look-and-feel, so the pointer is cleared before either
        // member goes away.
        ~Badge() { button.setLookAndFeel (nullptr); }

        QuillfenUpdateBadgeLookAndFeel lookAndFeel;
        juce::TextButton button;
    };
}

TEST (QuillfenUpdateBadgeLookAndFeel, DrawsNoBackgroundOrOutline)
{
    for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        // With no text to draw, any visible pixel could come only from a background or an outline.
        Badge badge ({});
        badge.button.setState (state);
        ImageProbe shot (quillfen::test::snapshotOf (badge.button, 120, 22));
        EXPECT_EQ (shot.countOf (transparent), 120 * 22) << "state " << (int) state;
    }
}

TEST (QuillfenUpdateBadgeLookAndFeel, TextIsBrandPinkTranslucentAtRestAndOpaqueUnderTheMouse)
{
    struct Case
    {
        juce::Button::ButtonState state;
        juce::Colour text;
        const char* what;
    };

    const Case cases[] = {
        { juce::Button::buttonNormal, restingText, "resting" },
        { juce::Button::buttonOver, hoveredText, "hovered" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Badge badge (solidText);
        badge.button.setState (c.state);

        // At 22 pixels the text is the framework's sans-serif face at 13.2.
        EXPECT_NEAR (badge.lookAndFeel.getTextButtonFont (badge.button, 22).getHeight(), 13.2f, 1.0e-4f);

        // The state becomes part of the probe's name, which keeps the two images of this test
        // apart.
        ImageProbe shot (quillfen::test::snapshotOf (badge.button, 120, 22), quillfen::test::currentTestName() + "-" + c.what);
        shot.save();
        // Searching for the densest pixel avoids fixing a glyph position. Inside a solid block
        // that pixel is fully covered, so its alpha is the text colour's own and not an
        // antialiased edge.
        const auto densest = quillfen::test::mostOpaquePixelIn (shot.image, shot.image.getBounds());
        // Stored premultiplied: a translucent pixel reads back within 2 per channel.
        EXPECT_TRUE (shot.pixelIs (densest.x, densest.y, c.text, 2));
    }
}

TEST (QuillfenUpdateBadgeLookAndFeel, TextIsCentredOnTheWholeButton)
{
    Badge badge ("UPDATE 1.2.0 AVAILABLE");
    ImageProbe shot (quillfen::test::snapshotOf (badge.button, 240, 22));
    shot.save();

    const auto ink = shot.boundsOfAllBut (transparent);
    ASSERT_FALSE (ink.isEmpty());
    // The ink's centre stands for the text's centre. The vertical tolerance is wider because
    // capitals and digits have no descenders and need not sit in the middle of the font's line
    // height.
    EXPECT_NEAR ((float) ink.getCentreX(), 120.0f, 1.5f);
    EXPECT_NEAR ((float) ink.getCentreY(), 11.0f, 2.0f);
    EXPECT_NEAR ((float) ink.getWidth(), juce::Font (13.2f).getStringWidthFloat ("UPDATE 1.2.0 AVAILABLE"), 2.5f);
}

TEST (QuillfenUpdateBadgeLookAndFeel, TextTooWideIsClippedNotShortenedWithAnEllipsis)
{
    const juce::String text ("UPDATE 1.2.0 AVAILABLE");
    Badge badge (text);
    badge.button.setBounds (0, 0, 80, 22);

    // Draws the reference with the badge's resting colour and font height, so the ellipsis flag is
    // the one difference between the two variants.
    const auto drawnAs = [&] (bool ellipsis)
    {
        return quillfen::test::drawnInto (80, 22, [&] (juce::Graphics& g)
        {
            g.setColour (restingText);
            g.setFont (juce::Font (13.2f));
            g.drawText (text, 0, 0, 80, 22, juce::Justification::centred, ellipsis);
        });
    };

    const auto clipped = drawnAs (false);
    const auto shortened = drawnAs (true);
    const ImageProbe shot (quillfen::test::snapshotOf (badge.button, 80, 22));

    // Exact comparison without tolerance. The loops follow the size of `a`, so both images must
    // have the same dimensions; here each is 80 × 22.
    const auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    ASSERT_FALSE (sameImage (clipped, shortened)) << "the two references must differ for the test to tell them apart";
    EXPECT_TRUE (sameImage (shot.image, clipped));
    EXPECT_FALSE (sameImage (shot.image, shortened));
}

} // namespace
} // namespace QuillfenUpdateBadgeLookAndFeelTests
