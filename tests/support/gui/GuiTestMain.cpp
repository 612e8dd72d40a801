#include "support/gui/GuiTestMain.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace quillfen::test
{

namespace
{
    juce::JUCEApplicationBase* neverCreated() { return nullptr; }

    void keepX11LibrariesLoaded()
    {
        for (const char* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                     "libXrandr.so.2", "libXrender.so.1" })
            ::dlopen (library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}

void prepareWindowTestProcess()
{
    keepX11LibrariesLoaded();
    juce::JUCEApplicationBase::createInstance = &neverCreated;
}

int runGuiTestMain (int argc, char** argv)
{
    prepareWindowTestProcess();
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

} // namespace quillfen::test
