/*
 * Builds the storage options for the settings file and hands them to JUCE's ApplicationProperties
 * when ProductSettings is constructed.
 */
#include "app/QuillfenPreferences.h"

namespace QuillfenPreferences
{
    juce::PropertiesFile::Options productSettingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Quillfen";
        options.filenameSuffix = ".settings";
       #if JUCE_LINUX || JUCE_BSD
        // Relative to the home folder: the desktop's usual place for per-user configuration.
        options.folderName = ".config/Quillfen";
       #else
        options.folderName = {};
       #endif
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        // Key names are case-sensitive, so "lastSessionPath" and "lastsessionpath" would be two
        // entries.
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.processLock = nullptr;
        return options;
    }

    ProductSettings::ProductSettings()
    {
        // The options must be set before the first getUserSettings() call, which creates the file
        // object from them.
        setStorageParameters (productSettingsOptions());
    }
}
