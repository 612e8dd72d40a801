#include "app/standalone/StandaloneApp.h"

namespace Quillfen
{

StandaloneApp::StandaloneApp() = default;

StandaloneApp::~StandaloneApp()
{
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

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        pluginHolder = createStandaloneHolder (userSettings);
        return;
    }

    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto background = lookAndFeel.isColourSpecified (juce::ResizableWindow::backgroundColourId)
                                ? lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId)
                                : juce::Colours::black;

    sessionWindow = std::make_unique<SessionWindow> (getApplicationName(), background, userSettings);

    auto* holder = sessionWindow->getPluginHolder();
    auto* processor = dynamic_cast<QuillfenAudioProcessor*> (holder->processor.get());
    jassert (processor != nullptr);

    if (processor != nullptr)
        liveInput = std::make_unique<LiveInputController> (holder->deviceManager, *processor, userSettings);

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

    // The live input closes before the window's holder saves the device setup, so a
    // normal exit stores a setup without an input.
    liveInput.reset();
    pluginHolder.reset();
    sessionWindow.reset();
    productSettings->saveIfNeeded();
}

void StandaloneApp::anotherInstanceStarted (const juce::String&) {}

void StandaloneApp::systemRequestedQuit()
{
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
