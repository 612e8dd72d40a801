/*
 * Builds the application's plug-in holder in a fixed sequence: the framework's base constructor
 * runs first with the output-only layout, then the member initialiser prepares that finished base
 * and takes ownership of its player.
 */
#include "app/standalone/StandaloneHolder.h"

#include "app/StartupDevicePolicy.h"

namespace Quillfen
{

const juce::Array<juce::StandalonePluginHolder::PluginInOuts>& standaloneChannelConfiguration()
{
    // Static because callers receive a reference that must outlive the call.
    static const juce::Array<juce::StandalonePluginHolder::PluginInOuts> configuration { { 0, 2 } };
    return configuration;
}

std::unique_ptr<juce::StandalonePluginHolder> createStandaloneHolder (juce::PropertySet* settings)
{
    return std::make_unique<StandaloneHolder> (settings);
}

std::unique_ptr<SeparateOutputPlayer> prepareStandaloneHolder (juce::StandalonePluginHolder& holder)
{
    // Comes first so that the player is built on a device manager the policy has already adjusted.
    applyStartupDevicePolicy (holder.deviceManager);
    return std::make_unique<SeparateOutputPlayer> (holder);
}

StandaloneHolder::StandaloneHolder (juce::PropertySet* settingsToUse)
    : juce::StandalonePluginHolder (settingsToUse, false, juce::String(), nullptr, standaloneChannelConfiguration(), false),
      outputPlayer (prepareStandaloneHolder (*this))
{
}

StandaloneHolder::~StandaloneHolder()
{
    // Before the framework's destructor deletes the processor.
    outputPlayer.reset();
}

} // namespace Quillfen
