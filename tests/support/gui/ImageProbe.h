#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace quillfen::test
{

/** Renders `component` as the screen would: sets its bounds to (0, 0, width, height) and
    takes createComponentSnapshot (ARGB, transparent where nothing is painted). */
juce::Image snapshotOf (juce::Component& component, int width, int height);

/** Sets the bounds to (0, 0, width, height) and paints the component with its children
    (paintEntireComponent) into an ARGB image first filled with `background`. */
juce::Image paintOver (juce::Component& component, int width, int height, juce::Colour background);

/** paintOver into an image `magnification` times the size, the component drawn scaled up:
    a one-pixel line on a half-pixel edge, which covers no pixel whole at the component's
    own size, then covers whole pixels that can be probed for its exact colour. */
juce::Image paintMagnified (juce::Component& component, int width, int height, juce::Colour background, int magnification);

/** Whether each of A, R, G and B differs by at most `tolerance` (0..255). */
bool coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 0);

/** A colour as a failure message shows it: "0xaarrggbb". */
juce::String describeColour (juce::Colour colour);

/** The folder beside CTest's log where GUI tests write their images. */
juce::File guiTestImageFolder();

/** "Suite.Test" of the running test, usable as a file name ("/" becomes "_"). */
juce::String currentTestName();

/** A rendered image under test. Probes report through GoogleTest with the pixel's position
    and colours; when the running test has failed by the time the probe is destroyed, the
    image is written to guiTestImageFolder() as "<name>-failed.png" for a look.

        ImageProbe shot (paintOver (header, 1332, 40, KestovarGUIPalette::background));
        EXPECT_TRUE (shot.pixelIs (5, 5, KestovarGUIPalette::background));
        shot.save();   // <Suite.Test>.png, to look at
*/
class ImageProbe
{
public:
    explicit ImageProbe (juce::Image imageToProbe, juce::String name = currentTestName());
    ~ImageProbe();

    /** Succeeds when the pixel at (x, y) matches `expected` within `tolerance` per channel. */
    ::testing::AssertionResult pixelIs (int x, int y, juce::Colour expected, int tolerance = 0) const;

    /** The smallest rectangle holding every pixel of `area` (the whole image when empty)
        that matches `colour` within `tolerance`; empty when there is none. */
    juce::Rectangle<int> boundsOf (juce::Colour colour, int tolerance = 0, juce::Rectangle<int> area = {}) const;

    /** The same for the pixels that do not match `background` within `tolerance`: what was
        drawn over a plain background. */
    juce::Rectangle<int> boundsOfAllBut (juce::Colour background, int tolerance = 0, juce::Rectangle<int> area = {}) const;

    /** How many pixels of `area` (the whole image when empty) match `colour` within `tolerance`. */
    int countOf (juce::Colour colour, int tolerance = 0, juce::Rectangle<int> area = {}) const;

    /** Writes the image to guiTestImageFolder() as "<name><suffix>.png"; returns the file
        (a failure to write is reported as a test failure). */
    juce::File save (const juce::String& suffix = {}) const;

    const juce::Image image;
    const juce::String name;

private:
    juce::Rectangle<int> clipped (juce::Rectangle<int> area) const;
    template <typename Predicate>
    juce::Rectangle<int> boundsWhere (juce::Rectangle<int> area, Predicate) const;
};

} // namespace quillfen::test
