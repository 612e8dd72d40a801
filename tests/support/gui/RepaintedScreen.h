#pragma once

#include "support/gui/RepaintRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace quillfen::test
{

/** What a window shows of a component that is repainted only in parts: an image painted
    whole once, into which every region a RepaintRecorder saw requested is then painted
    again (over the background, clipped to the region) as a window paints its dirty
    regions. When the requested regions covered every change, it equals a fresh whole
    paint of the component.

        RepaintedScreen screen (module, background);
        RepaintRecorder recorder (module);
        tick(); screen.repaint (recorder); recorder.clear();
        EXPECT_TRUE (sameImages (screen.image, wholePaint (module, background)));
*/
class RepaintedScreen
{
public:
    /** Paints the component (at its own size, at the origin) whole. */
    RepaintedScreen (juce::Component& component, juce::Colour background);

    /** Paints again the regions the recorder saw since it was last cleared. */
    void repaint (const RepaintRecorder& recorder);

    juce::Component& component;
    const juce::Colour background;
    juce::Image image;
};

/** The component painted whole at its own size over `background`. */
juce::Image wholePaint (juce::Component& component, juce::Colour background);

/** Whether two images have the same size and the same pixels; on a difference the message
    gives the bounds of the differing pixels. */
::testing::AssertionResult sameImages (const juce::Image& actual, const juce::Image& expected);

/** The smallest rectangle holding every pixel that differs between two images of one size
    (empty when none does)... */
juce::Rectangle<int> differingPixels (const juce::Image& a, const juce::Image& b);

/** ...or every such pixel that lies outside `areas`: what a repaint of `areas` would miss. */
juce::Rectangle<int> differingPixelsOutside (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& areas);

} // namespace quillfen::test
