/*
 * Supplies the name, tagline, version and about-card content; aboutContent() is assembled from
 * product() and version(), so a change to either shows up in the card as well.
 */
#include "app/QuillfenProductInfo.h"

#ifndef QUILLFEN_VERSION_STRING
 #error "QUILLFEN_VERSION_STRING comes from the project version in the top-level CMakeLists.txt"
#endif

namespace QuillfenProductInfo
{

namespace
{
    /** The year the about card shows beside the maker's name. */
    constexpr int aboutYear = 2026;
}

juce::String version()
{
    return QUILLFEN_VERSION_STRING;
}

KestovarProductInfo::Product product()
{
    return { "Quillfen", "MASTERING ANALYZER", {} };
}

KestovarAbout::Content aboutContent()
{
    KestovarAbout::Content content;
    content.product = product();
    content.version = version();
    content.updateAvailable = false;
    content.year = aboutYear;
    // product() leaves the display title empty, so "Quillfen" becomes "QUILLFEN." here; a
    // non-empty display title would be used unchanged.
    content.title = content.product.displayTitle.isNotEmpty() ? content.product.displayTitle
                                                              : content.product.name.toUpperCase() + ".";
    return content;
}

} // namespace QuillfenProductInfo
