/*
 * Runs the editor's periodic work from the timer. Each tick first brings shared processor state up
 * to date: the selected source, the file bound to the playback engine, the Batch QC references and
 * the cursor probe request. It then takes a signature of that state and compares it with the last
 * one, so with a file source the panels are refreshed only on a change or at a fixed interval,
 * while a live source refreshes them on every tick. The engine and analyser values are read
 * through atomics, and generation numbers tell fresh data from data left over by an earlier file,
 * position or session.
 */
#include "gui/editor/QuillfenAudioProcessorEditor.h"

#include "app/QuillfenUpdate.h"
#include "batch/BatchQcWorkspace.h"
#include "gui/views/SpectralView.h"
#include "processor/FileIdentity.h"

#include <cmath>

namespace
{
using Phase = FileAnalysis::AnalysisPhase;
} // namespace

//==============================================================================
bool QuillfenAudioProcessorEditor::FileTickSignature::sameFileState (const FileTickSignature& o) const noexcept
{
    // Plain == throughout, so a NaN in any compared field counts as a change.
    return sourceIsFile == o.sourceIsFile && analysisId == o.analysisId && phase == o.phase
        && viewIndex == o.viewIndex && cursorSeconds == o.cursorSeconds && playing == o.playing
        && delivering == o.delivering && endReached == o.endReached && auditionEngaged == o.auditionEngaged
        && matchGainDb == o.matchGainDb && appliedGainDb == o.appliedGainDb
        && matchRequestedDb == o.matchRequestedDb && matchActive == o.matchActive
        && matchLimited == o.matchLimited && loudnessMatch == o.loudnessMatch
        && probeRequestSerial == o.probeRequestSerial && probeResultSerial == o.probeResultSerial
        && peakLeftDb == o.peakLeftDb && peakRightDb == o.peakRightDb
        && auditionTruePeakDb == o.auditionTruePeakDb;
}

// Converts a linear level to decibels with a floor: 1.0 gives 0 dB and 0.5 about -6 dB. Zero,
// negative, infinite and NaN input all give noLevelDb, so the logarithm is taken only of a finite
// positive number.
float QuillfenAudioProcessorEditor::levelDb (float linear) noexcept
{
    if (! (std::isfinite (linear) && linear > 0.0f))
        return MeterColumn::noLevelDb;
    return std::max (20.0f * std::log10 (linear), MeterColumn::noLevelDb);
}

//==============================================================================
void QuillfenAudioProcessorEditor::timerCallback()
{
    if (beforeTick)
        beforeTick();
    ++ticks;

    if (analysisSurface.spectralView != nullptr)
        analysisSurface.spectralView->syncSpectrogramLayer();

    rescueKeyboardFocus();

    const int liveGeneration = audioProcessor.liveSessionGeneration.load();
    // Only a difference matters, so several resets between two ticks are applied once.
    if (liveGeneration != lastLiveSessionGeneration)
    {
        lastLiveSessionGeneration = liveGeneration;
        applyLiveSessionReset();
    }

    pollUpdateCheck();
    updateBadgeFocusRing();

    // Read once, before the file-session steps: the refresh shows the device time of this
    // moment even when the steps below rebind the engine.
    const double positionSeconds = devicePositionSeconds();

    // These steps come before the signature is taken, so a source switch or a new binding shows in
    // the same tick. The source is switched first because the probe request further down depends
    // on it.
    switchToFileWhenReady();
    audioProcessor.syncBatchAudition();
    bindPlaybackToCurrentSession();
    if (isStandalone())
        handOverBatchReferences();
    updateDeliveryWorkspace();
    askAboutRateWhenFree();
    audioProcessor.syncFileCursorToPlayback();
    audioProcessor.updateLoudnessMatch();
    postCursorProbeRequest();

    // Call this once per tick at most: it stores the new signature and advances the interval
    // counter, so a second call would compare the state with itself.
    if (fileStateNeedsRefresh())
    {
        ++refreshes;
        driveModules (positionSeconds);
        feedMeterColumn();
        analysisSurface.refresh (positionSeconds);
        statusBar.refresh();
    }

    // Kept outside the refresh branch, so the frame follows the audition path even on a tick that
    // redraws nothing else.
    showSoloFrame();

    writeUiStateIfDue();
}

//==============================================================================
void QuillfenAudioProcessorEditor::rescueKeyboardFocus()
{
    // A focused child that went away leaves nothing with focus, and the window's keys with it.
    // isShowing() asks the window system whether the window is minimised, a round trip to
    // the display server: it is asked last, only when the focus is actually gone.
    if (getWantsKeyboardFocus()
        && juce::Component::getCurrentlyFocusedComponent() == nullptr
        && juce::Component::getCurrentlyModalComponent() == nullptr
        && isShowing())
        grabKeyboardFocus();
}

// Lets updateCheckTick - 1 ticks pass, starts the check on the next one and from then on polls the
// service. Any status other than updateAvailable leaves the polling on; once an update has been
// taken, updateResultTaken ends it and the badge is set up a single time.
void QuillfenAudioProcessorEditor::pollUpdateCheck()
{
    if (! updateCheckStarted)
    {
        if (++updateCheckTickCount < updateCheckTick)
            return;

        updateCheckStarted = true;
        // The service starts its thread only on its first request in the process; a later
        // editor finds it past idle and only reads the answer.
        if (auto* service = KestovarUpdate::serviceFor (QuillfenUpdate::config()))
            service->startCheck();
    }

    if (updateResultTaken)
        return;

    auto* service = KestovarUpdate::serviceFor (QuillfenUpdate::config());
    if (service == nullptr || service->getStatus() != KestovarUpdate::Status::updateAvailable)
        return;

    updateResultTaken = true;
    updateAvailable = true;
    updateLatestVersion = service->getLatestVersion();
    updateReleaseNotesUrl = service->getConfig().releaseNotesUrl;

    updateBadge.setDescription ("Quillfen " + updateLatestVersion + " is available");
    updateBadge.setEnabled (true);
    updateBadge.setVisible (true);
    aboutCard.setUpdateInfo (updateAvailable, updateLatestVersion, updateReleaseNotesUrl);
    repaint();
}

// The ring appears only when the badge has focus that did not come from the mouse. Losing focus
// clears focusFromMouse, so a click does not hide the ring when the badge is later reached by
// keyboard.
void QuillfenAudioProcessorEditor::updateBadgeFocusRing()
{
    bool wanted = false;
    if (! updateBadge.hasKeyboardFocus (false))
        updateBadge.focusFromMouse = false;
    else
        wanted = ! updateBadge.focusFromMouse;

    if (wanted != updateBadge.showFocusRing)
    {
        updateBadge.showFocusRing = wanted;
        updateBadge.repaint();
    }
}

//==============================================================================
void QuillfenAudioProcessorEditor::switchToFileWhenReady()
{
    // The wish to show the file stays pending until the current session is analysed, so the source
    // does not move to a file with nothing to show. It is cleared before the switch, so it acts
    // once.
    if (! audioProcessor.pendingFileSource)
        return;

    const auto* session = audioProcessor.fileSessionAt (audioProcessor.currentSession);
    if (session == nullptr || ! session->isAnalysed())
        return;

    audioProcessor.pendingFileSource = false;
    audioProcessor.setAnalysisSource (QuillfenAudioProcessor::AnalysisSource::file);
}

// Compares the session's analysis id with the one last bound and rebinds only when they differ.
// Going from a session with id 7 to one with id 9 loads the new file and puts its cursor at 0;
// returning to 7 is a change again and rewinds that one too. Id 0 stands for nothing to play.
void QuillfenAudioProcessorEditor::bindPlaybackToCurrentSession()
{
    auto* session = audioProcessor.fileSessionAt (audioProcessor.currentSession);
    const std::uint64_t generation = session != nullptr ? session->analysisId() : 0;
    if (generation == audioProcessor.playbackSessionGeneration)
        return;

    audioProcessor.playbackSessionGeneration = generation;
    if (session != nullptr)
        session->cursorSeconds = 0.0;

    // A missing session gives generation 0, so a non-zero generation also proves that the pointer
    // below is not null.
    if (generation != 0)
    {
        const auto& analysis = session->analysis;
        audioProcessor.fileCursorProbe.setFile (analysis.file);
        audioProcessor.filePlaybackEngine.setFile (analysis.file, analysis.result.seconds, analysis.result.sampleRate);
        return;
    }

    // The probe and the engine let go of the file together, so neither goes on working with a file
    // the session no longer has.
    audioProcessor.fileCursorProbe.clear();
    audioProcessor.filePlaybackEngine.clear();
    audioProcessor.postSrcPeakScan.reset();
}

// Each slot can hold one reference waiting for its analysis. It is kept while the slot holds
// another path or is still analysing, and is looked at again on the next tick. Once the analysis
// of the matching file has ended, the reference is used or dropped.
void QuillfenAudioProcessorEditor::handOverBatchReferences()
{
    for (int slot = 0; slot < QuillfenAudioProcessor::slotCount; ++slot)
    {
        auto& reference = pendingBatchReferencePaths[(size_t) slot];
        if (reference == juce::File())
            continue;

        const auto& session = audioProcessor.fileSessions[(size_t) slot];
        const auto& analysis = session.analysis;

        // Still queued behind another slot, or the slot was emptied: the next load into it
        // replaces the reference.
        if (! FileIdentity::isSamePath (analysis.file, reference))
            continue;
        if (analysis.publication().phase == Phase::analysing)
            continue;

        // Only the file that was measured, as it is on disk now, reaches Batch QC.
        const auto* result = session.trustedResult();
        if (result != nullptr
            && FileIdentity::isSameFileOnDisk (reference, analysis.file, analysis.fileSize, analysis.fileModifiedMs))
        {
            // The workspace is created only when there is a result to give it, and the pointer is
            // still checked afterwards.
            ensureBatchQcWorkspace();
            if (batchQcWorkspace != nullptr)
                batchQcWorkspace->addAnalysedReference (reference, *result);
        }

        // Cleared whether or not the result was handed over. A failed analysis or a file changed
        // on disk would otherwise be checked again on every tick.
        reference = juce::File();
    }
}

// Any of these cards being open puts the question off without losing it, since
// shouldAskAboutRate() is consulted again on each later tick.
void QuillfenAudioProcessorEditor::askAboutRateWhenFree()
{
    for (juce::Component* overlay : std::initializer_list<juce::Component*> {
             &slotLoadOverlay, &rateMismatchOverlay, &clearRecentOverlay, &clearSlotOverlay,
             &saveSessionOverlay, &sessionErrorOverlay })
        if (overlay->isVisible())
            return;

    const int session = audioProcessor.currentSession;
    if (! audioProcessor.shouldAskAboutRate (session))
        return;

    // A card that cannot be shown (a rate not above 0) counts as asked, so it is not offered
    // again on every tick.
    if (! rateMismatchOverlay.askAbout (session) && QuillfenAudioProcessor::isSlot (session))
    {
        auto& slot = audioProcessor.fileSessions[(size_t) session];
        // The mark holds the analysis id and not just a flag, so it belongs to this one analysis
        // and does not cover a later one in the same slot.
        slot.rateCheckedAnalysisId = slot.analysisId();
    }
}

void QuillfenAudioProcessorEditor::postCursorProbeRequest()
{
    if (! audioProcessor.isFileSource())
        return;

    const auto* session = audioProcessor.fileSessionAt (audioProcessor.currentSession);
    if (session == nullptr || ! session->isAnalysed())
        return;

    // A view that owns the cursor probe is left to it, and the editor posts nothing of its own.
    if (const auto* view = currentAnalysisView(); view != nullptr && view->ownsCursorProbe())
        return;

    audioProcessor.fileCursorProbe.post (session->cursorSeconds, tickProbeWindowSeconds);
}

//==============================================================================
AnalysisView* QuillfenAudioProcessorEditor::currentAnalysisView() const noexcept
{
    // The index is checked against the list, and callers must be ready for nullptr both here and
    // from an empty entry.
    const int index = analysisSurface.currentView;
    if (index < 0 || index >= (int) analysisSurface.views.size())
        return nullptr;
    return analysisSurface.views[(size_t) index].get();
}

// Gives a level only while audition metering is active, the engine is playing, true peak is
// enabled and the meters are valid. In any other case the held peak could belong to earlier
// playback, so noLevelDb is returned.
float QuillfenAudioProcessorEditor::auditionTruePeakDb() const noexcept
{
    const auto& engine = audioProcessor.filePlaybackEngine;
    const auto& analyzer = engine.auditionAnalyzer;
    if (audioProcessor.auditionMeteringActive.load() && engine.playing.load() && analyzer.truePeakEnabled
        && analyzer.metersAreValid())
        return levelDb (analyzer.truePeakTracker.heldPeak.load());
    return MeterColumn::noLevelDb;
}

// Gathers what the file display depends on into one value. Fields without a source, such as the
// probe serial before the first result, keep their defaults and so compare equal from tick to
// tick.
QuillfenAudioProcessorEditor::FileTickSignature QuillfenAudioProcessorEditor::takeFileTickSignature() const
{
    const auto& p = audioProcessor;
    const auto& engine = p.filePlaybackEngine;
    FileTickSignature s;

    s.sourceIsFile = p.isFileSource();
    if (const auto* session = p.fileSessionAt (p.currentSession))
    {
        // Taken once, so the id and the phase come from the same publication and cannot straddle a
        // change between two reads.
        const auto publication = session->analysis.publication();
        s.analysisId = publication.analysisId;
        s.phase = (int) publication.phase;
        s.cursorSeconds = session->cursorSeconds;
        s.matchRequestedDb = session->match.requestedDb;
        s.matchActive = session->match.active;
        s.matchLimited = session->match.limited;
    }
    else
    {
        s.phase = (int) Phase::idle;
        s.cursorSeconds = 0.0;
    }

    s.viewIndex = p.viewIndex;
    s.playing = engine.playing.load();
    s.delivering = engine.delivering.load();
    s.endReached = engine.endReached.load();
    s.auditionEngaged = p.auditionPath.engaged.load();
    s.matchGainDb = engine.matchGainDb.load();
    s.appliedGainDb = engine.appliedGainDb.load();
    s.loudnessMatch = p.loudnessMatch;
    s.probeRequestSerial = p.fileCursorProbe.requestSerial.load();
    if (const auto result = p.fileCursorProbe.latestResult())
        s.probeResultSerial = result->requestSerial;
    // Peaks are compared in decibels after the floor is applied, so changes below noLevelDb do not
    // cause a refresh.
    s.peakLeftDb = levelDb (engine.peakLeft.load());
    s.peakRightDb = levelDb (engine.peakRight.load());
    s.auditionTruePeakDb = auditionTruePeakDb();

    if (const auto* view = currentAnalysisView())
        s.presentationGeneration = view->getPresentationGeneration();
    return s;
}

// With a file source, true means something changed or the interval is up; with a live source it is
// always true. Were the interval 30, the counter would read 0 to 28 on the ticks that compare and
// 29 on the one that refreshes regardless, after which it starts again at 0.
bool QuillfenAudioProcessorEditor::fileStateNeedsRefresh()
{
    const auto taken = takeFileTickSignature();
    const int sinceFullRefresh = ticksSinceFullRefresh++;

    if (taken.sourceIsFile && sinceFullRefresh < fullRefreshInterval - 1)
    {
        const bool unchanged = taken.sameFileState (fileTickSignature);
        // Compared apart from the rest because sameFileState() leaves the presentation generation
        // out.
        const bool samePresentation = taken.presentationGeneration == fileTickSignature.presentationGeneration;
        // Stored only after both comparisons, which still need the previous signature.
        fileTickSignature = taken;
        return ! (unchanged && samePresentation);
    }

    fileTickSignature = taken;
    if (sinceFullRefresh >= fullRefreshInterval - 1)
        ticksSinceFullRefresh = 0;
    return true;
}

//==============================================================================
void QuillfenAudioProcessorEditor::driveModules (double positionSeconds)
{
    // The source is read after this tick's possible switch, whereas positionSeconds was taken
    // before it.
    const bool isFile = audioProcessor.isFileSource();
    for (auto* module : modules)
        module->runTick (positionSeconds, isFile);
}

// Feeds the file and the live readings on every call, whichever is on show; showingFile only
// decides which display is reset when the source changes. A reading carries the current levels and
// their holds, while a display gets the levels with a time stamp to move the bars.
void QuillfenAudioProcessorEditor::feedMeterColumn()
{
    auto& column = meterColumn;
    const auto& p = column.processor;
    auto& liveDisplay = column.displays[(size_t) MeterColumn::liveDisplay];
    auto& fileDisplay = column.displays[(size_t) MeterColumn::fileDisplay];
    const double nowMs = juce::Time::getMillisecondCounterHiRes();

    // The display of the source being left starts clean when that source returns.
    if (p.isFileSource())
    {
        if (! column.showingFile)
            liveDisplay.reset();
        column.showingFile = true;
    }
    else
    {
        if (column.showingFile)
            fileDisplay.reset();
        column.showingFile = false;
    }

    const auto& engine = p.filePlaybackEngine;
    if (const auto* session = p.fileSessionAt (p.currentSession))
    {
        auto& reading = column.fileReading;
        const auto id = session->analysisId();
        // A new analysis id means another file or a new analysis, so the peaks held for the
        // previous one are dropped.
        if (id != column.fileGenerationSeen)
        {
            column.fileGenerationSeen = id;
            reading.clearHolds();
        }

        const auto command = engine.commandSerial.load();
        // A new engine command restarts the bars but leaves the held peaks alone, which only a new
        // analysis id clears here.
        if (command != column.auditionGenerationSeen)
        {
            fileDisplay.reset();
            column.auditionGenerationSeen = command;
        }

        reading.levelL = levelDb (engine.peakLeft.load());
        reading.levelR = levelDb (engine.peakRight.load());
        reading.truePeak = auditionTruePeakDb();
        reading.raiseHolds();

        // Only frames of the current file and position may move the bars.
        const auto epoch = engine.ring.readEpoch();
        // After a seek the requested generation may be 5 while the ring is still in epoch 4, so
        // the bars stay reset. When the ring reaches epoch 5 starting at index 1000, they move
        // once the read index passes 1000. The file generation must be acknowledged too, which
        // keeps out frames of the previous file.
        if (engine.playing.load()
            && engine.acknowledgedFileGeneration.load() == engine.fileGeneration.load()
            && epoch.generation == engine.repositionGeneration.load()
            && engine.ring.readIndex() > epoch.startIndex)
            fileDisplay.update (nowMs, reading.levelL, reading.levelR, reading.truePeak);
        else
            fileDisplay.reset();
    }

    auto& live = column.liveReading;
    if (p.liveInputState.load() == QuillfenAudioProcessor::running)
    {
        const auto& analyzer = p.liveAnalyzer;
        const bool valid = analyzer.metersAreValid();
        live.sourceActive = true;
        // Held peaks are used only while the analyser calls its meters valid; otherwise the levels
        // drop to noLevelDb, though the source still counts as active.
        live.levelL = valid ? levelDb (analyzer.heldSamplePeakL.load()) : MeterColumn::noLevelDb;
        live.levelR = valid ? levelDb (analyzer.heldSamplePeakR.load()) : MeterColumn::noLevelDb;
        live.truePeak = valid && analyzer.truePeakEnabled ? levelDb (analyzer.truePeakTracker.heldPeak.load())
                                                          : MeterColumn::noLevelDb;
        live.raiseHolds();

        // Until the audio thread has taken up the last reset, the bars would show the old session.
        if (p.liveSessionGeneration.load() == p.liveSessionGenerationSeen.load())
            liveDisplay.update (nowMs, live.levelL, live.levelR, live.truePeak);
        else
            liveDisplay.reset();
    }
    else
    {
        // The holds are cleared only on the first call after the input stops, which is why
        // sourceActive is tested before it is set to false.
        if (live.sourceActive)
            live.clearHolds();
        live.sourceActive = false;
        live.levelL = live.levelR = live.truePeak = MeterColumn::noLevelDb;
        liveDisplay.reset();
    }

    // Only the rows and bar segments whose look changed; a settled column asks for nothing.
    column.repaintChanged();
}

void QuillfenAudioProcessorEditor::showSoloFrame()
{
    const bool engaged = audioProcessor.auditionPath.engaged.load();
    // paintOverChildren() draws from this flag, so the whole editor is repainted only when the
    // state flips and not on every tick.
    if (engaged != soloFrameShown)
    {
        soloFrameShown = engaged;
        repaint();
    }
}
