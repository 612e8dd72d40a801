#pragma once

#include "gui/editor/OverlayFrame.h"
#include "gui/kit/ChipButton.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Tells the engineer that an analysed file's sample rate differs from the output device's
    and offers to reopen the device at the file's rate (when the device offers it), to keep
    converting for audition, or to discard the file from its slot.

    The editor's tick calls askAbout, which fills and shows the card. Whatever is answered,
    the analysis counts as asked, so the same question does not come back. Escape does what
    CANCEL does: the editor calls `cancelButton.onClick`. */
class RateMismatchOverlay : public juce::Component
{
public:
    explicit RateMismatchOverlay (QuillfenAudioProcessor& processor);
    ~RateMismatchOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Fills and shows the card for session `slotToAsk` (0 to 3, or 4 and 5 while they
        exist). Returns false, showing nothing, when the session holds no finished analysis
        with a positive rate or the device has no positive rate; only `slot`, `fileRate` and
        `deviceRate` have then changed. */
    bool askAbout (int slotToAsk);

    /** A rate as the card writes it: whole kHz when within 0.05 kHz of one ("48 kHz"),
        otherwise one decimal ("44.1 kHz"). */
    static juce::String kHzText (double rateHz);

    /** The card's size: 168 px high with the USE button, 181 px without (one more note). */
    OverlayFrame::CardSize cardSize() const noexcept;

    /** The lines paint draws at the overlay's present size, title first; each label and
        value of the FILE and OUTPUT rows is a line of its own. */
    std::vector<OverlayFrame::TextRow> textRows() const;

    static constexpr float maximumCardWidth = 440.0f;
    static constexpr float cardHeightWithSwitch = 168.0f;
    static constexpr float cardHeightWithoutSwitch = 181.0f;
    static constexpr int minimumUseButtonWidth = 118;
    static constexpr int minimumButtonWidth = 60;
    /** Two rates closer than this are the same rate. */
    static constexpr double rateMatchToleranceHz = 0.5;

    QuillfenAudioProcessor& processor;
    ChipButton useRateButton;
    ChipButton continueButton;
    ChipButton cancelButton;
    /** The session asked about. */
    int slot = 0;
    /** The file's own rate and the device's current rate, Hz. */
    double fileRate = 0.0;
    double deviceRate = 0.0;
    /** The device can be reopened at `fileRate`. */
    bool canSwitchRate = false;

private:
    void useFileRate();
    void continueConverting();
    void cancel();
    /** Remembers the slot's present analysis as asked about. */
    void markAsked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RateMismatchOverlay)
};
