/*
 * Builds the shared fonts and the ready-made texts. label goes through title, so a change to
 * title's weight or tracking shows in both, while numeric takes a platform face instead of one
 * from Fonts. Both time formats first turn NaN and negatives into 0 and cap large values, which
 * keeps the cast to a 64-bit integer defined, and then split the result with integer arithmetic.
 */
#include "gui/kit/Theme.h"

#include "gui/kit/Fonts.h"

#include <cmath>
#include <cstdint>

namespace
{
    constexpr float titleKerning = 0.08f;
    constexpr std::int64_t secondsPerHour = 3600;
}

juce::Font Theme::title (float height)
{
    return Fonts::get().medium (height).withExtraKerningFactor (titleKerning);
}

juce::Font Theme::label (float height)
{
    return title (height);
}

juce::Font Theme::numeric (float height)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

juce::String Theme::mmss (double seconds)
{
    if (std::isnan (seconds) || seconds < 0.0)
        seconds = 0.0;
    // Far beyond any programme length; keeps the conversion defined for infinity.
    seconds = std::fmin (seconds, 1.0e15);
    const auto s = (std::int64_t) std::floor (seconds);

    if (s < secondsPerHour)
        return juce::String::formatted ("%02d:%02d", (int) (s / 60), (int) (s % 60));

    // The hours go through juce::String because they can outgrow an int. 3723 s splits into 1, 2
    // and 3 and gives "1:02:03".
    return juce::String ((juce::int64) (s / secondsPerHour)) + juce::String::formatted (":%02d:%02d", (int) ((s / 60) % 60), (int) (s % 60));
}

juce::String Theme::transportTime (double seconds)
{
    if (std::isnan (seconds) || seconds < 0.0)
        seconds = 0.0;
    // Tenths counted from the product, which rounds 2.3 × 10 to 23 where the fraction of
    // 2.3 alone would truncate to 2.
    const auto tenths = (std::int64_t) std::floor (std::fmin (seconds, 1.0e15) * 10.0);
    // 83.5 s is 835 tenths: 83 whole seconds and 5 tenths, hence "1:23.5".
    const auto wholeSeconds = tenths / 10;
    return juce::String ((juce::int64) (wholeSeconds / 60))
           + juce::String::formatted (":%02d.%d", (int) (wholeSeconds % 60), (int) (tenths % 10));
}

juce::String Theme::emptySourceText (bool canUseLiveInput, bool standalone)
{
    const auto separator = juce::String::fromUTF8 (" \xc2\xb7 ");
    const auto join = [&] (const char* a, const char* b, const char* c) { return juce::String (a) + separator + b + separator + c; };

    // The live input decides first; standalone is not consulted when it is usable.
    if (canUseLiveInput)
        return join ("NOTHING TO SHOW YET", "USE LIVE INPUT", "OR DROP A WAV / AIFF / FLAC / MP3 HERE");
    if (standalone)
        return join ("NO REFERENCE LOADED", "DROP A WAV / AIFF / FLAC / MP3 HERE", "OR CHOOSE ONE ON REFERENCE");
    return join ("NO PROGRAM MEASURED YET", "PLAY AUDIO THROUGH THE PLUGIN", "OR DROP A WAV / AIFF / FLAC / MP3 HERE");
}
