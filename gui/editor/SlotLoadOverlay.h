#pragma once

#include "gui/editor/OverlayFrame.h"
#include "gui/kit/ChipButton.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The question asked when a file is dropped or chosen while the current slot already
    holds one: replace that slot's analysis, load the file into the first empty slot, or
    leave everything as it is.

    The slot-load hook fills it directly, then shows it with OverlayFrame::show:
    `pendingFile`, `slot` (the current slot), `emptySlot` (the first idle slot or −1), the
    three buttons' tooltips, `replaceButton.text` ("REPLACE " X), and `loadIntoButton`'s
    visibility (exactly when `emptySlot` ≥ 0) with its text ("LOAD INTO " Y). Escape does
    what CANCEL does: the editor calls `cancelButton.onClick`. */
class SlotLoadOverlay : public juce::Component
{
public:
    explicit SlotLoadOverlay (QuillfenAudioProcessor& processor);
    ~SlotLoadOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The lines paint draws at the overlay's present size, title first; the name row is
        read from the slot now, so it follows the slot while the card is up. */
    std::vector<OverlayFrame::TextRow> textRows() const;

    /** The slot-occupied question for `file` about the current slot: fills the card (the
        first idle slot for LOAD INTO, the captions and tooltips naming the file) and shows
        it. Returns true: the question is taken over. */
    bool ask (const juce::File& file);

    static constexpr OverlayFrame::CardSize cardSize { 420.0f, 132.0f };
    static constexpr int minimumButtonWidth = 60;

    QuillfenAudioProcessor& processor;
    ChipButton replaceButton;
    ChipButton loadIntoButton;
    ChipButton cancelButton;
    /** The file that waits for the answer. */
    juce::File pendingFile;
    /** The occupied slot (0 to 3) the question is about. */
    int slot = 0;
    /** The first slot whose analysis is idle, or −1. */
    int emptySlot = -1;

private:
    void replace();
    void loadIntoEmptySlot();
    void cancel();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotLoadOverlay)
};
