#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

/** The editor's file chooser that finds a slot's missing file again: it opens in the
    missing file's folder when that still exists, offers the supported audio files, and
    analyses the chosen file in the slot, which then forgets the missing path.

    The editor owns one (its `relinkChooser`); openRelinkChooser (slot) is open (slot). The
    chooser's answer holds the processor and the slot, not the card that asked. Message
    thread only. */
class RelinkChooser
{
public:
    explicit RelinkChooser (QuillfenAudioProcessor& processor);
    ~RelinkChooser();

    /** What the chooser is asked: its title, its start folder (none: the framework's
        default), the file pattern and the file browser's flags. */
    struct Request
    {
        juce::String title;
        juce::File initialLocation;
        juce::String pattern;
        int flags = 0;
    };

    /** The request for `slot`; nothing for a slot outside 0 to 3 or one that is not
        looking for a missing file. */
    static std::optional<Request> requestFor (const QuillfenAudioProcessor& processor, int slot);

    /** Opens the chooser for `slot` asynchronously, replacing (and closing) the one opened
        before. Does nothing when requestFor gives nothing. */
    void open (int slot);

    /** The chooser's answer: analyses `chosen` in `slot` when the slot still looks for a
        missing file and `chosen` is an existing, supported file that reads as audio of at
        least one sample at a positive rate. Returns whether the analysis started; anything
        else (a cancelled chooser's empty file included) changes nothing and reports
        nothing. */
    static bool relink (QuillfenAudioProcessor& processor, int slot, const juce::File& chosen);

    /** Open one file: the framework's open mode with file selection. */
    static constexpr int chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    QuillfenAudioProcessor& processor;
    /** The chooser opened last, until the next one replaces it. */
    std::unique_ptr<juce::FileChooser> chooser;

private:
    JUCE_DECLARE_NON_COPYABLE (RelinkChooser)
};
