// The status row as constructed: its children, the chip table, the source bar, and the
// layout at the editor's minimum size and on narrow rows, standalone and in a plug-in host.
#include "StatusBarTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"

namespace StatusBarLayoutTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // What one chip should look like. The chip is a pointer to a member, so the table can be
    // constant and shared while each test applies it to the bar of its own fixture.
    struct ChipRow
    {
        ChipButton StatusBar::* chip;
        const char* caption;
        const char* title;
        const char* tooltip;
        int focusOrder;
        juce::uint32 accent;
    };

    // Focus order is not child order: the source bar has 1, then come LIVE INPUT at 2, DELIVERY at
    // 3 and the solo chips from ST at 4 up to RESET SESSION at 11. A new chip needs a number that
    // fits into this sequence. DELIVERY has no tooltip at construction.
    const ChipRow chipTable[] {
        { &StatusBar::stereoChip, "ST", "Solo source: stereo program",
          "Solo source: the stereo program. With BAND off this is normal monitoring; with BAND on you hear the selected "
          "frequency range in stereo.", 4, 0xffffe0ff },
        { &StatusBar::leftChip, "L", "Solo left channel",
          "Solo the left channel, on both outputs. Audible only -- every measurement continues to describe the full "
          "stereo program.", 5, 0xffffe0ff },
        { &StatusBar::rightChip, "R", "Solo right channel",
          "Solo the right channel, on both outputs. Audible only -- every measurement continues to describe the full "
          "stereo program.", 6, 0xffffe0ff },
        { &StatusBar::midChip, "M", "Solo Mid channel",
          "Solo Mid, (L+R)/2 -- the mono sum a fold-down produces and what MONO FOLD scores. Audible only -- every "
          "measurement continues to describe the full stereo program.", 7, 0xffffe0ff },
        { &StatusBar::sideChip, "S", "Solo Side channel",
          "Solo Side, (L-R)/2 -- everything that is not mono, the fastest way to hear what a fold-down would lose. "
          "Audible only.", 8, 0xffffe0ff },
        { &StatusBar::bandChip, "BAND", "Band solo",
          "Solo a frequency range by dragging the markers on the spectral view. Audible only -- measurements are "
          "unaffected.", 9, 0xffffe0ff },
        { &StatusBar::clearSoloChip, "CLEAR SOLO", "Clear solo",
          "Clears every channel and Band solo at once. Solo only changes what you hear -- measurements continue to "
          "describe the unmodified program.", 10, 0xffffe0ff },
        { &StatusBar::resetSessionChip, "RESET SESSION", "Reset session",
          "Double-click to restart every LIVE measurement. FILE analyses, views, Solo and the audio are not affected.",
          11, 0xff3d7ce0 },
        { &StatusBar::deliveryChip, "DELIVERY", "Delivery verdict", "", 3, 0xff3d7ce0 },
        { &StatusBar::liveInputChip, "LIVE INPUT", "Live hardware input",
          "Open or close the hardware input -- measured only, never monitored through the output.", 2, 0xff3d7ce0 },
    };

    using Bounds = juce::Rectangle<int>;
}

//==============================================================================
TEST_F (StatusBarTest, ChildrenAreAddedInTheRowsOrderWithTheLiveInputChipInTheStandaloneApplication)
{
    // The order in which the row adds its children, which is also their painting order from back
    // to front. It is neither the left-to-right order nor the focus order.
    const std::vector<juce::Component*> expected {
        &bar->stereoChip, &bar->leftChip, &bar->rightChip, &bar->midChip, &bar->sideChip, &bar->bandChip,
        &bar->clearSoloChip, &bar->resetSessionChip, &bar->liveInputChip, &bar->sourceBar, &bar->deliveryChip
    };
    // An ASSERT, so that the loop below does not compare children that are not there.
    ASSERT_EQ (bar->getNumChildComponents(), (int) expected.size());
    for (int i = 0; i < (int) expected.size(); ++i)
    {
        EXPECT_EQ (bar->getChildComponent (i), expected[(size_t) i]) << "child " << i;
        EXPECT_TRUE (expected[(size_t) i]->isVisible()) << "child " << i;
    }
}

TEST_F (PluginStatusBarTest, UnderAPluginHostTheLiveInputChipExistsButIsNeverAdded)
{
    // One fewer than the 11 standalone children. The chip is still a member, so code that touches
    // it works in a host too, but the source bar and DELIVERY move up to indexes 8 and 9.
    EXPECT_EQ (bar->getNumChildComponents(), 10);
    EXPECT_EQ (bar->liveInputChip.getParentComponent(), nullptr);
    EXPECT_FALSE (bar->liveInputChip.isVisible());
    EXPECT_EQ (bar->getChildComponent (8), &bar->sourceBar);
    EXPECT_EQ (bar->getChildComponent (9), &bar->deliveryChip);
}

TEST_F (StatusBarTest, ChipsCarryTheTablesCaptionsTitlesTooltipsFocusOrdersAndAccents)
{
    for (const auto& row : chipTable)
    {
        // Applies the row's member pointer to this fixture's bar, which yields the real chip and
        // not a copy.
        auto& chip = (*bar).*row.chip;
        EXPECT_EQ (chip.text, row.caption);
        EXPECT_EQ (chip.getTitle(), row.title) << row.caption;
        EXPECT_EQ (chip.getTooltip(), row.tooltip) << row.caption;
        EXPECT_EQ (chip.getExplicitFocusOrder(), row.focusOrder) << row.caption;
        EXPECT_EQ (chip.accentColour, juce::Colour (row.accent)) << row.caption;
        EXPECT_EQ (chip.fontHeight, 8.5f) << row.caption;
        EXPECT_FALSE (chip.toggleState) << row.caption << ": lit states come from the first refresh";
        // The chips do not flip themselves when clicked. Their lit state is set from the processor
        // on refresh, so the two cannot drift apart.
        EXPECT_FALSE (chip.clickToggles) << row.caption;
        // The right-hand side is true for RESET SESSION alone, so this also checks that no other
        // chip needs a double click.
        EXPECT_EQ (chip.doubleClickOnly, row.chip == &StatusBar::resetSessionChip) << row.caption;
    }
    // Before anything has been judged, the verdict is 0 and its text is empty.
    EXPECT_EQ (bar->deliveryVerdict, 0);
    EXPECT_TRUE (bar->deliveryVerdictText.isEmpty());
}

TEST_F (StatusBarTest, SourceBarOffersLiveAndADisabledFileWithTheStandaloneTooltips)
{
    const auto& source = bar->sourceBar;
    EXPECT_EQ (source.items, juce::StringArray ({ "LIVE", "FILE" }));
    EXPECT_EQ (source.itemTooltips, juce::StringArray ({ "Show the live input. Use LIVE INPUT to start measuring it.",
                                                         "Describe the loaded file. Every module switches with it." }));
    EXPECT_EQ (source.getTitle(), "Analysis source: live or file");
    EXPECT_EQ (source.getExplicitFocusOrder(), 1);
    EXPECT_EQ (source.selectedIndex, 0);
    EXPECT_FALSE (source.isSegmentDisabled (0));
    // FILE is disabled from construction, before any refresh, because no file has been loaded yet.
    EXPECT_TRUE (source.isSegmentDisabled (1));
    EXPECT_EQ (source.getDescription(), "Selected: LIVE");
}

TEST_F (PluginStatusBarTest, SourceBarTooltipsSpeakOfTheHostSession)
{
    // Only the wording depends on the host. The items and the disabled FILE segment are the same
    // as standalone.
    EXPECT_EQ (bar->sourceBar.itemTooltips,
               juce::StringArray ({ "Meter the DAW session. This is the normal workflow and needs no reference file.",
                                    "Describe the dropped file instead. Every module switches with it. The live session "
                                    "keeps measuring in the background." }));
    EXPECT_TRUE (bar->sourceBar.isSegmentDisabled (1));
}

//==============================================================================
namespace
{
    /** The bounds the row gives its right-hand group and DELIVERY chip at the minimum size,
        the same standalone and in a plug-in host. */
    void expectMinimumSizeRightHandBounds (StatusBar& bar)
    {
        // The group is packed from the right: RESET SESSION ends at 1324, 8 short of the 1332 wide
        // row. Going left, the gaps are 10, 10 and 8 pixels, then 2 between the channel chips and
        // ST, and 5 before the label. CLEAR SOLO, for example, sits at 1228 - 10 - 104 = 1114.
        EXPECT_EQ (bar.resetSessionChip.getBounds(), Bounds (1228, 4, 96, 26));
        EXPECT_EQ (bar.clearSoloChip.getBounds(), Bounds (1114, 4, 104, 26));
        EXPECT_EQ (bar.bandChip.getBounds(), Bounds (1056, 4, 48, 26));
        EXPECT_EQ (bar.sideChip.getBounds(), Bounds (1022, 4, 26, 26));
        EXPECT_EQ (bar.midChip.getBounds(), Bounds (994, 4, 26, 26));
        EXPECT_EQ (bar.rightChip.getBounds(), Bounds (966, 4, 26, 26));
        EXPECT_EQ (bar.leftChip.getBounds(), Bounds (938, 4, 26, 26));
        EXPECT_EQ (bar.stereoChip.getBounds(), Bounds (906, 4, 30, 26));
        EXPECT_EQ (bar.soloLabelBounds, juce::Rectangle<float> (867.0f, 4.0f, 34.0f, 26.0f));
        // Centred on the row and not on the space left free by its neighbours: (1316 - 220) / 2 +
        // 8 = 556, where 1316 is the width inside the margins of 8.
        EXPECT_EQ (bar.deliveryChip.getBounds(), Bounds (556, 6, 220, 22));
        EXPECT_EQ (bar.sourceBar.getBounds(), Bounds (8, 7, 96, 20));
    }
}

TEST_F (StatusBarTest, MinimumSizeLayoutStandalone)
{
    expectMinimumSizeRightHandBounds (*bar);
    EXPECT_EQ (bar->liveInputChip.getBounds(), Bounds (112, 8, 86, 18));
    // Starts 172 pixels after the live-input chip, which ends at 198, and stops 12 before DELIVERY
    // at 556, which leaves 544 - 370 = 174.
    EXPECT_EQ (bar->statusTextBounds, juce::Rectangle<float> (370.0f, 4.0f, 174.0f, 26.0f));
}

TEST_F (PluginStatusBarTest, MinimumSizeLayoutUnderAPluginHostStartsTheStatusTextFurtherLeft)
{
    expectMinimumSizeRightHandBounds (*bar);
    EXPECT_TRUE (bar->liveInputChip.getBounds().isEmpty());
    // Without the chip and its gap, 86 + 8 = 94 pixels, the text starts at 276 instead of 370. Its
    // right end stays at 544, so it gains those 94 in width.
    EXPECT_EQ (bar->statusTextBounds, juce::Rectangle<float> (276.0f, 4.0f, 268.0f, 26.0f));
}

TEST_F (StatusBarTest, AWiderRowKeepsTheRightHandGroupAtTheRightEndAndCapsTheDeliveryChip)
{
    bar->setBounds (0, 0, 2000, 40);
    // The taller row stretches the solo and reset chips to 40 - 8 = 32, while the source bar, LIVE
    // INPUT and DELIVERY keep their heights and are centred, the source bar at (40 - 20) / 2 = 10.
    EXPECT_EQ (bar->resetSessionChip.getBounds(), Bounds (2000 - 8 - 96, 4, 96, 32));
    // The whole group moves right by the added width, 2000 - 1332 = 668.
    EXPECT_EQ (bar->soloLabelBounds.getX(), 867.0f + 668.0f);
    EXPECT_EQ (bar->sourceBar.getBounds(), Bounds (8, 10, 96, 20));
    EXPECT_EQ (bar->liveInputChip.getBounds(), Bounds (112, 11, 86, 18));
    // 220 wide (the cap), centred on the row's inner width of 1984.
    EXPECT_EQ (bar->deliveryChip.getBounds(), Bounds ((1984 - 220) / 2 + 8, 9, 220, 22));
    EXPECT_EQ (bar->statusTextBounds.getRight(), (float) bar->deliveryChip.getX() - 12.0f);
}

TEST_F (StatusBarTest, ANarrowRowShrinksTheSoloLabelAndStereoChipBeforeResetSession)
{
    // Standalone, the right-hand group starts after the source bar and the live-input chip
    // (x 198) and gets W − 206 pixels. Its chips and gaps need 423, the label 34 more.
    constexpr int groupLeft = 198;
    // The 423 already includes the gap of 5 between the label and ST, which is why that gap
    // outlives the label in the third case.
    constexpr int fullGroup = 423 + 34;
    struct Case
    {
        int groupRoom;
        int stereoX, stereoWidth;
        float labelWidth;
    };
    // For the second case the room is 447, so the label keeps 447 - 423 = 24 and ST starts at 198
    // + 24 + 5 = 227. In the last the room is 408, 15 short of 423: the gap gives 5 and ST gives
    // 10, which leaves ST 20 wide at 198.
    const Case cases[] {
        { fullGroup, groupLeft + 39, 30, 34.0f },       // exactly enough room
        { fullGroup - 10, groupLeft + 29, 30, 24.0f },  // only the label gives way
        { fullGroup - 34, groupLeft + 5, 30, 0.0f },    // the label is gone
        { fullGroup - 49, groupLeft, 20, 0.0f },        // then the gap before ST and 10 of ST
    };
    for (const auto& c : cases)
    {
        const int width = 206 + c.groupRoom;
        // The same bar is laid out again for each case, so the result must depend on the current
        // size alone and not on the one before.
        bar->setBounds (0, 0, width, rowHeight);
        EXPECT_EQ (bar->stereoChip.getBounds(), Bounds (c.stereoX, 4, c.stereoWidth, 26)) << "width " << width;
        // The label's left edge stays at the start of the group even when its width is 0, so its
        // bounds collapse in place.
        EXPECT_EQ (bar->soloLabelBounds, juce::Rectangle<float> ((float) groupLeft, 4.0f, c.labelWidth, 26.0f))
            << "width " << width;
        // Everything right of ST keeps its nominal width, RESET SESSION at the right end.
        EXPECT_EQ (bar->resetSessionChip.getBounds(), Bounds (width - 8 - 96, 4, 96, 26)) << "width " << width;
        for (auto* chip : { &bar->leftChip, &bar->rightChip, &bar->midChip, &bar->sideChip })
            EXPECT_EQ (chip->getWidth(), 26) << chip->text << ", width " << width;
        EXPECT_EQ (bar->bandChip.getWidth(), 48) << "width " << width;
        EXPECT_EQ (bar->clearSoloChip.getWidth(), 104) << "width " << width;
    }
}

TEST_F (StatusBarTest, AVeryNarrowRowTakesWidthFromTheLeftEndOfTheRightHandGroupFirst)
{
    // 50 pixels left for the right-hand group: RESET SESSION keeps 50 of its 96, everything
    // to its left collapses to nothing.
    bar->setBounds (0, 0, 16 + 96 + 94 + 50, rowHeight);
    EXPECT_EQ (bar->resetSessionChip.getBounds(), Bounds (198, 4, 50, 26));
    // Room is handed out from the right, so once RESET SESSION has taken it all, the others must
    // end at exactly 0 and never at a negative width.
    for (auto* chip : { &bar->clearSoloChip, &bar->bandChip, &bar->sideChip, &bar->midChip, &bar->rightChip,
                        &bar->leftChip, &bar->stereoChip })
        EXPECT_EQ (chip->getWidth(), 0) << chip->text;
    EXPECT_EQ (bar->soloLabelBounds.getWidth(), 0.0f);
}

TEST_F (StatusBarTest, TooSmallARowCentresTheSourceBarAndTheLiveInputChipOnTheirSlots)
{
    // Inner width 60: the source bar's slot is 60 wide, the bar stays 96 and is centred on it.
    bar->setBounds (0, 0, 76, 14);
    // The slot runs from 8 to 68, and a bar of 96 centred on it sticks out by 18 on each side. The
    // height does give way: 14 less the two margins of 4 leaves 6.
    EXPECT_EQ (bar->sourceBar.getBounds(), Bounds (8 - 18, 4, 96, 6));
    // The source bar's slot used up the whole inner width, so the chip's slot is empty at x 68 and
    // half of its 86 lies on either side.
    EXPECT_EQ (bar->liveInputChip.getBounds(), Bounds (68 - 43, 4, 86, 6));
    EXPECT_EQ (bar->deliveryChip.getWidth(), 110) << "the chip keeps its least width";
    EXPECT_EQ (bar->deliveryChip.getX(), 198 + 174);
    // There is no room between the source controls and DELIVERY, so the text's width stops at 0
    // and does not turn negative.
    EXPECT_EQ (bar->statusTextBounds.getWidth(), 0.0f);

    // An empty row is a valid size, for instance before the first layout. The inner area shrinks
    // to nothing at x 8, so the bar is centred there, at 8 - 48, with no height.
    bar->setBounds (0, 0, 0, 0);
    EXPECT_EQ (bar->sourceBar.getBounds(), Bounds (8 - 48, 4, 96, 0));
    EXPECT_EQ (bar->resetSessionChip.getWidth(), 0);
}

} // namespace
} // namespace StatusBarLayoutTests
