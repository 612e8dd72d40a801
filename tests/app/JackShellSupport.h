#pragma once

#include "support/processor/ProcessorHarness.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace quillfen::test
{

/** The device state element that names the JACK server's "system" ports: the output on
    channels 1 and 2, and the input too when `withInput` is set. */
std::unique_ptr<juce::XmlElement> jackSystemSetup (bool withInput);

/** The "audioSetup" element stored in `settings`, or null. */
std::unique_ptr<juce::XmlElement> storedDeviceSetup (juce::PropertySet& settings);

} // namespace quillfen::test
