#pragma once

#include <juce_graphics/juce_graphics.h>

/** The text styles every widget, module, view and overlay uses, and the shared formats. */
namespace Theme
{
    /** The medium weight at `height`, tracked out by 0.08 of the height: titles. */
    juce::Font title (float height);

    /** Captions, chip and segment texts: the same font as title. */
    juce::Font label (float height);

    /** The platform's default monospaced face at `height`: numeric readouts. */
    juce::Font numeric (float height);

    /** Whole seconds as "07:05", or "1:02:03" from an hour on; negative and NaN give "00:00". */
    juce::String mmss (double seconds);

    /** A transport or cursor time as minutes, two-digit seconds and tenths, "1:23.4" for
        83.4 s, each part truncated; minutes keep counting past the hour. Negative and NaN
        give "0:00.0". */
    juce::String transportTime (double seconds);

    /** The empty-state caption of the waveform and spectrum views: the live-input hint when
        the live input can be used, else the standalone reference hint, else the plug-in's. */
    juce::String emptySourceText (bool canUseLiveInput, bool standalone);
}
