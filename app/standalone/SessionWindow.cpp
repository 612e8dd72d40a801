#include "app/standalone/SessionWindow.h"

namespace Quillfen
{

SessionWindow::SessionWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings)
    : juce::StandaloneFilterWindow (title, backgroundColour, settings, false, juce::String(), nullptr,
                                    standaloneChannelConfiguration(), false)
{
    outputPlayer = prepareStandaloneHolder (*pluginHolder);
}

SessionWindow::~SessionWindow()
{
    onSessionMenuItem = nullptr;
    hasCurrentSession = nullptr;
    recentSessionFiles = nullptr;
    sessionFileExists = nullptr;
    // The processor stops playing before the framework's destructor deletes it.
    outputPlayer.reset();
}

juce::PopupMenu SessionWindow::buildOptionsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."), true, false);
    menu.addSeparator();
    // The session commands join here (ids 2 and up, their menu-bar ids plus one) once the
    // session menu exists; until then the hooks are read for nothing else.
    return menu;
}

void SessionWindow::handleOptionsResult (int result)
{
    if (result == 1)
        pluginHolder->showAudioSettingsDialog();
    else if (result > 1 && onSessionMenuItem)
        onSessionMenuItem (result - 1);
}

void SessionWindow::buttonClicked (juce::Button* button)
{
    juce::Component::SafePointer<SessionWindow> safeThis (this);
    buildOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (button),
                                      [safeThis] (int result)
                                      {
                                          if (safeThis != nullptr)
                                              safeThis->handleOptionsResult (result);
                                      });
}

} // namespace Quillfen
