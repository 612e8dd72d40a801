/*
 * Asks before emptying one of the processor's file slots, then empties it. open records the slot
 * and its file's path and fills in the captions, while textRows puts the card's lines together
 * anew at each paint. All three buttons close the card through cancel, which forgets the slot, so
 * clearSlot and relink copy what they need first. clearSlot goes on only while the slot still has
 * the recorded path; emptySlot then wipes it and brings playback, the analysis source and loudness
 * matching into line.
 */
#include "gui/editor/ClearSlotOverlay.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"

namespace
{
    using Phase = FileAnalysis::AnalysisPhase;

    // Sessions from this index on are not slots; while one of them is current, emptying the last
    // slot leaves the analysis source as it is.
    constexpr int batchSessionIndex = 4;

    constexpr float firstNoteTop = 54.0f, secondNoteTop = 67.0f;
}

ClearSlotOverlay::ClearSlotOverlay (QuillfenAudioProcessor& processorToAsk)
    : processor (processorToAsk)
{
    cancelButton.text = "CANCEL";
    relinkButton.text = juce::String::fromUTF8 ("RELINK…");
    clearButton.onClick = [this] { clearSlot(); };
    cancelButton.onClick = [this] { cancel(); };
    relinkButton.onClick = [this] { relink(); };
    OverlayFrame::prepare (*this, { &relinkButton, &clearButton, &cancelButton });
}

ClearSlotOverlay::~ClearSlotOverlay() = default;

juce::String ClearSlotOverlay::identityOf (const QuillfenAudioProcessor& processor, int index)
{
    if (! QuillfenAudioProcessor::isSlot (index))
        return {};
    const auto& session = processor.fileSessions[(size_t) index];
    return session.missingPath.isNotEmpty() ? session.missingPath : session.analysis.file.getFullPathName();
}

bool ClearSlotOverlay::open (int index)
{
    if (! QuillfenAudioProcessor::isSlot (index))
        return false;
    const auto& session = processor.fileSessions[(size_t) index];
    if (! session.isOccupied() && session.missingPath.isEmpty() && processor.queuedSlotFiles[index].isEmpty())
        return false;

    // Set before the tooltips are built, because reason() and describeContents() look the slot up
    // through it.
    slot = index;
    expectedPath = identityOf (processor, index);

    const auto x = OverlayFrame::slotLetter (index);
    clearButton.text = "CLEAR " + x;
    clearButton.setTooltip ("Empty slot " + x + ". " + reason() + " The audio file itself is not deleted.");
    cancelButton.setTooltip ("Leave slot " + x + " as it is.");
    const bool missing = session.missingPath.isNotEmpty();
    // Set before show, whose resized() call gives room only to visible buttons; textRows also
    // takes this flag as the sign of a missing file.
    relinkButton.setVisible (missing);
    if (missing)
        relinkButton.setTooltip ("Find " + describeContents() + " where it is now and analyze it in slot " + x
                                 + "; it need not still have that name.\nLast known location: " + session.missingPath);

    OverlayFrame::show (*this);
    return true;
}

juce::String ClearSlotOverlay::describeContents() const
{
    if (! QuillfenAudioProcessor::isSlot (slot))
        return {};

    const auto& session = processor.fileSessions[(size_t) slot];
    if (session.missingPath.isNotEmpty())
        return session.missingName;

    switch (session.analysis.publication().phase)
    {
        case Phase::analysing:
        case Phase::ready:     return session.analysis.fileName;
        case Phase::failed:    return "A file that could not be analyzed";
        case Phase::idle:      break;
    }
    return {};
}

// The first match wins, so a reference slot still being scanned reports the scan. The tooltip
// keeps the text from open, while the card's line is read again at each paint and can differ
// later, for instance once the scan ends.
juce::String ClearSlotOverlay::reason() const
{
    if (! QuillfenAudioProcessor::isSlot (slot))
        return {};

    const auto& session = processor.fileSessions[(size_t) slot];
    if (session.missingPath.isNotEmpty())
        return "The slot forgets the file it is still looking for.";
    if (session.analysis.publication().phase == Phase::analysing)
        return "The scan in progress is stopped and discarded.";
    if (slot == processor.referenceSlot)
        return "It is the loudness reference; MATCH loses it and its analysis.";
    return "Its analysis is discarded.";
}

juce::String ClearSlotOverlay::shortenFromStart (const juce::String& path, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (path) <= width)
        return path;

    const auto ellipsis = juce::String::fromUTF8 ("…");
    const int length = path.length();
    // Drops one more leading character per turn, so the first fit is the longest tail.
    // /music/mix.wav has 14 characters: the tries run from …music/mix.wav to …v, and if not even
    // that fits, the result is …/mix.wav, which is wider than `width`.
    for (int dropped = 1; dropped < length; ++dropped)
    {
        const auto candidate = ellipsis + path.substring (dropped);
        if (font.getStringWidthFloat (candidate) <= width)
            return candidate;
    }
    return ellipsis + path.getLastCharacters (shortestPathTail);
}

std::vector<OverlayFrame::TextRow> ClearSlotOverlay::textRows() const
{
    const auto card = OverlayFrame::cardArea (getWidth(), getHeight(), cardSize);
    const auto letter = OverlayFrame::slotLetter (slot);
    const bool missing = relinkButton.isVisible();
    const auto noteFont = Fonts::get().regular (OverlayFrame::noteFontHeight);

    std::vector<OverlayFrame::TextRow> rows {
        OverlayFrame::titleRow (card, missing ? "SLOT " + letter + " -- FILE MISSING" : "EMPTY SLOT " + letter + "?"),
        OverlayFrame::rowAt (card, OverlayFrame::nameTop, OverlayFrame::nameHeight, Fonts::get().regular (OverlayFrame::nameFontHeight), KestovarGUIPalette::brandPink,
                             describeContents()),
        OverlayFrame::rowAt (card, firstNoteTop, OverlayFrame::noteHeight, noteFont, OverlayFrame::explanationColour, reason()),
        OverlayFrame::rowAt (card, secondNoteTop, OverlayFrame::noteHeight, noteFont, OverlayFrame::explanationColour,
                             missing ? "Relink it where it is now, or empty the slot." : "The audio file itself is not deleted.")
    };

    // The path takes the place of the reason in row 2, so for a missing file the reason appears
    // only in the CLEAR tooltip.
    if (missing)
    {
        // The end of a path names the file; its start is what gives way.
        auto& pathRow = rows[2];
        const auto path = QuillfenAudioProcessor::isSlot (slot) ? processor.fileSessions[(size_t) slot].missingPath : juce::String();
        pathRow.text = shortenFromStart (path, noteFont, pathRow.area.getWidth());
        // The front is already cut; an ellipsis added by the drawing would hide the file name at
        // the end.
        pathRow.ellipsis = false;
    }
    return rows;
}

void ClearSlotOverlay::paint (juce::Graphics& g)
{
    OverlayFrame::paintCard (g, getWidth(), getHeight(), cardSize);
    OverlayFrame::paintRows (g, textRows());
}

void ClearSlotOverlay::resized()
{
    OverlayFrame::layOutFromLeft (OverlayFrame::buttonRow (getWidth(), getHeight(), cardSize),
                                  { { &relinkButton, minimumButtonWidth },
                                    { &clearButton, minimumButtonWidth },
                                    { &cancelButton, minimumButtonWidth } });
}

void ClearSlotOverlay::cancel()
{
    setVisible (false);
    slot = -1;
    expectedPath = {};
}

void ClearSlotOverlay::relink()
{
    const int target = slot;
    cancel();
    if (target >= 0 && onRelink)
        onRelink (target);
}

// Indexes without a range check, so `s` must be 0 to 3; clearSlot tests isSlot first.
bool ClearSlotOverlay::isEmpty (int s) const
{
    const auto& session = processor.fileSessions[(size_t) s];
    return ! session.isOccupied() && session.missingPath.isEmpty() && processor.queuedSlotFiles[s].isEmpty();
}

void ClearSlotOverlay::clearSlot()
{
    const int s = slot;
    const auto expected = expectedPath;
    cancel();

    if (s < 0)
        return;
    if (identityOf (processor, s) != expected)
        return; // the slot holds something else now: it is not what the card named

    if (QuillfenAudioProcessor::isSlot (s) && ! isEmpty (s))
        emptySlot (s);

    if (onCleared)
        onCleared (s);
}

void ClearSlotOverlay::emptySlot (int s)
{
    auto& p = processor;

    if (s == p.currentSession)
    {
        // These serve the current session, so they are stopped and cleared before its contents go;
        // emptying another slot leaves them alone.
        p.stopAudition();
        p.filePlaybackEngine.clear();
        p.fileCursorProbe.clear();
        p.postSrcPeakScan.reset();
        p.wipeFileSession (s);
        ++p.sessionChangeCount;

        // Looked up after the wipe, so the search sees the slot as already emptied. When it finds
        // none, the current index stays and the generation comes from whatever session is there,
        // or is 0 without one.
        if (const int next = p.firstRemainingFileSession (s); next >= 0)
            p.selectFileSession (next, false);
        else if (const auto* current = p.fileSessionAt (p.currentSession))
            p.playbackSessionGeneration = current->analysisId();
        else
            p.playbackSessionGeneration = 0;
    }
    else
    {
        p.wipeFileSession (s);
        ++p.sessionChangeCount;
    }

    // With every slot empty the meters go back to the live programme, unless a Batch QC or
    // AAC-preview session is what is shown.
    if (p.firstRemainingFileSession (-1) < 0 && p.currentSession < batchSessionIndex)
    {
        p.pendingFileSource = false;
        p.setAnalysisSource (QuillfenAudioProcessor::AnalysisSource::live);
    }

    // Runs last and after both branches, since the emptied slot may have been the loudness
    // reference whether or not it was current.
    p.updateLoudnessMatch();
}
