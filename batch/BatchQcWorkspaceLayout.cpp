/*
 * Lays out the batch body by cutting strips off one shrinking rectangle: the button row, then the
 * reference and credit row, then either the overview or the shown track in what is left. The
 * placing helpers skip null controls, so a body with only some of them set can still be laid out.
 * Visibility is mostly an input here, since a hidden button gives up its space, but the finding
 * selector and the three list parts are shown or hidden by the layout itself. A change to the view
 * flags or to a control's visibility therefore takes effect only when the layout runs again.
 */
#include "batch/BatchQcWorkspace.h"

#include <algorithm>
#include <utility>

namespace
{
    using Area = juce::Rectangle<int>;

    constexpr int margin = 14;
    // A control sits 3 px inside its slot on every side; labels fill theirs.
    constexpr int slotInset = 3;

    // The button row: the batch buttons from the right, Back from the left, Add to A/B at the
    // right of what is left, the track selector in the rest.
    constexpr int buttonRowHeight = 32;
    // Slot widths include the inset on both sides: a 115 px slot in the 32 px row gives a button
    // of 109 by 26 px.
    constexpr int savePdfSlot = 115;
    constexpr int clearBatchSlot = 108;
    constexpr int cancelScanSlot = 110;
    constexpr int chooseFolderSlot = 115;
    constexpr int backSlot = 134;
    constexpr int addToSlotSlot = 130;

    // The reference and credit row; the status line takes what is between, 4 px clear of
    // its neighbours.
    constexpr int referenceRowHeight = 34;
    constexpr int referenceSlot = 240;
    constexpr int guidelinesSlot = 130;
    constexpr int creditSlot = 245;
    constexpr int creditLabelWidth = 82;
    constexpr int statusGap = 4;

    // The overview with tracks: a short report above the track list.
    constexpr int overviewReportHeight = 122;
    constexpr int overviewHeadingHeight = 23;
    constexpr int listHintHeight = 20;

    // The shown track.
    constexpr int headerHeight = 29;
    constexpr int badgeWidth = 128;
    // Trimmed off the 29 px header, these leave the badge 25 px high.
    constexpr int badgeTop = 2;
    constexpr int badgeBottom = 2;
    constexpr int summaryHeight = 25;
    constexpr int timelineHeight = 105;
    constexpr int transportRowHeight = 34;
    constexpr int playSlot = 75;
    constexpr int timeLabelWidth = 130;
    constexpr int aacCheckSlot = 108;
    constexpr int aacBarSlot = 126;

    // The findings column of the wide track view.
    constexpr int listColumnWidth = 285;
    constexpr int listColumnMaxWidth = 395;
    // A divisor, not a percentage: the growing column takes a third of the inner width until it
    // reaches the maximum, at 3 * 395 = 1185 px.
    constexpr int listColumnShareOfWidth = 3;
    constexpr int columnHeadingHeight = 22;
    constexpr int columnGap = 10;

    // Reads the control's own flag, which does not depend on whether its parents are on screen, so
    // the layout also comes out right while the body is hidden.
    bool isShown (const juce::Component* c) { return c != nullptr && c->isVisible(); }

    void placeInSlot (juce::Component* c, Area slot)
    {
        if (c != nullptr)
            c->setBounds (slot.reduced (slotInset));
    }

    void place (juce::Component* c, Area area)
    {
        if (c != nullptr)
            c->setBounds (area);
    }

    void show (juce::Component* c, bool shouldBeVisible)
    {
        if (c != nullptr)
            c->setVisible (shouldBeVisible);
    }
}

// Each removeFrom call takes at most what is left, so the order of the calls decides which
// controls keep their size when the body is too small.
void BatchQcWorkspace::Body::resized()
{
    const int width = getWidth();
    auto inner = getLocalBounds().reduced (margin);
    const int innerWidth = inner.getWidth();

    // The button row.
    {
        auto row = inner.removeFromTop (buttonRowHeight);
        // The first pair ends up rightmost. All four together take 115 + 108 + 110 + 115 = 448 px;
        // a hidden one is skipped and the next moves into its place.
        for (const auto& [button, slot] : { std::pair { savePdfButton, savePdfSlot },
                                            std::pair { clearBatchButton, clearBatchSlot },
                                            std::pair { cancelScanButton, cancelScanSlot },
                                            std::pair { chooseFolderButton, chooseFolderSlot } })
            if (isShown (button))
                placeInSlot (button, row.removeFromRight (slot));
        if (isShown (backButton))
            placeInSlot (backButton, row.removeFromLeft (backSlot));
        if (isShown (addToSlotButton))
            placeInSlot (addToSlotButton, row.removeFromRight (addToSlotSlot));
        placeInSlot (trackSelector, row);
    }

    // The reference and credit row.
    {
        auto row = inner.removeFromTop (referenceRowHeight);
        placeInSlot (referenceSelector, row.removeFromLeft (referenceSlot));
        placeInSlot (guidelinesButton, row.removeFromLeft (guidelinesSlot));
        placeInSlot (creditEditor, row.removeFromRight (creditSlot));
        place (creditLabel, row.removeFromRight (creditLabelWidth));
        // The fixed slots of this row add up to 240 + 130 + 245 + 82 = 697 px. An inner width of
        // 700 leaves 3 px, and 3 - 8 would be a negative width without the limit.
        place (statusLabel, { row.getX() + statusGap, row.getY(), std::max (row.getWidth() - 2 * statusGap, 0), row.getHeight() });
    }

    auto content = inner;
    // Compared with the full width of the body, margins included, not with the inner width.
    const bool wide = trackView && width >= wideFromWidth;
    // Has to come before the transport row is measured, which reads this visibility. In the wide
    // view the findings column does the selector's job.
    show (findingSelector, ! wide && isShown (timeline));
    for (auto* listPart : { listHeading, listHint, findingList })
        show (listPart, wide || overviewList);

    // The overview takes all of the remaining area, so the track parts below must not run for it.
    if (overviewList)
    {
        place (reportEditor, content.removeFromTop (overviewReportHeight));
        place (listHeading, content.removeFromTop (overviewHeadingHeight));
        place (listHint, content.removeFromTop (listHintHeight));
        place (findingList, content);
        return;
    }

    // The badge stands for the whole header: title and summary get their places only when it is
    // shown.
    if (isShown (verdictBadge))
    {
        auto header = content.removeFromTop (headerHeight);
        auto badge = header.removeFromRight (badgeWidth);
        place (verdictBadge, badge.withTrimmedTop (badgeTop).withTrimmedBottom (badgeBottom));
        place (trackTitle, header);
        place (trackSummary, content.removeFromTop (summaryHeight));
    }

    if (isShown (timeline))
    {
        place (timeline, content.removeFromTop (timelineHeight));

        const bool fullRow = isShown (findingSelector) || isShown (playButton);
        // With nothing to show, the row gets a height of 0 and the report moves up under the
        // timeline.
        const bool anyInRow = fullRow || isShown (timeLabel) || isShown (aacCheckButton) || isShown (aacSourceBar);
        auto row = content.removeFromTop (anyInRow ? transportRowHeight : 0);
        if (isShown (playButton))
            placeInSlot (playButton, row.removeFromLeft (playSlot));
        if (isShown (timeLabel))
            place (timeLabel, row.removeFromLeft (timeLabelWidth));
        if (isShown (aacCheckButton))
            placeInSlot (aacCheckButton, row.removeFromLeft (aacCheckSlot));
        if (isShown (aacSourceBar))
            placeInSlot (aacSourceBar, row.removeFromLeft (aacBarSlot));
        if (isShown (findingSelector))
            placeInSlot (findingSelector, row);
    }

    if (wide)
    {
        // Below the growing threshold the column is 285 px. Above it, an inner width of 1100 gives
        // 1100 / 3 = 366 px, and 1300 gives 433, cut to 395. The outer limit keeps the column
        // inside the body.
        const int columnWidth = std::min (innerWidth, width >= growingListFromWidth
                                                          ? std::min (innerWidth / listColumnShareOfWidth, listColumnMaxWidth)
                                                          : listColumnWidth);
        auto column = content.removeFromRight (columnWidth);
        place (listHeading, column.removeFromTop (columnHeadingHeight));
        place (listHint, column.removeFromTop (listHintHeight));
        place (findingList, column);
        // Cut off after the column, so the gap lies between the column and the report.
        content.removeFromRight (columnGap);
    }

    place (reportEditor, content);
}
