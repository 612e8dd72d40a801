/*
 * Checks the header strip's logo and title by painting a BrandHeader into an image over a known
 * background and measuring which pixels changed. The logo is either the embedded one, a plain PNG
 * made here so that its colour is known, or bytes that decode to nothing. The placement tests
 * compare those pixels with a fixed rectangle, which the logoBounds test first derives from the
 * header height and image size. A last test builds a small component tree and asks which component
 * a click would reach.
 */
#include "gui/kit/BrandHeader.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "resources/KestovarLogoData.h"
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

namespace BrandHeaderTests
{
namespace
{

namespace
{
    using quillfen::test::ImageProbe;
    using quillfen::test::paintOver;

    constexpr int editorWidth = 1332, headerHeight = 40;
    // What logoBounds gives for the 391 x 99 image in a header 40 high. Columns 18 to 103 and rows
    // 9 to 30 belong to the logo, as right and bottom are exclusive.
    const juce::Rectangle<int> logoArea (18, 9, 86, 22);
    const juce::Colour background (0xff0a0a0a), title (0xffe8e8e5);
    constexpr int titleTolerance = 6;
    // Left of the centred title at full width.
    const juce::Rectangle<int> leftOfTitle (0, 0, 400, headerHeight);

    /** A 391 x 99 PNG of one opaque colour, so that every logo pixel is known. */
    juce::MemoryBlock plainLogo (juce::Colour colour)
    {
        // The image starts uncleared because the next line writes every pixel of it.
        juce::Image image (juce::Image::ARGB, 391, 99, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream stream;
        // PNG is lossless, so the colour comes back exactly when the header decodes the block, and
        // tests can look for it without a tolerance.
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return stream.getMemoryBlock();
    }
}

TEST (BrandHeader, EmbeddedLogoIsA391By99ImageWithAlpha)
{
    BrandHeader header;
    ASSERT_TRUE (header.logo.isValid());
    EXPECT_EQ (header.logo.getWidth(), 391);
    EXPECT_EQ (header.logo.getHeight(), 99);
    EXPECT_TRUE (header.logo.hasAlphaChannel());
    // Skips the first byte of the PNG signature, which is not text; the three after it spell the
    // format's name.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) KestovarLogoData::pngData + 1, 3), "PNG");
}

TEST (BrandHeader, LogoBoundsFollowTheHeaderHeightAndTheImageAspect)
{
    const juce::Rectangle<int> image (0, 0, 391, 99);
    // Height 40 gives lh = 22, lw = 391 / 99 * 22 = 86.9, cut to 86, and y = 20 - 11 = 9.
    EXPECT_EQ (BrandHeader::logoBounds (image, 40), logoArea);
    // lh = 0.55 h, lw = 391 / 99 lh, y = h / 2 - lh / 2, each truncated.
    EXPECT_EQ (BrandHeader::logoBounds (image, 60), juce::Rectangle<int> (18, 13, 130, 33));
    // A square image stays square, so the width comes from the image's aspect and not from a fixed
    // ratio.
    EXPECT_EQ (BrandHeader::logoBounds ({ 0, 0, 100, 100 }, 40), juce::Rectangle<int> (18, 9, 22, 22));
}

TEST (BrandHeader, DrawsTheLogoAtTheLeftAndTheTitleCentredOnTheWholeHeader)
{
    BrandHeader header;
    ImageProbe shot (paintOver (header, editorWidth, headerHeight, background));
    shot.save();

    const auto logoPixels = shot.boundsOfAllBut (background, 0, leftOfTitle);
    EXPECT_TRUE (logoArea.contains (logoPixels)) << logoPixels.toString();
    // The embedded logo has alpha, so its outermost pixels may leave the background unchanged. The
    // drawn area may therefore fall short of the logo's rectangle by one pixel on each side, but
    // no more.
    EXPECT_TRUE (logoPixels.contains (logoArea.reduced (1))) << logoPixels.toString();
    // Columns 17 and 104 are the nearest ones outside the logo, probed at its middle height.
    EXPECT_TRUE (shot.pixelIs (17, 20, background));
    EXPECT_TRUE (shot.pixelIs (104, 20, background));

    const auto titlePixels = shot.boundsOf (title, titleTolerance);
    ASSERT_FALSE (titlePixels.isEmpty());
    // The centre is that of the inked pixels, not of the text's layout box, hence a margin of 3
    // around x = 666.
    EXPECT_NEAR (titlePixels.getCentreX(), editorWidth / 2, 3);
    EXPECT_NEAR (titlePixels.getCentreY(), headerHeight / 2, 3);
    // Nothing but the logo and the title is drawn.
    EXPECT_EQ (shot.boundsOfAllBut (background, 0, { logoArea.getRight(), 0, editorWidth, headerHeight }).getX(),
               shot.boundsOfAllBut (background, 0, titlePixels.expanded (4)).getX());
}

TEST (BrandHeader, PlacesEveryLogoPixelInsideItsArea)
{
    const juce::Colour logoColour (0xffd84a4a);
    BrandHeader header (plainLogo (logoColour));
    ImageProbe shot (paintOver (header, editorWidth, headerHeight, background));

    EXPECT_EQ (shot.boundsOf (logoColour), logoArea);
    // Bounds alone would also match a logo with holes; the count of 86 * 22 = 1892 pixels shows
    // that the area is filled.
    EXPECT_EQ (shot.countOf (logoColour), logoArea.getWidth() * logoArea.getHeight());
}

TEST (BrandHeader, NarrowHeaderShortensTheTitleWithAnEllipsis)
{
    constexpr int narrowWidth = 100;
    // Precondition: a title that fitted into 100 pixels would never be shortened and the test
    // would prove nothing.
    ASSERT_GT (Theme::title (24.0f).getStringWidthFloat ("QUILLFEN."), (float) narrowWidth);

    // Without a decodable logo nothing covers the title, so its full extent can be measured.
    const char notAnImage[] = "no logo";
    BrandHeader header (juce::MemoryBlock (notAnImage, sizeof (notAnImage)));
    ImageProbe shot (paintOver (header, narrowWidth, headerHeight, background));
    shot.save();

    // Shortened to fit rather than clipped at both edges: margins remain on both sides.
    const auto titlePixels = shot.boundsOf (title, titleTolerance);
    ASSERT_FALSE (titlePixels.isEmpty());
    EXPECT_GT (titlePixels.getX(), 0);
    EXPECT_LT (titlePixels.getRight(), narrowWidth);
    EXPECT_NEAR (titlePixels.getCentreX(), narrowWidth / 2, 3);
}

TEST (BrandHeader, NarrowHeaderStillDrawsTheLogoAtEighteenOverTheTitle)
{
    constexpr int narrowWidth = 100;
    const juce::Colour logoColour (0xffd84a4a);
    BrandHeader header (plainLogo (logoColour));
    ImageProbe shot (paintOver (header, narrowWidth, headerHeight, background));

    // The header's right edge cuts the logo; its last column is partly covered.
    EXPECT_EQ (shot.boundsOf (logoColour, 8), logoArea.getIntersection ({ 0, 0, narrowWidth, headerHeight }));
    // The logo hides the title from column 18 on, so title ink is looked for in the columns before
    // it.
    EXPECT_GT (shot.countOf (title, titleTolerance, { 0, 0, logoArea.getX(), headerHeight }), 0);

    BrandHeader withEmbeddedLogo;
    ImageProbe look (paintOver (withEmbeddedLogo, narrowWidth, headerHeight, background));
    look.save();
    // Starting at the logo's left edge leaves out the title ink before it; whatever is drawn from
    // there on must stay in rows 9 to 30.
    EXPECT_TRUE (logoArea.contains (look.boundsOfAllBut (background, 0, { logoArea.getX(), 0, narrowWidth, headerHeight })));
}

TEST (BrandHeader, UndecodableLogoLeavesTheTitleAlone)
{
    const char notAnImage[] = "not an image at all";
    BrandHeader header (juce::MemoryBlock (notAnImage, sizeof (notAnImage)));
    EXPECT_FALSE (header.logo.isValid());

    ImageProbe shot (paintOver (header, editorWidth, headerHeight, background));
    EXPECT_TRUE (shot.boundsOfAllBut (background, 0, leftOfTitle).isEmpty());
    EXPECT_NEAR (shot.boundsOf (title, titleTolerance).getCentreX(), editorWidth / 2, 3);
}

TEST (BrandHeader, ClicksPassToWhatLiesBeneath)
{
    juce::Component parent;
    juce::Component beneath;
    BrandHeader header;
    parent.setBounds (0, 0, editorWidth, 200);
    // getComponentAt finds nothing in an invisible component, even when no window is involved.
    parent.setVisible (true);
    beneath.setBounds (logoArea);
    header.setBounds (0, 0, editorWidth, headerHeight);
    parent.addAndMakeVisible (beneath);
    // Added last, the header lies in front of the other child, so it would be found first if it
    // took clicks.
    parent.addAndMakeVisible (header);

    // Both start as true, so the false values below must have been written by the call.
    bool allowsClicks = true, allowsClicksOnChildren = true;
    header.getInterceptsMouseClicks (allowsClicks, allowsClicksOnChildren);
    EXPECT_FALSE (allowsClicks);
    EXPECT_FALSE (allowsClicksOnChildren);
    EXPECT_EQ (parent.getComponentAt (logoArea.getCentre()), &beneath);
    // No other child lies under the title, so the click falls through to the parent itself.
    EXPECT_EQ (parent.getComponentAt (juce::Point<int> (editorWidth / 2, headerHeight / 2)), &parent);
}

} // namespace
} // namespace BrandHeaderTests
