#pragma once

#include "app/KestovarUpdateService.h"

/** Quillfen's update-check configuration. */
namespace QuillfenUpdate
{

/** Environment variable that, when set and not empty, replaces the feed address, so that
    a test or a site that mirrors the feed can point the application at another server.
    The release-notes address never comes from the environment. */
inline constexpr const char* feedUrlVariable = "QUILLFEN_UPDATE_FEED_URL";

/** Slug "quillfen", the feed "updates/quillfen.json" and the release notes
    "quillfen-release-notes.html" on the maker's web site, and the running version. */
KestovarUpdate::ProductConfig config();

} // namespace QuillfenUpdate
