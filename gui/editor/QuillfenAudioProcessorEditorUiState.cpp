/*
 * Builds a JSON-ready snapshot of the editor window and writes it to a file at a limited rate.
 * writeUiStateIfDue decides whether a write is due, calls uiState for the whole tree and puts the
 * text in place by way of a neighbouring file. uiState reads the editor's widgets, the processor
 * and the optional batch workspace, and leaves the nested parts to the helpers above it. The tree
 * is made afresh on each call; only the time of the last write carries over between calls.
 */
#include "gui/editor/QuillfenAudioProcessorEditor.h"

#include "batch/BatchQcWorkspace.h"
#include "gui/kit/MemberName.h"

#include <utility>
#include <vector>

namespace
{
    // No default case is given, and idle leaves the switch to share the last return, so a value
    // outside the enumerators also reads as "idle" and the function returns a string on every
    // path.
    const char* phaseName (FileAnalysis::AnalysisPhase phase) noexcept
    {
        switch (phase)
        {
            case FileAnalysis::AnalysisPhase::analysing: return "analysing";
            case FileAnalysis::AnalysisPhase::ready:     return "ready";
            case FileAnalysis::AnalysisPhase::failed:    return "failed";
            case FileAnalysis::AnalysisPhase::idle:      break;
        }
        return "idle";
    }

    // The order is x, y, width, height, not left, top, right, bottom: a 300 by 40 area at (10, 20)
    // becomes [10, 20, 300, 40].
    juce::var boundsArray (juce::Rectangle<int> r)
    {
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    /** The screen bounds of every visible named component of the window under its member
        path, and of each segment of a selector among them under the path and the segment's
        index ("statusBar.sourceBar.1"). */
    juce::var namedBounds (const juce::Component& editor)
    {
        // A DynamicObject is reference-counted. The plain pointer is enough while the visitor
        // fills it, and the juce::var made at the return takes ownership.
        auto* bounds = new juce::DynamicObject();
        KestovarGUI::visitNamedMembers (editor, [bounds] (const juce::String& path, const juce::Component& c)
        {
            bounds->setProperty (path, boundsArray (c.getScreenBounds()));
            if (const auto* bar = dynamic_cast<const SegmentedBar*> (&c))
            {
                // segmentBounds is relative to the bar and fractional, so the bar's screen
                // position is added before rounding. Rounding goes outwards: a segment from x 10.4
                // to 20.2 is written as 10 to 21, so neighbouring segments can overlap by a pixel.
                const auto origin = bar->getScreenPosition().toFloat();
                for (int i = 0; i < bar->items.size(); ++i)
                    bounds->setProperty (path + "." + juce::String (i),
                                         boundsArray ((bar->segmentBounds (i) + origin).getSmallestIntegerContainer()));
            }
        });
        return juce::var (bounds);
    }

    juce::var linesOf (const std::vector<juce::String>& texts)
    {
        juce::Array<juce::var> lines;
        for (const auto& t : texts)
            lines.add (t);
        return lines;
    }

    /** The Batch QC workspace as the engineer sees it: its face, texts, entries, scan and AAC
        state. */
    juce::var batchState (BatchQcWorkspace& w)
    {
        // A null entry means that no single track is open. It decides both "face" and "shown", so
        // an empty "shown" goes with the "overview" face.
        const auto* shown = w.shownEntry();
        auto* batch = new juce::DynamicObject();
        batch->setProperty ("face", shown == nullptr ? "overview" : "track");
        batch->setProperty ("shown", shown == nullptr ? juce::String() : shown->path.getFullPathName());
        // The badge's text counts only while the badge is visible; a hidden one gives an empty
        // string, whatever text it still holds.
        batch->setProperty ("badge", w.verdictBadge.isVisible() ? w.verdictBadge.text : juce::String());
        batch->setProperty ("trackTitle", w.trackTitle.getText());
        batch->setProperty ("trackSummary", w.trackSummary.getText());
        batch->setProperty ("listHeading", w.listHeading.getText());
        batch->setProperty ("listHint", w.listHint.getText());
        batch->setProperty ("status", w.statusLabel.getText());
        batch->setProperty ("report", w.reportEditor.getText());
        juce::Array<juce::var> entries;
        for (const auto& entry : w.entries)
        {
            auto* e = new juce::DynamicObject();
            e->setProperty ("path", entry.path.getFullPathName());
            e->setProperty ("verdict", entry.verdict);
            entries.add (juce::var (e));
        }
        batch->setProperty ("entries", entries);
        batch->setProperty ("scanning", w.isScanning());
        // The ready flag is tested first, so "running" means that a preview object exists but is
        // not ready yet.
        batch->setProperty ("aac", w.aacReady ? "ready" : w.aacPreview != nullptr ? "running" : "none");
        batch->setProperty ("aacSelected", w.aacSelected);
        batch->setProperty ("playheadSeconds", w.playheadSeconds);
        batch->setProperty ("selectedSeconds", w.timeline.selectedSeconds);
        return juce::var (batch);
    }

    // Takes any range whose elements have a `text` member and keeps only that, in order;
    // positions, fonts and colours are dropped.
    template <typename Rows>
    juce::var rowTexts (const Rows& rows)
    {
        juce::Array<juce::var> lines;
        for (const auto& row : rows)
            lines.add (row.text);
        return lines;
    }
}

// Returns one object with three parts: "editor" and "bounds" hold screen coordinates, "state"
// holds the values shown or kept behind them. Each raw DynamicObject made here must end up in a
// juce::var, which is what frees it.
juce::var QuillfenAudioProcessorEditor::uiState() const
{
    // The card table below holds non-const Component pointers, which a const method cannot take
    // from its own members. They are used only for comparing and reading.
    auto& self = const_cast<QuillfenAudioProcessorEditor&> (*this);

    auto* state = new juce::DynamicObject();
    state->setProperty ("source", audioProcessor.analysisSource == (int) QuillfenAudioProcessor::AnalysisSource::file ? "file" : "live");
    state->setProperty ("currentSession", audioProcessor.currentSession);
    state->setProperty ("viewIndex", audioProcessor.viewIndex);
    state->setProperty ("currentView", analysisSurface.currentView);
    state->setProperty ("slotSelected", analysisSurface.slotSelector.selectedIndex);
    state->setProperty ("sourceName", analysisSurface.sourceNameLabel.getText());
    state->setProperty ("positionText", analysisSurface.positionLabel.getText());
    state->setProperty ("transportCaption", analysisSurface.transportButton.text);
    state->setProperty ("matchGainText", analysisSurface.matchGainLabel.getText());
    // Passing true keeps the alpha, so the colour is written as eight hex digits with alpha first.
    state->setProperty ("matchGainColour", analysisSurface.matchGainLabel.findColour (juce::Label::textColourId).toDisplayString (true));
    state->setProperty ("statusText", statusBar.statusText);
    state->setProperty ("timeText", statusBar.timeText);
    state->setProperty ("deliveryChip", statusBar.deliveryChip.text);
    state->setProperty ("liveInputChip", statusBar.liveInputChip.text);
    state->setProperty ("liveInputChipLit", statusBar.liveInputChip.isLit());

    juce::Array<juce::var> overlays;
    const std::pair<const char*, juce::Component*> cards[] {
        { "slotLoadOverlay", &self.slotLoadOverlay }, { "rateMismatchOverlay", &self.rateMismatchOverlay },
        { "clearRecentOverlay", &self.clearRecentOverlay }, { "clearSlotOverlay", &self.clearSlotOverlay },
        { "saveSessionOverlay", &self.saveSessionOverlay }, { "sessionErrorOverlay", &self.sessionErrorOverlay },
    };
    // The children form the outer loop so that the array follows the stacking order rather than
    // the table's order: the last overlay listed is the one in front. A card that is hidden or is
    // not a direct child is left out.
    for (auto* child : getChildren())   // back to front
    {
        for (const auto& [name, card] : cards)
        {
            if (child != card || ! card->isVisible())
                continue;
            auto* overlay = new juce::DynamicObject();
            overlay->setProperty ("name", name);
            juce::var lines;
            // The table knows the cards only as Components, so the address picks the member whose
            // textRows is called. A new card needs an entry in the table and a branch here;
            // without the branch its "lines" would stay a void value.
            if (card == &self.slotLoadOverlay)           lines = rowTexts (slotLoadOverlay.textRows());
            else if (card == &self.clearRecentOverlay)   lines = rowTexts (clearRecentOverlay.textRows());
            else if (card == &self.clearSlotOverlay)     lines = rowTexts (clearSlotOverlay.textRows());
            else if (card == &self.saveSessionOverlay)   lines = rowTexts (saveSessionOverlay.textRows());
            else if (card == &self.sessionErrorOverlay)  lines = rowTexts (sessionErrorOverlay.textRows());
            else if (card == &self.rateMismatchOverlay)  lines = rowTexts (rateMismatchOverlay.textRows());
            overlay->setProperty ("lines", lines);
            // Each visible button's screen bounds too, in the same order, so that a run of the
            // application can click it as the engineer does.
            juce::Array<juce::var> buttons, buttonBounds;
            // Text and bounds are added together, so index i means the same button in both arrays.
            // A hidden button, such as the rate card's USE button when the rate is not offered, is
            // absent from both.
            for (auto* button : card->getChildren())
                if (auto* chip = dynamic_cast<ChipButton*> (button); chip != nullptr && chip->isVisible())
                {
                    buttons.add (chip->text);
                    buttonBounds.add (boundsArray (chip->getScreenBounds()));
                }
            overlay->setProperty ("buttons", buttons);
            overlay->setProperty ("buttonBounds", buttonBounds);
            overlays.add (juce::var (overlay));
        }
    }
    state->setProperty ("overlays", overlays);

    auto* about = new juce::DynamicObject();
    about->setProperty ("visible", aboutCard.isVisible());
    // The lines are collected whether or not the card is visible, so a reader has to look at
    // "visible" as well.
    std::vector<juce::String> aboutLines;
    for (const auto& text : aboutCard.paintedTexts())
        aboutLines.push_back (text.text);
    about->setProperty ("lines", linesOf (aboutLines));
    state->setProperty ("aboutCard", juce::var (about));

    auto* badge = new juce::DynamicObject();
    badge->setProperty ("visible", updateBadge.isVisible());
    badge->setProperty ("description", updateBadge.getDescription());
    state->setProperty ("badge", juce::var (badge));

    state->setProperty ("dropHighlight", fileDragOver);
    state->setProperty ("soloFrame", soloFrameShown);
    // "absent" means that no workspace object exists, while "hidden" means that it exists but is
    // not shown. The "batch" property is present in the latter case too, and missing only when
    // absent. "batchEntries" is 0 both for no workspace and for an empty one.
    state->setProperty ("batchWorkspace", batchQcWorkspace == nullptr ? "absent" : batchQcWorkspace->isVisible() ? "visible" : "hidden");
    state->setProperty ("batchEntries", batchQcWorkspace == nullptr ? 0 : (int) batchQcWorkspace->entries.size());
    if (batchQcWorkspace != nullptr)
        state->setProperty ("batch", batchState (*batchQcWorkspace));
    state->setProperty ("ticks", ticks);
    state->setProperty ("refreshes", refreshes);
    state->setProperty ("sessionChangeCount", (juce::int64) audioProcessor.sessionChangeCount);
    state->setProperty ("playing", audioProcessor.filePlaybackEngine.playing.load());

    // The four slots, as their segments (after LIVE) and their sessions show them.
    juce::Array<juce::var> slots;
    for (int i = 0; i < QuillfenAudioProcessor::slotCount; ++i)
    {
        // Segment 0 is LIVE, so slot 0 reads segment 1 and slot 3 reads segment 4.
        const int segment = i + 1;
        const auto& session = audioProcessor.fileSessions[(size_t) i];
        auto* slot = new juce::DynamicObject();
        slot->setProperty ("caption", analysisSurface.slotSelector.items[segment]);
        slot->setProperty ("tooltip", analysisSurface.slotSelector.itemTooltips[segment]);
        slot->setProperty ("phase", phaseName (session.analysis.publication().phase));
        // A slot that is not occupied gives an empty path without consulting the analysis's file.
        slot->setProperty ("file", session.isOccupied() ? session.analysis.file.getFullPathName() : juce::String());
        slots.add (juce::var (slot));
    }
    state->setProperty ("slots", slots);
    state->setProperty ("tooltips", tooltipWindow.tipsEnabled);

    auto* root = new juce::DynamicObject();
    // These are screen coordinates like those in "bounds", so subtracting this origin gives
    // positions within the window.
    root->setProperty ("editor", boundsArray (getScreenBounds()));
    root->setProperty ("bounds", namedBounds (*this));
    root->setProperty ("state", juce::var (state));
    return juce::var (root);
}

// Reads an interval in milliseconds. Unusable text gives the default instead of being clamped: "
// 250 " gives 250, while "5", "60001", "-20" and "" each give 100.
double QuillfenAudioProcessorEditor::uiStateIntervalFrom (const juce::String& text)
{
    constexpr double defaultMs = 100.0;
    const auto trimmed = text.trim();
    // At most five digits get through, so the largest number parsed is 99999 and getIntValue
    // cannot overflow. The digit check also turns away signs and decimal points.
    if (trimmed.isEmpty() || trimmed.length() > 5 || ! trimmed.containsOnly ("0123456789"))
        return defaultMs;
    const int ms = trimmed.getIntValue();
    return ms >= 10 && ms <= 60000 ? (double) ms : defaultMs;
}

void QuillfenAudioProcessorEditor::writeUiStateIfDue()
{
    // A default-constructed File has no path and means that writing is switched off; the return
    // comes before any snapshot is built.
    if (uiStateFile == juce::File())
        return;

    const double now = juce::Time::getMillisecondCounterHiRes();
    // With an interval of 100 and a last write at 1000, a call at 1099 returns and one at 1100
    // writes.
    if (now - lastUiStateWriteMs < uiStateIntervalMs)
        return;
    // Stamped before the write, so a failed attempt also waits a full interval before the next
    // one.
    lastUiStateWriteMs = now;

    // Written beside the file and renamed over it, so a reader never sees half an object.
    const auto beside = uiStateFile.getSiblingFile (uiStateFile.getFileName() + ".partial");
    // The JSON goes on one line. The move happens only after a successful write, so a failed write
    // leaves the previous snapshot where it was.
    if (beside.replaceWithText (juce::JSON::toString (uiState(), true), false, false, "\n"))
        beside.moveFileTo (uiStateFile);
}
