// AnalysisSurface: the slot selector (LIVE, A-D, BATCH), the "+" chip and the controls that
// follow the source: the source name, AAC PREVIEW, LINK, REF's visibility and HOST.
#include "gui/editor/AnalysisSurface.h"
#include "gui/editor/OverlayFrame.h"

#include "processor/PluginProcessor.h"

namespace
{
    using Processor = QuillfenAudioProcessor;
    using Phase = FileAnalysis::AnalysisPhase;

    // Segments sit one above session indices: LIVE holds 0, so slot 0 is segment 1 and slot 3 is
    // segment 4. slotSegmentClicked() and refreshSelectedSlotSegment() convert in opposite
    // directions and have to agree.
    constexpr int liveSegment = 0;
    /** BATCH: the Batch QC session, and the AAC preview made from its track. */
    constexpr int batchSegment = 5;

    // Captions with characters outside ASCII go through here, because juce::String expects plain
    // ASCII from a bare char pointer.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    /** One slot segment as the selector shows it. */
    struct SlotSegment
    {
        juce::String caption;
        juce::String tooltip;
        // Stays false unless the slot's analysis is ready; refreshSlotSegments() stores the
        // inverse in disabledItems.
        bool selectable = false;
    };

    /** The caption, tooltip and enablement of slot `slot`; `queuedPath` is the file waiting for
        the slot while another slot analyses. */
    SlotSegment describeSlot (const FileSession& session, int slot, const juce::String& queuedPath, bool isReference)
    {
        const auto letter = OverlayFrame::slotLetter (slot);
        const auto lead = "File slot " + letter + " -- ";
        const auto& analysis = session.analysis;
        // Read once, so the switch and the closing right-click line judge the same phase.
        const auto phase = analysis.publication().phase;

        SlotSegment segment;
        const bool queued = queuedPath.isNotEmpty();
        switch (phase)
        {
            case Phase::idle:
                // A remembered missing file outranks a queued one: an idle slot with both shows
                // the "!" caption and the relink advice.
                if (session.missingPath.isNotEmpty())
                {
                    segment.caption = letter + "!";
                    segment.tooltip = lead + "FILE MISSING\n" + session.missingName + "\n" + session.missingPath
                                    + "\nRight-click to relink it where it is now, or to empty the slot.";
                }
                else if (queued)
                {
                    segment.caption = letter + utf8 ("\xe2\x80\xa6");
                    segment.tooltip = lead + "waiting to analyze " + juce::File (queuedPath).getFileName() + ".";
                }
                else
                {
                    segment.caption = letter + utf8 ("\xe2\x80\x93");
                    segment.tooltip = lead + "empty. Use + LOAD REFERENCE to load a file into it.";
                }
                break;

            case Phase::analysing:
                // Same caption as a queued slot; the tooltip is what tells waiting from running.
                segment.caption = letter + utf8 ("\xe2\x80\xa6");
                segment.tooltip = lead + "analyzing " + analysis.fileName + ".";
                break;

            case Phase::ready:
                segment.caption = letter;
                segment.tooltip = lead + analysis.fileName + "\n" + analysis.file.getParentDirectory().getFullPathName();
                segment.selectable = true;
                break;

            case Phase::failed:
                segment.caption = letter + "!";
                segment.tooltip = lead + "that file could not be analyzed.";
                break;
        }

        if (isReference)
            segment.tooltip << "\nThe loudness reference.";
        // A missing file's own line already says what a right-click does.
        if (session.missingPath.isEmpty() && (phase != Phase::idle || queued))
            segment.tooltip << "\nRight-click to empty this slot.";
        return segment;
    }
}

//==============================================================================
void AnalysisSurface::refreshSlotSelector()
{
    // The name and the file controls come first because either may change which toolbar controls
    // are visible and lay the toolbar out again.
    refreshSourceName();
    refreshFileControls();
    refreshSlotSegments();
    updateTransportControls();
    // Comes after the segments are refreshed, since the index is clamped to the selector's item
    // list.
    refreshSelectedSlotSegment();
}

// The AAC preview's own name wins while that session is current; otherwise the current session's
// file name is used, and a placeholder stands in when neither gives a name.
void AnalysisSurface::refreshSourceName()
{
    const bool fileSource = processor.isFileSource();
    const bool previewCurrent = fileSource && processor.currentSession == Processor::aacSessionIndex;

    juce::String name;
    if (previewCurrent && aacPreviewName.isNotEmpty())
        name = aacPreviewName;
    else if (fileSource)
        if (const auto* session = processor.fileSessionAt (processor.currentSession))
            name = session->analysis.fileName;

    if (aacPreviewButton.isVisible() != previewCurrent)
    {
        // Visibility has to change before resized(), because layoutToolbar() gives AAC PREVIEW a
        // cell only while it is visible. The repaint is needed as well: paint() draws the frame
        // around the preview and the source name on the same condition.
        aacPreviewButton.setVisible (previewCurrent);
        resized();
        repaint();
    }

    const auto shown = name.isNotEmpty() ? name : juce::String (fileSource ? "No file loaded" : "Live input");
    sourceNameLabel.setText (shown, juce::dontSendNotification);
    // The tooltip takes the real name, not the placeholder, so it is empty when no file is named.
    if (sourceNameLabel.getTooltip() != name)
        sourceNameLabel.setTooltip (name);

    // AAC PREVIEW needs both a preview to leave and a handler that can return to the original.
    aacPreviewButton.setEnabledFlag (aacPreviewName.isNotEmpty() && onReturnToOriginal != nullptr);
}

void AnalysisSurface::refreshFileControls()
{
    const bool fileSource = processor.isFileSource();
    // fileControlsShown remembers the last state applied, so the toolbar is laid out again only
    // when the source switches between live and file.
    if (fileControlsShown != fileSource)
    {
        fileControlsShown = fileSource;
        linkButton.setVisible (fileSource);
        referenceButton.setVisible (fileSource);
        resized();
    }

    // HOST is added to the toolbar only outside the standalone build, so its state is kept up only
    // there.
    if (! processor.isStandalone())
    {
        const bool following = processor.followHost.load();
        const juce::String caption (following ? "HOST ON" : "HOST");
        if (followHostButton.toggleState != following || followHostButton.text != caption)
        {
            followHostButton.toggleState = following;
            followHostButton.text = caption;
            followHostButton.repaint();
        }
    }

    const bool slotCurrent = Processor::isSlot (processor.currentSession);
    // positionLink keeps its setting while a batch or AAC session is current; the chip just goes
    // dark and disabled until a slot is selected again.
    const bool linkLit = processor.positionLink && slotCurrent;
    if (linkButton.toggleState != linkLit)
    {
        linkButton.toggleState = linkLit;
        linkButton.repaint();
    }
    linkButton.setEnabledFlag (slotCurrent);
}

// Builds captions, tooltips and disabled flags as three parallel lists indexed by segment, then
// copies over just the ones that differ. Every segment must add one entry to each list or the
// later segments shift.
void AnalysisSurface::refreshSlotSegments()
{
    const bool standalone = processor.isStandalone();

    juce::StringArray items { "LIVE" };
    juce::StringArray tooltips { standalone ? "Show and hear the live input. Use LIVE INPUT to start measuring it."
                                            : "Show and hear the host program. This is the normal workflow." };
    std::vector<bool> disabled { false };

    // REF first: the reference slot's tooltip says so.
    refreshReferenceChip();

    for (int slot = 0; slot < Processor::slotCount; ++slot)
    {
        const auto segment = describeSlot (processor.fileSessions[(size_t) slot], slot, processor.queuedSlotFiles[slot],
                                           slot == processor.referenceSlot);
        items.add (segment.caption);
        tooltips.add (segment.tooltip);
        disabled.push_back (! segment.selectable);
    }

    if (standalone)
    {
        // The batch session may be absent, so the null test comes before isAnalysed(), and the
        // tooltip reads the file name only once ready has proved the pointer.
        const auto* batch = processor.batchSession.get();
        const bool ready = batch != nullptr && batch->isAnalysed();
        items.add ("BATCH");
        tooltips.add (ready ? "Audition Batch QC track: " + batch->analysis.fileName
                            : juce::String ("Choose a track in Batch QC to prepare it for metering."));
        disabled.push_back (! ready);
    }

    bool changed = false;
    // Captions are replaced only when the count matches what buildToolbarControls() set up: five
    // segments, or six with BATCH. Tooltips and flags are compared without that condition.
    if (items.size() == slotSelector.items.size() && items != slotSelector.items)
    {
        slotSelector.items = items;
        slotSelector.updateAccessibleDescription();
        changed = true;
    }
    if (tooltips != slotSelector.itemTooltips)
    {
        slotSelector.itemTooltips = tooltips;
        changed = true;
    }
    if (disabled != slotSelector.disabledItems)
    {
        slotSelector.disabledItems = disabled;
        changed = true;
    }
    if (changed)
        slotSelector.repaint();
}

void AnalysisSurface::refreshSelectedSlotSegment()
{
    int segment = liveSegment;
    if (processor.isFileSource())
    {
        const int current = processor.currentSession;
        // The batch and AAC sessions share the BATCH segment; a slot maps to its index plus one,
        // so session 2 lights segment 3.
        segment = current == Processor::batchSessionIndex || current == Processor::aacSessionIndex ? batchSegment
                                                                                                   : current + 1;
    }
    // Keeps the index inside the item list; the inner jmax holds the upper bound at 0 if the list
    // is empty.
    segment = juce::jlimit (0, juce::jmax (slotSelector.items.size(), 1) - 1, segment);

    if (segment != slotSelector.selectedIndex)
    {
        slotSelector.selectedIndex = segment;
        slotSelector.updateAccessibleDescription();
        slotSelector.repaint();
    }
}

//==============================================================================
void AnalysisSurface::slotSegmentClicked (int segment)
{
    if (segment == liveSegment)
    {
        processor.setAnalysisSource (Processor::AnalysisSource::live);
    }
    else
    {
        // BATCH stands for the Batch QC session; a click on the session already heard keeps
        // it playing rather than toggling it.
        const int session = segment - 1;
        // Worked out before selectFileSession(), because it compares the click with the session
        // that was current when it arrived. Clicking segment 3 while session 2 plays gives true,
        // and the audition is not started again.
        const bool keepsPlaying = session == processor.currentSession && processor.filePlaybackEngine.playing.load();
        processor.selectFileSession (session, false);
        if (! keepsPlaying)
            processor.startFileAudition();
    }

    refreshSlotSelector();
    if (onTransportChanged)
        onTransportChanged();
}

// Hands on a session index rather than a segment: segment 1 arrives as 0, and BATCH as 4, so the
// handler cannot assume a slot.
void AnalysisSurface::slotSegmentContextClicked (int segment)
{
    // The editor decides what a right-click offers; LIVE has nothing to empty or relink.
    if (segment > liveSegment && onSlotContextClick)
        onSlotContextClick (segment - 1);
}

void AnalysisSurface::loadReferenceClicked()
{
    // A slot that only remembers a missing file counts as free.
    for (int slot = 0; slot < Processor::slotCount; ++slot)
    {
        if (processor.fileSessions[(size_t) slot].analysis.publication().phase == Phase::idle)
        {
            // Stops at the first idle slot. If none is idle the selection stays as it was, and the
            // load handler below is still called.
            processor.selectFileSession (slot, false);
            break;
        }
    }

    if (onLoadReference)
        onLoadReference();
    refreshSlotSelector();
}
