#pragma once

#include <juce_core/juce_core.h>

namespace quillfen::test
{

/** The local stand-in for the maker's web host (feed_server.py), run as a child process
    on 127.0.0.1 for as long as this object lives. See the script for its routes. */
class LocalFeedServer
{
public:
    LocalFeedServer();
    ~LocalFeedServer();

    /** False when the server could not be started; every URL is then empty. */
    bool isRunning() const noexcept { return port > 0; }

    /** "http://127.0.0.1:<port>" followed by `path` (which starts with "/"). */
    juce::String urlFor (const juce::String& path) const;

    /** The path of a route that answers 200 with exactly `body`. */
    static juce::String echoPath (const juce::String& body);

    /** The address of that route. */
    juce::String echoing (const juce::String& body) const { return urlFor (echoPath (body)); }

    /** An address where nothing listens. */
    juce::String closedPortUrl() const;

    /** How many requests for `path` (query included) the server has received. */
    int arrivalsFor (const juce::String& path) const;

private:
    juce::ChildProcess process;
    int port = 0;
    int closedPort = 0;
};

} // namespace quillfen::test
