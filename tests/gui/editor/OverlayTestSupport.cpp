/*
 * Holds the six cards as hidden children of one host component and connects the processor's
 * prompts to them. A test builds the host on a processor and installs the hooks, after which a
 * prompt from that processor fills a card in this host. The installed hooks keep references to the
 * cards, so the host has to stay alive for as long as the processor may prompt.
 */
#include "OverlayTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"

namespace quillfen::test
{

OverlayHost::OverlayHost (QuillfenAudioProcessor& processor)
    : slotLoad (processor), rateMismatch (processor), clearSlot (processor)
{
    for (auto* overlay : overlays())
        addChildComponent (overlay);
    // The change from the empty size calls resized(), which stretches the cards over the whole
    // host.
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
    // Recorded before the visibility check, so a key counts here whether or not a card consumes
    // it.
    keysReachingHost.push_back (key);
    for (auto* overlay : overlays())
        if (overlay->isVisible())
            return true;
    return false;
}

bool askSlotLoad (SlotLoadOverlay& overlay, const juce::File& file)
{
    return overlay.ask (file);
}

void openClearSlot (ClearSlotOverlay& overlay, int slot)
{
    overlay.open (slot);
}

void installSessionHooks (QuillfenAudioProcessor& processor, ClearRecentOverlay& clearRecent,
                          SaveSessionOverlay& saveSession, SessionErrorOverlay& sessionError)
{
    processor.promptClearRecent = [&clearRecent] (std::function<void (bool)> answer) { return clearRecent.ask (std::move (answer)); };
    processor.promptSaveSession = [&saveSession] (const juce::String& name,
                                                  std::function<void (QuillfenAudioProcessor::SessionSaveChoice)> answer)
    { return saveSession.ask (name, std::move (answer)); };
    processor.showSessionMessage = [&sessionError] (const juce::String& title, const juce::String& message)
    { return sessionError.present (title, message); };
}

} // namespace quillfen::test
