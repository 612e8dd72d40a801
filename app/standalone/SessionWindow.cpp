#include "app/standalone/SessionWindow.h"

#include "app/SessionMenu.h"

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
    onCloseRequest = nullptr;
    setMenuBar (nullptr);
}

juce::PopupMenu SessionWindow::buildOptionsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, TRANS ("Audio/MIDI Settings..."), true, false);
    menu.addSeparator();
    // The session items carry their menu-bar ids plus one: item 1 is the audio settings.
    SessionMenu::addSessionItems (menu, hasCurrentSession ? hasCurrentSession() : false, 2,
                                  recentSessionFiles ? recentSessionFiles() : juce::Array<juce::File>(),
                                  sessionFileExists);
    return menu;
}

void SessionWindow::handleOptionsResult (int result)
{
    if (result == 1)
        pluginHolder->showAudioSettingsDialog();
    else if (result > 1 && onSessionMenuItem)
        onSessionMenuItem (result - 1);
}

void SessionWindow::showMenuBar (juce::MenuBarModel* model)
{
    if (model == shownMenuBar)
        return;
    shownMenuBar = model;

    const auto* content = getContentComponent();
    const auto contentSize = content != nullptr ? content->getBounds() : juce::Rectangle<int>();
    const auto centre = getBounds().getCentre();
    setMenuBar (model);
    if (content != nullptr)
        setContentComponentSize (contentSize.getWidth(), contentSize.getHeight());

    // A window without a stored position was centred at its size without the bar: it stays
    // centred when the bar arrives. A stored position is the window's top-left corner, and
    // removing the bar (at shutdown, before the position is stored) keeps the corner too.
    const auto* settings = pluginHolder != nullptr ? pluginHolder->settings.get() : nullptr;
    if (model != nullptr && (settings == nullptr || ! settings->containsKey ("windowX") || ! settings->containsKey ("windowY")))
        setCentrePosition (centre);
}

void SessionWindow::closeButtonPressed()
{
    if (onCloseRequest)
        onCloseRequest();
    else
        juce::StandaloneFilterWindow::closeButtonPressed();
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
