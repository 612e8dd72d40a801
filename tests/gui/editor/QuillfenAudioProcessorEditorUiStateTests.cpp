// The window's state written for outside tools: only when a path is named, at most every
// 100 ms, always one whole JSON object, with the bounds and texts the window shows. The
// bounds cover every visible named control, found by walking the window.
#include "EditorTestSupport.h"

#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorHarness.h"

#include "batch/BatchQcWorkspace.h"
#include "gui/views/SpectralView.h"
#include "gui/views/WaveView.h"

#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace QuillfenAudioProcessorEditorUiStateTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // A parse error is recorded as a test failure but does not end the test, and the parsed value
    // is returned either way. Reading the state file through this helper is therefore also the
    // check that the file holds whole, valid JSON at that moment.
    juce::var readState (const juce::File& file)
    {
        juce::var parsed;
        const auto result = juce::JSON::parse (file.loadFileAsString(), parsed);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return parsed;
    }

    // The array's order is x, y, width, height. The value has to be an array of at least four
    // elements, since JUCE indexes it without a fallback for a void value. The loops over control
    // tables therefore assert that a key is present before they pass its value here.
    juce::Rectangle<int> boundsIn (const juce::var& array)
    {
        return { (int) array[0], (int) array[1], (int) array[2], (int) array[3] };
    }
}

TEST (QuillfenAudioProcessorEditorUiState, NothingIsWrittenWithoutAPath)
{
    EditorFixture f;
    EXPECT_EQ (f.editor->uiStateFile, juce::File());
    f.editor->timerCallback();
    // The tick is still counted, so an unset path leaves the rest of the callback running.
    EXPECT_EQ (f.editor->ticks, 1);
}

TEST (QuillfenAudioProcessorEditorUiState, TheIntervalComesFromTheEnvironmentWithinItsBounds)
{
    // A whole number from 10 to 60000 is accepted, with spaces around it allowed. Anything else
    // falls back to 100 and is not clamped to the nearer limit: "9" gives 100, not 10, and "60001"
    // gives 100, not 60000. "1e3" is not read as 1000, and the twenty-digit number, too large for
    // 64 bits, must not wrap round into the accepted range.
    const std::vector<std::pair<const char*, double>> cases {
        { "", 100.0 }, { "1000", 1000.0 }, { " 250 ", 250.0 }, { "10", 10.0 }, { "60000", 60000.0 },
        { "9", 100.0 }, { "60001", 100.0 }, { "0", 100.0 }, { "-20", 100.0 }, { "1e3", 100.0 },
        { "2.5", 100.0 }, { "abc", 100.0 }, { "99999999999999999999", 100.0 },
    };
    for (const auto& [text, ms] : cases)
        EXPECT_EQ (QuillfenAudioProcessorEditor::uiStateIntervalFrom (text), ms) << "\"" << text << "\"";

    ::setenv ("QUILLFEN_UI_STATE_INTERVAL_MS", "1000", 1);
    {
        // The fixture has to be built while the variable is set, because the new editor is
        // expected to hold the interval already. The inner scope destroys it before the variable
        // is removed again.
        EditorFixture f;
        EXPECT_EQ (f.editor->uiStateIntervalMs, 1000.0);
    }
    ::unsetenv ("QUILLFEN_UI_STATE_INTERVAL_MS");
    // The environment belongs to the whole process, so the variable is removed before this second
    // editor is built. It shows the default, and tests that run later in the same process do not
    // inherit the 1000 ms.
    EditorFixture f;
    EXPECT_EQ (f.editor->uiStateIntervalMs, 100.0);
}

TEST (QuillfenAudioProcessorEditorUiState, WritesBoundsAndShownStateAsOneParsableObjectDuringResizes)
{
    EditorFixture f;
    auto& e = *f.editor;
    // An unused name is picked in the temporary folder, so files left by another run cannot be
    // mistaken for this test's output.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ui-state", "");
    ASSERT_TRUE (folder.createDirectory());
    e.uiStateFile = folder.getChildFile ("state.json");
    // From here on the test ticks by hand. The exact tick counts checked below depend on no timer
    // callback coming in between.
    e.stopTimer();

    // The click handler is called directly, without a mouse event. It opens the about card, whose
    // bounds, visibility and first line are checked below.
    e.logoButton.onClick();
    e.timerCallback();
    ASSERT_TRUE (e.uiStateFile.existsAsFile());
    const auto state = readState (e.uiStateFile);
    EXPECT_EQ (boundsIn (state["editor"]).getWidth(), 1360);
    EXPECT_EQ (boundsIn (state["bounds"]["statusBar.bandChip"]), e.statusBar.bandChip.getScreenBounds());
    EXPECT_EQ (boundsIn (state["bounds"]["aboutCard.closeButton"]).getWidth(), 80);
    // A segment of a selector has no component of its own. It is listed under the selector's key
    // followed by the segment's index, here 1 for the second segment.
    EXPECT_FALSE (state["bounds"]["analysisSurface.slotSelector.1"].isVoid());
    EXPECT_TRUE (state["bounds"]["updateBadge"].isVoid());   // hidden
    EXPECT_TRUE ((bool) state["state"]["aboutCard"]["visible"]);
    EXPECT_EQ (state["state"]["aboutCard"]["lines"][0].toString(), "QUILLFEN.");
    EXPECT_EQ (state["state"]["source"].toString(), "live");
    EXPECT_EQ (state["state"]["batchWorkspace"].toString(), "absent");
    // The first write already reports 1, so the callback counts the tick before it puts the state
    // together.
    EXPECT_EQ ((int) state["state"]["ticks"], 1);
    EXPECT_EQ ((int) state["state"]["sessionChangeCount"], 0);
    EXPECT_TRUE ((bool) state["state"]["tooltips"]);

    // At most every 100 ms: a tick right after writes nothing new.
    e.timerCallback();
    // The editor has now ticked twice while the file still says 1, which shows that the second
    // call left the earlier content in place.
    EXPECT_EQ ((int) readState (e.uiStateFile)["state"]["ticks"], 1);

    // The counts and switches follow the window once the next write is due.
    e.audioProcessor.sessionChangeCount = 3;
    e.tooltipWindow.tipsEnabled = false;
    // When the next write is due depends on the clock, so the test polls, and each poll ticks by
    // hand because the timer is stopped. Both values are taken from the same read, so they have to
    // arrive together in one written object.
    EXPECT_TRUE (waitUntil ([&]
    {
        e.timerCallback();
        const auto later = readState (e.uiStateFile)["state"];
        return (int) later["sessionChangeCount"] == 3 && ! (bool) later["tooltips"];
    }, std::chrono::seconds (10)));

    // Five sizes are tried, 260 pixels apart in width and 130 in height: 1360 by 900, 1620 by
    // 1030, 1880 by 1160, 2140 by 1290 and 2400 by 1420. The first width is the one the editor
    // opened with.
    for (int width = 1360; width <= 2400; width += 260)
    {
        e.setSize (width, 900 + (width - 1360) / 2);
        // Each size is held until the file reports its width, so no step is skipped by the write
        // interval. Every poll parses the file through readState, so a half-written object met on
        // the way would be recorded as a failure even if the width arrives later.
        EXPECT_TRUE (waitUntil ([&] { e.timerCallback(); return boundsIn (readState (e.uiStateFile)["editor"]).getWidth() == width; },
                                std::chrono::seconds (10)));
    }
    folder.deleteRecursively();
}

TEST (QuillfenAudioProcessorEditorUiState, SlotsPlaybackAndBatchFollowTheProcessor)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.stopTimer();
    // The processor gets a rate and block size without being prepared for playback. The rate
    // matches the 48000 Hz tone written further down.
    f.processor->setRateAndBufferSizeDetails (48000.0, 512);
    TemporaryFolder folder;
    const auto stateFile = folder.file ("state.json");
    e.uiStateFile = stateFile;

    e.timerCallback();
    auto state = readState (stateFile)["state"];
    // This is an assertion and not an expectation because the loop below indexes all four
    // elements.
    ASSERT_EQ (state["slots"].size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (state["slots"][i]["phase"].toString(), "idle") << i;
        EXPECT_EQ (state["slots"][i]["file"].toString(), "") << i;
        // The selector has one item ahead of the slots, so slot i is item i + 1. Slot B, index 1,
        // is therefore item 2, the index used for its tooltip further down.
        EXPECT_EQ (state["slots"][i]["caption"].toString(), e.analysisSurface.slotSelector.items[i + 1]) << i;
    }
    EXPECT_FALSE ((bool) state["playing"]);
    EXPECT_EQ ((int) state["batchEntries"], 0);

    // Slot B analysed and the engine playing: both show at the next due write.
    const auto tone = writeTone (folder, "tone.wav", 0.5, 48000.0);
    // The analysis has to succeed before the flag below is set. A state that shows the engine
    // playing is then written after the slot became ready, and the slot checks can rely on that
    // same read.
    ASSERT_TRUE (analyseInSlot (*f.processor, 1, tone));
    // The flag is set directly, so no audio has to run for the state to report playback.
    f.processor->filePlaybackEngine.playing.store (true);
    // The outer variable is assigned inside the poll, so after the wait it holds the last state
    // read, the one in which playback showed. The slot checks below use it without reading the
    // file again.
    EXPECT_TRUE (waitUntil ([&]
    {
        e.timerCallback();
        state = readState (stateFile)["state"];
        return (bool) state["playing"];
    }, std::chrono::seconds (10)));
    EXPECT_EQ (state["slots"][1]["phase"].toString(), "ready");
    EXPECT_EQ (state["slots"][1]["file"].toString(), tone.getFullPathName());
    EXPECT_EQ (state["slots"][1]["tooltip"].toString(), e.analysisSurface.slotSelector.itemTooltips[2]);
    EXPECT_EQ (state["slots"][0]["phase"].toString(), "idle");
    // The flag is put back so that the fixture is not torn down with an engine that still claims
    // to play.
    f.processor->filePlaybackEngine.playing.store (false);
}

TEST (QuillfenAudioProcessorEditorUiState, TheBatchWorkspaceShowsItsFaceTextsEntriesAndControls)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.stopTimer();
    TemporaryFolder folder;
    const auto stateFile = folder.file ("state.json");
    e.uiStateFile = stateFile;

    e.timerCallback();
    EXPECT_TRUE (readState (stateFile)["state"]["batch"].isVoid()) << "no workspace, nothing to describe";

    // The workspace does not exist until this call, which is why the batch entry was void above.
    // The pointer is asserted next because the reference taken from it is used through the rest of
    // the test.
    e.showBatchQc();
    ASSERT_NE (e.batchQcWorkspace, nullptr);
    auto& w = *e.batchQcWorkspace;
    // One sleep and one tick give exactly one fresh write, so nothing has to be polled. The 110 ms
    // must stay above the interval in force, which is 100 ms by default; with a shorter sleep the
    // file could still hold the previous state.
    const auto readWhenDue = [&]
    {
        juce::Thread::sleep (110);   // past the write interval
        e.timerCallback();
        return readState (stateFile);
    };

    auto root = readWhenDue();
    auto batch = root["state"]["batch"];
    EXPECT_EQ (batch["face"].toString(), "overview");
    EXPECT_EQ (batch["shown"].toString(), "");
    EXPECT_EQ (batch["entries"].size(), 0);
    EXPECT_EQ (batch["status"].toString(), w.statusLabel.getText());
    EXPECT_EQ (batch["report"].toString(), w.reportEditor.getText());
    EXPECT_EQ (batch["aac"].toString(), "none");
    EXPECT_FALSE ((bool) batch["scanning"]);
    EXPECT_EQ (boundsIn (root["bounds"]["batchQcWorkspace.chooseFolderButton"]), w.chooseFolderButton.getScreenBounds());
    EXPECT_TRUE (root["bounds"]["batchQcWorkspace.backButton"].isVoid()) << "hidden on the overview";

    // A slot's analysis becomes a track; shown, the face turns to it.
    const auto tone = writeTone (folder, "Master.wav", 0.5, 48000.0);
    ASSERT_TRUE (analyseInSlot (*f.processor, 0, tone));
    // The session's result is dereferenced here, so the analysis asserted on the line before has
    // to have succeeded.
    w.addAnalysedReference (tone, *f.processor->fileSessions[0].trustedResult());
    ASSERT_EQ (w.entries.size(), 1u);
    // Item ids follow the overview's own, so the overview's id plus one is the first track. The
    // selection is set without a notification, so no change handler runs, and showSelection is
    // then called by hand to turn the face at a known point.
    w.trackSelector.setSelectedId (BatchQcWorkspace::overviewItemId + 1, juce::dontSendNotification);
    w.showSelection();

    root = readWhenDue();
    batch = root["state"]["batch"];
    EXPECT_EQ (batch["face"].toString(), "track");
    EXPECT_EQ (batch["shown"].toString(), tone.getFullPathName());
    ASSERT_EQ (batch["entries"].size(), 1);
    EXPECT_EQ (batch["entries"][0]["path"].toString(), tone.getFullPathName());
    EXPECT_EQ (batch["entries"][0]["verdict"].toString(), w.entries[0].verdict);
    // Without this check the comparison above would also pass if both verdicts were empty.
    EXPECT_FALSE (w.entries[0].verdict.isEmpty());
    EXPECT_EQ (batch["badge"].toString(), w.verdictBadge.text);
    EXPECT_EQ (batch["trackTitle"].toString(), w.trackTitle.getText());
    // The start of the title comes from the file name, Master.wav, so the title is checked against
    // something other than the label it was copied from.
    EXPECT_TRUE (batch["trackTitle"].toString().startsWith ("Master"));
    EXPECT_EQ (batch["listHeading"].toString(), w.listHeading.getText());
    EXPECT_EQ ((double) batch["playheadSeconds"], w.playheadSeconds);
    EXPECT_EQ ((double) batch["selectedSeconds"], w.timeline.selectedSeconds);
    // The same key was void on the overview. The button joins the list when the face turns to the
    // track.
    EXPECT_EQ (boundsIn (root["bounds"]["batchQcWorkspace.backButton"]), w.backButton.getScreenBounds());
}

namespace
{
    /** Where `c` lies on screen, as the state writes it: its area in the editor's own
        coordinates moved by the editor's screen position the state reports. */
    juce::Rectangle<int> expectedBounds (const juce::var& root, QuillfenAudioProcessorEditor& e, juce::Component& c)
    {
        // For example, a control at (20, 30) in the editor, with the editor reported at (100, 50),
        // is expected at (120, 80) with its size unchanged. The control has to lie inside the
        // editor, at any depth.
        return e.getLocalArea (&c, c.getLocalBounds()) + boundsIn (root["editor"]).getPosition();
    }

    juce::Rectangle<int> expectedSegmentBounds (const juce::var& root, QuillfenAudioProcessorEditor& e,
                                                const SegmentedBar& bar, int segment)
    {
        // Segment bounds are relative to the bar and may be fractional, so they are moved by the
        // bar's position and then rounded outwards. With the bar at x 120, a segment from 33.3 to
        // 66.6 covers 153.3 to 186.6 and is expected as 153 to 187. Neighbouring segments can
        // therefore share a pixel column.
        const auto barInEditor = e.getLocalArea (&bar, bar.getLocalBounds()) + boundsIn (root["editor"]).getPosition();
        return (bar.segmentBounds (segment) + barInEditor.getPosition().toFloat()).getSmallestIntegerContainer();
    }

    // The pointer does not own the control, so a row is valid only as long as the editor, and for
    // workspace rows the workspace, is alive.
    struct ListedControl
    {
        const char* key;
        juce::Component* control;
    };

    /** Every control the state listed from its own fixed table before it walked the window. */
    std::vector<ListedControl> earlierFixedList (QuillfenAudioProcessorEditor& e)
    {
        // The workspace is dereferenced without a check, so the caller has to open it first. In
        // the table, a control placed directly in the editor has a plain key, and one inside a
        // panel has the panel's key, a dot and its own name.
        auto& w = *e.batchQcWorkspace;
        return {
            { "brandHeader", &e.brandHeader }, { "logoButton", &e.logoButton }, { "updateBadge", &e.updateBadge },
            { "statusBar", &e.statusBar }, { "loudnessModule", &e.loudnessModule }, { "dynamicsModule", &e.dynamicsModule },
            { "stereoModule", &e.stereoModule }, { "analysisSurface", &e.analysisSurface }, { "meterColumn", &e.meterColumn },
            { "deliveryScopeBar", &e.deliveryScopeBar }, { "slotLoadOverlay", &e.slotLoadOverlay },
            { "rateMismatchOverlay", &e.rateMismatchOverlay }, { "clearRecentOverlay", &e.clearRecentOverlay },
            { "clearSlotOverlay", &e.clearSlotOverlay }, { "saveSessionOverlay", &e.saveSessionOverlay },
            { "sessionErrorOverlay", &e.sessionErrorOverlay }, { "aboutCard", &e.aboutCard },
            { "statusBar.stereoChip", &e.statusBar.stereoChip }, { "statusBar.leftChip", &e.statusBar.leftChip },
            { "statusBar.rightChip", &e.statusBar.rightChip }, { "statusBar.midChip", &e.statusBar.midChip },
            { "statusBar.sideChip", &e.statusBar.sideChip }, { "statusBar.bandChip", &e.statusBar.bandChip },
            { "statusBar.clearSoloChip", &e.statusBar.clearSoloChip }, { "statusBar.resetSessionChip", &e.statusBar.resetSessionChip },
            { "statusBar.deliveryChip", &e.statusBar.deliveryChip }, { "statusBar.liveInputChip", &e.statusBar.liveInputChip },
            { "statusBar.sourceBar", &e.statusBar.sourceBar },
            { "analysisSurface.viewSelector", &e.analysisSurface.viewSelector },
            { "analysisSurface.slotSelector", &e.analysisSurface.slotSelector },
            { "analysisSurface.transportButton", &e.analysisSurface.transportButton },
            { "analysisSurface.loadReferenceButton", &e.analysisSurface.loadReferenceButton },
            { "analysisSurface.linkButton", &e.analysisSurface.linkButton },
            { "analysisSurface.referenceButton", &e.analysisSurface.referenceButton },
            { "analysisSurface.viewResetButton", &e.analysisSurface.viewResetButton },
            { "aboutCard.closeButton", &e.aboutCard.closeButton }, { "aboutCard.tooltipsToggle", &e.aboutCard.tooltipsToggle },
            { "aboutCard.websiteLink", &e.aboutCard.websiteLink }, { "aboutCard.userGuideLink", &e.aboutCard.userGuideLink },
            { "aboutCard.supportLink", &e.aboutCard.supportLink }, { "aboutCard.releaseNotesLink", &e.aboutCard.releaseNotesLink },
            { "batchQcWorkspace.trackSelector", &w.trackSelector }, { "batchQcWorkspace.findingSelector", &w.findingSelector },
            { "batchQcWorkspace.referenceSelector", &w.referenceSelector },
            { "batchQcWorkspace.guidelinesButton", &w.guidelinesButton }, { "batchQcWorkspace.backButton", &w.backButton },
            { "batchQcWorkspace.addToSlotButton", &w.addToSlotButton }, { "batchQcWorkspace.timeline", &w.timeline },
            { "batchQcWorkspace.playButton", &w.playButton }, { "batchQcWorkspace.timeLabel", &w.timeLabel },
            { "batchQcWorkspace.reportEditor", &w.reportEditor }, { "batchQcWorkspace.creditEditor", &w.creditEditor },
            { "batchQcWorkspace.cancelScanButton", &w.cancelScanButton },
            { "batchQcWorkspace.savePdfButton", &w.savePdfButton },
            { "batchQcWorkspace.chooseFolderButton", &w.chooseFolderButton },
            { "batchQcWorkspace.clearBatchButton", &w.clearBatchButton }, { "batchQcWorkspace.statusLabel", &w.statusLabel },
            { "batchQcWorkspace.creditLabel", &w.creditLabel }, { "batchQcWorkspace.listHeading", &w.listHeading },
            { "batchQcWorkspace.listHint", &w.listHint }, { "batchQcWorkspace.trackTitle", &w.trackTitle },
            { "batchQcWorkspace.trackSummary", &w.trackSummary }, { "batchQcWorkspace.findingList", &w.findingList },
            { "batchQcWorkspace.verdictBadge", &w.verdictBadge }, { "batchQcWorkspace.aacCheckButton", &w.aacCheckButton },
            { "batchQcWorkspace.aacSourceBar", &w.aacSourceBar },
        };
    }
}

TEST (QuillfenAudioProcessorEditorUiState, EveryControlOfTheEarlierFixedListKeepsItsKeyAndBounds)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.stopTimer();
    e.showBatchQc();
    ASSERT_NE (e.batchQcWorkspace, nullptr);

    // Everything shown at once, up to the editor, so that each control has to be listed.
    const auto controls = earlierFixedList (e);
    // Making the control itself visible is not enough, because a hidden parent keeps it off the
    // list. The loop climbs through the parents and stops at the editor, whose own visibility it
    // leaves alone.
    for (const auto& row : controls)
        for (auto* c = row.control; c != nullptr && c != &e; c = c->getParentComponent())
            c->setVisible (true);

    // The state is built directly, without a file or a tick, so the write interval plays no part
    // here.
    const auto root = e.uiState();
    for (const auto& row : controls)
    {
        SCOPED_TRACE (row.key);
        ASSERT_TRUE (root["bounds"].hasProperty (row.key));
        EXPECT_EQ (boundsIn (root["bounds"][row.key]), expectedBounds (root, e, *row.control));
    }

    // The selectors' segments as before: the bar's key and the segment's index.
    const std::pair<const char*, const SegmentedBar*> bars[] {
        { "statusBar.sourceBar", &e.statusBar.sourceBar }, { "analysisSurface.viewSelector", &e.analysisSurface.viewSelector },
        { "analysisSurface.slotSelector", &e.analysisSurface.slotSelector }, { "deliveryScopeBar", &e.deliveryScopeBar },
    };
    for (const auto& [key, bar] : bars)
    {
        // A bar without items would let the loop below pass without checking anything.
        ASSERT_GT (bar->items.size(), 1) << key;
        for (int i = 0; i < bar->items.size(); ++i)
        {
            const auto segmentKey = juce::String (key) + "." + juce::String (i);
            SCOPED_TRACE (segmentKey);
            ASSERT_TRUE (root["bounds"].hasProperty (segmentKey));
            EXPECT_EQ (boundsIn (root["bounds"][juce::Identifier (segmentKey)]), expectedSegmentBounds (root, e, *bar, i));
        }
    }

    // A hidden control, or one inside a hidden panel, is not listed.
    e.updateBadge.setVisible (false);
    // The card's buttons and links keep their own visible flag and still have to disappear,
    // because the listing depends on the parents too. The badge, hidden just before, covers a
    // control that is hidden by itself.
    e.aboutCard.setVisible (false);
    const auto later = e.uiState();
    for (const auto* key : { "updateBadge", "aboutCard", "aboutCard.closeButton", "aboutCard.supportLink" })
        EXPECT_FALSE (later["bounds"].hasProperty (key)) << key;
    // A control that was not touched is still listed, so the missing keys above do not come from
    // an empty list.
    EXPECT_TRUE (later["bounds"].hasProperty ("statusBar.bandChip"));
}

TEST (QuillfenAudioProcessorEditorUiState, TheWalkListsTheMatchChipAndTheShownViewsStripControls)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.stopTimer();
    auto& surface = e.analysisSurface;
    auto& spectral = *surface.spectralView;
    auto& wave = *surface.waveView;

    // The index and the selector's highlighted segment are set together before the view is
    // applied, so the two agree without a click being simulated.
    const auto showView = [&] (int index)
    {
        surface.currentView = index;
        surface.viewSelector.selectedIndex = index;
        surface.applyView();
    };

    showView (AnalysisSurface::spectralIndex);
    ASSERT_FALSE (spectral.showThirdOctave) << "the spectrum's strip lends its plain source selector";
    // These controls are members of the spectral view, but their keys start with the surface's
    // name. While the view is shown its strip is lent to the surface, and the key follows the
    // parent a control has at that time, which is asserted below.
    const ListedControl spectralStrip[] {
        { "analysisSurface.lineChip", &spectral.lineChip }, { "analysisSurface.barsChip", &spectral.barsChip },
        { "analysisSurface.thirdOctaveChip", &spectral.thirdOctaveChip },
        { "analysisSurface.spectrogramChip", &spectral.spectrogramChip },
        { "analysisSurface.colorModeBar", &spectral.colorModeBar },
        { "analysisSurface.channelLayoutBar", &spectral.channelLayoutBar },
        { "analysisSurface.thirdOctaveScopeBar", &spectral.thirdOctaveScopeBar },
        { "analysisSurface.sourceBar", &spectral.sourceBar }, { "analysisSurface.spanBar", &spectral.spanBar },
        { "analysisSurface.floorSlider", &spectral.floorSlider }, { "analysisSurface.speedChip", &spectral.speedChip },
    };
    // Both chips are members of the waveform view, yet they are expected on the surface while the
    // spectrum is shown.
    const ListedControl toolbarChips[] {
        { "analysisSurface.matchButton", &wave.matchButton },
        { "analysisSurface.returnToStartButton", &wave.returnToStartButton },
    };

    auto root = e.uiState();
    // The counts have to match, so a control added to the strip fails the test until it has a row
    // in the table.
    ASSERT_EQ (spectral.getControlStripItems().size(), std::size (spectralStrip));
    // The two arrays differ in length and so in type. Copying them into vectors gives the outer
    // loop one element type to run over.
    for (const auto& rows : { std::vector<ListedControl> (std::begin (spectralStrip), std::end (spectralStrip)),
                              std::vector<ListedControl> (std::begin (toolbarChips), std::end (toolbarChips)) })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.key);
            // The parent, the visibility and a non-empty area are asserted first, so that matching
            // bounds really describe a control laid out on the surface.
            ASSERT_EQ (row.control->getParentComponent(), &surface);
            ASSERT_TRUE (row.control->isVisible());
            ASSERT_FALSE (row.control->getBounds().isEmpty());
            ASSERT_TRUE (root["bounds"].hasProperty (row.key));
            EXPECT_EQ (boundsIn (root["bounds"][row.key]), expectedBounds (root, e, *row.control));
        }
    for (int i = 0; i < spectral.spanBar.items.size(); ++i)
        EXPECT_EQ (boundsIn (root["bounds"][juce::Identifier ("analysisSurface.spanBar." + juce::String (i))]),
                   expectedSegmentBounds (root, e, spectral.spanBar, i)) << i;
    EXPECT_TRUE (root["bounds"].hasProperty ("analysisSurface.spectralView"));
    EXPECT_FALSE (root["bounds"].hasProperty ("analysisSurface.waveView")) << "hidden behind the spectrum";
    EXPECT_FALSE (root["bounds"].hasProperty ("analysisSurface.colourBar")) << "the waveform's strip is not lent";

    // With the waveform shown, its strip takes the row and the spectrum's leaves the list.
    // ("spanBar" is then the waveform's own, checked with its bounds below.)
    showView (AnalysisSurface::waveIndex);
    root = e.uiState();
    const ListedControl waveStrip[] {
        { "analysisSurface.colourBar", &wave.colourBar }, { "analysisSurface.spanBar", &wave.spanBar },
        { "analysisSurface.scaleBar", &wave.scaleBar }, { "analysisSurface.matchButton", &wave.matchButton },
        { "analysisSurface.waveView", &wave },
    };
    for (const auto& row : spectralStrip)
    {
        // The key is wrapped in a juce::String so that the text is compared; two plain character
        // pointers would be compared by address.
        if (juce::String (row.key) != "analysisSurface.spanBar")
        {
            EXPECT_FALSE (root["bounds"].hasProperty (row.key)) << row.key;
        }
    }
    // The match chip has the same key in both views, so it has to stay listed across the switch.
    // The waveform view itself, absent while the spectrum was shown, now has bounds of its own.
    for (const auto& row : waveStrip)
    {
        SCOPED_TRACE (row.key);
        ASSERT_TRUE (root["bounds"].hasProperty (row.key));
        EXPECT_EQ (boundsIn (root["bounds"][row.key]), expectedBounds (root, e, *row.control));
    }
}

} // namespace
} // namespace QuillfenAudioProcessorEditorUiStateTests
