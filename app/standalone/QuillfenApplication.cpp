// The application's entry: the framework's main function creates the application object
// through this function.
#include "app/standalone/StandaloneApp.h"

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new Quillfen::StandaloneApp();
}
