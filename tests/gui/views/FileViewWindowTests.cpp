// The REFERENCE view in a window on the test display: a click on either button opens the
// framework's file dialog, which a cancel closes without touching the current file, and the
// tooltip answers from the tip zones of the last paint under the real mouse position.
#include "gui/views/FileView.h"
#include "support/gui/FileDialogs.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

namespace FileViewWindowTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    constexpr int viewWidth = 1256, viewHeight = 502;
}

/** The view as a window of its own. */
class FileViewWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

        view->setBounds (40, 40, viewWidth, viewHeight);
        window = std::make_unique<ShownWindow> (*view);
        ASSERT_TRUE (window->isShown()) << window->failure();
        view->refresh (0.0);
    }

    void TearDown() override
    {
        view->chooser.reset();
        waitUntil ([] { return openFileDialogs().empty(); });
    }

    /** A press and release at `position` in the view, delivered by its window. */
    void clickAt (juce::Point<int> position) { window->clickAt (position); }

    /** Clicks `button`, cancels the dialog it opens, and waits for the dialog to close. */
    void clickAndCancel (ChipButton& button)
    {
        ASSERT_TRUE (button.isVisible());
        clickAt (button.getBounds().getCentre());
        ASSERT_TRUE (waitUntil ([] { return openFileDialogs().size() == 1 && openFileDialogs()[0]->isShowing(); },
                                std::chrono::seconds (10)));
        auto* dialog = openFileDialogs()[0];
        EXPECT_EQ (dialog->getName(), "Choose an audio file to analyze");
        EXPECT_NE (findChild<juce::FileBrowserComponent> (*dialog), nullptr);
        ImageProbe (dialog->createComponentSnapshot (dialog->getLocalBounds())).save ("-" + button.text);

        auto* cancel = buttonWithText (*dialog, "Cancel");
        ASSERT_NE (cancel, nullptr);
        cancel->triggerClick();
        ASSERT_TRUE (waitUntil ([] { return openFileDialogs().empty(); }));
    }

    /** Moves the real pointer to `position` in the view and waits until the view sees it there. */
    void pointAt (juce::Point<float> position)
    {
        const auto target = position.roundToInt();
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (view->localPointToGlobal (target).toFloat());
        ASSERT_TRUE (waitUntil ([&] { return view->getMouseXYRelative() == target; }))
            << "the pointer did not reach " << target.toString().toStdString();
    }

    std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
    std::unique_ptr<FileView> view = std::make_unique<FileView> (*p);
    std::unique_ptr<ShownWindow> window;
    TemporaryFolder folder;
};

TEST_F (FileViewWindow, ChooseFileOpensTheFrameworkDialogAndCancellingLoadsNothing)
{
    clickAndCancel (view->chooseButton);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE (p->fileSessions[(size_t) slot].isOccupied()) << slot;
    EXPECT_EQ (view->currentFace(), FileView::Face::idle);
}

TEST_F (FileViewWindow, ReplaceFileOpensItOverAReadyFileWhichCancellingKeeps)
{
    const auto tone = writeTone (folder, "Current.wav", 0.5);
    ASSERT_TRUE (analyseInSlot (*p, 0, tone));
    const auto id = p->fileSessions[0].analysisId();
    view->refresh (0.0);

    clickAndCancel (view->replaceButton);
    EXPECT_EQ (p->fileSessions[0].analysisId(), id);
    EXPECT_EQ (p->fileSessions[0].analysis.file, tone);
    EXPECT_EQ (view->currentFace(), FileView::Face::ready);
}

TEST_F (FileViewWindow, TooltipAnswersFromTheTipZonesOfTheLastPaint)
{
    const auto file = folder.file ("Twenty-four.wav");
    juce::AudioBuffer<float> silence (2, 44100);
    silence.clear();
    ASSERT_TRUE (writeAudioFile (file, silence, 44100.0, 24));
    ASSERT_TRUE (analyseInSlot (*p, 0, file));
    view->refresh (0.0);
    view->createComponentSnapshot (view->getLocalBounds()); // a paint

    const auto layout = FileView::readyLayout (viewWidth, viewHeight);
    pointAt (layout.identityRows[3].getCentre());
    EXPECT_EQ (view->getTooltip(), FileView::bitDepthTip());
    pointAt ({ layout.identityRows[3].getX(), layout.identityRows[3].getY() }); // top-left corner: inside
    EXPECT_EQ (view->getTooltip(), FileView::bitDepthTip());
    pointAt (layout.identityRows[2].getCentre());
    EXPECT_EQ (view->getTooltip(), juce::String());

    // Once a paint without the row has run, the same place answers nothing.
    pointAt (layout.identityRows[3].getCentre());
    p->fileSessions[0].analysis.clear();
    view->refresh (0.0);
    view->createComponentSnapshot (view->getLocalBounds());
    EXPECT_EQ (view->getTooltip(), juce::String());
}

} // namespace
} // namespace FileViewWindowTests
