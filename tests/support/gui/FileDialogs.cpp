/*
 * Finds live GUI objects for tests by walking what the framework already holds: the desktop's
 * top-level components for dialogs, a component's child tree for a button. The pointers are
 * borrowed, so they dangle once their component is deleted.
 */
#include "support/gui/FileDialogs.h"

namespace quillfen::test
{

std::vector<juce::FileChooserDialogBox*> openFileDialogs()
{
    std::vector<juce::FileChooserDialogBox*> dialogs;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            dialogs.push_back (dialog);
    return dialogs;
}

juce::TextButton* buttonWithText (juce::Component& parent, const juce::String& text)
{
    // Depth first: a child's whole subtree is searched before its next sibling.
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* deeper = buttonWithText (*child, text))
            return deeper;
    }
    return nullptr;
}

} // namespace quillfen::test
