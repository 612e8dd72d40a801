/*
 * Keeps each component's member name in its property set and walks a component tree to report the
 * dotted paths of the named ones. The walk recurses with the path built so far, starting from an
 * empty one.
 */
#include "gui/kit/MemberName.h"

namespace KestovarGUI
{

namespace
{
    const juce::Identifier memberNameProperty { "memberName" };

    void visitChildren (const juce::Component& parent, const juce::String& parentPath,
                        const std::function<void (const juce::String&, const juce::Component&)>& visit)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;

            // A copy for each child, so one sibling's name never enters the next one's path.
            auto path = parentPath;
            if (const auto name = memberName (*child); name.isNotEmpty())
            {
                path = parentPath.isEmpty() ? name : parentPath + "." + name;
                visit (path, *child);
            }
            visitChildren (*child, path, visit);
        }
    }
}

void nameMembers (std::initializer_list<std::pair<juce::Component*, const char*>> members)
{
    // The pointers must not be null, as they are used unchecked.
    for (const auto& [component, name] : members)
        component->getProperties().set (memberNameProperty, juce::String (name));
}

juce::String memberName (const juce::Component& component)
{
    return component.getProperties()[memberNameProperty].toString();
}

void visitNamedMembers (const juce::Component& root,
                        const std::function<void (const juce::String& path, const juce::Component&)>& visit)
{
    visitChildren (root, {}, visit);
}

} // namespace KestovarGUI
