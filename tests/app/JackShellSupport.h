#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace quillfen::test
{

/** Holds the lock that lets one test at a time use the JACK server as the client
    "Quillfen" (a second client of that name would be renamed by the server). A child
    process started while the turn is held (a death test's) shares it. */
class JackServerTurn
{
public:
    JackServerTurn();
    ~JackServerTurn();
    bool isHeld() const noexcept { return held; }

private:
    juce::InterProcessLock lock { "QuillfenJackEndToEnd" };
    bool held = false, owned = false;
};

/** The device state element that names the JACK server's "system" ports: the output on
    channels 1 and 2, and the input too when `withInput` is set. */
std::unique_ptr<juce::XmlElement> jackSystemSetup (bool withInput);

/** The "audioSetup" element stored in `settings`, or null. */
std::unique_ptr<juce::XmlElement> storedDeviceSetup (juce::PropertySet& settings);

} // namespace quillfen::test
