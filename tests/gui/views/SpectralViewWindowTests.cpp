// The SPECTRAL view's strip on the test display: the SPEED chip opens the framework's own
// popup menu, and the item chosen in it reaches the live spectrum.
#include "SpectralViewTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

namespace SpectralViewWindowTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** The view under its strip row, placed as the analysis surface places them. */
    struct StripHost : juce::Component
    {
        // Lays the chips out from left to right and takes them out of the view, since a component
        // has one parent at a time. A chip of width 60 gets bounds 68 wide at x = 4, and the next
        // one starts at 4 + 76 = 80, which leaves a gap of 8. The final x is also the width of the
        // view and the host.
        explicit StripHost (SpectralView& v) : view (v)
        {
            int x = 4;
            for (const auto& item : view.getControlStripItems())
            {
                addAndMakeVisible (item.component);
                item.component->setBounds (x, 3, item.width + 8, 20);
                x += item.width + 16;
            }
            addAndMakeVisible (view);
            view.setBounds (0, 36, x, 200);
            setSize (x, 236);
            view.refresh (0.0);
        }

        ~StripHost() override
        {
            // Gives the chips back to the view as hidden children, undoing the reparenting in the
            // constructor. The view must still be alive here.
            for (const auto& item : view.getControlStripItems())
                view.addChildComponent (item.component);
        }

        void paint (juce::Graphics& g) override { g.fillAll (KestovarGUIPalette::panel); }

        SpectralView& view;
    };
}

/** A host window on the display. */
class SpectralViewWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests can use the window
        // without checking it for null.
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

        host.setTopLeftPosition (40, 40);
        window = std::make_unique<ShownWindow> (host);
        ASSERT_TRUE (window->isShown()) << window->failure();
    }

    // Closes a menu that a failed assertion left open, while the view and the window still exist.
    void TearDown() override { juce::PopupMenu::dismissAllActiveMenus(); }

    void clickAt (juce::Point<int> positionInHost) { window->clickAt (positionInHost); }

    // The order of these members matters: each is built from the one before it, and they are
    // destroyed in reverse, so the window goes before the host it shows and the view before its
    // processor.
    std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
    SpectralView view { *processor };
    StripHost host { view };
    std::unique_ptr<ShownWindow> window;
};

TEST_F (SpectralViewWindow, SpeedChipOpensTheMenuAndTheChosenItemSetsTheLineResponse)
{
    ASSERT_TRUE (view.speedChip.isShowing());
    // Read before the click, so that the comparison at the end counts only what this choice
    // changed.
    const auto changes = processor->sessionChangeCount;

    // The chip's parent is now the host, so these bounds are already in the coordinates that
    // clickAt takes.
    clickAt (view.speedChip.getBoundsInParent().getCentre());
    juce::Component* menu = nullptr;
    // The menu appears through the message loop, so the test polls. The pointer is captured by
    // reference and stays usable after the wait.
    ASSERT_TRUE (waitUntil ([&menu]
    {
        menu = juce::Component::getCurrentlyModalComponent();
        return menu != nullptr && menu->isShowing();
    })) << "the speed menu never opened";

    // The menu opens at the chip, below it.
    const auto chipOnScreen = view.speedChip.getScreenBounds();
    const auto menuOnScreen = menu->getScreenBounds();
    EXPECT_GE (menuOnScreen.getY(), chipOnScreen.getY());
    EXPECT_LT (std::abs (menuOnScreen.getX() - chipOnScreen.getX()), 40);
    // Both pictures are taken while the menu is up, because the menu component goes away once an
    // item is chosen.
    ImageProbe (menu->createComponentSnapshot (menu->getLocalBounds()), currentTestName() + "-menu").save();
    ImageProbe (host.createComponentSnapshot (host.getLocalBounds()), currentTestName() + "-strip").save();

    // Up from no highlighted item reaches the last one, "Smooth".
    menu->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // The keys go straight to the menu component, so the result does not depend on which window
    // has the keyboard focus.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // 2 is the line response stored for the item "Smooth". It arrives asynchronously, hence the
    // wait.
    ASSERT_TRUE (waitUntil ([this] { return processor->liveSpectrum.lineResponse.load() == 2; }))
        << "the choice never arrived";
    EXPECT_EQ (processor->sessionChangeCount, changes + 1);
    EXPECT_EQ (view.speedChip.text, "SPEED: SMOOTH");
    EXPECT_TRUE (waitUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
}

TEST_F (SpectralViewWindow, APopupClickOnThePlotOpensTheSpeedMenuOnlyUnderLine)
{
    // The view sits at (0, 36) in the host, so this point is (300, 136) in window coordinates.
    const auto onPlot = view.getBoundsInParent().getPosition() + juce::Point<int> (300, 100);
    // Sends a press and a release at the same point directly to the window's peer, so that nothing
    // counts as a drag.
    const auto press = [this, onPlot] (juce::ModifierKeys buttons)
    {
        // The framework takes the keys held from its own keyboard state, the buttons from the event.
        juce::ModifierKeys::currentModifiers = buttons.withoutMouseButtons();
        window->peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, onPlot.toFloat(), buttons,
                                         juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                         juce::Time::currentTimeMillis());
        window->peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, onPlot.toFloat(), juce::ModifierKeys(),
                                         juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                         juce::Time::currentTimeMillis());
        // Without this, the ctrl key of one case would still read as held in the next.
        juce::ModifierKeys::currentModifiers = {};
    };
    const auto menuOpens = []
    {
        // The case that expects no menu waits out this whole limit.
        return waitUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, std::chrono::milliseconds (1500));
    };

    struct Case { SpectralView::Foreground foreground; juce::ModifierKeys buttons; bool opens; };
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    for (const auto& c : { Case { SpectralView::Foreground::line, right, true }, Case { SpectralView::Foreground::line, ctrlLeft, true },
                           Case { SpectralView::Foreground::bars, right, false } })
    {
        view.applyForeground (c.foreground);
        press (c.buttons);
        EXPECT_EQ (menuOpens(), c.opens) << (int) c.foreground;
        // The popup press must not start dragging a band as well.
        EXPECT_EQ (view.dragMode, SpectralView::BandDrag::none);
        juce::PopupMenu::dismissAllActiveMenus();
        // A menu still open here would make the next case see it as its own, and the bars case
        // would fail.
        ASSERT_TRUE (waitUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    }
}

TEST_F (SpectralViewWindow, TheTooltipReadsTheBandUnderTheRealPointer)
{
    view.applyForeground (SpectralView::Foreground::thirdOctave);
    auto& m = view.thirdOctaveModel;
    m.state = ThirdOctavePresentation::ready;
    m.hasValues = true;
    for (auto& band : m.bands)
        band = { ThirdOctavePresentation::value, 1.0e-2, -20.0 };
    view.createComponentSnapshot (view.getLocalBounds()); // a paint places the columns

    const auto& column = view.thirdOctaveColumns[17];
    // The pointer moves in whole pixels and is compared for equality below, so the column's middle
    // is rounded up: edges at 100 and 105 give 103.
    const juce::Point<int> local { (int) std::ceil ((column.leftX + column.rightX) / 2.0f), 100 };
    juce::Desktop::setMousePosition (view.localPointToGlobal (local));
    ASSERT_TRUE (waitUntil ([this, local] { return view.getMouseXYRelative() == local; })) << "the pointer never arrived";

    const auto text = view.getTooltip();
    EXPECT_TRUE (text.startsWith ("1 kHz third-octave band\n")) << text;
    // The tooltip found through the real pointer must equal the one looked up directly for that
    // point.
    EXPECT_EQ (text, view.thirdOctaveTooltipAt (local));
}

} // namespace
} // namespace SpectralViewWindowTests
