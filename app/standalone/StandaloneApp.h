#pragma once

#include "app/LiveInputController.h"
#include "app/QuillfenPreferences.h"
#include "app/SessionController.h"
#include "app/SessionMenu.h"
#include "app/standalone/SessionWindow.h"
#include "app/standalone/X11EventPump.h"

#include <memory>

class QuillfenAudioProcessorEditor;

namespace Quillfen
{

/** The application object: brings up the processor and its device through the standalone
    holder, applies the start-up device policy, builds the window and the live-input
    controller, and tears them down in order. With no display at all it runs the holder
    alone. Message thread. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** Saves the processor state and stops the message loop; with modal components open it
        dismisses them and asks again 100 ms later. */
    void quitWithoutAsking();

    /** Closes every open modal component, from the topmost down, each with result 0;
        returns how many were open. */
    static int dismissModalComponents();

    SessionWindow* getSessionWindow() const noexcept { return sessionWindow.get(); }
    juce::StandalonePluginHolder* getHeadlessHolder() const noexcept { return pluginHolder.get(); }
    LiveInputController* getLiveInput() const noexcept { return liveInput.get(); }
    SessionController* getSessionController() const noexcept { return sessionController.get(); }
    SessionMenu* getSessionMenu() const noexcept { return sessionMenu.get(); }

    /** The retry delay while modal components close. */
    static constexpr int quitRetryMs = 100;

private:
    juce::SharedResourcePointer<QuillfenPreferences::ProductSettings> productSettings;
    /** Keeps the window's events from waiting unhandled; only while there is a window. */
    std::unique_ptr<X11EventPump> eventPump;
    /** The window whose tick drives the pump. */
    juce::Component::SafePointer<QuillfenAudioProcessorEditor> tickingEditor;
    std::unique_ptr<SessionWindow> sessionWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<LiveInputController> liveInput;
    std::unique_ptr<SessionController> sessionController;
    std::unique_ptr<SessionMenu> sessionMenu;
    /** Dialog boxes for the session questions the editor does not ask itself. */

    QuillfenAudioProcessor* windowProcessor() const;
    void buildSessionShell (QuillfenAudioProcessor& processor, juce::PropertySet* userSettings);
    void destroySessionShell();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneApp)
};

} // namespace Quillfen
