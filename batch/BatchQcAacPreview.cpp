#include "batch/BatchQcAacPreview.h"

#include <utility>

BatchQcAacPreview::BatchQcAacPreview (juce::File sourceFile, double rate, double length)
    : juce::Thread ("Quillfen AAC preview"),
      source (std::move (sourceFile)),
      sampleRate (rate),
      seconds (length)
{
}

BatchQcAacPreview::~BatchQcAacPreview()
{
    stopThread (stopTimeoutMs);
}

void BatchQcAacPreview::run()
{
    status.store (failed, std::memory_order_release);
}
