/*
 * Puts the save question on a card and turns the pressed button into one answer for the caller.
 * ask stores the session name and wraps the caller's callback in onChoice; each button then goes
 * through finish, which closes the card, empties the state and calls the callback with the choice.
 * Painting rebuilds its rows from sessionName through textRows, so the name has to be set before
 * the card is shown.
 */
#include "gui/editor/SaveSessionOverlay.h"

#include "gui/kit/Fonts.h"

#include <utility>

namespace
{
    constexpr float questionTop = 34.0f, questionHeight = 13.0f, questionFontHeight = 9.5f;
}

SaveSessionOverlay::SaveSessionOverlay()
{
    saveButton.text = "SAVE";
    // The typographic apostrophe is not ASCII, so the caption needs fromUTF8; the plain const
    // char* constructor is meant for ASCII text.
    dontSaveButton.text = juce::String::fromUTF8 ("DON’T SAVE");
    cancelButton.text = "CANCEL";
    saveButton.setTooltip ("Save this session, then continue.");
    dontSaveButton.setTooltip ("Continue without saving. The changes since the last save are lost.");
    cancelButton.setTooltip ("Stay here. Nothing is saved and nothing is discarded.");
    saveButton.onClick = [this] { finish (save); };
    dontSaveButton.onClick = [this] { finish (dontSave); };
    cancelButton.onClick = [this] { finish (cancel); };
    OverlayFrame::prepare (*this, { &saveButton, &dontSaveButton, &cancelButton });
}

SaveSessionOverlay::~SaveSessionOverlay() = default;

bool SaveSessionOverlay::ask (const juce::String& name,
                              std::function<void (QuillfenAudioProcessor::SessionSaveChoice)> answer)
{
    sessionName = name;
    // The wrapper owns the moved callback and tests it when the choice arrives, so finish can
    // treat onChoice alike whether or not the caller gave an answer.
    onChoice = [answer = std::move (answer)] (Choice choice)
    {
        if (answer)
            answer (sessionChoiceFor (choice));
    };
    OverlayFrame::show (*this);
    return true;
}

QuillfenAudioProcessor::SessionSaveChoice SaveSessionOverlay::sessionChoiceFor (Choice choice) noexcept
{
    using SessionChoice = QuillfenAudioProcessor::SessionSaveChoice;
    // Only save and dontSave are matched by value; a value such as 7 ends as cancel, the choice
    // that discards nothing.
    return choice == save ? SessionChoice::save : choice == dontSave ? SessionChoice::discard : SessionChoice::cancel;
}

void SaveSessionOverlay::finish (Choice choice)
{
    setVisible (false);
    // The name and callback are cleared before the call, so a question asked from inside the
    // callback keeps its own state. A second finish finds onChoice null and calls nothing.
    sessionName = {};
    // Moved out first: the callback may ask again and install a new one.
    auto callback = std::exchange (onChoice, nullptr);
    if (callback)
        callback (choice);
}

std::vector<OverlayFrame::TextRow> SaveSessionOverlay::textRows() const
{
    const auto card = OverlayFrame::cardArea (getWidth(), getHeight(), cardSize);
    return { OverlayFrame::titleRow (card, "SAVE THIS SESSION?"),
             OverlayFrame::rowAt (card, questionTop, questionHeight, Fonts::get().regular (questionFontHeight),
                                  OverlayFrame::explanationColour,
                                  "\"" + sessionName + "\" has changes that have not been saved.") };
}

void SaveSessionOverlay::paint (juce::Graphics& g)
{
    OverlayFrame::paintCard (g, getWidth(), getHeight(), cardSize);
    OverlayFrame::paintRows (g, textRows());
}

void SaveSessionOverlay::resized()
{
    // Listed from the right end, so the card reads SAVE, DON’T SAVE, CANCEL from left to right.
    OverlayFrame::layOutFromRight (OverlayFrame::buttonRow (getWidth(), getHeight(), cardSize),
                                   { { &cancelButton, cancelButtonWidth },
                                     { &dontSaveButton, dontSaveButtonWidth },
                                     { &saveButton, saveButtonWidth } });
}
