// The plug-in entry point: the framework's wrappers (the standalone application among
// them) create the processor through this function. The processor builds its editor
// through the factory named here, so that it never depends on the window's code.
#include "engine/ThreadScheduling.h"
#include "gui/editor/QuillfenAudioProcessorEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
    juce::AudioProcessorEditor* createQuillfenEditor (QuillfenAudioProcessor& processor)
    {
        return new QuillfenAudioProcessorEditor (processor);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // File passes and scans run in the background here, and only here: the audio thread,
    // the audition producer and the window always come first.
    kestovar::ThreadScheduling::setBackgroundWorkLowered (true);
    QuillfenAudioProcessor::setEditorFactory (&createQuillfenEditor);
    return new QuillfenAudioProcessor();
}
