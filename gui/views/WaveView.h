#pragma once

#include "engine/KestovarAnalyzer.h"
#include "gui/kit/ChipButton.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "gui/kit/SegmentedBar.h"
#include "gui/views/AnalysisView.h"
#include "gui/views/Axis.h"
#include "gui/views/ChangedAreas.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

/** The WAVE view (view index 1): the programme as a peak envelope, an overview of
    everything measured over a detail strip, for the live programme or the current file
    session. It posts its own file cursor-probe requests and gives no pointer tooltips.

    It builds the RETURN TO START and MATCH chips and lends them to the analysis surface's
    toolbar, which shows them for the view's whole life; refreshTransport keeps them
    current and runs on every editor tick, whichever view is current. Its strip lends the
    colouring, detail-span and amplitude-scale selectors. A press on a plot of a file seeks
    the file cursor there, and a drag keeps seeking.

    The drawing primitives below are functions of their arguments and of the scale
    selection; paint fills `columns` and the area members and calls them. Message thread
    only. */
class WaveView : public AnalysisView
{
public:
    /** One drawn pixel column of both lanes. Whoever fills it starts min and max at 0, so
        min ≤ 0 ≤ max; a value-initialised column is invalid and not drawn. */
    struct Column
    {
        float minLeft = 0.0f;
        float maxLeft = 0.0f;
        float minRight = 0.0f;
        float maxRight = 0.0f;
        bool clipLeft = false;   ///< minLeft ≤ −clipThreshold or maxLeft ≥ clipThreshold
        bool clipRight = false;
        bool valid = false;
        juce::Colour colour;     ///< the LEVEL colour or the SPECTRAL mix
    };

    /** A lane's clip flag is set where the analyzer counts a clipped frame. */
    static constexpr float clipThreshold = KestovarAnalyzer::clipThreshold;

    /** The two lanes of a plot: the left channel's lane at the top, a gap of at most
        laneGap, the right channel's lane under it taking the rest. */
    struct Lanes
    {
        juce::Rectangle<float> left, right;
    };
    static constexpr float laneGap = 5.0f;
    static Lanes lanesOf (juce::Rectangle<float> plot);
    /** The file cursor's line on either plot is this thick. */
    static constexpr float markerWidth = 1.5f;

    // The view's own shades; a value equal to a palette colour is that colour.
    inline static const juce::Colour levelColour = KestovarGUIPalette::accent.withAlpha ((juce::uint8) 0xe6);
    inline static const juce::Colour spectralFallbackColour = KestovarGUIPalette::accent.withAlpha ((juce::uint8) 0x59);
    inline static const juce::Colour clippedColour = KestovarGUIPalette::clipWarning;
    inline static const juce::Colour lowBandColour { 0xffe08bc8 };
    inline static const juce::Colour midBandColour = KestovarGUIPalette::accent;
    inline static const juce::Colour highBandColour { 0xff8be8f0 };
    inline static const juce::Colour laneLetterColour { 0xffa8a8a4 };
    inline static const juce::Colour scaleLabelColour = Axis::labelText;   ///< amplitude and time labels
    inline static const juce::Colour timeTickColour { 0x801e1e1e };
    inline static const juce::Colour laneCentreColour { 0xff1e1e1e };
    inline static const juce::Colour unmeasuredColour { 0x591e1e1e };
    inline static const juce::Colour fileCursorColour = KestovarGUIPalette::brandPink.withAlpha ((juce::uint8) 0xe6);
    inline static const juce::Colour endLineColour { 0xe6f0b8b8 };   ///< the measured end and the now line
    inline static const juce::Colour detailWindowFill = KestovarGUIPalette::accent.withAlpha ((juce::uint8) 0x29);
    inline static const juce::Colour detailWindowEdge = KestovarGUIPalette::accent.withAlpha ((juce::uint8) 0xb2);
    inline static const juce::Colour messageColour = Axis::labelText;   ///< messages, legend, READING
    inline static const juce::Colour captionColour { 0xffa8a8a4 };      ///< ANALYZING, the live title, detail headers
    inline static const juce::Colour fileTitleColour = KestovarGUIPalette::brandPink;
    inline static const juce::Colour progressTrackColour { 0xff161616 };
    inline static const juce::Colour progressFillColour = KestovarGUIPalette::accent;
    inline static const juce::Colour stalledColour = KestovarGUIPalette::clipWarning;

    /** The span bar's segments. */
    enum Span : int { tenSeconds = 0, thirtySeconds = 1, sixtySeconds = 2 };
    /** The scale bar's segments. */
    enum Scale : int { linear = 0, decibels = 1 };
    /** The colour bar's segments. */
    enum Colouring : int { level = 0, spectral = 1 };

    static constexpr int colourBarWidth = 108;
    static constexpr int spanBarWidth = 92;
    static constexpr int scaleBarWidth = 68;

    explicit WaveView (QuillfenAudioProcessor& processor);
    ~WaveView() override;

    //==============================================================================
    // The view contract.
    void paint (juce::Graphics&) override;

    juce::String getViewName() const override;
    juce::String getShortViewName() const override;
    bool ownsCursorProbe() const override;
    juce::String getViewTooltip() const override;
    /** refreshTransport, then a repaint of what changed (repaintIfChanged); the position
        is not used. */
    void refresh (double positionSeconds) override;
    /** `colourBar`, `spanBar` and `scaleBar`, in that order, at their widths. */
    std::vector<ControlStripItem> getControlStripItems() override;

    //==============================================================================
    // Transport chips.

    /** Sets the return-to-start chip's enablement, the MATCH chip's enablement and lit state
        (the processor's `loudnessMatch` while the current session is analysed) and the MATCH
        tooltip with its status line. Each chip repaints only when its state changes. */
    void refreshTransport();

    /** A MATCH gain as the toolbar and the tooltip show it: a sign, one decimal and " dB",
        "+3.2 dB", "-1.5 dB", "+0.0 dB" (a negative zero counts as zero). */
    static juce::String matchGainText (float gainDb);

    /** The MATCH tooltip for the current state: the first line, and while MATCH is lit a
        status line (the gain, or why there is none). */
    juce::String matchTooltip() const;

    //==============================================================================
    // Seeking: only while the processor's source is the file. A press in the overview
    // lanes or on the detail plot moves the file cursor to the time under the pointer; a
    // drag keeps seeking on the plot where the press landed, the processor clamping times
    // beyond it to the file.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The detail span the span bar selects: 10, 30 or 60 seconds (30 for any other index). */
    double detailSpanSelected() const noexcept;

    //==============================================================================
    // Drawing primitives.

    /** Draws the first `count` entries of `columns` (valid ones only), each channel about its
        lane's centre, at x = leftLane.x + i + 0.5 in both lanes; then the "L" and "R" letters. */
    void paintColumns (juce::Graphics&, juce::Rectangle<float> leftLane, juce::Rectangle<float> rightLane,
                       float leftHalfHeight, float rightHalfHeight, int count) const;

    /** One column of one lane: a 1 px line from the mapped maximum down to the mapped minimum,
        at least 1 px long, in the clip colour when `clipped`, else in `colour`. */
    void drawColumn (juce::Graphics&, float x, float centreY, float halfHeight, float minValue, float maxValue,
                     bool clipped, juce::Colour colour) const;

    /** The fraction of the half height at which a sample value is drawn, by the scale
        selection: the value clamped to ±1 (LIN), or its level between −36 and 0 dBFS mapped
        linearly onto 0..1 with the value's sign (dB; 0 for |v| ≤ 1e-7). */
    float amplitudeFraction (float value) const noexcept;

    /** The amplitude labels beside both lanes of `plot`, in the scale area. */
    void drawAmplitudeScale (juce::Graphics&, juce::Rectangle<float> scaleArea, juce::Rectangle<float> plot) const;

    /** One amplitude label: its text and the box it is right-aligned in. */
    struct ScaleLabel
    {
        juce::String text;
        juce::Rectangle<int> box;
    };
    static constexpr int scaleLabelsPerLane = 3;
    /** Label `index` (0 the top) of lane `lane` (0 left, 1 right) of `plot`. */
    ScaleLabel amplitudeLabel (juce::Rectangle<float> scaleArea, juce::Rectangle<float> plot, int lane, int index) const;

    /** Tick marks and duration labels for `start`..`end` across `area`. With `toRightEdge`
        false, a tick less than 6 px from the right edge ends the axis. */
    void drawTimeAxis (juce::Graphics&, juce::Rectangle<float> area, double start, double end, bool toRightEdge) const;

    /** One tick of a time axis: its time, its x and its label's box. */
    struct TimeTick
    {
        double seconds = 0.0;
        float x = 0.0f;
        juce::Rectangle<int> labelBox;
    };
    /** The seconds between ticks for a span across a `width` px axis: the first step of the
        table that gives no more intervals than the width allows (3 to 10), else an hour. */
    static double timeAxisStep (float width, double spanSeconds);
    /** How many ticks drawTimeAxis draws. */
    static int timeAxisTickCount (juce::Rectangle<float> area, double start, double end, bool toRightEdge);
    /** Tick `index` (0 the first at or after `start`), whether drawn or not. */
    static TimeTick timeAxisTick (juce::Rectangle<float> area, double start, double end, int index);

    /** A duration as "7.5s" below 10 s, "42s" (halves to even) below a minute, then "3:07",
        and "1:02:03" from an hour on. A value that is not finite counts as 0. */
    static juce::String formatDuration (double seconds);

    //==============================================================================
    /** The SPECTRAL colouring: band energy sums of a range, made relative to the reference
        signal's band levels, weighted against the strongest band, sharpened, and mixed from
        the LOW, MID and HIGH colours. One function per step. */
    struct SpectralMix
    {
        using Triple = std::array<double, 3>;   ///< low, mid, high

        /** Below this summed energy (or with less than one frame) a range has no colour of its own. */
        static constexpr double silentEnergy = 1.0e-20;
        /** The floor of a band's mean energy before it is taken to decibels. */
        static constexpr double energyFloor = 1.0e-30;
        /** A band this far below the strongest weighs nothing. */
        static constexpr double weightRangeDb = 24.0;

        /** The colour of a range: the fallback colour for silence, else the sharpened mix. */
        static juce::Colour colourOf (const Triple& energies, double frames, const Triple& referenceBandDb);

        /** Mean energy per frame in dB, relative to the reference signal's band level. */
        static Triple levelsDb (const Triple& energies, double frames, const Triple& referenceBandDb);
        /** 1 for the strongest band, falling linearly to 0 at weightRangeDb below it. */
        static Triple rawWeights (const Triple& levels);
        /** Weights divided by their sum. */
        static Triple normalised (const Triple& weights);
        /** Squared weights divided by their sum; the weights as given when that sum is not positive. */
        static Triple sharpened (const Triple& weights);
        /** The weighted sum of the band colours, opaque. */
        static juce::Colour mix (const Triple& weights);
        /** A colour component from a fraction: 0 at or below 0 (or not a number), 255 at or
            above 1, else round (255 × value). */
        static juce::uint8 componentByte (double fraction);
    };

    //==============================================================================
    // Painting. paint draws the first state that applies: ANALYZING while the current
    // session's analysis runs (in both sources), the empty state while the shown waveform
    // holds nothing (or a live reset waits for the audio thread), else the header row, the
    // overview and the detail strip. The functions below are the parts it is made of.

    /** What paint shows: the current session (null when absent), the waveform of the
        source (null for the file source without a session) and what the states depend on. */
    struct Shown
    {
        const FileSession* session = nullptr;
        const ProgrammeWaveform* waveform = nullptr;
        bool fileSource = false;
        bool liveResetPending = false;
    };
    Shown shown() const;

    enum class PaintState { analyzing, empty, picture };
    static PaintState stateOf (const Shown&);

    /** The rows of the view at a size, in view coordinates: the content area inset by
        contentInset, the overview (its header row, lanes and time axis) at the top, and
        after a gap the detail strip (its header row, the amplitude scale column, the plot
        and its time axis). */
    struct PictureLayout
    {
        juce::Rectangle<float> content;
        float overviewHeight = 0.0f;
        juce::Rectangle<float> header, overviewLanes, overviewAxis;
        juce::Rectangle<float> detailHeader, scaleColumn, plot, detailAxis;
    };
    static constexpr float contentInset = 6.0f;
    static PictureLayout pictureLayout (int width, int height);

    /** Seconds measured (live) or analysed (file): the published frames over the rate. */
    static double durationOf (const ProgrammeWaveform&);

    // The texts, each built in one place.
    static juce::String analyzingText (const juce::String& fileName);
    /** The empty state's line for the current processor state. */
    juce::String emptyText() const;
    /** The header title: the file's name, or the measured seconds of the live session. */
    juce::String titleText (double durationSeconds) const;
    static juce::String fileDetailHeader (double spanSeconds, double cursorSeconds, bool current);
    static juce::String readingDetailHeader (double windowSeconds);
    static juce::String liveDetailHeader (double windowSeconds);

    /** The file source's status chip: its text and colour. `nowTicks` is the host clock
        (Time::getHighResolutionTicks) against which the last audio callback is aged. */
    struct StatusChip
    {
        juce::String text;
        juce::Colour colour;
    };
    StatusChip statusChip (juce::int64 nowTicks) const;
    /** While playing, no callback yet, or none for this long, counts as a stalled device. */
    static constexpr double stalledAfterMs = 250.0;

    /** The legend's LOW, MID and HIGH items, left to right, in a header row `headerHeight`
        high across a content area `contentWidth` wide. */
    static std::array<juce::Rectangle<float>, 3> legendItems (float contentWidth, float headerHeight);
    static constexpr float legendWidth = 190.0f;
    static constexpr float legendItemWidth = 58.0f;
    /** The status chip's width in its room, for a text `textWidth` px wide. */
    static float chipWidth (float room, float textWidth);
    static constexpr float chipRoom = 170.0f;

    /** Fills `columns` with one column per pixel for the first `pixelColumns` pixels of the
        overview: each the peaks of the overview columns it covers, coloured LEVEL or by the
        band energies of that range widened by 1 % of the columns on each side. Reads the
        overview with readOverview (as it stands after four failed attempts). Returns the
        number of columns filled. */
    int buildOverviewColumns (const ProgrammeWaveform&, int pixelColumns, bool byBands);

    /** The same for the detail plot of a file from a cursor-probe result: its own columns
        only, with no widening; the reference levels are the session waveform's. */
    int buildFileDetailColumns (const FileCursorProbe::Result&, int pixelColumns, bool byBands,
                                const SpectralMix::Triple& referenceBandDb);

    /** The same for the live detail plot: the newest `windowSeconds` of the detail ring,
        anchored to running column indices so that a pixel keeps its audio until it scrolls
        on; built between two equal, even sequence readings (as they stand after four
        failures). Returns 0 when the ring is not prepared or empty. */
    int buildLiveDetailColumns (const ProgrammeWaveform&, int pixelColumns, double windowSeconds, bool byBands);

    /** How many times a column build is tried against a changing waveform. */
    static constexpr int snapshotAttempts = 4;

    /** What the overview draws that moves with the programme and the cursor, for lanes
        `lanes`: the seconds across them, the measured end, the file cursor and the detail
        window's fill (its width at least 2 px). */
    struct OverviewMarks
    {
        double span = 0.0;
        double fraction = 0.0;
        float measuredEnd = 0.0f;
        bool hasCursor = false;
        float cursorX = 0.0f;
        bool hasWindow = false;
        float windowLeft = 0.0f, windowWidth = 0.0f;
    };
    OverviewMarks overviewMarks (juce::Rectangle<float> lanes, double duration, bool fileSource, double cursorSeconds) const;

    /** x of the file cursor on the detail plot `plot` showing `result`. */
    static float detailCursorX (juce::Rectangle<float> plot, const FileCursorProbe::Result& result, double cursorSeconds);

    //==============================================================================
    // Repainting on change (WaveViewChanges.cpp).

    /** What the waveform store shows a reader: everything its columns are built from. The
        store's columns change only with these. */
    struct WaveformState
    {
        const ProgrammeWaveform* waveform = nullptr;
        int sequence = 0;
        int overviewCount = 0, overviewColumnFrames = 0;
        std::int64_t totalFrames = 0;
        int detailCount = 0;
        std::int64_t detailColumnsTotal = 0;
        int detailColumnFrames = 0;
        double sampleRate = 0.0;
        std::array<double, 3> referenceBandDb {};

        bool operator== (const WaveformState&) const = default;
    };
    static WaveformState waveformState (const ProgrammeWaveform*);

    /** What paint draws from, for the state it is in: two records are equal exactly when
        paint would draw the same picture from them. */
    struct Drawn
    {
        int width = 0, height = 0;
        PaintState state = PaintState::empty;
        /** ANALYZING's line, or the empty state's message. */
        juce::String text;
        float progress = 0.0f;

        WaveformState waveform;
        bool fileSource = false, spectral = false;
        int spanSegment = 0, scaleSegment = 0;
        juce::String title, chipText;
        juce::Colour chipColour;
        /** The file: its cursor and the cursor probe's answer shown (kept, so that a new one
            is never taken for it), and whether the answer is for the latest request. */
        double cursorSeconds = 0.0;
        std::shared_ptr<const FileCursorProbe::Result> result;
        bool resultCurrent = false;

        bool operator== (const Drawn&) const = default;
    };

    /** What paint would draw from now. */
    Drawn takeDrawn() const;

    /** Adds to `areas` where a picture drawn from `now` differs from one drawn from
        `before`: the whole view when its state, size, source or a selector changed; else
        the header row for its texts, the overview and the detail strip for new programme,
        and for a moved file cursor the strips its marks left and reached, with the detail
        strip for a new probe answer. */
    void addChangedAreas (const Drawn& before, const Drawn& now, ChangedAreas& areas) const;

    /** The end of every refresh: asks for the areas that changed since the last request. */
    void repaintIfChanged();

    /** What the last request was for; invalid until the first. */
    Drawn lastRequest;
    bool lastRequestValid = false;
    ChangedAreas changedAreas;

    //==============================================================================
    /** "RETURN TO START": moves the file cursor to 0. The surface draws it as an icon, wraps
        its click for Batch QC and parents it in its toolbar; the view owns it. */
    ChipButton returnToStartButton;
    /** "MATCH": toggles loudness matching of file playback; parented in the surface's
        toolbar, which reads its `toggleState`. */
    ChipButton matchButton;
    /** Scratch list of drawn columns, reused by every paint; its storage only grows. */
    std::vector<Column> columns;
    /** Written by paint, read by the seek: the overview's lane area, the seconds across it,
        the detail plot, the time at its left edge and the seconds across it (0 until a
        detail strip of a file has been drawn). */
    juce::Rectangle<float> overviewArea;
    double overviewSpanSeconds = 0.0;
    juce::Rectangle<float> detailArea;
    double detailStartSeconds = 0.0;
    double detailSpanSeconds = 0.0;
    /** A seek runs from a press on a plot to the release. */
    bool seeking = false;
    /** The running seek started on the overview (else on the detail strip). */
    bool seekInOverview = true;
    QuillfenAudioProcessor& processor;
    /** "10s" / "30s" / "60s": the detail span; not saved. */
    SegmentedBar spanBar;
    /** "LIN" / "dB": the amplitude mapping; not saved. */
    SegmentedBar scaleBar;
    /** "LEVEL" / "SPECTRAL": writes the processor's saved `waveSpectralColour`. */
    SegmentedBar colourBar;

private:
    // The parts of paint.
    void paintAnalyzing (juce::Graphics&, const juce::Rectangle<float>& content, const FileAnalysis&) const;
    void paintEmpty (juce::Graphics&, const juce::Rectangle<float>& content) const;
    void paintHeader (juce::Graphics&, const PictureLayout&, const Shown&, double duration) const;
    void paintOverview (juce::Graphics&, const PictureLayout&, const Shown&, double duration);
    void paintFileDetail (juce::Graphics&, const PictureLayout&, const FileSession&, double duration);
    void paintLiveDetail (juce::Graphics&, const PictureLayout&, const ProgrammeWaveform&, double duration);
    /** Lane centre lines and the first `count` columns in the lanes of `area`. */
    void paintLanes (juce::Graphics&, juce::Rectangle<float> area, int count, bool withColumns) const;
    /** `columns` resized to `count` (its storage only grows). */
    void resizeColumns (int count);

    /** The overview planes as readOverview last copied them, planeCount × capacity values,
        allocated at the first picture and reused. */
    std::vector<float> overviewCopy;
    std::array<float*, ProgrammeWaveform::planeCount> overviewPlanes {};


    void buildTransport();
    /** Builds the three strip selectors as visible children of the view. */
    void buildSelectors();
    void returnToStart();
    void toggleMatch();

    /** The current session when it exists, its phase is ready and it has a result. */
    const FileSession* analysedSession() const;

    bool isFileSource() const noexcept;
    /** The time under x on the overview (or on the detail plot). */
    double seekSecondsAt (float x, bool inOverview) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveView)
};
