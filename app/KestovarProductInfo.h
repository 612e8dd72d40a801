#pragma once

#include <juce_core/juce_core.h>

/** Names and addresses of the maker and the record that names one of its products.
    The user interface takes its texts from here and never spells them itself. */
namespace KestovarProductInfo
{

/** The maker's constants. They are initialised once during static initialisation, so
    they exist before the application object does, and every translation unit shares
    the single instance (inline variables).

    The web host below is the one place the maker's address is written down: the update
    feed and the release notes are built on `websiteBaseUrl`. */
struct Company
{
    static inline const juce::String name { "Kestovar Audio" };
    static inline const juce::String legalName { "Kestovar Audio LLC" };
    static inline const juce::String developerName { "Dorvanne" };

    /** The web site as an HTTPS URL ending in "/". */
    static inline const juce::String websiteBaseUrl { "https://kestovar-audio.example/" };

    /** The web site's host name as shown to users. */
    static inline const juce::String websiteDisplay { "kestovar-audio.example" };

    static inline const juce::String supportEmail { "support@kestovar-audio.example" };
};

/** One product's display record. */
struct Product
{
    juce::String name;
    juce::String tagline;

    /** A title for the about card; when empty the card derives its title from `name`. */
    juce::String displayTitle;

    bool operator== (const Product&) const = default;
};

} // namespace KestovarProductInfo
