/*
 * Plays, pauses and seeks the shown track, through the audition callbacks where they are set and
 * directly on the playback engine otherwise. Playing and seeking first compare the file on disk
 * with the one that was scanned, and end in updateTransport, which refreshes the playhead, the
 * time label and the button. playheadSeconds is the position they share, while playingPath
 * remembers the file given to the engine directly.
 */
#include "batch/BatchQcWorkspace.h"

#include "processor/FileIdentity.h"

#include <algorithm>

namespace
{
    constexpr int timeLabelDecimals = 3;
}

bool BatchQcWorkspace::checkSource (const Entry& entry)
{
    // The rate is filled in by summarise, so an entry without a judged result fails here even if
    // its file is unchanged.
    if (entry.rate > 0.0 && FileIdentity::isSameFileOnDisk (entry.path, entry.path, entry.bytes, entry.modified))
        return true;

    stopPlayback();
    statusLabel.setText ("Source is missing or changed. Rescan to audition it.", juce::dontSendNotification);
    return false;
}

void BatchQcWorkspace::stopPlayback()
{
    if (stopAudition)
        stopAudition (juce::File());
    else if (playbackEngine != nullptr)
        playbackEngine->pause();

    // With the path cleared, isEngineOn no longer matches by path, so the next direct play sets
    // the file again instead of resuming it.
    playingPath.clear();
    playheadSeconds = 0.0;
}

// True implies that the engine exists; seekTo and updateTransport use the pointer on the strength
// of this.
bool BatchQcWorkspace::isEngineOn (const juce::File& file) const
{
    if (playbackEngine == nullptr)
        return false;
    if (isAuditionSource)
        return isAuditionSource (file);
    return playingPath.isNotEmpty() && FileIdentity::isSamePath (juce::File (playingPath), file);
}

void BatchQcWorkspace::togglePlayback()
{
    const auto* entry = shownEntry();
    if (playbackEngine == nullptr || entry == nullptr || ! checkSource (*entry))
        return;

    const auto file = currentFile (*entry);
    const double duration = auditionDuration (*entry);
    const bool engineOnFile = isEngineOn (file);
    // A start still waiting to become ready counts as running, so a second press takes it back
    // instead of starting again.
    const bool engineRunning = playbackEngine->playing.load() || playbackEngine->playWhenReady.load();
    // In a track of 180 s, a playhead at 180 starts again from 0, while one at 60 starts from 60.
    const double startSeconds = playheadSeconds >= duration ? 0.0 : playheadSeconds;

    if (playAudition)
    {
        if (engineOnFile && engineRunning)
        {
            if (stopAudition)
                stopAudition (file);
        }
        else if (isPendingAuditionPlay && isPendingAuditionPlay())
        {
            if (stopAudition)
                stopAudition (file);
        }
        else
        {
            playAudition (file, startSeconds);
        }
    }
    else if (engineOnFile && engineRunning)
    {
        playbackEngine->pause();
    }
    else if (engineOnFile)
    {
        // Resuming at the end would leave nothing to play, so the engine is rewound first.
        if (playbackEngine->endReached.load() || playheadSeconds >= duration)
            playbackEngine->seek (0.0);
        playbackEngine->play();
    }
    else
    {
        // The file is set before the seek, so that the position applies to the new track.
        // Recording the path lets the next press find the engine on this file and pause it.
        playbackEngine->setFile (file, duration, auditionRate (*entry));
        playingPath = file.getFullPathName();
        playbackEngine->seek (startSeconds);
        playbackEngine->play();
    }

    updateTransport();
}

void BatchQcWorkspace::seekTo (double seconds)
{
    const auto* entry = shownEntry();
    if (entry == nullptr || ! checkSource (*entry))
        return;

    const auto file = currentFile (*entry);
    // Kept within the track: -2 becomes 0, and 200 in a track of 180 s becomes 180. If nothing is
    // playing this file, the stored value is where the next play starts.
    playheadSeconds = seconds < 0.0 ? 0.0 : std::min (seconds, auditionDuration (*entry));

    if (setAuditionCursor)
        setAuditionCursor (file, playheadSeconds);
    else if (isEngineOn (file))
        playbackEngine->seek (playheadSeconds);

    updateTransport();
}

void BatchQcWorkspace::updateTransport()
{
    const auto* entry = shownEntry();
    if (entry == nullptr || entry->wave.empty())
        return;

    const auto file = currentFile (*entry);
    const bool engineOnFile = isEngineOn (file);
    // The engine's position counts only while it is on this file; otherwise the position set by
    // seekTo stays.
    if (engineOnFile)
        playheadSeconds = playbackEngine->positionSeconds.load();

    // Repaints only when the playhead has moved, as this may be called often with nothing changed.
    if (playheadSeconds != timeline.playheadSeconds)
    {
        timeline.playheadSeconds = playheadSeconds;
        timeline.repaint();
    }

    timeLabel.setText (juce::String (playheadSeconds, timeLabelDecimals) + " s", juce::dontSendNotification);

    juce::String caption ("Play");
    if (isPendingAuditionPlay && isPendingAuditionPlay())
        caption = "Cancel";
    else if (engineOnFile && (playbackEngine->playing.load() || playbackEngine->playWhenReady.load()))
        caption = "Pause";
    if (playButton.getButtonText() != caption)
        playButton.setButtonText (caption);

    // Comes last because it replaces the time written above while the audition is pending.
    if (isAuditionPending && isAuditionPending())
        timeLabel.setText ("Preparing meters...", juce::dontSendNotification);
}
