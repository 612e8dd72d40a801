// The editor's delivery page: the LIVE / FILE / BATCH scope bar, the Batch QC workspace that
// covers the view while the batch is judged, and the fourteen callbacks through which the
// workspace drives the processor's audition.
#include "gui/editor/QuillfenAudioProcessorEditor.h"

#include "gui/kit/MemberName.h"
#include "gui/views/DeliveryView.h"
#include "processor/FileIdentity.h"

namespace
{
    using Source = QuillfenAudioProcessor::AnalysisSource;

    constexpr const char* batchFileName = "Quillfen-BatchQC-DesignTest.json";

    /** Any session, the batch and AAC sessions included, holds a finished analysis. */
    bool anySessionAnalysed (const QuillfenAudioProcessor& p)
    {
        if ((p.batchSession != nullptr && p.batchSession->isAnalysed()) || (p.aacSession != nullptr && p.aacSession->isAnalysed()))
            return true;
        for (const auto& session : p.fileSessions)
            if (session.isAnalysed())
                return true;
        return false;
    }

    /** The file of the processor's current session; empty without one. */
    juce::File currentSessionFile (const QuillfenAudioProcessor& p)
    {
        const auto* session = p.fileSessionAt (p.currentSession);
        return session != nullptr ? session->analysis.file : juce::File();
    }

    /** A slot that is analysing, holds a result or a failure, misses its file or waits in
        the queue cannot take another file. */
    bool isSlotBusy (const QuillfenAudioProcessor& p, int slot)
    {
        // The slot indexes the arrays unchecked, so both callers test isSlot first.
        const auto& session = p.fileSessions[(size_t) slot];
        return session.analysis.publication().phase != FileAnalysis::AnalysisPhase::idle
            || session.missingPath.isNotEmpty() || p.queuedSlotFiles[slot].isNotEmpty();
    }

    bool isBatchOrAacCurrent (const QuillfenAudioProcessor& p) noexcept
    {
        return p.currentSession == QuillfenAudioProcessor::batchSessionIndex
            || p.currentSession == QuillfenAudioProcessor::aacSessionIndex;
    }
}

//==============================================================================
int QuillfenAudioProcessorEditor::deliveryViewIndex() const
{
    const auto& views = analysisSurface.views;
    for (size_t index = 0; index < views.size(); ++index)
        if (views[index] != nullptr && views[index]->getViewName() == "DELIVERY")
            return (int) index;
    // 0 is also a real index, so a caller cannot tell a missing DELIVERY view from one in first
    // place; deliveryView sorts this out with its cast.
    return 0;
}

DeliveryView* QuillfenAudioProcessorEditor::deliveryView() const
{
    const int index = deliveryViewIndex();
    const auto& views = analysisSurface.views;
    if (! juce::isPositiveAndBelow (index, (int) views.size()))
        return nullptr;
    return dynamic_cast<DeliveryView*> (views[(size_t) index].get());
}

void QuillfenAudioProcessorEditor::makeViewCurrent (int index)
{
    auto& surface = analysisSurface;
    // The index is stored as given, so it must be that of an existing view; the limits below
    // protect the selector alone.
    if (surface.currentView != index)
        surface.currentView = index;

    auto& selector = surface.viewSelector;
    // jmax keeps the upper limit at 0 or above: 5 items allow 0 to 4, so 7 becomes 4, and an empty
    // selector gives 0.
    const int selected = juce::jlimit (0, juce::jmax (selector.items.size(), 1) - 1, index);
    if (selected != selector.selectedIndex)
    {
        selector.selectedIndex = selected;
        selector.updateAccessibleDescription();
        selector.repaint();
    }

    surface.applyView();
}

double QuillfenAudioProcessorEditor::devicePositionSeconds() const
{
    const double rate = audioProcessor.getSampleRate();
    // 48000 live samples at 96000 Hz give 0.5 s; while no rate is set, 44100 samples give 1 s.
    return (double) audioProcessor.liveSamplesProcessed.load() / (rate > 0.0 ? rate : 44100.0);
}

//==============================================================================
void QuillfenAudioProcessorEditor::updateDeliveryWorkspace()
{
    auto& surface = analysisSurface;
    const bool deliveryShown = surface.currentView == deliveryViewIndex();
    const bool fileSource = audioProcessor.isFileSource();
    // The surface's rectangles are relative to the surface, while the scope bar and the workspace
    // are children of the editor: a scope area at (5, 8) in a surface at (10, 400) lands at (15,
    // 408).
    const auto surfaceOrigin = surface.getPosition();

    deliveryScopeBar.setVisible (deliveryShown);

    if (deliveryShown)
    {
        const bool allowed = ! batchOverview && ! batchTrackFocus;
        if (auto* view = deliveryView())
        {
            view->scopeBarAllowed = allowed;
            view->scopeBar.setVisible (allowed && ! fileSource);
        }

        deliveryScopeBar.setBounds (surface.deliveryScopeBounds + surfaceOrigin);

        // Repainted only when a segment's availability changed: this runs on every tick.
        auto& disabled = deliveryScopeBar.disabledItems;
        bool availabilityChanged = false;
        // setDisabled writes by index, so the list is first grown to three entries, also in a
        // plug-in, whose bar has two items.
        if (disabled.size() < (size_t) batchScopeSegment + 1)
        {
            disabled.resize ((size_t) batchScopeSegment + 1, false);
            availabilityChanged = true;
        }
        const auto setDisabled = [&] (int segment, bool isDisabled)
        {
            if (disabled[(size_t) segment] != isDisabled)
            {
                disabled[(size_t) segment] = isDisabled;
                availabilityChanged = true;
            }
        };
        // A focused batch track selects FILE below, so the segment stays enabled for it even when
        // no session is analysed.
        setDisabled (fileScopeSegment, ! anySessionAnalysed (audioProcessor) && ! batchTrackFocus);
        if (isStandalone())
            setDisabled (batchScopeSegment, false);
        if (availabilityChanged)
            deliveryScopeBar.repaint();

        // The overview wins over track focus, and both win over the source. With a plug-in's two
        // items the index is limited to 1.
        int selected = batchOverview ? batchScopeSegment : (batchTrackFocus || fileSource) ? fileScopeSegment : liveScopeSegment;
        selected = juce::jmin (selected, deliveryScopeBar.items.size() - 1);
        if (selected != deliveryScopeBar.selectedIndex)
        {
            deliveryScopeBar.selectedIndex = selected;
            deliveryScopeBar.updateAccessibleDescription();
            deliveryScopeBar.repaint();
        }
    }

    // A plug-in's editor leaves here on every call, since the workspace is never created there.
    if (batchQcWorkspace == nullptr)
        return;

    auto& workspace = *batchQcWorkspace;
    const auto current = currentSessionFile (audioProcessor);
    const bool batchPending = audioProcessor.batchAuditionPending;
    const auto* preview = workspace.aacPreview.get();

    // While a track's decoded AAC preview plays, the slot selector names the track.
    juce::String aacName;
    if (workspace.aacReady && preview != nullptr && FileIdentity::isSamePath (current, preview->decodedFile))
        aacName = preview->source.getFileName();
    // An empty name counts too: when the preview stops being current, the selector drops the
    // track's name. Comparing first spares a selector refresh on every tick.
    if (aacName != surface.aacPreviewName)
    {
        surface.aacPreviewName = aacName;
        surface.refreshSlotSelector();
    }

    // Follows a variant change made outside the workspace. While an audition is pending the
    // current session may still be the previous one, and copying its state would undo the choice
    // just made.
    if (! batchPending && fileSource && workspace.aacReady && preview != nullptr)
    {
        const bool decoded = FileIdentity::isSamePath (current, preview->decodedFile);
        if (decoded || FileIdentity::isSamePath (current, preview->source))
        {
            if (workspace.aacSelected != decoded)
            {
                workspace.aacSelected = decoded;
                workspace.showSelection();
            }
        }
    }

    // The order matters: displayFile is asked only with the file source and when neither flag
    // already decides.
    const bool visible = deliveryShown
                      && (batchOverview || batchTrackFocus || (fileSource && workspace.displayFile (current)));
    if (visible)
        workspace.setBounds (surface.viewBounds + surfaceOrigin);
    workspace.setVisible (visible);

    // A raw pointer is enough, because the workspace is declared before the surface and so is
    // destroyed after it. In the overview, or while the workspace is hidden, the surface gets
    // null.
    surface.batchTransport = visible && ! batchOverview && workspace.timeline.isVisible() ? &workspace : nullptr;
    surface.updateTransportControls();
}

void QuillfenAudioProcessorEditor::ensureBatchQcWorkspace()
{
    // Batch QC belongs to the application; a plug-in's editor never builds it.
    if (batchQcWorkspace != nullptr || ! isStandalone())
        return;

    const auto batchFile = QuillfenPreferences::productSettingsOptions().getDefaultFile().getSiblingFile (batchFileName);
    batchQcWorkspace = std::make_unique<BatchQcWorkspace> (&audioProcessor.filePlaybackEngine, batchFile);

    auto& workspace = *batchQcWorkspace;
    KestovarGUI::nameMembers ({ { &workspace, "batchQcWorkspace" } });
    // The analysis surface's transport drives the workspace, so its own play button and time label
    // are hidden.
    workspace.externalTransport = true;
    workspace.playButton.setVisible (false);
    workspace.timeLabel.setVisible (false);
    workspace.showSelection();

    installBatchQcCallbacks (workspace);

    // In front of the panels, behind the question cards, the about card and the logo.
    addChildComponent (workspace);
    workspace.toBehind (&slotLoadOverlay);

    resized();
}

void QuillfenAudioProcessorEditor::showBatchOverview()
{
    // Callers finish with updateDeliveryWorkspace, which turns these flags into what is visible.
    // They also check for the standalone application first, as elsewhere the overview flag would
    // be set with no workspace behind it.
    batchOverview = true;
    batchTrackFocus = false;
    ensureBatchQcWorkspace();

    if (batchQcWorkspace != nullptr)
    {
        batchQcWorkspace->trackSelector.setSelectedId (BatchQcWorkspace::overviewItemId, juce::dontSendNotification);
        batchQcWorkspace->showSelection();
    }
}

void QuillfenAudioProcessorEditor::showBatchQc()
{
    if (! isStandalone())
        return;

    // The page comes first: updateDeliveryWorkspace keeps the workspace hidden under any other
    // view.
    makeViewCurrent (deliveryViewIndex());
    showBatchOverview();

    updateDeliveryWorkspace();
}

//==============================================================================
void QuillfenAudioProcessorEditor::installBatchQcCallbacks (BatchQcWorkspace& workspace)
{
    // The workspace outlives the panels when the editor goes, and its destructor stops
    // playback: the callbacks it can still reach then touch the processor only.
    auto& p = audioProcessor;

    workspace.onTrackFocusChanged = [this] (bool focused)
    {
        batchOverview = ! focused;
        batchTrackFocus = focused;
        updateDeliveryWorkspace();
    };
    workspace.getComparisonSlot = [this] (int slot, const juce::File& file) { return comparisonSlot (slot, file); };
    workspace.loadIntoSlot = [this] (int slot, const juce::File& file) { loadBatchTrackIntoSlot (slot, file); };
    workspace.prepareAudition = [this] (const juce::File& file) { prepareBatchAudition (file); };
    workspace.analyseSingleFile = [&p] (const juce::File& file) { return p.requestFileAnalysis (file); };
    workspace.playAudition = [&p] (const juce::File& file, double seconds) { p.requestBatchAudition (file, seconds, true); };
    workspace.setAuditionCursor = [&p] (const juce::File& file, double seconds)
    {
        // Three cases: the file that is the playback source moves the playhead; a prepared file
        // that is not stores the position, and moves the start of a waiting playback with it; any
        // other file is ignored. A cursor set to 12.5 while play is waiting thus makes 12.5 s the
        // start.
        if (p.isBatchPlaybackSource (file))
        {
            p.setFileCursorSeconds (seconds);
        }
        else if (p.batchSession != nullptr && FileIdentity::isSamePath (p.batchSession->analysis.file, file))
        {
            p.batchSession->cursorSeconds = seconds;
            if (p.batchAuditionPlay)
                p.batchAuditionStartSeconds = seconds;
        }
    };
    workspace.stopAudition = [&p] (const juce::File& file)
    {
        // Cleared first so that a waiting request cannot start playback after the stop.
        p.batchAuditionPending = p.batchAuditionPlay = false;
        // A track can play from the batch session, the AAC session or the slot that already held
        // it; audition from an unrelated slot goes on. batchReadySlot is part of this test and so
        // is reset after it.
        if (isBatchOrAacCurrent (p) || p.batchReadySlot == p.currentSession || p.isBatchPlaybackSource (file))
            p.stopAudition();
        p.batchReadySlot = -1;
    };
    workspace.switchAudition = [this] (const juce::File& file, double seconds, bool play, std::shared_ptr<FileSession> aacSession)
    {
        // A session selects the decoded AAC and is handed on with its ownership; null selects the
        // source file.
        if (aacSession != nullptr)
            audioProcessor.requestAacAudition (std::move (aacSession), seconds, play);
        else
            audioProcessor.requestBatchAudition (file, seconds, play);
        updateDeliveryWorkspace();
    };
    workspace.isAuditionPlaying = [&p] (const juce::File& file) { return p.isFileSource() && p.isBatchPlaybackSource (file); };
    workspace.clearAudition = [this] { clearBatchAudition(); };
    workspace.isAuditionSource = [&p] (const juce::File& file) { return p.isBatchPlaybackSource (file); };
    workspace.isPendingAuditionPlay = [&p] { return p.batchAuditionPlay; };
    workspace.isAuditionPending = [&p] { return p.batchAuditionPending; };
}

BatchQcWorkspace::ComparisonSlot QuillfenAudioProcessorEditor::comparisonSlot (int slot, const juce::File& file) const
{
    using ComparisonSlot = BatchQcWorkspace::ComparisonSlot;
    const int ready = audioProcessor.findReadyReference (file);

    // Only a slot can hold the ready analysis: "no slot" never matches "found nowhere".
    if (QuillfenAudioProcessor::isSlot (slot) && ready == slot)
        return ComparisonSlot::alreadyLoaded;
    // Tested after alreadyLoaded because a slot with a finished analysis also counts as busy. A
    // file ready in slot 2 gives loadedElsewhere for an idle slot 0, but occupied if slot 0 is
    // busy.
    if (QuillfenAudioProcessor::isSlot (slot) && isSlotBusy (audioProcessor, slot))
        return ComparisonSlot::occupied;
    return ready >= 0 ? ComparisonSlot::loadedElsewhere : ComparisonSlot::free;
}

void QuillfenAudioProcessorEditor::loadBatchTrackIntoSlot (int slot, const juce::File& file)
{
    auto& p = audioProcessor;
    if (! QuillfenAudioProcessor::isSlot (slot))
        return;

    const int ready = p.findReadyReference (file);
    if (ready == slot)
    {
        // The slot is selected before the source, so that the file source begins with this track
        // rather than the previously current session.
        p.selectFileSession (slot, false);
        p.setAnalysisSource (Source::file);
        batchTrackFocus = false;
        updateDeliveryWorkspace();
        analysisSurface.refresh (devicePositionSeconds());
        return;
    }

    // The slot may have changed since the workspace asked about it, so everything is tested here;
    // a track ready in another slot is not loaded twice.
    const bool loadable = ! isSlotBusy (p, slot) && file.existsAsFile() && FileAnalysis::isSupported (file) && ready < 0;
    if (! loadable)
        return;

    // A track sent to a slot is a comparison: its finished analysis must not take the
    // source away from what is judged now.
    const bool pendingSource = p.pendingFileSource;
    const bool started = p.startAnalysisInSlot (slot, file);
    p.pendingFileSource = pendingSource;
    if (started)
        analysisSurface.refresh (devicePositionSeconds());
}

void QuillfenAudioProcessorEditor::prepareBatchAudition (const juce::File& file)
{
    auto& p = audioProcessor;
    p.batchReadySlot = -1;

    if (const int ready = p.findReadyReference (file); ready >= 0)
    {
        // The track is auditioned from the slot that already holds it.
        p.batchAuditionPending = p.batchAuditionPlay = false;
        p.selectFileSession (ready, false);
        p.setAnalysisSource (Source::file);
        // Lets the stop and clear callbacks recognise this slot's playback as the batch's.
        p.batchReadySlot = ready;
        return;
    }

    p.prepareBatchFile (file);
    // The request is marked only if the batch session now holds this file, and before the sync, so
    // that the sync sees it.
    if (p.batchSession != nullptr && FileIdentity::isSamePath (p.batchSession->analysis.file, file))
    {
        p.batchAuditionPending = true;
        p.syncBatchAudition();
    }
}

void QuillfenAudioProcessorEditor::clearBatchAudition()
{
    auto& p = audioProcessor;
    p.batchAuditionPending = p.batchAuditionPlay = false;
    // Playback that does not come from the batch is left alone.
    if (isBatchOrAacCurrent (p) || p.batchReadySlot == p.currentSession)
        p.stopAudition();
    p.batchReadySlot = -1;

    if (isBatchOrAacCurrent (p))
    {
        // Leaves the batch and AAC sessions before they are released and emptied below, or the
        // current index would refer to a session that is gone.
        p.selectFileSession (p.selectedSlot, false);
        // Back to live: the processor counts the change, clears the batch flags, forgets the
        // followed session and stops audition.
        if (! p.isFileAnalysisReady())
            p.setAnalysisSource (Source::live);
    }

    p.aacSession.reset();

    if (p.batchSession != nullptr)
    {
        // The batch session object itself is kept; its analysis and playhead are emptied.
        p.batchSession->analysis.clear();
        p.batchSession->cursorSeconds = 0.0;
    }
}
