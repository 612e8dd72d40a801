/*
 * Keeps an image current by painting only the regions a recorder collected, and compares images
 * pixel by pixel. Whole and partial paints share paintInto, so the two differ only in the clip.
 * The recorder is read here but not cleared: the caller clears it after each repaint, or the old
 * regions are painted again.
 */
#include "support/gui/RepaintedScreen.h"

#include <gtest/gtest.h>

namespace quillfen::test
{

namespace
{
    void paintInto (juce::Image& image, juce::Component& component, juce::Colour background,
                    const juce::RectangleList<int>* regions)
    {
        juce::Graphics g (image);
        // A false result means that no part of the regions falls on the image, so there is nothing
        // to paint.
        if (regions != nullptr && ! g.reduceClipRegion (*regions))
            return;
        g.fillAll (background);
        component.paintEntireComponent (g, true);
    }
}

RepaintedScreen::RepaintedScreen (juce::Component& c, juce::Colour bg)
    : component (c), background (bg), image (wholePaint (c, bg))
{
}

void RepaintedScreen::repaint (const RepaintRecorder& recorder)
{
    if (! recorder.areas().isEmpty())
        paintInto (image, component, background, &recorder.areas());
}

juce::Image wholePaint (juce::Component& component, juce::Colour background)
{
    // An image needs at least one pixel each way, so a component without size gives a 1 x 1 image
    // of the background.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true,
                       juce::SoftwareImageType());
    paintInto (image, component, background, nullptr);
    return image;
}

juce::Rectangle<int> differingPixels (const juce::Image& a, const juce::Image& b)
{
    return differingPixelsOutside (a, b, {});
}

juce::Rectangle<int> differingPixelsOutside (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& areas)
{
    // Grows by one-pixel rectangles: differences at (2, 3) and (5, 4) give x 2, y 3, width 4 and
    // height 2.
    juce::Rectangle<int> bounds;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    // Only the overlap is compared, which keeps the reads inside both images. sameImages compares
    // the sizes beforehand, so a surplus row or column cannot pass unnoticed there.
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y) && ! areas.containsPoint (x, y))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

::testing::AssertionResult sameImages (const juce::Image& actual, const juce::Image& expected)
{
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "sizes differ: " << actual.getWidth() << "x" << actual.getHeight() << " and "
                                             << expected.getWidth() << "x" << expected.getHeight();
    const auto differing = differingPixels (actual, expected);
    if (differing.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixels differ within " << differing.toString();
}

} // namespace quillfen::test
