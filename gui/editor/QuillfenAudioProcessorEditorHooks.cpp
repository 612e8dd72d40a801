// The questions the processor and the session menu ask, each answered later by its card.
#include "gui/editor/QuillfenAudioProcessorEditor.h"

// Each lambda captures the editor by pointer, so these hooks may be called only while the editor
// exists. An answer callback is moved into its card, and whatever the card returns at once goes
// straight back to the processor.
void QuillfenAudioProcessorEditor::installProcessorHooks()
{
    audioProcessor.promptSlotLoad = [this] (const juce::File& file) { return slotLoadOverlay.ask (file); };
    audioProcessor.promptClearRecent = [this] (std::function<void (bool)> answer)
    { return clearRecentOverlay.ask (std::move (answer)); };
    audioProcessor.promptSaveSession = [this] (const juce::String& name,
                                               std::function<void (QuillfenAudioProcessor::SessionSaveChoice)> answer)
    { return saveSessionOverlay.ask (name, std::move (answer)); };
    audioProcessor.showSessionMessage = [this] (const juce::String& title, const juce::String& message)
    { return sessionErrorOverlay.present (title, message); };

    analysisSurface.onSlotContextClick = [this] (int slot) { clearSlotOverlay.open (slot); };
    // The slot number goes unused because the status bar and the surface are redrawn whichever
    // slot was cleared, at once and without waiting for a timer tick.
    clearSlotOverlay.onCleared = [this] (int)
    {
        statusBar.refresh();
        analysisSurface.refresh (devicePositionSeconds());
        repaint();
    };
    clearSlotOverlay.onRelink = [this] (int slot) { openRelinkChooser (slot); };
}

void QuillfenAudioProcessorEditor::openRelinkChooser (int slot)
{
    relinkChooser.open (slot);
}
