/*
 * Runs the AAC round trip of one batch track and lets the listener switch between the original and
 * the decoded file. startAacPreview creates the preview and a timer; pollAacCheck then waits for
 * the encoder, starts the analysis of the decoded file and, once that is accepted, stores its
 * markers and report text. From there on aacSelected decides which file the accessors for path,
 * duration, rate, wave and findings describe. The flags aacReady, aacSelected and listenWhenReady
 * belong to the one aacPreview, and clearAacPreview resets them along with it.
 */
#include "batch/BatchQcWorkspace.h"

#include "batch/BatchQcWriter.h"
#include "processor/FileIdentity.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// One text for every refused check in pollAacCheck, whether the encoder, the analysis or a changed
// source file was the cause.
const juce::String unavailableText { "AAC preview unavailable. Check the source and AAC encoder." };

void setButtonText (juce::TextButton& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}
} // namespace

bool BatchQcWorkspace::isShownAsDecodedAac (const Entry& entry) const
{
    // There is a single preview, so the path test picks out the entry it was made from. aacReady
    // comes before the rest because pollAacCheck sets it only after accepting the decoded result.
    return aacSelected && aacReady && aacPreview != nullptr && FileIdentity::isSamePath (aacPreview->source, entry.path);
}

juce::File BatchQcWorkspace::currentFile (const Entry& entry) const
{
    // The answer changes as soon as aacSelected flips, which is why switchAacSource asks once
    // before the flip and once after it.
    return isShownAsDecodedAac (entry) ? aacPreview->decodedFile : entry.path;
}

double BatchQcWorkspace::auditionDuration (const Entry& entry) const
{
    // The decoded file can differ in length from its source, so seeking needs the length of the
    // file actually heard.
    if (isShownAsDecodedAac (entry) && aacPreview->session != nullptr)
        return aacPreview->session->analysis.result.seconds;
    return entry.seconds;
}

double BatchQcWorkspace::auditionRate (const Entry& entry) const
{
    if (isShownAsDecodedAac (entry) && aacPreview->session != nullptr)
        return aacPreview->session->analysis.result.sampleRate;
    return entry.rate;
}

// Returns a reference into aacMarkers or the entry, so it must not be kept across clearAacPreview
// or a change of the entries.
const std::vector<BatchQcMarker>& BatchQcWorkspace::currentFindings (const Entry& entry) const
{
    return isShownAsDecodedAac (entry) ? aacMarkers : entry.markers;
}

const std::vector<FileAnalysisResult::WavePeak>& BatchQcWorkspace::currentWave (const Entry& entry) const
{
    if (isShownAsDecodedAac (entry) && aacPreview->session != nullptr)
        return aacPreview->session->analysis.result.wave;
    return entry.wave;
}

juce::String BatchQcWorkspace::timeAt (double seconds)
{
    // Three decimals give milliseconds: 12.3456 becomes "12.346 s".
    return juce::String (seconds, 3) + " s";
}

juce::String BatchQcWorkspace::aacReportText (int encoder, const FileAnalysisResult& decoded, const Entry& entry)
{
    const auto& delivery = decoded.delivery;
    juce::String text ("AAC ROUNDTRIP | ");
    // Any encoder value but appleEncoder reads as FFmpeg here, so the caller must rule out other
    // statuses first, as pollAacCheck does.
    text << (encoder == BatchQcAacPreview::appleEncoder ? "Apple AAC, 256 kbps target" : "FFmpeg AAC-LC, 256 kbps target")
         << "\nDecoded true peak " << juce::String (delivery.truePeakDbtp, 2) << " dBTP at "
         << timeAt (delivery.truePeakSeconds) << " | " << juce::String ((juce::int64) delivery.truePeakOverEvents)
         << " over events.";

    // A source peak that is not finite, or is at or below -140, gets no line of its own.
    if (std::isfinite (entry.truePeak) && entry.truePeak > -140.0f)
        text << "\nSource true peak " << juce::String (entry.truePeak, 2) << " dBTP.";
    // Differences up to 20 ms are passed over: 180.010 s against 180.000 s adds nothing, 180.046 s
    // adds the hint.
    if (std::abs (decoded.seconds - entry.seconds) > 0.02)
        text << "\nDecoded duration differs from source. Compare timestamps on the AAC timeline.";
    return text;
}

std::vector<BatchQcMarker> BatchQcWorkspace::aacFindings (const FileAnalysisResult& decoded)
{
    // The true peak is listed even when there are no overs, so the result is never empty.
    std::vector<BatchQcMarker> findings { { decoded.delivery.truePeakSeconds, "Decoded AAC true peak" } };
    // The limit keeps the loop inside the fixed events array whatever eventCount says.
    const int count = juce::jlimit (0, FileAnalysisResult::eventCapacity, decoded.eventCount);
    for (int i = 0; i < count; ++i)
        if (decoded.events[(size_t) i].kind == KestovarAnalyzer::DeliveryEvent::truePeakOver)
            findings.push_back ({ decoded.events[(size_t) i].startSeconds, "Decoded AAC over" });

    // Stable, so at equal times the true peak stays ahead of the over. A peak at 12.5 s with overs
    // at 3.0 s and 12.5 s gives: over 3.0, peak 12.5, over 12.5.
    std::stable_sort (findings.begin(), findings.end(),
                      [] (const BatchQcMarker& a, const BatchQcMarker& b) { return a.seconds < b.seconds; });
    return findings;
}

void BatchQcWorkspace::startAacPreview (const Entry& entry, bool listen)
{
    // The entry may live in `entries`, which nothing here changes; copy what the preview
    // needs before the old preview goes all the same.
    const auto path = entry.path;
    const auto rate = entry.rate;
    const auto seconds = entry.seconds;

    // Must come before the next line, because it resets listenWhenReady.
    clearAacPreview();
    listenWhenReady = listen;
    aacPreview = std::make_unique<BatchQcAacPreview> (path, rate, seconds, aacTools, writer->folderRemover());

    setButtonText (aacCheckButton, "Cancel AAC");
    statusLabel.setText ("Preparing AAC preview...", juce::dontSendNotification);
    // The running timer also serves as the "check under way" flag that aacCheckClicked,
    // aacSourceChosen and refreshAacControls read.
    startTimer (aacTimer, aacIntervalMs);
    showSelection();
}

// Returns to the state without a preview. The aacReport of an entry is left alone, so
// aacSourceChosen can later prepare the same track again.
void BatchQcWorkspace::clearAacPreview()
{
    stopTimer (aacTimer);
    aacSelected = false;
    listenWhenReady = false;
    aacReady = false;
    setButtonText (aacCheckButton, "AAC Check");
    // Its tools stop at once; waiting for them and removing a decoded file of a long track
    // take the writer thread's time, not the window's.
    writer->dispose (std::move (aacPreview));
    aacMarkers.clear();
}

void BatchQcWorkspace::pollAacCheck()
{
    if (aacPreview == nullptr)
        return;

    // The acquire load makes what the worker wrote before a release store of the status, such as
    // the session, visible to this thread.
    const int status = aacPreview->status.load (std::memory_order_acquire);
    if (status == BatchQcAacPreview::running)
        return;

    // A finished status doubles as the encoder's id; anything else that is not running counts as
    // failure.
    bool failed = (status != BatchQcAacPreview::appleEncoder && status != BatchQcAacPreview::ffmpegEncoder)
               || aacPreview->session == nullptr;

    if (! failed)
    {
        auto& analysis = aacPreview->session->analysis;
        // Polling comes through here repeatedly, so the flag keeps the analysis from being started
        // over each time.
        if (! aacPreview->analysisStarted)
        {
            aacPreview->analysisStarted = true;
            analysis.analyse (aacPreview->decodedFile, FileAnalysis::Mode::full);
        }

        const auto phase = analysis.publication().phase;
        // The timer goes on, and a later poll looks again. Any phase other than analysing or ready
        // is a failure.
        if (phase == FileAnalysis::AnalysisPhase::analysing)
            return;
        failed = phase != FileAnalysis::AnalysisPhase::ready;
    }

    stopTimer (aacTimer);
    setButtonText (aacCheckButton, "AAC Check");

    // Looked up by path now, not held since the start, because the batch can change while the
    // check runs.
    auto found = std::find_if (entries.begin(), entries.end(),
                               [this] (const Entry& e) { return FileIdentity::isSamePath (e.path, aacPreview->source); });
    const auto* decoded = failed ? nullptr : aacPreview->session->trustedResult();

    // The order matters: found is tested before it is used. The size and modification time must
    // still match the entry, or the report would set the decoded peak against values of an older
    // source.
    const bool accepted = ! failed && found != entries.end()
                       && FileIdentity::isSameFileOnDisk (found->path, found->path, found->bytes, found->modified)
                       && decoded != nullptr && decoded->delivery.truePeakValid;

    if (! accepted)
    {
        // This gives the preview away, and decoded points into its session, so decoded must not be
        // used after it.
        clearAacPreview();
        statusLabel.setText (unavailableText, juce::dontSendNotification);
        showSelection();
        return;
    }

    aacReady = true;
    aacMarkers = aacFindings (*decoded);
    found->aacReport = aacReportText (status, *decoded, *found);
    // A copy, so the listen test below does not depend on found after the calls in between.
    const auto path = found->path;

    statusLabel.setText ("AAC preview ready.", juce::dontSendNotification);
    showSelection();

    if (! isScanning())
        saveBatch();

    // The request to listen is used up here and cannot act twice.
    const bool listen = std::exchange (listenWhenReady, false);
    // If the host can tell that the original is no longer playing, the switch is dropped; without
    // that callback it goes ahead.
    if (listen && ! (isAuditionPlaying && ! isAuditionPlaying (path)))
        switchAacSource();
}

void BatchQcWorkspace::switchAacSource()
{
    if (! aacReady || aacPreview == nullptr)
        return;

    auto found = std::find_if (entries.begin(), entries.end(),
                               [this] (const Entry& e) { return FileIdentity::isSamePath (e.path, aacPreview->source); });
    if (found == entries.end() || ! checkSource (*found))
        return;
    const auto& entry = *found;

    // Read before the flip, since the position has to come from the file that is playing now.
    const auto old = currentFile (entry);
    bool wasPlaying = false;
    if (playbackEngine != nullptr && isEngineOn (old))
    {
        // A file still waiting to start counts as playing, so a switch while it loads does not end
        // in silence.
        wasPlaying = playbackEngine->playing.load() || playbackEngine->playWhenReady.load();
        playheadSeconds = playbackEngine->positionSeconds.load();
    }

    aacSelected = ! aacSelected;

    const auto target = currentFile (entry);
    const auto duration = auditionDuration (entry);
    // Keeps the position inside the new file; a position at its end starts over. With a duration
    // of 180.0, 181.2 is cut to 180.0 and then becomes 0.0, while 90.0 stays.
    playheadSeconds = playheadSeconds < 0.0 ? 0.0 : std::min (duration, playheadSeconds);
    if (playheadSeconds >= duration)
        playheadSeconds = 0.0;

    // The host's callbacks take precedence over the own engine. The session goes along only for
    // the decoded file.
    if (switchAudition)
        switchAudition (target, playheadSeconds, wasPlaying, aacSelected ? aacPreview->session : nullptr);
    else if (playAudition)
        playAudition (target, playheadSeconds);
    else if (playbackEngine != nullptr)
    {
        playbackEngine->setFile (target, duration, auditionRate (entry));
        playingPath = target.getFullPathName();
        if (wasPlaying)
            playbackEngine->playFrom (playheadSeconds);
        else
            playbackEngine->seek (playheadSeconds);
    }

    showSelection();
}

void BatchQcWorkspace::refreshAacControls()
{
    const auto* entry = shownEntry();
    // Only an analysed entry has a wave, and the container text must match one of the three
    // exactly.
    const bool visible = entry != nullptr && ! entry->wave.empty()
                      && juce::StringArray { "WAV file", "AIFF file", "FLAC file" }.contains (entry->container);
    aacCheckButton.setVisible (visible);
    aacSourceBar.setVisible (visible);

    const bool decodedShown = visible && isShownAsDecodedAac (*entry);
    aacCheckButton.setEnabled (! decodedShown);
    // A hidden button keeps no tooltip, as it was built.
    aacCheckButton.setTooltip (! visible       ? juce::String()
                               : decodedShown ? "Select Original before running the AAC check again."
                                              : "Encode, decode, and measure an AAC preview.");

    aacSourceBar.setEnabledFlag (! isTimerRunning (aacTimer) && ! (isAuditionPending && isAuditionPending())
                                 && (playbackEngine != nullptr || playAudition != nullptr));

    bool aacSegment = false;
    int index = 0;
    if (visible)
    {
        // AAC can be chosen with a finished preview, or with only a stored report; in the second
        // case aacSourceChosen encodes again.
        aacSegment = (aacReady && aacPreview != nullptr
                      && (FileIdentity::isSamePath (entry->path, aacPreview->source)
                          || FileIdentity::isSamePath (entry->path, aacPreview->decodedFile)))
                  || std::any_of (entries.begin(), entries.end(), [entry] (const Entry& e)
                                  { return FileIdentity::isSamePath (e.path, entry->path) && e.aacReport.isNotEmpty(); });
        index = decodedShown ? 1 : 0;
    }

    // Same order as the bar's items: Original is never disabled, AAC depends on aacSegment.
    const std::vector<bool> disabled { false, ! aacSegment };
    if (aacSourceBar.disabledItems != disabled)
    {
        aacSourceBar.disabledItems = disabled;
        aacSourceBar.repaint();
    }

    // With no items the upper limit becomes 0, not -1.
    index = juce::jlimit (0, juce::jmax (0, aacSourceBar.items.size() - 1), index);
    if (aacSourceBar.selectedIndex != index)
    {
        aacSourceBar.selectedIndex = index;
        aacSourceBar.updateAccessibleDescription();
        aacSourceBar.repaint();
    }
}

void BatchQcWorkspace::aacCheckClicked()
{
    const auto* entry = shownEntry();
    if (entry == nullptr || ! checkSource (*entry))
        return;

    // The same button cancels while a check runs.
    if (isTimerRunning (aacTimer))
    {
        clearAacPreview();
        statusLabel.setText ("AAC check cancelled.", juce::dontSendNotification);
        showSelection();
        return;
    }

    // A new check would first dispose of the decoded file that is selected for listening.
    if (isShownAsDecodedAac (*entry))
        return;

    startAacPreview (*entry, false);
}

void BatchQcWorkspace::aacSourceChosen()
{
    if (const auto* entry = shownEntry())
    {
        const auto file = currentFile (*entry);
        if (file == juce::File()
            || (aacReady && aacPreview != nullptr
                && (FileIdentity::isSamePath (file, aacPreview->source)
                    || FileIdentity::isSamePath (file, aacPreview->decodedFile))))
        {
            switchAacSource();
        }
        else
        {
            // No preview fits this file, but a stored report shows that a check once succeeded, so
            // it is run again and switches to AAC when ready.
            const auto stored = std::find_if (entries.begin(), entries.end(), [&file] (const Entry& e)
                                              { return FileIdentity::isSamePath (e.path, file) && e.aacReport.isNotEmpty(); });
            // A second click during preparation must not throw away the work already done.
            const bool underWay = aacPreview != nullptr && FileIdentity::isSamePath (aacPreview->source, file)
                               && isTimerRunning (aacTimer);
            if (stored != entries.end() && ! underWay && checkSource (*stored))
                startAacPreview (*stored, true);
        }
    }

    // Puts the bar back to the source really in use, since a choice may only have begun a
    // preparation or been refused.
    refreshAacControls();
}
