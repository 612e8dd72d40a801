#include "app/JackShellSupport.h"

#include <cstdlib>

namespace quillfen::test
{

namespace
{
    // A death test's child runs the test again from the start while its parent, which holds
    // the turn, waits for it: the child takes the parent's turn over.
    constexpr const char* turnHeldByParent = "QUILLFEN_JACK_TURN_HELD";
}

JackServerTurn::JackServerTurn()
{
    if (juce::SystemStats::getEnvironmentVariable (turnHeldByParent, {}) == "1")
        held = true;
    else if ((held = owned = lock.enter (120000)))
        ::setenv (turnHeldByParent, "1", 1);
}

JackServerTurn::~JackServerTurn()
{
    if (owned)
    {
        ::unsetenv (turnHeldByParent);
        lock.exit();
    }
}

std::unique_ptr<juce::XmlElement> jackSystemSetup (bool withInput)
{
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "JACK");
    setup->setAttribute ("audioOutputDeviceName", "system");
    setup->setAttribute ("audioInputDeviceName", withInput ? "system" : "");
    setup->setAttribute ("audioDeviceRate", 48000.0);
    setup->setAttribute ("audioDeviceBufferSize", 512);
    setup->setAttribute ("audioDeviceInChans", withInput ? "11" : "0");
    setup->setAttribute ("audioDeviceOutChans", "11");
    return setup;
}

std::unique_ptr<juce::XmlElement> storedDeviceSetup (juce::PropertySet& settings)
{
    return settings.getXmlValue ("audioSetup");
}

} // namespace quillfen::test
