/*
 * Builds and tears down the batch panel and keeps its controls in step with the track selector.
 * The selector's id is the single record of what is shown: shownEntry turns it into an entry, and
 * showSelection derives texts, visibility, timeline data and layout from that. User choices,
 * lookups by file and the return to the overview all end in showSelection, but only some of them
 * also stop playback or report a focus change. Timers feed in the results of background work, so
 * nothing here blocks except the destructor.
 */
#include "batch/BatchQcWorkspace.h"

#include "batch/BatchQcFile.h"
#include "batch/BatchQcWriter.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "processor/FileIdentity.h"

// The controls are built and given the look before the default credit is inserted. The refresh at
// the end shows the batch as it stands, without waiting for the stored one.
BatchQcWorkspace::BatchQcWorkspace (FilePlaybackEngine* engine, juce::File file)
    : playbackEngine (engine),
      batchFile (std::move (file)),
      writer (std::make_unique<BatchQcWriter>())
{
    buildControls();
    addToSlotButton.onClick = [this] { showSlotMenu(); };

    setName ("Batch QC");
    setOpaque (true);
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (body);
    // A text editor colours text when it is inserted, so the default credit waits for the
    // workspace's look to reach the editor.
    creditEditor.setText (BatchQcFile::defaultCredit, false);

    // The stored batch is read on the writer thread; the poll puts it in place.
    restoreBatch();
    refresh();
}

BatchQcWorkspace::~BatchQcWorkspace()
{
    // Slot analyses, a credit or a save that wait for the stored batch would be lost without
    // it: the read is waited for (at most the writer's stop time-out) and put in place now.
    if (restorePending && (! referencesAfterRestore.empty() || saveAfterRestore || creditSavePending)
        && writer->waitForRestore (BatchQcWriter::stopTimeoutMs))
        pollFiles();
    // Has to come before commitCredit: a save requested while a restore is pending is only
    // postponed, and no later poll would be left to run it.
    abandonRestore();

    // A credit typed but not yet saved is kept; with nothing waiting the file is not touched.
    commitCredit();

    stopTimer (scanTimer);
    stopTimer (transportTimer);
    stopTimer (fileTimer);
    stopPlayback();
    clearAacPreview();
    // The list holds a plain pointer to this object as its model, so it is detached while the
    // object is still whole.
    findingList.setModel (nullptr);
    // Tearing the credit editor down (its focus going with it) must save nothing.
    creditEditor.onTextChange = nullptr;
    creditEditor.onFocusLost = nullptr;
    creditEditor.onReturnKey = nullptr;
    creditEditor.onEscapeKey = nullptr;
    // lookAndFeel is a member and is destroyed before the Component base, which must not refer to
    // it by then.
    setLookAndFeel (nullptr);
    fileChooser.reset();
    // Every save asked for above is written whole before the thread goes.
    writer.reset();
}

//==============================================================================
BatchQcWorkspace::Entry* BatchQcWorkspace::shownEntry()
{
    // Id 1 is the overview and gives -1, id 0 (nothing selected) gives -2, and both yield null; id
    // 2 is entry 0. The pointer refers into the entries vector, so it must not be kept across
    // anything that adds or removes entries.
    const int index = trackSelector.getSelectedId() - 2;
    return index >= 0 && index < (int) entries.size() ? &entries[(size_t) index] : nullptr;
}

const BatchQcWorkspace::Entry* BatchQcWorkspace::shownEntry() const
{
    return const_cast<BatchQcWorkspace*> (this)->shownEntry();
}

void BatchQcWorkspace::showSelection()
{
    const auto* entry = shownEntry();
    const bool trackShown = entry != nullptr;
    const bool hasWave = trackShown && ! entry->wave.empty();
    const bool decodedAac = trackShown && isShownAsDecodedAac (*entry);
    // Static so that the reference below binds to a lasting object without copying; both branches
    // of the choice are existing vectors.
    static const std::vector<BatchQcMarker> noFindings;
    const auto& findings = hasWave ? currentFindings (*entry) : noFindings;

    backButton.setVisible (trackShown);
    addToSlotButton.setVisible (hasWave && getComparisonSlot && loadIntoSlot);
    savePdfButton.setVisible (! trackShown);
    clearBatchButton.setVisible (! trackShown);
    chooseFolderButton.setVisible (! trackShown);
    // Stays reachable on a track page while a scan runs, unlike the other batch buttons.
    cancelScanButton.setVisible (! trackShown || isScanning());

    // Both flags must be set before the body.resized() call near the end, as they tell the layout
    // which face to place.
    body.trackView = hasWave;
    body.overviewList = ! trackShown && ! entries.empty();

    verdictBadge.text = trackShown ? entry->verdict : juce::String();
    verdictBadge.setTitle (verdictBadge.text);
    verdictBadge.setVisible (verdictBadge.text.isNotEmpty());
    verdictBadge.repaint();

    trackTitle.setVisible (trackShown);
    trackSummary.setVisible (trackShown);
    trackTitle.setText (trackShown ? trackTitleText (*entry) : juce::String(), juce::dontSendNotification);
    trackSummary.setText (trackShown ? trackSummaryText (*entry) : juce::String(), juce::dontSendNotification);

    reportEditor.setText (trackShown ? trackText (*entry, false) : overview (false, false), false);

    if (hasWave)
    {
        // The timeline borrows these vectors instead of copying them. They belong to the entry or
        // the AAC preview, so after either is replaced or moved this method has to run again
        // before the timeline uses them.
        timeline.wave = &currentWave (*entry);
        timeline.markers = &findings;
        timeline.seconds = auditionDuration (*entry);
    }
    else
    {
        timeline.wave = nullptr;
        timeline.markers = nullptr;
        timeline.seconds = 0.0;
    }
    // Only a starting value: updateTransport at the end brings the playhead up to date.
    timeline.playheadSeconds = 0.0;
    timeline.selectedSeconds = -1.0;
    timeline.repaint();

    refreshAacControls();

    timeline.setVisible (hasWave);
    timeLabel.setVisible (hasWave && ! externalTransport);
    playButton.setVisible (hasWave && ! externalTransport);
    playButton.setEnabled (hasWave && playbackEngine != nullptr);

    findingSelector.setVisible (hasWave);
    // Cleared silently, so that refilling the list is not taken for a user choosing a finding,
    // which would seek.
    findingSelector.clear (juce::dontSendNotification);
    findingSelector.setTextWhenNothingSelected (decodedAac ? "Jump to decoded AAC finding" : "Jump to original finding");
    // Item ids start at 1 because a ComboBox reserves 0 for no selection: finding 0 gets id 1.
    for (size_t i = 0; i < findings.size(); ++i)
        findingSelector.addItem (findingText (findings[i]), (int) i + 1);
    findingSelector.setEnabled (! findings.empty());

    if (trackShown)
        listHeading.setText ((decodedAac ? "DECODED AAC FINDINGS  /  " : "ORIGINAL FINDINGS  /  ")
                                 + juce::String ((int) findings.size()),
                             juce::dontSendNotification);
    else
        listHeading.setText ("TRACKS  /  " + juce::String ((int) entries.size()), juce::dontSendNotification);

    if (! trackShown)
        listHint.setText ("Select a track to see its report.", juce::dontSendNotification);
    else
        listHint.setText (findings.empty() ? "No timestamped findings." : "Select a finding to move the playhead.",
                          juce::dontSendNotification);

    // A selected row number belongs to the previous content and could point at an unrelated
    // finding or track in the new one.
    findingList.deselectAllRows();
    findingList.updateContent();
    // Called directly because changed visibility alone does not lay the body out again when its
    // bounds stay the same.
    body.resized();
    updateTransport();
}

juce::String BatchQcWorkspace::trackTitleText (const Entry& entry) const
{
    const auto name = entry.path.getFileName();
    if (entry.wave.empty())
        return name;
    return name + juce::String::fromUTF8 (" \xc2\xb7 ") + (isShownAsDecodedAac (entry) ? "Decoded AAC" : "Original");
}

juce::String BatchQcWorkspace::trackSummaryText (const Entry& entry) const
{
    // Falls back to the main finding while the preview has no session to read figures from.
    // Otherwise a peak of -0.456 at 12.3456 s reads "-0.46 dBTP at 12.346 s".
    if (! isShownAsDecodedAac (entry) || aacPreview->session == nullptr)
        return mainFinding (entry);

    const auto& delivery = aacPreview->session->analysis.result.delivery;
    return "Decoded AAC true peak" + juce::String::fromUTF8 (" \xc2\xb7 ") + juce::String (delivery.truePeakDbtp, 2)
         + " dBTP at " + juce::String (delivery.truePeakSeconds, 3) + " s" + "  |  Original status: " + entry.verdict;
}

juce::String BatchQcWorkspace::findingText (const BatchQcMarker& finding)
{
    return juce::String (finding.seconds, 3) + " s   " + finding.label;
}

// A newly chosen track starts in its original variant with playback stopped. The focus callback
// comes last, when the controls already show the new selection.
void BatchQcWorkspace::trackSelectionChanged()
{
    stopPlayback();
    aacSelected = false;

    const auto* entry = shownEntry();
    // Prepares audition only for a track with a known rate whose file still has the recorded size
    // and modification time. The path is passed twice because the file is compared with its own
    // earlier state.
    if (entry != nullptr && entry->rate > 0.0
        && FileIdentity::isSameFileOnDisk (entry->path, entry->path, entry->bytes, entry->modified) && prepareAudition)
        prepareAudition (entry->path);

    showSelection();

    if (onTrackFocusChanged)
        onTrackFocusChanged (entry != nullptr);
}

void BatchQcWorkspace::showOverview()
{
    // Set without notification, so trackSelectionChanged does not run: this route does not call
    // stopPlayback and leaves aacSelected as it was.
    trackSelector.setSelectedId (overviewItemId, juce::dontSendNotification);
    showSelection();
    if (onTrackFocusChanged)
        onTrackFocusChanged (false);
}

bool BatchQcWorkspace::displayFile (const juce::File& file)
{
    if (const auto* shown = shownEntry())
    {
        if (FileIdentity::isSamePath (shown->path, file))
            return true;
        // For the shown track the decoded file counts only while that variant is selected;
        // otherwise the search below handles it.
        if (aacSelected && aacReady && aacPreview != nullptr && FileIdentity::isSamePath (aacPreview->source, shown->path)
            && FileIdentity::isSamePath (aacPreview->decodedFile, file))
            return true;
    }

    for (size_t index = 0; index < entries.size(); ++index)
    {
        const auto& entry = entries[index];
        // Here a decoded file matches its source track whether or not the decoded variant is
        // selected, and aacSelected is not changed.
        const bool matches = FileIdentity::isSamePath (entry.path, file)
                          || (aacReady && aacPreview != nullptr && FileIdentity::isSamePath (aacPreview->source, entry.path)
                              && FileIdentity::isSamePath (aacPreview->decodedFile, file));
        // A listed file without wave data is passed over, as it has no timeline to show; the
        // search then goes on.
        if (matches && ! entry.wave.empty())
        {
            trackSelector.setSelectedId ((int) index + 2, juce::dontSendNotification);
            showSelection();
            return true;
        }
    }
    return false;
}

bool BatchQcWorkspace::keyPressed (const juce::KeyPress& key)
{
    const bool plainSpace = key.getKeyCode() == juce::KeyPress::spaceKey
                         && ! key.getModifiers().isAnyModifierKeyDown();
    // Returning false leaves the key unused, so JUCE can offer it to parent components.
    if (! plainSpace || ! timeline.isVisible() || playbackEngine == nullptr)
        return false;

    togglePlayback();
    return true;
}

//==============================================================================
bool BatchQcWorkspace::isScanning() const
{
    // The timer doubles as the scanning flag, so starting or stopping it changes what every caller
    // sees as the scan state.
    return isTimerRunning (scanTimer);
}

void BatchQcWorkspace::visibilityChanged()
{
    // Only the transport poll depends on visibility; scan, AAC and file polls are left running
    // when the panel is hidden.
    if (isVisible())
        startTimer (transportTimer, transportIntervalMs);
    else
        stopTimer (transportTimer);
}

void BatchQcWorkspace::timerCallback (int timerId)
{
    if (timerId == transportTimer)
        updateTransport();
    else if (timerId == aacTimer)
        pollAacCheck();
    else if (timerId == fileTimer)
        pollFiles();
    else
        pollScan();
}

void BatchQcWorkspace::paint (juce::Graphics& g)
{
    // The component is declared opaque, so it must cover its whole area: JUCE draws nothing behind
    // it.
    g.fillAll (KestovarGUIPalette::background);
}

void BatchQcWorkspace::resized()
{
    // The body is laid out before the overview text is made again; a shown track's report is left
    // alone.
    body.setBounds (getLocalBounds());
    if (shownEntry() == nullptr)
        reportEditor.setText (overview (false, false), false);
}
