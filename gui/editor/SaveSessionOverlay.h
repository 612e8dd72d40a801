#pragma once

#include "gui/editor/OverlayFrame.h"
#include "gui/kit/ChipButton.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Asks whether to save a session with unsaved changes before the session menu goes on.

    The save hook sets `sessionName`, moves its answer wrapper into `onChoice` (dropping one
    still waiting) and shows the card with OverlayFrame::show. SAVE, DON’T SAVE and CANCEL
    answer save, dontSave and cancel; Escape is finish (cancel). The answer is given at
    most once. */
class SaveSessionOverlay : public juce::Component
{
public:
    enum Choice
    {
        save = 0,
        dontSave = 1,
        cancel = 2
    };

    SaveSessionOverlay();
    ~SaveSessionOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Hides the card, forgets the name and gives `choice` to the waiting callback, if there
        is one; the callback is gone afterwards. */
    void finish (Choice choice);

    /** The save question about `name`: replaces a waiting callback (dropped uncalled) with
        one that passes SAVE, DON’T SAVE and anything else on as save, discard and cancel to
        `answer`, and shows the card. An empty `answer` is never called. Returns true. */
    bool ask (const juce::String& name, std::function<void (QuillfenAudioProcessor::SessionSaveChoice)> answer);

    /** The processor's answer for a button's choice: save, discard, or cancel for any other value. */
    static QuillfenAudioProcessor::SessionSaveChoice sessionChoiceFor (Choice choice) noexcept;

    /** The lines paint draws at the overlay's present size, title first. */
    std::vector<OverlayFrame::TextRow> textRows() const;

    static constexpr OverlayFrame::CardSize cardSize { 368.0f, 104.0f };
    // Fixed widths, placed from the right end: CANCEL, DON’T SAVE, SAVE.
    static constexpr int cancelButtonWidth = 62;
    static constexpr int dontSaveButtonWidth = 84;
    static constexpr int saveButtonWidth = 58;

    ChipButton saveButton;
    ChipButton dontSaveButton;
    ChipButton cancelButton;
    /** The session's name as the menu passes it ("Untitled" for a session never saved). */
    juce::String sessionName;
    /** The caller's answer callback while the question is open. */
    std::function<void (Choice)> onChoice;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveSessionOverlay)
};
