#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The one per-user settings file: device setup, processor state, window position, recent
    sessions, the remembered live input and the tooltip switch. */
namespace QuillfenPreferences
{
    /** Where and how the settings file is stored: "Quillfen.settings" in the user's
        configuration folder (~/.config/Quillfen on Linux), XML, written 3000 ms after the
        last change, per user, with no process lock. */
    juce::PropertiesFile::Options productSettingsOptions();

    /** The process-wide settings object. Share it through
        juce::SharedResourcePointer<QuillfenPreferences::ProductSettings>, so exactly one
        exists while anyone holds it. Only getUserSettings() is used. */
    class ProductSettings : public juce::ApplicationProperties
    {
    public:
        ProductSettings();
    };
}
