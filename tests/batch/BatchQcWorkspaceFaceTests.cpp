/*
 * Drives a BatchQcWorkspace without the rest of the plugin's editor and checks what its controls
 * show, which timers and callbacks it uses and when it writes its batch file. Tests fill the
 * workspace through addAnalysedReference or addEntry, choose a track through the selector, then
 * compare labels, lists, visibility flags and the timeline's pointers with the entry behind them.
 * Several tests set entry fields, timers or the AAC preview by hand to reach a state directly,
 * then call refresh or showSelection to bring the controls into line. Files are written and read
 * in the background, so the bytes on disk mean something only after filesSettled, and posted
 * messages and timers arrive only while the message loop runs.
 */
#include "BatchQcTestSupport.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "processor/FileIdentity.h"
#include "processor/PrivateTemporaryFolder.h"
#include "support/TestSignals.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace BatchQcWorkspaceFaceTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Entry = BatchQcWorkspace::Entry;

    // The separator between track name and source in the title, as in "Master.wav · Original". The
    // bytes are UTF-8 and have to go through fromUTF8, because juce::String's plain char
    // constructor expects ASCII.
    juce::String dot() { return juce::String::fromUTF8 (" \xc2\xb7 "); }

    // Members are destroyed in reverse order, and that order matters: the workspace goes first,
    // while the engine it was given a pointer to and the folder holding its batch file still
    // exist. Declaring ws before p would leave it with a dangling engine pointer during its
    // destruction.
    struct BatchQcWorkspaceFaceTest : ::testing::Test
    {
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        TemporaryFolder folder;
        juce::File batchFile = folder.file ("Quillfen-BatchQC-DesignTest.json");
        // Held by pointer so that a test can destroy the workspace early with reset() and then
        // look at what it left on disk.
        std::unique_ptr<BatchQcWorkspace> ws = std::make_unique<BatchQcWorkspace> (&p->filePlaybackEngine, batchFile);

        // Writes a real 48 kHz tone and hands the workspace a ready-made result of the same
        // length, so no analysis has to run. It waits for the files to settle before returning, so
        // a save caused by this track cannot turn up later and disturb a comparison of batch
        // bytes.
        juce::File addTrack (const juce::String& name, double seconds = 1.0)
        {
            const auto file = writeTone (folder, name, seconds, 48000.0);
            ws->addAnalysedReference (file, analysedResult (seconds));
            EXPECT_TRUE (filesSettled (*ws));
            return file;
        }

        // Selector id 1 is the overview, so the entry at index 0 has id 2, index 1 has id 3, and
        // so on. The synchronous notification makes the workspace react before this returns.
        // Picking the id that is already selected sends nothing, so a test that changes an entry
        // afterwards must call showSelection itself.
        void pick (int index) { ws->trackSelector.setSelectedId (index + 2, juce::sendNotificationSync); }

        // Puts the id in front of each text, as in "2 A.wav", so one comparison covers ids,
        // wording and order together.
        juce::StringArray itemsOf (const juce::ComboBox& box) const
        {
            juce::StringArray items;
            for (int i = 0; i < box.getNumItems(); ++i)
                items.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
            return items;
        }

        /** The batch file's bytes once every save asked for has ended. */
        juce::MemoryBlock batchBytes()
        {
            // After ws.reset() there is nothing left to wait for, and the file is read as it
            // stands.
            if (ws != nullptr)
            {
                EXPECT_TRUE (filesSettled (*ws));
            }
            // If the file does not exist the load fails and the block stays empty, so callers see
            // zero bytes rather than an error.
            juce::MemoryBlock bytes;
            batchFile.loadFileAsData (bytes);
            return bytes;
        }
    };

    // Reads the visible text of whichever control type it is given, so that one table can hold
    // buttons, labels, editors and combo boxes.
    juce::String textOf (juce::Component& c)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&c))
            return button->getButtonText();
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            return label->getText();
        if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
            return editor->getText();
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            return box->getText();
        // Other components, such as the timeline or the list, have no text of their own here and
        // match an empty string in the table.
        return {};
    }

    // TooltipClient is a separate base class and not part of Component, hence the cast. A
    // component that is no client gives the same empty string as a client without a tooltip, so
    // the table does not tell the two apart.
    juce::String tooltipOf (juce::Component& c)
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
            return client->getTooltip();
        return {};
    }


    // Delivers timers and posted messages for about the given time. It must be called on the
    // message thread, and it is also how tests show that something does not happen: they let the
    // loop run and find the state unchanged.
    void runLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}

//==============================================================================
TEST_F (BatchQcWorkspaceFaceTest, EveryControlIsBuiltAsItsTableSays)
{
    // One row per child of the body. A null text means the text is not compared in the loop, as
    // for the report editor, whose text is checked on its own afterwards.
    struct Row { juce::Component* control; const char* member; const char* id; const char* text; const char* title;
                 const char* tooltip; bool visible; };
    BatchQcWorkspace& w = *ws;
    const Row rows[] = {
        { &w.aacCheckButton, "aacCheckButton", "batch-aac-check", "AAC Check", "", "", false },
        { &w.aacSourceBar, "aacSourceBar", "batch-aac-listen", "", "Original or decoded AAC", "", false },
        { &w.trackSelector, "trackSelector", "batch-track", "Batch overview", "", "", true },
        { &w.findingSelector, "findingSelector", "batch-findings", "", "", "", false },
        { &w.referenceSelector, "referenceSelector", "batch-reference", "General QC", "", "", true },
        { &w.guidelinesButton, "guidelinesButton", "", "Open guidelines", "", "", true },
        { &w.backButton, "backButton", "batch-overview", "Back to batch", "", "", false },
        { &w.addToSlotButton, "addToSlotButton", "", "Add to A/B", "", "Load this track into an empty A/B/C/D slot.", false },
        { &w.timeline, "timeline", "", "", "", "", false },
        { &w.playButton, "playButton", "batch-play", "Play", "", "", false },
        { &w.timeLabel, "timeLabel", "", "", "", "", false },
        { &w.reportEditor, "reportEditor", "batch-details", nullptr, "", "", true },
        { &w.creditEditor, "creditEditor", "", "Mastered by Dorvanne", "PDF mastering credit", "", true },
        { &w.cancelScanButton, "cancelScanButton", "", "Cancel scan", "", "", true },
        { &w.savePdfButton, "savePdfButton", "", "Save PDF...", "", "", true },
        { &w.chooseFolderButton, "chooseFolderButton", "", "Choose folder...", "", "", true },
        { &w.clearBatchButton, "clearBatchButton", "batch-clear", "Clear Batch", "",
          "Clear the saved batch results. Audio files and exported PDFs stay on disk.", true },
        { &w.statusLabel, "statusLabel", "", "Drop a folder on Quillfen or choose a folder.", "", "", true },
        { &w.creditLabel, "creditLabel", "", "PDF CREDIT", "", "", true },
        { &w.listHeading, "listHeading", "", "TRACKS  /  0", "", "", false },
        { &w.listHint, "listHint", "", "Select a track to see its report.", "", "", false },
        { &w.trackTitle, "trackTitle", "", "", "", "", false },
        { &w.trackSummary, "trackSummary", "", "", "", "", false },
        { &w.findingList, "findingList", "batch-finding-list", "", "Timestamped findings", "", false },
        { &w.verdictBadge, "verdictBadge", "", "", "", "", false },
    };
    for (const auto& row : rows)
    {
        // Adds the member's name to a failure message, since the checks below have the same source
        // line for every row.
        SCOPED_TRACE (row.member);
        EXPECT_EQ (row.control->getParentComponent(), &w.body);
        EXPECT_EQ (row.control->getComponentID(), row.id);
        if (row.text != nullptr)
        {
            EXPECT_EQ (textOf (*row.control), row.text);
        }
        EXPECT_EQ (row.control->getTitle(), row.title);
        EXPECT_EQ (tooltipOf (*row.control), row.tooltip);
        EXPECT_EQ (row.control->isVisible(), row.visible);
        // Compares addresses: the control must resolve to the workspace's own look-and-feel
        // instance, not to an equal-looking one or the JUCE default.
        EXPECT_EQ (&row.control->getLookAndFeel(), &w.lookAndFeel);
    }
    // Ties the table to the code: a control added to the body without a row here, or a row whose
    // control was removed from it, makes the counts differ.
    EXPECT_EQ (w.body.getNumChildComponents(), (int) std::size (rows));
    EXPECT_FALSE (w.guidelinesButton.isEnabled());

    // The overview text is the report editor's, the batch being empty.
    EXPECT_EQ (w.reportEditor.getText(), w.overview (false, false));

    // Font and colour are compared as set on each label, so a change to a shared Theme or Fonts
    // function moves both sides, while the colours are fixed numbers.
    struct Styled { juce::Label* label; const char* member; juce::Font font; juce::Colour colour; };
    const Styled labels[] = {
        { &w.timeLabel, "timeLabel", Theme::numeric (12.0f), juce::Colour (0xffe8e8e5) },
        { &w.statusLabel, "statusLabel", Fonts::get().regular (12.5f), juce::Colour (0xff8a8a86) },
        { &w.creditLabel, "creditLabel", Theme::label (9.5f), juce::Colour (0xff8a8a86) },
        { &w.listHeading, "listHeading", Theme::label (10.0f), juce::Colour (0xffa8a8a4) },
        { &w.listHint, "listHint", Fonts::get().regular (12.0f), juce::Colour (0xff8a8a86) },
        { &w.trackTitle, "trackTitle", Fonts::get().regular (16.0f), juce::Colour (0xffe8e8e5) },
        { &w.trackSummary, "trackSummary", Fonts::get().regular (13.0f), juce::Colour (0xffa8a8a4) },
    };
    for (const auto& styled : labels)
    {
        SCOPED_TRACE (styled.member);
        EXPECT_EQ (styled.label->getFont(), styled.font);
        EXPECT_EQ (styled.label->findColour (juce::Label::textColourId), styled.colour);
    }

    // The report: multi-line, wrapped, read-only, scroll bars, its font and spacing.
    EXPECT_TRUE (w.reportEditor.isMultiLine());
    EXPECT_TRUE (w.reportEditor.isReadOnly());
    EXPECT_TRUE (w.reportEditor.areScrollbarsShown());
    EXPECT_EQ (w.reportEditor.getFont(), Fonts::get().regular (13.5f));
    EXPECT_EQ (w.reportEditor.getLeftIndent(), 14);
    EXPECT_EQ (w.reportEditor.getTopIndent(), 10);
    EXPECT_FLOAT_EQ (w.reportEditor.getLineSpacing(), 1.25f);

    // The credit: one line, its hint, font and indents, at most 100 characters.
    EXPECT_FALSE (w.creditEditor.isMultiLine());
    EXPECT_FALSE (w.creditEditor.isReadOnly());
    EXPECT_EQ (w.creditEditor.getTextToShowWhenEmpty(), "PDF mastering credit");
    EXPECT_EQ (w.creditEditor.getFont(), Fonts::get().regular (12.5f));
    EXPECT_EQ (w.creditEditor.getLeftIndent(), 8);
    EXPECT_EQ (w.creditEditor.getTopIndent(), 4);
    // Selecting everything first means the new text replaces the 20 characters of "Mastered by
    // Dorvanne" instead of joining them. The 150 letters are then cut to exactly 100; without the
    // selection, part of the limit would already be used up.
    w.creditEditor.selectAll();
    w.creditEditor.insertTextAtCaret (juce::String::repeatedString ("x", 150));
    EXPECT_EQ (w.creditEditor.getText(), juce::String::repeatedString ("x", 100));

    // The Original/AAC bar: underlined segments with their tooltips.
    EXPECT_EQ (w.aacSourceBar.items, juce::StringArray ({ "Original", "AAC" }));
    EXPECT_EQ (w.aacSourceBar.itemTooltips,
               juce::StringArray ({ "Listen to the original file.", "Listen to the decoded AAC preview." }));
    EXPECT_TRUE (w.aacSourceBar.underlineStyle);

    // The list: the workspace is its model; rows 27 px in a 1 px outline on the panel.
    EXPECT_EQ (w.findingList.getModel(), &w);
    EXPECT_EQ (w.findingList.getRowHeight(), 27);
    EXPECT_EQ (w.findingList.getOutlineThickness(), 1);
    EXPECT_EQ (w.findingList.findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff101010));
    EXPECT_EQ (w.findingList.findColour (juce::ListBox::outlineColourId), juce::Colour (0xff262626));

    EXPECT_EQ (itemsOf (w.trackSelector), juce::StringArray ({ "1 Batch overview" }));
    // The ids do not follow the display order: "Spotify" is third in the list but has id 6, and
    // "Opus" is last with id 5. Code that handles this box must go by id, never by position.
    EXPECT_EQ (itemsOf (w.referenceSelector),
               juce::StringArray ({ "1 General QC", "2 Apple Digital Masters", "6 Spotify", "7 TIDAL / HiRes FLAC",
                                    "8 YouTube Music / Art Tracks", "9 YouTube Video", "10 Bandcamp",
                                    "3 Apple Lossless (ALAC)", "4 MP3 (MPEG Audio Layer III)", "5 Opus" }));
    EXPECT_EQ (w.referenceSelector.getSelectedId(), 1);
}

// Looks each colour up twice: in the workspace's look-and-feel, and through a child control. The
// second lookup would give another colour if the child had its own override or were cut off from
// its parents' look-and-feel. Colour ids are global numbers, so an editor can be asked for combo
// box or popup colours too.
TEST_F (BatchQcWorkspaceFaceTest, LookAndFeelCarriesTheWorkspaceColours)
{
    struct ColourRow { int id; juce::uint32 argb; };
    // Values are ARGB. The highlight colours are translucent: an alpha of 0x4c is 76 of 255, about
    // 30 percent, and 0x3d is 61 of 255, about 24 percent.
    const ColourRow colours[] = {
        { juce::ComboBox::textColourId, 0xffe8e8e5 },
        { juce::TextEditor::backgroundColourId, 0xff101010 },
        { juce::TextEditor::textColourId, 0xffe8e8e5 },
        { juce::TextEditor::highlightColourId, 0x4c3d7ce0 },
        { juce::TextEditor::highlightedTextColourId, 0xffe8e8e5 },
        { juce::CaretComponent::caretColourId, 0xffe8e8e5 },
        { juce::TextEditor::outlineColourId, 0xff262626 },
        { juce::TextEditor::focusedOutlineColourId, 0xff3d7ce0 },
        { juce::ScrollBar::thumbColourId, 0xff3a3a3a },
        { juce::ScrollBar::trackColourId, 0xff101010 },
        { juce::PopupMenu::backgroundColourId, 0xff101010 },
        { juce::PopupMenu::textColourId, 0xffe8e8e5 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x3d3d7ce0 },
        { juce::PopupMenu::highlightedTextColourId, 0xffe8e8e5 },
    };
    for (const auto& row : colours)
    {
        SCOPED_TRACE (juce::String::toHexString (row.id));
        EXPECT_EQ (ws->lookAndFeel.findColour (row.id), juce::Colour (row.argb));
        // What the controls draw with: the workspace's instance, reached through their parents.
        EXPECT_EQ (ws->reportEditor.findColour (row.id), juce::Colour (row.argb));
    }
}

//==============================================================================
TEST_F (BatchQcWorkspaceFaceTest, EmptyBatchShowsTheOverviewWithNothingToClearOrSave)
{
    // The status text and the enabled buttons follow from two facts, whether a scan is running and
    // whether there is an entry. The four cases cover each combination.
    struct Case { const char* what; bool scanning; bool withEntry; const char* status; bool clearAndSave; };
    // The order counts, because the cases share one workspace: the entry added for the third case
    // is still there for the fourth.
    const Case cases[] = {
        { "empty", false, false, "Drop a folder on Quillfen or choose a folder.", false },
        { "empty, scanning", true, false, "Scanning files...", false },
        { "one entry, scanning", true, true, "Scanning files...", false },
        { "one entry", false, true, "Scan finished", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.withEntry && ws->entries.empty())
            ws->addEntry (folder.file ("Skipped.wav"), "SKIPPED", "File is unavailable.");
        // Starting the scan timer is enough to make the workspace count as scanning. No message
        // loop runs before the timer is stopped again, so its callback never fires here and no
        // scan step changes the state.
        if (c.scanning)
            ws->startTimer (BatchQcWorkspace::scanTimer, BatchQcWorkspace::scanIntervalMs);
        else
            ws->stopTimer (BatchQcWorkspace::scanTimer);
        ws->refresh();

        EXPECT_EQ (ws->statusLabel.getText(), c.status);
        EXPECT_EQ (ws->cancelScanButton.isEnabled(), c.scanning);
        // Clearing and saving both need at least one entry and no scan in progress, so of the four
        // cases only the last enables them.
        EXPECT_EQ (ws->clearBatchButton.isEnabled(), c.clearAndSave);
        EXPECT_EQ (ws->savePdfButton.isEnabled(), c.clearAndSave);

        // The count includes entries that were skipped and never analysed, such as the one added
        // here.
        EXPECT_EQ (ws->listHeading.getText(), "TRACKS  /  " + juce::String ((int) ws->entries.size()));
        EXPECT_EQ (ws->listHint.getText(), "Select a track to see its report.");
        EXPECT_TRUE (ws->verdictBadge.text.isEmpty());
        EXPECT_FALSE (ws->verdictBadge.isVisible());
        EXPECT_TRUE (ws->trackTitle.getText().isEmpty());
        EXPECT_FALSE (ws->trackTitle.isVisible() || ws->trackSummary.isVisible());
        for (auto* overviewButton : { &ws->savePdfButton, &ws->clearBatchButton, &ws->chooseFolderButton,
                                      &ws->cancelScanButton })
            EXPECT_TRUE (overviewButton->isVisible()) << overviewButton->getButtonText();
        EXPECT_FALSE (ws->backButton.isVisible() || ws->addToSlotButton.isVisible() || ws->findingSelector.isVisible());
        EXPECT_FALSE (ws->findingSelector.isEnabled());
        // The overview list appears with the first entry, even during a scan, while an empty batch
        // does without it.
        EXPECT_EQ (ws->body.overviewList, c.withEntry);
        EXPECT_FALSE (ws->body.trackView);
        // The expected text comes from the workspace's own overview(), so this checks which text
        // is shown and not how it is worded.
        EXPECT_EQ (ws->reportEditor.getText(), ws->overview (false, false));
    }
}

TEST_F (BatchQcWorkspaceFaceTest, TrackWithWaveDataShowsItsOriginalFindings)
{
    const auto track = addTrack ("Master.wav", 20.0);
    // A reference into the entries vector, valid only while no further entry is added: growth
    // could move the elements and leave it dangling.
    auto& entry = ws->entries[0];
    entry.verdict = "REVIEW";
    // Replaces whatever findings came with the track, so that the list below has exactly two known
    // rows.
    entry.markers = { { 3.5, "Near full scale" }, { 12.345, "Highest true peak" } };
    pick (0);
    // Leaves a row selected on purpose. The showSelection call that follows must drop it, which
    // the later check for a selected row of -1 confirms.
    ws->findingList.selectRow (1);
    ws->showSelection();

    EXPECT_EQ (ws->trackTitle.getText(), "Master.wav" + dot() + "Original");
    EXPECT_EQ (ws->trackSummary.getText(), BatchQcWorkspace::mainFinding (entry));
    EXPECT_TRUE (ws->trackTitle.isVisible() && ws->trackSummary.isVisible());
    EXPECT_EQ (ws->verdictBadge.text, "REVIEW");
    EXPECT_EQ (ws->verdictBadge.getTitle(), "REVIEW");
    EXPECT_TRUE (ws->verdictBadge.isVisible());
    EXPECT_EQ (ws->reportEditor.getText(), ws->trackText (entry, false));
    EXPECT_EQ (ws->listHeading.getText(), "ORIGINAL FINDINGS  /  2");
    EXPECT_EQ (ws->listHint.getText(), "Select a finding to move the playhead.");

    EXPECT_TRUE (ws->findingSelector.isVisible());
    EXPECT_TRUE (ws->findingSelector.isEnabled());
    // Id 0 is a combo box's "nothing selected", so the box shows its prompt instead of a finding.
    // The findings themselves therefore start at id 1.
    EXPECT_EQ (ws->findingSelector.getSelectedId(), 0);
    EXPECT_EQ (ws->findingSelector.getTextWhenNothingSelected(), "Jump to original finding");
    EXPECT_EQ (itemsOf (ws->findingSelector),
               juce::StringArray ({ "1 3.500 s   Near full scale", "2 12.345 s   Highest true peak" }));

    // Addresses are compared, not contents: the timeline points straight at the entry's wave and
    // markers. Whatever moves or replaces an entry must set these pointers again.
    EXPECT_EQ (ws->timeline.wave, &entry.wave);
    EXPECT_EQ (ws->timeline.markers, &entry.markers);
    EXPECT_EQ (ws->timeline.seconds, 20.0);
    EXPECT_EQ (ws->findingList.getSelectedRow(), -1);
    EXPECT_EQ (ws->getNumRows(), 2);

    // These buttons act on the whole batch and give way to the track view. The cancel button is
    // hidden here only because no scan is running, as the next step shows.
    for (auto* overviewOnly : { &ws->savePdfButton, &ws->clearBatchButton, &ws->chooseFolderButton, &ws->cancelScanButton })
        EXPECT_FALSE (overviewOnly->isVisible()) << overviewOnly->getButtonText();
    EXPECT_TRUE (ws->backButton.isVisible());

    // "Cancel scan" stays reachable from a track while the batch scans.
    ws->startTimer (BatchQcWorkspace::scanTimer, BatchQcWorkspace::scanIntervalMs);
    ws->showSelection();
    EXPECT_TRUE (ws->cancelScanButton.isVisible());
    ws->stopTimer (BatchQcWorkspace::scanTimer);

    // No findings: the selector is shown but has nothing to offer.
    entry.markers.clear();
    // Changing the markers does not update the controls by itself; showSelection has to run again
    // for the heading, hint and selector to follow.
    ws->showSelection();
    EXPECT_EQ (ws->listHeading.getText(), "ORIGINAL FINDINGS  /  0");
    EXPECT_EQ (ws->listHint.getText(), "No timestamped findings.");
    EXPECT_TRUE (ws->findingSelector.isVisible());
    EXPECT_FALSE (ws->findingSelector.isEnabled());
    EXPECT_EQ (ws->findingSelector.getNumItems(), 0);
    juce::ignoreUnused (track);
}

// The button needs three things at once: a selected entry with wave data, a callback that reports
// a slot's state and one that loads it. The first four cases vary the callbacks on a track that
// has everything else; the last two keep both callbacks and take the wave data or the track away.
TEST_F (BatchQcWorkspaceFaceTest, AddToSlotNeedsWaveDataAndBothSlotCallbacks)
{
    addTrack ("Wave.wav");
    ws->addEntry (folder.file ("Skipped.wav"), "SKIPPED", "File is unavailable.");
    // Reports every slot as free, so a lack of room can never be the reason the button is hidden.
    const auto slotState = [] (int, const juce::File&) { return BatchQcWorkspace::ComparisonSlot::free; };
    const auto load = [] (int, const juce::File&) {};

    struct Case { int index; bool query; bool load; bool shown; };
    const Case cases[] = {
        { 0, false, false, false }, { 0, true, false, false }, { 0, false, true, false }, { 0, true, true, true },
        { 1, true, true, false },  // no wave data
        { -1, true, true, false }, // the overview
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " " + juce::String ((int) c.query) + juce::String ((int) c.load));
        // The function type is spelled out because a lambda and nullptr have no common type for
        // the conditional operator. A null here leaves the callback empty, which is what the
        // workspace must notice.
        ws->getComparisonSlot = c.query ? std::function<BatchQcWorkspace::ComparisonSlot (int, const juce::File&)> (slotState) : nullptr;
        ws->loadIntoSlot = c.load ? std::function<void (int, const juce::File&)> (load) : nullptr;
        // Changes the selection silently and refreshes explicitly. The first four cases all use
        // index 0, so a notification would not be sent for the repeats although the callbacks have
        // changed. Index -1 becomes id 1, the overview.
        ws->trackSelector.setSelectedId (c.index + 2, juce::dontSendNotification);
        ws->showSelection();
        EXPECT_EQ (ws->addToSlotButton.isVisible(), c.shown);
    }
}

TEST_F (BatchQcWorkspaceFaceTest, TrackWithoutWaveDataShowsItsBadgeAndReportOnly)
{
    // addEntry stores a verdict and a message but no wave, as for a file that could not be
    // analysed.
    ws->addEntry (folder.file ("Gone.wav"), "SCAN ERROR", "Source changed or became unavailable during analysis.");
    pick (0);

    // Without wave data there is no original or decoded version to tell apart, so the title is the
    // bare file name with no suffix.
    EXPECT_EQ (ws->trackTitle.getText(), "Gone.wav");
    EXPECT_EQ (ws->trackSummary.getText(), BatchQcWorkspace::mainFinding (ws->entries[0]));
    EXPECT_EQ (ws->verdictBadge.text, "SCAN ERROR");
    EXPECT_TRUE (ws->verdictBadge.isVisible());
    EXPECT_EQ (ws->reportEditor.getText(), ws->trackText (ws->entries[0], false));
    EXPECT_EQ (ws->listHeading.getText(), "ORIGINAL FINDINGS  /  0");
    EXPECT_EQ (ws->listHint.getText(), "No timestamped findings.");
    EXPECT_FALSE (ws->timeline.isVisible() || ws->playButton.isVisible() || ws->timeLabel.isVisible()
                  || ws->findingSelector.isVisible() || ws->addToSlotButton.isVisible());
    // Neither layout applies: the entry has no waveform to show, and the overview list belongs to
    // the overview alone.
    EXPECT_FALSE (ws->body.trackView || ws->body.overviewList);
    EXPECT_EQ (ws->timeline.wave, nullptr);
    EXPECT_EQ (ws->timeline.seconds, 0.0);
}

TEST_F (BatchQcWorkspaceFaceTest, DecodedAacPreviewIsShownWithItsOwnFindings)
{
    const auto track = addTrack ("Master.wav", 1.0);
    ws->entries[0].verdict = "PASS";

    // The preview state as a finished round trip leaves it: a private folder holding the
    // decoded file, analysed by a session that owns the folder.
    const auto previewFolder = PrivateTemporaryFolder::create ("Quillfen-AAC-preview");
    const auto decoded = previewFolder.getChildFile ("AAC preview.wav");
    ASSERT_TRUE (writeAudioFile (decoded, makeSine (44100.0, 2, 997.0, -3.0, 0.8), 44100.0, 16));
    auto session = FileSession::createOwningFolder (previewFolder);
    // The analysis runs in the background, so the next line waits for its result before anything
    // refers to it.
    session->analysis.analyse (decoded, FileAnalysis::Mode::full);
    ASSERT_TRUE (waitUntil ([&] { return session->trustedResult() != nullptr; }));
    // Kept as a reference rather than a copy because the timeline's wave pointer is later compared
    // with the address of this very result.
    const auto& decodedResult = *session->trustedResult();
    // The expected summary is built from the peak level and time, which mean something only if the
    // peak was measured.
    ASSERT_TRUE (decodedResult.delivery.truePeakValid);

    ws->aacPreview = std::make_unique<BatchQcAacPreview> (track, 48000.0, 1.0);
    ws->aacPreview->decodedFile = decoded;
    ws->aacPreview->tempFolder = previewFolder;
    ws->aacPreview->session = session;
    // The second marker is made up, so that the list has two rows whatever the decoded file
    // contains.
    ws->aacMarkers = { { decodedResult.delivery.truePeakSeconds, "Decoded AAC true peak" }, { 0.7, "Decoded AAC over" } };
    ws->aacReady = true;
    pick (0);
    EXPECT_FALSE (ws->aacSelected); // picking a track shows its original
    EXPECT_EQ (ws->trackTitle.getText(), "Master.wav" + dot() + "Original");

    // Switches the source by setting the flag directly, without the bar's own click handling, then
    // refreshes the view.
    ws->aacSelected = true;
    ws->showSelection();
    EXPECT_EQ (ws->trackTitle.getText(), "Master.wav" + dot() + "Decoded AAC");
    // The level has two decimals and the time three. The text holds UTF-8 bytes for the middle
    // dot, so it is turned into a juce::String with fromUTF8 before the comparison.
    char expectedSummary[160];
    std::snprintf (expectedSummary, sizeof (expectedSummary), "Decoded AAC true peak \xc2\xb7 %.2f dBTP at %.3f s  |  Original status: PASS",
                   (double) decodedResult.delivery.truePeakDbtp, decodedResult.delivery.truePeakSeconds);
    EXPECT_EQ (ws->trackSummary.getText(), juce::String::fromUTF8 (expectedSummary));
    EXPECT_EQ (ws->listHeading.getText(), "DECODED AAC FINDINGS  /  2");
    EXPECT_EQ (ws->findingSelector.getTextWhenNothingSelected(), "Jump to decoded AAC finding");
    EXPECT_EQ (ws->findingSelector.getNumItems(), 2);
    // Index 1 is the second item, counted from zero. Its text shows that 0.7 is padded to three
    // decimals.
    EXPECT_EQ (ws->findingSelector.getItemText (1), "0.700 s   Decoded AAC over");
    EXPECT_EQ (ws->timeline.wave, &decodedResult.wave);
    EXPECT_EQ (ws->timeline.markers, &ws->aacMarkers);
    EXPECT_DOUBLE_EQ (ws->timeline.seconds, decodedResult.seconds);
    EXPECT_EQ (ws->getNumRows(), 2);
    // The badge keeps the verdict of the original file even while the decoded version is shown.
    EXPECT_EQ (ws->verdictBadge.text, "PASS");

    // The preview's source must be the shown track.
    ws->aacPreview->source = folder.file ("master.wav");
    // The source now differs from the shown track in the case of one letter only, and that is
    // enough to fall back to the original although the AAC view was selected. On platforms where
    // juce::File compares paths without regard to case, a plain == would take the two for the same
    // file.
    ws->showSelection();
    EXPECT_EQ (ws->trackTitle.getText(), "Master.wav" + dot() + "Original");
    EXPECT_EQ (ws->listHeading.getText(), "ORIGINAL FINDINGS  /  0");
    ws->clearAacPreview();
}

//==============================================================================
TEST_F (BatchQcWorkspaceFaceTest, AnalysedReferenceIsSavedOnlyOutsideAScan)
{
    // Two names that differ only in the case of the first letter, used below to show that the
    // workspace keeps them as separate tracks.
    const auto take = writeTone (folder, "Take.wav", 1.0, 48000.0);
    const auto lowerTake = writeTone (folder, "take.wav", 0.5, 48000.0);

    // An unknown file is appended, judged, refreshed and saved.
    ws->addAnalysedReference (take, analysedResult (1.0));
    ASSERT_EQ (ws->entries.size(), 1u);
    EXPECT_EQ (ws->statusLabel.getText(), "Scan finished");
    EXPECT_TRUE (ws->clearBatchButton.isEnabled());
    EXPECT_EQ (ws->listHeading.getText(), "TRACKS  /  1");
    // Serves as the reference for the one-track batch. Later steps compare whole files with such
    // snapshots to tell whether a save took place.
    const auto saved = batchBytes();
    ASSERT_GT (saved.getSize(), 0u);
    EXPECT_TRUE (saved.toString().contains ("Take.wav"));

    // The same path in other letters names another track.
    ws->addAnalysedReference (lowerTake, analysedResult (0.5));
    ASSERT_EQ (ws->entries.size(), 2u);
    // The first entry keeps its length of 1.0; had the names been matched without regard to case,
    // the 0.5 second result would have overwritten it.
    EXPECT_EQ (ws->entries[0].seconds, 1.0);
    EXPECT_EQ (ws->entries[1].path, lowerTake);
    const auto savedTwo = batchBytes();
    EXPECT_NE (savedTwo, saved);

    // A scanning entry is left alone and nothing is saved.
    ws->entries[0].verdict = "SCANNING";
    touch (take);
    // This result claims 4 seconds while the entry is marked as scanning. The length staying at
    // 1.0 shows that it was dropped.
    ws->addAnalysedReference (take, analysedResult (4.0));
    EXPECT_EQ (ws->entries[0].seconds, 1.0);
    EXPECT_EQ (batchBytes(), savedTwo);

    // During a scan a new file is appended and judged, but the file waits for the scan's save.
    ws->startTimer (BatchQcWorkspace::scanTimer, BatchQcWorkspace::scanIntervalMs);
    const auto late = writeTone (folder, "Late.wav", 0.3, 48000.0);
    ws->addAnalysedReference (late, analysedResult (0.3));
    // Stopping the timer by hand does not ask for a save, so the third track is in memory while
    // the file still holds the two-track batch.
    ws->stopTimer (BatchQcWorkspace::scanTimer);
    ASSERT_EQ (ws->entries.size(), 3u);
    EXPECT_EQ (ws->entries[2].path, late);
    EXPECT_FALSE (ws->entries[2].verdict.isEmpty());
    EXPECT_EQ (batchBytes(), savedTwo);
    // Selector items follow the order of the entries, so the entry at index 2 has id 4.
    EXPECT_EQ (itemsOf (ws->trackSelector),
               juce::StringArray ({ "1 Batch overview", "2 Take.wav", "3 take.wav", "4 Late.wav" }));

    // A refreshed entry keeps its place and its selector item, and the batch is saved again.
    ws->entries[0].verdict = "CANCELLED";
    // A cancelled entry, unlike one being scanned, accepts a new result: its length goes from 1.0
    // to 2.0 in place and no fifth selector item appears.
    ws->addAnalysedReference (take, analysedResult (2.0));
    EXPECT_EQ (ws->entries[0].seconds, 2.0);
    EXPECT_EQ (ws->entries[0].path, take);
    EXPECT_EQ (ws->trackSelector.getNumItems(), 4);
    EXPECT_EQ (ws->trackSelector.getItemText (1), "Take.wav");
    EXPECT_NE (batchBytes(), savedTwo);
}

// The controls of a shown track depend on data inside its entry, so a result that replaces this
// data must also refresh the view, without the user picking the track again.
TEST_F (BatchQcWorkspaceFaceTest, ShownTrackIsRebuiltWhenItsReferenceArrives)
{
    const auto take = addTrack ("Take.wav", 1.0);
    pick (0);
    // Emptied so that any finding counted later must have come from the new result.
    ws->entries[0].markers.clear();
    touch (take);
    auto result = analysedResult (3.0);
    result.delivery.truePeakValid = true;
    result.delivery.complete = true;
    result.delivery.truePeakDbtp = -0.4f;
    result.delivery.truePeakSeconds = 2.25;
    ws->addAnalysedReference (take, result);

    EXPECT_EQ (ws->trackSelector.getSelectedId(), 2);
    EXPECT_EQ (ws->timeline.seconds, 3.0);
    EXPECT_EQ (ws->timeline.markers, &ws->entries[0].markers);
    // The expected count is read from the entry, so the test does not depend on how many findings
    // the result produces, only on the heading agreeing with them.
    EXPECT_EQ (ws->listHeading.getText(), "ORIGINAL FINDINGS  /  " + juce::String ((int) ws->entries[0].markers.size()));
    EXPECT_EQ (ws->verdictBadge.text, ws->entries[0].verdict);
    EXPECT_EQ (ws->reportEditor.getText(), ws->trackText (ws->entries[0], false));
}

//==============================================================================
TEST_F (BatchQcWorkspaceFaceTest, OnlyTimerTwoRunsTheTransportAndOnlyWhileVisible)
{
    addTrack ("A.wav", 5.0);
    CallbackRecorder recorder (*ws);
    pick (0);
    recorder.auditionSource = true;
    // Sets the engine's position directly, so the transport can be tested without playing any
    // audio.
    p->filePlaybackEngine.positionSeconds.store (1.25);

    // Picking a track does not start the transport timer while the workspace is hidden.
    EXPECT_FALSE (ws->isTimerRunning (BatchQcWorkspace::transportTimer));
    // Calls the callback with the other timers' ids and with one that belongs to no timer. The
    // playhead must stay at zero, because all ids arrive in the same function.
    for (const int otherId : { (int) BatchQcWorkspace::scanTimer, (int) BatchQcWorkspace::aacTimer, 7 })
    {
        ws->timerCallback (otherId);
        EXPECT_EQ (ws->playheadSeconds, 0.0) << otherId;
    }
    ws->timerCallback (BatchQcWorkspace::transportTimer);
    EXPECT_EQ (ws->playheadSeconds, 1.25);
    EXPECT_EQ (ws->timeLabel.getText(), "1.250 s");

    // Running: the transport follows the engine every 50 ms while the workspace is visible.
    ws->setVisible (true);
    EXPECT_EQ (ws->getTimerInterval (BatchQcWorkspace::transportTimer), 50);
    // 2.5 can be stored exactly as a double, so the equality test in the wait is reliable. The
    // wait needs only one tick but allows five seconds for a slow machine.
    p->filePlaybackEngine.positionSeconds.store (2.5);
    EXPECT_TRUE (waitUntil ([&] { return ws->playheadSeconds == 2.5; }, std::chrono::seconds (5)));

    ws->setVisible (false);
    EXPECT_FALSE (ws->isTimerRunning (BatchQcWorkspace::transportTimer));
    p->filePlaybackEngine.positionSeconds.store (3.75);
    // At 50 ms per tick, 200 ms would leave room for several callbacks, so a timer still running
    // would have moved the playhead to 3.75.
    runLoop (200);
    EXPECT_EQ (ws->playheadSeconds, 2.5);
    EXPECT_EQ (ws->timeLabel.getText(), "2.500 s");
}

TEST_F (BatchQcWorkspaceFaceTest, DestructionStopsEverythingAndLeavesTheBatchFileAlone)
{
    addTrack ("A.wav");
    addTrack ("B.wav");
    pick (1);

    ws->setVisible (true);
    ws->startTimer (BatchQcWorkspace::scanTimer, BatchQcWorkspace::scanIntervalMs);
    ws->startTimer (BatchQcWorkspace::aacTimer, BatchQcWorkspace::aacIntervalMs);
    CallbackRecorder recorder (*ws);
    // A credit set without the keyboard focus is saved at once, before the workspace goes.
    ws->stopTimer (BatchQcWorkspace::scanTimer);
    // Passing true makes the editor post a change message, which is delivered only by the message
    // loop. The save therefore comes after this call returns, and the next line waits for it.
    ws->creditEditor.setText ("Mastered by Ilse", true);
    ASSERT_TRUE (waitUntil ([&] { return batchBytes().toString().contains ("Mastered by Ilse"); }, std::chrono::seconds (5)));
    const auto withCredit = batchBytes();
    // The time is kept as well as the bytes, because a rewrite with the same content would not
    // show in the bytes alone.
    const auto withCreditTime = FileIdentity::read (batchFile).modifiedMs;
    // Puts the workspace back into a scan, so that it is destroyed with its timers still active.
    ws->startTimer (BatchQcWorkspace::scanTimer, BatchQcWorkspace::scanIntervalMs);
    recorder.calls.clear();

    // Shared with the callback because the vector has to outlive the workspace, which owns the
    // callback and destroys it.
    auto calls = std::make_shared<std::vector<std::string>> ();
    juce::Component::SafePointer<BatchQcWorkspace> watched (ws.get());
    // Replaces the recorder's own stopAudition. Calls to this one land in the new list, so the
    // recorder's list must stay empty and shows that no other recorded callback is used on the way
    // out.
    ws->stopAudition = [calls] (const juce::File& f) { calls->push_back (CallbackRecorder::named ("stopAudition", f)); };
    ws.reset();
    // Gives any timer or posted message left behind a chance to fire before the results are read.
    runLoop (300);

    EXPECT_EQ (watched.getComponent(), nullptr);
    // Exactly one call, with an empty file rather than that of the track which was selected.
    EXPECT_EQ (*calls, std::vector<std::string> { CallbackRecorder::named ("stopAudition", {}) });
    EXPECT_TRUE (recorder.calls.empty());
    EXPECT_EQ (batchBytes(), withCredit);
    EXPECT_EQ (FileIdentity::read (batchFile).modifiedMs, withCreditTime);
}

TEST_F (BatchQcWorkspaceFaceTest, ConstructionRestoresTheStoredBatchOnceItIsRead)
{
    addTrack ("A.wav", 2.0);
    ws->entries[0].markers = { { 0.5, "Near full scale" } };
    ws->creditEditor.setText ("Mastered by Ilse", true);
    ASSERT_TRUE (waitUntil ([&] { return batchBytes().toString().contains ("Mastered by Ilse"); }, std::chrono::seconds (5)));
    // The first workspace is gone before the second opens the same batch file, so only one of them
    // uses it at a time.
    ws.reset();

    auto restored = std::make_unique<BatchQcWorkspace> (&p->filePlaybackEngine, batchFile);
    // The stored batch is read in the background after construction. Checking before the files
    // settle could find an empty workspace.
    ASSERT_TRUE (filesSettled (*restored));
    ASSERT_EQ (restored->entries.size(), 1u);
    EXPECT_EQ (restored->creditEditor.getText(), "Mastered by Ilse");
    EXPECT_EQ (itemsOf (restored->trackSelector), juce::StringArray ({ "1 Batch overview", "2 A.wav" }));
    EXPECT_EQ (restored->listHeading.getText(), "TRACKS  /  1");
    EXPECT_EQ (restored->statusLabel.getText(), "Scan finished");
    EXPECT_TRUE (restored->body.overviewList);
    EXPECT_EQ (restored->reportEditor.getText(), restored->overview (false, false));
    // A restored batch is shown as finished; reading it back does not start a scan.
    EXPECT_FALSE (restored->isScanning());
}

//==============================================================================
TEST_F (BatchQcWorkspaceFaceTest, CreditTypedWithTheFocusIsSavedWhenTheEditingEnds)
{
    // Keyboard focus needs a real window on a display, so the test is skipped where there is none.
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display";

    addTrack ("A.wav");
    const auto before = batchBytes();
    ws->setBounds (0, 0, 900, 600);
    ws->creditEditor.setBounds (500, 20, 240, 26);
    ws->trackSelector.setBounds (10, 20, 300, 26);
    ShownWindow window (*ws, ws->creditEditor);
    ASSERT_TRUE (window.isShown()) << window.failure();
    // An assertion rather than an expectation: without the focus the editor would save at once,
    // and nothing below would test the delayed save.
    ASSERT_TRUE (ws->creditEditor.hasKeyboardFocus (true));

    // Typing in two parts, with the loop running after each, delivers the editor's change
    // messages. A save made on every change would therefore show in the bytes below.
    for (const char* typed : { " and", " Ilse" })
    {
        ws->creditEditor.moveCaretToEnd();
        ws->creditEditor.insertTextAtCaret (typed);
        runLoop (100);
    }
    EXPECT_EQ (ws->creditEditor.getText(), "Mastered by Dorvanne and Ilse");
    EXPECT_EQ (batchBytes(), before); // nothing written while typing

    ws->creditEditor.onReturnKey();
    // Read without running the loop again for the key's effect: return must ask for the save
    // within its own handler, and batchBytes waits for it to end.
    const auto afterReturn = batchBytes();
    EXPECT_TRUE (afterReturn.toString().contains ("Mastered by Dorvanne and Ilse"));

    // Leaving the editor with nothing new typed writes nothing more.
    ASSERT_TRUE (batchFile.deleteFile());
    // With the file deleted, any write would create it again, so its absence after the focus has
    // moved proves that nothing was saved.
    ws->trackSelector.grabKeyboardFocus();
    runLoop (100);
    EXPECT_TRUE (filesSettled (*ws));
    EXPECT_FALSE (batchFile.exists());

    // A further edit is written when the focus leaves.
    ws->creditEditor.grabKeyboardFocus();
    ws->creditEditor.moveCaretToEnd();
    ws->creditEditor.insertTextAtCaret ("!");
    runLoop (100);
    EXPECT_TRUE (filesSettled (*ws));
    // The new character is in the editor but not on disk, since the focus has not left yet.
    EXPECT_FALSE (batchFile.exists());
    ws->trackSelector.grabKeyboardFocus();
    runLoop (100);
    EXPECT_TRUE (batchBytes().toString().contains ("Mastered by Dorvanne and Ilse!"));
}

TEST_F (BatchQcWorkspaceFaceTest, CreditStillBeingTypedIsSavedWhenTheWorkspaceGoes)
{
    if (! displayAvailable())
        GTEST_SKIP() << "needs a display";

    addTrack ("A.wav");
    const auto before = batchBytes();
    // The window shows this holder instead of the workspace, so the workspace can be destroyed
    // while the window stays open. The holder is declared before the window and so outlives it.
    juce::Component holder;
    holder.setBounds (0, 0, 900, 600);
    ws->setBounds (0, 0, 900, 600);
    ws->creditEditor.setBounds (500, 20, 240, 26);
    holder.addAndMakeVisible (*ws);
    ShownWindow window (holder, ws->creditEditor);
    ASSERT_TRUE (window.isShown()) << window.failure();

    ws->creditEditor.moveCaretToEnd();
    ws->creditEditor.insertTextAtCaret (" and Ilse");
    runLoop (100);
    // If the text were already saved at this point, the final check would prove nothing about the
    // destructor.
    ASSERT_EQ (batchBytes(), before);

    ws.reset(); // still holding the focus
    runLoop (100);
    // With the workspace gone, batchBytes cannot wait for a save. The text must have reached the
    // disk by the time the loop above has run.
    EXPECT_TRUE (batchBytes().toString().contains ("Mastered by Dorvanne and Ilse"));
}

//==============================================================================
TEST_F (BatchQcWorkspaceFaceTest, PaintsItsBackgroundHeadless)
{
    addTrack ("A.wav", 3.0);
    // The image starts out magenta, a colour the workspace does not draw with, so a single magenta
    // pixel left over means a spot that was not painted.
    ImageProbe overviewShot (paintOver (*ws, 1360, 900, juce::Colours::magenta), currentTestName() + "-overview");
    EXPECT_TRUE (overviewShot.pixelIs (2, 2, juce::Colour (0xff0a0a0a)));
    // The last pixel of a 1360 by 900 image, since coordinates start at zero.
    EXPECT_TRUE (overviewShot.pixelIs (1359, 899, juce::Colour (0xff0a0a0a)));
    EXPECT_EQ (overviewShot.countOf (juce::Colours::magenta), 0);
    overviewShot.save();

    pick (0);
    ImageProbe trackShot (paintOver (*ws, 1360, 900, juce::Colours::magenta), currentTestName() + "-track");
    // The margin, and the gap between the report and the findings column.
    EXPECT_TRUE (trackShot.pixelIs (5, 450, juce::Colour (0xff0a0a0a)));
    EXPECT_TRUE (trackShot.pixelIs (945, 450, juce::Colour (0xff0a0a0a)));
    EXPECT_EQ (trackShot.countOf (juce::Colours::magenta), 0);
    trackShot.save();
}

TEST_F (BatchQcWorkspaceFaceTest, ControlsDrawInTheirOwnInksOnTheWorkspaceLook)
{
    addTrack ("Master.wav", 3.0);
    ws->entries[0].verdict = "REVIEW";
    pick (0);
    ws->refresh();

    // Each control is drawn alone at the given size, and its ink is the text colour expected on
    // it.
    struct Drawn { juce::Component* control; const char* member; int width; int height; juce::Colour ink; };
    const Drawn drawn[] = {
        { &ws->trackTitle, "trackTitle", 420, 26, juce::Colour (0xffe8e8e5) },
        { &ws->trackSummary, "trackSummary", 420, 22, juce::Colour (0xffa8a8a4) },
        { &ws->statusLabel, "statusLabel", 420, 22, juce::Colour (0xff8a8a86) },
        { &ws->creditLabel, "creditLabel", 82, 28, juce::Colour (0xff8a8a86) },
        { &ws->listHeading, "listHeading", 300, 20, juce::Colour (0xffa8a8a4) },
        { &ws->creditEditor, "creditEditor", 239, 28, juce::Colour (0xffe8e8e5) },
        { &ws->reportEditor, "reportEditor", 700, 300, juce::Colour (0xffe8e8e5) },
    };
    for (const auto& d : drawn)
    {
        SCOPED_TRACE (d.member);
        // Kept because paintOver draws the control at another size; the bounds are put back at the
        // end of each round, so the workspace's layout is as before for the next control.
        const auto previous = d.control->getBounds();
        ImageProbe shot (paintOver (*d.control, d.width, d.height, KestovarGUIPalette::background),
                         currentTestName() + "-" + d.member);
        // The text is drawn in its ink: thin strokes of small text never cover a pixel whole,
        // so the brightest pixel of the text lies a little under the ink, never above it.
        const juce::Rectangle<int> insideOutline { 2, 2, d.width - 4, d.height - 4 };
        // The inks are nearly grey, so the red channel stands for brightness. For 0xffe8e8e5 red
        // is 232, which allows 192 to 235; for 0xff8a8a86 it is 138, which allows 98 to 141. The
        // ranges keep the brightest and dimmest inks apart.
        EXPECT_GE (brightestRed (shot.image, insideOutline), d.ink.getRed() - 40);
        EXPECT_LE (brightestRed (shot.image, insideOutline), d.ink.getRed() + 3);
        // Only the editors have an outline and a field of their own. The outline is sampled in the
        // bottom row, and the field 30 pixels from the right edge at half height, away from the
        // start of the text.
        if (dynamic_cast<juce::TextEditor*> (d.control) != nullptr)
        {
            EXPECT_TRUE (shot.pixelIs (d.width / 2, d.height - 1, juce::Colour (0xff262626))); // the outline
            EXPECT_TRUE (shot.pixelIs (d.width - 30, d.height / 2, juce::Colour (0xff101010), 1)); // the field
        }
        shot.save();
        d.control->setBounds (previous);
    }
}

} // namespace
} // namespace BatchQcWorkspaceFaceTests
