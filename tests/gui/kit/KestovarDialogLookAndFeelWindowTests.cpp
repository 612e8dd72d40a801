// Under a display: the dialog look as the default look of a shown main window.
#include "gui/kit/KestovarDialogLookAndFeel.h"
#include "gui/kit/KestovarWindowButton.h"
#include "support/gui/ImageProbe.h"

#include "LookAndFeelProbes.h"

#include <gtest/gtest.h>

namespace KestovarDialogLookAndFeelWindowTests
{
namespace
{

using quillfen::test::ImageProbe;

namespace
{
    const juce::Colour barFill { 0xff0a0a0a };
    const juce::Colour barLine { 0xff262626 };
    const juce::Colour activeTitle { 0xffd8d8d5 };
    const juce::Colour idleGlyph { 0xff565654 };
}

using KestovarDialogLookAndFeelWindow = quillfen::test::ShownWindowTest;

TEST_F (KestovarDialogLookAndFeelWindow, ActiveWindowDrawsABrightTitleBetweenKestovarButtons)
{
    // Installed before the window is built, so that the window gets its title bar buttons from
    // this look.
    KestovarDialogLookAndFeel::installAsDefault();

    {
        // The inner scope destroys the window before the default look is reset below, so no window
        // is left using the dialog look at that point.
        juce::DocumentWindow window ("Quillfen", barFill,
                                     juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton);
        // The bright title depends on the window being active, so the test cannot go on without
        // it.
        ASSERT_TRUE (showActive (window, 480, 160));
        EXPECT_TRUE (window.hasKeyboardFocus (true));

        auto* minimise = window.getMinimiseButton();
        auto* close = window.getCloseButton();
        ASSERT_NE (dynamic_cast<KestovarWindowButton*> (minimise), nullptr);
        ASSERT_NE (dynamic_cast<KestovarWindowButton*> (close), nullptr);
        // Only the minimise and close flags were passed to the constructor.
        EXPECT_EQ (window.getMaximiseButton(), nullptr);
        EXPECT_EQ (minimise->getName(), "minimise");
        EXPECT_EQ (close->getName(), "close");

        // The snapshot covers the local bounds, so the title bar area and the buttons' bounds can
        // be used as image coordinates unchanged.
        ImageProbe shot (window.createComponentSnapshot (window.getLocalBounds()));
        shot.save();

        const auto bar = window.getTitleBarArea();
        ASSERT_GT (bar.getHeight(), 0);
        EXPECT_TRUE (bar.contains (minimise->getBounds()));
        EXPECT_TRUE (bar.contains (close->getBounds()));
        EXPECT_TRUE (shot.pixelIs (bar.getX() + 2, bar.getY() + 2, barFill));
        // A strip one pixel high at the bar's foot. A full count also shows that the buttons do
        // not paint over the line.
        EXPECT_EQ (shot.countOf (barLine, 0, bar.withTop (bar.getBottom() - 1)), bar.getWidth());

        // The title lies left of the buttons; while the window is active it is bright.
        const auto titleArea = bar.withRight (minimise->getX()).withTrimmedBottom (1);
        const auto title = shot.boundsOfAllBut (barFill, 0, titleArea);
        ASSERT_FALSE (title.isEmpty());
        const auto brightest = quillfen::test::brightestPixelIn (shot.image, title);
        EXPECT_TRUE (quillfen::test::isInkOver (shot.image.getPixelAt (brightest.x, brightest.y), activeTitle, barFill, 0.5f));

        // The buttons draw their muted glyphs straight on the bar.
        for (auto* button : { minimise, close })
        {
            SCOPED_TRACE (button->getName());
            const auto area = button->getBounds();
            // A glyph covers a small part of its button, so more than half of the area must still
            // be the exact bar fill.
            EXPECT_GT (shot.countOf (barFill, 0, area), area.getWidth() * area.getHeight() / 2) << "no background";
            const auto glyph = quillfen::test::brightestPixelIn (shot.image, area);
            EXPECT_TRUE (quillfen::test::isInkOver (shot.image.getPixelAt (glyph.x, glyph.y), idleGlyph, barFill, 0.5f));
        }

        window.setVisible (false);
    }

    // Returns to JUCE's own default look for the tests that follow in this process.
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

} // namespace
} // namespace KestovarDialogLookAndFeelWindowTests
