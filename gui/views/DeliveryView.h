#pragma once

#include "engine/DeliveryVerdict.h"
#include "gui/kit/SegmentedBar.h"
#include "gui/views/AnalysisView.h"
#include "gui/views/ChangedAreas.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cstdint>

/** The DELIVERY view (view index 4): the delivery checks of the judged scope (the live
    current pass, the live session or the whole file), each with the measurement and the
    threshold behind its status, and the event log.

    Its scope bar (CURRENT PASS / SESSION) is its only strip item; it shows only while the
    editor allows it (`scopeBarAllowed`, false while Batch QC occupies the delivery page)
    and the view judges the live programme. Message thread only. */
class DeliveryView : public AnalysisView,
                     public juce::TooltipClient
{
public:
    explicit DeliveryView (QuillfenAudioProcessor& processor);
    ~DeliveryView() override;

    void paint (juce::Graphics&) override;

    juce::String getViewName() const override;
    juce::String getShortViewName() const override;
    juce::String getViewTooltip() const override;
    /** Takes in the judged records and repaints what changed (repaintIfChanged); the
        position is not used. */
    void refresh (double positionSeconds) override;
    /** The scope bar at scopeBarWidth, in every mode. */
    std::vector<ControlStripItem> getControlStripItems() override;

    /** tooltipForPoint() of the mouse position, rounded to whole pixels. */
    juce::String getTooltip() override;

    /** The tooltip of a row or its chip at `point`, from the areas the last paint recorded:
        rows 0 to 4 in order, each chip before its row, the first hit deciding. Empty over
        the heading, the context box, the log and the gaps. */
    juce::String tooltipForPoint (juce::Point<int> point) const;

    /** Shows the scope bar exactly while `scopeBarAllowed` is set and the view is not in
        file mode; touches it only when that differs from its visibility, so that a paint
        calling it never asks for another paint. */
    void updateScopeBarVisibility();

    /** The scope bar's segments. */
    enum Scope : int { currentPass = 0, session = 1 };
    static constexpr int scopeBarWidth = 150;

    //==============================================================================
    // The verdict rows: the judging and the texts, built afresh on every paint from the
    // judged scope's records. The statuses are the shared delivery verdict's, so that the
    // view, the status row and Batch QC never disagree about a master.

    /** One check row. */
    struct Row
    {
        juce::String label;    ///< the check's name
        juce::String value;    ///< the measurement, shown at the right of the row
        juce::String detail;   ///< where and against what the measurement was judged
        int status = 0;        ///< a DeliveryScore code; any other code reads NOT MEASURED
        bool scored = true;    ///< false for a row reported for context only

        bool operator== (const Row&) const = default;
    };

    /** The five rows, always built in this order. */
    enum RowIndex : int { truePeakRow = 0, nearFullScaleRow, interSampleOversRow, monoFoldRow, dcOffsetRow };
    static constexpr int rowCount = 5;

    /** The overall verdict of a scope that cannot be measured at all. */
    static constexpr int notMeasured = -3;

    /** Fills rows[0..4] from the judged scope's snapshot and mono fold-down record.
        `scopeAvailable` false (no trusted file result, or a current pass without a host
        transport position) makes every row N/A. The caller passes rows with empty texts,
        status 0 and `scored` set. Reads the scope bar's selection for the DC scope phrase,
        `filePhase` for the texts of a file without a trusted result, and the live
        analyzer's sustained-DC persistence in every mode. */
    void buildRows (const KestovarAnalyzer::DeliverySnapshot& judged, bool scopeAvailable, Row* rows,
                    const MonoFoldConsequence& monoFold, bool fileMode) const;

    /** The verdict that heads the view: notMeasured for an unavailable scope; INCOMPLETE
        when the true-peak evidence is incomplete or the mono-fold evidence untrustworthy;
        otherwise the highest status of the rows, which N/A never lowers. The same function
        judges the status row's DELIVERY chip. */
    static int overallVerdict (const KestovarAnalyzer::DeliverySnapshot& judged, bool scopeAvailable,
                               const MonoFoldConsequence& monoFold, bool fileMode);

    /** The heading's word for an overall verdict: "NO TRANSPORT POSITION" for an
        unavailable live CURRENT PASS, else statusWord(). */
    juce::String verdictWord (int verdict, bool fileMode) const;

    /** "ATTENTION", "REVIEW", "PASS", "N/A", "INCOMPLETE"; "NOT MEASURED" for any other code. */
    static juce::String statusWord (int status);
    /** The colour of a status word. */
    static juce::Colour statusColour (int status);
    /** A row's chip word: "CONTEXT" for a row that is not scored, else statusWord(). */
    static juce::String chipWord (const Row&);
    /** A row's chip colour. */
    static juce::Colour chipColour (const Row&);

    /** "REVIEW ≥ 1.0 dB · ATTENTION ≥ 5.0 dB". */
    static juce::String monoFoldThresholdText();
    /** "REVIEW ≥ -60.0 dBFS · ATTENTION ≥ -40.0 dBFS". */
    static juce::String dcThresholdText();
    /** A fold-down loss: "–" for NaN, "∞ dB" for either infinity, else one decimal and " dB". */
    static juce::String excessLossText (double lossDb);
    /** A DC reading's level in dBFS without its sign or unit, one decimal ("-52.3"); "-∞" when
        |dc| is below 1e-7 or not finite. */
    static juce::String dcSignedDbfs (float dc);

    /** A time text: on the file's clock in file mode; live, the host timeline's when the
        host gave one, else the session clock's followed by "*". */
    static juce::String timeText (double seconds, double hostSeconds, bool hostTimeValid, bool fileMode);
    /** Seconds as milliseconds, up to six significant digits without trailing zeros ("22.6757"). */
    static juce::String millisecondsText (double seconds);

    //==============================================================================
    // The scopes and the event log, taken in by refresh().

    /** One entry of the event log: a logged delivery event or a mono fold-down region. */
    struct VisibleEvent
    {
        enum Kind : int { clipRun = 0, truePeakOver = 1, sustainedDcOnset = 2, monoFoldRegion = 3 };
        static constexpr int kindCount = 4;

        int kind = clipRun;
        int severity = 0;               ///< 2 ATTENTION, 1 REVIEW, 0 neither (never listed)
        double startSeconds = 0.0;      ///< events: session clock (a file's own time); regions: start sample / rate
        double hostSeconds = 0.0;       ///< events: host timeline; regions: startSeconds
        bool hostTimeValid = false;     ///< always false for regions
        double durationSeconds = 0.0;   ///< 0 for DC onsets; NaN for a region of a record without a rate
        float level = 0.0f;             ///< clip 1.0; over: peak dBTP; DC: |DC| linear; region: excess loss dB
        bool inSettleWindow = false;
        bool closed = false;
        bool correlationValid = false;
        float correlation = 0.0f;       ///< regions: normalised correlation of the worst window
        std::int64_t keyStart = 0;      ///< events: start in whole microseconds; regions: start sample
        std::int64_t keyEnd = 0;        ///< events: the same; regions: end sample
        std::int64_t serial = 0;        ///< build order, from 0 on every rebuild
    };

    /** The most events the analyzer copies out at once. */
    static constexpr int eventCapacity = kestovar::DeliveryEventLog::copyLimit;
    /** 256 events, the 64 retained mono-fold regions and the open one. */
    static constexpr int workingCapacity = eventCapacity + MonoFoldConsequence::maxRegions + 1;
    static constexpr int listedCapacity = 12;

    /** Rebuilds the log from the given records: events become entries in the order given,
        then, when the mono-fold evidence is trustworthy (or the analysis is disabled), the
        regions by start, end and serial and the open region; up to 12 ATTENTION and then
        REVIEW entries are chosen in rounds over the kinds and listed by start time; the
        rest is counted. Allocates nothing. */
    void rebuildVisibleEvents (const KestovarAnalyzer::DeliveryEvent* events, int count,
                               const KestovarAnalyzer::DeliveryEventSnapshot& eventSnapshot,
                               const MonoFoldConsequence& monoFold, bool fileMode);

    /** The scope that paint judges, chosen from the members refresh() filled. */
    struct JudgedScope
    {
        const KestovarAnalyzer::DeliverySnapshot& snapshot;
        const MonoFoldConsequence& monoFold;
        bool available;
        juce::String caption;   ///< "WHOLE FILE", "CURRENT PASS", "CURRENT PASS UNAVAILABLE" or "SESSION"
    };
    JudgedScope judgedScope() const;

    /** The heading's text: the scope caption and the verdict word. */
    juce::String headingText (const JudgedScope&, int verdict) const;

    /** "EVENT LOG · PROGRAM|SESSION · NEWEST FIRST", with the session-wide remark under
        CURRENT PASS. */
    juce::String logTitle() const;
    /** The time column of a listed entry. */
    juce::String logTimeText (const VisibleEvent&) const;
    /** The text of a listed entry: its kind's name and its facts. */
    juce::String logLineText (const VisibleEvent&) const;
    /** The line shown in place of the entries when nothing is listed. */
    juce::String emptyLogText() const;

    /** The notes under the log, in order: entries not shown, earlier event details, omitted
        regions, then the remark that detail limits do not change verdicts. */
    struct LogNotes
    {
        std::array<juce::String, 4> lines;
        int count = 0;

        bool operator== (const LogNotes&) const = default;
    };
    LogNotes logNotes() const;

    /** The context box of the live scope that is not judged. */
    struct ContextBox
    {
        struct Line
        {
            juce::String label, value;
            juce::Colour colour;

            bool operator== (const Line&) const = default;
        };
        juce::String title;                 ///< "SESSION CONTEXT" or "CURRENT PASS CONTEXT"
        bool unavailable = false;           ///< the current pass without a host position: one line
        std::array<Line, 4> lines;

        bool operator== (const ContextBox&) const = default;
    };
    ContextBox contextBox() const;
    static juce::String unavailableContextText() { return "Host exposes no transport position"; }

    QuillfenAudioProcessor& processor;
    /** "CURRENT PASS" (selected at construction) and "SESSION". */
    SegmentedBar scopeBar;
    /** Written by the editor: false while the Batch QC workspace occupies the delivery page. */
    bool scopeBarAllowed = true;
    /** The processor's analysis source was the file at the last refresh. */
    bool fileMode = false;
    /** The AnalysisPhase of the current file session's status word at the last refresh;
        idle when the session is absent. */
    int filePhase = (int) FileAnalysis::AnalysisPhase::idle;
    /** The current file session held a trusted result at the last refresh. */
    bool fileReady = false;

    /** Live: the session window; file mode: the file's whole-file snapshot. */
    KestovarAnalyzer::DeliverySnapshot sessionSnapshot;
    /** Live: the pass window; file mode: empty. */
    KestovarAnalyzer::DeliverySnapshot passSnapshot;
    /** The live analyzer's host position was available. */
    bool passAvailable = false;
    MonoFoldConsequence sessionMonoFold, passMonoFold, fileMonoFold;
    std::array<KestovarAnalyzer::DeliveryEvent, eventCapacity> eventBuffer {};

    std::array<VisibleEvent, workingCapacity> workingEvents {};
    int workingCount = 0;
    /** The listed entries, oldest first; the log shows them from the end back. */
    std::array<VisibleEvent, listedCapacity> shownEvents {};
    int shownCount = 0;
    int notShownAttention = 0, notShownReview = 0, notShownTotal = 0;
    std::int64_t earlierEventDetails = 0;
    bool eventLogValid = false;
    std::int64_t omittedMonoFoldRegions = 0;

    //==============================================================================
    // Painting.

    /** Where paint puts the heading, the rows (with the context box under them) and the log. */
    struct Layout
    {
        juce::Rectangle<float> heading, rows, log;
    };
    /** The layout of a view `width` × `height` pixels in size: rows beside the log from a
        content width of 780 px, above it below that. */
    static Layout layoutFor (int width, int height);

    /** The check rows and the context box (empty in file mode or without room) in the
        rows' area, each row cut to the height left. */
    struct RowsLayout
    {
        std::array<juce::Rectangle<float>, rowCount> rows;
        juce::Rectangle<float> contextBox;
    };
    static RowsLayout rowsLayout (juce::Rectangle<float> area, bool fileMode);

    //==============================================================================
    // Repainting on change (DeliveryViewChanges.cpp).

    /** One line of the event log as drawn. */
    struct LogLine
    {
        juce::String time, text;
        bool inSettleWindow = false;

        bool operator== (const LogLine&) const = default;
    };

    /** Everything paint draws, as texts, colours and states: two records are equal exactly
        when paint would draw the same picture from them. */
    struct Drawn
    {
        int width = 0, height = 0;
        bool fileMode = false;
        juce::String heading, measured;
        int verdict = 0;
        std::array<Row, rowCount> rows {};
        ContextBox context;
        juce::String logTitle, emptyLog;
        std::array<LogLine, listedCapacity> log {};
        int logLines = 0;
        LogNotes notes;

        bool operator== (const Drawn&) const = default;
    };

    /** What paint would draw now. */
    Drawn takeDrawn() const;

    /** Everything the texts of a Drawn record are built from: the records refresh took in,
        the choices and the view's size. Copied and compared without allocating, so that a
        tick that finds them unchanged builds no text at all. */
    struct Inputs
    {
        int width = 0, height = 0;
        bool fileMode = false, fileReady = false, passAvailable = false, eventLogValid = false;
        int filePhase = 0, scopeSegment = 0;
        std::int64_t dcWarmupSamples = 0;
        double dcPersistenceSeconds = 0.0;
        KestovarAnalyzer::DeliverySnapshot sessionSnapshot, passSnapshot;
        MonoFoldConsequence sessionMonoFold, passMonoFold, fileMonoFold;
        std::array<VisibleEvent, listedCapacity> shownEvents {};
        int shownCount = 0, notShownAttention = 0, notShownReview = 0, notShownTotal = 0;
        std::int64_t earlierEventDetails = 0, omittedMonoFoldRegions = 0;
    };
    /** Copies the inputs into `out`. */
    void takeInputs (Inputs& out) const;
    /** Whether two inputs hold the same values, field by field with plain == (a NaN differs). */
    static bool sameInputs (const Inputs&, const Inputs&);

    /** The areas where pictures drawn from `before` and `now` differ: the heading, a row,
        the context box, the event log; the whole view for another size or mode. */
    void addChangedAreas (const Drawn& before, const Drawn& now, ChangedAreas& areas) const;

    /** The end of every refresh: asks for the areas that changed since the last request. */
    void repaintIfChanged();

    /** What the last request was for, and its inputs; invalid until the first. */
    Drawn lastRequest;
    Inputs lastInputs, inputs;
    bool lastRequestValid = false;
    ChangedAreas changedAreas;

    /** Draws one check row and records its area, its chip's area, its status and its
        scoring for the tooltips. */
    void drawRow (juce::Graphics&, juce::Rectangle<float> area, const Row&, int index);

    /** The chip's tooltip for a status, or CONTEXT's for a row that is not scored; empty
        for a status without one. */
    static juce::String chipTooltip (int status, bool scored);
    /** The tooltip of a row's label area. */
    static juce::String rowTooltip (int index);

    /** Recorded by the last paint, for the tooltips. */
    std::array<juce::Rectangle<float>, rowCount> rowAreas {}, chipAreas {};
    std::array<int, rowCount> rowStatuses {};
    std::array<bool, rowCount> rowScored {};

private:
    void buildTruePeakRow (const KestovarAnalyzer::DeliverySnapshot&, bool scopeAvailable, Row&, bool fileMode) const;
    static void buildNearFullScaleRow (const KestovarAnalyzer::DeliverySnapshot&, bool scopeAvailable, Row&);
    static void buildInterSampleOversRow (const KestovarAnalyzer::DeliverySnapshot&, bool scopeAvailable, Row&);
    static void buildMonoFoldRow (bool scopeAvailable, Row&, const MonoFoldConsequence&, bool fileMode);
    void buildDcOffsetRow (const KestovarAnalyzer::DeliverySnapshot&, bool scopeAvailable, Row&, bool fileMode) const;

    /** The detail of an unavailable TRUE PEAK row: the file's state, or the missing host
        transport position. */
    juce::String unavailableTruePeakDetail (bool fileMode) const;
    /** "worst sustained in program", "… this pass" or "… this session". */
    juce::String dcScopePhrase (bool fileMode) const;
    /** The sustained-DC persistence in whole seconds. */
    juce::String dcPersistenceText() const;

    void refreshFile();
    void refreshLive();

    void drawHeading (juce::Graphics&, juce::Rectangle<float> area, const JudgedScope&, int verdict) const;
    void drawRows (juce::Graphics&, juce::Rectangle<float> area, const Row* rows);
    void drawContextBox (juce::Graphics&, juce::Rectangle<float> area) const;
    void drawEventLog (juce::Graphics&, juce::Rectangle<float> area) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeliveryView)
};
