#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <utility>

/** The member names the window's components are known by outside the process.

    An owner names the components it builds after its own members, where it builds them
    (`nameMembers (*this, { { &bandChip, "bandChip" }, ... })`). A named component's member
    path joins the member names of its named ancestors and its own with dots, as in
    "statusBar.bandChip"; a component nobody named adds nothing to the path of those below it
    (a plain container between an owner and its controls). The name is kept in the
    component's properties, so its name, component ID and accessible title stay free for
    their own uses. Message thread only. */
namespace KestovarGUI
{

/** Gives each listed component its member name. */
void nameMembers (std::initializer_list<std::pair<juce::Component*, const char*>> members);

/** The component's member name, or an empty string when nobody named it. */
juce::String memberName (const juce::Component& component);

/** Calls `visit` with the member path and the component for every named component below
    `root` (`root` itself is not visited and adds nothing to the paths), parents before their
    children, each parent's children back to front. A hidden component is skipped together
    with everything inside it; the root's own visibility does not matter. */
void visitNamedMembers (const juce::Component& root,
                        const std::function<void (const juce::String& path, const juce::Component&)>& visit);

} // namespace KestovarGUI
