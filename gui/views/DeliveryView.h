#pragma once

#include "engine/DeliveryVerdict.h"
#include "gui/kit/SegmentedBar.h"
#include "gui/views/AnalysisView.h"
#include "processor/PluginProcessor.h"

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
    /** Takes in the judged records and repaints; the position is not used. */
    void refresh (double positionSeconds) override;
    /** The scope bar at scopeBarWidth, in every mode. */
    std::vector<ControlStripItem> getControlStripItems() override;

    /** The tooltip of the row or log line under the mouse; empty elsewhere. */
    juce::String getTooltip() override;

    /** Shows the scope bar exactly while `scopeBarAllowed` is set and the view is not in
        file mode. */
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeliveryView)
};
