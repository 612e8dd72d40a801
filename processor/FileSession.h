#pragma once

#include "processor/FileAnalysis.h"
#include "processor/LoudnessMatchCache.h"
#include "processor/ProgrammeWaveform.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

/** One analysed file of the processor: a slot A to D, the batch-audition session or the
    AAC-preview session. It holds the waveform its analysis feeds, the analysis with its
    result and stores, the session's cursor and its MATCH result.

    Not copyable: it owns the analysis thread, which its destruction stops (waiting for the
    pass to end). Large (the waveform's columns live inside it), so it lives inside the
    heap-allocated processor or on the heap itself. Message thread only, apart from what
    the analysis publishes through its status word. */
class FileSession
{
public:
    FileSession();
    ~FileSession();

    FileSession (const FileSession&) = delete;
    FileSession& operator= (const FileSession&) = delete;

    /** A new session for a file kept in `folder` (a private temporary folder): releasing the
        last reference destroys the session, which stops its analysis, and then deletes the
        folder with everything in it, or hands it to `removeFolder` when one is given (an
        owner that removes large files off the message thread). */
    static std::shared_ptr<FileSession> createOwningFolder (const juce::File& folder,
                                                            std::function<void (const juce::File&)> removeFolder = {});

    //==============================================================================
    // Terms read from one decoding of the status word (and the result where they say so).

    /** The phase is not idle: analysing, ready or failed. */
    bool isOccupied() const noexcept;

    /** The phase is ready. */
    bool isReady() const noexcept;

    /** The phase is ready and the result has hasResult. */
    bool isAnalysed() const noexcept;

    /** The analysed file's length in seconds when the result belongs to the word's id,
        otherwise 0. */
    double lengthSeconds() const noexcept;

    /** The session's id: the status word's id while analysed, otherwise 0. */
    std::uint64_t analysisId() const noexcept;

    /** The result a reader may show: the analysis result when the status word's id is not 0,
        its phase is ready, the result has hasResult and its analysisId is the word's;
        otherwise nullptr. The one trust rule every view and the status row apply. */
    const FileAnalysisResult* trustedResult() const noexcept;

    //==============================================================================
    ProgrammeWaveform waveform;
    FileAnalysis analysis { waveform };
    double cursorSeconds = 0.0;
    LoudnessMatchCache match;
    std::uint64_t rateCheckedAnalysisId = 0;
    juce::String missingPath;
    juce::String missingName;
};
