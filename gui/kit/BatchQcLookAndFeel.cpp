/*
 * Draws text buttons and combo boxes as flat rounded shapes and supplies colours and fonts for the
 * controls the base look still draws. The constructor registers the colours once, and JUCE then
 * calls the drawing methods during each control's paint. These keep no state of their own: they
 * read enablement and focus from the control, or hover and press from the arguments, and share the
 * constants and the two area helpers below, so buttons and combo boxes have the same edges.
 */
#include "gui/kit/BatchQcLookAndFeel.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"

#include <utility>

namespace
{
    const juce::Colour controlFill { 0xff161616 };
    // The same blue as the text selection and the menu highlight, which differ from it only in
    // opacity: 0x2b here is about 17 percent, 0x4c there about 30 and 0x3d about 24.
    const juce::Colour hoveredButtonFill { 0x2b3d7ce0 };
    const juce::Colour comboOutline { 0xff3a3a3a };
    const juce::Colour captionText { 0xffa8a8a4 };
    const juce::Colour disabledText { 0xff4a4a48 };
    const juce::Colour scrollThumb { 0xff3a3a3a };
    const juce::Colour textSelection { 0x4c3d7ce0 };
    const juce::Colour menuHighlight { 0x3d3d7ce0 };

    constexpr float controlCornerSize = 3.0f;
    constexpr float controlOutlineThickness = 1.0f;
    constexpr float buttonCaptionHeight = 10.5f;
    constexpr int buttonCaptionInset = 6;
    constexpr float menuFontHeight = 13.0f;

    /** The chevron: 8 px wide, 4 px tall, its right end 10 px from the box's right edge. */
    constexpr float chevronRightInset = 10.0f;
    // Half extents: the tip lies one half width left of the right end, and the ends and the tip
    // lie one half height above and below the box's middle.
    constexpr float chevronHalfWidth = 4.0f;
    constexpr float chevronHalfHeight = 2.0f;
    constexpr float chevronThickness = 1.2f;

    // Inset by half a pixel on each side, so a 100 px wide control is filled from 0.5 to 99.5. The
    // maximum keeps a control of zero size from producing a negative width.
    juce::Rectangle<float> fillArea (int w, int h)
    {
        return { 0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1) };
    }

    // The centre line of the outline. For a width of 100 it runs from 1 to 99, and the 1 px stroke
    // then reaches from 0.5 to 99.5, ending exactly on the fill's edge.
    juce::Rectangle<float> outlineArea (int w, int h)
    {
        return { 1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2) };
    }
}

BatchQcLookAndFeel::BatchQcLookAndFeel()
{
    // The palette's names, spelled out: the base class has its own, darker textPrimary.
    namespace palette = KestovarGUIPalette;

    // Applied in order after the base constructor's colours.
    const std::pair<int, juce::Colour> colourTable[] = {
        { juce::ComboBox::textColourId, palette::textPrimary },
        { juce::TextEditor::backgroundColourId, palette::panel },
        { juce::TextEditor::textColourId, palette::textPrimary },
        { juce::TextEditor::outlineColourId, palette::border },
        { juce::TextEditor::focusedOutlineColourId, palette::accent },
        { juce::TextEditor::highlightColourId, textSelection },
        { juce::TextEditor::highlightedTextColourId, palette::textPrimary },
        { juce::CaretComponent::caretColourId, palette::textPrimary },
        { juce::ScrollBar::thumbColourId, scrollThumb },
        { juce::ScrollBar::trackColourId, palette::panel },
        { juce::PopupMenu::backgroundColourId, palette::panel },
        { juce::PopupMenu::textColourId, palette::textPrimary },
        { juce::PopupMenu::highlightedBackgroundColourId, menuHighlight },
        { juce::PopupMenu::highlightedTextColourId, palette::textPrimary },
    };

    // These are defaults of the look: a component that sets one of these colours itself keeps its
    // own.
    for (const auto& [colourId, colour] : colourTable)
        setColour (colourId, colour);
}

BatchQcLookAndFeel::~BatchQcLookAndFeel() = default;

void BatchQcLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto enabled = button.isEnabled();
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    // The translucent tint replaces the dark fill instead of lying over it, so whatever is behind
    // the button shows through while it is hovered or pressed. A disabled button keeps the plain
    // fill.
    g.setColour (enabled && (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown) ? hoveredButtonFill
                                                                                       : controlFill);
    g.fillRoundedRectangle (fillArea (w, h), controlCornerSize);

    // Passing false asks about the button itself and not its children. Hovering alone does not
    // change the outline.
    g.setColour (enabled && (shouldDrawButtonAsDown || button.hasKeyboardFocus (false)) ? KestovarGUIPalette::accent
                                                                                         : KestovarGUIPalette::border);
    g.drawRoundedRectangle (outlineArea (w, h), controlCornerSize, controlOutlineThickness);
}

void BatchQcLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (button.isEnabled() ? captionText : disabledText);
    g.setFont (Theme::label (buttonCaptionHeight));
    // The inset is taken off both sides, so an 80 px button leaves 68 px for the caption. The
    // final zero is not a scale: it selects JUCE's default limit for squeezing the text
    // horizontally before it is shortened.
    g.drawFittedText (button.getButtonText(),
                      { buttonCaptionInset, 0, juce::jmax (0, button.getWidth() - 2 * buttonCaptionInset),
                        juce::jmax (0, button.getHeight()) },
                      juce::Justification::centred, 1, 0.0f);
}

juce::Font BatchQcLookAndFeel::getPopupMenuFont()
{
    return Fonts::get().regular (menuFontHeight);
}

// The button rectangle and pressed state that JUCE passes in are ignored; the chevron is placed
// from the box's own width and height.
void BatchQcLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    g.setColour (controlFill);
    g.fillRoundedRectangle (fillArea (width, height), controlCornerSize);

    // An editable box being typed into has the focus in its label's editor, a child.
    g.setColour (box.hasKeyboardFocus (true) ? KestovarGUIPalette::accent : comboOutline);
    g.drawRoundedRectangle (outlineArea (width, height), controlCornerSize, controlOutlineThickness);

    const auto right = (float) width - chevronRightInset;
    const auto middleY = (float) height / 2.0f;
    juce::Path chevron;
    // For a box of 120 by 24, right is 110 and middleY is 12, so the line runs from (102, 10) down
    // to (106, 14) and up to (110, 10).
    chevron.startNewSubPath (right - 2.0f * chevronHalfWidth, middleY - chevronHalfHeight);
    chevron.lineTo (right - chevronHalfWidth, middleY + chevronHalfHeight);
    chevron.lineTo (right, middleY - chevronHalfHeight);

    g.setColour (box.isEnabled() ? captionText : disabledText);
    // The path is left open and stroked, not filled; the mitred joint keeps the tip pointed and
    // the butt ends add no length.
    g.strokePath (chevron, juce::PathStrokeType (chevronThickness, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::butt));
}

juce::Font BatchQcLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // The same font as getPopupMenuFont, so an item looks alike in the open list and in the closed
    // box.
    return Fonts::get().regular (menuFontHeight);
}
