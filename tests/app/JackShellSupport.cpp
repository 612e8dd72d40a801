/*
 * Builds a JUCE device setup as XML for the tests and reads a stored one back from a property set.
 */
#include "app/JackShellSupport.h"

namespace quillfen::test
{

std::unique_ptr<juce::XmlElement> jackSystemSetup (bool withInput)
{
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "JACK");
    setup->setAttribute ("audioOutputDeviceName", "system");
    setup->setAttribute ("audioInputDeviceName", withInput ? "system" : "");
    setup->setAttribute ("audioDeviceRate", 48000.0);
    setup->setAttribute ("audioDeviceBufferSize", 512);
    // Channel masks are written in base 2: "11" sets bits 0 and 1, the first two channels, and "0"
    // none.
    setup->setAttribute ("audioDeviceInChans", withInput ? "11" : "0");
    setup->setAttribute ("audioDeviceOutChans", "11");
    return setup;
}

std::unique_ptr<juce::XmlElement> storedDeviceSetup (juce::PropertySet& settings)
{
    return settings.getXmlValue ("audioSetup");
}

} // namespace quillfen::test
