/*
 * Serves one list box with two kinds of rows: the findings of the shown track or, when no track is
 * shown, the entries of the batch. Each callback asks shownEntry afresh which kind applies, so a
 * row number has a meaning only together with the current view. Choosing an entry goes through the
 * track selector, which changes the view; choosing a finding marks it on the timeline and seeks to
 * it.
 */
#include "batch/BatchQcWorkspace.h"

#include "gui/kit/Fonts.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/Readout.h"
#include "gui/kit/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour evenRow = KestovarGUIPalette::panel;
    const juce::Colour oddRow { 0xff161616 };
    constexpr float selectedRowAccentShare = 0.2f;
    // Four parts panel colour to one part accent.
    const juce::Colour selectedRow = KestovarGUIPalette::panel.interpolatedWith (KestovarGUIPalette::accent,
                                                                               selectedRowAccentShare);

    constexpr int rowPadding = 10;
    constexpr int findingTimeWidth = 85;
    constexpr float findingTimeFontHeight = 11.0f;
    constexpr float rowTextFontHeight = 12.5f;
    constexpr int truePeakWidth = 94;
    constexpr int truePeakInset = 5;
    constexpr float truePeakFontHeight = 11.0f;
    constexpr int chipWidth = 102;
    constexpr int chipMargin = 5;
    constexpr float chipFontHeight = 8.5f;
    constexpr int textToChipGap = 8;
    constexpr int findingInset = 5;

    juce::String secondsText (double seconds) { return juce::String (seconds, 3) + " s"; }

    // A peak that is not finite has no number to print, so a placeholder sign stands in its
    // column.
    juce::String truePeakText (float truePeak)
    {
        return std::isfinite (truePeak) ? juce::String (truePeak, 2) + " dBTP" : juce::String::fromUTF8 ("\xe2\x80\x94");
    }

    void drawOneLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Colour ink)
    {
        g.setColour (ink);
        // The last argument allows one line; longer text is squeezed and then shortened to fit.
        g.drawFittedText (text, area, juce::Justification::centredLeft, 1);
    }
}

//==============================================================================
int BatchQcWorkspace::getNumRows()
{
    // An entry without a waveform lists no findings, even if it has some; selectFinding refuses it
    // by the same test.
    if (const auto* entry = shownEntry())
        return entry->wave.empty() ? 0 : (int) currentFindings (*entry).size();
    return (int) entries.size();
}

juce::String BatchQcWorkspace::getNameForRow (int row)
{
    // This check covers both lookups below, because getNumRows counts whichever vector the current
    // view reads.
    if (row < 0 || row >= getNumRows())
        return {};
    if (const auto* entry = shownEntry())
    {
        const auto& finding = currentFindings (*entry)[(size_t) row];
        return secondsText (finding.seconds) + " " + finding.label;
    }
    const auto& entry = entries[(size_t) row];
    return entry.path.getFileName() + " " + entry.verdict;
}

void BatchQcWorkspace::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box may ask for a row beyond the end, for instance after the batch has shrunk.
    if (row < 0 || row >= getNumRows())
        return;

    g.fillAll (selected ? selectedRow : (row % 2 == 0 ? evenRow : oddRow));
    const int w = std::max (width - 2 * rowPadding, 0);

    if (const auto* entry = shownEntry())
    {
        const auto& finding = currentFindings (*entry)[(size_t) row];
        const int timeWidth = std::min (w, findingTimeWidth);
        g.setFont (Theme::numeric (findingTimeFontHeight));
        g.setColour (selected ? KestovarGUIPalette::textPrimary : BatchQcLookAndFeel::pendingVerdictInk);
        g.drawText (secondsText (finding.seconds), rowPadding, 0, timeWidth, height, juce::Justification::centredLeft, true);

        g.setFont (Fonts::get().regular (rowTextFontHeight));
        drawOneLine (g, finding.label, { rowPadding + timeWidth, 0, w - timeWidth, height }, KestovarGUIPalette::textPrimary);
        return;
    }

    const auto& entry = entries[(size_t) row];
    // Space goes to the true peak first, then to the verdict chip, and the texts get the rest. At
    // a width of 400, w is 380: 94 for the peak, 102 for the chip and 184 for the texts. At w =
    // 100 the chip gets 6 and the texts nothing.
    const int peakWidth = std::min (w, truePeakWidth);
    const int chipSpace = std::min (w - peakWidth, chipWidth);
    const int rest = w - peakWidth - chipSpace;

    const juce::Rectangle<float> chip ((float) (rowPadding + rest), (float) chipMargin, (float) chipSpace,
                                       (float) std::max (height - 2 * chipMargin, 0));
    VerdictBadge::drawChip (g, chip, entry.verdict, chipFontHeight);

    g.setFont (Theme::numeric (truePeakFontHeight));
    g.setColour (Readout::captionColour);
    g.drawText (truePeakText (entry.truePeak), rowPadding + w - peakWidth + truePeakInset, 0,
                std::max (peakWidth - 2 * truePeakInset, 0), height, juce::Justification::centredRight, true);

    // The gap is limited to what is there, so the width cannot become negative. A rest of 184
    // gives 176, split into 88 for the finding and 88 for the name; an odd pixel goes to the name.
    const int textWidth = rest - std::min (rest, textToChipGap);
    const int findingWidth = textWidth / 2;
    const int nameWidth = textWidth - findingWidth;
    g.setFont (Fonts::get().regular (rowTextFontHeight));
    drawOneLine (g, mainFinding (entry),
                 { rowPadding + nameWidth + findingInset, 0, std::max (findingWidth - 2 * findingInset, 0), height },
                 Readout::captionColour);
    drawOneLine (g, entry.path.getFileName(), { rowPadding, 0, nameWidth, height }, KestovarGUIPalette::textPrimary);
}

void BatchQcWorkspace::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // A finding is taken up at once, because selecting it does not itself switch the view the rows
    // belong to.
    if (shownEntry() != nullptr)
    {
        returnKeyPressed (row);
        return;
    }

    // Showing a track rebuilds this very list, so the overview's click is taken up once the
    // list has finished handling it; by then another track may be shown, and then it is late.
    juce::MessageManager::callAsync ([workspace = juce::Component::SafePointer<BatchQcWorkspace> (this), row]
    {
        // The safe pointer is null if the workspace was deleted meanwhile. The batch may also have
        // shrunk, which the range check in returnKeyPressed catches.
        if (workspace != nullptr && workspace->shownEntry() == nullptr)
            workspace->returnKeyPressed (row);
    });
}

void BatchQcWorkspace::returnKeyPressed (int row)
{
    if (shownEntry() != nullptr)
    {
        selectFinding (row);
        return;
    }
    // Track ids run two ahead of the rows: row 0 selects id 2, row 4 id 6. With the synchronous
    // notification the selector's change handler has run before this returns.
    if (row >= 0 && row < (int) entries.size())
        trackSelector.setSelectedId (row + 2, juce::sendNotificationSync);
}

//==============================================================================
void BatchQcWorkspace::findingChosen()
{
    // Ids start at 1. With nothing chosen the id is 0, which becomes index -1 and is refused by
    // selectFinding.
    selectFinding (findingSelector.getSelectedId() - 1);
}

void BatchQcWorkspace::selectFinding (int index)
{
    const auto* entry = shownEntry();
    if (entry == nullptr || entry->wave.empty())
        return;
    const auto& findings = currentFindings (*entry);
    if (index < 0 || index >= (int) findings.size())
        return;

    const double seconds = findings[(size_t) index].seconds;
    // Set before seeking, so the finding is marked even when seekTo gives up because the source
    // file has changed.
    timeline.selectedSeconds = seconds;
    timeline.repaint();
    seekTo (seconds);
}
