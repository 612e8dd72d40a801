#pragma once

#include "gui/kit/ChipButton.h"
#include "gui/kit/SegmentedBar.h"
#include "gui/kit/ShownRegion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class QuillfenAudioProcessor;

/** The row under the header: from left to right the LIVE/FILE source selector, the
    live-input chip (standalone application only), the session or cursor time, a status
    text, the DELIVERY verdict chip, the "SOLO" label, the five channel-solo chips, BAND,
    CLEAR SOLO and RESET SESSION. Tinted brand pink while a solo other than plain stereo
    is selected.

    The solo chips, the source bar and the live-input chip act on the processor directly;
    the rest reaches the editor through the callbacks. refresh() mirrors the processor into
    the row (and builds the texts paint draws); paint() only draws what refresh stored.
    Message thread only. */
class StatusBar : public juce::Component
{
public:
    explicit StatusBar (QuillfenAudioProcessor&);
    ~StatusBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Brings the row up to date with the processor: the FILE segment's availability, the
        live-input chip, the selected source, the time and status texts, the lit solo chips,
        the DELIVERY verdict of the current scope, and every chip's focus ring. Repaints
        only what changed: a chip whose caption, lit state or accent changed, the time or
        the status text alone, the whole row when the solo tint came or went. Never writes
        to the processor. */
    void refresh();

    /** Where the time text is drawn. */
    juce::Rectangle<float> timeTextArea() const;
    /** The pixels the row's fill covers fully, inside its outline. */
    juce::Rectangle<int> interiorArea() const;

    //==============================================================================
    /** RESET SESSION was double-activated. */
    std::function<void()> onResetSession;
    /** BAND or CLEAR SOLO changed the solo state (a channel chip does not call it). */
    std::function<void()> onSoloChanged;
    /** The DELIVERY chip was pressed. */
    std::function<void()> onDeliveryClicked;

    QuillfenAudioProcessor& processor;

    ChipButton stereoChip, leftChip, rightChip, midChip, sideChip;
    ChipButton bandChip, clearSoloChip, resetSessionChip, deliveryChip, liveInputChip;
    /** Where "SOLO" is painted. */
    juce::Rectangle<float> soloLabelBounds;
    /** LIVE / FILE. */
    SegmentedBar sourceBar;
    bool showingFile = false;
    /** Called after the source bar asked the processor for another analysis source. */
    std::function<void()> onSourceChanged;
    juce::Rectangle<float> statusTextBounds;
    /** The verdict code of the current scope: −2 INCOMPLETE, −1 NOT MEASURED, 0 PASS,
        1 REVIEW, 2 ATTENTION. */
    int deliveryVerdict = 0;
    juce::String deliveryVerdictText;
    double sessionSeconds = 0.0;
    bool hostPositionAvailable = false, measurementWindowComplete = false, offlineRender = false;

    //==============================================================================
    // What refresh stores for paint.

    /** A channel solo other than stereo, or the band solo, is selected. */
    bool soloActive = false;
    /** "SESSION " + the live session's time, or "CURSOR " + the current file's cursor. */
    juce::String timeText;
    juce::Colour timeColour;
    /** The first status rule that applies; may be empty. */
    juce::String statusText;
    juce::Colour statusColour;
    juce::Font statusFont;

    //==============================================================================
    static constexpr int verdictIncomplete = -2;
    static constexpr int verdictNotMeasured = -1;

    /** The word of a verdict code: "INCOMPLETE", "NOT MEASURED", "PASS", "REVIEW" or
        "ATTENTION" (NOT MEASURED for an unknown code). */
    static juce::String verdictWord (int verdictCode);

    /** A band-solo edge as the status text writes it: a whole number below 1000 Hz, else
        kHz with two decimals below 10 kHz and one from 10 kHz, followed by "k" ("2.00k"). */
    static juce::String bandEdgeText (float hz);

private:
    void layoutRightGroup (int left, int remaining, int height);
    void placeDeliveryChip (int innerWidth, int innerHeight);

    void refreshSourceAvailability();
    void refreshLiveInputChip();
    void refreshSelectedSource();
    void refreshSoloChips();
    /** The verdict code of the scope the meters describe. */
    int judgeCurrentScope() const;
    void presentVerdict (int verdictCode);
    void buildPaintedTexts();
    void refreshFocusRings();
    void repaintChangedTexts();

    void selectChannelSolo (int channel);

    /** The channel-solo chips in the order of AuditionPath::ChannelSolo. */
    std::array<ChipButton*, 5> channelChips() noexcept { return { &stereoChip, &leftChip, &rightChip, &midChip, &sideChip }; }

    const bool standalone;
    const juce::Font labelFont, soloFont;

    struct TextShown
    {
        juce::String text;
        juce::uint32 argb = 0;
        bool soloFont = false;
        bool operator== (const TextShown&) const = default;
    };
    ShownRegion<bool> backgroundRegion;
    ShownRegion<TextShown> timeRegion, statusRegion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
