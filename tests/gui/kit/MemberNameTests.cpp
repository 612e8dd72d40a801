// Member names and the walk that turns them into member paths: named components are listed
// under the names of their named ancestors, unnamed containers add nothing, hidden subtrees
// are left out.
#include "gui/kit/MemberName.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace MemberNameTests
{
namespace
{

TEST (MemberName, ANamedComponentKeepsItsNameIdAndTitle)
{
    juce::Component named ("display name"), plain;
    named.setComponentID ("display-id");
    named.setTitle ("Display title");
    KestovarGUI::nameMembers ({ { &named, "displayChip" } });

    EXPECT_EQ (KestovarGUI::memberName (named), "displayChip");
    EXPECT_EQ (KestovarGUI::memberName (plain), "");
    EXPECT_EQ (named.getName(), "display name");
    EXPECT_EQ (named.getComponentID(), "display-id");
    EXPECT_EQ (named.getTitle(), "Display title");
}

TEST (MemberName, TheWalkJoinsNamedAncestorsSkipsUnnamedContainersAndHiddenSubtrees)
{
    // root (unnamed, hidden itself)
    //   panel "panel"
    //     body (unnamed)
    //       chip "chip"
    //       loose (unnamed)
    //     card "card" (hidden)
    //       button "button"
    //   bar "bar"
    juce::Component root, panel, body, chip, loose, card, button, bar;
    root.addChildComponent (panel);
    panel.addChildComponent (body);
    body.addChildComponent (chip);
    body.addChildComponent (loose);
    panel.addChildComponent (card);
    card.addChildComponent (button);
    root.addChildComponent (bar);
    for (auto* c : { &panel, &body, &chip, &loose, &button, &bar })
        c->setVisible (true);
    KestovarGUI::nameMembers ({ { &panel, "panel" }, { &chip, "chip" }, { &card, "card" }, { &button, "button" },
                                { &bar, "bar" } });

    const auto walk = [&]
    {
        std::vector<std::pair<juce::String, const juce::Component*>> visited;
        KestovarGUI::visitNamedMembers (root, [&] (const juce::String& path, const juce::Component& c)
                                        { visited.emplace_back (path, &c); });
        return visited;
    };

    const std::vector<std::pair<juce::String, const juce::Component*>> shown {
        { "panel", &panel }, { "panel.chip", &chip }, { "bar", &bar },
    };
    EXPECT_EQ (walk(), shown);

    card.setVisible (true);
    const std::vector<std::pair<juce::String, const juce::Component*>> withCard {
        { "panel", &panel }, { "panel.chip", &chip }, { "panel.card", &card }, { "panel.card.button", &button }, { "bar", &bar },
    };
    EXPECT_EQ (walk(), withCard);

    body.setVisible (false);
    const std::vector<std::pair<juce::String, const juce::Component*>> withoutBody {
        { "panel", &panel }, { "panel.card", &card }, { "panel.card.button", &button }, { "bar", &bar },
    };
    EXPECT_EQ (walk(), withoutBody) << "a hidden unnamed container hides its named children";
}

} // namespace
} // namespace MemberNameTests
