// Where the editor's children meet: what the status bar, the analysis surface, the spectral
// view, the delivery-scope bar and the processor's slot-load hook report, and what the editor
// does about it.
#include "gui/editor/QuillfenAudioProcessorEditor.h"

#include "gui/views/FileView.h"
#include "gui/views/SpectralView.h"
#include "processor/FileIdentity.h"

namespace
{
    using Source = QuillfenAudioProcessor::AnalysisSource;
}

void QuillfenAudioProcessorEditor::installControlCallbacks()
{
    deliveryScopeBar.onChange = [this] (int index) { deliveryScopeChosen (index); };

    statusBar.onResetSession = [this] { resetSessionClicked(); };
    statusBar.onSoloChanged = [this] { soloChanged(); };
    statusBar.onDeliveryClicked = [this] { deliveryChipClicked(); };
    statusBar.onSourceChanged = [this]
    {
        // The status bar has already set the source.
        batchOverview = batchTrackFocus = false;
        updateDeliveryWorkspace();
    };

    analysisSurface.onViewChanged = [this] (int index)
    {
        // The view is part of the saved session.
        audioProcessor.viewIndex = index;
        ++audioProcessor.sessionChangeCount;
        updateDeliveryWorkspace();
    };
    analysisSurface.onLoadReference = [this]
    {
        if (analysisSurface.fileView != nullptr)
            analysisSurface.fileView->openPicker();
    };
    analysisSurface.onTransportChanged = [this]
    {
        batchTrackFocus = false;
        updateDeliveryWorkspace();
        statusBar.refresh();
        repaint();
    };
    analysisSurface.onReturnToOriginal = [this] { returnToOriginalFile(); };

    // The status row's solo text names the band edges.
    if (analysisSurface.spectralView != nullptr)
        analysisSurface.spectralView->onBandSoloChanged = [this] { statusBar.refresh(); };

    // A slot analysis started in the application may later become a Batch QC reference:
    // remember which file each slot began loading, the latest replacing an earlier one.
    if (isStandalone())
        audioProcessor.onSlotLoadStarted = [this] (int slot, const juce::File& file)
        {
            if (QuillfenAudioProcessor::isSlot (slot))
                pendingBatchReferencePaths[(size_t) slot] = file;
        };
}

void QuillfenAudioProcessorEditor::deliveryScopeChosen (int index)
{
    if (index == batchScopeSegment && isStandalone())
    {
        showBatchOverview();
    }
    else
    {
        batchOverview = batchTrackFocus = false;
        if (index != batchScopeSegment)
        {
            // The processor refuses the file source while nothing is analysed; the update
            // below then moves the bar back to LIVE.
            audioProcessor.setAnalysisSource (index == 1 ? Source::file : Source::live);
            analysisSurface.refresh (devicePositionSeconds());
            statusBar.refresh();
        }
    }

    updateDeliveryWorkspace();
}

void QuillfenAudioProcessorEditor::resetSessionClicked()
{
    audioProcessor.resetLiveSession();

    // At once rather than at the next tick, which applies the same resets once more.
    applyLiveSessionReset();
    repaint();
}

void QuillfenAudioProcessorEditor::applyLiveSessionReset()
{
    for (auto* module : modules)
        module->applyLiveSessionReset();

    meterColumn.resetLiveSession();

    if (analysisSurface.spectralView != nullptr)
        analysisSurface.spectralView->resetLiveDisplay();
}

void QuillfenAudioProcessorEditor::soloChanged()
{
    // The band edges are dragged on the SPECTRAL view.
    if (audioProcessor.auditionPath.bandSolo.load())
        makeViewCurrent (AnalysisSurface::spectralIndex);

    repaint();
}

void QuillfenAudioProcessorEditor::deliveryChipClicked()
{
    batchOverview = batchTrackFocus = false;
    makeViewCurrent (deliveryViewIndex());
    updateDeliveryWorkspace();
}

bool QuillfenAudioProcessorEditor::isDecodedAacPreviewCurrent() const
{
    if (batchQcWorkspace == nullptr)
        return false;

    const auto& p = audioProcessor;
    const auto& workspace = *batchQcWorkspace;
    return p.analysisSource == (int) Source::file && p.currentSession == QuillfenAudioProcessor::aacSessionIndex
        && workspace.aacReady && workspace.aacPreview != nullptr && p.aacSession != nullptr
        && FileIdentity::isSamePath (workspace.aacPreview->decodedFile, p.aacSession->analysis.file);
}

void QuillfenAudioProcessorEditor::returnToOriginalFile()
{
    if (! isDecodedAacPreviewCurrent())
        return;

    // switchAacSource turns the selected variant over: from the decoded AAC back to the
    // source at the same playhead.
    batchQcWorkspace->aacSelected = true;
    batchQcWorkspace->switchAacSource();
}
