// The toolbar's audition controls: the transport chip and position readout for a file session
// and for a Batch QC track, return to start, the MATCH gain readout, REF, LINK, HOST, the source
// name and AAC PREVIEW.
#include "AnalysisSurfaceTestSupport.h"

#include "batch/BatchQcWorkspace.h"
#include "gui/views/WaveView.h"
#include "support/gui/ImageProbe.h"

#include <cmath>
#include <limits>

namespace AnalysisSurfaceTransportTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    // Used in two ways: as the exact text colour of the MATCH readout, and as the pixel colour
    // looked for in the painted toolbar at the end.
    const juce::Colour amber { 0xffe0a83d };
    const juce::Colour valueText { 0xffe8e8e5 };

    // Tells about the current slot, not about the chip's state: the position test expects it on an
    // enabled chip too, when another slot is playable and the current one is empty.
    const juce::String noAnalysedFile = "Select an analyzed file before starting playback.";
    const juce::String playFile = "Play or pause the selected file.";

    juce::Colour textColourOf (const juce::Label& label) { return label.findColour (juce::Label::textColourId); }
}

//==============================================================================
// The file session's transport.

TEST_F (SurfaceToolbarTest, WithoutAnAnalysedSessionTheTransportIsDisabledAndThePositionEmpty)
{
    // Nothing has been filled, so this refresh has to produce the resting state of the chip by
    // itself.
    surface->refreshSlotSelector();
    auto& transport = surface->transportButton;
    EXPECT_FALSE (transport.enabled);
    EXPECT_EQ (transport.getTooltip(), noAnalysedFile);
    EXPECT_EQ (transport.text, "PLAY");
    EXPECT_EQ (transport.icon, ChipButton::play);
    EXPECT_FALSE (transport.toggleState);
    // The placeholder has one space on each side of the slash, while a real reading has two, so
    // the two strings are not built from one pattern.
    EXPECT_EQ (surface->positionLabel.getText(), "-- / --");
}

TEST_F (SurfaceToolbarTest, ThePositionReadsTheCursorOverTheLengthOfAReadyCurrentSession)
{
    fill (0, "a.wav");
    // The measured length is overwritten after the fill so that the text has to carry seconds into
    // minutes: 200 s is 3 * 60 + 20, read as 3:20.0, and the cursor's 83.5 s is 60 + 23.5, read as
    // 1:23.5.
    slot (0).analysis.result.seconds = 200.0;
    slot (0).cursorSeconds = 83.5;
    surface->refreshSlotSelector();
    EXPECT_EQ (surface->positionLabel.getText(), "1:23.5  /  3:20.0");
    EXPECT_TRUE (surface->transportButton.enabled);
    EXPECT_EQ (surface->transportButton.getTooltip(), playFile);

    // Another slot is current and empty: playable elsewhere, nothing to show here.
    processor->selectFileSession (2, false);
    surface->refreshSlotSelector();
    EXPECT_EQ (surface->positionLabel.getText(), "-- / --");
    // Enablement and readout follow different rules. The chip stays enabled because slot 0 can
    // still be played, while the position and the tooltip describe slot 2, which is current and
    // holds nothing.
    EXPECT_TRUE (surface->transportButton.enabled);
    EXPECT_EQ (surface->transportButton.getTooltip(), noAnalysedFile);

    // Analysing again: nothing anywhere is playable.
    processor->selectFileSession (0, false);
    // Slot 0 holds the only file in this test, so moving it out of the analysed phase takes away
    // the last playable session. That is why the chip goes out here, when selecting an empty slot
    // left it enabled.
    setPhase (slot (0), Phase::analysing);
    surface->refreshSlotSelector();
    EXPECT_EQ (surface->positionLabel.getText(), "-- / --");
    EXPECT_FALSE (surface->transportButton.enabled);
}

TEST_F (SurfaceToolbarTest, TheTransportStartsAndPausesTheFileWhileTheSourceStaysFile)
{
    fill (0, "a.wav", 2.0);
    bindPlayback();
    surface->refreshSlotSelector();
    // Counts the surface's notifications, so that each press is shown to report exactly once.
    int transportChanges = 0;
    surface->onTransportChanged = [&transportChanges] { ++transportChanges; };
    auto& transport = surface->transportButton;
    const auto& engine = processor->filePlaybackEngine;

    clickChip (transport);
    EXPECT_TRUE (engine.playing.load());
    // The processor keeps its source as an int, hence the cast of the enum value.
    EXPECT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::file);
    EXPECT_EQ (transport.text, "PAUSE");
    EXPECT_EQ (transport.icon, ChipButton::pause);
    EXPECT_TRUE (transport.toggleState);
    // Segment 0 of the selector is LIVE, so slot A, index 0 in the processor, is segment 1. The
    // press has to move the selector along with the source.
    EXPECT_EQ (surface->slotSelector.selectedIndex, 1);
    EXPECT_EQ (transportChanges, 1);

    // Read between the two presses, so a higher serial afterwards can only come from the pause.
    // The check below asks for growth, not for a fixed number of commands.
    const auto commands = engine.commandSerial.load();
    clickChip (transport);
    EXPECT_FALSE (engine.playing.load());
    // Both flags have to be down after a pause. Checking `playing` alone would not notice a start
    // request still held in playWhenReady.
    EXPECT_FALSE (engine.playWhenReady.load());
    EXPECT_GT (engine.commandSerial.load(), commands);
    // Pausing must not fall back to live: the surface goes on showing the file, only without
    // sound.
    EXPECT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::file);
    EXPECT_EQ (transport.text, "PLAY");
    EXPECT_EQ (transport.icon, ChipButton::play);
    EXPECT_FALSE (transport.toggleState);
    EXPECT_EQ (transportChanges, 2);
}

TEST_F (SurfaceToolbarTest, ReturnToStartMovesTheCursorOfTheCurrentSessionToZero)
{
    fill (0, "a.wav", 2.0);
    bindPlayback();
    // The cursor is moved before the refresh, because the button's enabled state is taken from the
    // cursor when the controls are updated.
    processor->setFileCursorSeconds (1.5);
    surface->refreshSlotSelector();
    // Stops the test here if the button is disabled, since a click on it would then prove nothing
    // about the cursor.
    ASSERT_TRUE (surface->waveView->returnToStartButton.enabled);

    clickChip (surface->waveView->returnToStartButton);
    EXPECT_EQ (slot (0).cursorSeconds, 0.0);
    // No refresh is called after the click, so the handler itself has to update the button and the
    // position text.
    EXPECT_FALSE (surface->waveView->returnToStartButton.enabled);
    EXPECT_EQ (surface->positionLabel.getText(), "0:00.0  /  0:02.0");
}

//==============================================================================
TEST_F (SurfaceToolbarTest, TheMatchReadoutShowsTheSignedGainInAmberWhileLimited)
{
    fill (0, "a.wav");
    processor->loudnessMatch = true;

    // Text and colour are separate columns because they follow different flags: the text depends
    // on `active` and the gain, the colour on `limited` alone.
    struct Case { bool active; bool limited; float gainDb; const char* text; juce::Colour colour; };
    // Negative zero has to read "+0.0 dB", so the sign cannot simply be copied from the float.
    // 2.04 is cut to one decimal and reads "+2.0 dB". The last row is empty yet amber, which pins
    // down that an inactive match clears the text without touching the colour.
    const Case cases[] {
        { true, false, 3.2f, "+3.2 dB", valueText },
        { true, false, -1.5f, "-1.5 dB", valueText },
        { true, false, 0.0f, "+0.0 dB", valueText },
        { true, false, -0.0f, "+0.0 dB", valueText },
        { true, true, 2.04f, "+2.0 dB", amber },
        { false, false, 3.2f, "", valueText },
        { false, true, 3.2f, "", amber },
    };
    for (const auto& c : cases)
    {
        // The result is planted in the slot and only the transport controls are updated, so the
        // label shows exactly this row's numbers and not a gain computed from the audio.
        auto& match = slot (0).match;
        match.active = c.active;
        match.limited = c.limited;
        match.gainDb = c.gainDb;
        surface->updateTransportControls();
        EXPECT_EQ (surface->matchGainLabel.getText(), c.text) << c.gainDb << " " << c.active;
        EXPECT_EQ (textColourOf (surface->matchGainLabel), c.colour) << c.gainDb << " " << c.limited;
    }

    // MATCH off: the chip goes out and the readout empties.
    slot (0).match.active = true;
    // The slot is active again and still holds the 3.2 dB of the last row, so the readout can only
    // become empty because the processor's switch is off.
    processor->loudnessMatch = false;
    surface->updateTransportControls();
    EXPECT_FALSE (surface->waveView->matchButton.toggleState);
    EXPECT_EQ (surface->matchGainLabel.getText(), "");
}

TEST_F (SurfaceToolbarTest, TheMatchReadoutReportsTheBatchSessionWhileItIsCurrent)
{
    fill (0, "a.wav");
    // The batch file is analysed in the background, so the test has to wait for the result before
    // it selects the session.
    processor->prepareBatchFile (writeTone (folder, "track.wav", 0.5));
    ASSERT_TRUE (waitUntil ([this] { return processor->batchSession->isAnalysed(); }));
    processor->selectFileSession (Processor::batchSessionIndex, false);
    processor->loudnessMatch = true;
    // A decoy: the slot's match is active as well, with a different gain. A readout of "+1.0 dB"
    // would mean that the surface still reads the slot and not the batch session.
    slot (0).match.active = true;
    slot (0).match.gainDb = 1.0f;
    processor->batchSession->match.active = true;
    processor->batchSession->match.gainDb = -4.25f;

    surface->updateTransportControls();
    // -4.25 lies exactly between two tenths, and the expected text settles on -4.2, not -4.3.
    EXPECT_EQ (surface->matchGainLabel.getText(), "-4.2 dB");
}

//==============================================================================
// REF.

TEST_F (SurfaceToolbarTest, RefShowsTheReferenceAndWhatAPressWouldDo)
{
    fill (0, "a.wav");
    fill (1, "b.wav");
    fill (2, "c.wav");
    // Slots B and C are loaded but have no usable loudness, one through a value far too low and
    // one through NaN. Only slot A can become the reference in the table below.
    slot (1).analysis.result.integratedLufs = -150.0f;
    slot (2).analysis.result.integratedLufs = std::numeric_limits<float>::quiet_NaN();

    const juce::String matchSentence = " is the loudness reference; MATCH brings this slot to its loudness. ";
    const juce::String removed = "The loudness reference was removed, so MATCH has nothing to compare against. ";
    // `reference` and `current` are slot indices from 0 for A, with -1 for no reference. `cleared`
    // tells a reference that was removed from one that was never chosen.
    struct Case { int reference; int current; bool cleared; const char* caption; bool lit; bool enabled; juce::String tooltip; };
    // The columns vary independently. The chip is lit when there is a reference, and enabled when
    // the current slot is usable, which here means slot 0. The second row names slot B although
    // its loudness is -150, and the fourth names slot D although it was never filled: the caption
    // reports the chosen index without judging it. With no reference, `cleared` picks the wording
    // of the tooltip.
    const Case cases[] {
        { 0, 0, false, "REF A", true, true,
          "Slot A is the loudness reference. Press to clear it and compare against the live program." },
        { 1, 0, false, "REF B", true, true, "Slot B" + matchSentence + "Press to make slot A the reference instead." },
        { 0, 1, false, "REF A", true, false, "Slot A" + matchSentence + "Slot B cannot be the reference until it has been analyzed." },
        { 3, 2, false, "REF D", true, false, "Slot D" + matchSentence + "Slot C cannot be the reference until it has been analyzed." },
        { -1, 0, true, "REF", false, true, removed + "Press to make slot A the reference." },
        { -1, 1, true, "REF", false, false, removed + "Select a loaded slot to choose a new one." },
        { -1, 0, false, "REF", false, true,
          "No reference chosen, so MATCH compares against the live program. Press to make slot A the reference." },
        { -1, 2, false, "REF", false, false, "A slot can only be the loudness reference once it has been analyzed." },
    };
    for (const auto& c : cases)
    {
        // The fields are written directly, not through the processor's methods, so that no
        // selection or reference logic runs and alters the combination the row describes.
        processor->referenceSlot = c.reference;
        processor->currentSession = c.current;
        processor->referenceCleared = c.cleared;
        surface->refreshSlotSelector();
        auto& ref = surface->referenceButton;
        // Adds the expected tooltip to a failure, which identifies the row, as several rows share
        // a caption.
        SCOPED_TRACE (c.tooltip);
        EXPECT_EQ (ref.text, c.caption);
        EXPECT_EQ (ref.toggleState, c.lit);
        EXPECT_EQ (ref.enabled, c.enabled);
        EXPECT_EQ (ref.getTooltip(), c.tooltip);
    }
}

TEST_F (SurfaceToolbarTest, RefPressSetsOrClearsTheReferenceAndResetsEveryMatchResult)
{
    fill (0, "a.wav");
    fill (1, "b.wav");
    // Puts slot B below the loudness that counts as measured; the last part of the test relies on
    // this.
    slot (1).analysis.result.integratedLufs = -141.0f;
    // Starts as true so that the first press has to lower it; otherwise the check after the press
    // would pass without the handler doing anything.
    processor->referenceCleared = true;
    surface->refreshSlotSelector();

    // Fills the partner fields and the match of every file session with values that differ from
    // the reset ones, for example partner 2 against -1 and target -16 against -144. A field the
    // press forgets to reset therefore shows up. The match is initialised by position, so
    // reordering its members changes what is planted here.
    const auto plantMatches = [this]
    {
        processor->matchPartnerSession = 2;
        processor->matchPartnerGeneration = 7;
        processor->matchPartnerTargetLufs = -16.0f;
        processor->matchPartnerGainDb = -3.0f;
        for (auto& session : processor->fileSessions)
            session.match = { true, true, 2.0f, 3.0f, 1.0f, true, -16.0f, -1.0f, 5, 6 };
    };
    // The reset reaches every file session, not only the current one, because a new reference
    // makes each stored gain stale. -1 stands for no partner, and -144 is the loudness that goes
    // with it.
    const auto expectMatchesReset = [this]
    {
        EXPECT_EQ (processor->matchPartnerSession, -1);
        EXPECT_EQ (processor->matchPartnerGeneration, 0u);
        EXPECT_EQ (processor->matchPartnerTargetLufs, -144.0f);
        EXPECT_EQ (processor->matchPartnerGainDb, 0.0f);
        for (const auto& session : processor->fileSessions)
        {
            EXPECT_FALSE (session.match.active);
            EXPECT_FALSE (session.match.limited);
            EXPECT_FALSE (session.match.paired);
            EXPECT_EQ (session.match.gainDb, 0.0f);
            EXPECT_EQ (session.match.pairLufs, -144.0f);
            EXPECT_EQ (session.match.pairOffsetDb, 0.0f);
        }
    };

    // A becomes the reference.
    plantMatches();
    // Taken after planting and just before the click, so the difference of one belongs to the
    // press alone.
    auto changes = processor->sessionChangeCount;
    clickChip (surface->referenceButton);
    EXPECT_EQ (processor->referenceSlot, 0);
    EXPECT_FALSE (processor->referenceCleared);
    EXPECT_EQ (processor->sessionChangeCount, changes + 1);
    expectMatchesReset();
    EXPECT_EQ (surface->referenceButton.text, "REF A");
    // Item 1 is slot A, as item 0 is LIVE. Taking the text after the last newline pins down that
    // the hint about emptying the slot stays the last line, even with the reference line added.
    EXPECT_EQ (surface->slotSelector.itemTooltips[1].fromLastOccurrenceOf ("\n", false, false),
               "Right-click to empty this slot.");
    // The newlines on both sides require the sentence to be a line of its own between others.
    EXPECT_TRUE (surface->slotSelector.itemTooltips[1].contains ("\nThe loudness reference.\n"));

    // Pressed on the reference itself: cleared, MATCH compares against the live programme.
    plantMatches();
    // The count is read again, so this press too must add exactly one change.
    changes = processor->sessionChangeCount;
    clickChip (surface->referenceButton);
    EXPECT_EQ (processor->referenceSlot, -1);
    // Clearing by a press is the user's choice, so the flag stays false. It is true only in the
    // state whose tooltip says that the reference was removed.
    EXPECT_FALSE (processor->referenceCleared);
    EXPECT_EQ (processor->sessionChangeCount, changes + 1);
    expectMatchesReset();
    EXPECT_EQ (surface->referenceButton.text, "REF");
    EXPECT_FALSE (surface->referenceButton.toggleState);

    // B is too quiet to be measured: disabled, and even a press that gets through changes nothing.
    processor->selectFileSession (1, false);
    surface->refreshSlotSelector();
    EXPECT_FALSE (surface->referenceButton.enabled);
    plantMatches();
    changes = processor->sessionChangeCount;
    // Calls the handler directly to get past the disabled chip, so the handler's own check of the
    // slot is what is tested here.
    surface->referenceButton.onClick();
    EXPECT_EQ (processor->referenceSlot, -1);
    EXPECT_EQ (processor->sessionChangeCount, changes);
    // The planted partner and match survive, which shows that the refused press returned before
    // the reset and not merely that the reference stayed the same.
    EXPECT_EQ (processor->matchPartnerSession, 2);
    EXPECT_TRUE (slot (0).match.active);
}

//==============================================================================
// LINK, and the controls that follow the source.

TEST_F (SurfaceToolbarTest, LinkTogglesThePositionLinkAndTakesTheCursorWhenItTurnsOn)
{
    // LINK is shown only for a file source, so the slot is filled and the source switched before
    // the chip is looked at.
    fill (0, "a.wav", 2.0);
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    surface->refreshSlotSelector();
    auto& link = surface->linkButton;
    ASSERT_TRUE (link.isVisible());
    // The link is on from the start, so the first click below turns it off and the second turns it
    // on.
    ASSERT_TRUE (processor->positionLink);
    EXPECT_TRUE (link.toggleState);
    EXPECT_TRUE (link.enabled);

    auto changes = processor->sessionChangeCount;
    clickChip (link);
    EXPECT_FALSE (processor->positionLink);
    EXPECT_FALSE (link.toggleState);
    EXPECT_EQ (processor->sessionChangeCount, changes + 1);

    // The two cursors are set apart while the link is off, which makes the direction of the copy
    // visible: 1.25 has to go from the slot to the shared position, and not 0.0 the other way.
    slot (0).cursorSeconds = 1.25;
    processor->linkedCursorSeconds = 0.0;
    clickChip (link);
    EXPECT_TRUE (processor->positionLink);
    EXPECT_EQ (processor->linkedCursorSeconds, 1.25);
    EXPECT_TRUE (link.toggleState);
    // Measured from before the first click: two presses, two changes, with none added for taking
    // over the cursor.
    EXPECT_EQ (processor->sessionChangeCount, changes + 2);

    // The Batch QC session has no shared position.
    processor->prepareBatchFile (writeTone (folder, "track.wav", 0.5));
    ASSERT_TRUE (waitUntil ([this] { return processor->batchSession->isAnalysed(); }));
    processor->selectFileSession (Processor::batchSessionIndex, false);
    surface->refreshSlotSelector();
    // The chip goes out although the processor's setting is still true. It shows whether the link
    // applies to the current session, while the setting is kept for the return to a slot.
    EXPECT_FALSE (link.toggleState);
    EXPECT_FALSE (link.enabled);
    EXPECT_TRUE (processor->positionLink);
}

TEST_F (SurfaceToolbarTest, LiveHidesLinkAndRefButKeepsTheirCells)
{
    fill (0, "a.wav");
    // The bounds are recorded before the source changes, so the checks at the end compare with the
    // layout the toolbar had at first.
    const auto matchBounds = surface->waveView->matchButton.getBounds();
    const auto linkBounds = surface->linkButton.getBounds();
    const auto referenceBounds = surface->referenceButton.getBounds();

    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    surface->refreshSlotSelector();
    EXPECT_TRUE (surface->fileControlsShown);
    EXPECT_TRUE (surface->linkButton.isVisible());
    EXPECT_TRUE (surface->referenceButton.isVisible());

    // Segment 0 is LIVE. The click goes through the bar, so the selector's own handler has to hide
    // the controls, without a refresh from the test.
    clickBarSegment (surface->slotSelector, 0);
    EXPECT_FALSE (surface->fileControlsShown);
    EXPECT_FALSE (surface->linkButton.isVisible());
    EXPECT_FALSE (surface->referenceButton.isVisible());
    // Hiding must not trigger a layout that closes the gap, or the chips would jump each time the
    // user switches between live and file.
    EXPECT_EQ (surface->linkButton.getBounds(), linkBounds);
    EXPECT_EQ (surface->referenceButton.getBounds(), referenceBounds);
    EXPECT_EQ (surface->waveView->matchButton.getBounds(), matchBounds);
}

TEST_F (SurfaceToolbarTest, TheSourceNameNamesWhatIsShown)
{
    surface->refreshSlotSelector();
    EXPECT_EQ (surface->sourceNameLabel.getText(), "Live input");
    // The fixed phrases have no tooltip; a file name is repeated there in full.
    EXPECT_EQ (surface->sourceNameLabel.getTooltip(), "");

    fill (0, "Master Final.wav");
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    surface->refreshSlotSelector();
    EXPECT_EQ (surface->sourceNameLabel.getText(), "Master Final.wav");
    EXPECT_EQ (surface->sourceNameLabel.getTooltip(), "Master Final.wav");

    // Slot index 3 was never filled. The source is still the file, so the label has to say that
    // the slot is empty and not fall back to "Live input".
    processor->selectFileSession (3, false);
    surface->refreshSlotSelector();
    EXPECT_EQ (surface->sourceNameLabel.getText(), "No file loaded");
    EXPECT_EQ (surface->sourceNameLabel.getTooltip(), "");
}

TEST_F (SurfaceToolbarTest, AacPreviewAppearsOnlyForThePreviewSessionNamingTheOriginalTrack)
{
    fill (0, "a.wav");
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    surface->refreshSlotSelector();
    // Recorded while the chip is hidden, as the measure for the narrower label now and for its
    // full return at the end.
    const auto nameBoundsWithout = surface->sourceNameLabel.getBounds();
    auto& chip = surface->aacPreviewButton;
    EXPECT_FALSE (chip.isVisible());

    // The preview session is built by hand from a written tone, so no AAC encoding takes part. Its
    // analysis runs in the background and has to finish before the session is selected.
    processor->aacSession = std::make_shared<FileSession>();
    processor->aacSession->analysis.analyse (writeTone (folder, "decoded.wav", 0.5), FileAnalysis::Mode::full);
    ASSERT_TRUE (waitUntil ([this] { return processor->aacSession->isAnalysed(); }));
    processor->selectFileSession (Processor::aacSessionIndex, false);

    // Without a name from the editor: the decoded file's name, and nothing to return to.
    surface->onReturnToOriginal = [] {};
    surface->refreshSlotSelector();
    EXPECT_TRUE (chip.isVisible());
    // The chip needs both a name and a callback to be enabled. The test goes through callback
    // without name, then both, then name without callback, and only the middle state enables it.
    EXPECT_FALSE (chip.enabled);
    EXPECT_EQ (surface->sourceNameLabel.getText(), "decoded.wav");
    EXPECT_EQ (surface->sourceNameLabel.getX(), chip.getRight()) << "laid out again around the chip";
    EXPECT_LT (surface->sourceNameLabel.getWidth(), nameBoundsWithout.getWidth());

    surface->aacPreviewName = "Original Track.wav";
    // The name is a plain field, so the surface notices it only when it is refreshed.
    surface->refreshSlotSelector();
    EXPECT_TRUE (chip.enabled);
    EXPECT_EQ (surface->sourceNameLabel.getText(), "Original Track.wav");
    EXPECT_EQ (surface->sourceNameLabel.getTooltip(), "Original Track.wav");

    // The name stays set, so the missing callback is the only reason left for the chip to be
    // disabled.
    surface->onReturnToOriginal = nullptr;
    surface->refreshSlotSelector();
    EXPECT_FALSE (chip.enabled);

    // Back on a slot the chip goes and the name has its room again.
    processor->selectFileSession (0, false);
    surface->refreshSlotSelector();
    EXPECT_FALSE (chip.isVisible());
    // Compares the whole rectangle, so both the left edge and the width have to come back.
    EXPECT_EQ (surface->sourceNameLabel.getBounds(), nameBoundsWithout);
    EXPECT_EQ (surface->sourceNameLabel.getText(), "a.wav");
}

//==============================================================================
// The Batch QC track's transport.

namespace
{
    /** The surface's transport on a Batch QC workspace with one analysed track shown, its
        audition callbacks recording what the transport asks. */
    class BatchTransportTest : public SurfaceToolbarTest
    {
    protected:
        // The workspace uses the processor's own playback engine, but its audition callbacks only
        // write to a log. A press can therefore be checked by what it asks for, while the engine
        // moves only when a test drives it. The track reuses slot 0's finished result and needs no
        // second analysis.
        void SetUp() override
        {
            track = fill (0, "Track.wav", 2.0);
            workspace = std::make_unique<BatchQcWorkspace> (&processor->filePlaybackEngine, juce::File());
            workspace->externalTransport = true;
            workspace->playAudition = [this] (const juce::File& f, double s) { asked.push_back ("play " + f.getFileName() + " " + juce::String (s, 1)); };
            workspace->stopAudition = [this] (const juce::File& f) { asked.push_back ("stop " + f.getFileName()); };
            workspace->setAuditionCursor = [this] (const juce::File& f, double s) { asked.push_back ("cursor " + f.getFileName() + " " + juce::String (s, 1)); };
            // These two read the fixture's flags at each call, so a test can change the pending
            // state after the workspace has been set up.
            workspace->isPendingAuditionPlay = [this] { return pendingPlay; };
            workspace->isAuditionPending = [this] { return pending; };
            workspace->addAnalysedReference (track, slot (0).analysis.result);
            // The synchronous notification makes the selector's handler run before the next line,
            // so the track is already shown when the timeline is checked.
            workspace->trackSelector.setSelectedId (2, juce::sendNotificationSync);
            ASSERT_TRUE (workspace->timeline.isVisible());
            // The surface gets a plain pointer and does not own the workspace, which is why
            // TearDown has to take it back.
            surface->batchTransport = workspace.get();
            asked.clear();   // choosing the track stopped whatever played
        }

        /** The workspace stops its audition as it goes, through callbacks that record here. */
        void TearDown() override
        {
            // The pointer goes first, so the surface never holds a destroyed workspace. The
            // workspace is then destroyed explicitly: `asked` is declared after it and would be
            // destroyed before it if this were left to the member destructors, and the stop
            // callback would write into a dead vector.
            surface->batchTransport = nullptr;
            workspace.reset();
        }

        juce::File track;
        std::unique_ptr<BatchQcWorkspace> workspace;
        // What the callbacks were asked to do, in order, with the seconds to one decimal, as in
        // "play Track.wav 0.5".
        std::vector<juce::String> asked;
        bool pendingPlay = false;
        bool pending = false;
    };
}

TEST_F (BatchTransportTest, TheCaptionMirrorsTheWorkspacesPlayButton)
{
    auto& transport = surface->transportButton;
    surface->updateTransportControls();
    EXPECT_EQ (transport.text, "PLAY");
    EXPECT_EQ (transport.icon, ChipButton::play);
    EXPECT_FALSE (transport.toggleState);
    EXPECT_TRUE (transport.enabled);
    EXPECT_EQ (transport.getTooltip(), "Play or pause the selected batch track.");
    // A batch track shows zeros at its start, not the dashes of a file session without an
    // analysis. The 2.0 s come from the tone's measured length.
    EXPECT_EQ (surface->positionLabel.getText(), "0:00.0  /  0:02.0");

    // The engine plays the track: the workspace's button reads "Pause".
    processor->filePlaybackEngine.setFile (track, 2.0, 44100.0);
    processor->filePlaybackEngine.play();
    // Tells the workspace that what the engine is playing is this track, and would answer false
    // for any other file.
    workspace->isAuditionSource = [this] (const juce::File& f) { return f == track; };
    surface->updateTransportControls();
    // The workspace's button is checked beside the chip, so a failure shows which of the two is
    // out of step.
    EXPECT_EQ (workspace->playButton.getButtonText(), "Pause");
    EXPECT_EQ (transport.text, "PAUSE");
    EXPECT_EQ (transport.icon, ChipButton::pause);
    EXPECT_TRUE (transport.toggleState);

    // Playback stops before the pending flags go up, so CANCEL can only come from the pending
    // state and not from a running engine.
    processor->filePlaybackEngine.pause();
    pendingPlay = true;
    pending = true;
    surface->updateTransportControls();
    EXPECT_EQ (transport.text, "CANCEL");
    EXPECT_EQ (transport.icon, ChipButton::stop);
    EXPECT_TRUE (transport.toggleState);
    EXPECT_EQ (transport.getTooltip(), "Cancel pending playback.");
    // While the play is pending the position gives way to a message, and the cursor and length are
    // not shown.
    EXPECT_EQ (surface->positionLabel.getText(), "Preparing meters...");

    // Pressing it cancels through the workspace, and touches nothing else.
    int transportChanges = 0;
    surface->onTransportChanged = [&transportChanges] { ++transportChanges; };
    const auto source = processor->analysisSource;
    // Empties the log so that it holds only what the press asks for.
    asked.clear();
    clickChip (transport);
    EXPECT_EQ (asked, std::vector<juce::String> { "stop Track.wav" });
    // Unlike the file transport, which reports each press, the batch transport leaves the
    // surface's own callback silent.
    EXPECT_EQ (transportChanges, 0);
    EXPECT_EQ (processor->analysisSource, source);
}

TEST_F (BatchTransportTest, APressPlaysTheTrackFromItsPlayheadThroughTheWorkspaceOnly)
{
    surface->updateTransportControls();
    // Moved after the update, so the 0.5 in the request shows that the press reads the playhead at
    // that moment and not a value kept from the last update.
    workspace->playheadSeconds = 0.5;
    clickChip (surface->transportButton);
    EXPECT_EQ (asked, std::vector<juce::String> { "play Track.wav 0.5" });
    EXPECT_FALSE (processor->filePlaybackEngine.playing.load()) << "the editor's callback plays, not the surface";
    // A press for a batch track also leaves the analysis source as it was, where a press for a
    // file switches it.
    EXPECT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::live);
}

TEST_F (BatchTransportTest, ReturnToStartFollowsTheWorkspacesPlayheadAndSeeksItToZero)
{
    surface->updateTransportControls();
    auto& toStart = surface->waveView->returnToStartButton;
    // The playhead is at zero, so there is nowhere to return to.
    EXPECT_FALSE (toStart.enabled);

    workspace->playheadSeconds = 1.5;
    surface->updateTransportControls();
    EXPECT_TRUE (toStart.enabled) << "the workspace's playhead decides, not the slot's cursor";
    EXPECT_EQ (surface->positionLabel.getText(), "0:01.5  /  0:02.0");

    // A decoy: with a cursor away from zero in the slot, a handler that also reset the file
    // session would be caught by the check below.
    slot (0).cursorSeconds = 1.0;
    clickChip (toStart);
    EXPECT_EQ (workspace->playheadSeconds, 0.0);
    // One request and no more: moving to the start neither plays nor stops the track.
    EXPECT_EQ (asked, std::vector<juce::String> { "cursor Track.wav 0.0" });
    EXPECT_EQ (slot (0).cursorSeconds, 1.0) << "the slot's own cursor stays";
    EXPECT_FALSE (toStart.enabled);
}

TEST_F (BatchTransportTest, TheOverviewReadsADurationOfZeroAndCannotPlay)
{
    workspace->trackSelector.setSelectedId (BatchQcWorkspace::overviewItemId, juce::sendNotificationSync);
    // Sets the playhead explicitly, so the left figure is zero whatever the change of selection
    // did to it.
    workspace->playheadSeconds = 0.0;
    surface->updateTransportControls();
    EXPECT_EQ (surface->positionLabel.getText(), "0:00.0  /  0:00.0");
    // With no length there is nothing to play, and the chip is disabled although the track is
    // still in the workspace.
    EXPECT_FALSE (surface->transportButton.enabled);
}

TEST_F (BatchTransportTest, WhileTheDecodedAacIsSelectedThePreviewsLengthIsTheDuration)
{
    // The preview is built for the same 2.0 s track, but its session gets a length of 1.75 s, so
    // the readout tells which of the two lengths is in use.
    workspace->aacPreview = std::make_unique<BatchQcAacPreview> (track, 44100.0, 2.0);
    workspace->aacPreview->session = std::make_shared<FileSession>();
    workspace->aacPreview->session->analysis.result.seconds = 1.75;
    workspace->aacReady = true;
    workspace->aacSelected = true;
    surface->updateTransportControls();
    // 1.75 s reads 0:01.7: the tenths are not rounded up, unlike what a reader may expect from the
    // usual rounding.
    EXPECT_EQ (surface->positionLabel.getText(), "0:00.0  /  0:01.7");

    // The preview stays in place and ready; only the selection changes, so the selection alone
    // decides which length is shown.
    workspace->aacSelected = false;
    surface->updateTransportControls();
    EXPECT_EQ (surface->positionLabel.getText(), "0:00.0  /  0:02.0");
}

//==============================================================================
// HOST, in a plug-in.

TEST_F (PluginSurfaceToolbarTest, HostFollowsTheHostTransportAndTurningItOffStopsTheFile)
{
    fill (0, "a.wav", 2.0);
    bindPlayback();
    surface->refreshSlotSelector();
    auto& host = surface->followHostButton;
    EXPECT_EQ (host.text, "HOST");
    EXPECT_FALSE (host.toggleState);

    // The caption changes as well as the lit state, so the toggle can be read without relying on
    // colour.
    clickChip (host);
    EXPECT_TRUE (processor->followHost.load());
    EXPECT_EQ (processor->hostFollowSession, -1);
    EXPECT_EQ (host.text, "HOST ON");
    EXPECT_TRUE (host.toggleState);

    // Following the host, the transport explains itself and only returns to live.
    auto& transport = surface->transportButton;
    EXPECT_FALSE (transport.enabled);
    EXPECT_EQ (transport.getTooltip(), "Follow Host is on. Use the DAW transport and select LIVE or a file slot to compare.");
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    // The chip is disabled here, so the handler is called directly. Even then it must not start
    // the file: with the source on file it only goes back to live.
    transport.onClick();
    EXPECT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::live);

    // Turned off while the file plays: playback stops.
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    // The press above went back to live, so the file source had to be chosen again before playing.
    // Follow Host is still on at this point.
    processor->filePlaybackEngine.play();
    ASSERT_TRUE (processor->filePlaybackEngine.playing.load());
    clickChip (host);
    EXPECT_FALSE (processor->followHost.load());
    EXPECT_FALSE (processor->filePlaybackEngine.playing.load());
    // As with a pause, a start that is still waiting has to be dropped too.
    EXPECT_FALSE (processor->filePlaybackEngine.playWhenReady.load());
    EXPECT_EQ (host.text, "HOST");
    EXPECT_FALSE (host.toggleState);
    // Slot 0 is still current and analysed, so chip and tooltip return to the ordinary file state
    // at once, without a refresh.
    EXPECT_TRUE (transport.enabled);
    EXPECT_EQ (transport.getTooltip(), playFile);
}

//==============================================================================
// For a look.

TEST_F (SurfaceToolbarTest, TheToolbarWithFourSlotsPlayingAndALimitedMatchGain)
{
    // Builds the names from the slot letter: index 0 gives "Master A.wav", index 1 "Master B.wav".
    for (int index = 0; index < Processor::slotCount; ++index)
        fill (index, "Master " + juce::String::charToString ((juce::juce_wchar) ('A' + index)) + ".wav", 1.0);
    bindPlayback();
    // Slot B is the reference while slot A is shown, so REF and MATCH are lit for a slot that is
    // compared with another.
    processor->referenceSlot = 1;
    processor->loudnessMatch = true;
    // Segment 1 is slot A. The test never presses the transport: choosing the slot is what leaves
    // it lit, as the assertion below requires.
    clickBarSegment (surface->slotSelector, 1);
    // Planted after the click and before the refresh, so that the refresh puts these numbers into
    // the readout.
    slot (0).match.active = true;
    slot (0).match.limited = true;
    slot (0).match.gainDb = 2.5f;
    surface->refresh (0.0);
    ASSERT_TRUE (surface->transportButton.toggleState);

    const auto panel = juce::Colour (0xff101010);
    // The expected colour of a lit chip is computed the way it is painted, as a translucent accent
    // over the panel. An alpha of 0x29 is 41 of 255, about 16 percent, which gives roughly (23,
    // 33, 49).
    const auto litFill = panel.overlaidWith (juce::Colour (0xff3d7ce0).withAlpha ((juce::uint8) 0x29));
    ImageProbe shot (paintOver (*surface, surfaceWidth, surfaceHeight, juce::Colour (0xff0a0a0a)));
    for (auto* chip : { &surface->transportButton, &surface->linkButton, &surface->referenceButton,
                        &surface->waveView->matchButton })
        EXPECT_GT (shot.countOf (litFill, 2, chip->getBounds()), 20) << chip->text;
    // The counter-check: a chip that is not lit has none of this colour, so the counts above
    // cannot come from the panel itself.
    EXPECT_EQ (shot.countOf (litFill, 2, surface->loadReferenceButton.getBounds()), 0);
    // The tolerance is much wider than for the fills because the edges of small text are blended
    // with the background.
    EXPECT_GT (shot.countOf (amber, 40, surface->matchGainLabel.getBounds()), 0);
    EXPECT_EQ (surface->matchGainLabel.getText(), "+2.5 dB");
    // Writes the picture out so that a person can look at the toolbar as well.
    shot.save();

    // The surface is painted at twice its size, so the crop is given in doubled pixels. The added
    // suffix keeps this picture from sharing a name with the first.
    ImageProbe row (paintMagnified (*surface, surfaceWidth, surfaceHeight, juce::Colour (0xff0a0a0a), 2)
                        .getClippedImage ({ 0, 0, 2 * 900, 2 * AnalysisSurface::toolbarHeight }),
                    currentTestName() + "-toolbar");
    row.save();
}

} // namespace
} // namespace AnalysisSurfaceTransportTests
