#pragma once

/** The rates assumed where none is known (a rate that is not positive). */
namespace FallbackRates
{
    /** A device's, before it reports one. */
    inline constexpr double device = 44100.0;
    /** A file's where its reader reports none, and the audition converter's rates. */
    inline constexpr double file = 48000.0;
}
