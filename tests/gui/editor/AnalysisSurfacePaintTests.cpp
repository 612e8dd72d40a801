// What the analysis surface paints itself (the toolbar and strip panels, the AAC PREVIEW frame),
// probed on its own paint, and the whole surface with its views and controls written to PNG.
#include "AnalysisSurfaceTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/views/WaveView.h"
#include "support/gui/ImageProbe.h"

namespace AnalysisSurfacePaintTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    const juce::Colour panel { 0xff101010 };
    const juce::Colour previewFrame { 0xa6ffe0ff };
    constexpr int edgeTolerance = 3;

    /** The surface's own paint alone, without its children, over a transparent image. */
    juce::Image ownPaint (AnalysisSurface& surface)
    {
        juce::Image image (juce::Image::ARGB, surface.getWidth(), surface.getHeight(), true);
        juce::Graphics g (image);
        surface.paint (g);
        return image;
    }
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, TheToolbarAndStripPanelsAreFilledWithRoundedCorners)
{
    ImageProbe shot (ownPaint (*surface));

    // The fill's right edge rounds a hair short of full cover: a small tolerance.
    EXPECT_EQ (shot.boundsOf (panel, edgeTolerance), juce::Rectangle<int> (0, 0, surfaceWidth, 64));
    EXPECT_TRUE (shot.pixelIs (600, 1, panel));
    EXPECT_TRUE (shot.pixelIs (600, 27, panel));
    EXPECT_TRUE (shot.pixelIs (600, 39, panel));
    EXPECT_TRUE (shot.pixelIs (1, 50, panel));
    // Between the bands and below the strip nothing is painted.
    EXPECT_TRUE (shot.pixelIs (600, 33, juce::Colours::transparentBlack));
    EXPECT_TRUE (shot.pixelIs (600, 70, juce::Colours::transparentBlack));
    EXPECT_EQ (shot.countOf (panel, 0, { 0, 64, surfaceWidth, surfaceHeight - 64 }), 0);

    // Corner size 3: the corner pixels stay (almost) uncovered, their neighbours on the
    // edges partly covered, while a pixel 3 px in is full.
    for (const auto& corner : { juce::Point<int> (0, 0), { surfaceWidth - 1, 0 }, { 0, 27 }, { surfaceWidth - 1, 27 },
                                { 0, 38 }, { surfaceWidth - 1, 38 }, { 0, 63 }, { surfaceWidth - 1, 63 } })
        EXPECT_LT (shot.image.getPixelAt (corner.x, corner.y).getAlpha(), 0x20) << corner.toString();
    for (const auto& edge : { juce::Point<int> (1, 0), { 0, 1 }, { 1, 27 }, { 1, 38 }, { surfaceWidth - 2, 63 } })
    {
        const auto alpha = shot.image.getPixelAt (edge.x, edge.y).getAlpha();
        EXPECT_GT (alpha, 0x40) << edge.toString();
        EXPECT_LT (alpha, 0xf0) << edge.toString();
    }
    EXPECT_TRUE (shot.pixelIs (3, 3, panel));
    EXPECT_TRUE (shot.pixelIs (3, 41, panel));
}

TEST_F (AnalysisSurfaceTest, NothingIsPaintedWhereThereIsNoStripRow)
{
    showView (3);   // REFERENCE: neither strip items nor a reset
    ImageProbe shot (ownPaint (*surface));
    EXPECT_EQ (shot.boundsOf (panel, edgeTolerance), juce::Rectangle<int> (0, 0, surfaceWidth, 28));
    EXPECT_EQ (shot.countOf (juce::Colours::transparentBlack, 0, { 0, 28, surfaceWidth, surfaceHeight - 28 }),
               surfaceWidth * (surfaceHeight - 28));
}

TEST_F (AnalysisSurfaceTest, WaveStripRowIsPaintedUnderItsThreeSelectors)
{
    showView (1);
    ImageProbe own (ownPaint (*surface));
    EXPECT_EQ (own.boundsOf (panel, edgeTolerance), juce::Rectangle<int> (0, 0, surfaceWidth, 64));

    // The selectors draw over the strip panel: something of each shows in its cell.
    ImageProbe whole (paintOver (*surface, surfaceWidth, surfaceHeight, KestovarGUIPalette::background));
    whole.save();
    for (auto* bar : { &surface->waveView->colourBar, &surface->waveView->spanBar, &surface->waveView->scaleBar })
        EXPECT_FALSE (whole.boundsOfAllBut (panel, 2, bar->getBounds()).isEmpty()) << bar->items[0];
}

TEST_F (AnalysisSurfaceTest, AacPreviewIsFramedWithTheSourceNameInBrandPink)
{
    ImageProbe before (ownPaint (*surface));
    EXPECT_EQ (before.countOf (panel.overlaidWith (previewFrame), 2), 0);

    surface->aacPreviewButton.setVisible (true);
    surface->resized();
    const auto framed = surface->aacPreviewButton.getBounds().getUnion (surface->sourceNameLabel.getBounds());
    ASSERT_EQ (framed.getY(), 3);
    ASSERT_EQ (framed.getRight(), surfaceWidth - 4);

    // One pixel wide on each edge, over the toolbar panel.
    ImageProbe shot (ownPaint (*surface));
    const auto frameOnPanel = panel.overlaidWith (previewFrame);
    const int midX = framed.getCentreX(), midY = framed.getCentreY();
    EXPECT_TRUE (shot.pixelIs (midX, framed.getY(), frameOnPanel, 2));
    EXPECT_TRUE (shot.pixelIs (midX, framed.getBottom() - 1, frameOnPanel, 2));
    EXPECT_TRUE (shot.pixelIs (framed.getX(), midY, frameOnPanel, 2));
    EXPECT_TRUE (shot.pixelIs (framed.getRight() - 1, midY, frameOnPanel, 2));
    EXPECT_TRUE (shot.pixelIs (midX, framed.getY() + 1, panel));
    EXPECT_TRUE (shot.pixelIs (midX, framed.getY() - 1, panel));
    EXPECT_TRUE (shot.pixelIs (framed.getX() - 1, midY, panel));
    EXPECT_EQ (shot.boundsOf (frameOnPanel, 2), framed);

    ImageProbe whole (paintOver (*surface, surfaceWidth, surfaceHeight, KestovarGUIPalette::background), currentTestName());
    whole.save();
}

//==============================================================================
TEST_F (AnalysisSurfaceTest, TheWholeSurfaceWithItsViewsAndControls)
{
    // For a look: SPECTRAL at the editor's minimum size, then DELIVERY; the toolbar and strip
    // panels show between the controls.
    ImageProbe spectral (paintOver (*surface, surfaceWidth, surfaceHeight, KestovarGUIPalette::background),
                         currentTestName() + "-spectral");
    EXPECT_TRUE (spectral.pixelIs (surface->transportButton.getX() - 9, 14, panel));
    EXPECT_TRUE (spectral.pixelIs (surfaceWidth / 2, 33, KestovarGUIPalette::background));
    EXPECT_TRUE (spectral.pixelIs (surfaceWidth / 2, 50, panel));
    spectral.save();

    showView (4);
    ImageProbe delivery (paintOver (*surface, surfaceWidth, surfaceHeight, KestovarGUIPalette::background),
                         currentTestName() + "-delivery");
    EXPECT_TRUE (delivery.pixelIs (surfaceWidth - 10, 50, panel));
    delivery.save();
}

} // namespace
} // namespace AnalysisSurfacePaintTests
