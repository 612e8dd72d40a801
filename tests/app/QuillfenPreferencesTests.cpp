// The settings file: its place, its form, the shared object and the save delay.
#include "app/QuillfenPreferences.h"

#include <gtest/gtest.h>

namespace QuillfenPreferencesTests
{
namespace
{

TEST (QuillfenPreferences, OptionsPlaceTheFileInTheUsersConfigurationFolder)
{
    const auto options = QuillfenPreferences::productSettingsOptions();
    EXPECT_EQ (options.getDefaultFile(), juce::File ("~/.config/Quillfen/Quillfen.settings"));
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_EQ (options.processLock, nullptr);
}

TEST (QuillfenPreferences, ChangesAreWrittenAfterTheDelayOrAtOnceWhenAsked)
{
    const auto file = QuillfenPreferences::productSettingsOptions().getDefaultFile();
    // A file left by an earlier run would make the check that nothing is written yet fail.
    file.deleteFile();
    {
        juce::SharedResourcePointer<QuillfenPreferences::ProductSettings> settings;
        juce::SharedResourcePointer<QuillfenPreferences::ProductSettings> same;
        // Compares the addresses of the two objects: as long as one pointer lives, a further one
        // gets the same instance.
        EXPECT_EQ (&*settings, &*same);

        auto* user = settings->getUserSettings();
        ASSERT_NE (user, nullptr);
        user->setValue ("showTooltips", false);
        // The delayed save needs a running message loop. 1000 ms is well inside the 3000 ms delay,
        // so no file may appear yet.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        EXPECT_FALSE (file.existsAsFile()) << "written only 3000 ms after the last change";

        user->setValue ("preferredLiveInputDevice", "Studio Interface #2");
        // Saves at once, without waiting for the timer started by the changes above.
        EXPECT_TRUE (user->saveIfNeeded());
        ASSERT_TRUE (file.existsAsFile());

        auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "PROPERTIES");
        auto* tooltip = xml->getChildByAttribute ("name", "showTooltips");
        ASSERT_NE (tooltip, nullptr);
        // The bool false is stored as the text "0", not as "false".
        EXPECT_EQ (tooltip->getStringAttribute ("val"), "0");

        user->setValue ("recentSessions", "/a.qfnsession");
        const auto written = file.getLastModificationTime();
        // 3400 ms leaves 400 ms beyond the delay for the timer to fire and the file to be written.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3400);
        EXPECT_TRUE (file.loadFileAsString().contains ("recentSessions")) << written.toString (true, true);
    }
    // Deleted only after the scope has released the settings, since a PropertiesFile saves pending
    // changes when it is destroyed and could bring the file back.
    file.deleteFile();
}

} // namespace
} // namespace QuillfenPreferencesTests
