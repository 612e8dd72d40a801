// The plug-in entry point: the framework's wrappers (the standalone application among
// them) create the processor through this function.
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillfenAudioProcessor();
}
