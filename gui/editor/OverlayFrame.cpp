/*
 * Works out where a question card and its parts lie, draws them, and prepares and shows the
 * overlay that carries them. Positions start from cardArea: text and painting use its float
 * rectangle, and buttonRow turns it into whole pixels for the two layout functions. Nothing is
 * stored between calls, so painting and layout must be given the same overlay size and CardSize,
 * or text and buttons drift apart. prepare must have run before show, and captions and button
 * visibility should be set by then.
 */
#include "gui/editor/OverlayFrame.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"

namespace OverlayFrame
{

juce::Rectangle<float> cardArea (int overlayWidth, int overlayHeight, CardSize size)
{
    const auto width = (float) overlayWidth;
    const auto height = (float) overlayHeight;
    // An 800 px wide window gives min(752, 420) = 420, a 400 px one 352, and below 48 px the width
    // stops at 0. The height is not reduced: in a window lower than the card, y turns negative and
    // the card overhangs equally at top and bottom.
    const float cardWidth = juce::jmax (0.0f, juce::jmin (width - windowMargin, size.maximumWidth));
    return { (width - cardWidth) / 2.0f, (height - size.height) / 2.0f, cardWidth, size.height };
}

juce::Rectangle<float> contentColumn (juce::Rectangle<float> card)
{
    return { card.getX() + contentInset, card.getY(), juce::jmax (0.0f, card.getWidth() - 2.0f * contentInset),
             card.getHeight() };
}

TextRow rowAt (juce::Rectangle<float> card, float top, float height, juce::Font font, juce::Colour colour,
               juce::String text)
{
    const auto column = contentColumn (card);
    return { { column.getX(), card.getY() + top, column.getWidth(), height }, std::move (font), colour, std::move (text) };
}

TextRow titleRow (juce::Rectangle<float> card, juce::String text)
{
    return rowAt (card, titleTop, titleHeight, Theme::label (titleFontHeight), KestovarGUIPalette::textPrimary,
                  std::move (text));
}

juce::String slotLetter (int slot)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + slot));
}

void paintCard (juce::Graphics& g, int overlayWidth, int overlayHeight, CardSize size)
{
    g.fillAll (dimColour);

    const auto card = cardArea (overlayWidth, overlayHeight, size);
    g.setColour (KestovarGUIPalette::panel);
    g.fillRoundedRectangle (card, cornerRadius);

    // On the half pixel, so the one-pixel outline covers whole pixels.
    const juce::Rectangle<float> outline { card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                                           card.getHeight() - 1.0f };
    g.setColour (KestovarGUIPalette::accent);
    g.drawRoundedRectangle (outline, cornerRadius, outlineWidth);
}

void paintRows (juce::Graphics& g, const std::vector<TextRow>& rows)
{
    for (const auto& row : rows)
    {
        g.setColour (row.colour);
        g.setFont (row.font);
        g.drawText (row.text, row.area, juce::Justification::centredLeft, row.ellipsis);
    }
}

ButtonRow buttonRow (int overlayWidth, int overlayHeight, CardSize size)
{
    const auto card = cardArea (overlayWidth, overlayHeight, size);
    // Halves round to even: an 801 px window and a 420 px card give 190.5, so left is 190 while
    // the card is painted from 190.5.
    const int left = juce::roundToInt (((float) overlayWidth - card.getWidth()) / 2.0f);
    const int top = juce::roundToInt (((float) overlayHeight - size.height) / 2.0f);
    const int cardHeight = juce::roundToInt (size.height);
    const int inset = juce::roundToInt (contentInset);

    return { left + inset, top + cardHeight - buttonRowBottomGap - buttonRowHeight,
             juce::jmax (0, juce::roundToInt (card.getWidth()) - 2 * inset) };
}

void layOutFromLeft (ButtonRow row, std::initializer_list<std::pair<ChipButton*, int>> buttonsWithMinimumWidth)
{
    int visible = 0;
    for (const auto& [button, minimumWidth] : buttonsWithMinimumWidth)
        if (button->isVisible())
            ++visible;
    // Also keeps the share below from being divided by zero.
    if (visible == 0)
        return;

    // Integer division truncates toward zero, also for a row too narrow for the gaps.
    const int share = (row.width - buttonGap * (visible - 1)) / visible;
    int x = row.left;
    int remaining = row.width;
    for (const auto& [button, minimumWidth] : buttonsWithMinimumWidth)
    {
        if (! button->isVisible())
            continue;

        // With 384 px and three buttons the share is 368 / 3 = 122. With 100 px it is 28, so a
        // minimum of 60 applies: the first button gets 60 and a gap of 8, the second the remaining
        // 32, the third 0.
        const int width = juce::jmin (remaining, juce::jmax (share, minimumWidth));
        button->setBounds (x, row.top, width, buttonRowHeight);
        const int gap = juce::jmin (remaining - width, buttonGap);
        x += width + gap;
        remaining -= width + gap;
    }
}

void layOutFromRight (ButtonRow row, std::initializer_list<std::pair<ChipButton*, int>> buttonsWithWidth)
{
    int right = row.left + row.width;
    int remaining = row.width;
    // Visibility is not tested here: a hidden button still uses up its width and gap.
    for (const auto& [button, fixedWidth] : buttonsWithWidth)
    {
        const int width = juce::jmin (remaining, fixedWidth);
        button->setBounds (right - width, row.top, width, buttonRowHeight);
        const int gap = juce::jmin (remaining - width, buttonGap);
        right -= width + gap;
        remaining -= width + gap;
    }
}

void prepare (juce::Component& overlay, std::initializer_list<ChipButton*> buttons)
{
    for (auto* button : buttons)
    {
        // A focused button would answer Return and Space; the overlay keeps the focus, so
        // keys pass on to the editor behind it. Clicks still press the buttons.
        button->setWantsKeyboardFocus (false);
        overlay.addAndMakeVisible (button);
    }

    overlay.setVisible (false);
    overlay.setInterceptsMouseClicks (true, true);
    overlay.setWantsKeyboardFocus (true);
}

void show (juce::Component& overlay)
{
    overlay.setVisible (true);
    // Needs the overlay visible already, since JUCE gives the keyboard focus only to a component
    // that is showing.
    overlay.toFront (true);
    // Called directly because the set of visible buttons may have changed while the size has not,
    // and JUCE calls it by itself only on a change of size.
    overlay.resized();
    overlay.repaint();
}

} // namespace OverlayFrame
