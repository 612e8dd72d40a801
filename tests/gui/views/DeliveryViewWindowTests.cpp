// The DELIVERY view in a window on the test display: with the real pointer resting on a chip,
// the framework's tooltip window appears with that chip's text, taken from the areas of the
// last paint.
#include "gui/views/DeliveryView.h"
#include "support/DeliveryFixtures.h"
#include "support/processor/ProcessorTestProbe.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

namespace DeliveryViewWindowTests
{
namespace
{

using namespace quillfen::test;

TEST (DeliveryViewWindow, RestingOnAChipShowsItsTooltipWindow)
{
    if (! displayAvailable())
        GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

    auto p = makeQuietProcessor();
    DeliveryView view (*p);
    view.setBounds (40, 40, 1256, 466);
    // A live current pass above 0.0 dBTP: the TRUE PEAK chip reads ATTENTION.
    p->liveAnalyzer.prepare (48000.0, 480);
    p->liveAnalyzer.consumePendingResetOnAudioThread();
    plantWindow (p->liveAnalyzer.passWindow, 48000.0, { .seconds = 20.0, .truePeakDbtp = 0.5f });
    p->liveAnalyzer.hostPositionAvailable.store (true);

    ShownWindow window (view);
    ASSERT_TRUE (window.isShown()) << window.failure();
    juce::TooltipWindow tooltips (nullptr, 50);

    view.refresh (0.0);
    view.createComponentSnapshot (view.getLocalBounds()); // a paint records the chip areas
    ASSERT_EQ (view.rowStatuses[DeliveryView::truePeakRow], 2);

    const auto chip = view.chipAreas[DeliveryView::truePeakRow].getCentre().roundToInt();
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (view.localPointToGlobal (chip).toFloat());
    ASSERT_TRUE (waitUntil ([&] { return view.getMouseXYRelative() == chip; }));
    EXPECT_EQ (view.getTooltip(), DeliveryView::chipTooltip (2, true));

    ASSERT_TRUE (waitUntil ([&] { return tooltips.isVisible(); }, std::chrono::seconds (10)))
        << "the tooltip window never appeared";
    EXPECT_EQ (tooltips.getTipFor (view), DeliveryView::chipTooltip (2, true));
    EXPECT_TRUE (tooltips.getTipFor (view).startsWith ("ATTENTION: crossed the attention boundary."));
}

} // namespace
} // namespace DeliveryViewWindowTests
