#pragma once

#include "gui/kit/ChipButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <utility>
#include <vector>

/** What the editor's six question cards share: the dimmed window, the card with its title
    and text rows, the button row, and how a card is prepared, shown and hidden.

    A card covers the whole window. Its width is min(W − 48, its maximum width) and its
    height fixed; it is centred in the overlay. Painting works in floats, the button layout
    in whole pixels rounded half to even. Clicks anywhere on an overlay are swallowed; the
    overlay takes the keyboard focus itself and its buttons never do, so keys go on to the
    editor behind it, where only Escape acts. */
namespace OverlayFrame
{
    /** The window behind a card. */
    inline const juce::Colour dimColour { 0x8c000000 };
    /** Explanations under a card's title. */
    inline const juce::Colour explanationColour { 0xff8a8a86 };

    constexpr float windowMargin = 48.0f;       // the card is at most W − 48 wide
    constexpr float cornerRadius = 6.0f;
    constexpr float outlineWidth = 1.0f;
    constexpr float contentInset = 18.0f;       // text column and buttons start 18 px in
    constexpr float titleTop = 14.0f;
    constexpr float titleHeight = 14.0f;
    constexpr float titleFontHeight = 10.0f;
    constexpr int buttonRowHeight = 18;
    constexpr int buttonRowBottomGap = 8;       // the row ends 8 px above the card's bottom
    constexpr int buttonGap = 8;
    /** The slot's name line under the title, and the height and size of a note line. */
    constexpr float nameTop = 32.0f, nameHeight = 16.0f, nameFontHeight = 11.0f;
    constexpr float noteHeight = 13.0f, noteFontHeight = 9.5f;

    /** A card's maximum width and its fixed height. */
    struct CardSize
    {
        float maximumWidth;
        float height;
    };

    /** One line a card paints: its area in the overlay, font, colour and text. A line that
        does not fit is shortened with an ellipsis unless `ellipsis` is false. */
    struct TextRow
    {
        juce::Rectangle<float> area;
        juce::Font font;
        juce::Colour colour;
        juce::String text;
        bool ellipsis = true;
    };

    /** The card in an overlay of `overlayWidth` × `overlayHeight`, as painted: width
        min(W − 48, maximum) (never negative), centred. */
    juce::Rectangle<float> cardArea (int overlayWidth, int overlayHeight, CardSize size);

    /** The text column of a card: 18 px in from each side, the card's full height. */
    juce::Rectangle<float> contentColumn (juce::Rectangle<float> card);

    /** A line of the text column `top` px below the card's top. */
    TextRow rowAt (juce::Rectangle<float> card, float top, float height, juce::Font font, juce::Colour colour,
                   juce::String text);

    /** The card's title line. */
    TextRow titleRow (juce::Rectangle<float> card, juce::String text);

    /** The letter of slot 0 to 3: "A" to "D". */
    juce::String slotLetter (int slot);

    /** Dims the whole overlay and draws the card with its outline. */
    void paintCard (juce::Graphics& g, int overlayWidth, int overlayHeight, CardSize size);

    /** Draws the rows, each centred vertically in its area and left-aligned. */
    void paintRows (juce::Graphics& g, const std::vector<TextRow>& rows);

    /** The button row in whole pixels: its left edge and width (the text column's) and its
        top (18 px high, 8 px above the card's bottom). */
    struct ButtonRow
    {
        int left = 0;
        int top = 0;
        int width = 0;
    };

    ButtonRow buttonRow (int overlayWidth, int overlayHeight, CardSize size);

    /** Lays the visible buttons out from the row's left end, in the order given: each gets
        the row's width shared equally (gaps of 8 between them), raised to its minimum
        width, as far as the row still has room. A hidden button takes no room and no gap. */
    void layOutFromLeft (ButtonRow row, std::initializer_list<std::pair<ChipButton*, int>> buttonsWithMinimumWidth);

    /** Lays the buttons out from the row's right end, the first given flush right, each at
        its fixed width with a gap of 8, as far as the row still has room. */
    void layOutFromRight (ButtonRow row, std::initializer_list<std::pair<ChipButton*, int>> buttonsWithWidth);

    /** The constructor's common steps: adds the buttons as visible children that never take
        the keyboard focus, hides the overlay, makes it swallow every click on itself and its
        children and take the keyboard focus itself. */
    void prepare (juce::Component& overlay, std::initializer_list<ChipButton*> buttons);

    /** Shows a card: visible, in front of the editor's other children with the keyboard
        focus, laid out and repainted. */
    void show (juce::Component& overlay);
}
