// The relink chooser: what it asks, which answers it takes (only a readable audio file for a
// slot still looking for its file), and, on the test display, the framework's dialog opening
// in the missing file's folder and handing the chosen file to the slot.
#include "gui/editor/RelinkChooser.h"

#include "support/gui/FileDialogs.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

namespace RelinkChooserTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Phase = FileAnalysis::AnalysisPhase;

    // A slot counts as looking for its file while missingPath is set. The fixture puts session 1
    // in that state with a folder that exists and a file that does not, so a request has somewhere
    // to open.
    class RelinkFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            missingFolder = folder.file ("Masters");
            ASSERT_TRUE (missingFolder.createDirectory());
            makeMissing (1, missingFolder.getChildFile ("01 Opening.wav").getFullPathName());
        }

        // Sets the two fields directly, without loading a session. The name is what follows the
        // last slash; a path without a slash, such as "no-folder.wav", is its own name.
        void makeMissing (int slot, const juce::String& path)
        {
            processor->fileSessions[(size_t) slot].missingPath = path;
            processor->fileSessions[(size_t) slot].missingName = path.fromLastOccurrenceOf ("/", false, false);
        }

        FileSession& slotB() { return processor->fileSessions[1]; }

        std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
        TemporaryFolder folder;
        juce::File missingFolder;
    };
}

TEST_F (RelinkFixture, RequestOpensInTheMissingFilesFolderForOneSupportedFile)
{
    const auto request = RelinkChooser::requestFor (*processor, 1);
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->title, "Relink slot B -- choose its audio file");
    EXPECT_EQ (request->initialLocation, missingFolder);
    EXPECT_EQ (request->pattern, FileAnalysis::wildcardFilter());
    // 5 is juce::FileBrowserComponent's openMode (1) plus canSelectFiles (4). The
    // multiple-selection bit, 16, is absent, so the dialog gives back one file.
    EXPECT_EQ (request->flags, 5) << "open mode, files only";
}

TEST_F (RelinkFixture, RequestWithoutTheFolderLeavesTheStartToTheFramework)
{
    ASSERT_TRUE (missingFolder.deleteRecursively());
    const auto request = RelinkChooser::requestFor (*processor, 1);
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->initialLocation, juce::File());

    // Neither path is absolute, so neither names a folder to start in, yet the slot must still get
    // a request.
    const juce::String oddPaths[] { "no-folder.wav", "relative/folder/take.wav" };
    for (const auto& path : oddPaths)
    {
        makeMissing (2, path);
        const auto odd = RelinkChooser::requestFor (*processor, 2);
        ASSERT_TRUE (odd.has_value()) << path;
        EXPECT_EQ (odd->initialLocation, juce::File()) << path;
    }
}

TEST_F (RelinkFixture, SlotsNotLookingForAFileAreIgnored)
{
    // 0 is a slot with nothing missing; -1, 4 and 5 lie outside the four slots and must give no
    // request either.
    for (const int slot : { 0, -1, 4, 5 })
        EXPECT_FALSE (RelinkChooser::requestFor (*processor, slot).has_value()) << slot;

    RelinkChooser chooser (*processor);
    chooser.open (0);
    EXPECT_EQ (chooser.chooser, nullptr);
}

TEST_F (RelinkFixture, AnswersThatAreNoReadableAudioChangeNothing)
{
    const auto textAsWav = folder.file ("notes.wav");
    ASSERT_TRUE (textAsWav.replaceWithText ("these are not samples"));
    const auto emptyWav = folder.file ("empty.wav");
    ASSERT_TRUE (writeBytes (emptyWav, "", 0));
    // The header is well formed, unlike the two files above, but it announces no samples, so there
    // is nothing to analyse.
    const auto silentHeader = folder.file ("no-samples.wav");
    ASSERT_TRUE (writeAudioFile (silentHeader, juce::AudioBuffer<float> (2, 0), 44100.0, 16));
    // Real audio under an unsupported extension: the content would decode, so the refusal has to
    // come from the name.
    const auto audioAsText = folder.file ("take.txt");
    ASSERT_TRUE (writeTone (folder, "take.wav", 0.2).copyFileTo (audioAsText));

    struct Case { const char* what; juce::File chosen; };
    const Case cases[] {
        { "a cancelled chooser", juce::File() },
        { "text with a .wav name", textAsWav },
        { "a zero-length .wav", emptyWav },
        { "a .wav without samples", silentHeader },
        { "an unsupported type", audioAsText },
        { "a folder", missingFolder },
        { "a file that is gone", folder.file ("gone.wav") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Read anew for each case, so a refusal that counts as a session change is pinned to the
        // answer that caused it. The slot must also keep its path, or the user could not try
        // again.
        const auto changes = processor->sessionChangeCount;
        EXPECT_FALSE (RelinkChooser::relink (*processor, 1, c.chosen));
        EXPECT_EQ (slotB().missingPath, missingFolder.getChildFile ("01 Opening.wav").getFullPathName());
        EXPECT_EQ (slotB().missingName, "01 Opening.wav");
        EXPECT_FALSE (slotB().isOccupied());
        EXPECT_EQ (processor->sessionChangeCount, changes);
    }
}

TEST_F (RelinkFixture, ReadableWavOrMp3IsAnalysedInTheSlotWhichForgetsTheMissingPath)
{
    const auto wav = writeTone (folder, "found.wav", 0.5);
    const auto mp3 = folder.file ("found.mp3");
    ASSERT_TRUE (encodeMp3 (wav, mp3)) << "ffmpeg is one of scripts/install-deps";

    for (const auto& chosen : { wav, mp3 })
    {
        SCOPED_TRACE (chosen.getFileName());
        // A successful relink clears the missing path, so each pass has to set it again. In the
        // second pass the slot already holds the WAV, and the MP3 takes its place.
        makeMissing (1, missingFolder.getChildFile ("01 Opening.wav").getFullPathName());
        ASSERT_TRUE (RelinkChooser::relink (*processor, 1, chosen));
        EXPECT_TRUE (slotB().missingPath.isEmpty());
        EXPECT_TRUE (slotB().missingName.isEmpty());
        EXPECT_EQ (slotB().analysis.file, chosen);
        // relink may return with the analysis still running: path and file are checked at once,
        // the result only after the phase has left analysing.
        ASSERT_TRUE (waitUntil ([this] { return slotB().analysis.publication().phase != Phase::analysing; },
                                std::chrono::seconds (60)));
        EXPECT_TRUE (slotB().isAnalysed());

        // Once relinked, the slot looks for nothing: a second answer is refused.
        EXPECT_FALSE (RelinkChooser::relink (*processor, 1, wav));
    }
}

TEST_F (RelinkFixture, AnswerForASlotOutsideTheFourIsRefused)
{
    // The file is good audio, so the slot number is the only reason left to refuse.
    const auto wav = writeTone (folder, "found.wav", 0.2);
    for (const int slot : { -1, 4, 5 })
        EXPECT_FALSE (RelinkChooser::relink (*processor, slot, wav)) << slot;
}

//==============================================================================
/** The framework's dialog on the test display, shown only while the test holds the shared
    turn (a window shown later takes the focus). */
class RelinkDialog : public RelinkFixture
{
protected:
    // The order matters: without a display the test is skipped before it asks for the turn, and
    // the turn is held before a dialog can open. GoogleTest runs TearDown after a skip too, so
    // TearDown must cope with a turn that was never taken.
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";
        turn = std::make_unique<JackServerTurn>();
        ASSERT_TRUE (turn->isHeld());
        RelinkFixture::SetUp();
    }

    // Closes a dialog the test left open and waits until its window is gone. The turn is released
    // only when the fixture's members are destroyed, after this, so the next holder does not meet
    // a stray window.
    void TearDown() override
    {
        chooser.chooser.reset();
        waitUntil ([] { return openFileDialogs().empty(); });
    }

    std::unique_ptr<JackServerTurn> turn;
    // Destroyed before the turn, and before the base fixture's processor that it refers to.
    RelinkChooser chooser { *processor };
};

TEST_F (RelinkDialog, OpensTheFrameworkDialogInTheMissingFolderAndAnalysesTheChosenFile)
{
    const auto found = writeTone (folder, "found.wav", 0.5);
    ASSERT_TRUE (found.copyFileTo (missingFolder.getChildFile ("01 Opening (v2).wav")));

    chooser.open (1);
    ASSERT_NE (chooser.chooser, nullptr);
    ASSERT_TRUE (waitUntil ([] { return openFileDialogs().size() == 1 && openFileDialogs()[0]->isShowing(); }));
    auto* dialog = openFileDialogs()[0];
    EXPECT_EQ (dialog->getName(), "Relink slot B -- choose its audio file");
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), missingFolder);
    ImageProbe (dialog->createComponentSnapshot (dialog->getLocalBounds())).save();

    browser->setFileName ("01 Opening (v2).wav");
    auto* open = buttonWithText (*dialog, "Open");
    ASSERT_NE (open, nullptr);
    // triggerClick posts the click to the message queue and returns, so the result has to be
    // waited for.
    open->triggerClick();

    ASSERT_TRUE (waitUntil ([this] { return slotB().missingPath.isEmpty(); }));
    EXPECT_EQ (slotB().analysis.file, missingFolder.getChildFile ("01 Opening (v2).wav"));
    EXPECT_TRUE (waitUntil ([] { return openFileDialogs().empty(); }));
}

TEST_F (RelinkDialog, CancellingTheDialogKeepsTheSlotLooking)
{
    chooser.open (1);
    ASSERT_TRUE (waitUntil ([] { return openFileDialogs().size() == 1 && openFileDialogs()[0]->isShowing(); }));
    auto* cancel = buttonWithText (*openFileDialogs()[0], "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();

    // Looked at before the dialog has closed, the slot would be unchanged whatever Cancel does.
    ASSERT_TRUE (waitUntil ([] { return openFileDialogs().empty(); }));
    EXPECT_EQ (slotB().missingName, "01 Opening.wav");
    EXPECT_FALSE (slotB().isOccupied());
}

TEST_F (RelinkDialog, ANewRelinkReplacesTheDialogStillOpen)
{
    makeMissing (3, folder.file ("elsewhere/d.wav").getFullPathName());
    chooser.open (1);
    // Waits for the first dialog to exist, so that the second open has one to replace.
    ASSERT_TRUE (waitUntil ([] { return openFileDialogs().size() == 1; }));
    chooser.open (3);
    ASSERT_TRUE (waitUntil ([] { return openFileDialogs().size() == 1 && openFileDialogs()[0]->isShowing(); }));
    // A count of one would fit either dialog; the title, where index 3 becomes the letter D, tells
    // that the newer one remains.
    EXPECT_EQ (openFileDialogs()[0]->getName(), "Relink slot D -- choose its audio file");
}

} // namespace
} // namespace RelinkChooserTests
