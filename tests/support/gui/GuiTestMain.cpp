/*
 * Starts a GUI test binary in layers: the private-home main settles the environment, then hands
 * over to the plain main, which prepares the process before the framework starts and runs the
 * tests. The order matters, since later layers see what earlier ones set.
 */
#include "support/gui/GuiTestMain.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace quillfen::test
{

namespace
{
    juce::JUCEApplicationBase* neverCreated() { return nullptr; }

    void keepX11LibrariesLoaded()
    {
        // RTLD_NODELETE keeps a library mapped even after other handles to it are closed. A
        // library that cannot be loaded is passed over, as the result is not looked at.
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

int runGuiTestMainInPrivateHome (int argc, char** argv)
{
    // Set before any thread exists: nothing may read the environment while it changes.
    for (const char* name : { "http_proxy", "https_proxy", "all_proxy", "no_proxy",
                              "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
        ::unsetenv (name);

    std::string home = (std::string (::getenv ("TMPDIR") != nullptr ? ::getenv ("TMPDIR") : "/tmp")) + "/quillfen-home-XXXXXX";
    // mkdtemp fills in the X's in place, so `home` holds the real path from here on.
    if (::mkdtemp (home.data()) == nullptr)
        return 2;
    ::setenv ("HOME", home.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    const int result = runGuiTestMain (argc, argv);
    juce::File (home).deleteRecursively();
    return result;
}

} // namespace quillfen::test
