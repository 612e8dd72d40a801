#pragma once

#include "gui/kit/SegmentedBar.h"
#include "gui/views/AnalysisView.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cstdint>
#include <vector>

/** The HISTORY view (view index 2): short-term and integrated loudness with the held true
    peak on one axis, crest factor and loudness range below, from the live analyzer's
    histories or the current file session's history up to its cursor.

    The view measures nothing: each refresh copies the newest samples into five buffers of
    one capacity (the live rings' size) and paint draws them. The buffers are sized at
    construction, and grown once should the live rings be sized later (the analyzer sizes
    them when it is first prepared); a refresh otherwise allocates nothing.

    Its reset clears the live histories, so it is offered only while the view shows the live
    programme. Message thread only. */
class LoudnessHistoryView : public AnalysisView
{
public:
    using Sample = MetricHistoryBuffer::Sample;

    explicit LoudnessHistoryView (QuillfenAudioProcessor& processor);
    ~LoudnessHistoryView() override;

    void paint (juce::Graphics&) override;

    juce::String getViewName() const override;
    juce::String getShortViewName() const override;
    juce::String getViewTooltip() const override;
    /** The sample intake (live or file), then a repaint; the position is not used (the file
        cursor is read from the session). */
    void refresh (double positionSeconds) override;
    /** The range bar, 78 px wide. */
    std::vector<ControlStripItem> getControlStripItems() override;
    /** True unless the last refresh saw the file source. */
    bool hasViewReset() const override;
    /** Clears the live analyzer's histories (the measurements go on) and repaints. */
    void onViewReset() override;
    juce::String getViewResetTooltip() const override;

    //==============================================================================
    /** The five plotted buffers, in member order. */
    enum Trace : int { shortTerm = 0, integrated = 1, truePeak = 2, crest = 3, loudnessRange = 4 };
    static constexpr int traceCount = 5;

    /** The history each buffer shows, live and from a file: 0, 1, 5, 3 and 2. */
    static constexpr std::array<FileHistory::Series, traceCount> seriesOfTrace {
        FileHistory::Series::shortTermLufs, FileHistory::Series::integratedLufs, FileHistory::Series::truePeakDbtp,
        FileHistory::Series::crestDb, FileHistory::Series::loudnessRange
    };

    /** One file history value every 0.2 s; value j belongs to (j + 1) × 0.2 s. */
    static constexpr double fileSampleSeconds = 0.2;

    /** The range bar's segments and the floor of the level plot they select. */
    enum Range : int { range30 = 0, range45 = 1, range60 = 2 };
    static constexpr int rangeBarWidth = 78;

    /** −45 for segment 1, −60 for segment 2, −30 for any other value. */
    static float floorForSegment (int segment) noexcept;

    /** The time window of what the buffers hold: `start` the earliest first time, `span` the
        distance to the latest last time but at least 1 s. `empty` when no buffer holds a
        sample. */
    struct TimeWindow
    {
        bool empty = true;
        double start = 0.0;
        double span = 1.0;
    };
    TimeWindow timeWindow() const noexcept;

    /** The one line drawn instead of the plots when no buffer holds a sample: by file phase
        in file mode, "NO HISTORY YET" (or the offline-render text) live. */
    juce::String emptyMessage() const;

    /** The badge shown while the host renders offline: "OFFLINE RENDER · HISTORY PAUSED". */
    static juce::String offlineBadgeText();

    /** The caption sizes of the legends and of the badge. */
    static constexpr float legendFontHeight = 9.0f;
    static constexpr float badgeFontHeight = 8.5f;

    /** Where paint puts things in a view `width` × `height` in size. */
    struct Layout
    {
        juce::Rectangle<float> inner;       ///< where the empty message is centred
        juce::Rectangle<float> levelBox, levelPlot;
        juce::Rectangle<float> lowerBox, lowerPlot;
        juce::Rectangle<float> badge;       ///< empty unless a badge text width is given
    };
    static Layout layoutFor (float width, float height, float badgeTextWidth = 0.0f);

    /** The polyline of one trace in `plot`: the first `count` samples from `start` across
        `span` seconds, values from `minValue` (bottom) to `maxValue` (top), both held to the
        plot. Values not finite or at or below −140 are skipped without breaking the line.
        Dashed steps join two points across, then up or down. `path` is cleared first; it
        stays empty when no sample is kept. */
    static void buildTracePath (juce::Path& path, juce::Rectangle<float> plot, double start, double span,
                                const std::vector<Sample>& samples, int count, float minValue, float maxValue,
                                bool dashedSteps);

    //==============================================================================
    /** The processor's analysis source was the file at the last refresh. */
    bool fileMode = false;
    QuillfenAudioProcessor& processor;
    /** "-30" (selected at construction), "-45", "-60": the floor of the level plot. Neither
        saved nor shared. */
    SegmentedBar rangeBar;
    std::vector<Sample> shortTermSamples;
    std::vector<Sample> integratedSamples;
    std::vector<Sample> truePeakSamples;
    std::vector<Sample> crestSamples;
    std::vector<Sample> loudnessRangeSamples;
    /** Valid samples at the front of each buffer, in Trace order. */
    std::array<int, traceCount> sampleCounts {};
    /** The current file session's phase at the last file refresh. */
    FileAnalysis::AnalysisPhase filePhase = FileAnalysis::AnalysisPhase::idle;
    /** The file history index at the cursor; −1 when none. */
    std::int64_t cursorIndex = -1;
    /** One file series as copied under the history's lock. */
    std::vector<float> seriesScratch;
    /** The live analyzer's offline-render flag at the last live refresh. */
    bool offlineRender = false;

    /** The buffer of a trace. */
    std::vector<Sample>& samplesOf (Trace trace) noexcept;
    const std::vector<Sample>& samplesOf (Trace trace) const noexcept;

    /** The buffers' common capacity. */
    int capacity() const noexcept { return (int) shortTermSamples.size(); }

    /** The file half of the intake: fills the buffers from the current file session up to
        its cursor, or empties them when it holds no published history. */
    void sampleFileHistory();

private:
    struct LegendEntry
    {
        juce::String name;
        juce::Colour colour;
        float textWidth = 0.0f;
    };

    void sampleLiveHistory();
    /** Grows the five buffers to `size` when they are smaller (the only allocation). */
    void ensureCapacity (int size);
    void copySeries (const FileHistoryStore& history, FileHistory::Series series, Trace trace);

    void drawTrace (juce::Graphics&, juce::Rectangle<float> plot, double start, double span,
                    const std::vector<Sample>& samples, int count, float minValue, float maxValue, juce::Colour colour,
                    bool dashedSteps, float thickness) const;
    void drawLegend (juce::Graphics&, juce::Rectangle<float> box, const std::vector<LegendEntry>& entries) const;
    void drawPlotBox (juce::Graphics&, juce::Rectangle<float> box) const;
    void drawBadge (juce::Graphics&, juce::Rectangle<float> badge) const;

    /** One ring copy per live history, kept so that a refresh reuses its storage. */
    std::array<MetricHistoryBuffer::Contents, traceCount> ringCopies;
    std::vector<LegendEntry> levelLegend, lowerLegend;
    float badgeTextWidth = 0.0f;
    /** Drawing caches: the trace being stroked and its dashed outline. */
    mutable juce::Path tracePath, dashedPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessHistoryView)
};
