#pragma once

#include "gui/editor/ClearRecentOverlay.h"
#include "gui/editor/ClearSlotOverlay.h"
#include "gui/editor/RateMismatchOverlay.h"
#include "gui/editor/SaveSessionOverlay.h"
#include "gui/editor/SessionErrorOverlay.h"
#include "gui/editor/SlotLoadOverlay.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace quillfen::test
{

/** The editor's size in these tests: its smallest width and its default height. */
constexpr int editorWidth = 1360;
constexpr int editorHeight = 900;

/** The six cards as the editor holds them: children of one component of the editor's size
    that stands in for the editor, painted in the window's background colour. It records
    the keys that reach it and, like the editor, consumes every key while a card is up. */
struct OverlayHost : juce::Component
{
    explicit OverlayHost (QuillfenAudioProcessor& processor);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    std::vector<juce::Component*> overlays();

    SlotLoadOverlay slotLoad;
    RateMismatchOverlay rateMismatch;
    ClearRecentOverlay clearRecent;
    ClearSlotOverlay clearSlot;
    SaveSessionOverlay saveSession;
    SessionErrorOverlay sessionError;
    std::vector<juce::KeyPress> keysReachingHost;
};

// The processor hooks and the slot right-click as the editor fills and shows the cards.

/** The slot-occupied prompt for `file`: fills the card for the current slot, shows it and
    returns true. */
bool askSlotLoad (SlotLoadOverlay& overlay, const juce::File& file);

/** The right-click on slot `slot`: ignores an index outside 0 to 3 and an empty slot;
    otherwise fills and shows the clear card. */
void openClearSlot (ClearSlotOverlay& overlay, int slot);

/** Installs the clear-recent, save and session-message hooks answered by the three cards. */
void installSessionHooks (QuillfenAudioProcessor& processor, ClearRecentOverlay& clearRecent,
                          SaveSessionOverlay& saveSession, SessionErrorOverlay& sessionError);

/** The texts of a card's painted lines, in paint order. */
template <typename Overlay>
juce::StringArray paintedTexts (const Overlay& overlay)
{
    juce::StringArray texts;
    for (const auto& row : overlay.textRows())
        texts.add (row.text);
    return texts;
}

} // namespace quillfen::test
