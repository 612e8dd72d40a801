#include "PrivateTemporaryFolder.h"

#include <cstdlib>
#include <string>

juce::File PrivateTemporaryFolder::create (const juce::String& prefix, const juce::File& parent)
{
    const auto base = parent.isDirectory() ? parent : juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto name = prefix.trim();
    if (name.isEmpty() || name.containsAnyOf ("/\\") || name == "." || name == "..")
        name = "Quillfen";

    // mkdtemp replaces the trailing X's and creates the folder with mode 0700, failing rather
    // than reusing anything already there.
    std::string pattern = base.getChildFile (name + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
}

bool PrivateTemporaryFolder::remove (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return true;
    if (folder.isSymbolicLink())
        return folder.deleteFile(); // the link itself, never what it points to
    if (folder.isDirectory())
        folder.deleteRecursively (false);
    return ! folder.exists() && ! folder.isSymbolicLink();
}
