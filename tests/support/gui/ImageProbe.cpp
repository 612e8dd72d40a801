/*
 * Paints components into memory images and answers questions about their pixels. The paint
 * functions first give the component its size at the origin, so component and image coordinates
 * agree, except in a magnified image, where they differ by the factor. An ImageProbe then reads
 * such an image through pixelIs, the bounds searches or countOf, which share coloursMatch as their
 * one test of equality. The probe saves its image itself when it is destroyed in a failed test.
 */
#include "support/gui/ImageProbe.h"

#include <cstdlib>
#include <iostream>

namespace quillfen::test
{

namespace
{
    void placeAt (juce::Component& component, int width, int height)
    {
        component.setBounds (0, 0, width, height);
    }
}

juce::String describeColour (juce::Colour colour) { return "0x" + colour.toDisplayString (true).toLowerCase(); }

juce::Image snapshotOf (juce::Component& component, int width, int height)
{
    placeAt (component, width, height);
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::Image paintOver (juce::Component& component, int width, int height, juce::Colour background)
{
    placeAt (component, width, height);
    // The software image type keeps the pixels in main memory whatever the platform's default
    // image type is, so they can be read back directly.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

juce::Image paintMagnified (juce::Component& component, int width, int height, juce::Colour background, int magnification)
{
    placeAt (component, width, height);
    juce::Image image (juce::Image::ARGB, width * magnification, height * magnification, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    // From here on one component unit spans `magnification` pixels each way: at 4, the unit at x =
    // 3 covers pixels 12 to 15.
    g.addTransform (juce::AffineTransform::scale ((float) magnification));
    component.paintEntireComponent (g, true);
    return image;
}

bool coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The limit is inclusive: with a tolerance of 2, 100 matches 102 but not 103.
    const auto close = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    return close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue());
}

juce::File guiTestImageFolder()
{
    return juce::File (QUILLFEN_TEST_IMAGE_DIR);
}

juce::String currentTestName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // GoogleTest has no current test outside a test body and its fixture, for example while a
    // suite is being set up.
    if (info == nullptr)
        return "outside-a-test";
    // Parameterised tests carry slashes, which a file path would take for folders:
    // "Sizes/Header.Paints/0" becomes "Sizes_Header.Paints_0".
    return (juce::String (info->test_suite_name()) + "." + info->name()).replace ("/", "_");
}

ImageProbe::ImageProbe (juce::Image imageToProbe, juce::String nameToUse)
    : image (std::move (imageToProbe)), name (std::move (nameToUse))
{
}

ImageProbe::~ImageProbe()
{
    // HasFailure speaks for the whole running test, so a failure that has nothing to do with this
    // probe also writes its image.
    if (::testing::Test::HasFailure())
    {
        const auto file = save ("-failed");
        std::cerr << "Image under test written to " << file.getFullPathName() << std::endl;
    }
}

::testing::AssertionResult ImageProbe::pixelIs (int x, int y, juce::Colour expected, int tolerance) const
{
    // Checked first because getPixelAt gives a plain colour outside the image, which could match
    // `expected` by chance.
    if (! image.getBounds().contains (x, y))
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the "
                                             << image.getWidth() << " x " << image.getHeight() << " image " << name;

    const auto actual = image.getPixelAt (x, y);
    if (coloursMatch (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") of " << name << " is " << describeColour (actual)
                                         << ", expected " << describeColour (expected) << " within " << tolerance << " per channel";
}

juce::Rectangle<int> ImageProbe::clipped (juce::Rectangle<int> area) const
{
    // Only an area passed in empty stands for the whole image. One that lies wholly outside gives
    // an empty intersection, so the searches find nothing and the count is 0.
    return area.isEmpty() ? image.getBounds() : area.getIntersection (image.getBounds());
}

template <typename Predicate>
juce::Rectangle<int> ImageProbe::boundsWhere (juce::Rectangle<int> area, Predicate matches) const
{
    area = clipped (area);
    // The edges start inside out, so the first match sets all four. The right and bottom edges lie
    // one past the last match: matches at x = 3 and x = 7 give left 3, right 8 and width 5.
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (matches (pixels.getPixelColour (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }

    // Edges still inside out mean that no pixel matched.
    if (right <= left || bottom <= top)
        return {};
    return { left, top, right - left, bottom - top };
}

juce::Rectangle<int> ImageProbe::boundsOf (juce::Colour colour, int tolerance, juce::Rectangle<int> area) const
{
    return boundsWhere (area, [&] (juce::Colour c) { return coloursMatch (c, colour, tolerance); });
}

juce::Rectangle<int> ImageProbe::boundsOfAllBut (juce::Colour background, int tolerance, juce::Rectangle<int> area) const
{
    return boundsWhere (area, [&] (juce::Colour c) { return ! coloursMatch (c, background, tolerance); });
}

int ImageProbe::countOf (juce::Colour colour, int tolerance, juce::Rectangle<int> area) const
{
    area = clipped (area);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += coloursMatch (pixels.getPixelColour (x, y), colour, tolerance) ? 1 : 0;
    return count;
}

juce::File ImageProbe::save (const juce::String& suffix) const
{
    const auto folder = guiTestImageFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name + suffix + ".png");
    // FileOutputStream opens an existing file at its end, so an older picture has to go first or
    // the new one would be appended to it. Probes that share a name and suffix therefore leave
    // only the last image saved.
    file.deleteFile();

    bool written = false;
    if (image.isValid())
    {
        // The stream lives only in this block, so the file is flushed and closed before its path
        // is returned.
        juce::FileOutputStream stream (file);
        written = stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }
    if (! written)
        ADD_FAILURE() << "could not write " << file.getFullPathName();
    return file;
}

} // namespace quillfen::test
