#pragma once

#include "processor/SeparateOutputCallback.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace Quillfen
{

/** Plays a standalone holder's processor on the holder's device manager through a
    SeparateOutputCallback, in place of the holder's own player.

    The framework's player processes in place in the device's output buffers, after copying
    the input into them; a device that reads its outputs while a late callback still runs
    would then pass the live input to the output. Here the processor works on buffers of its
    own and only its finished output reaches the device.

    The holder's own pass stays registered with the device manager (the framework keeps it
    private), but its player holds no processor and its input is muted, so it writes nothing
    but silence. Its "Mute audio input" switch is hidden because it no longer means
    anything: the processor always gets the real input and never passes it to the output.
    The destructor unregisters before the holder deletes the processor, and leaves the
    holder's mute value off, which is what the holder stores under "shouldMuteInput".
    Message thread. */
class SeparateOutputPlayer
{
public:
    explicit SeparateOutputPlayer (juce::StandalonePluginHolder& holder);
    ~SeparateOutputPlayer();

    /** The player that runs the processor (the holder's own player holds none). */
    const juce::AudioProcessorPlayer& getPlayer() const noexcept { return player; }

private:
    juce::StandalonePluginHolder& holder;
    juce::AudioProcessorPlayer player;
    SeparateOutputCallback separateOutput { player };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeparateOutputPlayer)
};

} // namespace Quillfen
