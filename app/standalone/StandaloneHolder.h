#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace Quillfen
{

/** The one channel configuration of the application: no inputs, two outputs. The live
    input is opened later, on request, next to the output. */
const juce::Array<juce::StandalonePluginHolder::PluginInOuts>& standaloneChannelConfiguration();

/** Builds the framework's standalone holder on `settings` (not owned): it creates the
    processor, restores "audioSetup", "shouldMuteInput" and "filterState" and starts the
    player. Then the start-up policy applies (see prepareStandaloneHolder). Never null. */
std::unique_ptr<juce::StandalonePluginHolder> createStandaloneHolder (juce::PropertySet* settings);

/** The start-up policy shared by every way a holder is built: the input mute is switched
    off (live metering needs the real input; the processor never passes it to the output),
    then the start-up device policy applies. */
void prepareStandaloneHolder (juce::StandalonePluginHolder& holder);

} // namespace Quillfen
