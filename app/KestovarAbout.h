#pragma once

#include "app/KestovarProductInfo.h"

namespace KestovarAbout
{

/** Everything the about card shows, built once by the product and kept by the card. */
struct Content
{
    KestovarProductInfo::Product product;

    /** The running version, major.minor.patch. */
    juce::String version;

    bool updateAvailable = false;

    /** Mentioned by the card only while `updateAvailable` is set and this is not empty. */
    juce::String availableVersion;

    juce::String title;
    int year = 0;

    bool operator== (const Content&) const = default;
};

} // namespace KestovarAbout
