#include "gui/editor/QuillfenAudioProcessorEditor.h"

#include "batch/BatchQcWorkspace.h"

#include <utility>
#include <vector>

namespace
{
    constexpr double uiStateIntervalMs = 100.0;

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

    juce::var boundsArray (juce::Rectangle<int> r)
    {
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    /** Adds a visible component's screen bounds under `path`. */
    void addBounds (juce::DynamicObject& bounds, const juce::String& path, const juce::Component& c)
    {
        if (c.isShowing() || (c.isVisible() && c.getParentComponent() != nullptr && c.getParentComponent()->isVisible()))
            bounds.setProperty (path, boundsArray (c.getScreenBounds()));
    }

    /** Adds each segment of a visible selector as `path`.index. */
    void addSegments (juce::DynamicObject& bounds, const juce::String& path, const SegmentedBar& bar)
    {
        if (! bar.isVisible())
            return;
        const auto origin = bar.getScreenPosition().toFloat();
        for (int i = 0; i < bar.items.size(); ++i)
            bounds.setProperty (path + "." + juce::String (i),
                                boundsArray ((bar.segmentBounds (i) + origin).getSmallestIntegerContainer()));
    }

    juce::var linesOf (const std::vector<juce::String>& texts)
    {
        juce::Array<juce::var> lines;
        for (const auto& t : texts)
            lines.add (t);
        return lines;
    }

    /** The Batch QC workspace as the engineer sees it: its face, texts, entries, scan and AAC
        state, and the screen bounds of its visible controls under batchQcWorkspace.<member>. */
    juce::var batchState (BatchQcWorkspace& w, juce::DynamicObject& bounds)
    {
        const std::pair<const char*, juce::Component*> controls[] {
            { "trackSelector", &w.trackSelector }, { "findingSelector", &w.findingSelector },
            { "referenceSelector", &w.referenceSelector }, { "guidelinesButton", &w.guidelinesButton },
            { "backButton", &w.backButton }, { "addToSlotButton", &w.addToSlotButton }, { "timeline", &w.timeline },
            { "playButton", &w.playButton }, { "timeLabel", &w.timeLabel }, { "reportEditor", &w.reportEditor },
            { "creditEditor", &w.creditEditor }, { "cancelScanButton", &w.cancelScanButton },
            { "savePdfButton", &w.savePdfButton }, { "chooseFolderButton", &w.chooseFolderButton },
            { "clearBatchButton", &w.clearBatchButton }, { "statusLabel", &w.statusLabel },
            { "creditLabel", &w.creditLabel }, { "listHeading", &w.listHeading }, { "listHint", &w.listHint },
            { "trackTitle", &w.trackTitle }, { "trackSummary", &w.trackSummary }, { "findingList", &w.findingList },
            { "verdictBadge", &w.verdictBadge }, { "aacCheckButton", &w.aacCheckButton }, { "aacSourceBar", &w.aacSourceBar },
        };
        if (w.isVisible())
            for (const auto& [name, control] : controls)
                addBounds (bounds, juce::String ("batchQcWorkspace.") + name, *control);

        const auto* shown = w.shownEntry();
        auto* batch = new juce::DynamicObject();
        batch->setProperty ("face", shown == nullptr ? "overview" : "track");
        batch->setProperty ("shown", shown == nullptr ? juce::String() : shown->path.getFullPathName());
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
        batch->setProperty ("aac", w.aacReady ? "ready" : w.aacPreview != nullptr ? "running" : "none");
        batch->setProperty ("aacSelected", w.aacSelected);
        batch->setProperty ("playheadSeconds", w.playheadSeconds);
        batch->setProperty ("selectedSeconds", w.timeline.selectedSeconds);
        return juce::var (batch);
    }

    template <typename Rows>
    juce::var rowTexts (const Rows& rows)
    {
        juce::Array<juce::var> lines;
        for (const auto& row : rows)
            lines.add (row.text);
        return lines;
    }
}

juce::var QuillfenAudioProcessorEditor::uiState() const
{
    auto& self = const_cast<QuillfenAudioProcessorEditor&> (*this);

    auto* bounds = new juce::DynamicObject();
    const std::pair<const char*, juce::Component*> panels[] {
        { "brandHeader", &self.brandHeader }, { "logoButton", &self.logoButton }, { "updateBadge", &self.updateBadge },
        { "statusBar", &self.statusBar }, { "loudnessModule", &self.loudnessModule }, { "dynamicsModule", &self.dynamicsModule },
        { "stereoModule", &self.stereoModule }, { "analysisSurface", &self.analysisSurface }, { "meterColumn", &self.meterColumn },
        { "deliveryScopeBar", &self.deliveryScopeBar }, { "slotLoadOverlay", &self.slotLoadOverlay },
        { "rateMismatchOverlay", &self.rateMismatchOverlay }, { "clearRecentOverlay", &self.clearRecentOverlay },
        { "clearSlotOverlay", &self.clearSlotOverlay }, { "saveSessionOverlay", &self.saveSessionOverlay },
        { "sessionErrorOverlay", &self.sessionErrorOverlay }, { "aboutCard", &self.aboutCard },
        { "statusBar.stereoChip", &self.statusBar.stereoChip }, { "statusBar.leftChip", &self.statusBar.leftChip },
        { "statusBar.rightChip", &self.statusBar.rightChip }, { "statusBar.midChip", &self.statusBar.midChip },
        { "statusBar.sideChip", &self.statusBar.sideChip }, { "statusBar.bandChip", &self.statusBar.bandChip },
        { "statusBar.clearSoloChip", &self.statusBar.clearSoloChip }, { "statusBar.resetSessionChip", &self.statusBar.resetSessionChip },
        { "statusBar.deliveryChip", &self.statusBar.deliveryChip }, { "statusBar.liveInputChip", &self.statusBar.liveInputChip },
        { "statusBar.sourceBar", &self.statusBar.sourceBar },
        { "analysisSurface.viewSelector", &self.analysisSurface.viewSelector },
        { "analysisSurface.slotSelector", &self.analysisSurface.slotSelector },
        { "analysisSurface.transportButton", &self.analysisSurface.transportButton },
        { "analysisSurface.loadReferenceButton", &self.analysisSurface.loadReferenceButton },
        { "analysisSurface.linkButton", &self.analysisSurface.linkButton },
        { "analysisSurface.referenceButton", &self.analysisSurface.referenceButton },
        { "analysisSurface.viewResetButton", &self.analysisSurface.viewResetButton },
        { "aboutCard.closeButton", &self.aboutCard.closeButton }, { "aboutCard.tooltipsToggle", &self.aboutCard.tooltipsToggle },
        { "aboutCard.websiteLink", &self.aboutCard.websiteLink }, { "aboutCard.userGuideLink", &self.aboutCard.userGuideLink },
        { "aboutCard.supportLink", &self.aboutCard.supportLink }, { "aboutCard.releaseNotesLink", &self.aboutCard.releaseNotesLink },
    };
    for (const auto& [path, component] : panels)
        addBounds (*bounds, path, *component);
    addSegments (*bounds, "statusBar.sourceBar", statusBar.sourceBar);
    addSegments (*bounds, "analysisSurface.viewSelector", analysisSurface.viewSelector);
    addSegments (*bounds, "analysisSurface.slotSelector", analysisSurface.slotSelector);
    addSegments (*bounds, "deliveryScopeBar", deliveryScopeBar);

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
    for (auto* child : getChildren())   // back to front
    {
        for (const auto& [name, card] : cards)
        {
            if (child != card || ! card->isVisible())
                continue;
            auto* overlay = new juce::DynamicObject();
            overlay->setProperty ("name", name);
            juce::var lines;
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
    state->setProperty ("batchWorkspace", batchQcWorkspace == nullptr ? "absent" : batchQcWorkspace->isVisible() ? "visible" : "hidden");
    state->setProperty ("batchEntries", batchQcWorkspace == nullptr ? 0 : (int) batchQcWorkspace->entries.size());
    if (batchQcWorkspace != nullptr)
        state->setProperty ("batch", batchState (*batchQcWorkspace, *bounds));
    state->setProperty ("ticks", ticks);
    state->setProperty ("refreshes", refreshes);
    state->setProperty ("sessionChangeCount", (juce::int64) audioProcessor.sessionChangeCount);
    state->setProperty ("playing", audioProcessor.filePlaybackEngine.playing.load());

    // The four slots, as their segments (after LIVE) and their sessions show them.
    juce::Array<juce::var> slots;
    for (int i = 0; i < QuillfenAudioProcessor::slotCount; ++i)
    {
        const int segment = i + 1;
        const auto& session = audioProcessor.fileSessions[(size_t) i];
        auto* slot = new juce::DynamicObject();
        slot->setProperty ("caption", analysisSurface.slotSelector.items[segment]);
        slot->setProperty ("tooltip", analysisSurface.slotSelector.itemTooltips[segment]);
        slot->setProperty ("phase", phaseName (session.analysis.publication().phase));
        slot->setProperty ("file", session.isOccupied() ? session.analysis.file.getFullPathName() : juce::String());
        slots.add (juce::var (slot));
    }
    state->setProperty ("slots", slots);
    state->setProperty ("tooltips", tooltipWindow.tipsEnabled);

    auto* root = new juce::DynamicObject();
    root->setProperty ("editor", boundsArray (getScreenBounds()));
    root->setProperty ("bounds", juce::var (bounds));
    root->setProperty ("state", juce::var (state));
    return juce::var (root);
}

void QuillfenAudioProcessorEditor::writeUiStateIfDue()
{
    if (uiStateFile == juce::File())
        return;

    const double now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastUiStateWriteMs < uiStateIntervalMs)
        return;
    lastUiStateWriteMs = now;

    // Written beside the file and renamed over it, so a reader never sees half an object.
    const auto beside = uiStateFile.getSiblingFile (uiStateFile.getFileName() + ".partial");
    if (beside.replaceWithText (juce::JSON::toString (uiState(), true), false, false, "\n"))
        beside.moveFileTo (uiStateFile);
}
