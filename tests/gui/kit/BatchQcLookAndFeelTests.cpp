/*
 * Checks the colours, fonts and pixels that a look and feel gives to buttons, combo boxes and
 * menus, without opening a window. Small helpers call its drawing methods directly on a widget
 * that is on no screen, so hover and press are plain arguments while the enabled state is read
 * from the widget. Backgrounds and combo boxes are drawn over an opaque ground and captions over
 * nothing, which leaves the text as the sole ink in its image. The tests then compare single
 * pixels, or the bounds of the ink, with values worked out from the colour constants. Each test
 * builds its own look.
 */
#include "gui/kit/BatchQcLookAndFeel.h"
#include "gui/kit/Fonts.h"
#include "gui/kit/Theme.h"
#include "support/gui/ImageProbe.h"

#include "LookAndFeelProbes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace BatchQcLookAndFeelTests
{
namespace
{

using quillfen::test::ImageProbe;

namespace
{
    const juce::Colour ground { 0xff0a0a0a };
    const juce::Colour controlFill { 0xff161616 };
    // The one translucent fill here: its alpha 0x2b is about 17 percent, so over the ground it
    // comes out near (19, 29, 46). That is why expected fills are computed with overlaidWith and
    // not compared with this constant.
    const juce::Colour hoverTint { 0x2b3d7ce0 };
    const juce::Colour accent { 0xff3d7ce0 };
    const juce::Colour idleOutline { 0xff262626 };
    const juce::Colour comboOutline { 0xff3a3a3a };
    const juce::Colour caption { 0xffa8a8a4 };
    const juce::Colour disabledCaption { 0xff4a4a48 };

    /** What a one-pixel outline at x + 1 leaves on the pixel row or column it half covers,
        over an opaque fill. */
    juce::Colour halfCoveredOutline (juce::Colour fill, juce::Colour outline)
    {
        // For example, the idle outline 0x26 over the control fill 0x16 gives 0x1e, and the combo
        // outline 0x3a gives 0x28. The two stay further apart than the tolerance of 3 used on
        // them.
        return fill.interpolatedWith (outline, 0.5f);
    }

    juce::Image backgroundOf (BatchQcLookAndFeel& lookAndFeel, juce::TextButton& button, bool highlighted, bool down)
    {
        return quillfen::test::drawnInto (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
        {
            // Red stands in for the background colour the framework hands over. A look that used
            // it would fail each fill check.
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        }, ground);
    }

    juce::Image textOf (BatchQcLookAndFeel& lookAndFeel, juce::TextButton& button)
    {
        // No ground is passed, so pixels without text stay transparent and boundsOfAllBut
        // (transparentBlack) finds just the caption.
        return quillfen::test::drawnInto (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
        {
            lookAndFeel.drawButtonText (g, button, false, false);
        });
    }

    juce::Image comboOf (BatchQcLookAndFeel& lookAndFeel, juce::ComboBox& box)
    {
        return quillfen::test::drawnInto (box.getWidth(), box.getHeight(), [&] (juce::Graphics& g)
        {
            // The button rectangle is passed as zeros, so the chevron has to be placed from the
            // box's own width and height.
            lookAndFeel.drawComboBox (g, box.getWidth(), box.getHeight(), false, 0, 0, 0, 0, box);
        }, ground);
    }

    /** The chevron's pixels: 8 by 4 pixels, 10 pixels clear of the box's right edge. */
    juce::Rectangle<int> chevronArea (int width, int height)
    {
        // For a 140 by 24 box this is (120, 8, 12, 9): the chevron's 8 by 4 pixels with at least 2
        // to spare on each side for the stroke, yet clear of the outline at the right edge.
        return { width - 20, height / 2 - 4, 12, 9 };
    }
}

TEST (BatchQcLookAndFeel, SetsItsColourTableAfterTheMainLook)
{
    struct Setting
    {
        int colourId;
        juce::uint32 argb;
        const char* what;
    };

    // Alpha is part of the comparison, which matters for the two translucent highlights. The last
    // two rows guard the other direction: this look must not disturb colours it does not own.
    const Setting table[] = {
        { juce::ComboBox::textColourId, 0xffe8e8e5, "combo text" },
        { juce::TextEditor::backgroundColourId, 0xff101010, "field background" },
        { juce::TextEditor::textColourId, 0xffe8e8e5, "field text" },
        { juce::TextEditor::outlineColourId, 0xff262626, "field outline" },
        { juce::TextEditor::focusedOutlineColourId, 0xff3d7ce0, "field focused outline" },
        { juce::TextEditor::highlightColourId, 0x4c3d7ce0, "field selection" },
        { juce::TextEditor::highlightedTextColourId, 0xffe8e8e5, "field selected text" },
        { juce::CaretComponent::caretColourId, 0xffe8e8e5, "caret" },
        { juce::ScrollBar::thumbColourId, 0xff3a3a3a, "scroll thumb" },
        { juce::ScrollBar::trackColourId, 0xff101010, "scroll track" },
        { juce::PopupMenu::backgroundColourId, 0xff101010, "menu background" },
        { juce::PopupMenu::textColourId, 0xffe8e8e5, "menu text, not the main look's 0xffd8d8d5" },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x3d3d7ce0, "menu highlight" },
        { juce::PopupMenu::highlightedTextColourId, 0xffe8e8e5, "menu highlighted text" },
        // Set by the main look and left alone.
        { juce::ResizableWindow::backgroundColourId, 0xff0a0a0a, "window background" },
        { juce::Label::textColourId, 0xffd8d8d5, "label text" },
    };

    BatchQcLookAndFeel lookAndFeel;
    for (const auto& setting : table)
        EXPECT_EQ (lookAndFeel.findColour (setting.colourId).getARGB(), setting.argb) << setting.what;
}

TEST (BatchQcLookAndFeel, MenusAndComboBoxesUseTheEmbeddedRegularFaceAt13)
{
    BatchQcLookAndFeel lookAndFeel;
    juce::ComboBox box;
    // Has to be an ASSERT, as the loop below dereferences the typeface.
    ASSERT_NE (Fonts::get().regularTypeface, nullptr);

    for (const auto& font : { lookAndFeel.getPopupMenuFont(), lookAndFeel.getComboBoxFont (box) })
    {
        EXPECT_EQ (font.getTypefaceName(), Fonts::get().regularTypeface->getName());
        EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    }
}

TEST (BatchQcLookAndFeel, ButtonBackgroundFollowsHoverAndPressButNotTheToggleOrTheColourPassed)
{
    struct Case
    {
        const char* what;
        bool enabled, toggled, highlighted, down;
        juce::Colour fill, outline;
    };

    // The toggled row expects exactly the idle colours. Hover changes the fill alone, a press
    // changes fill and outline even without hover, and a disabled button ignores both flags.
    const Case cases[] = {
        { "idle", true, false, false, false, controlFill, idleOutline },
        { "toggled on, idle", true, true, false, false, controlFill, idleOutline },
        { "hovered", true, false, true, false, hoverTint, idleOutline },
        { "pressed", true, false, true, true, hoverTint, accent },
        { "pressed without hover", true, false, false, true, hoverTint, accent },
        { "disabled, hovered", false, false, true, false, controlFill, idleOutline },
        { "disabled, pressed", false, false, true, true, controlFill, idleOutline },
    };

    BatchQcLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh button for each case keeps states from carrying over. It has no window and so
        // cannot hold the keyboard focus, which leaves the press as the sole reason for an accent
        // outline.
        juce::TextButton button ("ANALYSE");
        button.setBounds (0, 0, 80, 24);
        button.setEnabled (c.enabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);

        ImageProbe shot (backgroundOf (lookAndFeel, button, c.highlighted, c.down),
                         quillfen::test::currentTestName() + "-" + c.what);
        // An opaque fill comes through unchanged; the hover tint is blended with the ground, as it
        // is in the image.
        const auto fill = ground.overlaidWith (c.fill);
        EXPECT_TRUE (shot.pixelIs (40, 12, fill, 1));
        // The middle of the top edge, then the middle of the left edge: both far from the rounded
        // corners, where coverage would differ.
        EXPECT_TRUE (shot.pixelIs (40, 1, halfCoveredOutline (fill, c.outline), 3));
        EXPECT_TRUE (shot.pixelIs (1, 12, halfCoveredOutline (fill, c.outline), 3));
        EXPECT_TRUE (shot.pixelIs (0, 0, ground, 2)) << "rounded corner";
    }
}

TEST (BatchQcLookAndFeel, ButtonCaptionIsTheLabelStyleCentredOnOneLineSixPixelsInside)
{
    BatchQcLookAndFeel lookAndFeel;

    juce::TextButton shortCaption ("ANALYSE");
    shortCaption.setBounds (0, 0, 120, 30);
    ImageProbe shot (textOf (lookAndFeel, shortCaption), quillfen::test::currentTestName() + "-short");
    shot.save();

    // The 10.5-pixel label style (kerned out) sets the width; the caption is centred.
    const auto ink = shot.boundsOfAllBut (juce::Colours::transparentBlack);
    // Measured with the same style the caption should use, so the expectation follows the embedded
    // font and its kerning instead of a fixed pixel count.
    const auto expectedWidth = Theme::label (10.5f).getStringWidthFloat ("ANALYSE");
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR ((float) ink.getWidth(), expectedWidth, 2.5f);
    EXPECT_NEAR ((float) ink.getCentreX(), 60.0f, 2.0f);
    EXPECT_NEAR ((float) ink.getCentreY(), 15.0f, 2.0f);
    // Proves that the width check can tell sizes apart: with the two styles more than 5 pixels
    // apart, a caption in the 12-pixel style could not also lie within 2.5 of the expected width.
    EXPECT_GT (std::abs (Theme::label (10.5f).getStringWidthFloat ("ANALYSE") - Theme::label (12.0f).getStringWidthFloat ("ANALYSE")), 5.0f);

    // Too long for one line: squeezed and shortened within (6, 0, w - 12, h), never wrapped.
    juce::TextButton longCaption ("ANALYSE EVERY FILE IN THIS FOLDER ONCE MORE");
    longCaption.setBounds (0, 0, 80, 40);
    ImageProbe longShot (textOf (lookAndFeel, longCaption), quillfen::test::currentTestName() + "-long");
    longShot.save();
    const auto longInk = longShot.boundsOfAllBut (juce::Colours::transparentBlack);
    ASSERT_FALSE (longInk.isEmpty());
    // 80 pixels less 6 on each side leaves 68. The 40-pixel height has room for a second line, so
    // the height check below would notice wrapping.
    EXPECT_TRUE (juce::Rectangle<int> (6, 0, 68, 40).contains (longInk)) << longInk.toString();
    EXPECT_LE (longInk.getHeight(), 13) << "one line of 10.5-pixel text";
}

TEST (BatchQcLookAndFeel, ButtonCaptionIsGreyEnabledAndDimDisabled)
{
    BatchQcLookAndFeel lookAndFeel;

    for (const auto enabled : { true, false })
    {
        // Wide letters with heavy stems make it likely that some pixel is almost fully covered.
        juce::TextButton button ("MMMM");
        button.setBounds (0, 0, 80, 24);
        button.setEnabled (enabled);
        ImageProbe shot (textOf (lookAndFeel, button), quillfen::test::currentTestName() + (enabled ? "-enabled" : "-disabled"));

        // Text edges are antialiased, so the colour is read where coverage is greatest and the
        // alpha is then dropped. The alpha check comes first because a faint pixel holds its
        // colour too coarsely for a tolerance of 3.
        const auto densest = quillfen::test::mostOpaquePixelIn (shot.image, shot.image.getBounds());
        const auto pixel = shot.image.getPixelAt (densest.x, densest.y);
        EXPECT_GT (pixel.getAlpha(), 0xc0);
        EXPECT_TRUE (quillfen::test::coloursMatch (pixel.withAlpha ((juce::uint8) 0xff), enabled ? caption : disabledCaption, 3))
            << (enabled ? "enabled: " : "disabled: ") << pixel.toDisplayString (true);
    }
}

TEST (BatchQcLookAndFeel, ButtonTwelvePixelsWideOrLessShowsNoCaption)
{
    BatchQcLookAndFeel lookAndFeel;

    // Less the 6 pixels on each side, these widths leave -11, -6 and 0 pixels for text, so both
    // negative and empty areas are tried.
    for (const int width : { 1, 6, 12 })
    {
        juce::TextButton button ("ANALYSE");
        button.setBounds (0, 0, width, 24);
        ImageProbe shot (textOf (lookAndFeel, button));
        EXPECT_TRUE (shot.boundsOfAllBut (juce::Colours::transparentBlack).isEmpty()) << "width " << width;
    }

    // The counter-check: 30 pixels leave 18 for text, and some ink must appear. Without it, a
    // helper that drew nothing would pass the loop above.
    juce::TextButton wider ("ANALYSE");
    wider.setBounds (0, 0, 30, 24);
    EXPECT_FALSE (ImageProbe (textOf (lookAndFeel, wider)).boundsOfAllBut (juce::Colours::transparentBlack).isEmpty());
}

TEST (BatchQcLookAndFeel, ComboBoxWithoutFocusHasAGreyOutlineAndAChevronByItsState)
{
    BatchQcLookAndFeel lookAndFeel;

    for (const auto enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        juce::ComboBox box;
        box.setBounds (0, 0, 140, 24);
        box.setEnabled (enabled);

        ImageProbe shot (comboOf (lookAndFeel, box), quillfen::test::currentTestName() + (enabled ? "-enabled" : "-disabled"));
        if (enabled)
            shot.save();

        const auto fill = ground.overlaidWith (controlFill);
        // x = 60 lies between the rounded corners and well left of the chevron. Row 22 is the
        // mirror of row 1 in a box 24 pixels high.
        EXPECT_TRUE (shot.pixelIs (60, 12, fill, 1));
        EXPECT_TRUE (shot.pixelIs (60, 1, halfCoveredOutline (fill, comboOutline), 3));
        EXPECT_TRUE (shot.pixelIs (60, 22, halfCoveredOutline (fill, comboOutline), 3));

        // The chevron, from (122, 10) down to (126, 14) and up to (130, 10), stroked 1.2 thick.
        const auto area = chevronArea (140, 24);
        // The search is limited to the area because the outline also differs from the fill and
        // would widen the bounds.
        const auto chevron = shot.boundsOfAllBut (fill, 2, area);
        ASSERT_FALSE (chevron.isEmpty());
        // Half the stroke, 0.6, is added around the path: x runs from 121.4 to 130.6 and y from
        // 9.4 to 14.6, which touches pixels 121 to 131 and 9 to 15, ends excluded.
        EXPECT_NEAR (chevron.getX(), 121, 1);
        EXPECT_NEAR (chevron.getRight(), 131, 1);
        EXPECT_NEAR (chevron.getY(), 9, 1);
        EXPECT_NEAR (chevron.getBottom(), 15, 1);

        // Both chevron colours are lighter than the fill, so the brightest pixel is the best
        // covered one. A stroke this thin may cover no pixel fully, hence a test for ink over the
        // fill and not for the flat colour.
        const auto brightest = quillfen::test::brightestPixelIn (shot.image, area);
        EXPECT_TRUE (quillfen::test::isInkOver (shot.image.getPixelAt (brightest.x, brightest.y),
                                                enabled ? caption : disabledCaption, fill, 0.5f));
    }
}

} // namespace
} // namespace BatchQcLookAndFeelTests
