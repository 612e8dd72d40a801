// The editor shell's tests render components headless on the message thread; the framework
// starts as it does for the window tests, so a test that needs a window may join them. The
// editor reads and writes the user's settings, so HOME is a private temporary folder.
// An editor asks for the update feed on its 45th tick: here the feed is an address where
// nothing listens, so no test reaches the network.
#include "support/gui/GuiTestMain.h"

#include "app/QuillfenUpdate.h"

#include <cstdlib>

namespace
{
/** A local address with a port that was just free: a request fails at once. */
juce::String closedLocalFeedUrl()
{
    juce::StreamingSocket socket;
    if (! socket.createListener (0, "127.0.0.1"))
        return "http://127.0.0.1:1/updates/quillfen.json";
    const int port = socket.getBoundPort();
    socket.close();
    return "http://127.0.0.1:" + juce::String (port) + "/updates/quillfen.json";
}
} // namespace

int main (int argc, char** argv)
{
    ::setenv (QuillfenUpdate::feedUrlVariable, closedLocalFeedUrl().toRawUTF8(), 1);
    return quillfen::test::runGuiTestMainInPrivateHome (argc, argv);
}
