/*
 * Runs a yes/no question as one round trip: ask stores the caller's callback and shows the card,
 * and either button ends in finish, which hides it and hands over the answer. Only one callback is
 * held, so a second ask replaces the first. Geometry, painting and button layout come from
 * OverlayFrame, all given the same cardSize so that text and buttons stay on the card.
 */
#include "gui/editor/ClearRecentOverlay.h"

#include "gui/kit/Fonts.h"

#include <utility>

namespace
{
    constexpr float recentFirstNoteTop = 36.0f, recentSecondNoteTop = 49.0f;
}

ClearRecentOverlay::ClearRecentOverlay()
{
    clearButton.text = "CLEAR";
    cancelButton.text = "CANCEL";
    cancelButton.setTooltip ("Leave the recent-session list as it is.");
    clearButton.onClick = [this] { finish (true); };
    cancelButton.onClick = [this] { finish (false); };
    OverlayFrame::prepare (*this, { &clearButton, &cancelButton });
}

ClearRecentOverlay::~ClearRecentOverlay() = default;

bool ClearRecentOverlay::ask (std::function<void (bool)> answer)
{
    onAnswer = std::move (answer);
    OverlayFrame::show (*this);
    return true;
}

void ClearRecentOverlay::finish (bool answer)
{
    // Hidden before the callback runs: a callback that asks again shows the card anew, and hiding
    // it afterwards would close that second question.
    setVisible (false);
    // Moved out first: the callback may ask again and install a new one.
    auto callback = std::exchange (onAnswer, nullptr);
    if (callback)
        callback (answer);
}

std::vector<OverlayFrame::TextRow> ClearRecentOverlay::textRows() const
{
    const auto card = OverlayFrame::cardArea (getWidth(), getHeight(), cardSize);
    const auto noteFont = Fonts::get().regular (OverlayFrame::noteFontHeight);
    return { OverlayFrame::titleRow (card, "CLEAR RECENT SESSIONS?"),
             OverlayFrame::rowAt (card, recentFirstNoteTop, OverlayFrame::noteHeight, noteFont, OverlayFrame::explanationColour,
                                  "This removes the recent-session list only."),
             OverlayFrame::rowAt (card, recentSecondNoteTop, OverlayFrame::noteHeight, noteFont, OverlayFrame::explanationColour,
                                  "Your saved session files will not be deleted.") };
}

void ClearRecentOverlay::paint (juce::Graphics& g)
{
    OverlayFrame::paintCard (g, getWidth(), getHeight(), cardSize);
    OverlayFrame::paintRows (g, textRows());
}

void ClearRecentOverlay::resized()
{
    // On a full-width card the row is 420 − 36 = 384 px, so each button gets (384 − 8) / 2 = 188
    // px.
    OverlayFrame::layOutFromLeft (OverlayFrame::buttonRow (getWidth(), getHeight(), cardSize),
                                  { { &clearButton, minimumButtonWidth }, { &cancelButton, minimumButtonWidth } });
}
