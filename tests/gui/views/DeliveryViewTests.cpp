#include "gui/views/DeliveryView.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

using namespace quillfen::test;

TEST (DeliveryView, ScopeBarIsTheOnlyStripItemInEveryMode)
{
    auto p = makeQuietProcessor();
    DeliveryView view (*p);

    EXPECT_EQ (view.scopeBar.items, juce::StringArray ({ "CURRENT PASS", "SESSION" }));
    EXPECT_EQ (view.scopeBar.itemTooltips,
               juce::StringArray ({ "Judge the current transport pass. An event from earlier in the session cannot "
                                    "make this playback look failed.",
                                    "Judge everything since the Session began. The complete record, including "
                                    "anything a Reset has not cleared." }));
    EXPECT_EQ (view.scopeBar.selectedIndex, DeliveryView::currentPass);
    EXPECT_EQ (view.scopeBar.getParentComponent(), &view);
    EXPECT_TRUE (view.scopeBar.isVisible());
    EXPECT_TRUE (view.scopeBarAllowed);
    EXPECT_TRUE (view.scopeBar.onChange);

    for (const int source : { 0, 1 })
    {
        p->analysisSource = source;
        view.refresh (0.0);
        const auto items = view.getControlStripItems();
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].component, &view.scopeBar);
        EXPECT_EQ (items[0].width, 150);
        EXPECT_EQ (view.getWidestControlStripWidth(), 154);
    }
}

TEST (DeliveryView, ScopeBarShowsOnlyWhileAllowedAndJudgingTheLiveProgramme)
{
    auto p = makeQuietProcessor();
    DeliveryView view (*p);
    struct Case { bool allowed; int source; bool visible; };
    const Case cases[] = {
        { true, (int) QuillfenAudioProcessor::AnalysisSource::live, true },
        { false, (int) QuillfenAudioProcessor::AnalysisSource::live, false },
        { true, (int) QuillfenAudioProcessor::AnalysisSource::file, false },
        { false, (int) QuillfenAudioProcessor::AnalysisSource::file, false },
        { true, (int) QuillfenAudioProcessor::AnalysisSource::live, true },
    };
    for (const auto& c : cases)
    {
        view.scopeBarAllowed = c.allowed;
        p->analysisSource = c.source;
        view.refresh (0.0);
        EXPECT_EQ (view.fileMode, c.source == (int) QuillfenAudioProcessor::AnalysisSource::file);
        EXPECT_EQ (view.scopeBar.isVisible(), c.visible) << c.allowed << " " << c.source;
    }
}

TEST (DeliveryView, ChosenScopeStaysThroughRefreshes)
{
    auto p = makeQuietProcessor();
    DeliveryView view (*p);
    view.setBounds (0, 0, 600, 300);
    view.scopeBar.setBounds (0, 0, 150, 20);

    const auto sessionSegment = view.scopeBar.segmentBounds (DeliveryView::session).getCentre();
    view.scopeBar.mouseDown (mouseEventOn (view.scopeBar, sessionSegment));
    EXPECT_EQ (view.scopeBar.selectedIndex, DeliveryView::session);

    view.refresh (0.0);
    EXPECT_EQ (view.scopeBar.selectedIndex, DeliveryView::session);
}
