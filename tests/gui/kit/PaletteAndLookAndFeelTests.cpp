/*
 * Checks the shared colour constants, then the look-and-feel built on them, first through stored
 * values and finally through drawn pixels. Expected colours are written out as literals instead of
 * being taken from the palette, so changing a constant fails here until the matching literal is
 * changed too. The two constant tables go through one comparison helper, and the colour-id test
 * uses a plain JUCE V4 look-and-feel as its reference. The last test paints a three-row menu into
 * an image and reads it back through a probe.
 */
#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/QuillfenLookAndFeel.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

namespace PaletteAndLookAndFeelTests
{
namespace
{

namespace
{
    struct NamedColour
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    };

    // Compares packed ARGB values, so a difference in alpha fails just like one in red, green or
    // blue. The entry's name goes into the message because a failure inside the loop would not
    // otherwise show which colour it was.
    void expectExact (const std::vector<NamedColour>& table)
    {
        for (const auto& entry : table)
            EXPECT_EQ (entry.colour.getARGB(), entry.argb) << entry.name;
    }
}

TEST (KestovarGUIPalette, HoldsTheElevenColoursExactly)
{
    namespace P = KestovarGUIPalette;
    expectExact ({ { "background", P::background, 0xff0a0a0a },
                   { "panel", P::panel, 0xff101010 },
                   { "border", P::border, 0xff262626 },
                   { "accent", P::accent, 0xff3d7ce0 },
                   { "clipWarning", P::clipWarning, 0xffd84a4a },
                   { "brandPink", P::brandPink, 0xffffe0ff },
                   { "brandCyan", P::brandCyan, 0xffb8f8ff },
                   { "textPrimary", P::textPrimary, 0xffe8e8e5 },
                   { "textMuted", P::textMuted, 0xff6e6e6c },
                   { "raisedSurface", P::raisedSurface, 0xff1a1b1c },
                   { "textDim", P::textDim, 0xff707070 } });
}

// Both text colours differ from the palette entries of the same name: primary is 0x10 lower in
// each colour channel (e8e8e5 becomes d8d8d5) and muted is 0x18 lower (6e6e6c becomes 565654).
// Replacing these literals with the palette's would break the test.
TEST (QuillfenLookAndFeel, StaticColoursAreExactWithTwoDarkerTexts)
{
    using L = QuillfenLookAndFeel;
    expectExact ({ { "backgroundOuter", L::backgroundOuter, 0xff0a0a0a },
                   { "backgroundPanel", L::backgroundPanel, 0xff101010 },
                   { "borderIdle", L::borderIdle, 0xff262626 },
                   { "textPrimary", L::textPrimary, 0xffd8d8d5 },
                   { "textMuted", L::textMuted, 0xff565654 },
                   { "accent", L::accent, 0xff3d7ce0 },
                   { "clipWarning", L::clipWarning, 0xffd84a4a },
                   { "meterNearClip", L::meterNearClip, 0xfff0b8b8 } });
}

TEST (QuillfenLookAndFeel, SetsSixColoursAndKeepsTheV4SchemeForEveryOtherId)
{
    QuillfenLookAndFeel lookAndFeel;
    // The menu highlight is the accent's RGB with an alpha of 0x3d, 61 of 255 or about 24 %, so
    // the panel behind it still shows through.
    const std::vector<std::pair<int, juce::uint32>> own {
        { juce::ResizableWindow::backgroundColourId, 0xff0a0a0a },
        { juce::Label::textColourId, 0xffd8d8d5 },
        { juce::PopupMenu::backgroundColourId, 0xff101010 },
        { juce::PopupMenu::textColourId, 0xffd8d8d5 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x3d3d7ce0 },
        { juce::PopupMenu::highlightedTextColourId, 0xffd8d8d5 },
    };
    for (const auto& [id, argb] : own)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    // An untouched V4 instance supplies the expected values, so no JUCE default is copied here. An
    // id newly overridden by the look-and-feel must move from this list to the one above.
    const juce::LookAndFeel_V4 plain;
    for (const int id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::textColourOffId,
                          (int) juce::TextButton::textColourOnId, (int) juce::ComboBox::backgroundColourId,
                          (int) juce::ComboBox::textColourId, (int) juce::ComboBox::outlineColourId,
                          (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::textColourId,
                          (int) juce::TextEditor::highlightColourId, (int) juce::Label::backgroundColourId,
                          (int) juce::Label::outlineColourId, (int) juce::ScrollBar::thumbColourId,
                          (int) juce::Slider::thumbColourId, (int) juce::Slider::trackColourId,
                          (int) juce::ToggleButton::textColourId, (int) juce::DocumentWindow::textColourId,
                          (int) juce::AlertWindow::backgroundColourId, (int) juce::TooltipWindow::backgroundColourId,
                          (int) juce::PopupMenu::headerTextColourId, (int) juce::ListBox::backgroundColourId,
                          (int) juce::CaretComponent::caretColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), plain.findColour (id)) << "colour id 0x" << juce::String::toHexString (id);
}

TEST (QuillfenLookAndFeel, PopupMenuFontIsTheEmbeddedRegularFaceAt13)
{
    QuillfenLookAndFeel lookAndFeel;
    const auto font = lookAndFeel.getPopupMenuFont();

    // Stops here if the face did not load, because matching against a null typeface would not show
    // which face the menu uses.
    ASSERT_NE (Fonts::get().regularTypeface, nullptr);
    EXPECT_EQ (font.getTypefacePtr(), Fonts::get().regularTypeface);
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_EQ (font, Fonts::get().regular (13.0f));
}

// A menu drawn through the look-and-feel: panel background, an accent highlight at alpha
// 0x3d over it, and item text in the darker primary text colour.
TEST (QuillfenLookAndFeel, PopupMenuDrawsPanelBackgroundAccentHighlightAndText)
{
    constexpr int width = 200, itemHeight = 24;
    QuillfenLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, width, 3 * itemHeight, true, juce::SoftwareImageType());
    {
        // The inner scope ends the graphics context before the probe reads the image.
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuBackground (g, width, 3 * itemHeight);
        for (int item = 0; item < 3; ++item)
        {
            // setOrigin adds to the current origin, so each row must start from the restored
            // state. Without it the third row would land at 24 + 48 = 72, just below the 72-pixel
            // image.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (0, item * itemHeight);
            // Row 1 alone is highlighted, which leaves row 0 as the reference for an ordinary
            // item.
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, width, itemHeight }, false, true, item == 1, false, false,
                                           "WWWWWW MMMMMM", {}, nullptr, nullptr);
        }
    }
    quillfen::test::ImageProbe shot (image);
    shot.save();

    const juce::Colour panel (0xff101010), highlight (0x3d3d7ce0), text (0xffd8d8d5);
    // Blending 61/255 of the accent over the panel gives roughly (27, 42, 66). Rounding may differ
    // between this formula and the renderer, hence the tolerance of 2 below.
    const auto highlightOverPanel = panel.overlaidWith (highlight);
    const juce::Rectangle<int> first (0, 0, width, itemHeight), second (0, itemHeight, width, itemHeight);

    EXPECT_TRUE (shot.pixelIs (width - 3, 3, panel));
    EXPECT_TRUE (shot.pixelIs (width - 4, itemHeight + itemHeight / 2, highlightOverPanel, 2));
    // More than 2400 of the row's 4800 pixels must carry the highlight, so a thin frame or a small
    // patch would not pass.
    EXPECT_GT (shot.countOf (highlightOverPanel, 2, second), width * itemHeight / 2);
    EXPECT_EQ (shot.countOf (highlightOverPanel, 2, first), 0);
    EXPECT_GT (shot.countOf (text, 12, first), 0);
    EXPECT_GT (shot.countOf (text, 12, second), 0);
}

} // namespace
} // namespace PaletteAndLookAndFeelTests
