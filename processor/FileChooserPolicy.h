#pragma once

#include <juce_core/juce_core.h>

/** Which dialog every file chooser of the program uses. macOS shows its own; elsewhere the
    framework's dialog is used, so the program does not depend on whichever helper programs
    a desktop happens to have. */
namespace FileChooserPolicy
{
   #if JUCE_MAC
    inline constexpr bool useNativeDialog = true;
   #else
    inline constexpr bool useNativeDialog = false;
   #endif
}
