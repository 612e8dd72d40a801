#pragma once

#include "processor/PluginProcessor.h"
#include "processor/SafeTextFile.h"
#include "processor/SessionState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Writes session files and keeps the last-session and recent-session settings.

    Saving replaces a file only once its new content is completely on disk: the text goes to
    a hidden file in the same folder, every byte is checked and flushed, and that file is
    renamed over the target. A failed save leaves the old file, `currentSessionFile`, the
    change count and the settings as they were. Message thread only. */
class SessionController
{
public:
    /** `settings` may be null: then nothing is recorded and the recent list stays empty. */
    SessionController (QuillfenAudioProcessor& processor, juce::PropertySet* settings);

    /** Writes the processor's current session to `file`, whose extension becomes
        ".qfnsession" unless it already is one in any letter case. Returns false for an
        empty file or a failed write. On success the written file becomes the current one,
        the change count 0, and the file is remembered as the last and most recent session. */
    bool saveAs (const juce::File& file);

    /** Records `file` as the last session and at the front of the recent list (at most ten,
        without duplicates). An empty file (New Session) removes only "lastSessionPath". */
    void rememberLastSession (const juce::File& file);

    /** The recent list as stored, most recent first, without an existence check. */
    juce::Array<juce::File> getRecentSessions() const;

    /** Stores `files` as the recent list. */
    void writeRecent (const juce::Array<juce::File>& files);

    /** The session the processor holds now, as it would be written. */
    SessionState captureSession() const;

    QuillfenAudioProcessor& processor;
    juce::PropertySet* const userSettings;
    /** The session file last saved or opened; empty for an untitled session. */
    juce::File currentSessionFile;

    /** Writes the bytes of a save to the open stream; returns whether it succeeded. Tests
        replace it to simulate a short write or a full disk; empty writes them all. */
    SafeTextFile::WriteBytes writeBytes;

    static constexpr int maximumRecentSessions = 10;

private:
    JUCE_DECLARE_NON_COPYABLE (SessionController)
};
