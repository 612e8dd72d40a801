// The app tests run a JUCE message loop on the main thread and, for the window tests, a
// display (scripts/test runs them under Xvfb). They talk to a local HTTP server, so a proxy
// configured in the environment must not carry those requests elsewhere, and they write
// settings, so HOME points at a private temporary folder.
//
// Every editor asks for the update feed on its 45th tick, in this process and in the
// application runs it starts (which inherit the environment): the feed is the local
// server's closed port, so a check fails at once and never leaves the machine. Tests of the
// check itself set their own feed first.

#include "LocalFeedServer.h"
#include "app/QuillfenUpdate.h"
#include "support/gui/GuiTestMain.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    static quillfen::test::LocalFeedServer feed;
    ::setenv (QuillfenUpdate::feedUrlVariable, feed.closedPortUrl().toRawUTF8(), 1);
    return quillfen::test::runGuiTestMainInPrivateHome (argc, argv);
}
