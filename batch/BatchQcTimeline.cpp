#include "batch/BatchQcTimeline.h"

#include "gui/kit/KestovarGUIPalette.h"

BatchQcTimeline::BatchQcTimeline() = default;

BatchQcTimeline::~BatchQcTimeline() = default;

void BatchQcTimeline::paint (juce::Graphics& g)
{
    g.fillAll (KestovarGUIPalette::background);
}
