#include "LocalFeedServer.h"

namespace quillfen::test
{

LocalFeedServer::LocalFeedServer()
{
    if (! process.start (juce::StringArray { QUILLFEN_TEST_PYTHON, QUILLFEN_TEST_FEED_SERVER },
                         juce::ChildProcess::wantStdOut))
        return;

    // The script prints one line, "<port> <closed port>", once it listens. Read it byte
    // by byte: the pipe stays open as long as the server runs.
    juce::String line;
    char c = 0;

    while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
        line += c;

    const auto ports = juce::StringArray::fromTokens (line, " ", {});

    if (ports.size() == 2)
    {
        port = ports[0].getIntValue();
        closedPort = ports[1].getIntValue();
    }
}

LocalFeedServer::~LocalFeedServer()
{
    process.kill();
}

juce::String LocalFeedServer::urlFor (const juce::String& path) const
{
    return isRunning() ? "http://127.0.0.1:" + juce::String (port) + path : juce::String();
}

juce::String LocalFeedServer::echoPath (const juce::String& body)
{
    const auto utf8 = body.toStdString();
    return "/echo/" + juce::String::toHexString (utf8.data(), static_cast<int> (utf8.size()), 0);
}

juce::String LocalFeedServer::closedPortUrl() const
{
    return isRunning() ? "http://127.0.0.1:" + juce::String (closedPort) + "/updates/quillfen.json" : juce::String();
}

int LocalFeedServer::arrivalsFor (const juce::String& path) const
{
    return juce::URL (urlFor ("/count" + path)).readEntireTextStream().getIntValue();
}

} // namespace quillfen::test
