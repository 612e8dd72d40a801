#pragma once

#include "app/standalone/StandaloneHolder.h"

#include <functional>

namespace Quillfen
{

/** The application's single window: the framework's standalone window showing the
    processor's editor, whose Options popup offers the Audio/MIDI settings followed by the
    session commands. The four hooks start empty and are installed by the application.

    The framework's window builds its holder itself; the start-up policy is applied to it
    right after, before anything else can reach the device. */
class SessionWindow : public juce::StandaloneFilterWindow
{
public:
    SessionWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings);
    ~SessionWindow() override;

    std::function<void (int)> onSessionMenuItem;
    std::function<bool()> hasCurrentSession;
    std::function<juce::Array<juce::File>()> recentSessionFiles;
    std::function<bool (const juce::File&)> sessionFileExists;

    /** The player that runs the processor, apart from the device's output buffers. */
    const SeparateOutputPlayer& getOutputPlayer() const noexcept { return *outputPlayer; }
    /** The close button's request to quit. When set it replaces the framework's immediate
        quit, so a session with unsaved changes is asked about first; when empty the window
        saves the processor state and quits at once. */
    std::function<void()> onCloseRequest;

    /** Shows `model` as the window's menu bar (null removes it). The editor keeps its size:
        the window grows or shrinks by the bar. */
    void showMenuBar (juce::MenuBarModel* model);

    /** Builds the Options popup as it is shown now (rebuilt on every click). */
    juce::PopupMenu buildOptionsMenu() const;

    /** Runs what the popup's item `result` stands for: 1 opens the Audio/MIDI settings,
        a higher id runs the session command `result` − 1; 0 (dismissed) does nothing. */
    void handleOptionsResult (int result);

    void closeButtonPressed() override;

private:
    void buttonClicked (juce::Button* button) override;

    std::unique_ptr<SeparateOutputPlayer> outputPlayer;
    juce::MenuBarModel* shownMenuBar = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionWindow)
};

} // namespace Quillfen
