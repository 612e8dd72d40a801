#pragma once

#include "gui/kit/ChipButton.h"
#include "gui/kit/MiniSlider.h"
#include "gui/kit/SegmentedBar.h"
#include "gui/views/AnalysisView.h"
#include "gui/views/ThirdOctavePresentation.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

/** The SPECTRAL view (view index 0): a frequency display with one foreground (LINE, BARS or
    1/3 OCT, or none) over an optional scrolling spectrogram layer, fed by the live programme
    or by the current file at its cursor. It posts its own file cursor-probe requests.

    It lends eleven controls to the surface's strip row (the foreground chips, the SPECTROGRAM
    layer chip, colour, channel layout, 1/3 OCT scope, source, span, FLOOR and the LINE speed),
    in a full and a compact caption tier, and writes what they choose into the processor's
    settings, which the processor saves with its state. Span and FLOOR belong to the view.

    The editor drives two operations from outside the view contract: syncSpectrogramLayer
    on every tick, and resetLiveDisplay after a live session reset. Message thread only. */
class SpectralView : public AnalysisView,
                     public juce::TooltipClient
{
public:
    /** What is drawn in front of the spectrogram layer; at most one at a time. */
    enum class Foreground : int
    {
        none = 0,
        line = 1,
        bars = 2,
        thirdOctave = 3
    };

    /** The caption set of the strip controls. */
    enum class LabelTier : int
    {
        full = 0,
        compact = 1
    };

    /** What a band-solo drag moves. */
    enum class BandDrag : int
    {
        none = 0,
        lowEdge = 1,
        highEdge = 2,
        wholeBand = 3
    };

    /** The preferred widths in pixels of the ten strip controls whose width follows their
        captions, in strip order. */
    struct StripWidths
    {
        int line = 0, bars = 0, thirdOctave = 0, spectrogram = 0, colorMode = 0, channelLayout = 0,
            thirdOctaveScope = 0, source = 0, span = 0, floor = 0;

        int sum() const noexcept;
    };

    /** Where paint put one 1/3 OCT band, for the pointer's hit tests. */
    struct ThirdOctaveColumn
    {
        float leftX = 0.0f;
        float rightX = 0.0f;
        std::uint8_t status = 0;
        float barTop = 0.0f;
        bool over = false;
        bool under = false;
        double levelDb = std::numeric_limits<double>::quiet_NaN();
    };

    /** The LINE curve's drawing state, owned by paint. Dropping it makes the next paint
        rebuild the curve and restart its hold. */
    struct PlotCache
    {
        struct DisplayKey
        {
            int columns = 0;
            int bins = 0;
            double binHz = 0.0;
            bool showingFile = false;
            int session = -1;

            bool operator== (const DisplayKey&) const = default;
        };

        struct HoldKey
        {
            int bins = 0;
            double binHz = 0.0;
            bool showingFile = false;
            int session = -1;
            std::uint64_t analysisId = 0;

            bool operator== (const HoldKey&) const = default;
        };

        std::vector<float> lineColumns;
        std::vector<float> lineTarget;
        std::vector<float> lineDisplay;
        DisplayKey lineDisplayKey;
        std::vector<float> lineHold;
        std::vector<float> lineHoldCountdown;
        HoldKey lineHoldKey;
        std::uint64_t lineHoldRefreshCount = 0;

        /** Empties the drawn curve, the hold and its glide and resets both keys. */
        void drop();
    };

    static constexpr int barCount = 48;
    /** The level of an empty band and of a hold that holds nothing. */
    static constexpr float emptyBarDb = -72.0f;
    static constexpr int thirdOctaveBandCount = 31;
    /** One image column per spectrogram bar, one image row per ring row. */
    static constexpr int spectrogramImageWidth = 384;
    static constexpr int spectrogramImageHeight = 1536;
    static constexpr std::int64_t noFileRow = std::numeric_limits<std::int64_t>::min();

    /** The SPEED chip's strip width, whatever the tier. */
    static constexpr int speedChipWidth = 106;
    /** The strip items, including the SPEED chip. */
    static constexpr int stripItemCount = 11;

    static constexpr float floorMinimumDb = -120.0f;
    static constexpr float floorMaximumDb = -40.0f;
    static constexpr float floorDefaultDb = -96.0f;

    explicit SpectralView (QuillfenAudioProcessor& processor);
    ~SpectralView() override;

    //==============================================================================
    void paint (juce::Graphics&) override;

    juce::String getViewName() const override;
    juce::String getShortViewName() const override;
    bool ownsCursorProbe() const override;
    juce::String getViewTooltip() const override;
    void refresh (double positionSeconds) override;
    /** The eleven strip controls at their widths in the tier in force; the eighth is the
        1/3 OCT source bar while 1/3 OCT is shown, else the LINE/BARS source bar. */
    std::vector<ControlStripItem> getControlStripItems() override;
    void setControlStripCompact (bool compact) override;
    /** The ten caption widths of the tier, the SPEED chip and eleven item gaps. */
    int getControlStripWidthFor (bool compact) override;
    /** getControlStripWidthFor the tier in force. */
    int getWidestControlStripWidth() override;
    std::uint64_t getPresentationGeneration() const override;
    bool hasViewReset() const override;
    /** Asks the audio thread to restart the live spectrogram and clears the shown history;
        the LINE curve, the BARS holds and 1/3 OCT stay. */
    void onViewReset() override;
    juce::String getViewResetTooltip() const override;

    /** The tooltip for the point under the mouse; empty where the view explains nothing. */
    juce::String getTooltip() override;

    /** The 1/3 OCT readout for `position` in the view's coordinates, hit-tested against the
        columns of the last 1/3 OCT paint: the band's name, geometry, the contract line and its
        status; the state explanation alone between columns; empty outside the plot and under
        the other foregrounds. */
    juce::String thirdOctaveTooltipAt (juce::Point<int> position) const;

    //==============================================================================
    // Pointer (SpectralViewPointer.cpp).
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The 1/3 OCT band whose column of the last 1/3 OCT paint holds `x` (the last band also
        its right edge); −1 between columns. */
    int thirdOctaveBandAt (float x) const;

    /** Whether `position` lies in `area`, its left and top edges included, its right and
        bottom edges not. */
    static bool plotContains (juce::Rectangle<float> area, juce::Point<float> position);

    /** What a press at `position` would drag: an audition edge within 7 px (the low edge
        first), the band between them, or nothing while band solo is off or outside the plot. */
    BandDrag bandDragAt (juce::Point<float> position) const;

    //==============================================================================
    /** When the processor's `spectralSpectrogram` differs from what the view shows, takes
        it over, re-derives the strip enablement and invalidates the picture; otherwise does
        nothing. */
    void syncSpectrogramLayer();

    /** Empties the live picture after a live session reset: bars, holds, spectrogram and
        LINE caches. Does nothing while the view shows a file. */
    void resetLiveDisplay();

    /** Puts the captions, tooltips and enablement of `tier` in force; nothing when that tier
        is already in force. */
    void applyLabelTier (LabelTier tier);

    /** Shows `foreground` (none hides all three) and re-derives what depends on it. Writes
        no setting. */
    void applyForeground (Foreground foreground);

    /** Hands the chosen analysis source and channel layout to the live spectrum; restarts
        it, clearing the spectrogram and the holds, only when the source or its channel
        count changes. */
    void applySource();

    /** Re-derives which strip controls are shown and enabled, and their tooltips. */
    void refreshStripEnablement();

    /** The SPEED chip's caption from the live spectrum's `lineResponse`, its visibility
        (LINE only) and its focus ring. */
    void refreshLineSpeed();

    /** Opens the LINE speed menu at the SPEED chip; the choice arrives asynchronously. */
    void openLineSpeedMenu();

    /** The LINE speed menu: the header "Line Response" and Fast (1), Balanced (2) and Smooth
        (3), the one in force ticked. */
    juce::PopupMenu lineSpeedMenu() const;

    /** What the menu calls with its result. It holds the view weakly: once the view is gone
        it does nothing. */
    std::function<void (int)> lineSpeedMenuCallback();

    /** `tooltip` when not compact, else `fullName`, ". " and `tooltip`. */
    static juce::String withFullName (const juce::String& fullName, const juce::String& tooltip, bool compact);

    /** The widths of `tier`, measured with the strip fonts once for both tiers. Thread-safe. */
    static const StripWidths& stripWidths (LabelTier tier);

    /** The spectrogram colour for a level `t` of the range above FLOOR, 0 < t ≤ 1: dark
        accent, accent, white, then the near-clip pink, fading in over the lowest eighth. */
    static juce::Colour colourForT (float t);

    /** The 48 BARS levels of a spectrum: `db` holds `bins` dB values `binHz` apart. Band i
        spans 20 × 1000^(i/48) to 20 × 1000^((i+1)/48) Hz; the seven lowest bands, narrower
        than a bin or two, take the highest of eight points interpolated across them, the
        others the highest bin they touch. Each level is clamped to −72..0 dB. A null `db`,
        fewer than two bins or a bin width that is not positive gives all −72 dB. */
    static void computeBars (const float* db, int bins, double binHz, std::array<float, barCount>& out) noexcept;

    /** Rebuilds thirdOctaveModel from the processor: the live publisher's snapshot, or the
        current file session's analysis at its cursor, in the chosen scope and source. */
    void updateThirdOctaveModel();

    //==============================================================================
    // Painting (SpectralViewPaint.cpp, SpectralViewLine.cpp).

    /** Where the spectrogram's rows go in a plot: how many rows the span needs, how many of
        them are drawn, from which ring rows, and the height they fill. */
    struct SpectrogramLayout
    {
        double rowSeconds = 0.0;
        int spanSeconds = 30;
        int rowsInSpan = 1;
        float rowHeight = 0.0f;
        /** Rows drawn, the ring row of the oldest of them, and how many lie before the
            ring's end (the rest wrap round to ring row 0). */
        int visible = 0;
        int start = 0;
        int first = 0;
        float filledHeight = 0.0f;
        /** The age of the oldest row drawn, in whole seconds. */
        int ageSeconds = 0;
    };

    /** The layout of the spectrogram's history in `plot` for what has been rendered, the
        span chosen and the row period of the rows shown. */
    SpectrogramLayout spectrogramLayout (juce::Rectangle<float> plot) const;

    /** The spectrogram layer in `plot`: the history newest at the top with its time badges,
        and while it does not fill the plot the guide lines and the history badge; the
        empty-state line while nothing has been rendered. */
    void drawSpectrogram (juce::Graphics&, juce::Rectangle<float> plot);

    /** Level rules and labels over `area` for the level range in force. */
    void drawLevelScale (juce::Graphics&, juce::Rectangle<float> area) const;

    /** One row of the 48 bars in `area` with their hold marks. */
    void drawBarRow (juce::Graphics&, juce::Rectangle<float> area, const std::array<float, barCount>& levels,
                     const std::array<float, barCount>& holds) const;

    /** The LINE foreground in `plot`: columns, smoothing, ballistics, peak hold, then the
        fill, the hold curve and the curve. Draws nothing without a spectrum. */
    void drawLineForeground (juce::Graphics&, juce::Rectangle<float> plot);

    /** The level range of the scale and the foregrounds: −72..0 dB under BARS, else FLOOR
        to +6 dB. */
    juce::Range<float> levelRange() const;

    /** BARS in two rows, Left above Right: BARS, DUAL, the stereo source and current
        per-channel bars. */
    bool dualBarsShown() const;

    /** 0.75 for the 1/3 OCT columns over the spectrogram, 1 for everything else. */
    float foregroundOpacity() const;

    // The LINE steps of one paint, in order, on `columns` pixel columns.
    /** lineColumns from lineDb: bins interpolated where columns share one, the peak where a
        column covers several; bin 0 never. */
    void computeLineColumns (int columns);
    /** lineTarget: lineColumns under nine weighted taps, the ends repeated. */
    void smoothLineColumns();
    /** lineDisplay toward lineTarget at the response's rise and fall; a snap when the plot,
        the spectrum's shape or the source changed. */
    void stepLineDisplay (int columns);
    /** lineHold: follows peaks up at once and glides down over 45 refreshes, one step per
        new refreshCount; restarts when the spectrum, the source or the analysis changed. */
    void stepLineHold (int columns);
    /** Whether another paint with the same spectrum would draw the LINE curve and its hold
        where the last one did: every column of the curve at its fixed point toward the
        target, and the hold resting on the curve. */
    bool lineAtRest() const;

    /** The spectrogram's age badge: an en dash, the seconds and "s" ("–30s"). */
    static juce::String ageBadgeText (int seconds);

    /** The line under the spectrogram while nothing has been rendered. */
    juce::String emptyStateText() const;

    /** The 1/3 OCT foreground in `plot`: records each band's column, then draws the columns
        by status, the band labels under the plot and, without values, the state word and
        its explanation. */
    void drawThirdOctave (juce::Graphics&, juce::Rectangle<float> plot);

    /** The mark above a column at `x`, `width` wide, under `top`: a filled pink triangle
        for an infinite level, else the pale open chevron of a level above the scale. */
    static void drawOverflowMark (juce::Graphics&, float x, float width, float top, bool infinite);

    /** x of frequency `hz` in `plot` on the 20 Hz to 20 kHz logarithmic axis, clamped to the
        plot's sides. */
    static float frequencyX (double hz, juce::Rectangle<float> plot);

    /** The band-solo overlay in `plot`: the veil outside the audition band, the band filter's
        response along the bottom, and the two edges with their grips and labels, the one
        under the pointer highlighted. */
    void drawBandOverlay (juce::Graphics&, juce::Rectangle<float> plot);

    /** The readout beside the pointer: the 1/3 OCT band under it with its value or status,
        else a crosshair with the frequency and level there and, under LINE, the curve. */
    void drawPointerReadout (juce::Graphics&, juce::Rectangle<float> plot) const;

    /** The readout box with `lines` (up to three), `height` high, beside the pointer inside
        `area`, flipped to the pointer's other side on each axis where it would leave it. */
    void drawReadoutBox (juce::Graphics&, const juce::StringArray& lines, float height, juce::Rectangle<float> area) const;

    /** The resolution, FFT size and source at the top right; the 1/3 OCT contract line under
        1/3 OCT. */
    juce::String readoutText() const;

    /** The file spectrogram's row period (hop / sample rate) as read with its rows; 0 while
        none has been read. */
    double fileRowSeconds = 0.0;
    /** Grows whenever pixels of spectrogramImage change: the key of the drawn layer. */
    std::uint64_t spectrogramRevision = 0;

    //==============================================================================
    /** Called after a band-solo edge drag moved the audition band; empty calls nothing. */
    std::function<void()> onBandSoloChanged;
    /** The last refresh saw the file as the analysis source. */
    bool showingFile = false;
    /** The spectrogram's history badge and where paint put it. */
    juce::String historyBadgeText;
    juce::Rectangle<float> historyBadgeArea;
    QuillfenAudioProcessor& processor;

    ChipButton lineChip, barsChip, spectrogramChip, thirdOctaveChip, speedChip;
    SegmentedBar sourceBar, spanBar, colorModeBar, channelLayoutBar, thirdOctaveScopeBar, thirdOctaveSourceBar;
    MiniSlider floorSlider;

    bool showLine = true;
    bool showBars = false;
    /** The spectrogram layer is shown. */
    bool spectrogramShown = true;
    bool showThirdOctave = false;

    LabelTier labelTier = LabelTier::full;
    /** False until the first applyLabelTier. */
    bool labelTierApplied = false;

    /** What the 1/3 OCT display shows, refreshed by updateThirdOctaveModel. */
    ThirdOctavePresentation::Model thirdOctaveModel;
    // What the last 1/3 OCT paint used.
    bool thirdOctaveDrawnHasValues = false;
    float thirdOctaveFloorDb = floorDefaultDb;
    float thirdOctaveTopDb = 6.0f;
    float thirdOctaveOpacity = 1.0f;
    juce::Rectangle<float> thirdOctavePlotArea;
    std::array<ThirdOctaveColumn, thirdOctaveBandCount> thirdOctaveColumns {};

    // BARS levels and peak holds in dB, combined and per channel.
    std::array<float, barCount> bars {}, barHolds {}, barsLeft {}, barHoldsLeft {}, barsRight {}, barHoldsRight {};
    /** Per-channel spectra in dB behind the DUAL bars. */
    std::vector<float> leftLineDb, rightLineDb;
    /** barsLeft and barsRight hold current values. */
    bool dualBarsValid = false;
    /** The pending live reset has already been applied to the display. */
    bool liveResetSeen = false;

    /** The coloured spectrogram history, a ring of rows. */
    juce::Image spectrogramImage;
    /** The ARGB colour of each stored spectrogram byte under the current FLOOR. */
    std::array<juce::uint32, 256> spectrogramPalette {};
    std::vector<std::uint8_t> rowScratch;
    /** Spectrogram rows already coloured into the image. */
    std::int64_t rowsRendered = 0;
    int spectrogramResetsSeen = 0;

    /** The spectrum in dB per bin, lineBins of them valid, binHz apart. */
    std::vector<float> lineDb;
    /** Live line powers of channels 0 and 1 as copied from the live spectrum, before they
        become dB: a failed copy leaves them unspecified and lineDb as it was. */
    std::array<std::vector<float>, 2> linePower;
    /** What lineDb (and, from a file, the bars) were last made from. A refresh that finds the
        same powers, or the same probe answer, leaves them as they are instead of converting
        every bin again: a resting or paused window would otherwise take thousands of
        logarithms per tick for the same picture. Either kind is forgotten as soon as anything
        else writes lineDb or the bars. */
    struct KeptLine
    {
        bool live = false;                        // lineDb holds keptPower converted
        std::array<std::vector<float>, 2> keptPower;
        int bins = 0;
        bool fast = false, stereo = false;

        std::shared_ptr<const FileCursorProbe::Result> answer; // non-null: lineDb and the bars hold it
        const void* analysed = nullptr;
        int source = 0;
        bool bars = false;

        void forget() noexcept { live = false; answer.reset(); }
    };
    KeptLine keptLine;
    PlotCache plotCache;
    /** Grows with every refresh; the LINE hold steps once per new value. */
    std::uint64_t refreshCount = 0;
    int lineBins = 0;
    double binHz = 0.0;
    bool fileMono = false;
    int fileFftSize = 0;
    /** The file spectrogram row count shown; noFileRow for none. */
    std::int64_t lastFileRow = noFileRow;
    /** The session index and analysis id whose spectrogram the image holds in file mode. */
    int fileSpectrogramSession = -1;
    std::uint64_t fileSpectrogramAnalysisId = 0;

    /** Grows whenever what the view draws is invalidated. */
    std::uint64_t presentationGeneration = 0;

    //==============================================================================
    // Repainting on change (SpectralViewChanges.cpp).

    /** What paint draws from, besides the LINE spectrum and the spectrogram's pixels (for
        which the kept spectrum and the image's revision stand): for the parts shown only.
        Two records are equal exactly when paint would draw the same picture from them,
        the LINE curve's motion aside. */
    struct Drawn
    {
        int width = 0, height = 0;
        /** The FILE card stands in for everything below. */
        bool fileCard = false;
        bool spectrogramShown = false, showLine = false, showBars = false, showThirdOctave = false;

        // The spectrogram layer.
        std::int64_t rowsRendered = 0;
        std::uint64_t spectrogramRevision = 0;
        int spanSegment = 0;
        double rowSeconds = 0.0;
        juce::String emptyStateText;

        // The level scale and the foregrounds.
        float floorDb = 0.0f;
        bool dualBars = false;
        int colorMode = 0;
        int lineBins = 0;
        double binHz = 0.0;
        int lineResponse = 0;
        int session = -1;
        std::uint64_t analysisId = 0;
        std::array<float, barCount> bars {}, barHolds {}, barsLeft {}, barHoldsLeft {}, barsRight {}, barHoldsRight {};
        /** The 1/3 OCT bands: their status and, for a value, its level. */
        std::array<std::uint8_t, thirdOctaveBandCount> bandStatus {};
        std::array<double, thirdOctaveBandCount> bandLevelDb {};
        bool thirdOctaveHasValues = false;
        juce::String stateWord, stateExplanation;

        // What is drawn over the foreground.
        bool bandSolo = false;
        float bandLowHz = 0.0f, bandHighHz = 0.0f;
        double auditionRate = 0.0;
        juce::String readout;
        bool offlineRender = false;

        bool operator== (const Drawn&) const = default;
    };

    /** What paint would draw from now. */
    Drawn takeDrawn() const;

    /** The end of every refresh: asks for a repaint of the view when what it draws differs
        from what the last request was for, or while the LINE curve or its hold still moves
        (each paint steps it); asks for nothing otherwise. */
    void repaintIfChanged();

    /** What the last request was for, and the LINE spectrum then (the bins drawn). */
    Drawn lastRequest;
    std::vector<float> drawnLineDb;
    /** False until the first request. */
    bool lastRequestValid = false;
    /** Set by paint: the LINE curve and its hold were at rest (or not drawn). */
    bool lineSettled = false;

    /** The frequency plot, where paint put it. */
    juce::Rectangle<float> plotArea;
    juce::Point<float> hoverPosition;
    bool hoverInPlot = false;
    BandDrag dragMode = BandDrag::none;
    float dragStartLowHz = 0.0f;
    float dragStartHighHz = 0.0f;
    float dragStartPosition = 0.0f;

private:
    /** Builds the strip controls with their captions, tooltips, titles and callbacks. */
    void buildStripControls();
    /** Selects each setting bar from the processor's settings. */
    void selectBarsFromSettings();

    void lineChipClicked();
    void barsChipClicked();
    void thirdOctaveChipClicked();
    void spectrogramChipClicked();
    /** Takes a LINE speed menu result (1 to 3; anything else changes nothing). */
    void lineSpeedChosen (int result);

    /** Empties the spectrogram image and its bookkeeping. */
    void clearSpectrogram();
    /** clearSpectrogram, then invalidates the picture and repaints. */
    void restartSpectrogramDisplay();
    /** Empties bars, holds and the spectrogram and invalidates the picture. */
    void emptyLiveDisplay();

    // Intake (SpectralViewIntake.cpp).
    void refreshLive();
    void refreshFile();
    bool liveResetPending() const noexcept;
    void refreshLiveSpectrogram();
    void refreshLiveLine (bool resetPending);
    void refreshLiveBars (bool resetPending);
    /** Copies `bins` bins of the slow or fast line of channel 0, and of channel 1 when
        `bothChannels`, into linePower; false when no coherent copy was taken. */
    bool readLinePower (bool fast, bool bothChannels, int bins);
    void refreshFileSpectrogram (const FileSession& session, int sessionIndex);
    void refreshFileLine (const FileSession& session);
    /** Lowers each peak hold by its fall per refresh, never below its bar; the per-channel
        pairs only while dualBarsValid. */
    void stepHolds();
    /** Copies the `count` live ring rows ending before row `written` into rowScratch (a row
        the live spectrum refuses as zero bytes) and colours them into their image rows. */
    void colourLiveRows (std::uint64_t written, int count);
    /** Colours the `count` rows of rowScratch into the image ring, the first into ring row
        `firstRow` mod 1536, under one bitmap lock. */
    void colourScratchRows (std::int64_t firstRow, int count);
    void clearHolds();
    /** Recomputes spectrogramPalette from the FLOOR value and colours the history again:
        in file mode the next refresh redraws it, in live mode the newest rows are recoloured
        at once, whether or not the layer is shown. */
    void rebuildSpectrogramPalette();

    static StripWidths computeStripWidths (LabelTier tier);

    // Painting.
    /** The FILE card that stands in for the view while a file has no moment spectrum. */
    void drawFileCard (juce::Graphics&) const;
    void drawHistoryBadge (juce::Graphics&) const;
    void drawBarsForeground (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawReadoutLine (juce::Graphics&, juce::Rectangle<float> content) const;
    void drawOfflineBadge (juce::Graphics&) const;
    /** Draws the history's image rows into `g` over `plot`: two chunks at most, split where
        the ring wraps. */
    void drawSpectrogramRows (juce::Graphics&, juce::Rectangle<float> plot, const SpectrogramLayout&) const;
    /** y of level `db` in `area` on the level range in force. */
    float levelY (float db, juce::Rectangle<float> area) const;

    /** The drawn spectrogram layer, kept between paints: at the plot's size, rebuilt only
        when the image, the layout or the plot's size changes, since scaling the ring is the
        dearest step of a paint. */
    struct SpectrogramLayerKey
    {
        int width = 0, height = 0;
        std::uint64_t revision = 0;
        int rowsInSpan = 0, visible = 0, start = 0;

        bool operator== (const SpectrogramLayerKey&) const = default;
    };
    juce::Image spectrogramLayer;
    /** The layer's pixels over `spectrogramInteriorArea` (layer coordinates), already laid
        over the view's plain fill, which is all that lies beneath them when the layer is
        drawn: opaque, so drawing them is a copy rather than a blend. The layer itself then
        holds only the pixels around them, over the frame's outline and corners. */
    juce::Image spectrogramInterior;
    juce::Rectangle<int> spectrogramInteriorArea;
    SpectrogramLayerKey spectrogramLayerKey;
    bool spectrogramLayerValid = false;
    /** Scales the history into spectrogramLayer and spectrogramInterior: bilinear between
        row and column centres, the newest row at the top, the last partly covered row faded
        by its coverage. */
    void renderSpectrogramLayer (const SpectrogramLayout&);
    /** Whether `g` draws `plot` unscaled at whole pixels; otherwise the ring is scaled as
        it is drawn. */
    static bool drawsWholeUnscaledPixels (const juce::Graphics&, juce::Rectangle<float> plot);
    /** Whether `g` draws the history from the kept layer: whole unscaled pixels, a plot at
        least a pixel in size. */
    static bool keptLayerDraws (const juce::Graphics&, juce::Rectangle<float> plot);
    /** The kept layer's opaque interior in the view: the part of the plot the frame
        covers with its fill alone. */
    juce::Rectangle<int> keptLayerInterior (juce::Rectangle<float> plot) const;
    // Per layer column: the left image column and the weight (0..256) of the one after it.
    std::vector<int> layerColumnFirst;
    std::vector<std::uint16_t> layerColumnWeight;
    /** The same per column as eight lanes: the left column's weight (256 − w) four times,
        then w four times, one per channel. */
    struct alignas (16) WeightLanes { std::uint16_t lanes[8]; };
    std::vector<WeightLanes> layerColumnWeightLanes;
    /** One image row blended between two, per channel, scaled by 256. */
    std::vector<std::uint16_t> layerRowScratch;
    /** One layer row, made whole before it is split between the interior and the layer. */
    std::vector<std::uint8_t> layerRowPixels;

    // LINE (SpectralViewLine.cpp).
    /** One point every three columns of `values`, and one at the plot's right edge. */
    void collectLinePoints (const std::vector<float>& values, juce::Rectangle<float> plot);
    std::vector<juce::Point<float>> linePoints;
    juce::Path lineCurvePath, lineFillPath, lineHoldPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralView)
};
