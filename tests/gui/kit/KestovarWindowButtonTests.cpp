/*
 * Checks the title bar buttons that the dialog look creates: which types it answers, and the
 * shape, position and colour of their glyphs. Each test gets its buttons through makeButton, sets
 * a size or state directly instead of using a mouse, renders them off screen and measures the ink
 * with an ImageProbe. The expected geometry follows one rule, an inset of three tenths of the
 * button's height on each side with a square glyph centred in what remains, so a change to that
 * rule affects the numbers in several tests.
 */
#include "gui/kit/KestovarDialogLookAndFeel.h"
#include "gui/kit/KestovarWindowButton.h"
#include "support/gui/ImageProbe.h"

#include "LookAndFeelProbes.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace KestovarWindowButtonTests
{
namespace
{

using quillfen::test::ImageProbe;

namespace
{
    const juce::Colour transparent = juce::Colours::transparentBlack;
    const juce::Colour idleGlyph { 0xff565654 };
    // Alpha 0xd9 is 217 of 255, about 85 percent, over the same RGB as the pressed glyph. On a
    // clear ground that alpha stays in the image, which is how the two states are told apart.
    const juce::Colour hoveredGlyph { 0xd9d8d8d5 };
    const juce::Colour pressedGlyph { 0xffd8d8d5 };

    // The caller owns the button. The look is a local that is destroyed on return, so the button
    // has to work without the look that made it.
    std::unique_ptr<juce::Button> makeButton (int buttonType)
    {
        KestovarDialogLookAndFeel lookAndFeel;
        return std::unique_ptr<juce::Button> (lookAndFeel.createDocumentWindowButton (buttonType));
    }

    // The idle glyph is opaque, so alpha measures coverage: a pixel counts when it is more than
    // about half covered, and faint edges do not.
    bool inked (const ImageProbe& shot, int x, int y) { return shot.image.getPixelAt (x, y).getAlpha() > 0x80; }
}

TEST (KestovarWindowButton, TheDialogLookMakesMinimiseMaximiseAndCloseAndNothingElse)
{
    struct Case
    {
        int buttonType;
        const char* name;  // null: no button
    };

    // JUCE's button types are the single bits 1, 2 and 4. The values 3, 5 and 7 combine them and 0
    // and 8 contain none, so a look that tested bits instead of comparing the whole value would
    // wrongly return a button for some of these.
    const Case cases[] = {
        { juce::DocumentWindow::minimiseButton, "minimise" },
        { juce::DocumentWindow::maximiseButton, "maximise" },
        { juce::DocumentWindow::closeButton, "close" },
        { 3, nullptr },
        { 0, nullptr },
        { 5, nullptr },
        { 7, nullptr },
        { 8, nullptr },
        { -1, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttonType);
        const auto button = makeButton (c.buttonType);

        if (c.name == nullptr)
        {
            EXPECT_EQ (button, nullptr);
            continue;
        }

        ASSERT_NE (button, nullptr);
        EXPECT_NE (dynamic_cast<KestovarWindowButton*> (button.get()), nullptr);
        EXPECT_EQ (button->getName(), c.name);
    }
}

TEST (KestovarWindowButton, GlyphsAreABarAPlusAndACross)
{
    struct Case
    {
        int buttonType;
        // Four samples are enough to separate the shapes: the bar inks the centre and the left,
        // the plus adds the point above, and the cross has the diagonal point but neither of the
        // straight ones. The points lie 14 pixels from the centre, inside the glyph's square.
        bool centre, aboveCentre, leftOfCentre, upperLeft;
    };

    // A 100-pixel button leaves a 40-pixel square for the glyph, from 30 to 70.
    const Case cases[] = {
        { juce::DocumentWindow::minimiseButton, true, false, true, false },
        { juce::DocumentWindow::maximiseButton, true, true, true, false },
        { juce::DocumentWindow::closeButton, true, false, false, true },
    };

    for (const auto& c : cases)
    {
        const auto button = makeButton (c.buttonType);
        ASSERT_NE (button, nullptr);
        SCOPED_TRACE (button->getName());

        ImageProbe shot (quillfen::test::snapshotOf (*button, 100, 100), quillfen::test::currentTestName() + "-" + button->getName());
        shot.save();
        EXPECT_EQ (inked (shot, 50, 50), c.centre);
        EXPECT_EQ (inked (shot, 50, 36), c.aboveCentre);
        EXPECT_EQ (inked (shot, 36, 50), c.leftOfCentre);
        EXPECT_EQ (inked (shot, 36, 36), c.upperLeft);
        EXPECT_TRUE (juce::Rectangle<int> (30, 30, 40, 40).contains (shot.boundsOfAllBut (transparent)));
    }
}

TEST (KestovarWindowButton, GlyphSitsInASquareInsetByThreeTenthsOfTheHeight)
{
    struct Case
    {
        int w, h;
        // For 30 x 20 the inset is 0.3 * 20 = 6 on every side, and the 8-pixel square moves a
        // further (18 - 8) / 2 = 5 to the right, giving x = 11. For 40 x 40 the inset is 12 and
        // the square is 16.
        juce::Rectangle<int> glyph;
    };

    // 20 × 20: the 8 × 8 square at (6, 6). 30 × 20: the target area is 18 × 8 and the square
    // glyph is centred in it.
    const Case cases[] = {
        { 20, 20, { 6, 6, 8, 8 } },
        { 30, 20, { 11, 6, 8, 8 } },
        { 40, 40, { 12, 12, 16, 16 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        // The cross reaches towards all four corners, so its ink shows both the width and the
        // height of the square; the minimise bar would not show the height.
        const auto button = makeButton (juce::DocumentWindow::closeButton);
        ImageProbe shot (quillfen::test::snapshotOf (*button, c.w, c.h),
                         quillfen::test::currentTestName() + "-" + juce::String (c.w) + "x" + juce::String (c.h));

        const auto ink = shot.boundsOfAllBut (transparent);
        EXPECT_TRUE (c.glyph.contains (ink)) << ink.toString() << " outside " << c.glyph.toString();
        EXPECT_GE (ink.getWidth(), c.glyph.getWidth() - 1);
        EXPECT_GE (ink.getHeight(), c.glyph.getHeight() - 1);
    }
}

TEST (KestovarWindowButton, GlyphIsMutedIdleTranslucentWhenHoveredAndOpaqueWhenPressed)
{
    struct Case
    {
        juce::Button::ButtonState state;
        juce::Colour glyph;
        const char* what;
    };

    // A pressed button is also under the mouse: highlighted and down at once is opaque.
    const Case cases[] = {
        { juce::Button::buttonNormal, idleGlyph, "idle" },
        { juce::Button::buttonOver, hoveredGlyph, "hovered" },
        { juce::Button::buttonDown, pressedGlyph, "pressed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto button = makeButton (juce::DocumentWindow::minimiseButton);
        button->setState (c.state);

        // The minimise bar of a 100-pixel button is 5.6 pixels thick: its middle is solid.
        ImageProbe shot (quillfen::test::snapshotOf (*button, 100, 100), quillfen::test::currentTestName() + "-" + c.what);
        // The bar is centred on y = 50 and covers 47.2 to 52.8, so row 50 is fully inside it. The
        // tolerance of 2 absorbs rounding when a translucent colour is stored premultiplied.
        EXPECT_TRUE (shot.pixelIs (50, 50, c.glyph, 2));
        EXPECT_TRUE (shot.pixelIs (35, 50, c.glyph, 2));
    }
}

TEST (KestovarWindowButton, DrawsNoBackground)
{
    // All three states are tried because a background could appear on hover or press alone.
    for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
    {
        const auto button = makeButton (juce::DocumentWindow::closeButton);
        button->setState (state);
        ImageProbe shot (quillfen::test::snapshotOf (*button, 40, 24));

        // 40 x 24: the glyph is the 9.6-pixel square at (15.2, 7.2); all around it stays clear.
        const juce::Rectangle<int> glyphSquare (15, 7, 10, 10);
        const auto ink = shot.boundsOfAllBut (transparent);
        EXPECT_FALSE (ink.isEmpty());
        EXPECT_TRUE (glyphSquare.contains (ink)) << "state " << (int) state << ": " << ink.toString();
    }
}

TEST (KestovarWindowButton, ADegenerateButtonDrawsOnlyWithinItself)
{
    for (const auto& [w, h] : { std::pair { 1, 1 }, std::pair { 2, 2 }, std::pair { 1, 20 }, std::pair { 20, 1 } })
    {
        const auto button = makeButton (juce::DocumentWindow::closeButton);
        button->setBounds (0, 0, w, h);
        // The image is larger than the button in at least one direction, so ink beyond the
        // button's bounds has somewhere to show up.
        ImageProbe shot (quillfen::test::drawnInto (20, 20, [&] (juce::Graphics& g) { button->paintEntireComponent (g, true); }));
        const auto ink = shot.boundsOfAllBut (transparent);
        // No ink is acceptable too: a 1 x 1 button leaves a square of only 0.4 pixels for the
        // glyph.
        EXPECT_TRUE (ink.isEmpty() || juce::Rectangle<int> (0, 0, w, h).contains (ink)) << w << " x " << h << ": " << ink.toString();
    }
}

} // namespace
} // namespace KestovarWindowButtonTests
