// StatusBar: construction, the chip actions and the layout.
#include "gui/editor/StatusBar.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/MemberName.h"
#include "gui/kit/Theme.h"
#include "processor/PluginProcessor.h"

namespace
{
    /** One chip of the row: caption, accessible title, tooltip and focus order. */
    struct ChipSpec
    {
        // A pointer to member, so one constant table can describe the chips of any StatusBar; the
        // constructor applies it with this->*.
        ChipButton StatusBar::* chip;
        const char* caption;
        const char* title;
        const char* tooltip;
        // Lower numbers come first in keyboard traversal. The source bar takes 1 in the
        // constructor and the chips 2 to 11, so a new control needs a number that fits this
        // sequence, whatever its place in the table.
        int focusOrder;
    };

    const ChipSpec chipSpecs[] {
        { &StatusBar::stereoChip, "ST", "Solo source: stereo program",
          "Solo source: the stereo program. With BAND off this is normal monitoring; with BAND on you hear the "
          "selected frequency range in stereo.", 4 },
        { &StatusBar::leftChip, "L", "Solo left channel",
          "Solo the left channel, on both outputs. Audible only -- every measurement continues to describe the "
          "full stereo program.", 5 },
        { &StatusBar::rightChip, "R", "Solo right channel",
          "Solo the right channel, on both outputs. Audible only -- every measurement continues to describe the "
          "full stereo program.", 6 },
        { &StatusBar::midChip, "M", "Solo Mid channel",
          "Solo Mid, (L+R)/2 -- the mono sum a fold-down produces and what MONO FOLD scores. Audible only -- every "
          "measurement continues to describe the full stereo program.", 7 },
        { &StatusBar::sideChip, "S", "Solo Side channel",
          "Solo Side, (L-R)/2 -- everything that is not mono, the fastest way to hear what a fold-down would lose. "
          "Audible only.", 8 },
        { &StatusBar::bandChip, "BAND", "Band solo",
          "Solo a frequency range by dragging the markers on the spectral view. Audible only -- measurements are "
          "unaffected.", 9 },
        { &StatusBar::clearSoloChip, "CLEAR SOLO", "Clear solo",
          "Clears every channel and Band solo at once. Solo only changes what you hear -- measurements continue to "
          "describe the unmodified program.", 10 },
        { &StatusBar::resetSessionChip, "RESET SESSION", "Reset session",
          "Double-click to restart every LIVE measurement. FILE analyses, views, Solo and the audio are not "
          "affected.", 11 },
        { &StatusBar::deliveryChip, "DELIVERY", "Delivery verdict", "", 3 },
        { &StatusBar::liveInputChip, "LIVE INPUT", "Live hardware input",
          "Open or close the hardware input -- measured only, never monitored through the output.", 2 },
    };

    //==========================================================================
    // Layout of the 34-pixel row, in whole pixels.

    constexpr int horizontalInset = 8;      // left and right
    // A 34 px bar keeps 34 - 2 * 4 = 26 px of inner height, enough for each control's nominal
    // height.
    constexpr int verticalInset = 4;        // top and bottom

    constexpr int sourceBarWidth = 96;
    constexpr int sourceBarHeight = 20;

    constexpr int liveInputGap = 8;
    constexpr int liveInputWidth = 86;
    constexpr int liveInputHeight = 18;

    /** The right-hand group, laid out from the right end: each chip's nominal width and the
        gap to its left. Under pressure the leftmost entries give up their width first. */
    struct RightGroupEntry
    {
        ChipButton StatusBar::* chip;
        int width;
        int gapToTheLeft;
    };

    // Widths and gaps add up to 423 px. With the 34 px SOLO label and the 8 px inset, the label
    // starts 465 px from the bar's right end when nothing is squeezed, at x = 735 in a 1200 px
    // bar.
    const RightGroupEntry rightGroup[] {
        { &StatusBar::resetSessionChip, 96, 10 },
        { &StatusBar::clearSoloChip, 104, 10 },
        { &StatusBar::bandChip, 48, 8 },
        { &StatusBar::sideChip, 26, 2 },
        { &StatusBar::midChip, 26, 2 },
        { &StatusBar::rightChip, 26, 2 },
        { &StatusBar::leftChip, 26, 2 },
        { &StatusBar::stereoChip, 30, 5 },
    };
    constexpr int soloLabelWidth = 34;

    // The DELIVERY chip between the status text and the SOLO label.
    constexpr int deliveryBaseStandalone = 198;    // the live-input chip's right end
    // Both bases follow from the widths above: 8 + 96 = 104, and 104 + 8 + 86 = 198 with the
    // live-input chip. Changing one of those widths means changing these too.
    constexpr int deliveryBasePlugin = 104;        // the source bar's right end
    // Equals deliveryMinLeft plus deliveryGapToSolo (174 + 12), so a chip of the unclamped width
    // exactly fills the space between its leftmost position and the gap before SOLO.
    constexpr int deliveryClearance = 186;         // kept free right of the base
    constexpr int deliveryMinLeft = 174;           // the chip never starts before base + this
    constexpr int deliveryMaxWidth = 220;
    constexpr int deliveryMinWidth = 110;
    constexpr int deliveryHeight = 22;
    constexpr int deliveryGapToSolo = 12;
    constexpr int deliveryWidthFraction = 5;       // at most a fifth of the inner width

    // Both values lie 172 px right of their base, 2 px before the chip's leftmost position, so the
    // status text has no width left when the chip is pushed fully left.
    constexpr int statusTextLeftStandalone = 370;
    constexpr int statusTextLeftPlugin = 276;
    constexpr int statusTextGapToDelivery = 12;

    constexpr float labelFontHeight = 9.0f;
    constexpr float soloFontHeight = 9.5f;

    // The order matters: index 1 is FILE in the captions, the tooltips, disabledItems and the
    // onChange handler.
    const juce::StringArray sourceItems { "LIVE", "FILE" };
    const juce::StringArray standaloneSourceTips {
        "Show the live input. Use LIVE INPUT to start measuring it.",
        "Describe the loaded file. Every module switches with it."
    };
    const juce::StringArray pluginSourceTips {
        "Meter the DAW session. This is the normal workflow and needs no reference file.",
        "Describe the dropped file instead. Every module switches with it. The live session keeps measuring in the "
        "background."
    };
}

//==============================================================================
StatusBar::StatusBar (QuillfenAudioProcessor& p)
    : processor (p),
      standalone (p.isStandalone()),
      labelFont (Theme::label (labelFontHeight)),
      soloFont (Theme::label (soloFontHeight))
{
    for (const auto& spec : chipSpecs)
    {
        auto& chip = this->*spec.chip;
        chip.text = spec.caption;
        chip.setTitle (spec.title);
        chip.setTooltip (spec.tooltip);
        chip.setExplicitFocusOrder (spec.focusOrder);
    }
    for (auto* solo : { &stereoChip, &leftChip, &rightChip, &midChip, &sideChip, &bandChip, &clearSoloChip })
        solo->accentColour = KestovarGUIPalette::brandPink;
    resetSessionChip.doubleClickOnly = true;

    // The index of a chip is the value stored in channelSolo, so the order of channelChips must
    // match the channel values of AuditionPath.
    const auto channels = channelChips();
    for (int channel = 0; channel < (int) channels.size(); ++channel)
        channels[(size_t) channel]->onClick = [this, channel] { selectChannelSolo (channel); };

    bandChip.onClick = [this]
    {
        // Band solo is a flag of its own, independent of the channel solo. It is stored before
        // refresh and the callback, so both see the new value.
        auto& band = processor.auditionPath.bandSolo;
        band.store (! band.load());
        refresh();
        if (onSoloChanged)
            onSoloChanged();
    };
    clearSoloChip.onClick = [this]
    {
        // Stereo is the neutral channel choice, so clearing means storing it and switching the
        // band flag off; both happen before anyone is told.
        processor.auditionPath.channelSolo.store (AuditionPath::stereo);
        processor.auditionPath.bandSolo.store (false);
        refresh();
        if (onSoloChanged)
            onSoloChanged();
    };
    resetSessionChip.onClick = [this]
    {
        if (onResetSession)
            onResetSession();
    };
    deliveryChip.onClick = [this]
    {
        if (onDeliveryClicked)
            onDeliveryClicked();
    };
    liveInputChip.onClick = [this]
    {
        if (processor.setLiveInputEnabled)
        {
            // A click while permission is pending or the input runs asks for it to be closed; in
            // any other state it asks for it to be opened. The hook may be empty, and then only
            // the refresh happens.
            const int state = processor.liveInputState.load();
            processor.setLiveInputEnabled (state != QuillfenAudioProcessor::awaitingPermission
                                           && state != QuillfenAudioProcessor::running);
        }
        refresh();
    };

    sourceBar.items = sourceItems;
    sourceBar.itemTooltips = standalone ? standaloneSourceTips : pluginSourceTips;
    sourceBar.setTitle ("Analysis source: live or file");
    sourceBar.setExplicitFocusOrder (1);
    // The bar starts on LIVE with FILE disabled.
    sourceBar.selectedIndex = 0;
    sourceBar.disabledItems = { false, true };
    sourceBar.updateAccessibleDescription();
    // The processor switches before onSourceChanged runs, so a listener that reads the source gets
    // the new one. Any index other than 1 means live.
    sourceBar.onChange = [this] (int index)
    {
        processor.setAnalysisSource (index == 1 ? QuillfenAudioProcessor::AnalysisSource::file
                                                : QuillfenAudioProcessor::AnalysisSource::live);
        if (onSourceChanged)
            onSourceChanged();
        repaint();
    };

    for (auto* chip : { &stereoChip, &leftChip, &rightChip, &midChip, &sideChip, &bandChip, &clearSoloChip,
                        &resetSessionChip })
        addAndMakeVisible (chip);
    // A JUCE component starts out invisible, so in a plug-in this chip stays hidden and resized
    // reserves no room for it.
    if (standalone)
        addAndMakeVisible (liveInputChip);
    addAndMakeVisible (sourceBar);
    addAndMakeVisible (deliveryChip);

    KestovarGUI::nameMembers ({
        { &stereoChip, "stereoChip" }, { &leftChip, "leftChip" }, { &rightChip, "rightChip" }, { &midChip, "midChip" },
        { &sideChip, "sideChip" }, { &bandChip, "bandChip" }, { &clearSoloChip, "clearSoloChip" },
        { &resetSessionChip, "resetSessionChip" }, { &deliveryChip, "deliveryChip" }, { &liveInputChip, "liveInputChip" },
        { &sourceBar, "sourceBar" },
    });
}

StatusBar::~StatusBar() = default;

void StatusBar::selectChannelSolo (int channel)
{
    auto& solo = processor.auditionPath.channelSolo;
    // Choosing the active channel again returns to stereo, so each channel chip works as a toggle;
    // with stereo already active, ST stores stereo once more.
    solo.store (solo.load() == channel ? (int) AuditionPath::stereo : channel);
    refresh();
}

//==============================================================================
void StatusBar::resized()
{
    // Clamped at zero, so a bar narrower than its insets gives empty slots instead of negative
    // sizes.
    const int innerWidth = juce::jmax (getWidth() - 2 * horizontalInset, 0);
    const int innerHeight = juce::jmax (getHeight() - 2 * verticalInset, 0);

    // A slot narrower than a control keeps the control's size, centred on the slot.
    const auto centredTop = [innerHeight] (int height) { return (innerHeight - height) / 2 + verticalInset; };

    const int sourceSlot = juce::jmin (sourceBarWidth, innerWidth);
    const int sourceHeight = juce::jmin (sourceBarHeight, innerHeight);
    // With only 40 px available the bar stays 96 px wide and starts at 8 - (96 - 40) / 2 = -20,
    // which puts its centre at 28, the centre of the slot.
    sourceBar.setBounds (horizontalInset - (sourceBarWidth - sourceSlot) / 2, centredTop (sourceHeight),
                         sourceBarWidth, sourceHeight);
    int left = horizontalInset + sourceSlot;
    int remaining = innerWidth - sourceSlot;

    if (liveInputChip.isVisible())
    {
        // The gap is taken from the remaining width before the chip's slot, so neither can drive
        // remaining below zero.
        const int gap = juce::jmin (liveInputGap, remaining);
        const int slot = juce::jmin (liveInputWidth, remaining - gap);
        const int height = juce::jmin (liveInputHeight, innerHeight);
        liveInputChip.setBounds (left + gap - (liveInputWidth - slot) / 2, centredTop (height), liveInputWidth, height);
        left += gap + slot;
        remaining -= gap + slot;
    }

    // This order is required: layoutRightGroup sets soloLabelBounds, from which placeDeliveryChip
    // measures its space.
    layoutRightGroup (left, remaining, innerHeight);
    placeDeliveryChip (innerWidth, innerHeight);
}

void StatusBar::layoutRightGroup (int left, int remaining, int height)
{
    for (const auto& entry : rightGroup)
    {
        // Works inwards from the right edge. With 100 px left, RESET SESSION gets 96, its gap
        // takes the last 4, and the chips after it get width 0.
        const int width = juce::jmin (entry.width, remaining);
        (this->*entry.chip).setBounds (left + remaining - width, verticalInset, width, height);
        remaining -= width;
        remaining -= juce::jmin (entry.gapToTheLeft, remaining);
    }

    // The label gets whatever the chips left over, up to its nominal width, and sits directly
    // against the last gap.
    const int labelWidth = juce::jmin (soloLabelWidth, remaining);
    soloLabelBounds = juce::Rectangle<int> (left + remaining - labelWidth, verticalInset, labelWidth, height).toFloat();
}

void StatusBar::placeDeliveryChip (int innerWidth, int innerHeight)
{
    const int soloX = (int) soloLabelBounds.getX();
    const int base = standalone ? deliveryBaseStandalone : deliveryBasePlugin;

    // A 1200 px standalone bar has SOLO at 735: 735 - 198 - 186 = 351, cut to 1184 / 5 = 236 and
    // then to 220. At 1000 px SOLO is at 535 and the width is 151. The minimum is applied last, so
    // it wins over the other limits.
    int width = juce::jmax (soloX - base - deliveryClearance, 0);
    width = juce::jmin (width, innerWidth / deliveryWidthFraction);
    width = juce::jmin (width, deliveryMaxWidth);
    width = juce::jmax (width, deliveryMinWidth);
    const int height = juce::jmin (deliveryHeight, innerHeight);

    // Centred on the row when that leaves the gap to the SOLO label, else against the gap.
    int x = (innerWidth - width) / 2 + horizontalInset;
    if (x + width > soloX - deliveryGapToSolo)
        x = soloX - deliveryGapToSolo - width;
    // The left limit is applied after the gap and takes precedence. At 1200 px the centred x = 490
    // stands; at 1000 px the centred 424 would end at 575, past 523, so x becomes 523 - 151 = 372,
    // exactly the limit.
    x = juce::jmax (x, base + deliveryMinLeft);
    deliveryChip.setBounds (x, (innerHeight - height) / 2 + verticalInset, width, height);

    const int textLeft = standalone ? statusTextLeftStandalone : statusTextLeftPlugin;
    // The text takes the space up to 12 px before the chip: 490 - 12 - 370 = 108 px in the 1200 px
    // bar, and zero in the 1000 px one, where the difference is negative.
    statusTextBounds = juce::Rectangle<int> (textLeft, verticalInset, juce::jmax (x - statusTextGapToDelivery - textLeft, 0),
                                             innerHeight).toFloat();
}
