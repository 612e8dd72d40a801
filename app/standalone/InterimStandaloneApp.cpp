// A minimal application that hosts the processor in the framework's standalone window
// (no inputs, two outputs) until the full application object exists.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
    // Ties the window's life to initialise and shutdown; a quit request ends the program at once,
    // without a question.
    class InterimStandaloneApp : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "Quillfen"; }
        const juce::String getApplicationVersion() override { return QUILLFEN_VERSION_STRING; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            juce::PropertiesFile::Options options;
            options.applicationName = "Quillfen";
            options.filenameSuffix = ".settings";
            options.folderName = "Quillfen";
            options.osxLibrarySubFolder = "Application Support";
            // The storage parameters must be set before getUserSettings is called below, because
            // they determine which file it opens.
            settings.setStorageParameters (options);

            // The false after the settings leaves their ownership with the application, and the
            // pair { 0, 2 } means no inputs and two outputs.
            window = std::make_unique<juce::StandaloneFilterWindow> (
                getApplicationName(), juce::Colours::black, settings.getUserSettings(), false, juce::String(),
                nullptr, juce::Array<juce::StandalonePluginHolder::PluginInOuts> { { 0, 2 } }, false);
            window->setVisible (true);
        }

        void shutdown() override { window.reset(); }
        void systemRequestedQuit() override { quit(); }

    private:
        // Declared before the window, so the settings it uses are destroyed after it.
        juce::ApplicationProperties settings;
        std::unique_ptr<juce::StandaloneFilterWindow> window;
    };
}

// The framework takes ownership of the returned object and deletes it at exit.
juce::JUCEApplicationBase* juce_CreateApplication() { return new InterimStandaloneApp(); }
