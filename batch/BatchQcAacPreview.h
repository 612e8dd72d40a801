#pragma once

#include "processor/FileSession.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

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

    /** The external tools and the time one step may take. The defaults are the real ones;
        tests hand in their own. */
    struct Tools
    {
        /** The system's converter; its steps run only when it is a regular file. */
        juce::String converter { "/usr/bin/afconvert" };
        /** ffmpeg, tried in this order; a path that is not a regular file is skipped. */
        juce::StringArray ffmpegCandidates { "/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg" };
        double stepLimitMs = 300000.0;
        /** Where the temporary folder is made; empty: the system's temporary folder. */
        juce::File temporaryParent;
    };

    /** A preview of `source`, a track of `sampleRate` Hz and `seconds` length: makes the
        temporary folder and its session and starts the thread at low priority. When the
        folder or the thread cannot be made, `status` is `failed` from the start. The folder
        goes with the session's last reference: through `removeFolder` when one is given
        (the workspace's writer thread; a decoded file of a long track takes a while to
        delete), else at once. */
    BatchQcAacPreview (juce::File source, double sampleRate, double seconds, Tools tools,
                       std::function<void (const juce::File&)> removeFolder = {});
    /** The same with the real tools. */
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
    static constexpr const char* folderPrefix = "Quillfen-AAC-preview";
    static constexpr const char* decodedName = "AAC preview.wav";
    static constexpr const char* cafName = "source.caf";
    static constexpr const char* m4aName = "preview.m4a";

    /** Runs one tool to a normal exit with code 0 within the step limit; false at once after
        an exit request, and for empty arguments. */
    bool invoke (const juce::StringArray& args);

    //==============================================================================
    // The command lines, as pure functions of the paths and the track's rate and length.

    /** "LEF32@44100" or "LEF32@48000" above 48 kHz (44.1 kHz for whole multiples of it),
        else "0" (no conversion). */
    static juce::String converterFormat (double sampleRate);
    /** The rate the tools write: the converter's target above 48 kHz, else the track's
        rate truncated to whole hertz. */
    static int toolRate (double sampleRate);
    /** The converter's three steps: to CAF, to AAC in M4A, and back to float WAV. */
    static std::vector<juce::StringArray> converterSteps (const juce::String& converter, const juce::File& source,
                                                         const juce::File& caf, const juce::File& m4a,
                                                         const juce::File& decoded, double sampleRate);
    /** ffmpeg's two steps: to AAC in M4A, and back to float WAV of the source's length. */
    static std::vector<juce::StringArray> ffmpegSteps (const juce::String& ffmpeg, const juce::File& source,
                                                      const juce::File& m4a, const juce::File& decoded,
                                                      double sampleRate, double seconds);

    /** True when `path` names a regular file (not a folder, a device or a dangling link). */
    static bool isRegularFile (const juce::String& path);

private:
    void run() override;
    /** Runs the steps in order, each only when the one before succeeded. */
    bool runSteps (const std::vector<juce::StringArray>& steps);

    const Tools tools;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchQcAacPreview)
};
