/*
 * Writes the kit's dark colours into the look-and-feel's colour table at construction, so widgets
 * that look a colour up by id pick them up without drawing code of their own, and supplies the
 * font for popup menus.
 */
#include "gui/kit/QuillfenLookAndFeel.h"

#include "gui/kit/Fonts.h"

namespace
{
    constexpr float popupMenuFontHeight = 13.0f;
}

QuillfenLookAndFeel::QuillfenLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, backgroundOuter);
    setColour (juce::Label::textColourId, textPrimary);
    setColour (juce::PopupMenu::backgroundColourId, backgroundPanel);
    setColour (juce::PopupMenu::textColourId, textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha (popupHighlightAlpha));
    setColour (juce::PopupMenu::highlightedTextColourId, textPrimary);
}

QuillfenLookAndFeel::~QuillfenLookAndFeel() = default;

juce::Font QuillfenLookAndFeel::getPopupMenuFont()
{
    return Fonts::get().regular (popupMenuFontHeight);
}
