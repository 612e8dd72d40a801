#include "gui/views/SpectralView.h"

void SpectralView::updateThirdOctaveModel()
{
    using namespace ThirdOctavePresentation;

    const auto source = (ThirdOctaveStereoTracker::Source) juce::jlimit (0, sourceCount - 1, processor.thirdOctaveSource);
    const bool programme = processor.thirdOctaveScope == 1;

    if (processor.analysisSource != (int) QuillfenAudioProcessor::AnalysisSource::file)
    {
        thirdOctaveModel = resolveLive (processor.thirdOctavePublisher.read(), programme, source);
        return;
    }

    const auto* session = processor.fileSessionAt (processor.currentSession);
    if (session == nullptr)
    {
        // The batch or preview session the editor points at is gone: as an empty slot.
        const FileAnalysis::Publication nothingLoaded {};
        thirdOctaveModel = programme ? resolveFileProgramme (nothingLoaded, ThirdOctaveSnapshot {}, source)
                                     : resolveFileMoment (nothingLoaded, nullptr, source, 0.0);
        return;
    }

    // The status word is read once; the builders read the result only in its ready phase.
    const auto publication = session->analysis.publication();
    const auto& result = session->analysis.result;
    thirdOctaveModel = programme ? resolveFileProgramme (publication, result.programmeThirdOctave, source)
                                 : resolveFileMoment (publication, result.thirdOctaveMoments, source,
                                                      session->cursorSeconds);
}
