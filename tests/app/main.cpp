// The app tests run a JUCE message loop on the main thread and, for the window tests, a
// display (scripts/test runs them under Xvfb). They talk to a local HTTP server, so a proxy
// configured in the environment must not carry those requests elsewhere, and they write
// settings, so HOME points at a private temporary folder. All of this is set before any
// thread exists.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace
{
    /** A GoogleTest binary is not a JUCE application, so the framework installs no X error
        handler and treats the process as a plug-in; naming any creator makes it behave as
        the application does (the creator itself is never called). */
    juce::JUCEApplicationBase* neverCreated() { return nullptr; }

    /** The framework unloads the X11 libraries it opened at shut-down, and the leak checker
        can no longer symbolise what they allocated: keep them loaded. */
    void keepX11LibrariesLoaded()
    {
        for (const char* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                     "libXrandr.so.2", "libXrender.so.1" })
            ::dlopen (library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}

int main (int argc, char** argv)
{
    for (const char* name : { "http_proxy", "https_proxy", "all_proxy", "no_proxy",
                              "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
        ::unsetenv (name);

    std::string home = (std::string (::getenv ("TMPDIR") != nullptr ? ::getenv ("TMPDIR") : "/tmp")) + "/quillfen-home-XXXXXX";
    if (::mkdtemp (home.data()) == nullptr)
        return 2;
    ::setenv ("HOME", home.c_str(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    keepX11LibrariesLoaded();
    juce::JUCEApplicationBase::createInstance = &neverCreated;

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    return result;
}
