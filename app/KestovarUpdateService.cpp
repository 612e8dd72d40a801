#include "app/KestovarUpdateService.h"

#include <algorithm>
#include <map>

namespace KestovarUpdate
{

namespace
{
    /** Only web addresses are fetched: the network layer would also read file: and other
        addresses, and the feed address may come from outside the program. */
    bool isWebAddress (const juce::String& address)
    {
        return address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://");
    }

    /** True when no array or object in `text` is nested deeper than `limit`.

        Brackets inside strings do not count. The scan follows the parser's own rules for
        where a string starts and ends (double or single quotes, a backslash escapes the
        next character), and wherever the parser would see a quote outside a string it
        either starts a string there too or stops with an error. So the depth found here
        is never smaller than the depth the parser would recurse to. */
    bool nestingWithinLimit (const char* text, size_t size, int limit)
    {
        int depth = 0;
        char openQuote = 0;

        for (size_t i = 0; i < size && text[i] != 0; ++i)
        {
            const char c = text[i];

            if (openQuote != 0)
            {
                if (c == '\\')
                    ++i;
                else if (c == openQuote)
                    openQuote = 0;
                continue;
            }

            if (c == '"' || c == '\'')
                openQuote = c;
            else if (c == '[' || c == '{')
            {
                if (++depth > limit)
                    return false;
            }
            else if (c == ']' || c == '}')
                depth = std::max (0, depth - 1);
        }

        return true;
    }

    /** Connects and reads the response body of an open stream: at most
        Service::maxBodyBytes, in pieces of at most Service::readChunkBytes, giving up when
        the reading takes longer than Service::readTimeoutMs or the thread is asked to
        exit. Only a successful (2xx) response has a body; an error page is no answer. */
    juce::MemoryBlock readBody (juce::WebInputStream& stream, const juce::Thread& thread)
    {
        if (! stream.connect (nullptr) || thread.threadShouldExit())
            return {};

        const auto statusCode = stream.getStatusCode();

        if (statusCode < 200 || statusCode > 299)
            return {};

        juce::MemoryBlock collected;
        const auto start = juce::Time::getMillisecondCounter();

        while (collected.getSize() < static_cast<size_t> (Service::maxBodyBytes))
        {
            if (thread.threadShouldExit())
                return {};

            if (juce::Time::getMillisecondCounter() - start > Service::readTimeoutMs)
                return {};

            char piece[Service::readChunkBytes];
            const auto wanted = std::min (Service::maxBodyBytes - static_cast<int> (collected.getSize()),
                                          Service::readChunkBytes);
            const auto received = stream.read (piece, wanted);

            if (received <= 0)
                break;

            collected.append (piece, static_cast<size_t> (received));
        }

        return collected;
    }

    /** Process-wide services, one per product slug. */
    struct Registry
    {
        juce::CriticalSection lock;
        std::map<juce::String, std::unique_ptr<Service>> services;
    };

    Registry& registry()
    {
        // Cancelling a request takes a process-wide lock inside the network layer, created
        // when the first stream is. Function statics are destroyed in the reverse order of
        // their construction, so creating one stream before the registry keeps that lock
        // alive while the registry, destroyed at exit, may still cancel a hanging request.
        static const bool networkLayerReady = []
        {
            const juce::WebInputStream unused { juce::URL(), false };
            return true;
        }();
        juce::ignoreUnused (networkLayerReady);

        static Registry instance;
        return instance;
    }
} // namespace

//==============================================================================
bool ProductConfig::isComplete() const noexcept
{
    return productSlug.isNotEmpty() && feedUrl.isNotEmpty() && releaseNotesUrl.isNotEmpty()
        && currentVersion.isNotEmpty();
}

bool Version::isNewerThan (const Version& other) const noexcept
{
    if (major != other.major)
        return major > other.major;

    if (minor != other.minor)
        return minor > other.minor;

    return patch > other.patch;
}

Version parseVersion (const juce::String& text)
{
    constexpr int partCount = 3;
    constexpr int maxDigitsPerPart = 9; // 999999999 still fits an int

    auto remainder = text.trim();

    if (remainder.startsWithChar ('v') || remainder.startsWithChar ('V'))
        remainder = remainder.substring (1);

    if (remainder.isEmpty())
        return {};

    int parts[partCount] = {};
    int partsDone = 0;
    int digits = 0;
    int value = 0;

    for (auto p = remainder.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();

        if (c == '.' || c == 0)
        {
            if (digits == 0 || partsDone == partCount)
                return {};

            parts[partsDone++] = value;
            digits = 0;
            value = 0;

            if (c == 0)
                break;

            continue;
        }

        if (c < '0' || c > '9' || ++digits > maxDigitsPerPart)
            return {};

        value = value * 10 + static_cast<int> (c - '0');
    }

    if (partsDone != partCount)
        return {};

    return { parts[0], parts[1], parts[2], true };
}

//==============================================================================
Service::Service (const ProductConfig& configToUse)
    : juce::Thread ("KestovarUpdateCheck:" + configToUse.productSlug),
      config (configToUse)
{
    addListener (this);
}

Service::~Service()
{
    stopCheck();
    removeListener (this);
}

bool Service::startCheck()
{
    auto expected = static_cast<int> (Status::idle);

    if (! config.isComplete())
    {
        status.compare_exchange_strong (expected, static_cast<int> (Status::failed), std::memory_order_acq_rel);
        return false;
    }

    if (! status.compare_exchange_strong (expected, static_cast<int> (Status::checking), std::memory_order_acq_rel))
        return false;

    if (! startThread (juce::Thread::Priority::low))
    {
        publish (Status::failed);
        return false;
    }

    return true;
}

bool Service::stopCheck()
{
    // stopThread signals the thread, which calls exitSignalSent and so cancels the request.
    return stopThread (stopTimeoutMs);
}

Status Service::getStatus() const noexcept
{
    return static_cast<Status> (status.load (std::memory_order_acquire));
}

juce::String Service::getLatestVersion() const
{
    return getStatus() == Status::updateAvailable ? latestVersion : juce::String();
}

void Service::publish (Status outcome) noexcept
{
    // Last, and releasing: whoever sees updateAvailable also sees latestVersion complete.
    status.exchange (static_cast<int> (outcome), std::memory_order_acq_rel);
}

void Service::exitSignalSent()
{
    // Runs on the thread that asks the check to stop. A plain GET waiting for a silent
    // server does not look at the exit flag, so the request itself is cancelled.
    const juce::ScopedLock lock (streamLock);

    if (activeStream != nullptr)
        activeStream->cancel();
}

void Service::run()
{
    const auto body = fetchFeedBody();

    // Stopped early (the application is quitting): the status stays `checking`.
    if (threadShouldExit())
        return;

    const auto latest = announcedVersion (body, config.productSlug);
    const auto current = parseVersion (config.currentVersion);

    if (! latest.valid || ! current.valid)
    {
        publish (Status::failed);
        return;
    }

    if (latest.isNewerThan (current))
    {
        // Reformatted, so "v01.2.03" is stored as "1.2.3".
        latestVersion = juce::String::formatted ("%d.%d.%d", latest.major, latest.minor, latest.patch);
        publish (Status::updateAvailable);
        return;
    }

    publish (Status::upToDate);
}

juce::MemoryBlock Service::fetchFeedBody()
{
    if (! isWebAddress (config.feedUrl))
        return {};

    juce::WebInputStream* stream = nullptr;

    {
        const juce::ScopedLock lock (streamLock);

        // Checked under the lock: either exitSignalSent finds the stream to cancel, or
        // the stream is never made.
        if (threadShouldExit())
            return {};

        activeStream = std::make_unique<juce::WebInputStream> (juce::URL (config.feedUrl), false);
        activeStream->withConnectionTimeout (connectionTimeoutMs); // other options: the framework's defaults
        stream = activeStream.get();
    }

    auto body = readBody (*stream, *this);

    std::unique_ptr<juce::WebInputStream> finished;

    {
        const juce::ScopedLock lock (streamLock);
        finished = std::move (activeStream);
    }

    return body;
}

Version Service::announcedVersion (const juce::MemoryBlock& body, const juce::String& productSlug)
{
    if (body.isEmpty() || productSlug.isEmpty())
        return {};

    if (! nestingWithinLimit (static_cast<const char*> (body.getData()), body.getSize(), maxFeedNestingDepth))
        return {};

    // The framework's string decoder trusts its input to be UTF-8: a body that is not
    // (network input can be anything) would make it write past the string it builds.
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (body.getData()), (int) body.getSize()))
        return {};

    // Terminated, so that a multi-byte character cut at the end of the body cannot make
    // the decoder read past it.
    juce::MemoryBlock terminated (body);
    terminated.append ("", 1);
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (terminated.getData())));

    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed())
        return {};

    auto* feed = parsed.getDynamicObject();

    if (feed == nullptr || ! feed->hasProperty ("product") || ! feed->hasProperty ("latestStable"))
        return {};

    if (feed->getProperty ("product").toString() != productSlug)
        return {};

    const auto& latest = feed->getProperty ("latestStable");

    if (! latest.isString())
        return {};

    return parseVersion (latest.toString());
}

//==============================================================================
Service* serviceFor (const ProductConfig& config)
{
    auto& services = registry();
    const juce::ScopedLock lock (services.lock);

    auto& service = services.services[config.productSlug];

    if (service == nullptr)
        service = std::make_unique<Service> (config);

    return service.get();
}

} // namespace KestovarUpdate
