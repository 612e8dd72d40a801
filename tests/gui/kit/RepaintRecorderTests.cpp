/*
 * Checks a recorder that notes the repaint requests made within a component tree, using a 100 x 50
 * parent with one 30 x 20 child. One test makes known requests and reads back their count, region
 * and overlap; the other paints with a recorder attached, then ends the recorder and the component
 * in both orders.
 */
#include "support/gui/ImageProbe.h"
#include "support/gui/RepaintRecorder.h"

#include <gtest/gtest.h>

namespace RepaintRecorderTests
{
namespace
{

namespace
{
    using quillfen::test::ImageProbe;
    using quillfen::test::RepaintRecorder;

    struct Filled : juce::Component
    {
        explicit Filled (juce::Colour c) : colour (c) {}
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    };

    struct Tree
    {
        Tree()
        {
            top.setBounds (0, 0, 100, 50);
            child.setBounds (60, 10, 30, 20);
            top.addAndMakeVisible (child);
            top.setVisible (true);
        }
        Filled top { juce::Colour (0xff202020) };
        Filled child { juce::Colour (0xff3d7ce0) };
    };
}

TEST (RepaintRecorder, CountsRequestsOfTheTreeInTheTopComponentsCoordinates)
{
    Tree tree;
    RepaintRecorder recorder (tree.top);
    EXPECT_EQ (recorder.requests(), 0) << "installing is not a request";

    // The child sits at (60, 10), so its local (2, 3) becomes (62, 13) in the parent.
    tree.child.repaint (2, 3, 4, 5);
    EXPECT_EQ (recorder.requests(), 1);
    EXPECT_EQ (recorder.region(), juce::Rectangle<int> (62, 13, 4, 5));
    EXPECT_TRUE (recorder.touched ({ 60, 10, 5, 5 }));
    EXPECT_FALSE (recorder.touched ({ 0, 0, 60, 50 }));

    tree.top.repaint();
    EXPECT_EQ (recorder.requests(), 2);
    EXPECT_EQ (recorder.region(), tree.top.getLocalBounds());

    recorder.clear();
    tree.child.setVisible (false);
    // Hiding the child repaints the area it leaves, so the record is cleared again before the
    // request under test.
    recorder.clear();
    tree.child.repaint();
    EXPECT_EQ (recorder.requests(), 0) << "a hidden component paints nothing";
}

TEST (RepaintRecorder, PaintingIsUnchangedAndEitherSideMayGoFirst)
{
    Tree tree;
    {
        RepaintRecorder recorder (tree.top);
        ImageProbe shot (quillfen::test::paintOver (tree.top, 100, 50, juce::Colours::black));
        EXPECT_TRUE (shot.pixelIs (5, 5, tree.top.colour));
        EXPECT_TRUE (shot.pixelIs (70, 20, tree.child.colour));

        // Drawn through its parent, the recorded component paints as before.
        juce::Component parent;
        parent.setBounds (0, 0, 100, 50);
        parent.addAndMakeVisible (tree.top);
        ImageProbe nested (quillfen::test::paintOver (parent, 100, 50, juce::Colours::black));
        EXPECT_TRUE (nested.pixelIs (70, 20, tree.child.colour));
        parent.removeChildComponent (&tree.top);
    }
    // The recorder is gone here; a cached image left on the component would dangle.
    EXPECT_EQ (tree.top.getCachedComponentImage(), nullptr);

    auto gone = std::make_unique<Filled> (juce::Colours::red);
    // Declared second but outlives its component, so its destructor runs with nothing left to
    // detach from.
    RepaintRecorder outlived (*gone);
    gone.reset();
}

} // namespace
} // namespace RepaintRecorderTests
