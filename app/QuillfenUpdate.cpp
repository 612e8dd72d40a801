/*
 * Builds the update checker's configuration from the maker's site address, an optional environment
 * override and the running version.
 */
#include "app/QuillfenUpdate.h"

#include "app/KestovarProductInfo.h"
#include "app/QuillfenProductInfo.h"

namespace QuillfenUpdate
{

KestovarUpdate::ProductConfig config()
{
    const auto& site = KestovarProductInfo::Company::websiteBaseUrl;
    // Read on each call; an unset variable gives the empty default.
    const auto mirroredFeed = juce::SystemStats::getEnvironmentVariable (feedUrlVariable, {});

    return { "quillfen",
             mirroredFeed.isNotEmpty() ? mirroredFeed : site + "updates/quillfen.json",
             site + "quillfen-release-notes.html",
             QuillfenProductInfo::version() };
}

} // namespace QuillfenUpdate
