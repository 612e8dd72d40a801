#include "app/standalone/StandaloneHolder.h"

#include "app/StartupDevicePolicy.h"

namespace Quillfen
{

const juce::Array<juce::StandalonePluginHolder::PluginInOuts>& standaloneChannelConfiguration()
{
    static const juce::Array<juce::StandalonePluginHolder::PluginInOuts> configuration { { 0, 2 } };
    return configuration;
}

std::unique_ptr<juce::StandalonePluginHolder> createStandaloneHolder (juce::PropertySet* settings)
{
    auto holder = std::make_unique<juce::StandalonePluginHolder> (settings, false, juce::String(), nullptr,
                                                                  standaloneChannelConfiguration(), false);
    prepareStandaloneHolder (*holder);
    return holder;
}

void prepareStandaloneHolder (juce::StandalonePluginHolder& holder)
{
    holder.getMuteInputValue() = false;
    applyStartupDevicePolicy (holder.deviceManager);
}

} // namespace Quillfen
