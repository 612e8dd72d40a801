// The app tests run a JUCE message loop on the main thread and, for the window tests, a
// display (scripts/test runs them under Xvfb). They talk to a local HTTP server, so a proxy
// configured in the environment must not carry those requests elsewhere, and they write
// settings, so HOME points at a private temporary folder. All of this is set before any
// thread exists.

#include "support/gui/GuiTestMain.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

    quillfen::test::prepareWindowTestProcess();

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    return result;
}
