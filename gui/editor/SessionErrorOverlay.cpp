/*
 * Shows a session error on a card with one OK button. present stores the two strings and then
 * shows the card, and textRows reads them again at each paint, so they must be in place first.
 * dismiss hides the card and empties both; no callback is involved, so the caller learns nothing
 * about the closing.
 */
#include "gui/editor/SessionErrorOverlay.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"

namespace
{
    // The title line covers 34 to 50 px below the card's top, which leaves 4 px before the message
    // row at 54.
    constexpr float titleLineTop = 34.0f, titleLineHeight = 16.0f, titleLineFontHeight = 11.0f;
    // A row only 4 px high: its single line is centred 56 px below the card's top and
    // reaches above and below the row, which does not clip it.
    constexpr float messageTop = 54.0f, messageHeight = 4.0f, messageFontHeight = 9.5f;
}

SessionErrorOverlay::SessionErrorOverlay()
{
    okButton.text = "OK";
    okButton.setTooltip ("Dismiss this message. Nothing else changes.");
    okButton.onClick = [this] { dismiss(); };
    OverlayFrame::prepare (*this, { &okButton });
}

SessionErrorOverlay::~SessionErrorOverlay() = default;

bool SessionErrorOverlay::present (const juce::String& titleToShow, const juce::String& messageToShow)
{
    title = titleToShow;
    message = messageToShow;
    OverlayFrame::show (*this);
    return true;
}

void SessionErrorOverlay::dismiss()
{
    setVisible (false);
    title = {};
    message = {};
}

std::vector<OverlayFrame::TextRow> SessionErrorOverlay::textRows() const
{
    const auto card = OverlayFrame::cardArea (getWidth(), getHeight(), cardSize);
    // The heading is fixed; the caller's title is the second row, in pink, and the message the
    // third.
    return { OverlayFrame::titleRow (card, "SESSION ERROR"),
             OverlayFrame::rowAt (card, titleLineTop, titleLineHeight, Fonts::get().regular (titleLineFontHeight),
                                  KestovarGUIPalette::brandPink, title),
             OverlayFrame::rowAt (card, messageTop, messageHeight, Fonts::get().regular (messageFontHeight),
                                  OverlayFrame::explanationColour, message) };
}

void SessionErrorOverlay::paint (juce::Graphics& g)
{
    OverlayFrame::paintCard (g, getWidth(), getHeight(), cardSize);
    OverlayFrame::paintRows (g, textRows());
}

void SessionErrorOverlay::resized()
{
    OverlayFrame::layOutFromRight (OverlayFrame::buttonRow (getWidth(), getHeight(), cardSize), { { &okButton, okButtonWidth } });
}
