// The start-up device policy on fake devices: an input left open is closed, a missing
// output is opened on channels 1 and 2 by the type's default index rules.
#include "app/FakeDeviceType.h"
#include "app/StartupDevicePolicy.h"

#include <gtest/gtest.h>

namespace StartupDevicePolicyTests
{
namespace
{

using namespace quillfen::test;

TEST (StartupDevicePolicy, OpenInputIsClosedAndTheOutputKept)
{
    // The behaviour is shared with the fake devices, so a test can alter what they offer after
    // handing it over.
    auto behaviour = std::make_shared<FakeDeviceBehaviour>();
    FakeDeviceManager devices { behaviour };
    devices.setCurrentAudioDeviceType ("Fake", false);
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Built-in Output";
    setup.inputDeviceName = "Studio Interface #2";
    setup.outputChannels.setRange (0, 2, true);
    setup.inputChannels.setRange (0, 2, true);
    // With these flags left on, JUCE would replace the channel sets given above with its own
    // defaults.
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    // The call returns an error text, so an empty one means the device opened.
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    // Shows that the input really is open beforehand, as the 0 checked after the policy would mean
    // nothing otherwise.
    ASSERT_EQ (devices.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);

    Quillfen::applyStartupDevicePolicy (devices);

    const auto after = devices.getAudioDeviceSetup();
    EXPECT_TRUE (after.inputDeviceName.isEmpty());
    EXPECT_EQ (after.outputDeviceName, "Built-in Output");
    EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveInputChannels().countNumberOfSetBits(), 0);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
}

TEST (StartupDevicePolicy, MissingOutputOpensTheDefaultOutputByIndexRules)
{
    // The index is brought into the range of the three names, 0 to 2: 1 is used as it is, -1
    // becomes 0 and opens the first, 7 becomes 2 and opens the last.
    const struct { int defaultIndex; const char* opened; } cases[] = {
        { 1, "Second Out" }, { -1, "First Out" }, { 7, "Third Out" }, { 0, "First Out" },
    };

    for (const auto& c : cases)
    {
        auto behaviour = std::make_shared<FakeDeviceBehaviour>();
        behaviour->outputNames = { "First Out", "Second Out", "Third Out" };
        behaviour->defaultOutputIndex = c.defaultIndex;
        FakeDeviceManager devices { behaviour };
        // Nothing is open yet, so the device found after the call can only be the policy's doing.
        ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);

        Quillfen::applyStartupDevicePolicy (devices);

        auto* device = devices.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << c.defaultIndex;
        const auto setup = devices.getAudioDeviceSetup();
        EXPECT_EQ (setup.outputDeviceName, c.opened) << c.defaultIndex;
        EXPECT_TRUE (setup.inputDeviceName.isEmpty());
        // 3 is binary 11, so bits 0 and 1 are set.
        EXPECT_EQ (device->getActiveOutputChannels(), juce::BigInteger (3)) << "channels 1 and 2";
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);
        EXPECT_FALSE (setup.useDefaultOutputChannels);

        // The applied setup is the chosen one, so it is what the holder saves.
        auto state = devices.createStateXml();
        // JUCE returns null here unless a setup was applied as an explicit choice, so a device
        // opened merely as a default would fail this.
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("audioOutputDeviceName"), c.opened);
        EXPECT_FALSE (state->hasAttribute ("audioInputDeviceName") && state->getStringAttribute ("audioInputDeviceName").isNotEmpty());
    }
}

// Two ways of having nothing to open: a manager with no device type, then one with a type that
// lists no outputs. Both must return quietly with no device.
TEST (StartupDevicePolicy, NoDeviceTypeOrNoOutputNameOpensNothing)
{
    auto behaviour = std::make_shared<FakeDeviceBehaviour>();
    {
        FakeDeviceManager devices { behaviour, false };
        Quillfen::applyStartupDevicePolicy (devices);
        EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    }
    behaviour->outputNames.clear();
    FakeDeviceManager devices { behaviour };
    Quillfen::applyStartupDevicePolicy (devices);
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
}

// removeStoredInput edits the saved XML before any device exists, and its result tells whether it
// changed anything. Entries it changed are then opened through the manager, the others must stay
// as they were.
TEST (StartupDevicePolicy, StoredInputIsRemovedBeforeTheDeviceOpensOnlyBesideAStoredOutput)
{
    // The channel strings are binary, so "11" means channels 1 and 2. A null leaves the attribute
    // out altogether, which JUCE reads as a wish for the default channels.
    const struct { const char* output; const char* input; const char* inputChannels; bool changed; } cases[] = {
        { "Built-in Output", "Studio Interface #2", "11", true },
        { "Built-in Output", "Studio Interface #2", nullptr, true }, // default input channels
        { "Built-in Output", "", nullptr, false },                   // no input device opens no input
        { "", "Studio Interface #2", "11", false },                  // the policy opens an output first
    };

    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        juce::XmlElement stored ("DEVICESETUP");
        stored.setAttribute ("deviceType", "Fake");
        stored.setAttribute ("audioOutputDeviceName", c.output);
        stored.setAttribute ("audioInputDeviceName", c.input);
        stored.setAttribute ("audioDeviceOutChans", "11");
        if (c.inputChannels != nullptr)
            stored.setAttribute ("audioDeviceInChans", c.inputChannels);
        settings.setValue ("audioSetup", &stored);

        EXPECT_EQ (Quillfen::removeStoredInput (settings), c.changed) << c.output << " / " << c.input;
        auto after = settings.getXmlValue ("audioSetup");
        ASSERT_NE (after, nullptr);
        if (! c.changed)
        {
            // With false the order of the attributes counts too, so the entry has to be left
            // exactly as stored.
            EXPECT_TRUE (after->isEquivalentTo (&stored, false)) << c.output << " / " << c.input;
            continue;
        }

        // The framework's own reading of the stored setup opens the output alone.
        auto behaviour = std::make_shared<FakeDeviceBehaviour>();
        // The input device is present on the fake system, so it stays closed because of the edited
        // entry and not for want of a device.
        behaviour->outputNames = { "Built-in Output" };
        behaviour->inputNames = { "Studio Interface #2" };
        FakeDeviceManager devices { behaviour };
        // Two inputs are requested, so an input still named in the entry would be opened. The
        // final false forbids falling back to a default device, which would hide an entry that
        // can't be opened.
        ASSERT_EQ (devices.initialise (2, 2, after.get(), false), juce::String());
        auto* device = devices.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_TRUE (devices.getAudioDeviceSetup().inputDeviceName.isEmpty());
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
        EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "Built-in Output");
    }

    // With no entry stored there is nothing to change, and none may be created.
    juce::PropertySet empty;
    EXPECT_FALSE (Quillfen::removeStoredInput (empty));
    EXPECT_FALSE (empty.containsKey ("audioSetup"));
}

} // namespace
} // namespace StartupDevicePolicyTests
