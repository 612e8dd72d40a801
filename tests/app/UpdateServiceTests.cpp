/*
 * Runs the update check against a local feed server and compares the status and version it ends
 * with. A test builds a Service from Quillfen's configuration with another feed address, calls
 * startCheck, and polls the status from its own thread while the service's thread makes the
 * request. The version is read after the status has left `checking`. The server counts arrivals by
 * path, which shows whether a request was made and how often, so tests that count use paths of
 * their own. A service checks once, so a further check needs a new one.
 */
#include "LocalFeedServer.h"

#include "app/KestovarUpdateService.h"
#include "app/QuillfenUpdate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace UpdateServiceTests
{
namespace
{

using KestovarUpdate::Service;
using KestovarUpdate::Status;
using quillfen::test::LocalFeedServer;

namespace
{
    // Statuses are compared as text so that a failure prints names instead of numbers. The switch
    // has no default, which lets the compiler warn when a status is added without a name here.
    const char* nameOf (Status s)
    {
        switch (s)
        {
            case Status::idle:            return "idle";
            case Status::checking:        return "checking";
            case Status::upToDate:        return "upToDate";
            case Status::updateAvailable: return "updateAvailable";
            case Status::failed:          return "failed";
        }
        return "?";
    }

    /** Quillfen's own configuration (running version 1.1.1) with another feed address. */
    KestovarUpdate::ProductConfig quillfenWithFeed (const juce::String& feedUrl)
    {
        auto config = QuillfenUpdate::config();
        config.feedUrl = feedUrl;
        return config;
    }

    /** Waits (polling, as the editor does) until the check has left `checking`. */
    Status waitForOutcome (const Service& service, int limitMs = 15000)
    {
        // The counter is 32 bits wide and wraps, but the unsigned difference stays right across
        // the wrap: from 4294967290 to 4 is 10 ms.
        const auto start = juce::Time::getMillisecondCounter();

        // Any status other than `checking` ends the wait, including `idle`, so startCheck has to
        // come first. When the limit runs out the result is `checking`, which then fails the
        // caller's comparison.
        while (service.getStatus() == Status::checking && juce::Time::getMillisecondCounter() - start < (juce::uint32) limitMs)
            juce::Thread::sleep (5);

        return service.getStatus();
    }

    // Waits about 5 seconds at most (1000 turns of 5 ms) and returns false if the request has not
    // arrived by then.
    bool waitForArrival (const LocalFeedServer& server, const juce::String& path)
    {
        for (int attempt = 0; attempt < 1000; ++attempt)
        {
            if (server.arrivalsFor (path) > 0)
                return true;
            juce::Thread::sleep (5);
        }
        return false;
    }

    // The argument is inserted as raw JSON, so the caller supplies the quotes of a string. That is
    // what allows a case with the bare number 2.
    juce::String feedAnnouncing (const juce::String& latestStableJson)
    {
        return "{\"product\": \"quillfen\", \"latestStable\": " + latestStableJson + "}";
    }
}

class UpdateServiceThreaded : public ::testing::Test
{
protected:
    // One server is shared by all tests of the suite, so its arrival counts add up from test to
    // test.
    static void SetUpTestSuite() { server = std::make_unique<LocalFeedServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    // A fatal failure here keeps the test body from running, so the tests may use the server
    // without checking it again.
    void SetUp() override { ASSERT_TRUE (server->isRunning()) << "the local feed server did not start"; }

    static inline std::unique_ptr<LocalFeedServer> server;
};

TEST_F (UpdateServiceThreaded, FeedAnswersDecideTheOutcome)
{
    // Inside the feed object: 1 + 60 levels pass the nesting limit, 1 + 64 do not.
    const auto nested = [] (int levels) { return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels); };
    const auto nested60 = nested (60);
    const auto nested64 = nested (64);

    struct Case { const char* what; juce::String url; Status expected; const char* latest; };

    // Versions are compared with the running 1.1.1 and come back normalised: "v01.2.03" gives
    // 1.2.3. The two bracket cases hold 100 x 2 = 200 opening brackets inside quoted text, far
    // beyond the nesting limit, so they pass only if quoted brackets are not counted and an
    // escaped quote does not end the text.
    const Case cases[] = {
        { "same version",            server->urlFor ("/updates/quillfen.json"),          Status::upToDate,        "" },
        { "newer patch",             server->echoing (feedAnnouncing ("\"1.1.2\"")),     Status::updateAvailable, "1.1.2" },
        { "older",                   server->echoing (feedAnnouncing ("\"1.0.9\"")),     Status::upToDate,        "" },
        { "spaced capital V",        server->echoing (feedAnnouncing ("\" V2.0.0 \"")),  Status::updateAvailable, "2.0.0" },
        { "v and leading zeros",     server->echoing (feedAnnouncing ("\"v01.2.03\"")),  Status::updateAvailable, "1.2.3" },
        { "two parts",               server->echoing (feedAnnouncing ("\"1.2\"")),       Status::failed,          "" },
        { "pre-release suffix",      server->echoing (feedAnnouncing ("\"1.2.3-beta\"")), Status::failed,         "" },
        { "numeric latestStable",    server->echoing (feedAnnouncing ("2")),             Status::failed,          "" },
        { "product differs in case", server->echoing ("{\"product\": \"Quillfen\", \"latestStable\": \"1.2.0\"}"), Status::failed, "" },
        { "no latestStable",         server->echoing ("{\"product\": \"quillfen\"}"),   Status::failed,          "" },
        { "array, not object",       server->echoing ("[\"quillfen\", \"1.2.0\"]"),     Status::failed,          "" },
        { "invalid JSON",            server->echoing ("{\"product\": \"quillfen\", \"latestStable\": \"1.2.0\""), Status::failed, "" },
        { "empty body",              server->echoing (""),                               Status::failed,          "" },
        { "404 with a feed body",    server->urlFor ("/missing"),                        Status::failed,          "" },
        { "closed port",             server->closedPortUrl(),                            Status::failed,          "" },
        { "16384 bytes of [",        server->urlFor ("/deep"),                           Status::failed,          "" },
        { "20000 bytes, cut",        server->urlFor ("/big"),                            Status::failed,          "" },
        { "61 levels accepted",      server->echoing ("{\"product\": \"quillfen\", \"latestStable\": \"1.2.0\", \"x\": " + nested60 + "}"),
                                     Status::updateAvailable, "1.2.0" },
        { "65 levels refused",       server->echoing ("{\"product\": \"quillfen\", \"latestStable\": \"1.2.0\", \"x\": " + nested64 + "}"),
                                     Status::failed, "" },
        { "brackets in quotes",      server->echoing ("{\"product\": \"quillfen\", \"latestStable\": \"1.2.0\", \"x\": '"
                                                      + juce::String::repeatedString ("[{", 100) + "\\']'}"),
                                     Status::updateAvailable, "1.2.0" },
        { "brackets in a string",    server->echoing ("{\"notes\": \"" + juce::String::repeatedString ("[{", 100)
                                                      + "\\\"]]\", \"product\": \"quillfen\", \"latestStable\": \"1.2.0\"}"),
                                     Status::updateAvailable, "1.2.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs a service of its own, because a second startCheck on the same one is
        // refused.
        Service service (quillfenWithFeed (c.url));
        ASSERT_TRUE (service.startCheck());
        EXPECT_STREQ (nameOf (waitForOutcome (service)), nameOf (c.expected));
        EXPECT_EQ (service.getLatestVersion(), c.latest);
    }
}

TEST_F (UpdateServiceThreaded, NonWebAddressesAndIncompleteConfigurationsFailWithoutARequest)
{
    // A well-formed newer feed on disk: a file: address must still not be read.
    juce::TemporaryFile localFeed (".json");
    // 9.0.0 is newer than the running version, so reading this file would end in
    // `updateAvailable`. The expected `failed` therefore shows that it was not used.
    ASSERT_TRUE (localFeed.getFile().replaceWithText (feedAnnouncing ("\"9.0.0\"")));

    Service fileAddress (quillfenWithFeed (juce::URL (localFeed.getFile()).toString (false)));
    ASSERT_TRUE (fileAddress.startCheck());
    EXPECT_STREQ (nameOf (waitForOutcome (fileAddress)), "failed");
    EXPECT_TRUE (fileAddress.getLatestVersion().isEmpty());

    // Without a feed address the check is refused at once: startCheck returns false, the status is
    // already `failed` and no thread runs. The file address above is different, as that check does
    // start and then fails.
    Service noFeed (quillfenWithFeed ({}));
    EXPECT_FALSE (noFeed.startCheck());
    EXPECT_STREQ (nameOf (noFeed.getStatus()), "failed");
    EXPECT_FALSE (noFeed.isThreadRunning());
}

TEST_F (UpdateServiceThreaded, SilentServersAreAbandonedAfterFourSeconds)
{
    // Both at once, to pay the four seconds only once.
    Service hanging (quillfenWithFeed (server->urlFor ("/hang?case=abandon")));
    Service stalling (quillfenWithFeed (server->urlFor ("/stall?case=abandon")));

    const auto start = juce::Time::getMillisecondCounter();
    // Both are started before either is waited for, so their time-outs overlap.
    ASSERT_TRUE (hanging.startCheck());
    ASSERT_TRUE (stalling.startCheck());

    EXPECT_STREQ (nameOf (waitForOutcome (hanging)), "failed");
    EXPECT_STREQ (nameOf (waitForOutcome (stalling)), "failed");
    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    // The lower bound leaves 500 ms of tolerance below the four seconds. It shows that the service
    // really waited and was not simply turned away.
    EXPECT_GE (elapsed, 3500u);
    EXPECT_LT (elapsed, 12000u); // generous: sanitizer builds on a busy machine
    // Exactly one arrival each: a time-out must not lead to another attempt.
    EXPECT_EQ (server->arrivalsFor ("/hang?case=abandon"), 1);
    EXPECT_EQ (server->arrivalsFor ("/stall?case=abandon"), 1);
}

TEST_F (UpdateServiceThreaded, StoppingDuringAHangIsPromptAndLeavesTheStatusChecking)
{
    for (const char* path : { "/hang?case=stop", "/stall?case=stop" })
    {
        SCOPED_TRACE (path);
        Service service (quillfenWithFeed (server->urlFor (path)));
        ASSERT_TRUE (service.startCheck());
        // The stop must hit a request already in progress. Without this wait it could come before
        // the thread has connected.
        ASSERT_TRUE (waitForArrival (*server, path));
        juce::Thread::sleep (100); // let the request settle into waiting

        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_TRUE (service.stopCheck());
        const auto elapsed = juce::Time::getMillisecondCounter() - start;

        // Staying below the limit shows that the thread ended because it was asked to, not because
        // the time allowed for stopping ran out.
        EXPECT_LT (elapsed, (juce::uint32) Service::stopTimeoutMs);
        EXPECT_FALSE (service.isThreadRunning());
        // A stopped check has no answer, so it reports neither success nor failure. Code that
        // polls for the end of `checking` needs a limit of its own, as waitForOutcome has.
        EXPECT_STREQ (nameOf (service.getStatus()), "checking");
        EXPECT_TRUE (service.getLatestVersion().isEmpty());
        EXPECT_FALSE (service.startCheck()); // one check per process, even a stopped one
    }
}

TEST_F (UpdateServiceThreaded, DestroyingAServiceDuringAHangDoesNotWait)
{
    auto service = std::make_unique<Service> (quillfenWithFeed (server->urlFor ("/hang?case=destroy")));
    ASSERT_TRUE (service->startCheck());
    ASSERT_TRUE (waitForArrival (*server, "/hang?case=destroy"));

    const auto start = juce::Time::getMillisecondCounter();
    // The destructor has to stop the running thread itself, as nothing called stopCheck before.
    service.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) Service::stopTimeoutMs);
}

TEST_F (UpdateServiceThreaded, ServiceForKeepsOneServicePerProductAndChecksOnce)
{
    // The registry lives as long as the process: a slug of this run's own keeps the test
    // repeatable within one process.
    static int run = 0;
    // A first run uses "registry-test-1", a repeat in the same process "registry-test-2", which
    // has not been checked yet.
    const auto slug = "registry-test-" + juce::String (++run);
    // The feed has to name the same slug, since a feed for another product fails. Its version
    // equals the running 1.1.1, so the outcome is `upToDate`.
    const auto feedPath = LocalFeedServer::echoPath ("{\"product\": \"" + slug + "\", \"latestStable\": \"1.1.1\"}");

    auto config = quillfenWithFeed (server->urlFor (feedPath));
    config.productSlug = slug;

    auto* service = KestovarUpdate::serviceFor (config);
    ASSERT_NE (service, nullptr);
    EXPECT_EQ (service->getThreadName(), "KestovarUpdateCheck:" + slug);
    EXPECT_STREQ (nameOf (service->getStatus()), "idle");
    EXPECT_FALSE (service->isThreadRunning());

    // Same slug, other fields: the registry must return the first service with its first
    // configuration. If these values were taken over, "/missing" would make the check fail, and
    // 0.0.1 would turn 1.1.1 into an update.
    auto otherFields = config;
    otherFields.feedUrl = server->urlFor ("/missing");
    otherFields.currentVersion = "0.0.1";
    EXPECT_EQ (KestovarUpdate::serviceFor (otherFields), service);
    EXPECT_EQ (service->getConfig().feedUrl, config.feedUrl);

    // As the editor does: start on one tick, then keep polling and asking again.
    EXPECT_TRUE (service->startCheck());
    // Refused whichever configuration is used to ask, both while the check is under way and after
    // it has ended. The single arrival at the end confirms that no second request was sent.
    EXPECT_FALSE (KestovarUpdate::serviceFor (config)->startCheck());
    EXPECT_STREQ (nameOf (waitForOutcome (*service)), "upToDate");
    EXPECT_FALSE (KestovarUpdate::serviceFor (otherFields)->startCheck());
    EXPECT_STREQ (nameOf (service->getStatus()), "upToDate");
    EXPECT_EQ (server->arrivalsFor (feedPath), 1);
}

// Uses the product's real configuration but never calls startCheck, so it sends no request and
// needs no feed server.
TEST (UpdateRegistry, QuillfenServiceThreadIsNamedAfterTheProduct)
{
    auto* service = KestovarUpdate::serviceFor (QuillfenUpdate::config());
    ASSERT_NE (service, nullptr);
    EXPECT_EQ (service->getThreadName(), "KestovarUpdateCheck:quillfen");
    EXPECT_EQ (KestovarUpdate::serviceFor (QuillfenUpdate::config()), service);
}

} // namespace
} // namespace UpdateServiceTests
