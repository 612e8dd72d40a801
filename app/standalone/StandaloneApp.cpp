#include "app/standalone/StandaloneApp.h"

#include "app/StartupDevicePolicy.h"
#include "gui/editor/QuillfenAudioProcessorEditor.h"
#include "gui/kit/KestovarGUIPalette.h"

namespace Quillfen
{

StandaloneApp::StandaloneApp() = default;

StandaloneApp::~StandaloneApp()
{
    destroySessionShell();
    liveInput.reset();
    pluginHolder.reset();
    sessionWindow.reset();
}

const juce::String StandaloneApp::getApplicationName() { return "Quillfen"; }
const juce::String StandaloneApp::getApplicationVersion() { return "1.1.1"; }
bool StandaloneApp::moreThanOneInstanceAllowed() { return true; }

void StandaloneApp::initialise (const juce::String&)
{
    auto* userSettings = productSettings->getUserSettings();

    // The holders open the stored device at once: an input left in that setup would be
    // closed by reopening a running device, which the start-up policy then never needs.
    if (userSettings != nullptr)
        removeStoredInput (*userSettings);

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        pluginHolder = createStandaloneHolder (userSettings);
        return;
    }

    eventPump = std::make_unique<X11EventPump>();

    // The window's own background is the editor's margin colour, so no frame of another
    // colour shows round the editor.
    sessionWindow = std::make_unique<SessionWindow> (getApplicationName(), KestovarGUIPalette::background, userSettings);

    auto* holder = sessionWindow->getPluginHolder();
    auto* processor = dynamic_cast<QuillfenAudioProcessor*> (holder->processor.get());
    jassert (processor != nullptr);

    if (processor != nullptr)
    {
        liveInput = std::make_unique<LiveInputController> (holder->deviceManager, *processor, userSettings);
        buildSessionShell (*processor, userSettings);

        // The window ticks at the pump's own pace: its tick looks for waiting events, and
        // the message thread is woken once per tick instead of twice.
        if (auto* editor = dynamic_cast<QuillfenAudioProcessorEditor*> (processor->getActiveEditor()))
        {
            tickingEditor = editor;
            editor->beforeTick = [pump = eventPump.get()] { pump->handleWaitingEvents(); };
            eventPump->leaveLookingToCaller();
        }
    }

    sessionWindow->setVisible (true);
}

void StandaloneApp::shutdown()
{
    // An interrupt from the terminal ends the loop without a quit request: the processor
    // state is kept on that path too.
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();
    if (sessionWindow != nullptr)
        sessionWindow->getPluginHolder()->savePluginState();

    destroySessionShell();

    // The live input closes before the window's holder saves the device setup, so a
    // normal exit stores a setup without an input.
    liveInput.reset();
    pluginHolder.reset();
    if (tickingEditor != nullptr)
        tickingEditor->beforeTick = nullptr;
    eventPump.reset();
    sessionWindow.reset();
    productSettings->saveIfNeeded();
}

void StandaloneApp::anotherInstanceStarted (const juce::String&) {}

void StandaloneApp::systemRequestedQuit()
{
    auto* processor = windowProcessor();
    if (sessionMenu != nullptr && sessionController != nullptr && processor != nullptr
        && processor->sessionChangeCount != 0)
    {
        // Save, Don't Save or Cancel; a cancelled or failed save keeps the program running.
        sessionMenu->askThen ([]
        {
            if (auto* app = dynamic_cast<StandaloneApp*> (juce::JUCEApplicationBase::getInstance()))
                app->quitWithoutAsking();
        });
        return;
    }

    quitWithoutAsking();
}

int StandaloneApp::dismissModalComponents()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    const int open = manager->getNumModalComponents();

    // Index 0 is the topmost; the list is taken first because each dismissal shortens it.
    juce::Array<juce::Component::SafePointer<juce::Component>> topmostFirst;
    for (int i = 0; i < open; ++i)
        topmostFirst.add (manager->getModalComponent (i));

    for (auto& component : topmostFirst)
        if (component != nullptr)
            component->exitModalState (0);

    return open;
}

QuillfenAudioProcessor* StandaloneApp::windowProcessor() const
{
    if (sessionWindow == nullptr)
        return nullptr;
    return dynamic_cast<QuillfenAudioProcessor*> (sessionWindow->getPluginHolder()->processor.get());
}

void StandaloneApp::buildSessionShell (QuillfenAudioProcessor& processor, juce::PropertySet* userSettings)
{
    sessionController = std::make_unique<SessionController> (processor, userSettings);
    sessionMenu = std::make_unique<SessionMenu> (*sessionController, &processor);
    sessionMenu->showBatchQcInEditor = [] (juce::AudioProcessorEditor& editor)
    {
        if (auto* window = dynamic_cast<QuillfenAudioProcessorEditor*> (&editor))
            window->showBatchQc();
    };
    sessionMenu->showSavedViewInEditor = [] (juce::AudioProcessorEditor& editor)
    {
        if (auto* window = dynamic_cast<QuillfenAudioProcessorEditor*> (&editor))
            window->showSavedView();
    };

    // Without a system menu bar the window carries the File menu itself.
   #if ! JUCE_MAC
    sessionWindow->showMenuBar (sessionMenu.get());
   #endif

    sessionWindow->hasCurrentSession = [this]
    {
        return sessionController != nullptr && sessionController->currentSessionFile != juce::File();
    };
    sessionWindow->recentSessionFiles = [this]
    {
        return sessionController != nullptr ? sessionController->getRecentSessions() : juce::Array<juce::File>();
    };
    sessionWindow->sessionFileExists = [] (const juce::File& file) { return file.existsAsFile(); };
    sessionWindow->onSessionMenuItem = [this] (int id)
    {
        if (sessionMenu != nullptr)
            sessionMenu->menuItemSelected (id, 0);
    };
    // Closing the window is how a desktop without an application menu quits: it asks about
    // unsaved changes exactly as a quit request does.
    sessionWindow->onCloseRequest = [this] { systemRequestedQuit(); };
}

void StandaloneApp::destroySessionShell()
{
    if (sessionWindow != nullptr)
    {
        sessionWindow->onCloseRequest = nullptr;
        sessionWindow->onSessionMenuItem = nullptr;
        sessionWindow->hasCurrentSession = nullptr;
        sessionWindow->recentSessionFiles = nullptr;
        sessionWindow->sessionFileExists = nullptr;
        sessionWindow->showMenuBar (nullptr);
    }
    sessionMenu.reset();
    sessionController.reset();
}

void StandaloneApp::quitWithoutAsking()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();

    if (sessionWindow != nullptr)
        sessionWindow->getPluginHolder()->savePluginState();

    if (dismissModalComponents() > 0)
    {
        juce::Timer::callAfterDelay (quitRetryMs, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

} // namespace Quillfen
