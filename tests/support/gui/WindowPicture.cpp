/*
 * Keeps the picture of a component by painting it whole once and afterwards only where repaints
 * were requested. The recorder collects the requests, paintRequested takes them over and paints
 * them into the kept image, and sameImage compares the result with another image. A change that
 * was never requested stays unpainted and so shows up as a difference.
 */
#include "support/gui/WindowPicture.h"

#include "support/gui/ImageProbe.h"

namespace quillfen::test
{

namespace
{
    /** Makes `component` visible at its place before the recorder goes on it. */
    juce::Component& placed (juce::Component& component, int width, int height)
    {
        component.setBounds (0, 0, width, height);
        component.setVisible (true);
        return component;
    }
}

// Members are initialised in declaration order: the component gets its bounds and becomes visible
// first, and the recorder, declared last, is installed after that, so the placing does not count
// as requests.
WindowPicture::WindowPicture (juce::Component& c, int width, int height, juce::Colour backgroundColour)
    : component (placed (c, width, height)),
      background (backgroundColour),
      image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType()),
      recorder (c)
{
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
}

int WindowPicture::paintRequested()
{
    const int requests = recorder.requests();
    // A copy, because clear() empties the recorder's own list. Clearing before the paint leaves
    // requests made during it for the next call.
    auto areas = recorder.areas();
    recorder.clear();
    // Requests outside the component are not painted but still count: three of them return 3 and
    // leave the image as it was.
    areas.clipTo (component.getLocalBounds());
    if (areas.isEmpty())
        return requests;

    juce::Graphics g (image);
    g.reduceClipRegion (areas);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return requests;
}

::testing::AssertionResult sameImage (const juce::Image& actual, const juce::Image& expected)
{
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "the images differ in size: " << actual.getWidth() << " x " << actual.getHeight()
                                             << " against " << expected.getWidth() << " x " << expected.getHeight();

    // Both images are compared in one format, a pixel at a time.
    const auto a = actual.convertedToFormat (juce::Image::ARGB);
    const auto e = expected.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData actualPixels (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData expectedPixels (e, juce::Image::BitmapData::readOnly);

    int differing = 0;
    juce::Point<int> first;
    juce::Colour firstActual, firstExpected;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto actualPixel = actualPixels.getPixelColour (x, y), expectedPixel = expectedPixels.getPixelColour (x, y);
            if (actualPixel.getARGB() == expectedPixel.getARGB())
                continue;
            // The post-increment counts each difference while letting only the first one record
            // its position and colours.
            if (differing++ == 0)
            {
                first = { x, y };
                firstActual = actualPixel;
                firstExpected = expectedPixel;
            }
        }

    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << first.x << ", " << first.y
                                         << "): " << describeColour (firstActual).toStdString() << " where "
                                         << describeColour (firstExpected).toStdString() << " was expected";
}

} // namespace quillfen::test
