/*
 * Checks the helpers that other GUI tests rely on to render a component and examine its pixels. A
 * small component with a block at a known place is drawn through snapshotOf or paintOver, and the
 * resulting image goes into an ImageProbe, whose counts, bounds and pixel checks are compared with
 * figures worked out by hand. The remaining tests cover colour tolerance, the text of a failed
 * check and saving to disk.
 */
#include "support/gui/ImageProbe.h"

#include <gtest/gtest.h>

namespace ImageProbeTests
{
namespace
{

namespace
{
    using quillfen::test::coloursMatch;
    using quillfen::test::ImageProbe;

    /** Fills its bounds with one colour and a 10 x 5 block with another. */
    struct Blocks : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff202020));
            g.setColour (juce::Colour (0xff3d7ce0));
            g.fillRect (30, 4, 10, 5);
        }
    };
}

TEST (ImageProbe, ColoursMatchWithinTheToleranceOfEachChannel)
{
    const juce::Colour base (0xff808080);
    struct Case { juce::uint32 argb; int tolerance; bool matches; };
    // The tolerance is inclusive and applies to each channel by itself, alpha too: 0x84 and 0x7c
    // are both 4 from 0x80 and match, 0x85 is 5 away and fails, as does alpha 0xfa against 0xff.
    for (const auto& c : { Case { 0xff808080, 0, true }, Case { 0xff818080, 0, false }, Case { 0xff848080, 4, true },
                           Case { 0xff808085, 4, false }, Case { 0xfb808080, 4, true }, Case { 0xfa808080, 4, false },
                           Case { 0xff7c847c, 4, true } })
        EXPECT_EQ (coloursMatch (juce::Colour (c.argb), base, c.tolerance), c.matches) << std::hex << c.argb;
}

TEST (ImageProbe, SnapshotAndPaintOverRenderTheComponentAtTheGivenSize)
{
    Blocks blocks;
    blocks.setOpaque (true);
    for (const auto& image : { quillfen::test::snapshotOf (blocks, 64, 16),
                               quillfen::test::paintOver (blocks, 64, 16, juce::Colours::white) })
    {
        ImageProbe shot (image);
        EXPECT_EQ (shot.image.getBounds(), juce::Rectangle<int> (0, 0, 64, 16));
        EXPECT_EQ (shot.boundsOf (juce::Colour (0xff3d7ce0)), juce::Rectangle<int> (30, 4, 10, 5));
        EXPECT_EQ (shot.boundsOfAllBut (juce::Colour (0xff202020)), juce::Rectangle<int> (30, 4, 10, 5));
        // The image has 64 × 16 = 1024 pixels and the block takes 50, which leaves 974.
        EXPECT_EQ (shot.countOf (juce::Colour (0xff202020)), 64 * 16 - 50);
        EXPECT_TRUE (shot.pixelIs (30, 4, juce::Colour (0xff3d7ce0)));
        // The component covers its whole area, so nothing of paintOver's white may show through.
        EXPECT_TRUE (shot.boundsOf (juce::Colours::white).isEmpty());
    }
}

TEST (ImageProbe, PaintOverLeavesTheBackgroundWhereNothingIsPainted)
{
    juce::Component empty;
    ImageProbe shot (quillfen::test::paintOver (empty, 8, 8, juce::Colour (0xff0a0a0a)));
    EXPECT_EQ (shot.countOf (juce::Colour (0xff0a0a0a)), 64);
}

TEST (ImageProbe, FailedProbeNamesPositionAndBothColours)
{
    Blocks blocks;
    ImageProbe shot (quillfen::test::paintOver (blocks, 64, 16, juce::Colours::black));
    // The blue channels 0xe0 and 0xe4 differ by 4, one more than the tolerance, so this check has
    // to fail.
    const auto result = shot.pixelIs (31, 5, juce::Colour (0xff3d7ce4), 3);
    ASSERT_FALSE (result);
    const std::string message = result.message();
    EXPECT_NE (message.find ("(31, 5)"), std::string::npos) << message;
    EXPECT_NE (message.find ("0xff3d7ce0"), std::string::npos) << message;
    EXPECT_NE (message.find ("0xff3d7ce4"), std::string::npos) << message;
    // The last column is 63: a position outside the image must fail, not match black by accident.
    EXPECT_FALSE (shot.pixelIs (64, 0, juce::Colours::black));
}

TEST (ImageProbe, SaveWritesAReadablePngBesideTheTestLog)
{
    Blocks blocks;
    ImageProbe shot (quillfen::test::paintOver (blocks, 64, 16, juce::Colours::black), "ImageProbe-save-check");
    const auto file = shot.save();
    EXPECT_EQ (file.getParentDirectory(), quillfen::test::guiTestImageFolder());
    const auto reread = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reread.isValid());
    // (35, 6) lies inside the block, which spans x 30 to 39 and y 4 to 8.
    EXPECT_EQ (reread.getPixelAt (35, 6).getARGB(), 0xff3d7ce0u);
    // The image was read into memory above, so the file can go; it is only a by-product of this
    // test.
    file.deleteFile();
}

} // namespace
} // namespace ImageProbeTests
