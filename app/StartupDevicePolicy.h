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

/** Removes the input from a device setup stored under "audioSetup" in `settings` when it
    names an output, so that the device opens without an input in the first place. Closing
    an input later reopens a running device, and a JACK device that is reopened can call its
    callbacks once with fewer output channels than it announced to them; a stored setup
    with an output then never needs that reopening at start. Returns true when the stored
    setup changed; a missing or unreadable setup is left alone. Message thread. */
bool removeStoredInput (juce::PropertySet& settings);

} // namespace Quillfen
