/*
 * Exercises the dialog look directly, without showing a window: it reads back colours, the popup
 * menu font and the default-look installation, then paints title bars into images and measures
 * their pixels. For the painting tests a TitleBar holds the geometry, paintTitleBar passes it to
 * the look, and an ImageProbe on the result gives counts and bounds. The expected positions are
 * worked out with titleWidth, which has to use the same font height as the look. The default look
 * is shared by the whole process, so the installation test resets it when it ends.
 */
#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarDialogLookAndFeel.h"
#include "support/gui/ImageProbe.h"

#include "LookAndFeelProbes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace KestovarDialogLookAndFeelTests
{
namespace
{

using quillfen::test::ImageProbe;

namespace
{
    struct ColourSetting
    {
        int colourId;
        // Alpha is the top byte and is compared along with the rest: the editor selection,
        // 0x593d7ce0, has alpha 0x59, which is 89 of 255 or about 35 percent. The other entries
        // are opaque.
        juce::uint32 argb;
        const char* what;
    };

    // The dialog look's colour table as the design gives it, in order.
    const ColourSetting dialogColours[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff0a0a0a, "window background" },
        { juce::DocumentWindow::textColourId, 0xffd8d8d5, "window title" },
        { juce::AlertWindow::backgroundColourId, 0xff0a0a0a, "alert background" },
        { juce::AlertWindow::textColourId, 0xffd8d8d5, "alert text" },
        { juce::AlertWindow::outlineColourId, 0xff262626, "alert outline" },
        { juce::Label::textColourId, 0xffd8d8d5, "label text" },
        { juce::ComboBox::backgroundColourId, 0xff101010, "combo background" },
        { juce::ComboBox::textColourId, 0xffd8d8d5, "combo text" },
        { juce::ComboBox::outlineColourId, 0xff262626, "combo outline" },
        { juce::ComboBox::arrowColourId, 0xff565654, "combo arrow" },
        { juce::ComboBox::buttonColourId, 0xff101010, "combo button" },
        { juce::ComboBox::focusedOutlineColourId, 0xff3d7ce0, "combo focused outline" },
        { juce::PopupMenu::backgroundColourId, 0xff101010, "menu background" },
        { juce::PopupMenu::textColourId, 0xffd8d8d5, "menu text" },
        { juce::PopupMenu::headerTextColourId, 0xff565654, "menu header" },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff3d7ce0, "menu highlight, opaque over the base's" },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff, "menu highlighted text" },
        { juce::TextButton::buttonColourId, 0xff101010, "button" },
        { juce::TextButton::buttonOnColourId, 0xff3d7ce0, "button on" },
        { juce::TextButton::textColourOffId, 0xffd8d8d5, "button text off" },
        { juce::TextButton::textColourOnId, 0xffffffff, "button text on" },
        { juce::ToggleButton::textColourId, 0xffd8d8d5, "toggle text" },
        { juce::ToggleButton::tickColourId, 0xff3d7ce0, "toggle tick" },
        { juce::ToggleButton::tickDisabledColourId, 0xff262626, "toggle tick disabled" },
        { juce::ListBox::backgroundColourId, 0xff101010, "list background" },
        { juce::ListBox::outlineColourId, 0xff262626, "list outline" },
        { juce::ListBox::textColourId, 0xffd8d8d5, "list text" },
        { juce::ScrollBar::thumbColourId, 0xff565654, "scroll thumb" },
        { juce::ScrollBar::trackColourId, 0xff101010, "scroll track" },
        { juce::TextEditor::backgroundColourId, 0xff101010, "editor background" },
        { juce::TextEditor::textColourId, 0xffd8d8d5, "editor text" },
        { juce::TextEditor::outlineColourId, 0xff262626, "editor outline" },
        { juce::TextEditor::focusedOutlineColourId, 0xff3d7ce0, "editor focused outline" },
        { juce::TextEditor::highlightColourId, 0x593d7ce0, "editor selection" },
        { juce::GroupComponent::outlineColourId, 0xff262626, "group outline" },
        { juce::GroupComponent::textColourId, 0xff565654, "group text" },
        { juce::TooltipWindow::backgroundColourId, 0xff101010, "tooltip background" },
        { juce::TooltipWindow::textColourId, 0xffd8d8d5, "tooltip text" },
        { juce::TooltipWindow::outlineColourId, 0xff262626, "tooltip outline" },
    };

    // Besides being an expected colour, this is what the ink measurements subtract: with a
    // tolerance of 0, a pixel that differs from it at all counts as something drawn on the bar.
    const juce::Colour barFill { 0xff0a0a0a };
    const juce::Colour barLine { 0xff262626 };
    const juce::Colour activeTitle { 0xffd8d8d5 };
    const juce::Colour inactiveTitle { 0xff565654 };

    /** A main window that never reaches the screen: inactive, with no peer. */
    struct OffscreenWindow
    {
        // The last argument keeps the window off the desktop. Without a peer it cannot become the
        // active window, so its title is expected in the inactive colour.
        explicit OffscreenWindow (const juce::String& title)
            : window (title, barFill, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false)
        {
        }

        juce::DocumentWindow window;
    };

    // The defaults describe a 300 x 24 bar whose title space runs from x = 4 to 224. Tests change
    // just the values they are about.
    struct TitleBar
    {
        int w = 300, h = 24, titleSpaceX = 4, titleSpaceW = 220;
        bool onLeft = false;
        // Borrowed, so the image must outlive the call to paintTitleBar; null means a bar without
        // an icon.
        const juce::Image* icon = nullptr;
    };

    // The window is needed for its name and its active state, while the size comes from the bar
    // alone, so the window itself never has to be laid out. On the transparent default ground, a
    // spot the look failed to fill does not match the bar's fill.
    juce::Image paintTitleBar (KestovarDialogLookAndFeel& lookAndFeel, juce::DocumentWindow& window, const TitleBar& bar,
                               juce::Colour ground = juce::Colours::transparentBlack)
    {
        return quillfen::test::drawnInto (bar.w, bar.h, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawDocumentWindowTitleBar (window, g, bar.w, bar.h, bar.titleSpaceX, bar.titleSpaceW,
                                                    bar.icon, bar.onLeft);
        }, ground);
    }

    int titleWidth (const juce::String& title, int barHeight)
    {
        // The font is 0.55 of the bar's height, 13.2 for a bar of 24, and the width is rounded up
        // so that a box of this size holds the whole text.
        return (int) std::ceil (juce::Font (0.55f * (float) barHeight, juce::Font::plain).getStringWidthFloat (title));
    }

    /** Where title glyphs were drawn: every pixel above the bottom line that is not the bar's fill. */
    juce::Rectangle<int> titleInk (const ImageProbe& shot)
    {
        // The last row is left out because the line there crosses the full width and would stretch
        // the bounds to the whole bar.
        return shot.boundsOfAllBut (barFill, 0, { 0, 0, shot.image.getWidth(), shot.image.getHeight() - 1 });
    }
}

TEST (KestovarDialogLookAndFeel, SetsEveryColourOfItsTableOverTheBaseLook)
{
    KestovarDialogLookAndFeel lookAndFeel;

    for (const auto& setting : dialogColours)
    {
        SCOPED_TRACE (setting.what);
        // Asked separately because findColour falls back to black for a colour nobody has set,
        // which would hide the real reason for a mismatch.
        EXPECT_TRUE (lookAndFeel.isColourSpecified (setting.colourId));
        EXPECT_EQ (lookAndFeel.findColour (setting.colourId).getARGB(), setting.argb);
    }
}

TEST (KestovarDialogLookAndFeel, LeavesColoursOutsideItsTableAsTheMainLookHasThem)
{
    KestovarDialogLookAndFeel dialog;
    QuillfenLookAndFeel main;

    // The ids belong to enums of different classes; the casts give the braced list the single
    // element type it needs. The expected values are read from a live main look, so a change there
    // does not need copying here.
    for (const int colourId : { (int) juce::Slider::thumbColourId, (int) juce::TextEditor::highlightedTextColourId,
                                (int) juce::CaretComponent::caretColourId, (int) juce::TextEditor::shadowColourId,
                                (int) juce::ProgressBar::foregroundColourId, (int) juce::HyperlinkButton::textColourId })
        EXPECT_EQ (dialog.findColour (colourId).getARGB(), main.findColour (colourId).getARGB()) << "colour id 0x"
                                                                                                  << std::hex << colourId;
}

TEST (KestovarDialogLookAndFeel, PopupMenusUseTheEmbeddedRegularFaceAt13)
{
    KestovarDialogLookAndFeel lookAndFeel;
    const auto font = lookAndFeel.getPopupMenuFont();

    // Stops the test before the next line dereferences a null typeface.
    ASSERT_NE (Fonts::get().regularTypeface, nullptr);
    EXPECT_EQ (font.getTypefaceName(), Fonts::get().regularTypeface->getName());
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
}

TEST (KestovarDialogLookAndFeel, InstallAsDefaultMakesOneInstanceTheDefaultAndRestoresIt)
{
    KestovarDialogLookAndFeel::installAsDefault();
    // The address is kept because the later checks compare identity, not just type: a second
    // instance of the same class would fail them.
    auto* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE (dynamic_cast<KestovarDialogLookAndFeel*> (installed), nullptr);

    KestovarDialogLookAndFeel::installAsDefault();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);

    // Something else took over the default: the next call puts the same instance back.
    juce::LookAndFeel_V4 other;
    juce::Desktop::getInstance().setDefaultLookAndFeel (&other);
    // Makes sure the swap really happened; otherwise the last comparison would hold even if
    // installAsDefault did nothing.
    ASSERT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other);
    KestovarDialogLookAndFeel::installAsDefault();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);

    // Null hands the default back to JUCE's own look, so that tests run later in this process do
    // not inherit the dialog look.
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

TEST (KestovarDialogLookAndFeel, TitleBarIsDarkWithABottomLineAndAMutedCentredTitleWhileInactive)
{
    KestovarDialogLookAndFeel lookAndFeel;
    OffscreenWindow offscreen ("Quillfen");
    ASSERT_FALSE (offscreen.window.isActiveWindow());

    const TitleBar bar;
    ImageProbe shot (paintTitleBar (lookAndFeel, offscreen.window, bar));
    shot.save();

    EXPECT_EQ (shot.countOf (barLine, 0, { 0, 23, 300, 1 }), 300) << "the bottom row is the line, across the full width";
    EXPECT_EQ (shot.countOf (barLine, 0, { 0, 0, 300, 23 }), 0);
    EXPECT_TRUE (shot.pixelIs (0, 0, barFill));
    EXPECT_TRUE (shot.pixelIs (299, 22, barFill));
    // Left of the centred title as long as the title is narrower than 100 pixels, so this samples
    // bare fill in the middle of the bar's height.
    EXPECT_TRUE (shot.pixelIs (100, 12, barFill));

    // A 24-pixel bar sets the title at 13.2 px: the ink spans that font's width of the name,
    // centred on the bar.
    const auto textW = titleWidth ("Quillfen", 24);
    const auto textX = (300 - textW) / 2;
    const auto ink = titleInk (shot);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getX(), textX, 2);
    EXPECT_NEAR (ink.getRight(), textX + textW, 2);
    // Guards the two checks above: a bar of 26 would give a 14.3 font, and if both heights
    // measured the same, the ink's extent would say nothing about the font size.
    EXPECT_NE (titleWidth ("Quillfen", 24), titleWidth ("Quillfen", 26)) << "the width tells the font heights apart";

    // Glyph edges blend into the fill, so the brightest pixel is the one closest to the title's
    // full colour and the best one to judge it by.
    const auto brightest = quillfen::test::brightestPixelIn (shot.image, ink);
    EXPECT_TRUE (quillfen::test::isInkOver (shot.image.getPixelAt (brightest.x, brightest.y), inactiveTitle, barFill, 0.5f));
    EXPECT_FALSE (quillfen::test::isInkOver (shot.image.getPixelAt (brightest.x, brightest.y), activeTitle, barFill, 0.5f));
}

TEST (KestovarDialogLookAndFeel, TitleBarWithNoWidthOrHeightDrawsNothing)
{
    KestovarDialogLookAndFeel lookAndFeel;
    OffscreenWindow offscreen ("Quillfen");
    // A ground that is neither the fill nor the line colour, so painting either of them anywhere
    // lowers the count of untouched pixels below 300 x 24 = 7200.
    const juce::Colour untouched { 0xff123456 };

    for (const auto& [w, h] : { std::pair { 0, 24 }, std::pair { 300, 0 }, std::pair { 0, 0 } })
    {
        const auto image = quillfen::test::drawnInto (300, 24, [&] (juce::Graphics& g)
        {
            lookAndFeel.drawDocumentWindowTitleBar (offscreen.window, g, w, h, 4, 220, nullptr, false);
        }, untouched);

        EXPECT_EQ (ImageProbe (image).countOf (untouched), 300 * 24) << w << " x " << h;
    }
}

TEST (KestovarDialogLookAndFeel, TitleTooWideForItsSpaceIsShortenedInABoxOfThatWidth)
{
    struct Case
    {
        const char* what;
        int titleSpaceX, titleSpaceW;
        bool onLeft;
        // Where the text box is expected to start. Centred, (300 - 121) / 2 is 89 in whole pixels,
        // and the box runs to 210 although the title space ends at 125. With titleSpaceX at 150
        // the larger value wins and the box runs from 150 to 271.
        int boxX;
    };

    // Centred: the box starts at max(titleSpaceX, (w - titleSpaceW) / 2), even when that lets
    // it run past the title space; on the left it starts at titleSpaceX.
    const Case cases[] = {
        { "centred on the bar", 4, 121, false, (300 - 121) / 2 },
        { "held right of titleSpaceX", 150, 121, false, 150 },
        { "on the left", 30, 121, true, 30 },
    };

    KestovarDialogLookAndFeel lookAndFeel;
    OffscreenWindow offscreen ("Quillfen Batch QC of a folder with a name far too long for the bar");
    // The premise of every case: a title that fitted into 121 pixels would not be shortened at
    // all.
    ASSERT_GT (titleWidth (offscreen.window.getName(), 24), 121);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TitleBar bar;
        bar.titleSpaceX = c.titleSpaceX;
        bar.titleSpaceW = c.titleSpaceW;
        bar.onLeft = c.onLeft;

        ImageProbe shot (paintTitleBar (lookAndFeel, offscreen.window, bar), quillfen::test::currentTestName() + "-" + c.what);
        const auto ink = titleInk (shot);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_GE (ink.getX(), c.boxX);
        EXPECT_LE (ink.getX(), c.boxX + 2);
        EXPECT_LE (ink.getRight(), c.boxX + c.titleSpaceW);
        // Shortening removes whole characters, so the end may fall a little short of the box. In
        // the first case the ink has to end between 198 and 210.
        EXPECT_GE (ink.getRight(), c.boxX + c.titleSpaceW - 12) << "the shortened title fills its box";
    }
}

TEST (KestovarDialogLookAndFeel, TitleBarDrawsTheIconAtFullOpacityInFrontOfTheTitle)
{
    KestovarDialogLookAndFeel lookAndFeel;
    OffscreenWindow offscreen ("Quillfen");
    ASSERT_FALSE (offscreen.window.isActiveWindow());

    const juce::Colour iconColour { 0xffff0000 };
    // Twice as wide as high, so a stretched or squared icon would show up in the measured width.
    juce::Image icon (juce::Image::ARGB, 20, 10, true);
    icon.clear (icon.getBounds(), iconColour);

    TitleBar bar;
    bar.icon = &icon;
    ImageProbe shot (paintTitleBar (lookAndFeel, offscreen.window, bar));
    shot.save();

    // The icon's box is the font height (13) high and 13 × 20 / 10 + 4 wide, in front of the
    // title; the pair is centred on the bar.
    const auto iconH = 13, iconW = 20 * iconH / 10 + 4;
    const auto textW = titleWidth ("Quillfen", 24) + iconW;
    const auto boxX = (300 - textW) / 2;
    const juce::Rectangle<int> iconBox (boxX, (24 - iconH) / 2, iconW, iconH);

    // An icon drawn with less than full opacity would mix with the dark fill here and no longer
    // match its own colour.
    EXPECT_TRUE (shot.pixelIs (iconBox.getCentreX(), iconBox.getCentreY(), iconColour)) << "full opacity while inactive";
    // The tolerance of 8 accepts pixels that scaling has altered slightly.
    const auto iconInk = shot.boundsOf (iconColour, 8);
    EXPECT_TRUE (iconBox.contains (iconInk)) << iconInk.toString() << " outside " << iconBox.toString();
    EXPECT_EQ (iconInk.getWidth(), 26) << "scaled to the box's height, aspect kept";

    // From the icon box to the bar's right edge, 23 rows high so that the bottom line is not taken
    // for title ink.
    const auto titleArea = juce::Rectangle<int> (iconBox.getRight(), 0, 300 - iconBox.getRight(), 23);
    const auto title = shot.boundsOfAllBut (barFill, 0, titleArea);
    EXPECT_FALSE (title.isEmpty());
    EXPECT_EQ (shot.boundsOfAllBut (barFill, 0, { 0, 0, iconBox.getX(), 23 }), juce::Rectangle<int>()) << "nothing before the icon";
    EXPECT_NEAR (title.getRight(), boxX + textW, 2);
}

} // namespace
} // namespace KestovarDialogLookAndFeelTests
