// DeliveryView: the records of the judged scopes, copied once per editor tick, and the choice
// of the judged scope.
#include "gui/views/DeliveryView.h"

using Snapshot = KestovarAnalyzer::DeliverySnapshot;
using Phase = FileAnalysis::AnalysisPhase;

void DeliveryView::refresh (double)
{
    fileMode = processor.analysisSource == (int) QuillfenAudioProcessor::AnalysisSource::file;
    if (fileMode)
        refreshFile();
    else
        refreshLive();
    updateScopeBarVisibility();
    repaintIfChanged();
}

void DeliveryView::refreshFile()
{
    // An absent batch-audition or AAC-preview session reads as no file loaded.
    const auto* fileSession = processor.fileSessionAt (processor.currentSession);
    const auto* result = fileSession != nullptr ? fileSession->trustedResult() : nullptr;
    filePhase = (int) (fileSession != nullptr ? fileSession->analysis.publication().phase : Phase::idle);
    fileReady = result != nullptr;
    if (fileReady)
        filePhase = (int) Phase::ready; // the word that vouched for the result

    passSnapshot = {};
    passAvailable = false;
    sessionMonoFold = {};
    passMonoFold = {};

    if (result != nullptr)
    {
        sessionSnapshot = result->delivery;
        fileMonoFold = result->monoFold;
        const int count = juce::jlimit (0, FileAnalysisResult::eventCapacity, result->eventCount);
        rebuildVisibleEvents (result->events.data(), count, result->eventSnapshot, fileMonoFold, true);
        return;
    }

    sessionSnapshot = {};
    fileMonoFold = {};
    rebuildVisibleEvents (nullptr, 0, {}, fileMonoFold, true);
}

void DeliveryView::refreshLive()
{
    const auto& analyzer = processor.liveAnalyzer;
    const double rate = analyzer.getSampleRate();

    // A pending reset leaves a window that no longer describes its scope: show it empty.
    sessionSnapshot = analyzer.sessionWindowIsValid() ? analyzer.sessionWindow.snapshot (rate) : Snapshot {};
    passSnapshot = analyzer.passWindowIsValid() ? analyzer.passWindow.snapshot (rate) : Snapshot {};
    passAvailable = analyzer.hostPositionAvailable.load();
    sessionMonoFold = processor.liveMonoFold[(size_t) KestovarAnalyzer::MonoFoldScope::session];
    passMonoFold = processor.liveMonoFold[(size_t) KestovarAnalyzer::MonoFoldScope::pass];
    fileMonoFold = {};
    fileReady = false;
    const auto* fileSession = processor.fileSessionAt (processor.currentSession);
    filePhase = (int) (fileSession != nullptr ? fileSession->analysis.publication().phase : Phase::idle);

    // The analyzer keeps one event list, the session's; only the regions follow the scope.
    const auto eventSnapshot = analyzer.getDeliveryEventSnapshot (eventBuffer.data(), eventCapacity);
    const auto& monoFold = scopeBar.selectedIndex == session ? sessionMonoFold : passMonoFold;
    rebuildVisibleEvents (eventBuffer.data(), eventSnapshot.copiedEvents, eventSnapshot, monoFold, false);
}

DeliveryView::JudgedScope DeliveryView::judgedScope() const
{
    if (fileMode)
        return { sessionSnapshot, fileMonoFold, fileReady, "WHOLE FILE" };
    if (scopeBar.selectedIndex == session)
        return { sessionSnapshot, sessionMonoFold, true, "SESSION" };
    return { passSnapshot, passMonoFold, passAvailable, passAvailable ? "CURRENT PASS" : "CURRENT PASS UNAVAILABLE" };
}

juce::String DeliveryView::headingText (const JudgedScope& scope, int verdict) const
{
    return scope.caption + juce::String::fromUTF8 (" · ") + verdictWord (verdict, fileMode);
}

void DeliveryView::updateScopeBarVisibility()
{
    const bool visible = scopeBarAllowed && ! fileMode;
    if (scopeBar.isVisible() != visible)
        scopeBar.setVisible (visible);
}
