#pragma once

#include "processor/FileSession.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** The AAC round trip of one listed Batch QC track: a thread that encodes the track to AAC
    and decodes it back into a file of a fresh temporary folder, and the file session that
    analyses the decoded file.

    The workspace owns at most one. The thread hands the message thread one value, `status`,
    written last; everything else is the message thread's. The session may outlive the
    preview (the processor holds it while it auditions the decoded file); the temporary
    folder lives as long as the session. */
class BatchQcAacPreview : public juce::Thread
{
public:
    enum Status : int
    {
        running = 0,        ///< the thread is still working
        appleEncoder = 1,   ///< the system converter's steps succeeded
        ffmpegEncoder = 2,  ///< the converter failed and ffmpeg's steps succeeded
        failed = 3          ///< no decoded file was produced
    };

    /** A preview of `source`, a track of `sampleRate` Hz and `seconds` length. */
    BatchQcAacPreview (juce::File source, double sampleRate, double seconds);
    /** Asks the thread to exit and waits for it (3000 ms) before the session is released. */
    ~BatchQcAacPreview() override;

    /** The track it was made from (the entry's path). */
    juce::File source;
    /** The decoded result in `tempFolder`; empty when the folder could not be made. */
    juce::File decodedFile;
    /** The fresh temporary folder; empty when it could not be made. */
    juce::File tempFolder;
    /** The track's rate in Hz and length in seconds. */
    double sampleRate = 0.0;
    double seconds = 0.0;
    /** The session that analyses `decodedFile`; null when the folder could not be made. */
    std::shared_ptr<FileSession> session;
    /** A Status, written once by the thread as its last act. */
    std::atomic<int> status { running };
    /** The session's analysis has been started (message thread). */
    bool analysisStarted = false;

    static constexpr int stopTimeoutMs = 3000;

private:
    void run() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchQcAacPreview)
};
