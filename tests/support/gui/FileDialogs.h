#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace quillfen::test
{

/** The framework's file dialogs open on the desktop, newest last. */
std::vector<juce::FileChooserDialogBox*> openFileDialogs();

/** The first text button captioned `text` anywhere under `parent`, or null. */
juce::TextButton* buttonWithText (juce::Component& parent, const juce::String& text);

/** The first component of type `Type` anywhere under `parent`, or null. */
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }
    return nullptr;
}

} // namespace quillfen::test
