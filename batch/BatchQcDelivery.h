#pragma once

#include <juce_core/juce_core.h>

/** What Batch QC reads of a delivered file beyond its analysis, and how its plain-text
    reports write numbers.

    The report texts are compared and sent on, so their numbers never depend on the
    process's locale: both formatters write as printf does in the classic "C" locale. */
struct BatchQcDelivery
{
    /** The format tag of a WAVE file's "fmt " chunk (1 integer PCM, 3 floating point,
        65534 extensible), found by walking the chunk headers from the start of the file and
        skipping the bodies (padded to an even length). Only a regular file is opened.
        Returns −1 when the file cannot be opened or read, is no RIFF/WAVE file, has no
        "fmt " chunk, declares a chunk longer than the rest of the file, or has a "fmt "
        chunk shorter than 16 bytes; it never reads past the end. */
    static int waveFormatCode (const juce::File& file);

    /** `value` with exactly `decimals` digits after the point, rounded as printf's %.nf
        rounds ("-1.00", "0.999"). */
    static juce::String decimals (double value, int decimals);

    /** `value` in general notation with at most six significant digits, as printf's %g
        writes it ("44100", "176400", "22050", "12.5"). */
    static juce::String general (double value);
};
