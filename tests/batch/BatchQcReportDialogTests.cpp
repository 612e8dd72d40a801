/*
 * Drives the PDF export through the real save dialog, from opening it to the status line that
 * reports the result. The fixture gives the workspace two listed tracks; a test opens the dialog,
 * points its browser at the temporary folder, presses a button by its text and waits for the
 * dialog to close. A save then continues on the writer thread, so filesSettled must come before
 * any look at the file or the status. The dialog belongs to a chooser held by the workspace, which
 * is why teardown resets that chooser and why deleting the workspace closes the dialog.
 */
#include "batch/BatchQcReport.h"
#include "BatchQcTestSupport.h"
#include "PdfTestSupport.h"
#include "support/gui/FileDialogs.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

namespace BatchQcReportDialogTests
{
namespace
{

using namespace quillfen::test;

namespace
{
BatchQcWorkspace::Entry listedTrack (const juce::String& name, const char* verdict)
{
    // Carries a length, a short wave and one marker, so that the exported track page has data for
    // a chart too.
    BatchQcWorkspace::Entry entry;
    entry.path = juce::File ("/masters/" + name);
    entry.verdict = verdict;
    entry.report = "TRUE PEAK   PASS   -1.20 dBTP";
    entry.seconds = 30.0;
    entry.wave.assign (64, { -0.5f, 0.5f });
    entry.markers = { { 10.0, "Highest true peak" } };
    return entry;
}

/** "Save PDF..." on a workspace, answered in the framework's own dialog on the test display. */
class BatchQcReportDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp and the test body does not run, but TearDown still does; the
        // workspace exists even then, as it is made by its member initialiser.
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";
        turn = std::make_unique<JackServerTurn>();
        workspace->entries = { listedTrack ("First.wav", "PASS"), listedTrack ("Second.wav", "REVIEW") };
        workspace->statusLabel.setText ("Scan finished.", juce::dontSendNotification);
    }

    void TearDown() override
    {
        // The workspace is null after the test that deletes it. Otherwise dropping the chooser
        // closes a dialog that a failed test left open.
        if (workspace != nullptr)
            workspace->fileChooser.reset();
        // openDialog insists on exactly one dialog, so a leftover that is still closing would
        // disturb the next test.
        waitUntil ([] { return openFileDialogs().empty(); });
    }

    static juce::FileChooserDialogBox* openDialog()
    {
        // Waits for exactly one dialog that is also showing. After ten seconds the result is null,
        // which callers check before using it.
        if (! waitUntil ([] { return openFileDialogs().size() == 1 && openFileDialogs()[0]->isShowing(); },
                         std::chrono::seconds (10)))
            return nullptr;
        return openFileDialogs()[0];
    }

    static void answer (juce::FileChooserDialogBox& dialog, const juce::String& buttonText)
    {
        auto* button = buttonWithText (dialog, buttonText);
        ASSERT_NE (button, nullptr) << buttonText;
        // triggerClick posts the click, so the wait below is needed before a caller may look at
        // its effect.
        button->triggerClick();
        ASSERT_TRUE (waitUntil ([] { return openFileDialogs().empty(); }));
    }

    // Declared ahead of the workspace and therefore released after it.
    std::unique_ptr<JackServerTurn> turn;
    TemporaryFolder folder;
    std::unique_ptr<BatchQcWorkspace> workspace
        = std::make_unique<BatchQcWorkspace> (nullptr, folder.file ("Quillfen-BatchQC-DesignTest.json"));
};
} // namespace

TEST_F (BatchQcReportDialog, CancelShowsNothingAndTheNextClickOpensANewDialog)
{
    BatchQcReport::chooseReport (*workspace);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Batch QC report");
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    EXPECT_EQ (browser->getRoot(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_EQ (browser->getSelectedFile (0).getFileName(), "Quillfen - Batch QC.pdf");
    EXPECT_TRUE (workspace->chooserOpen);

    // A second click while the dialog is open is ignored.
    BatchQcReport::chooseReport (*workspace);
    // openDialog returns a dialog only if it is the single one, so the same pointer shows that no
    // second dialog was opened.
    EXPECT_EQ (openDialog(), dialog);

    answer (*dialog, "Cancel");
    EXPECT_FALSE (workspace->chooserOpen);
    EXPECT_EQ (workspace->statusLabel.getText(), "Scan finished.");

    // Opening again proves that Cancel cleared the state that made the second click be ignored.
    BatchQcReport::chooseReport (*workspace);
    auto* again = openDialog();
    ASSERT_NE (again, nullptr);
    answer (*again, "Cancel");
    EXPECT_FALSE (workspace->chooserOpen);
}

TEST_F (BatchQcReportDialog, SavingWritesTheBatchAsItWasAtTheClick)
{
    BatchQcReport::chooseReport (*workspace);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);

    // The batch changes while the dialog is open.
    workspace->entries = { listedTrack ("Later.wav", "ATTENTION") };
    // Neither the new track nor this credit may appear in the document, as both come after the
    // click.
    workspace->creditEditor.setText ("Typed later", false);

    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    // Moves the browser away from the user's documents folder, so the test writes into its
    // temporary folder.
    browser->setRoot (folder.path());
    // The typed extension is replaced: the result is "Client report.pdf", and no .txt file may
    // appear.
    browser->setFileName ("Client report.txt");
    answer (*dialog, "Save");

    // The document is written on the writer thread; the status line tells how it ended.
    ASSERT_TRUE (filesSettled (*workspace));
    EXPECT_EQ (workspace->statusLabel.getText(), "PDF saved.");
    EXPECT_FALSE (workspace->chooserOpen);
    const auto written = folder.file ("Client report.pdf");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (folder.file ("Client report.txt").exists());
    // One overview page and one page for each of the two tracks listed at the click.
    EXPECT_EQ (pdfInfo (written, "Pages"), "3");
    EXPECT_TRUE (pdfTextLines (written, 2).contains ("First.wav"));
    EXPECT_TRUE (pdfTextLines (written, 3).contains ("Second.wav"));
    for (int page = 1; page <= 3; ++page)
    {
        EXPECT_FALSE (pdfTextLines (written, page).joinIntoString ("\n").contains ("Later")) << page;
        EXPECT_FALSE (pdfTextLines (written, page).joinIntoString ("\n").contains ("Typed later")) << page;
    }
}

TEST_F (BatchQcReportDialog, AFailedSaveSaysSoAndKeepsTheOldFile)
{
    const auto target = folder.file ("report.pdf");
    ASSERT_TRUE (target.replaceWithText ("the last good report"));
    // Refuses each write, so the report fails before it could take the place of the older file.
    workspace->writeBytes = [] (juce::OutputStream&, const void*, size_t) { return false; };

    BatchQcReport::chooseReport (*workspace);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    browser->setRoot (folder.path());
    browser->setFileName ("report");
    answer (*dialog, "Save");

    // The document is written on the writer thread; the status line tells how it ended.
    ASSERT_TRUE (filesSettled (*workspace));
    EXPECT_EQ (workspace->statusLabel.getText(), "Could not save the PDF.");
    EXPECT_EQ (target.loadFileAsString(), "the last good report");
}

TEST_F (BatchQcReportDialog, AWorkspaceDeletedWhileTheDialogIsOpenIsLeftAlone)
{
    BatchQcReport::chooseReport (*workspace);
    ASSERT_NE (openDialog(), nullptr);
    // Destroys the workspace and its chooser with the dialog still open; nothing that follows may
    // call back into it.
    workspace.reset();
    EXPECT_TRUE (waitUntil ([] { return openFileDialogs().empty(); }));
    // Neither a report nor a batch file may have been written.
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}

TEST_F (BatchQcReportDialog, TheSavePdfButtonExportsThroughTheDialog)
{
    workspace->refresh(); // a listed batch enables the button
    ASSERT_TRUE (workspace->savePdfButton.isEnabled());
    // The click arrives through the message loop; openDialog waits for what it brings up.
    workspace->savePdfButton.triggerClick();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Batch QC report");
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    browser->setRoot (folder.path());
    browser->setFileName ("From the button");
    answer (*dialog, "Save");

    // The document is written on the writer thread; the status line tells how it ended.
    ASSERT_TRUE (filesSettled (*workspace));
    EXPECT_EQ (workspace->statusLabel.getText(), "PDF saved.");
    EXPECT_TRUE (folder.file ("From the button.pdf").existsAsFile());
}

} // namespace
} // namespace BatchQcReportDialogTests
