/*
 * Turns the processor's live state into a saved session file and keeps the settings that remember
 * it. Saving runs in one direction: captureSession() copies the processor into a SessionState,
 * SessionFileFormat makes text of it, and SafeTextFile writes that text. Only after the write
 * succeeds do the current file, the change count and the recent list move on. The recent list
 * lives in the settings as text with one path per line, and is parsed again on each read.
 */
#include "app/SessionController.h"

#include "app/SessionFileFormat.h"
#include "processor/SafeTextFile.h"

#include <cmath>

namespace
{
    double nonNegative (double seconds) noexcept
    {
        // Maps NaN, infinity and negative times to 0, so a saved cursor is always a finite,
        // non-negative number.
        return std::isfinite (seconds) && seconds > 0.0 ? seconds : 0.0;
    }

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        // Letter case is ignored, so /a/Mix.qfnsession and /a/mix.qfnsession count as one entry.
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }
}

// Neither argument is owned: the processor and the settings must both outlive this object.
SessionController::SessionController (QuillfenAudioProcessor& processorToUse, juce::PropertySet* settings)
    : processor (processorToUse), userSettings (settings)
{
}

SessionState SessionController::captureSession() const
{
    SessionState state;

    for (int index = 0; index < 4; ++index)
    {
        const auto& session = processor.fileSessions[(size_t) index];
        auto& slot = state.slots[(size_t) index];

        // A slot whose audio could not be found keeps its remembered path and name, so saving
        // again does not lose the reference. This test comes first, ahead of any loaded analysis.
        if (session.missingPath.isNotEmpty())
        {
            slot.path = session.missingPath;
            slot.name = session.missingName;
        }
        else if (session.isReady() && session.analysis.file.existsAsFile())
        {
            slot.path = session.analysis.file.getFullPathName();
            slot.name = session.analysis.fileName;
        }
        slot.cursorSeconds = nonNegative (session.cursorSeconds);
    }

    // A currentSession outside 0 to 3 names no file slot; then the last selected slot is stored
    // instead and the source is saved as live.
    const bool currentIsSlot = processor.currentSession >= 0 && processor.currentSession <= 3;
    state.selectedSlot = currentIsSlot ? processor.currentSession : processor.selectedSlot;
    state.referenceSlot = processor.referenceSlot;
    state.match = processor.loudnessMatch;
    state.positionLink = processor.positionLink;
    state.fileSource = currentIsSlot && processor.analysisSource == (int) QuillfenAudioProcessor::AnalysisSource::file;
    state.linkedCursorSeconds = nonNegative (processor.linkedCursorSeconds);
    state.liveLineResponse = processor.liveSpectrum.lineResponse.load (std::memory_order_relaxed);
    // The clamp keeps the lookup within five names: a viewIndex of 9 saves the name at index 4.
    state.view = SessionState::viewNames()[juce::jlimit (0, 4, processor.viewIndex)];
    return state;
}

bool SessionController::saveAs (const juce::File& requested)
{
    if (requested == juce::File())
        return false;

    auto file = requested;
    // withFileExtension replaces an existing extension, so "mix.xml" becomes "mix.qfnsession",
    // while "mix.QFNSESSION" is kept as typed.
    if (! file.getFileName().endsWithIgnoreCase (SessionFileFormat::fileExtension))
        file = file.withFileExtension (SessionFileFormat::fileExtension);

    file.getParentDirectory().createDirectory();

    if (! SafeTextFile::writeReplacing (file, SessionFileFormat::toText (captureSession()), writeBytes))
        return false;

    // These steps come after the write so that a failed save still counts as unsaved changes.
    currentSessionFile = file;
    processor.sessionChangeCount = 0;
    rememberLastSession (file);
    return true;
}

void SessionController::rememberLastSession (const juce::File& file)
{
    if (userSettings == nullptr)
        return;

    if (file == juce::File())
    {
        userSettings->removeValue ("lastSessionPath");
        return;
    }

    userSettings->setValue ("lastSessionPath", file.getFullPathName());
    userSettings->setValue ("lastSessionSavedAt", juce::Time::getCurrentTime().toISO8601 (true));

    auto recent = getRecentSessions();
    // Removing the old entry before inserting moves a known file to the front instead of listing
    // it twice.
    recent.removeIf ([&file] (const juce::File& entry) { return sameFile (entry, file); });
    recent.insert (0, file);
    // A new file added to a full list makes eleven entries, and the oldest is dropped.
    while (recent.size() > maximumRecentSessions)
        recent.removeLast();
    writeRecent (recent);
}

juce::Array<juce::File> SessionController::getRecentSessions() const
{
    juce::Array<juce::File> result;
    if (userSettings == nullptr)
        return result;

    for (const auto& line : juce::StringArray::fromLines (userSettings->getValue ("recentSessions")))
    {
        // Only absolute paths are session files; a hand-edited line of anything else is
        // skipped rather than resolved against whatever folder the program runs in.
        if (line.trim().isEmpty() || ! juce::File::isAbsolutePath (line))
            continue;

        const juce::File entry (line);
        const bool known = std::any_of (result.begin(), result.end(),
                                        [&entry] (const juce::File& f) { return sameFile (f, entry); });
        // The first occurrence wins, which keeps the most recent position of a repeated path.
        if (! known)
            result.add (entry);
    }
    return result;
}

void SessionController::writeRecent (const juce::Array<juce::File>& files)
{
    if (userSettings == nullptr)
        return;

    // The list is stored as given, without trimming or removing duplicates; callers do that. One
    // path per line is the form getRecentSessions() splits.
    juce::StringArray paths;
    for (const auto& file : files)
        paths.add (file.getFullPathName());
    userSettings->setValue ("recentSessions", paths.joinIntoString ("\n"));
}
