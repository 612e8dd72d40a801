// Under a display: the Batch QC look's keyboard-focus outlines.
#include "gui/kit/BatchQcLookAndFeel.h"
#include "support/gui/ImageProbe.h"

#include "LookAndFeelProbes.h"

#include <gtest/gtest.h>

namespace BatchQcLookAndFeelWindowTests
{
namespace
{

using quillfen::test::ImageProbe;

namespace
{
    const juce::Colour ground { 0xff0a0a0a };
    const juce::Colour controlFill { 0xff161616 };
    const juce::Colour accent { 0xff3d7ce0 };
    const juce::Colour idleOutline { 0xff262626 };

    /** A workspace stand-in that installs the look on itself, as the Batch QC workspace does. */
    struct Workspace : juce::Component
    {
        Workspace()
        {
            // Set on the parent alone: the button and the combo box have no look of their own and
            // find this one through it.
            setLookAndFeel (&lookAndFeel);
            addAndMakeVisible (analyse);
            addAndMakeVisible (preset);
            preset.addItemList ({ "Streaming", "Broadcast" }, 1);
            // Makes the box's label editable, which showEditor needs in order to open a text
            // editor inside the box.
            preset.setEditableText (true);
            analyse.setBounds (10, 10, 100, 24);
            preset.setBounds (10, 50, 160, 24);
        }

        // The look is a member, so it must be detached before it is destroyed; the framework
        // requires that no component still refers to it by then.
        ~Workspace() override { setLookAndFeel (nullptr); }

        void paint (juce::Graphics& g) override { g.fillAll (ground); }

        // Declared before the widgets, so it is destroyed after them.
        BatchQcLookAndFeel lookAndFeel;
        juce::TextButton analyse { "ANALYSE" };
        juce::ComboBox preset;
    };

    /** What the look draws behind a button or as a combo box, as the framework calls it. */
    juce::Image buttonBackground (Workspace& workspace, bool highlighted)
    {
        auto& button = workspace.analyse;
        return quillfen::test::drawnInto (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
        {
            // Draws the real button from the shown window, so the look sees its actual focus.
            // Press is fixed at false, which leaves focus as the one possible source of an accent
            // outline.
            workspace.lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, false);
        }, ground);
    }

    juce::Image comboBox (Workspace& workspace)
    {
        auto& box = workspace.preset;
        return quillfen::test::drawnInto (box.getWidth(), box.getHeight(), [&] (juce::Graphics& g)
        {
            workspace.lookAndFeel.drawComboBox (g, box.getWidth(), box.getHeight(), false, 0, 0, 0, 0, box);
        }, ground);
    }

    juce::Colour halfCoveredOutline (juce::Colour fill, juce::Colour outline) { return fill.interpolatedWith (outline, 0.5f); }
}

using BatchQcLookAndFeelWindow = quillfen::test::ShownWindowTest;

// Draws the same button twice, with the focus and after losing it, so the outline is shown to
// follow the focus in both directions.
TEST_F (BatchQcLookAndFeelWindow, FocusedButtonHasAnAccentOutlineWithoutTheHoverFill)
{
    juce::DocumentWindow window ("Batch QC", ground, 0);
    Workspace workspace;
    // The window does not own the workspace, which lives on the stack; false keeps the window from
    // resizing to fit it.
    window.setContentNonOwned (&workspace, false);
    ASSERT_TRUE (showActive (window, 240, 120));

    workspace.analyse.grabKeyboardFocus();
    // Focus can arrive later than the request, once the window system has answered, so the test
    // waits before it draws.
    ASSERT_TRUE (quillfen::test::waitUntil ([&] { return workspace.analyse.hasKeyboardFocus (false); }));

    ImageProbe whole (window.createComponentSnapshot (window.getLocalBounds()), quillfen::test::currentTestName() + "-window");
    whole.save();

    const auto fill = ground.overlaidWith (controlFill);
    ImageProbe focused (buttonBackground (workspace, false), quillfen::test::currentTestName() + "-focused");
    // The control fill and not the tint: focus shares the accent outline with a press but leaves
    // the fill alone.
    EXPECT_TRUE (focused.pixelIs (50, 12, fill, 1)) << "no hover tint";
    EXPECT_TRUE (focused.pixelIs (50, 1, halfCoveredOutline (fill, accent), 3));

    // The same button without the focus goes back to the idle outline.
    workspace.preset.grabKeyboardFocus();
    // Waits for the button to lose the focus, whichever part of the combo box receives it.
    ASSERT_TRUE (quillfen::test::waitUntil ([&] { return ! workspace.analyse.hasKeyboardFocus (false); }));
    ImageProbe unfocused (buttonBackground (workspace, false), quillfen::test::currentTestName() + "-unfocused");
    EXPECT_TRUE (unfocused.pixelIs (50, 1, halfCoveredOutline (fill, idleOutline), 3));

    window.setVisible (false);
    // Releases the workspace while both objects still exist. It was declared after the window and
    // is therefore destroyed first.
    window.clearContentComponent();
}

TEST_F (BatchQcLookAndFeelWindow, ComboBoxBeingEditedCountsAsFocused)
{
    juce::DocumentWindow window ("Batch QC", ground, 0);
    Workspace workspace;
    window.setContentNonOwned (&workspace, false);
    ASSERT_TRUE (showActive (window, 240, 120));

    // Parks the focus on the button, so that the idle picture is certainly of an unfocused box.
    workspace.analyse.grabKeyboardFocus();
    ASSERT_TRUE (quillfen::test::waitUntil ([&] { return workspace.analyse.hasKeyboardFocus (false); }));
    const auto fill = ground.overlaidWith (controlFill);
    ImageProbe idle (comboBox (workspace), quillfen::test::currentTestName() + "-idle");
    // Grey 0x3a over the fill 0x16 gives 0x28 at the top edge.
    EXPECT_TRUE (idle.pixelIs (80, 1, halfCoveredOutline (fill, juce::Colour (0xff3a3a3a)), 3));

    // Typing into the box: the focus is in its label's text editor, inside the box.
    workspace.preset.showEditor();
    // True counts a focused child as well. The next check shows that the box itself does not hold
    // the focus, so a look that asked only about the box would keep the grey outline.
    ASSERT_TRUE (quillfen::test::waitUntil ([&] { return workspace.preset.hasKeyboardFocus (true); }));
    EXPECT_FALSE (workspace.preset.hasKeyboardFocus (false));

    ImageProbe whole (window.createComponentSnapshot (window.getLocalBounds()), quillfen::test::currentTestName() + "-window");
    whole.save();
    ImageProbe editing (comboBox (workspace), quillfen::test::currentTestName() + "-editing");
    // Same pixel as in the idle picture; only the outline's colour has changed, from grey to
    // accent.
    EXPECT_TRUE (editing.pixelIs (80, 1, halfCoveredOutline (fill, accent), 3));

    window.setVisible (false);
    window.clearContentComponent();
}

} // namespace
} // namespace BatchQcLookAndFeelWindowTests
