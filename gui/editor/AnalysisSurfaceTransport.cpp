// AnalysisSurface: the transport chip, return to start, the position and MATCH readouts, and
// the REF, LINK and HOST chips, for the current file session or the selected Batch QC track.
#include "gui/editor/AnalysisSurface.h"
#include "gui/editor/OverlayFrame.h"

#include "batch/BatchQcWorkspace.h"
#include "gui/kit/FocusRing.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Theme.h"
#include "gui/views/WaveView.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    using Processor = QuillfenAudioProcessor;

    /** A MATCH gain cut to keep the audition at or below 0 dBTP. */
    const juce::Colour limitedGainColour { 0xffe0a83d };

    /** Loudness at or below this (or not finite) is no loudness. */
    constexpr float absentLoudnessLufs = -140.0f;

    const char* const positionSeparator = "  /  ";
    const char* const noPosition = "-- / --";

    juce::String positionText (double positionSeconds, double durationSeconds)
    {
        return Theme::transportTime (positionSeconds) + positionSeparator + Theme::transportTime (durationSeconds);
    }

    /** Writes a chip's caption, icon and lit state, repainting only when one changed. */
    void showChipState (ChipButton& chip, const juce::String& text, ChipButton::Icon icon, bool lit)
    {
        if (chip.text == text && chip.icon == icon && chip.toggleState == lit)
            return;
        chip.text = text;
        chip.icon = icon;
        chip.toggleState = lit;
        chip.repaint();
    }

    void showTooltip (juce::SettableTooltipClient& client, const juce::String& tooltip)
    {
        if (client.getTooltip() != tooltip)
            client.setTooltip (tooltip);
    }

    /** REF's tooltip: who the reference is and what a press would do. */
    juce::String referenceTooltip (int reference, int current, bool referenceCleared, bool eligible)
    {
        // A set reference is handled first, so referenceCleared matters only when there is none.
        // Past the inner test the reference is some other slot than the current session.
        if (reference >= 0)
        {
            if (reference == current)
                return "Slot " + OverlayFrame::slotLetter (reference)
                       + " is the loudness reference. Press to clear it and compare against the live program.";

            const auto first = "Slot " + OverlayFrame::slotLetter (reference) + " is the loudness reference; MATCH brings this slot to its loudness. ";
            if (eligible)
                return first + "Press to make slot " + OverlayFrame::slotLetter (current) + " the reference instead.";
            // A slot that is not eligible gets its own reason; a batch or AAC session falls
            // through to the general advice.
            if (Processor::isSlot (current))
                return first + "Slot " + OverlayFrame::slotLetter (current) + " cannot be the reference until it has been analyzed.";
            return first + "Select an analyzed file slot to choose a new one.";
        }

        if (referenceCleared)
        {
            const juce::String first ("The loudness reference was removed, so MATCH has nothing to compare against. ");
            return eligible ? first + "Press to make slot " + OverlayFrame::slotLetter (current) + " the reference."
                            : first + "Select a loaded slot to choose a new one.";
        }

        return eligible ? "No reference chosen, so MATCH compares against the live program. Press to make slot "
                              + OverlayFrame::slotLetter (current) + " the reference."
                        : juce::String ("A slot can only be the loudness reference once it has been analyzed.");
    }

    /** The session the MATCH readout reports: the batch or AAC session while current and
        present, else the slot at the current index, clamped to A-D. */
    const FileSession& matchSession (const Processor& p)
    {
        // When the current session is absent, the clamp below still yields a valid slot: a
        // negative index gives slot 0 and one past the slots gives the last.
        if (const auto* session = p.fileSessionAt (p.currentSession))
            return *session;
        return p.fileSessions[(size_t) juce::jlimit (0, Processor::slotCount - 1, p.currentSession)];
    }

    bool anySessionAnalysedToPlay (const Processor& p)
    {
        // The literals 0 to 3 are the slots, so a change to slotCount has to be repeated here.
        for (const int index : { Processor::batchSessionIndex, Processor::aacSessionIndex, 0, 1, 2, 3 })
            if (const auto* session = p.fileSessionAt (index); session != nullptr && session->isAnalysed())
                return true;
        return false;
    }

    // The standalone build never counts as following, whatever the flag holds.
    bool isFollowingHost (const Processor& p) { return ! p.isStandalone() && p.followHost.load(); }
}

//==============================================================================
bool AnalysisSurface::isCurrentSessionReferenceEligible() const
{
    const int current = processor.currentSession;
    // Must come before the array access below, as batch and AAC indices do not address
    // fileSessions.
    if (! Processor::isSlot (current))
        return false;

    const auto& session = processor.fileSessions[(size_t) current];
    const float loudness = session.analysis.result.integratedLufs;
    // The comparison is strict: -140.0 LUFS is refused and -139.9 passes. The finite test is what
    // turns away positive infinity; NaN and negative infinity would fail the comparison anyway.
    return session.isAnalysed() && std::isfinite (loudness) && loudness > absentLoudnessLufs;
}

void AnalysisSurface::refreshReferenceChip()
{
    // Folds every index that is not a slot into -1, so the code below only has to test for zero or
    // more.
    const int reference = Processor::isSlot (processor.referenceSlot) ? processor.referenceSlot : -1;
    const int current = processor.currentSession;
    const bool eligible = isCurrentSessionReferenceEligible();

    showChipState (referenceButton, reference >= 0 ? "REF " + OverlayFrame::slotLetter (reference) : juce::String ("REF"),
                   ChipButton::none, reference >= 0);
    // Enabled when a press would do something. With slot 1 as reference and current, it can be
    // cleared even if no longer eligible; with slot 2 current, slot 2 must be eligible.
    referenceButton.setEnabledFlag ((reference >= 0 && reference == current) || eligible);
    showTooltip (referenceButton, referenceTooltip (reference, current, processor.referenceCleared, eligible));
}

void AnalysisSurface::refreshMatchGain()
{
    const auto& match = matchSession (processor).match;

    const auto colour = match.limited ? limitedGainColour : KestovarGUIPalette::textPrimary;
    if (matchGainLabel.findColour (juce::Label::textColourId) != colour)
        matchGainLabel.setColour (juce::Label::textColourId, colour);

    // Needs MATCH switched on and a match in effect; otherwise the readout is blanked but keeps
    // its place in the toolbar.
    const bool shown = waveView->matchButton.toggleState && match.active;
    matchGainLabel.setText (shown ? WaveView::matchGainText (match.gainDb) : juce::String(), juce::dontSendNotification);
}

//==============================================================================
void AnalysisSurface::updateTransportControls()
{
    // Goes first because refreshMatchGain() reads the MATCH button's toggle state, which belongs
    // to WaveView.
    waveView->refreshTransport();
    refreshMatchGain();

    // batchTransport selects the mode. transportClicked() and returnToStartClicked() test the same
    // pointer, so the chips act on the transport they display.
    if (batchTransport != nullptr)
        updateBatchTransport (*batchTransport);
    else
        updateFileTransport();
}

void AnalysisSurface::updateBatchTransport (BatchQcWorkspace& workspace)
{
    // The workspace updates before anything is read, since the chip below copies its play button's
    // caption.
    workspace.updateTransport();
    KestovarGUI::refreshFocusRing (workspace.aacSourceBar);
    workspace.refreshAacControls();

    const auto caption = workspace.playButton.getButtonText().toUpperCase();
    // The caption serves as the state: "CANCEL" gives the stop icon, "PAUSE" the pause icon, and
    // both light the chip. Rewording the workspace's button would change the icon chosen here.
    const bool cancels = caption == "CANCEL";
    const auto icon = cancels ? ChipButton::stop : caption == "PAUSE" ? ChipButton::pause : ChipButton::play;
    showChipState (transportButton, caption, icon, caption != "PLAY");
    transportButton.setEnabledFlag (workspace.timeline.isVisible() && workspace.playbackEngine != nullptr);
    showTooltip (transportButton, cancels ? "Cancel pending playback." : "Play or pause the selected batch track.");

    waveView->returnToStartButton.setEnabledFlag (workspace.playheadSeconds > 0.0);

    // The first test checks that a callback is set, since calling an empty std::function throws.
    if (workspace.isAuditionPending && workspace.isAuditionPending())
    {
        positionLabel.setText ("Preparing meters...", juce::dontSendNotification);
    }
    else
    {
        // The overview names no track and reads a duration of 0.
        const auto* entry = workspace.shownEntry();
        const double duration = entry != nullptr ? workspace.auditionDuration (*entry) : 0.0;
        positionLabel.setText (positionText (workspace.playheadSeconds, duration), juce::dontSendNotification);
    }
}

void AnalysisSurface::updateFileTransport()
{
    const bool playing = processor.filePlaybackEngine.playing.load();
    showChipState (transportButton, playing ? "PAUSE" : "PLAY", playing ? ChipButton::pause : ChipButton::play, playing);

    const bool followingHost = isFollowingHost (processor);
    // One analysed session is enough to enable the chip, even if it is not the current one. Follow
    // Host disables it because the DAW transport is in charge then.
    transportButton.setEnabledFlag (anySessionAnalysedToPlay (processor) && ! followingHost);

    const auto* current = processor.fileSessionAt (processor.currentSession);
    const bool currentAnalysed = current != nullptr && current->isAnalysed();

    if (followingHost)
        showTooltip (transportButton, "Follow Host is on. Use the DAW transport and select LIVE or a file slot to compare.");
    else if (currentAnalysed)
        showTooltip (transportButton, "Play or pause the selected file.");
    else
        showTooltip (transportButton, "Select an analyzed file before starting playback.");

    // currentAnalysed implies a non-null session, and only the chosen branch is evaluated, so the
    // pointer is not read when there is no session.
    positionLabel.setText (currentAnalysed ? positionText (current->cursorSeconds, current->analysis.result.seconds)
                                           : juce::String (noPosition),
                           juce::dontSendNotification);
}

//==============================================================================
void AnalysisSurface::transportClicked()
{
    // The batch path ends here: it refreshes the transport controls but neither the slot selector
    // nor onTransportChanged.
    if (batchTransport != nullptr)
    {
        batchTransport->togglePlayback();
        updateTransportControls();
        return;
    }

    // With Follow Host on the file source, this returns to the host programme.
    processor.toggleFileAudition();
    refreshSlotSelector();
    if (onTransportChanged)
        onTransportChanged();
}

void AnalysisSurface::returnToStartClicked()
{
    if (batchTransport != nullptr)
        batchTransport->seekTo (0.0);
    else if (waveReturnToStart)
        waveReturnToStart();
    refreshSlotSelector();
}

void AnalysisSurface::referenceClicked()
{
    const int reference = processor.referenceSlot;
    const int current = processor.currentSession;

    // With reference 1, a press on slot 1 gives -1, a press on an eligible slot 2 gives 2, and a
    // press on an ineligible slot 2 leaves 1, which skips the update below.
    int newReference = reference;
    if (reference >= 0 && reference == current)
        newReference = -1;   // MATCH compares against the live programme again
    else if (isCurrentSessionReferenceEligible())
        newReference = current;

    if (newReference != reference)
    {
        // A press is a deliberate choice, so after clearing the reference this way the tooltip
        // says none is chosen rather than that it was removed.
        processor.referenceCleared = false;
        processor.referenceSlot = newReference;
        ++processor.sessionChangeCount;
        // The old partner and every slot's match values are dropped before updateLoudnessMatch()
        // runs, so no gain worked out against the previous reference is carried into the new
        // match.
        processor.forgetMatchPartner();
        for (auto& session : processor.fileSessions)
            clearMatchValues (session.match);
        processor.updateLoudnessMatch();
    }

    refreshSlotSelector();
    repaint();
}

void AnalysisSurface::linkClicked()
{
    processor.positionLink = ! processor.positionLink;
    ++processor.sessionChangeCount;
    // Switching LINK on takes the current session's cursor as the shared position. Switching it
    // off, or having no current session, leaves the last linked position unchanged.
    if (processor.positionLink)
        if (const auto* session = processor.fileSessionAt (processor.currentSession))
            processor.linkedCursorSeconds = session->cursorSeconds;
    refreshSlotSelector();
}

void AnalysisSurface::followHostClicked()
{
    const bool following = ! processor.followHost.load();
    processor.followHost.store (following);
    // Reset before syncHostFollow() below, so that the sync does not start from the session
    // recorded under the previous setting.
    processor.hostFollowSession = -1;

    // Leaving Follow Host stops an audition only on the file source; on LIVE there is no stop
    // call. analysisSource is held as an int, hence the cast.
    if (! following && processor.analysisSource == (int) Processor::AnalysisSource::file)
        processor.stopAudition();

    processor.syncHostFollow();
    refreshSlotSelector();
}
