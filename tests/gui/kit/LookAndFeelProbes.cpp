/*
 * Paints drawing code into a memory image, finds the strongest pixel in an area, and judges
 * whether a colour is one ink laid over a known ground. The three steps can be chained: draw,
 * search, then compare the pixel read at the found point. The fixture at the end prepares tests
 * that need a real window and waits for that window to become active.
 */
#include "LookAndFeelProbes.h"

#include <cmath>
#include <cstdlib>

namespace quillfen::test
{

juce::Image drawnInto (int width, int height, const std::function<void (juce::Graphics&)>& draw, juce::Colour ground)
{
    // The image is cleared first because fillAll blends: a translucent ground then lies over
    // transparent black, not over leftover memory.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (ground);
    draw (g);
    return image;
}

namespace
{
    template <typename Score>
    juce::Point<int> bestPixelIn (const juce::Image& image, juce::Rectangle<int> area, Score score)
    {
        area = area.getIntersection (image.getBounds());
        juce::Point<int> best = area.getPosition();
        // Both scores in use are 0 or more, so −1 lets the first pixel win even in an all-black or
        // fully transparent area. The strict comparison then keeps the earliest of equal pixels,
        // row by row from the top.
        int bestScore = -1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto s = score (image.getPixelAt (x, y)); s > bestScore)
                {
                    bestScore = s;
                    best = { x, y };
                }

        return best;
    }
}

juce::Point<int> brightestPixelIn (const juce::Image& image, juce::Rectangle<int> area)
{
    return bestPixelIn (image, area, [] (juce::Colour c) { return (int) c.getRed() + c.getGreen() + c.getBlue(); });
}

juce::Point<int> mostOpaquePixelIn (const juce::Image& image, juce::Rectangle<int> area)
{
    return bestPixelIn (image, area, [] (juce::Colour c) { return (int) c.getAlpha(); });
}

::testing::AssertionResult isInkOver (juce::Colour pixel, juce::Colour ink, juce::Colour ground,
                                      float minimumCoverage, int tolerance)
{
    const auto full = ground.overlaidWith (ink);
    const int groundChannels[] = { ground.getRed(), ground.getGreen(), ground.getBlue() };
    const int fullChannels[] = { full.getRed(), full.getGreen(), full.getBlue() };
    const int pixelChannels[] = { pixel.getRed(), pixel.getGreen(), pixel.getBlue() };

    // The coverage is read from the channel where ink and ground differ most.
    int widest = 0;
    for (int c = 1; c < 3; ++c)
        if (std::abs (fullChannels[c] - groundChannels[c]) > std::abs (fullChannels[widest] - groundChannels[widest]))
            widest = c;

    // The sign is kept so that dark ink on a light ground works too: from 200 down to 100 the span
    // is −100, and a pixel at 150 gives −50 / −100 = 0.5.
    const auto span = fullChannels[widest] - groundChannels[widest];
    const auto describe = [&]
    {
        return "pixel 0x" + pixel.toDisplayString (true).toLowerCase().toStdString() + " as ink 0x"
             + ink.toDisplayString (true).toLowerCase().toStdString() + " over 0x"
             + ground.toDisplayString (true).toLowerCase().toStdString();
    };

    if (span == 0)
        return ::testing::AssertionFailure() << describe() << ": ink and ground are the same colour";

    const auto coverage = (float) (pixelChannels[widest] - groundChannels[widest]) / (float) span;
    // Rounding may carry a fully covered pixel slightly past the ink: with tolerance 3 and a span
    // of 100, coverage may reach 1.03.
    if (coverage < minimumCoverage || coverage > 1.0f + (float) tolerance / (float) std::abs (span))
        return ::testing::AssertionFailure() << describe() << ": coverage " << coverage << ", expected at least "
                                             << minimumCoverage;

    for (int c = 0; c < 3; ++c)
    {
        const auto expected = (float) groundChannels[c] + coverage * (float) (fullChannels[c] - groundChannels[c]);
        if (std::abs ((float) pixelChannels[c] - expected) > (float) tolerance)
            return ::testing::AssertionFailure() << describe() << ": channel " << c << " is " << pixelChannels[c]
                                                 << ", expected " << expected << " at coverage " << coverage;
    }

    return ::testing::AssertionSuccess();
}

} // namespace quillfen::test

namespace quillfen::test
{

void ShownWindowTest::SetUp()
{
    // GTEST_SKIP returns from SetUp, so turn stays null and the test body does not run.
    if (! displayAvailable())
        GTEST_SKIP() << "no display: scripts/test runs the window tests under Xvfb";
    turn = std::make_unique<JackServerTurn>();
}

bool ShownWindowTest::showActive (juce::TopLevelWindow& window, int width, int height)
{
    window.setBounds (40, 40, width, height);
    window.setVisible (true);
    window.toFront (true);
    return waitUntil ([&window] { return window.isShowing() && window.isActiveWindow(); }, std::chrono::seconds (10));
}

} // namespace quillfen::test
