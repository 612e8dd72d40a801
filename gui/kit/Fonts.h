#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

/** The interface's typeface, made once per process from the embedded font data.

    Data that FreeType cannot open never reaches the framework (whose Linux typeface would
    crash on it): its typeface stays null and the accessors fall back to the default face at
    the requested height. */
class Fonts
{
public:
    /** One weight's font file in memory. */
    struct FaceData
    {
        const void* data = nullptr;
        size_t size = 0;
    };

    /** The process-wide instance, built on first use and destroyed at exit. */
    static Fonts& get();

    /** The typefaces from the embedded regular, medium and light data. */
    Fonts();

    /** The typefaces from other data, in the order regular, medium, light (for tests). */
    Fonts (FaceData regularData, FaceData mediumData, FaceData lightData);

    ~Fonts();

    /** The regular weight at `height`; the default face at `height` when it is unavailable. */
    juce::Font regular (float height) const;

    /** The medium weight at `height`; the default face at `height` when it is unavailable. */
    juce::Font medium (float height) const;

    /** Null for data that does not open as a font. The light weight is made with the
        others, for drawing that needs it; no text style uses it. */
    juce::Typeface::Ptr regularTypeface, mediumTypeface, lightTypeface;

private:
    static juce::Typeface::Ptr createTypeface (FaceData);
    static juce::Font fontAt (const juce::Typeface::Ptr&, float height);

    JUCE_DECLARE_NON_COPYABLE (Fonts)
};
