// The window's keys and the files dropped on it.
#include "gui/editor/QuillfenAudioProcessorEditor.h"

#include "processor/FileAnalysis.h"

namespace
{
    using Source = QuillfenAudioProcessor::AnalysisSource;

    bool hasNoModifiers (const juce::KeyPress& key) noexcept
    {
        // JUCE reports Ctrl and Command as one modifier on Windows and Linux but as two on macOS,
        // so both are tested.
        const auto mods = key.getModifiers();
        return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    }

    bool isPlainKey (const juce::KeyPress& key, int keyCode) noexcept
    {
        return key.getKeyCode() == keyCode && hasNoModifiers (key);
    }
}

// True consumes the key and false lets it travel on, so outside the standalone app the key is left
// alone at once. The checks run from front to back: open card, active text field, Batch QC
// workspace, then the file keys. Moving one changes who gets the key.
bool QuillfenAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (! isStandalone())
        return false;

    // Nothing behind an open card may act.
    if (answerTopCard (key))
        return true;

    // A text field being edited keeps its keys: the arrows move its caret, Space types.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && focused != this)
        for (auto* c = focused; c != nullptr && c != this; c = c->getParentComponent())
            if (auto* input = dynamic_cast<juce::TextInputTarget*> (c); input != nullptr && input->isTextInputActive())
                return false;

    // The workspace's answer is final, so an arrow it does not use cannot step the slots hidden
    // behind it.
    if (batchQcWorkspace != nullptr && batchQcWorkspace->isVisible())
        return batchQcWorkspace->keyPressed (key);

    const bool fileSource = audioProcessor.analysisSource == (int) Source::file;
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        if (! hasNoModifiers (key) || ! fileSource)
            return false;
        // The arrow counts as used even when no analysed slot lies in that direction.
        stepToAnalysedSlot (code == juce::KeyPress::leftKey ? -1 : 1);
        return true;
    }

    if (isPlainKey (key, juce::KeyPress::spaceKey) && fileSource && audioProcessor.isFileAnalysisReady())
    {
        audioProcessor.toggleFileAudition();
        analysisSurface.refresh (devicePositionSeconds());
        repaint();
        return true;
    }

    return false;
}

// The first visible child in the order of fullWindowChildren() takes the key, so that order
// decides which card is on top. Escape takes the card's cancel path; other keys are swallowed and
// change nothing, and so is Escape with a modifier held.
bool QuillfenAudioProcessorEditor::answerTopCard (const juce::KeyPress& key)
{
    for (auto* card : fullWindowChildren())
    {
        if (! card->isVisible())
            continue;

        if (isPlainKey (key, juce::KeyPress::escapeKey))
        {
            if (card == &slotLoadOverlay)
                slotLoadOverlay.cancelButton.onClick();
            else if (card == &rateMismatchOverlay)
                rateMismatchOverlay.cancelButton.onClick();
            else if (card == &clearRecentOverlay)
                clearRecentOverlay.finish (false);
            else if (card == &clearSlotOverlay)
                clearSlotOverlay.cancel();
            else if (card == &saveSessionOverlay)
                saveSessionOverlay.finish (SaveSessionOverlay::cancel);
            else if (card == &sessionErrorOverlay)
                sessionErrorOverlay.dismiss();
            else if (card == &aboutCard)
                aboutCard.cancel();
        }
        return true;
    }
    return false;
}

// Walks from the current session in steps of -1 or 1 until isSlot() fails, skipping slots that are
// not analysed. From slot 0 with step 1, an empty slot 1 and an analysed slot 2, it selects 2. If
// none is found, the selection stays as it was.
void QuillfenAudioProcessorEditor::stepToAnalysedSlot (int step)
{
    // No wrap-around; from the batch session (4) Left starts at D, from the AAC session (5)
    // neither direction reaches a slot.
    for (int index = audioProcessor.currentSession + step; QuillfenAudioProcessor::isSlot (index); index += step)
    {
        if (audioProcessor.fileSessions[(size_t) index].isAnalysed())
        {
            audioProcessor.selectFileSession (index, false);
            analysisSurface.refresh (devicePositionSeconds());
            repaint();
            return;
        }
    }
}

//==============================================================================
bool QuillfenAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        // juce::File expects an absolute path, so other strings are skipped before one is built.
        // One usable entry is enough to accept the whole drag.
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (FileAnalysis::isSupported (file) || (isStandalone() && file.isDirectory()))
            return true;
    }
    return false;
}

void QuillfenAudioProcessorEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragOver = true;
    repaint();
}

void QuillfenAudioProcessorEditor::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    repaint();
}

void QuillfenAudioProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the drag just as leaving does, so the highlight is switched off here too.
    fileDragOver = false;

    // In the standalone app two files, or one folder, go to Batch QC, while a single file goes to
    // a slot. The size test comes before files[0] is examined, so with several entries the first
    // is not looked up on disk.
    const bool toBatchQc = isStandalone() && ! files.isEmpty()
                        && (files.size() > 1 || (juce::File::isAbsolutePath (files[0]) && juce::File (files[0]).isDirectory()));
    if (toBatchQc)
    {
        // The workspace expands folders and skips what it cannot scan.
        showBatchQc();
        if (batchQcWorkspace != nullptr)
            batchQcWorkspace->addInputs (files);
    }
    else
    {
        // Paths are offered in order and the first one accepted ends the loop. Of three dropped
        // files whose first is refused, the second is loaded and the third is ignored.
        for (const auto& path : files)
            if (juce::File::isAbsolutePath (path) && audioProcessor.requestFileAnalysis (juce::File (path)))
                break;
    }

    repaint();
}
