#pragma once

#include <juce_core/juce_core.h>

/** One timestamped finding of a Batch QC track: its time from the start of the file and
    what was found there ("Highest true peak", "Inter-sample over", ...). */
struct BatchQcMarker
{
    double seconds = 0.0;
    juce::String label;
};
