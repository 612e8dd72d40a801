/*
 * Checks that the product record, the about card and the update check agree on one name, one
 * version and one set of maker addresses. The expected addresses are built from the Company
 * constants, so the cases test how the values fit together and not which host they name. The feed
 * variable belongs to the whole process, so the two cases that compare feed addresses clear it
 * before they read the defaults, and the case that sets it clears it again before it compares
 * anything.
 */
#include "app/QuillfenProductInfo.h"
#include "app/QuillfenUpdate.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ProductInfoTests
{
namespace
{

using KestovarProductInfo::Company;

TEST (ProductInfo, ProductRecordNamesQuillfen)
{
    const auto product = QuillfenProductInfo::product();
    EXPECT_EQ (product.name, "Quillfen");
    EXPECT_EQ (product.tagline, "MASTERING ANALYZER");
    EXPECT_TRUE (product.displayTitle.isEmpty());
}

TEST (ProductInfo, AboutContentHasDerivedTitleYearAndRunningVersion)
{
    const auto about = QuillfenProductInfo::aboutContent();
    EXPECT_EQ (about.title, "QUILLFEN.");
    EXPECT_EQ (about.year, 2026);
    EXPECT_EQ (about.version, "1.1.1");
    EXPECT_EQ (about.product, QuillfenProductInfo::product());
    EXPECT_FALSE (about.updateAvailable);
    EXPECT_TRUE (about.availableVersion.isEmpty());
    // A second call must give equal content, so nothing in the card may differ from call to call.
    EXPECT_EQ (QuillfenProductInfo::aboutContent(), about);
}

TEST (ProductInfo, OneVersionServesApplicationUpdateCheckAndAboutCard)
{
    EXPECT_EQ (QuillfenProductInfo::version(), "1.1.1");
    EXPECT_EQ (QuillfenUpdate::config().currentVersion, QuillfenProductInfo::version());
    EXPECT_EQ (QuillfenProductInfo::aboutContent().version, QuillfenProductInfo::version());
}

TEST (ProductInfo, MakerAddressesHaveTheirForms)
{
    EXPECT_FALSE (Company::name.isEmpty());
    EXPECT_EQ (Company::websiteBaseUrl, "https://" + Company::websiteDisplay + "/");
    EXPECT_TRUE (Company::supportEmail.endsWith ("@" + Company::websiteDisplay));
    // Together with the line above this demands at least one character before the "@".
    EXPECT_FALSE (Company::supportEmail.startsWith ("@"));
}

TEST (ProductInfo, UpdateConfigPointsAtTheMakersHost)
{
    ::unsetenv (QuillfenUpdate::feedUrlVariable);
    const auto config = QuillfenUpdate::config();

    EXPECT_EQ (config.productSlug, "quillfen");
    EXPECT_EQ (config.feedUrl, Company::websiteBaseUrl + "updates/quillfen.json");
    EXPECT_EQ (config.releaseNotesUrl, Company::websiteBaseUrl + "quillfen-release-notes.html");
    EXPECT_TRUE (config.isComplete());

    const juce::URL feed (config.feedUrl);
    EXPECT_EQ (feed.getScheme(), "https");
    EXPECT_EQ (feed.getDomain(), Company::websiteDisplay);
    EXPECT_EQ (feed.getSubPath(), "updates/quillfen.json");
}

TEST (ProductInfo, EnvironmentReplacesOnlyTheFeedAddress)
{
    ::unsetenv (QuillfenUpdate::feedUrlVariable);
    const auto defaults = QuillfenUpdate::config();

    ::setenv (QuillfenUpdate::feedUrlVariable, "http://127.0.0.1:9/mirror/quillfen.json", 1);
    // The variable is read on each config() call, not once per process; a cached value would make
    // this equal to the defaults taken above.
    const auto mirrored = QuillfenUpdate::config();
    ::setenv (QuillfenUpdate::feedUrlVariable, "", 1);
    const auto emptyVariable = QuillfenUpdate::config();
    ::unsetenv (QuillfenUpdate::feedUrlVariable);

    EXPECT_EQ (mirrored.feedUrl, "http://127.0.0.1:9/mirror/quillfen.json");
    EXPECT_EQ (mirrored.releaseNotesUrl, defaults.releaseNotesUrl);
    EXPECT_EQ (mirrored.productSlug, defaults.productSlug);
    EXPECT_EQ (mirrored.currentVersion, defaults.currentVersion);
    // A variable that is set but empty counts as not set, so the feed does not become an empty
    // address.
    EXPECT_EQ (emptyVariable.feedUrl, defaults.feedUrl);
}

} // namespace
} // namespace ProductInfoTests
