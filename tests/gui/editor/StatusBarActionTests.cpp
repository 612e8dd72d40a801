// What the row's chips and source bar do: the solo chips on the processor's audition path,
// RESET SESSION's double activation, the live-input hook by state, the source request and the
// callbacks to the editor. Driven headless through the widgets' own mouse and key handlers.
#include "StatusBarTestSupport.h"

#include "support/gui/SyntheticMouse.h"

namespace StatusBarActionTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // Calls the chip's handlers directly with a press and a release at its centre, in the chip's
    // own coordinates, so no window or message loop is needed.
    void click (ChipButton& chip)
    {
        const auto centre = chip.getLocalBounds().getCentre().toFloat();
        chip.mouseDown (mouseEventOn (chip, centre));
        chip.mouseUp (mouseEventOn (chip, centre));
    }

    // A double click begins with a complete single click, so a chip that answers to single clicks
    // would react to that part as well. The second press carries a click count of 2.
    void doubleClick (ChipButton& chip)
    {
        const auto centre = chip.getLocalBounds().getCentre().toFloat();
        click (chip);
        chip.mouseDown (mouseEventOn (chip, centre, juce::ModifierKeys::leftButtonModifier, 2));
        chip.mouseDoubleClick (mouseEventOn (chip, centre, juce::ModifierKeys::leftButtonModifier, 2));
        chip.mouseUp (mouseEventOn (chip, centre, juce::ModifierKeys::leftButtonModifier, 2));
    }

    // Sends only the press, because the bar selects on mouse down. The position comes from the
    // bar's own segmentBounds, so the helper holds for any segment width.
    void clickSegment (SegmentedBar& bar, int index)
    {
        bar.mouseDown (mouseEventOn (bar, bar.segmentBounds (index).getCentre()));
    }

    /** Counts the editor callbacks. */
    struct Callbacks
    {
        // The hooks capture this object's address, so it must stay in place and alive for as long
        // as the bar is being clicked. Hooks set on the bar earlier are replaced.
        explicit Callbacks (StatusBar& bar)
        {
            bar.onResetSession = [this] { ++resets; };
            bar.onSoloChanged = [this] { ++soloChanges; };
            bar.onDeliveryClicked = [this] { ++deliveryClicks; };
            bar.onSourceChanged = [this] { ++sourceChanges; };
        }
        int resets = 0, soloChanges = 0, deliveryClicks = 0, sourceChanges = 0;
    };
}

//==============================================================================
TEST_F (StatusBarTest, AtRestStereoIsLitClearSoloDisabledAndTheRowNotTinted)
{
    // The chips are constructed unlit; it takes a refresh to light ST from the processor's state.
    bar->refresh();
    EXPECT_TRUE (bar->stereoChip.toggleState);
    for (auto* chip : { &bar->leftChip, &bar->rightChip, &bar->midChip, &bar->sideChip, &bar->bandChip, &bar->clearSoloChip })
        EXPECT_FALSE (chip->toggleState) << chip->text;
    EXPECT_FALSE (bar->clearSoloChip.enabled);
    EXPECT_FALSE (bar->soloActive);
}

TEST_F (StatusBarTest, ChannelChipsToggleTheirSoloBackToStereoWithoutTellingTheEditor)
{
    Callbacks callbacks (*bar);
    // A reference to the processor's own value, so each load below reads what the last click
    // stored.
    auto& solo = processor->auditionPath.channelSolo;

    click (bar->leftChip);
    EXPECT_EQ (solo.load(), AuditionPath::left);
    EXPECT_TRUE (bar->leftChip.toggleState) << "the chip refreshes the row";
    EXPECT_FALSE (bar->stereoChip.toggleState);
    EXPECT_TRUE (bar->clearSoloChip.enabled);
    EXPECT_TRUE (bar->soloActive);

    click (bar->leftChip);
    EXPECT_EQ (solo.load(), AuditionPath::stereo) << "L twice returns to stereo";
    EXPECT_TRUE (bar->stereoChip.toggleState);

    // ST while left is soloed selects stereo, and ST again stays on stereo.
    click (bar->leftChip);
    // Unlike the other channel chips ST is no toggle: pressing it again has no earlier solo to
    // return to.
    click (bar->stereoChip);
    EXPECT_EQ (solo.load(), AuditionPath::stereo);
    click (bar->stereoChip);
    EXPECT_EQ (solo.load(), AuditionPath::stereo);

    // Each channel chip selects its own value; another chip replaces it.
    const std::pair<ChipButton*, int> chips[] { { &bar->rightChip, AuditionPath::right }, { &bar->midChip, AuditionPath::mid },
                                                { &bar->sideChip, AuditionPath::side } };
    for (const auto& [chip, value] : chips)
    {
        click (*chip);
        EXPECT_EQ (solo.load(), value) << chip->text;
        EXPECT_TRUE (chip->toggleState) << chip->text;
    }
    // Eight channel clicks have been made by now and none of them reached the editor. Only BAND
    // and CLEAR SOLO call this hook.
    EXPECT_EQ (callbacks.soloChanges, 0);
    EXPECT_FALSE (processor->auditionPath.bandSolo.load());
}

TEST_F (StatusBarTest, BandWithoutAChannelSoloTintsTheRowLightsBandEnablesClearSoloAndTellsTheEditor)
{
    Callbacks callbacks (*bar);
    bool bandSoloSeenByCallback = false;
    // This replaces the hook that Callbacks installed, so it has to count for itself.
    bar->onSoloChanged = [&]
    {
        ++callbacks.soloChanges;
        // Samples the processor and the chip while the callback runs. Checking after the click
        // could not tell whether the refresh came before or after the call.
        bandSoloSeenByCallback = processor->auditionPath.bandSolo.load() && bar->bandChip.toggleState;
    };

    click (bar->bandChip);
    EXPECT_TRUE (processor->auditionPath.bandSolo.load());
    EXPECT_EQ (processor->auditionPath.channelSolo.load(), AuditionPath::stereo);
    EXPECT_TRUE (bar->bandChip.toggleState);
    EXPECT_TRUE (bar->stereoChip.toggleState);
    EXPECT_TRUE (bar->clearSoloChip.enabled);
    EXPECT_TRUE (bar->soloActive);
    EXPECT_EQ (callbacks.soloChanges, 1);
    EXPECT_TRUE (bandSoloSeenByCallback) << "the row is refreshed before the editor hears of it";
    // The literal is split before 2.00k because a hex escape takes in every hex digit that
    // follows, so \x93 and the 2 would otherwise be read as one escape.
    EXPECT_EQ (bar->statusText, juce::String::fromUTF8 ("SOLO \xc2\xb7 STEREO BAND \xc2\xb7 200 Hz\xe2\x80\x93" "2.00k Hz"));

    click (bar->bandChip);
    EXPECT_FALSE (processor->auditionPath.bandSolo.load());
    EXPECT_FALSE (bar->soloActive);
    EXPECT_EQ (callbacks.soloChanges, 2);
}

TEST_F (StatusBarTest, ClearSoloReturnsToStereoWithoutBandAndTellsTheEditor)
{
    Callbacks callbacks (*bar);
    click (bar->sideChip);
    click (bar->bandChip);
    ASSERT_TRUE (bar->clearSoloChip.enabled);

    click (bar->clearSoloChip);
    EXPECT_EQ (processor->auditionPath.channelSolo.load(), AuditionPath::stereo);
    EXPECT_FALSE (processor->auditionPath.bandSolo.load());
    EXPECT_FALSE (bar->clearSoloChip.enabled);
    EXPECT_FALSE (bar->clearSoloChip.toggleState);
    EXPECT_TRUE (bar->stereoChip.toggleState);
    // Two calls in all: one for BAND going on and one for CLEAR SOLO. The side chip adds none.
    EXPECT_EQ (callbacks.soloChanges, 2);

    // Disabled, it does nothing.
    click (bar->clearSoloChip);
    EXPECT_EQ (callbacks.soloChanges, 2);
}

TEST_F (StatusBarTest, ResetSessionIgnoresASingleClickAndFiresOnADoubleClickOrTwoQuickSpaces)
{
    Callbacks callbacks (*bar);
    // This chip is set to answer to double clicks only, so a lone press and release must leave the
    // session alone.
    click (bar->resetSessionChip);
    EXPECT_EQ (callbacks.resets, 0);

    doubleClick (bar->resetSessionChip);
    EXPECT_EQ (callbacks.resets, 1);

    const juce::KeyPress space (juce::KeyPress::spaceKey);
    // The first press is reported as handled although nothing fires, so the key is not passed on
    // while the chip waits for the second.
    EXPECT_TRUE (bar->resetSessionChip.keyPressed (space));
    EXPECT_EQ (callbacks.resets, 1) << "one key press arms";
    EXPECT_TRUE (bar->resetSessionChip.keyPressed (space));
    EXPECT_EQ (callbacks.resets, 2) << "the second within 400 ms fires";

    // A press that comes too late only arms again.
    bar->resetSessionChip.keyPressed (space);
    // Moves the start of the pair back to 1 ms beyond the window instead of sleeping, so the test
    // stays quick and exact. The next press then starts a new pair, and the one after it completes
    // that pair: the count goes 2, 2, 3.
    bar->resetSessionChip.keyPairStartMs -= ChipButton::keyPairWindowMs + 1;
    bar->resetSessionChip.keyPressed (space);
    EXPECT_EQ (callbacks.resets, 2);
    bar->resetSessionChip.keyPressed (space);
    EXPECT_EQ (callbacks.resets, 3);
}

TEST_F (StatusBarTest, DeliveryChipTellsTheEditor)
{
    Callbacks callbacks (*bar);
    click (bar->deliveryChip);
    EXPECT_EQ (callbacks.deliveryClicks, 1);
    // One key press is enough here, because this chip does not wait for a pair as RESET SESSION
    // does.
    bar->deliveryChip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (callbacks.deliveryClicks, 2);
}

TEST_F (StatusBarTest, CallbacksThatAreNotSetAreNotCalled)
{
    // No Callbacks object exists in this test, so the hooks are empty. Calling an empty
    // std::function throws, so each handler has to check its hook first.
    doubleClick (bar->resetSessionChip);
    click (bar->deliveryChip);
    click (bar->bandChip);
    click (bar->clearSoloChip);
    clickSegment (bar->sourceBar, 1);
    // BAND went on and CLEAR SOLO took it off again, so both chips did their work on the processor
    // without an editor listening.
    EXPECT_FALSE (processor->auditionPath.bandSolo.load());
}

TEST_F (StatusBarTest, LiveInputAsksToCloseOnlyWhileWaitingOrRunningAndRefreshesTheRow)
{
    // A list and not a single flag, so a click that asks twice or not at all fails as well as one
    // that asks for the wrong thing.
    std::vector<bool> requests;
    processor->setLiveInputEnabled = [&] (bool open) { requests.push_back (open); };

    // Each pair is a state and the value the hook should receive, true to open and false to close.
    // The bare 17 is expected to ask to open, like the states in which no input is running or
    // awaited.
    const std::pair<int, bool> cases[] {
        { QuillfenAudioProcessor::noDevice, true }, { QuillfenAudioProcessor::off, true },
        { QuillfenAudioProcessor::chooseInput, true }, { QuillfenAudioProcessor::awaitingPermission, false },
        { QuillfenAudioProcessor::running, false }, { QuillfenAudioProcessor::failed, true }, { 17, true },
    };
    for (const auto& [state, open] : cases)
    {
        requests.clear();
        processor->liveInputState.store (state);
        click (bar->liveInputChip);
        EXPECT_EQ (requests, std::vector<bool> { open }) << "state " << state;
    }

    // Without the hook the chip only refreshes the row: the caption follows the state.
    processor->setLiveInputEnabled = nullptr;
    // The state is stored without telling the row, so the new caption can only come from the
    // refresh that the click makes.
    processor->liveInputState.store (QuillfenAudioProcessor::failed);
    click (bar->liveInputChip);
    EXPECT_EQ (bar->liveInputChip.text, "LIVE FAILED");
}

TEST_F (StatusBarTest, RefusedFileRequestSnapsBackToLiveAtTheNextRefresh)
{
    Callbacks callbacks (*bar);
    bar->refresh();
    // No session holds an analysis: make the segment choosable to send the request anyway.
    bar->sourceBar.disabledItems = { false, false };
    clickSegment (bar->sourceBar, 1);

    EXPECT_EQ (callbacks.sourceChanges, 1);
    EXPECT_EQ (processor->analysisSource, (int) QuillfenAudioProcessor::AnalysisSource::live);
    EXPECT_EQ (bar->sourceBar.selectedIndex, 1) << "the bar moved before the processor answered";

    // The refresh takes the selection from the processor, which stayed on live, so the bar goes
    // back to index 0 and FILE is disabled again.
    bar->refresh();
    EXPECT_EQ (bar->sourceBar.selectedIndex, 0);
    EXPECT_EQ (bar->sourceBar.getDescription(), "Selected: LIVE");
    EXPECT_TRUE (bar->sourceBar.isSegmentDisabled (1));
    EXPECT_FALSE (bar->showingFile);
}

} // namespace
} // namespace StatusBarActionTests
