#pragma once

#include "batch/BatchQcMarker.h"
#include "processor/FileAnalysisResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The strip of a shown Batch QC track: its overview waveform, its timestamped findings and
    the playhead over a time ruler; a click seeks, snapping to a finding close to it.

    It keeps no state of its own beyond what the workspace gives it and the selected
    finding: `wave` and `markers` point into the workspace's entries, its AAC findings or
    the AAC preview's result, and the workspace gives the timeline fresh pointers (through
    showSelection) after every change to what they point at. Message thread only. */
class BatchQcTimeline : public juce::Component
{
public:
    /** The ruler strip under the wave area. */
    static constexpr int rulerHeight = 18;
    /** How close (in pixels) a click must come to a finding to land on it. */
    static constexpr int snapPixels = 5;

    /** The inks that the palette has no name for. */
    static inline const juce::Colour findingInk { 0xffe0a83d };
    static inline const juce::Colour rulerInk { 0xff8a8a86 };

    BatchQcTimeline();
    ~BatchQcTimeline() override;

    /** Seeks to the clicked time, or to the finding within snapPixels of it (the closest; the
        earlier in `markers` of two equally close), which becomes the selected one. Ignored
        without `onSeek`, without a length, or below 2 pixels of width. */
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** How many intervals the ruler of a strip `width` pixels wide divides the length into. */
    static int rulerIntervals (int width);

    /** The label of ruler mark `index` of `intervals` over `length` seconds: the mark's time in
        whole seconds (halves to even) as minutes, never hours, and two-digit seconds ("2:05"). */
    static juce::String rulerText (int index, int intervals, double length);

    /** Called with the time a click asks for; the workspace seeks there. */
    std::function<void (double)> onSeek;
    /** The columns to draw; not owned, may be null. */
    const std::vector<FileAnalysisResult::WavePeak>* wave = nullptr;
    /** The findings to draw; not owned, may be null. */
    const std::vector<BatchQcMarker>* markers = nullptr;
    /** The length the width stands for. */
    double seconds = 0.0;
    /** Where the playhead is drawn. */
    double playheadSeconds = 0.0;
    /** The selected finding's time, −1 for none; a finding at exactly this time is highlighted. */
    double selectedSeconds = -1.0;

private:
    void paintWave (juce::Graphics&, int width, int height) const;
    void paintFindings (juce::Graphics&, int width, int height) const;
    void paintPlayhead (juce::Graphics&, int width, int height) const;
    void paintRuler (juce::Graphics&, int width, int height) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchQcTimeline)
};
