#pragma once

#include "processor/PluginProcessor.h"

/** Plain dialog boxes for the session questions (save before going on, clear the recent
    list, a failed open or save) for as long as the window's editor offers none of its own.
    It fills only the processor hooks that are empty when it is built and empties exactly
    those again when it is destroyed. Message thread only. */
class SessionPrompts
{
public:
    explicit SessionPrompts (QuillfenAudioProcessor& processor);
    ~SessionPrompts();

    /** The texts of the save question, exposed for the window tests. */
    static juce::String saveQuestionFor (const juce::String& sessionName);

private:
    QuillfenAudioProcessor& processor;
    bool ownsSavePrompt = false;
    bool ownsClearPrompt = false;
    bool ownsMessage = false;

    JUCE_DECLARE_NON_COPYABLE (SessionPrompts)
};
