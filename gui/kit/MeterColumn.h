#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/kit/ChipButton.h"
#include "gui/kit/ShownRegion.h"
#include "gui/kit/TipZones.h"

#include <array>
#include <cstdint>
#include <optional>

class QuillfenAudioProcessor;

/** The narrow peak column at the editor's right edge: the programme's true peak with a
    short hold (TRUE PK), its highest value since the holds were cleared (HLD), an OVER
    latch and two LED bars of the left and right sample peaks on a −48..0 dB scale. Its one
    control, the R chip, clears the holds and the latch of both sources.

    A passive display: the editor's tick writes the readings and displays and asks it to
    repaintChanged(), which repaints only the rows, the OVER box and the bar segments whose
    look changed; paint() reads only the column's own members and draws only the parts the repaint
    region reaches. Message thread only. */
class MeterColumn : public juce::Component,
                    public juce::TooltipClient
{
public:
    using TipZone = TipZones::Zone;

    /** The level stored for "no value". Any level that is not finite, or at or below −140,
        counts as none everywhere in the column. */
    static constexpr float noLevelDb = -144.0f;

    /** The values of one source, written by the editor's tick. Levels in dB. */
    struct Reading
    {
        float levelL = noLevelDb;      ///< current left sample peak (dBFS)
        float levelR = noLevelDb;      ///< current right sample peak (dBFS)
        float heldL = noLevelDb;       ///< highest levelL since the holds were cleared
        float heldR = noLevelDb;       ///< highest levelR since the holds were cleared
        float truePeak = noLevelDb;    ///< current programme true peak (dBTP)
        float truePeakMax = noLevelDb; ///< highest truePeak since the holds were cleared
        bool overLatched = false;      ///< truePeak has been above 0 since the holds were cleared
        bool sourceActive = false;     ///< live reading only: live input ran at the last tick

        /** Raises the holds to the current values and latches OVER when the true peak is
            finite and above 0 dBTP; nothing else lowers a hold or clears the latch. */
        void raiseHolds() noexcept;
        /** Clears the holds to none and the OVER latch; the current values stay. */
        void clearHolds() noexcept;
    };

    /** The ballistics of one source: bars falling at 16 dB/s, the TRUE PK value held for
        400 ms and then falling at 8 dB/s, neither ever below the current value. */
    struct PeakDisplay
    {
        static constexpr double barFallDbPerSecond = 16.0;
        static constexpr double truePeakHoldMs = 400.0;
        static constexpr double truePeakFallDbPerSecond = 8.0;

        float left = noLevelDb;
        float right = noLevelDb;
        float truePeakHold = noLevelDb;
        double lastUpdateMs = -1.0; ///< negative: no update yet, the next one starts fresh
        double holdUntilMs = 0.0;

        /** Advances the display to nowMs (milliseconds, the high-resolution counter in the
            editor) with the shown source's levels and true peak. */
        void update (double nowMs, float leftDb, float rightDb, float truePeakDb) noexcept;
        /** Back to the constructor's values: no levels, no hold, no previous update. */
        void reset() noexcept;
    };

    explicit MeterColumn (QuillfenAudioProcessor&);
    ~MeterColumn() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Text of the first tooltip zone under the mouse, or an empty string. */
    juce::String getTooltip() override;

    /** One LED bar of 2-px segments on a 3-px pitch, stacked up from the bottom of area,
        with its held maximum as one marked segment and a 0 dBFS line above. A bar shorter
        than one pitch draws nothing. */
    void drawLed (juce::Graphics&, juce::Rectangle<float> area, float levelDb, float heldDb) const;

    /** What an LED bar shows: its segment count, how many are lit from the bottom, and the
        held marker's segment (−1 for none) and whether it is red. */
    struct LedShown
    {
        int segments = 0;
        int lit = 0;
        int heldSegment = -1;
        bool heldOver = false;
        bool operator== (const LedShown&) const = default;
    };
    static LedShown ledShown (juce::Rectangle<float> area, float levelDb, float heldDb);

    /** Repaints what the shown reading and display changed since the last repaint this
        asked for: the TRUE PK value, the HLD row, the OVER box, and of each bar the span of
        segments whose colour changed. Returns true when it asked for any repaint. */
    bool repaintChanged();

    /** Where the column's parts lie at its current size. */
    struct Layout
    {
        juce::Rectangle<float> content, labelRow, valueRow, holdRow, overBox, scale;
        juce::Rectangle<float> leftBar, rightBar, leftLabel, rightLabel;
        float barsBottom = 0.0f;
    };
    Layout layout() const;

    /** The reading and display that paint() shows: the file's while showingFile is set. */
    const Reading& shownReading() const noexcept { return showingFile ? fileReading : liveReading; }
    const PeakDisplay& shownDisplay() const noexcept { return displays[showingFile ? 1 : 0]; }

    /** RESET SESSION: the live display starts afresh and the live holds and OVER latch
        clear; the live levels, `sourceActive` and everything of the file stay. Repaints. */
    void resetLiveSession();

    /** The texts of the TRUE PK value and HLD rows for the shown source. */
    juce::String truePeakText() const;
    juce::String holdText() const;

    /** True when the TRUE PK value is drawn in the warning colour: the shown reading's true
        peak is a value above 0 dBTP. */
    bool truePeakWarning() const noexcept;

    //==============================================================================
    TipZones tipZones;
    QuillfenAudioProcessor& processor;
    ChipButton resetButton;
    Reading liveReading;
    Reading fileReading;
    std::uint64_t fileGenerationSeen = 0;
    std::array<PeakDisplay, 2> displays; ///< 0 live, 1 file
    std::uint64_t auditionGenerationSeen = 0;
    bool showingFile = false;

    static constexpr int liveDisplay = 0;
    static constexpr int fileDisplay = 1;

    static constexpr const char* truePeakTip = "The program's live true peak -- one reconstructed reading for the whole mix, not per channel. The L/R bars below show each channel's own sample peak instead.";
    static constexpr const char* holdTip = "The highest true peak reached since the hold was last cleared. This column's own R clears both LIVE and FILE; RESET SESSION also clears LIVE's; loading a different file clears FILE's own hold automatically.";
    static constexpr const char* overTip = "Latches when the reconstructed true peak exceeds 0 dBFS. This column's own R clears both LIVE and FILE; RESET SESSION also clears LIVE's latch.";
    static constexpr const char* barTip = "This channel's own sample peak, with its held maximum as the solid lit segment. The program's true peak above is a separate, reconstructed reading for the whole mix.";

private:
    void clearHoldsAction();
    void paintLabels (juce::Graphics&, const Layout&) const;
    /** The pixels of the segments whose colour differs between two looks of a bar. */
    static juce::Rectangle<int> ledChange (juce::Rectangle<float> area, const LedShown& before, const LedShown& after);

    struct ValueShown
    {
        juce::String text;
        bool warning = false;
        bool operator== (const ValueShown&) const = default;
    };
    ShownRegion<ValueShown> valueRegion;
    ShownRegion<juce::String> holdRegion;
    ShownRegion<bool> overRegion;
    std::array<std::optional<LedShown>, 2> shownLeds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterColumn)
};
