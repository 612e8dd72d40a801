#pragma once

#include "gui/editor/OverlayFrame.h"
#include "gui/kit/ChipButton.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Confirms emptying a file slot and carries out the clear; for a slot whose file went
    missing it also offers to find the file again (RELINK…).

    The slot's right-click fills it directly and shows it with OverlayFrame::show: `slot`,
    `expectedPath` (identityOf the slot when the card opens), `clearButton.text`
    ("CLEAR " X), the tooltips (the CLEAR one names reason()), and `relinkButton`'s
    visibility (exactly when the slot's `missingPath` is not empty). The lines under the
    title are read from the processor at each paint. Escape calls cancel().

    CLEAR acts only on the slot the card named: when the slot's identity changed while the
    card was up (another file loaded, the file relinked), nothing is cleared and `onCleared`
    is not called. The audio file on disk is never touched. */
class ClearSlotOverlay : public juce::Component
{
public:
    explicit ClearSlotOverlay (QuillfenAudioProcessor& processor);
    ~ClearSlotOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** A one-line name for what the slot holds: the missing file's name, the analysed or
        analysing file's name, "A file that could not be analyzed", or empty (an idle slot,
        or `slot` outside 0 to 3). */
    juce::String describeContents() const;

    /** Why emptying the slot matters, read now: a missing file, a scan in progress, the
        loudness reference, or a plain analysis. Empty for `slot` outside 0 to 3. */
    juce::String reason() const;

    /** The slot's right-click: fills the card for slot `index` (identity, captions, the
        tooltips with the reason read now, RELINK… for a missing file) and shows it. Returns
        false, showing nothing, for an index outside 0 to 3 or an empty slot (idle, nothing
        missing, nothing queued). */
    bool open (int index);

    /** Hides the card and forgets the slot; nothing is cleared. */
    void cancel();

    /** What identifies the file in slot `index`: its missing path when not empty, else the
        full path of the analysed file; empty outside 0 to 3. */
    static juce::String identityOf (const QuillfenAudioProcessor& processor, int index);

    /** `path` as it fits `width` px in `font`: whole, else "…" followed by the longest tail
        that fits, else "…" followed by the last 8 characters. */
    static juce::String shortenFromStart (const juce::String& path, const juce::Font& font, float width);

    /** The lines paint draws at the overlay's present size, title first. */
    std::vector<OverlayFrame::TextRow> textRows() const;

    static constexpr OverlayFrame::CardSize cardSize { 420.0f, 138.0f };
    static constexpr int minimumButtonWidth = 60;
    /** The tail kept of a path too long for any other shortening. */
    static constexpr int shortestPathTail = 8;

    /** Called with the slot after CLEAR (also when there was nothing to empty). */
    std::function<void (int)> onCleared;
    /** Called with the slot by RELINK…; the editor opens its relink chooser. */
    std::function<void (int)> onRelink;
    QuillfenAudioProcessor& processor;
    ChipButton clearButton;
    ChipButton cancelButton;
    ChipButton relinkButton;
    /** The slot the card is about, 0 to 3; −1 while closed. */
    int slot = -1;
    /** The slot's identity (identityOf) when the card opened. */
    juce::String expectedPath;

private:
    void clearSlot();
    void relink();
    /** Empties slot `s` as CLEAR does: audition, probe and scan first when it is the
        current session, then the slot; back to the live programme when no slot holds
        anything any more. */
    void emptySlot (int s);
    bool isEmpty (int s) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClearSlotOverlay)
};
