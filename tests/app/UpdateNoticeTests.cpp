// The editor's update notice against the local feed server: the request on the 45th tick,
// the badge and the about card's release-notes link for a newer version, nothing for an
// up-to-date or failed check, and a second editor reading the first check's answer.
// The update service is one per product for the whole process, so each case runs in a
// child process of its own, with its feed set before anything asks for the service.
#include "LocalFeedServer.h"
#include "app/QuillfenUpdate.h"
#include "gui/editor/EditorTestSupport.h"

#include <cstdlib>
#include <iostream>

namespace UpdateNoticeTests
{
namespace
{

using namespace quillfen::test;
using Status = KestovarUpdate::Status;

namespace
{
constexpr int requestTick = QuillfenAudioProcessorEditor::updateCheckTick;

juce::String feedAnnouncing (const juce::String& version)
{
    return "{\"product\": \"quillfen\", \"latestStable\": \"" + version + "\"}";
}

struct Expected
{
    juce::String feedPath; ///< empty: the closed port
    bool badge;
    juce::String version;
};

/** In the child: two editors, one after the other, each ticked by hand. Exits 0 when every
    check held, else 1 after printing what failed. */
[[noreturn]] void runNotice (const Expected& expected)
{
    juce::StringArray failures;
    auto expect = [&failures] (bool condition, const juce::String& what)
    {
        if (! condition)
            failures.add (what);
    };

    LocalFeedServer server;
    expect (server.isRunning(), "the feed server runs");
    const auto url = expected.feedPath.isEmpty() ? server.closedPortUrl() : server.urlFor (expected.feedPath);
    ::setenv (QuillfenUpdate::feedUrlVariable, url.toRawUTF8(), 1);

    auto* service = KestovarUpdate::serviceFor (QuillfenUpdate::config());
    {
        EditorFixture first;
        auto& e = *first.editor;
        e.stopTimer();
        for (int i = 1; i < requestTick; ++i)
            e.timerCallback();
        expect (service->getStatus() == Status::idle, "nothing asked before the 45th tick");
        e.timerCallback();
        expect (e.updateCheckStarted, "asked on the 45th tick");
        expect (service->getStatus() != Status::idle, "the check started");

        // Poll as the running editor would, until the answer has been read.
        waitUntil ([&] { e.timerCallback(); return service->getStatus() != Status::checking; }, std::chrono::seconds (15));
        e.timerCallback();

        expect (e.updateBadge.isVisible() == expected.badge, "badge visible: " + juce::String ((int) e.updateBadge.isVisible()));
        expect (e.updateBadge.isEnabled() == expected.badge, "badge enabled");
        expect (e.updateResultTaken == expected.badge, "polling ends only with a newer version");
        expect (e.aboutCard.releaseNotesLink.isVisible() == expected.badge, "the about card's release-notes link");
        expect (e.updateBadge.getButtonText() == "UPDATE AVAILABLE", "caption " + e.updateBadge.getButtonText());
        if (expected.badge)
        {
            expect (e.updateBadge.getDescription() == "Quillfen " + expected.version + " is available",
                    "description " + e.updateBadge.getDescription());
            expect (e.updateReleaseNotesUrl == service->getConfig().releaseNotesUrl && e.updateReleaseNotesUrl.isNotEmpty(),
                    "release notes " + e.updateReleaseNotesUrl);
        }
    }

    {
        EditorFixture second;
        auto& e = *second.editor;
        e.stopTimer();
        for (int i = 0; i < requestTick; ++i)
            e.timerCallback();
        expect (e.updateBadge.isVisible() == expected.badge, "the second editor shows the first check's answer");
    }

    if (expected.feedPath.isNotEmpty())
        expect (server.arrivalsFor (expected.feedPath) == 1,
                "one request for the process: " + juce::String (server.arrivalsFor (expected.feedPath)));

    for (const auto& failure : failures)
        std::cerr << failure << std::endl;
    std::cerr.flush();
    // Straight out: the child's framework objects belong to the parent test binary's start-up.
    std::_Exit (failures.isEmpty() ? 0 : 1);
}
} // namespace

TEST (EditorUpdateNotice, ANewerVersionShowsTheBadgeAndTheReleaseNotesLinkInEveryEditor)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto path = LocalFeedServer::echoPath (feedAnnouncing ("1.4.2"));
    EXPECT_EXIT (runNotice ({ path, true, "1.4.2" }), ::testing::ExitedWithCode (0), "");
}

TEST (EditorUpdateNotice, AnUpToDateAnswerKeepsTheBadgeHidden)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (runNotice ({ "/updates/quillfen.json", false, {} }), ::testing::ExitedWithCode (0), "");
}

TEST (EditorUpdateNotice, AFailedCheckKeepsTheBadgeHidden)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (runNotice ({ {}, false, {} }), ::testing::ExitedWithCode (0), "");
}

} // namespace
} // namespace UpdateNoticeTests
