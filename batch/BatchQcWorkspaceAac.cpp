#include "batch/BatchQcWorkspace.h"

#include "processor/FileIdentity.h"

bool BatchQcWorkspace::isShownAsDecodedAac (const Entry& entry) const
{
    return aacSelected && aacReady && aacPreview != nullptr && FileIdentity::isSamePath (aacPreview->source, entry.path);
}

juce::File BatchQcWorkspace::currentFile (const Entry& entry) const
{
    return isShownAsDecodedAac (entry) ? aacPreview->decodedFile : entry.path;
}

double BatchQcWorkspace::auditionDuration (const Entry& entry) const
{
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

void BatchQcWorkspace::clearAacPreview()
{
    stopTimer (aacTimer);
    aacSelected = false;
    listenWhenReady = false;
    aacReady = false;
    aacPreview.reset();
    aacMarkers.clear();
}

void BatchQcWorkspace::switchAacSource() {}

void BatchQcWorkspace::refreshAacControls() {}

void BatchQcWorkspace::pollAacCheck() {}
