#include "batch/BatchQcWorkspace.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "processor/FileIdentity.h"

BatchQcWorkspace::BatchQcWorkspace (FilePlaybackEngine* engine, juce::File file)
    : playbackEngine (engine),
      batchFile (std::move (file))
{
    trackSelector.addItem ("Batch overview", overviewItemId);
    trackSelector.setSelectedId (overviewItemId, juce::dontSendNotification);
    trackSelector.onChange = [this] { trackSelectionChanged(); };

    backButton.setButtonText ("Back to batch");
    backButton.onClick = [this] { showOverview(); };

    timeline.onSeek = [this] (double seconds) { seekTo (seconds); };

    playButton.setButtonText ("Play");
    playButton.onClick = [this] { togglePlayback(); };

    findingList.setModel (this);

    for (auto* visibleAtStart : std::initializer_list<juce::Component*> {
             &trackSelector, &referenceSelector, &guidelinesButton, &reportEditor, &creditEditor, &cancelScanButton,
             &savePdfButton, &chooseFolderButton, &clearBatchButton, &statusLabel, &creditLabel })
        body.addAndMakeVisible (visibleAtStart);
    for (auto* hiddenAtStart : std::initializer_list<juce::Component*> {
             &aacCheckButton, &aacSourceBar, &findingSelector, &backButton, &addToSlotButton, &timeline, &playButton,
             &timeLabel, &listHeading, &listHint, &trackTitle, &trackSummary, &findingList, &verdictBadge })
        body.addChildComponent (hiddenAtStart);

    setName ("Batch QC");
    setOpaque (true);
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (body);

    restoreBatch();
    refresh();
}

BatchQcWorkspace::~BatchQcWorkspace()
{
    stopTimer (scanTimer);
    stopTimer (transportTimer);
    stopPlayback();
    clearAacPreview();
    findingList.setModel (nullptr);
    setLookAndFeel (nullptr);
    fileChooser.reset();
}

//==============================================================================
BatchQcWorkspace::Entry* BatchQcWorkspace::shownEntry()
{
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

    backButton.setVisible (trackShown);

    body.trackView = hasWave;
    body.overviewList = ! trackShown && ! entries.empty();

    if (hasWave)
    {
        timeline.wave = &currentWave (*entry);
        timeline.markers = &currentFindings (*entry);
        timeline.seconds = auditionDuration (*entry);
    }
    else
    {
        timeline.wave = nullptr;
        timeline.markers = nullptr;
        timeline.seconds = 0.0;
    }
    timeline.playheadSeconds = 0.0;
    timeline.selectedSeconds = -1.0;
    timeline.repaint();

    refreshAacControls();

    timeline.setVisible (hasWave);
    timeLabel.setVisible (hasWave && ! externalTransport);
    playButton.setVisible (hasWave && ! externalTransport);
    playButton.setEnabled (hasWave && playbackEngine != nullptr);

    findingList.deselectAllRows();
    findingList.updateContent();
    body.resized();
    updateTransport();
}

void BatchQcWorkspace::trackSelectionChanged()
{
    stopPlayback();
    aacSelected = false;

    const auto* entry = shownEntry();
    if (entry != nullptr && entry->rate > 0.0
        && FileIdentity::isSameFileOnDisk (entry->path, entry->path, entry->bytes, entry->modified) && prepareAudition)
        prepareAudition (entry->path);

    showSelection();

    if (onTrackFocusChanged)
        onTrackFocusChanged (entry != nullptr);
}

void BatchQcWorkspace::showOverview()
{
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
        if (aacSelected && aacReady && aacPreview != nullptr && FileIdentity::isSamePath (aacPreview->source, shown->path)
            && FileIdentity::isSamePath (aacPreview->decodedFile, file))
            return true;
    }

    for (size_t index = 0; index < entries.size(); ++index)
    {
        const auto& entry = entries[index];
        const bool matches = FileIdentity::isSamePath (entry.path, file)
                          || (aacReady && aacPreview != nullptr && FileIdentity::isSamePath (aacPreview->source, entry.path)
                              && FileIdentity::isSamePath (aacPreview->decodedFile, file));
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
    if (! plainSpace || ! timeline.isVisible() || playbackEngine == nullptr)
        return false;

    togglePlayback();
    return true;
}

//==============================================================================
bool BatchQcWorkspace::isScanning() const
{
    return isTimerRunning (scanTimer);
}

void BatchQcWorkspace::visibilityChanged()
{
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
    else
        pollScan();
}

void BatchQcWorkspace::paint (juce::Graphics& g)
{
    g.fillAll (KestovarGUIPalette::background);
}

void BatchQcWorkspace::resized()
{
    body.setBounds (getLocalBounds());
}

//==============================================================================
int BatchQcWorkspace::getNumRows()
{
    if (const auto* entry = shownEntry())
        return entry->wave.empty() ? 0 : (int) currentFindings (*entry).size();
    return (int) entries.size();
}

void BatchQcWorkspace::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}
