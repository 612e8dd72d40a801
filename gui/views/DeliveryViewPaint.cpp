// DeliveryView: the drawing of the verdict heading, the five check rows, the context box of
// the other live scope and the event log, and the tooltips of the rows and their chips.
#include "gui/views/DeliveryView.h"
#include "gui/views/ViewText.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Readout.h"
#include "gui/kit/Theme.h"
#include "gui/views/ViewFrame.h"

#include <algorithm>

using kestovar::DeliveryVerdict;

namespace
{
    // Panel and heading.
    constexpr float contentInset = 10.0f;
    constexpr float headingHeight = 32.0f;
    constexpr float headingGap = 10.0f;
    constexpr float headingTextInset = 10.0f;
    constexpr float headingFontHeight = 13.5f;
    constexpr float measuredFontHeight = 9.5f;
    constexpr juce::uint8 headingFillAlpha = 0x1f;
    constexpr juce::uint8 headingOutlineAlpha = 0x80;

    // Rows beside the log from this content width, above it below.
    constexpr float wideLayoutWidth = 780.0f;
    // At a content width of 780 the rows get 436.8 px and the log 333.2 px after the gap of 10.
    constexpr float wideRowsShare = 0.56f;
    constexpr float wideGap = 10.0f;
    constexpr float narrowRowMinimum = 30.0f, narrowRowMaximum = 44.0f;
    constexpr float narrowRowsSlack = 16.0f;
    constexpr float narrowGap = 8.0f;
    constexpr float narrowLogMinimum = 60.0f;

    // Rows.
    constexpr float rowSlack = 20.0f;
    constexpr float rowMinimum = 36.0f, rowMaximum = 46.0f;
    constexpr float rowGap = 5.0f;
    constexpr float rowInsetX = 10.0f, rowInsetY = 3.0f;
    constexpr float chipPadding = 16.0f;
    constexpr float chipHeight = 14.0f;
    constexpr float chipFontHeight = 9.5f;
    constexpr juce::uint8 chipFillAlpha = 0x26;
    constexpr float chipGap = 8.0f;
    constexpr float labelShare = 0.34f, labelMaximum = 128.0f;
    constexpr float labelFontHeight = 9.5f;
    constexpr float valueShare = 0.56f, valueMinimum = 17.0f;
    constexpr float valueFontHeight = 13.0f;
    constexpr float detailFontHeight = 10.0f;

    // Context box.
    constexpr float contextGap = 5.0f;
    constexpr float contextMinimum = 78.0f, contextMaximum = 92.0f;
    constexpr float contextInsetX = 10.0f, contextInsetY = 7.0f;
    constexpr float contextTitleHeight = 12.0f, contextTitleGap = 3.0f;
    constexpr float contextTitleFontHeight = 8.0f;
    constexpr float contextMessageFontHeight = 10.0f;
    constexpr float contextLineMaximum = 15.0f;
    constexpr float contextLineTextHeight = 9.5f;

    // Event log.
    constexpr float logInsetX = 8.0f, logInsetY = 5.0f;
    constexpr float logTitleHeight = 15.0f;
    constexpr float logTitleFontHeight = 10.5f;
    constexpr float logLineHeight = 20.0f;
    constexpr float logTimeWidth = 58.0f;
    constexpr float logTimeFontHeight = 12.0f;
    constexpr float logTextFontHeight = 13.0f;
    constexpr float noteLineHeight = 14.0f, notesSlack = 3.0f;
    constexpr float noteFontHeight = 10.5f;

    constexpr float boxCorner = 3.0f;

    // Colours beside the palette's.
    const juce::Colour boxFill { 0xff161616 };
    const juce::Colour logFill { 0xff070707 };
    const juce::Colour logOutline { 0xff1e1e1e };
    const juce::Colour captionInk { Readout::captionColour };
    const juce::Colour quietInk { 0xff8a8a86 };
    const juce::Colour valueInk { KestovarGUIPalette::textPrimary };

    /** Takes up to `amount` off the top of `area`, never more than it holds. */
    juce::Rectangle<float> takeTop (juce::Rectangle<float>& area, float amount)
    {
        return area.removeFromTop (std::min (amount, area.getHeight()));
    }

    /** A rounded box: the fill, and a 1-px outline half a pixel inside it. */
    void drawBox (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill, juce::Colour outline)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (area, boxCorner);
        g.setColour (outline);
        // A stroke is centred on its path, so without the inset half of the line would fall
        // outside the box.
        g.drawRoundedRectangle (area.reduced (0.5f), boxCorner, 1.0f);
    }
}

//==============================================================================
DeliveryView::Layout DeliveryView::layoutFor (int width, int height)
{
    auto content = juce::Rectangle<float> (contentInset, contentInset, (float) width - 2.0f * contentInset,
                                           (float) height - 2.0f * contentInset);
    // A component smaller than 20 px in either direction would give a negative size, and the
    // shares and minimums below count on sizes of at least 0.
    content.setSize (std::max (content.getWidth(), 0.0f), std::max (content.getHeight(), 0.0f));

    Layout layout;
    layout.heading = takeTop (content, headingHeight);
    takeTop (content, headingGap);

    // The test is on the content, so with 10 px inset on both sides the component must be 800 px
    // wide to get the log beside the rows.
    if (content.getWidth() >= wideLayoutWidth)
    {
        layout.rows = content.removeFromLeft (content.getWidth() * wideRowsShare);
        content.removeFromLeft (std::min (wideGap, content.getWidth()));
        layout.log = content;
        return layout;
    }

    const float left = content.getHeight();
    // For a component 400 px high, 338 px remain under the heading. The row height is capped at
    // 44, the rows need 236, and the log gets 338 - 236 - 8 = 94.
    const float rowHeight = juce::jlimit (narrowRowMinimum, narrowRowMaximum, (left - narrowRowsSlack) / 5.0f);
    // When space is short the log keeps its minimum and the rows give way. At a height of 300 the
    // formula yields -6, so the log takes 60 and the rows get 170. The outer limit stops the log
    // from exceeding what is there.
    const float logHeight = std::min (left, std::max (left - (5.0f * rowHeight + narrowRowsSlack) - narrowGap,
                                                      narrowLogMinimum));
    layout.log = content.removeFromBottom (logHeight);
    content.removeFromBottom (std::min (narrowGap, content.getHeight()));
    layout.rows = content;
    return layout;
}

void DeliveryView::paint (juce::Graphics& g)
{
    ViewFrame::paint (g, getWidth(), getHeight(), KestovarGUIPalette::panel);
    updateScopeBarVisibility();

    // One scope feeds the rows, the verdict and the heading, so what a single repaint shows
    // belongs together.
    const auto scope = judgedScope();
    std::array<Row, rowCount> rows {};
    buildRows (scope.snapshot, scope.available, rows.data(), scope.monoFold, fileMode);
    const int verdict = overallVerdict (scope.snapshot, scope.available, scope.monoFold, fileMode);

    const auto layout = layoutFor (getWidth(), getHeight());
    drawHeading (g, layout.heading, scope, verdict);
    drawRows (g, layout.rows, rows.data());
    drawEventLog (g, layout.log);
}

void DeliveryView::drawHeading (juce::Graphics& g, juce::Rectangle<float> area, const JudgedScope& scope,
                                int verdict) const
{
    // The text, the tinted fill and the outline all derive from the colour of the overall verdict;
    // only the alpha differs.
    const auto colour = statusColour (verdict);
    drawBox (g, area, colour.withAlpha (headingFillAlpha), colour.withAlpha (headingOutlineAlpha));

    auto inner = area.reduced (headingTextInset, 0.0f);
    // Removing the left half leaves `inner` as the right half, which then holds the measured time.
    const auto left = inner.removeFromLeft (inner.getWidth() / 2.0f);
    ViewText::drawLine (g, headingText (scope, verdict), left, Theme::title (headingFontHeight), colour);
    ViewText::drawLine (g, Theme::mmss (scope.snapshot.elapsedSeconds) + " measured", inner, Theme::numeric (measuredFontHeight),
              captionInk, juce::Justification::centredRight);
}

DeliveryView::RowsLayout DeliveryView::rowsLayout (juce::Rectangle<float> area, bool fileMode)
{
    RowsLayout layout;
    // At a height of 340 the rows are capped at 46 and use 250 px with their gaps. After the
    // context gap 85 px remain, enough for the box; at 300 only 45 px would remain and the box is
    // left out.
    const float rowHeight = juce::jlimit (rowMinimum, rowMaximum, (area.getHeight() - rowSlack) / 5.0f);
    for (int i = 0; i < rowCount; ++i)
    {
        // A short view cuts the lower rows rather than squeezing them.
        layout.rows[(size_t) i] = takeTop (area, rowHeight);
        if (i + 1 < rowCount)
            takeTop (area, rowGap);
    }

    if (fileMode)
        return layout;
    // The gap is taken before the height is tested, so the minimum applies to the box alone.
    takeTop (area, contextGap);
    // Below the minimum the rectangle stays empty, as it does in file mode, and drawRows takes an
    // empty rectangle as "no box".
    if (area.getHeight() >= contextMinimum)
        layout.contextBox = takeTop (area, contextMaximum);
    return layout;
}

void DeliveryView::drawRows (juce::Graphics& g, juce::Rectangle<float> area, const Row* rows)
{
    const auto layout = rowsLayout (area, fileMode);
    for (int i = 0; i < rowCount; ++i)
        drawRow (g, layout.rows[(size_t) i], rows[i], i);

    if (! layout.contextBox.isEmpty())
        drawContextBox (g, layout.contextBox);
}

void DeliveryView::drawRow (juce::Graphics& g, juce::Rectangle<float> area, const Row& row, int index)
{
    // Recorded before the early return, so a row that is cut away replaces its old area with the
    // empty one and cannot answer the mouse. The status is kept with it, so the tooltip explains
    // the chip as it was last drawn.
    rowAreas[(size_t) index] = area;
    rowStatuses[(size_t) index] = row.status;
    rowScored[(size_t) index] = row.scored;
    // Reset first because the chip's real area is only known after its text has been measured,
    // which a cut row never reaches.
    chipAreas[(size_t) index] = {};
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    // Restores the previous clip region when the method ends; otherwise the next row would be
    // confined to this one and vanish.
    juce::Graphics::ScopedSaveState clipToRow (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    drawBox (g, area, boxFill, KestovarGUIPalette::border);

    auto inner = area.reduced (rowInsetX, rowInsetY);

    const auto word = chipWord (row);
    const auto colour = chipColour (row);
    const auto chipFont = Theme::label (chipFontHeight);
    // The width follows the word, so the label and value to the left get more or less room
    // depending on the status.
    const float chipWidth = chipFont.getStringWidthFloat (word) + chipPadding;
    const auto slot = inner.removeFromRight (std::min (inner.getWidth(), chipWidth));
    // The chip keeps its full size even if the slot is narrower, and may then stick out of the
    // row. The clip region cuts the drawing, and the intersection below cuts the area that reacts
    // to the mouse in the same way.
    const auto chip = juce::Rectangle<float> (chipWidth, chipHeight).withCentre (slot.getCentre());
    chipAreas[(size_t) index] = chip.getIntersection (area);

    drawBox (g, chip, colour.withAlpha (chipFillAlpha), colour);
    ViewText::drawLine (g, word, chip, chipFont, colour, juce::Justification::centred);

    inner.removeFromRight (std::min (chipGap, inner.getWidth()));
    // From here `inner` is divided step by step, so the order counts: the label takes the left,
    // the value the top of what remains, and the detail text gets the rest. The label reaches its
    // cap at an inner width of about 376 px.
    const auto label = inner.removeFromLeft (std::min (inner.getWidth() * labelShare, labelMaximum));
    // A row of 46 px has 40 px inside, of which the value gets 22.4. In a row of 36 px the share
    // would be 16.8, so the minimum of 17 applies.
    const auto value = inner.removeFromTop (std::min (inner.getHeight(), std::max (inner.getHeight() * valueShare,
                                                                                   valueMinimum)));
    ViewText::drawLine (g, row.label, label, Theme::label (labelFontHeight), captionInk);
    ViewText::drawLine (g, row.value, value, Theme::numeric (valueFontHeight), valueInk);
    ViewText::drawLine (g, row.detail, inner, ViewText::regular (detailFontHeight), quietInk);
}

void DeliveryView::drawContextBox (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawBox (g, area, boxFill, KestovarGUIPalette::border);
    auto inner = area.reduced (contextInsetX, contextInsetY);

    const auto box = contextBox();
    ViewText::drawLine (g, box.title, takeTop (inner, contextTitleHeight), Theme::label (contextTitleFontHeight), captionInk);
    takeTop (inner, contextTitleGap);

    // The title is already drawn at this point, so the message still shows which scope it is
    // about.
    if (box.unavailable)
    {
        ViewText::drawLine (g, unavailableContextText(), inner, ViewText::regular (contextMessageFontHeight), quietInk,
                  juce::Justification::topLeft);
        return;
    }

    // Four lines share the height. In a box of 92 px, 63 px remain below the title, which would be
    // 15.75 per line and is capped at 15; a box of 78 px gives 12.25.
    const float lineHeight = std::min (inner.getHeight() / 4.0f, contextLineMaximum);
    for (const auto& line : box.lines)
    {
        const auto lineArea = takeTop (inner, lineHeight);
        if (lineArea.getHeight() > 0.0f && lineArea.getWidth() > 0.0f)
            Readout::row (g, lineArea, line.label, line.value, line.colour, contextLineTextHeight);
    }
}

void DeliveryView::drawEventLog (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    drawBox (g, area, logFill, logOutline);

    auto inner = area.reduced (logInsetX, logInsetY);
    ViewText::drawLine (g, logTitle(), takeTop (inner, logTitleHeight), Theme::label (logTitleFontHeight), captionInk);

    const auto notes = logNotes();
    // The notes reserve their space before any entry is drawn, so a long list cannot push them
    // out. Two notes take 2 * 14 + 3 = 31 px.
    auto notesArea = notes.count > 0 ? inner.removeFromBottom (std::min (inner.getHeight(),
                                                                         noteLineHeight * (float) notes.count + notesSlack))
                                     : juce::Rectangle<float>();

    // No return is needed: with no entries the loop below does not run, and the notes are still
    // drawn.
    if (shownCount == 0)
        ViewText::drawLine (g, emptyLogText(), inner, ViewText::regular (logTextFontHeight), quietInk, juce::Justification::topLeft);

    // Newest first: when the lines run out, the oldest listed entries are the ones left out.
    const auto timeFont = Theme::numeric (logTimeFontHeight);
    const auto textFont = ViewText::regular (logTextFontHeight);
    // The list is sorted by ascending start, so walking it backwards gives the newest first. Only
    // whole lines are drawn; a remainder under 20 px stays empty.
    for (int i = shownCount - 1; i >= 0 && inner.getHeight() >= logLineHeight; --i)
    {
        const auto& entry = shownEvents[(size_t) i];
        auto line = inner.removeFromTop (logLineHeight);
        ViewText::drawLine (g, logTimeText (entry), line.removeFromLeft (std::min (logTimeWidth, line.getWidth())), timeFont,
                  quietInk);
        // Entries from the transport-start window use the caption ink, which sets them apart from
        // the others in addition to their "transport start" text.
        ViewText::drawLine (g, logLineText (entry), line, textFont, entry.inSettleWindow ? captionInk : valueInk);
    }

    // Only whole note lines are drawn. They start at the top of their area, so the slack is left
    // below the last one.
    for (int i = 0; i < notes.count && notesArea.getHeight() >= noteLineHeight; ++i)
        ViewText::drawLine (g, notes.lines[(size_t) i], notesArea.removeFromTop (noteLineHeight), ViewText::regular (noteFontHeight),
                  captionInk);
}

//==============================================================================
juce::String DeliveryView::getTooltip()
{
    // The position is relative to this component, the same coordinates in which paint recorded the
    // row and chip areas.
    return tooltipForPoint (getMouseXYRelative());
}

juce::String DeliveryView::tooltipForPoint (juce::Point<int> point) const
{
    const auto p = point.toFloat();
    for (int i = 0; i < rowCount; ++i)
    {
        // The chip lies inside its row, so it has to be tested first; the row test would otherwise
        // catch the point and the chip's tooltip could not appear.
        if (chipAreas[(size_t) i].contains (p))
            return chipTooltip (rowStatuses[(size_t) i], rowScored[(size_t) i]);
        if (rowAreas[(size_t) i].contains (p))
            return rowTooltip (i);
    }
    return {};
}

juce::String DeliveryView::chipTooltip (int status, bool scored)
{
    // Tested before the status, because an unscored row still carries a status value and would
    // otherwise be explained as if it had a verdict.
    if (! scored)
        return "CONTEXT: reported for context and not scored separately.\nThe reconstruction behind it is scored by the "
               "TRUE PEAK row above, so scoring it here would raise one fact twice.";

    switch (status)
    {
        case (int) kestovar::DeliveryScore::pass:
            return "PASS: measured, and within the boundary for this check in the selected scope.\nIt is not a "
                   "statement about any other check, any other scope, or the program's fitness for a particular "
                   "delivery target.";
        case (int) kestovar::DeliveryScore::review:
            return "REVIEW: crossed the review boundary.\nCheck the measurement beside it. This is not by itself proof "
                   "of audible damage.";
        case (int) kestovar::DeliveryScore::attention:
            return "ATTENTION: crossed the attention boundary.\nInspect the measurement beside it before delivery.";
        case (int) kestovar::DeliveryScore::incomplete:
            return "INCOMPLETE: a verdict cannot be issued, because the evidence it would rest on is incomplete or "
                   "cannot be trusted.\nEither part of this scope was never measured, or the evidence that exists "
                   "came from a generation that failed its own authority checks. Measurements below may still be "
                   "shown; the verdict is withheld, not failed.";
        case (int) kestovar::DeliveryScore::notApplicable:
            return "N/A: no applicable qualified measurement for this check in the selected scope.\nEither nothing "
                   "has been measured yet, the check does not apply to this source, or nothing in the program "
                   "qualified -- silence and below-floor material reach here. It is not a failure.";
        // An unknown status gives an empty text, for which JUCE shows no tooltip.
        default:
            return {};
    }
}

juce::String DeliveryView::rowTooltip (int index)
{
    // The thresholds are read from the constants used for scoring, so the text follows a change
    // there. They print with one decimal; a threshold set more finely would appear rounded.
    const auto review = juce::String (DeliveryVerdict::truePeakReviewDbtp, 1);
    const auto attention = juce::String (DeliveryVerdict::truePeakAttentionDbtp, 1);
    switch (index)
    {
        case truePeakRow:
            return "The highest reconstructed peak in the selected scope.\nREVIEW above " + review
                   + " dBTP, ATTENTION above " + attention
                   + " dBTP. A maximum that occurred only within the transport-start settle window is annotated and "
                     "scored one tier lower.";
        case nearFullScaleRow:
            // Printed with three decimals, as the threshold is a linear level and not a value in
            // decibels.
            return "Counts each sample position once when either channel reaches "
                   + juce::String (KestovarAnalyzer::clipThreshold, 3)
                   + " full scale or higher.\nThis flags proximity to the sample ceiling; it does not prove clipping. "
                     "Clean audio peaking just below full scale counts here, and audio that was clipped and later "
                     "attenuated below the threshold does not.";
        // Uses the ATTENTION threshold as the level above which peaks are grouped, so changing
        // that constant also changes this sentence.
        case interSampleOversRow:
            return "Groups reconstructed peaks above " + attention
                   + " dBTP, scored by TRUE PEAK above.\nIt can appear alongside NEAR FULL SCALE: the two checks "
                     "measure different things and are not mutually exclusive.";
        case monoFoldRow:
            return "Estimates the excess level lost when the stereo program is summed to mono.\nUse MID solo to hear "
                   "the mono sum. Correlation is shown as supporting evidence and is not the scored result.\n"
                   + monoFoldThresholdText() + ".";
        case dcOffsetRow:
            return "Scores sustained DC evidence across the selected scope, not the current reading.\nAn offset has to "
                   "hold one sign long enough to qualify before it is scored, so this and the STEREO module's DC meter "
                   "can legitimately differ. "
                   + dcThresholdText() + ".";
        default:
            return {};
    }
}
