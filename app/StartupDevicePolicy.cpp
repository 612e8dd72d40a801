/*
 * Brings the audio device to an output without an input in two stages. removeStoredInput edits the
 * saved XML and has to run before a device manager reads it; applyStartupDevicePolicy then
 * corrects the device that was actually opened, either closing its input or opening a default
 * output.
 */
#include "app/StartupDevicePolicy.h"

namespace Quillfen
{

namespace
{
    // A device opened for input alone is not null but has no active output channel, so the channel
    // count is checked as well as the name.
    bool outputIsOpen (juce::AudioDeviceManager& deviceManager)
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        return deviceManager.getAudioDeviceSetup().outputDeviceName.isNotEmpty() && device != nullptr
               && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
    }

    void closeInput (juce::AudioDeviceManager& deviceManager)
    {
        auto* device = deviceManager.getCurrentAudioDevice();

        // Returning here spares a device without active inputs a needless reopening.
        if (device == nullptr || device->getActiveInputChannels().countNumberOfSetBits() == 0)
            return;

        // Starting from the current setup keeps the output, sample rate and block size. The
        // default-channels flag must go off too, or the device manager would fill the cleared
        // input channels again.
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.inputDeviceName = {};
        setup.inputChannels.clear();
        setup.useDefaultInputChannels = false;
        deviceManager.setAudioDeviceSetup (setup, true);
    }

    void openDefaultOutput (juce::AudioDeviceManager& deviceManager)
    {
        const auto& types = deviceManager.getAvailableDeviceTypes();
        juce::AudioIODeviceType* type = nullptr;

        for (auto* candidate : types)
            if (candidate->getTypeName() == deviceManager.getCurrentAudioDeviceType())
                type = candidate;

        if (type == nullptr && ! types.isEmpty())
            type = types.getFirst();

        if (type == nullptr)
            return;

        // A device type must be scanned before it can list its names.
        type->scanForDevices();
        const auto outputNames = type->getDeviceNames (false);

        if (outputNames.isEmpty())
            return;

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        // The limits keep the index inside the list: with three names, -1 becomes 0 and 5 becomes
        // 2. The empty list has already returned above.
        setup.outputDeviceName = outputNames[juce::jlimit (0, outputNames.size() - 1, type->getDefaultDeviceIndex (false))];
        setup.outputChannels.setRange (0, 2, true);
        setup.useDefaultOutputChannels = false;
        setup.inputDeviceName = {};
        setup.inputChannels.clear();
        setup.useDefaultInputChannels = false;
        setup.sampleRate = 0.0;
        setup.bufferSize = 0;

        // The type is switched first because the setup's device name is looked up in the current
        // type.
        if (deviceManager.getCurrentAudioDeviceType() != type->getTypeName())
            deviceManager.setCurrentAudioDeviceType (type->getTypeName(), false);

        deviceManager.setAudioDeviceSetup (setup, true);
    }
}

bool removeStoredInput (juce::PropertySet& settings)
{
    constexpr auto setupKey = "audioSetup";
    auto stored = settings.getXmlValue (setupKey);
    if (stored == nullptr)
        return false;

    auto* setup = stored.get();
    if (! setup->hasTagName ("DEVICESETUP") || setup->getStringAttribute ("audioOutputDeviceName").isEmpty())
        return false;

    // Without an input device no input opens, whatever the channel list says.
    if (setup->getStringAttribute ("audioInputDeviceName").isEmpty())
        return false;

    setup->removeAttribute ("audioInputDeviceName");
    // The list is written as "0" rather than removed, since a missing list makes the device
    // manager use its default input channels.
    setup->setAttribute ("audioDeviceInChans", "0");
    settings.setValue (setupKey, stored.get());
    return true;
}

void applyStartupDevicePolicy (juce::AudioDeviceManager& deviceManager)
{
    if (outputIsOpen (deviceManager))
        closeInput (deviceManager);
    else
        openDefaultOutput (deviceManager);
}

} // namespace Quillfen
