/*
 * Fills the processor's empty question hooks with asynchronous alert boxes. A hook returns true as
 * soon as its box has been launched, and a question's answer arrives later through the callback
 * passed in. The boxes capture that callback but not this object, so one still open after
 * destruction can answer. The flags set in the constructor tell the destructor which hooks to
 * empty.
 */
#include "app/SessionPrompts.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a reference to the processor and writes to it again in the destructor, so the processor
// must outlive this object.
SessionPrompts::SessionPrompts (QuillfenAudioProcessor& processorToUse) : processor (processorToUse)
{
    using Choice = QuillfenAudioProcessor::SessionSaveChoice;

    // A hook that is already filled keeps its handler, and its flag stays false so that the
    // destructor leaves it alone.
    if (! processor.promptSaveSession)
    {
        ownsSavePrompt = true;
        processor.promptSaveSession = [] (const juce::String& name, std::function<void (Choice)> answer)
        {
            // Three buttons answer 1, 2 and 0 in order; closing the box counts as Cancel.
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                              .withTitle ("Save session")
                                              .withMessage (saveQuestionFor (name))
                                              .withButton ("Save")
                                              .withButton ("Don't Save")
                                              .withButton ("Cancel"),
                                          [answer] (int result)
                                          {
                                              // Only 1 and 2 are tested, so every other result
                                              // becomes cancel, the choice that neither saves nor
                                              // discards.
                                              answer (result == 1 ? Choice::save
                                                                  : result == 2 ? Choice::discard : Choice::cancel);
                                          });
            return true;
        };
    }

    if (! processor.promptClearRecent)
    {
        ownsClearPrompt = true;
        processor.promptClearRecent = [] (std::function<void (bool)> answer)
        {
            // With two buttons the first answers 1 and the last 0, so only Clear passes true and
            // closing the box leaves the list as it is.
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                              .withTitle ("Clear recent sessions")
                                              .withMessage ("Remove all sessions from the recent list?")
                                              .withButton ("Clear")
                                              .withButton ("Cancel"),
                                          [answer] (int result) { answer (result == 1); });
            return true;
        };
    }

    if (! processor.showSessionMessage)
    {
        ownsMessage = true;
        processor.showSessionMessage = [] (const juce::String& title, const juce::String& message)
        {
            // There is nothing to decide here, so no callback is given.
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (title)
                                              .withMessage (message)
                                              .withButton ("OK"),
                                          nullptr);
            return true;
        };
    }
}

SessionPrompts::~SessionPrompts()
{
    if (ownsSavePrompt)
        processor.promptSaveSession = nullptr;
    if (ownsClearPrompt)
        processor.promptClearRecent = nullptr;
    if (ownsMessage)
        processor.showSessionMessage = nullptr;
}

juce::String SessionPrompts::saveQuestionFor (const juce::String& sessionName)
{
    // The name goes in unchanged: Demo gives: Do you want to save the changes to "Demo"?
    return "Do you want to save the changes to \"" + sessionName + "\"?";
}
