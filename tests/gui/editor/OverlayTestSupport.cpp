#include "OverlayTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"

namespace quillfen::test
{

OverlayHost::OverlayHost (QuillfenAudioProcessor& processor)
    : slotLoad (processor), rateMismatch (processor), clearSlot (processor)
{
    for (auto* overlay : overlays())
        addChildComponent (overlay);
    setSize (editorWidth, editorHeight);
}

std::vector<juce::Component*> OverlayHost::overlays()
{
    return { &slotLoad, &rateMismatch, &clearRecent, &clearSlot, &saveSession, &sessionError };
}

void OverlayHost::paint (juce::Graphics& g)
{
    g.fillAll (KestovarGUIPalette::background);
}

void OverlayHost::resized()
{
    for (auto* overlay : overlays())
        overlay->setBounds (getLocalBounds());
}

bool OverlayHost::keyPressed (const juce::KeyPress& key)
{
    keysReachingHost.push_back (key);
    for (auto* overlay : overlays())
        if (overlay->isVisible())
            return true;
    return false;
}

bool askSlotLoad (SlotLoadOverlay& overlay, const juce::File& file)
{
    auto& processor = overlay.processor;
    const auto name = file.getFileName();

    overlay.pendingFile = file;
    overlay.slot = processor.currentSession;
    overlay.emptySlot = -1;
    for (int slot = 0; slot < 4 && overlay.emptySlot < 0; ++slot)
        if (! processor.fileSessions[(size_t) slot].isOccupied())
            overlay.emptySlot = slot;

    const auto x = OverlayFrame::slotLetter (overlay.slot);
    overlay.replaceButton.text = "REPLACE " + x;
    overlay.replaceButton.setTooltip ("Replace the file in slot " + x + " with " + name + ".");
    overlay.loadIntoButton.setVisible (overlay.emptySlot >= 0);
    if (overlay.emptySlot >= 0)
    {
        const auto y = OverlayFrame::slotLetter (overlay.emptySlot);
        overlay.loadIntoButton.text = "LOAD INTO " + y;
        overlay.loadIntoButton.setTooltip ("Keep slot " + x + " and load " + name + " into slot " + y + ".");
    }
    overlay.cancelButton.setTooltip ("Leave everything as it is and discard " + name + ".");

    OverlayFrame::show (overlay);
    return true;
}

void openClearSlot (ClearSlotOverlay& overlay, int slot)
{
    auto& processor = overlay.processor;
    if (slot < 0 || slot > 3)
        return;
    const auto& session = processor.fileSessions[(size_t) slot];
    if (! session.isOccupied() && session.missingPath.isEmpty() && processor.queuedSlotFiles[slot].isEmpty())
        return;

    overlay.slot = slot;
    overlay.expectedPath = ClearSlotOverlay::identityOf (processor, slot);

    const auto x = OverlayFrame::slotLetter (slot);
    overlay.clearButton.text = "CLEAR " + x;
    overlay.clearButton.setTooltip ("Empty slot " + x + ". " + overlay.reason() + " The audio file itself is not deleted.");
    overlay.cancelButton.setTooltip ("Leave slot " + x + " as it is.");
    const bool missing = session.missingPath.isNotEmpty();
    overlay.relinkButton.setVisible (missing);
    if (missing)
        overlay.relinkButton.setTooltip ("Find " + overlay.describeContents() + " where it is now and analyze it in slot " + x
                                         + "; it need not still have that name.\nLast known location: " + session.missingPath);

    OverlayFrame::show (overlay);
}

void installSessionHooks (QuillfenAudioProcessor& processor, ClearRecentOverlay& clearRecent,
                          SaveSessionOverlay& saveSession, SessionErrorOverlay& sessionError)
{
    processor.promptClearRecent = [&clearRecent] (std::function<void (bool)> answer)
    {
        clearRecent.onAnswer = std::move (answer);
        OverlayFrame::show (clearRecent);
        return true;
    };

    processor.promptSaveSession = [&saveSession] (const juce::String& name,
                                                  std::function<void (QuillfenAudioProcessor::SessionSaveChoice)> answer)
    {
        using Choice = QuillfenAudioProcessor::SessionSaveChoice;
        saveSession.sessionName = name;
        saveSession.onChoice = [answer = std::move (answer)] (SaveSessionOverlay::Choice choice)
        {
            answer (choice == SaveSessionOverlay::save       ? Choice::save
                    : choice == SaveSessionOverlay::dontSave ? Choice::discard
                                                             : Choice::cancel);
        };
        OverlayFrame::show (saveSession);
        return true;
    };

    processor.showSessionMessage = [&sessionError] (const juce::String& title, const juce::String& message)
    {
        sessionError.title = title;
        sessionError.message = message;
        OverlayFrame::show (sessionError);
        return true;
    };
}

} // namespace quillfen::test
