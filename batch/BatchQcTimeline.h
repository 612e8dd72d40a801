#pragma once

#include "batch/BatchQcMarker.h"
#include "processor/FileAnalysisResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The strip of a shown Batch QC track: its overview waveform, its timestamped findings and
    the playhead; a click seeks.

    It keeps no state of its own beyond what the workspace gives it and the selected
    finding: `wave` and `markers` point into the workspace's entries, its AAC findings or
    the AAC preview's result, and the workspace gives the timeline fresh pointers (through
    showSelection) after every change to what they point at. Message thread only. */
class BatchQcTimeline : public juce::Component
{
public:
    BatchQcTimeline();
    ~BatchQcTimeline() override;

    void paint (juce::Graphics&) override;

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
    /** The selected finding's time, −1 for none. */
    double selectedSeconds = -1.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BatchQcTimeline)
};
