#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** The once-per-run check of a product's JSON update feed. */
namespace KestovarUpdate
{

/** What a service needs to know about its product. */
struct ProductConfig
{
    /** The product id the feed must name; also the registry key and thread-name suffix. */
    juce::String productSlug;

    /** Address of the feed; only http and https addresses are fetched. */
    juce::String feedUrl;

    /** Address of the release-notes page the update badge opens. */
    juce::String releaseNotesUrl;

    /** The running version, major.minor.patch. */
    juce::String currentVersion;

    /** True when none of the four strings is empty. */
    bool isComplete() const noexcept;
};

/** The values of Service::status. Only the first moves to another value; the last three
    are final. */
enum class Status : int
{
    idle = 0,            // created, thread not started
    checking = 1,        // thread started (stays so when the check is stopped early)
    upToDate = 2,        // the feed's version is not newer than the running one
    updateAvailable = 3, // the feed's version is newer; getLatestVersion() holds it
    failed = 4           // incomplete configuration, no usable answer, or an unparseable version
};

/** A version number major.minor.patch; all zero unless `valid`. */
struct Version
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    bool valid = false;

    /** True when this version is later than `other` (major, then minor, then patch). */
    bool isNewerThan (const Version& other) const noexcept;
};

/** Parses "major.minor.patch" after trimming white space and dropping one leading "v" or
    "V". Each part is 1 to 9 ASCII digits (leading zeros allowed). Anything else (two or
    four parts, an empty part, a suffix, a space after the v) returns an invalid, all-zero
    Version. */
Version parseVersion (const juce::String& text);

/** Checks one product's feed once, on a low-priority thread of its own named
    "KestovarUpdateCheck:" followed by the product slug.

    The outcome is published as a status word; nothing is pushed to the user interface,
    which polls getStatus(). The service owns the network stream while the check runs, so
    that stopping the thread also cancels a request that hangs: a quit never waits for
    the server. */
class Service : public juce::Thread,
                private juce::Thread::Listener
{
public:
    /** A service in the `idle` state, its thread not started. */
    explicit Service (const ProductConfig& configToUse);

    /** Stops the check (see stopCheck) and releases the service. */
    ~Service() override;

    /** Starts the one check of this service, from any thread. With a complete
        configuration it moves the status from `idle` to `checking` and starts the thread
        at low priority; with an incomplete one it moves it from `idle` to `failed`.
        Returns true only for the call that started the thread; every later call does
        nothing and returns false. A thread that cannot be
        started leaves the status `failed`. */
    bool startCheck();

    /** Asks the check to end, cancels its request and waits at most 2000 ms for the
        thread. A check stopped before it finished leaves the status `checking`. Returns
        false only when the thread did not stop in time. */
    bool stopCheck();

    /** The current status, from any thread. */
    Status getStatus() const noexcept;

    /** The newer version the feed announced ("1.2.3" form) once the status reads
        `updateAvailable`; empty before that and for every other outcome. */
    juce::String getLatestVersion() const;

    /** The configuration the service was created with. */
    const ProductConfig& getConfig() const noexcept { return config; }

    /** How long the connection may take, and the reading after it. */
    static constexpr int connectionTimeoutMs = 4000;
    static constexpr juce::uint32 readTimeoutMs = 4000;

    /** The feed is small: a longer response is cut at this size and read in pieces of
        at most readChunkBytes. */
    static constexpr int maxBodyBytes = 16384;
    static constexpr int readChunkBytes = 4096;

    /** Deepest nesting of arrays and objects accepted in a feed. The JSON parser
        recurses once per level without a limit of its own, so a deeper body from the
        network could exhaust the thread's stack; a real feed needs two levels. */
    static constexpr int maxFeedNestingDepth = 64;

    /** How long stopping waits for the thread. */
    static constexpr int stopTimeoutMs = 2000;

    /** The feed reader: the version a response body announces for the product
        `productSlug`; invalid when the body is not a feed object for it (not UTF-8, not
        JSON, nested deeper than maxFeedNestingDepth, another product, no string
        "latestStable"). */
    static Version announcedVersion (const juce::MemoryBlock& body, const juce::String& productSlug);

private:
    void run() override;
    void exitSignalSent() override;

    /** The response body, at most maxBodyBytes; empty when there is no usable answer or
        the thread was asked to exit. */
    juce::MemoryBlock fetchFeedBody();

    void publish (Status outcome) noexcept;

    const ProductConfig config;
    std::atomic<int> status { static_cast<int> (Status::idle) };

    /** Written by the check's thread before it publishes `updateAvailable`, never after;
        read only by those who have seen that status. */
    juce::String latestVersion;

    /** Guards `activeStream` between the check's thread, which creates and releases it,
        and the thread that asks the check to stop, which cancels it. */
    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> activeStream;

    // No leak detector: registry services are deleted at exit, after the detector's own
    // static counter may already be gone.
    JUCE_DECLARE_NON_COPYABLE (Service)
};

/** The process-wide service for a product, from any thread. The first call for a slug
    creates an idle service with a copy of the configuration; later calls with the same
    slug return that same service and ignore the other fields. Never null; the service
    lives until the program exits. */
Service* serviceFor (const ProductConfig& config);

} // namespace KestovarUpdate
