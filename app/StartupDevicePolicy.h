#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace Quillfen
{

/** The device state every start begins with: an output open and no input. An input found
    open (left over from a run that did not end normally) is closed; with no output open,
    the default output of the current device type (else the first type) opens on channels
    1 and 2 at the device's own rate and block size. Every setup applied becomes the
    device manager's chosen setup; errors are not reported, the device simply stays as it
    is. Message thread. */
void applyStartupDevicePolicy (juce::AudioDeviceManager& deviceManager);

} // namespace Quillfen
