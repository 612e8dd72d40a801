#pragma once

#include "support/processor/ShownWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Probes for what a look-and-feel draws directly (thin lines and text, whose pixels are
// partly covered, are judged as a colour laid over a known ground at some coverage), and the
// fixture of the tests that need a shown window.
namespace quillfen::test
{

/** An ARGB image of width × height, filled with `ground` (transparent black by default),
    after `draw` has painted into it. */
juce::Image drawnInto (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                       juce::Colour ground = juce::Colours::transparentBlack);

/** The pixel of `area` with the highest sum of red, green and blue (the first one found). */
juce::Point<int> brightestPixelIn (const juce::Image&, juce::Rectangle<int> area);

/** The pixel of `area` with the highest alpha (the first one found). */
juce::Point<int> mostOpaquePixelIn (const juce::Image&, juce::Rectangle<int> area);

/** Succeeds when `pixel` is `ink` laid over the opaque `ground` at a coverage of at least
    `minimumCoverage`: every channel then lies at the same fraction of the way from the ground
    to the ink (within `tolerance`). */
::testing::AssertionResult isInkOver (juce::Colour pixel, juce::Colour ink, juce::Colour ground,
                                      float minimumCoverage, int tolerance = 3);

} // namespace quillfen::test

namespace quillfen::test
{

/** A test that shows a window on the display: it needs an active window or the keyboard
    focus. Skips visibly without a display, and holds the JACK server turn while it runs, as
    every test that shows a window does (a window shown by another test would take the focus). */
class ShownWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;

    /** Shows `window` at a fixed place away from the pointer and brings it to the front;
        returns whether it became the active window in time. */
    static bool showActive (juce::TopLevelWindow& window, int width, int height);

    std::unique_ptr<JackServerTurn> turn;
};

} // namespace quillfen::test
