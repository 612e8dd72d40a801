#pragma once

#include "support/gui/RepaintRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace quillfen::test
{

/** The picture a window keeps of a component between its repaints, without a window: made
    visible at (0, 0, width, height) and painted whole once, the component is afterwards
    painted only where it asked to be repainted since the last paint (recorded with a
    RepaintRecorder installed on it), clipped to those areas, over the picture kept. After
    each paintRequested() the picture is what the screen would show, and comparing it with
    a fresh whole paint tells whether the requests covered every change.

        WindowPicture window (view, 1256, 466, KestovarGUIPalette::background);
        view.refresh (0.0);
        window.paintRequested();
        EXPECT_TRUE (sameImage (window.image, paintOver (view, 1256, 466, background)));
*/
class WindowPicture
{
public:
    WindowPicture (juce::Component& component, int width, int height, juce::Colour background);

    /** Paints the areas asked for since the last paint, if any; returns how many requests
        there were, and forgets them. */
    int paintRequested();

    /** Forgets the requests made so far without painting them (what the test itself caused). */
    void forgetRequests() { recorder.clear(); }

    juce::Component& component;
    const juce::Colour background;
    juce::Image image;
    RepaintRecorder recorder;
};

/** Succeeds when the two images have the same size and every pixel is the same; otherwise
    names the first differing pixel (row by row) and how many differ. */
::testing::AssertionResult sameImage (const juce::Image& actual, const juce::Image& expected);

} // namespace quillfen::test
