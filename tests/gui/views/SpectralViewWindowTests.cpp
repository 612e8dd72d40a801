// The SPECTRAL view's strip on the test display: the SPEED chip opens the framework's own
// popup menu, and the item chosen in it reaches the live spectrum.
#include "SpectralViewTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

using namespace quillfen::test;

namespace
{
    bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

    /** The view under its strip row, placed as the analysis surface places them. */
    struct StripHost : juce::Component
    {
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
            for (const auto& item : view.getControlStripItems())
                view.addChildComponent (item.component);
        }

        void paint (juce::Graphics& g) override { g.fillAll (KestovarGUIPalette::panel); }

        SpectralView& view;
    };
}

/** A host window on the display, shown only while the test holds the shared turn: a window
    shown later by another test would take the focus. */
class SpectralViewWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

        turn = std::make_unique<JackServerTurn>();
        ASSERT_TRUE (turn->isHeld());

        host.setTopLeftPosition (40, 40);
        host.addToDesktop (0);
        host.setVisible (true);
        host.toFront (true);
        ASSERT_TRUE (waitUntil ([this] { return host.isShowing() && host.getPeer() != nullptr; }));
        peer = host.getPeer();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (host.isOnDesktop())
            host.removeFromDesktop();
    }

    void clickAt (juce::Point<int> positionInHost)
    {
        const auto at = positionInHost.toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 1);
    }

    std::unique_ptr<JackServerTurn> turn;
    std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
    SpectralView view { *processor };
    StripHost host { view };
    juce::ComponentPeer* peer = nullptr;
};

TEST_F (SpectralViewWindow, SpeedChipOpensTheMenuAndTheChosenItemSetsTheLineResponse)
{
    ASSERT_TRUE (view.speedChip.isShowing());
    const auto changes = processor->sessionChangeCount;

    clickAt (view.speedChip.getBoundsInParent().getCentre());
    juce::Component* menu = nullptr;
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
    ImageProbe (menu->createComponentSnapshot (menu->getLocalBounds()), currentTestName() + "-menu").save();
    ImageProbe (host.createComponentSnapshot (host.getLocalBounds()), currentTestName() + "-strip").save();

    // Up from no highlighted item reaches the last one, "Smooth".
    menu->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    ASSERT_TRUE (waitUntil ([this] { return processor->liveSpectrum.lineResponse.load() == 2; }))
        << "the choice never arrived";
    EXPECT_EQ (processor->sessionChangeCount, changes + 1);
    EXPECT_EQ (view.speedChip.text, "SPEED: SMOOTH");
    EXPECT_TRUE (waitUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
}
