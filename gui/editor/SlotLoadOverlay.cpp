/*
 * Asks what to do with a new file when the current slot is occupied. ask records the file, the
 * current slot and the first free slot, then words the buttons to match; replace,
 * loadIntoEmptySlot and cancel each close the card and drop the pending file. The two loading
 * paths select their target slot first, because the processor loads into whichever session is
 * selected.
 */
#include "gui/editor/SlotLoadOverlay.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"

namespace
{
    constexpr float noteTop = 54.0f;
}

SlotLoadOverlay::SlotLoadOverlay (QuillfenAudioProcessor& processorToAsk)
    : processor (processorToAsk)
{
    cancelButton.text = "CANCEL";
    replaceButton.onClick = [this] { replace(); };
    loadIntoButton.onClick = [this] { loadIntoEmptySlot(); };
    cancelButton.onClick = [this] { cancel(); };
    OverlayFrame::prepare (*this, { &replaceButton, &loadIntoButton, &cancelButton });
}

SlotLoadOverlay::~SlotLoadOverlay() = default;

std::vector<OverlayFrame::TextRow> SlotLoadOverlay::textRows() const
{
    const auto card = OverlayFrame::cardArea (getWidth(), getHeight(), cardSize);
    const juce::String letter = OverlayFrame::slotLetter (slot);
    // The slot check guards the array index; for an invalid slot the name row is simply empty.
    const juce::String name = QuillfenAudioProcessor::isSlot (slot) ? processor.fileSessions[(size_t) slot].analysis.fileName : juce::String();
    // emptySlot also decides whether LOAD INTO is visible, so the note and the buttons offer the
    // same choices.
    const juce::String note = emptySlot >= 0 ? "Replacing it discards its analysis."
                                             : "Every slot is in use. Replacing discards this one's analysis.";

    return { OverlayFrame::titleRow (card, "SLOT " + letter + " ALREADY CONTAINS A FILE"),
             OverlayFrame::rowAt (card, OverlayFrame::nameTop, OverlayFrame::nameHeight, Fonts::get().regular (OverlayFrame::nameFontHeight),
                                  KestovarGUIPalette::brandPink, name),
             OverlayFrame::rowAt (card, noteTop, OverlayFrame::noteHeight, Fonts::get().regular (OverlayFrame::noteFontHeight),
                                  OverlayFrame::explanationColour, note) };
}

void SlotLoadOverlay::paint (juce::Graphics& g)
{
    OverlayFrame::paintCard (g, getWidth(), getHeight(), cardSize);
    OverlayFrame::paintRows (g, textRows());
}

void SlotLoadOverlay::resized()
{
    OverlayFrame::layOutFromLeft (OverlayFrame::buttonRow (getWidth(), getHeight(), cardSize),
                                  { { &replaceButton, minimumButtonWidth },
                                    { &loadIntoButton, minimumButtonWidth },
                                    { &cancelButton, minimumButtonWidth } });
}

void SlotLoadOverlay::replace()
{
    // Copies are taken before the card is hidden and pendingFile is reset, so the load below does
    // not depend on the overlay's state.
    const auto file = pendingFile;
    const int target = slot;
    setVisible (false);
    pendingFile = juce::File();

    // The current slot may have moved while the card was up (a session opened from the
    // File menu): the file goes into the slot the card named, never another one.
    if (! QuillfenAudioProcessor::isSlot (target))
        return;
    processor.selectFileSession (target, false);
    processor.loadIntoSelectedSession (file);
}

void SlotLoadOverlay::loadIntoEmptySlot()
{
    const auto file = pendingFile;
    // This is the slot found when the question was asked and named on the button, not a fresh
    // search. The isSlot test below also stops −1, the value for no free slot.
    const int target = emptySlot;
    setVisible (false);
    pendingFile = juce::File();

    if (! QuillfenAudioProcessor::isSlot (target))
        return;
    processor.selectFileSession (target, false);
    processor.loadIntoSelectedSession (file);
}

bool SlotLoadOverlay::ask (const juce::File& file)
{
    const auto name = file.getFileName();

    pendingFile = file;
    // Fixed here for as long as the question is open; replace uses this number even if
    // currentSession changes.
    slot = processor.currentSession;
    // Only the phase counts: a slot that merely remembers a missing file or waits with a
    // queued path is free for the new file.
    emptySlot = -1;
    // The second loop condition stops at the first hit. With slots 0 and 1 occupied and 2 and 3
    // free, s = 2 sets emptySlot to 2 and slot 3 is not examined; with all occupied it stays −1.
    for (int s = 0; s < QuillfenAudioProcessor::slotCount && emptySlot < 0; ++s)
        if (! processor.fileSessions[(size_t) s].isOccupied())
            emptySlot = s;

    const auto x = OverlayFrame::slotLetter (slot);
    replaceButton.text = "REPLACE " + x;
    replaceButton.setTooltip ("Replace the file in slot " + x + " with " + name + ".");
    // Set on each ask, since the button may still be hidden from an earlier question that found no
    // free slot.
    loadIntoButton.setVisible (emptySlot >= 0);
    if (emptySlot >= 0)
    {
        const auto y = OverlayFrame::slotLetter (emptySlot);
        loadIntoButton.text = "LOAD INTO " + y;
        loadIntoButton.setTooltip ("Keep slot " + x + " and load " + name + " into slot " + y + ".");
    }
    cancelButton.setTooltip ("Leave everything as it is and discard " + name + ".");

    OverlayFrame::show (*this);
    return true;
}

void SlotLoadOverlay::cancel()
{
    setVisible (false);
    // Only the pending file is dropped; the processor is not touched, so the slots and the
    // selection stay as they are.
    pendingFile = juce::File();
}
