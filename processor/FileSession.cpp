/*
 * Answers what may be shown about one analysed file, and builds sessions that take their folder
 * with them when the last reference goes. The queries keep no state of their own: each one reads
 * the analysis status word once and, where it needs the result, tests the phase before the
 * result's fields. The word therefore decides, and the result counts only behind it.
 */
#include "FileSession.h"

#include "processor/PrivateTemporaryFolder.h"

#include <algorithm>

FileSession::FileSession() = default;
FileSession::~FileSession() = default;

std::shared_ptr<FileSession> FileSession::createOwningFolder (const juce::File& folder,
                                                             std::function<void (const juce::File&)> removeFolder)
{
    // The session goes first: its analysis may still be reading a file in the folder.
    return std::shared_ptr<FileSession> (new FileSession(), [folder, removeFolder = std::move (removeFolder)] (FileSession* session)
    {
        delete session;
        // An empty function tests false, so the default argument leads to direct deletion of the
        // folder.
        if (removeFolder)
            removeFolder (folder);
        else
            PrivateTemporaryFolder::remove (folder);
    });
}

bool FileSession::isOccupied() const noexcept
{
    return analysis.publication().phase != FileAnalysis::AnalysisPhase::idle;
}

bool FileSession::isReady() const noexcept
{
    return analysis.publication().phase == FileAnalysis::AnalysisPhase::ready;
}

bool FileSession::isAnalysed() const noexcept
{
    return isReady() && analysis.result.hasResult;
}

double FileSession::lengthSeconds() const noexcept
{
    const auto word = analysis.publication();
    if (word.phase != FileAnalysis::AnalysisPhase::ready || ! analysis.result.hasResult
        || analysis.result.analysisId != word.analysisId)
        return 0.0;
    return std::max (0.0, analysis.result.seconds);
}

std::uint64_t FileSession::analysisId() const noexcept
{
    const auto word = analysis.publication();
    return word.phase == FileAnalysis::AnalysisPhase::ready && analysis.result.hasResult ? word.analysisId : 0;
}

const FileAnalysisResult* FileSession::trustedResult() const noexcept
{
    const auto word = analysis.publication();
    const auto& result = analysis.result;
    // An id of 0 is refused first, so a result whose own id is also 0 never passes as a match.
    const bool trusted = word.analysisId != 0 && word.phase == FileAnalysis::AnalysisPhase::ready
                         && result.hasResult && result.analysisId == word.analysisId;
    return trusted ? &result : nullptr;
}
