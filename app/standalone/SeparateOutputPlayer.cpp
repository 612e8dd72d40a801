#include "app/standalone/SeparateOutputPlayer.h"

namespace Quillfen
{

SeparateOutputPlayer::SeparateOutputPlayer (juce::StandalonePluginHolder& holderToPlay) : holder (holderToPlay)
{
    // The holder's pass keeps running with no processor: the framework's player still copies
    // its input into the device's output buffers before it clears them, so that input is
    // muted (at once, and through the value its listener follows).
    holder.muteInput = true;
    holder.getMuteInputValue() = true;
    holder.processorHasPotentialFeedbackLoop = false;
    holder.stopPlaying();

    player.setProcessor (holder.processor.get());
    // Prepares the processor at once when a device is running.
    holder.deviceManager.addAudioCallback (&separateOutput);
}

SeparateOutputPlayer::~SeparateOutputPlayer()
{
    holder.deviceManager.removeAudioCallback (&separateOutput);
    player.setProcessor (nullptr);
    // The processor always had the real input: that is what the holder saves.
    holder.getMuteInputValue() = false;
}

} // namespace Quillfen
