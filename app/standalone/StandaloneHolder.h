#pragma once

#include "app/standalone/SeparateOutputPlayer.h"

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

/** The start-up policy shared by every way a holder is built: the start-up device policy
    applies, then the processor moves to a player of its own that hands it the real input
    (live metering needs it) and keeps its output buffers apart from the device's (the
    processor never passes the input to the output). The returned player must be destroyed
    before the holder. */
std::unique_ptr<SeparateOutputPlayer> prepareStandaloneHolder (juce::StandalonePluginHolder& holder);

/** The holder that createStandaloneHolder builds: the framework's holder, prepared, owning
    the player of its processor. */
class StandaloneHolder : public juce::StandalonePluginHolder
{
public:
    explicit StandaloneHolder (juce::PropertySet* settingsToUse);
    ~StandaloneHolder() override;

    const SeparateOutputPlayer& getOutputPlayer() const noexcept { return *outputPlayer; }

private:
    std::unique_ptr<SeparateOutputPlayer> outputPlayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneHolder)
};

} // namespace Quillfen
