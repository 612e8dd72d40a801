// The framework's loop leaves a window's events unhandled in two cases: events moved into
// Xlib's queue by a request that waited for its reply, and events behind a message queue
// that never runs empty. The pump hands both to the framework's handler.
#include "app/X11Queue.h"
#include "app/standalone/X11EventPump.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace X11EventPumpTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    struct PressCounter : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        void mouseUp (const juce::MouseEvent&) override {}
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
        int presses = 0;
    };

    struct PumpFixture : ::testing::Test
    {
        void SetUp() override
        {
            if (! displayAvailable())
                GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";
            counter.setBounds (100, 100, 200, 120);
            shown = std::make_unique<ShownWindow> (counter);
            ASSERT_TRUE (shown->isShown()) << shown->failure();
            waitUntil ([] { return false; }, std::chrono::milliseconds (200));
        }

        void TearDown() override
        {
            // The release, as the pointer's button comes up, leaves the window's mouse state clean.
            if (shown != nullptr && shown->isShown())
                shown->mouseAt ({ 20, 20 }, false);
            shown.reset();
        }

        /** Keeps the message queue from ever running empty, as a program too slow for its
            own timers does, until `until` holds or `seconds` have passed; returns whether it
            held while the queue was still full. */
        bool floodUntil (const std::function<bool()>& until, double seconds)
        {
            // Shared with the posted steps, so that one still queued when this returns is safe.
            struct Flood
            {
                std::function<bool()> until;
                double end = 0.0;
                bool heldWhileFlooding = false;
                void step (std::shared_ptr<Flood> self)
                {
                    if (until())
                        heldWhileFlooding = true;
                    else if (juce::Time::getMillisecondCounterHiRes() < end)
                        juce::MessageManager::callAsync ([self] { self->step (self); });
                }
            };
            auto flood = std::make_shared<Flood>();
            flood->until = until;
            flood->end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
            juce::MessageManager::callAsync ([flood] { flood->step (flood); });
            waitUntil ([&] { return until() || juce::Time::getMillisecondCounterHiRes() >= flood->end + 500.0; },
                       std::chrono::milliseconds ((int) (seconds * 1000.0) + 5000));
            return flood->heldWhileFlooding;
        }

        PressCounter counter;
        std::unique_ptr<ShownWindow> shown;
    };
}

TEST_F (PumpFixture, AnEventLeftInXlibsQueueIsHandedToTheFrameworksHandler)
{
    // Whether the loop would leave the press waiting depends on what else reaches the
    // display meanwhile (other tests share it): here the pump is asked at once, before the
    // loop has had a turn since the sync.
    const int waitingBefore = queuedX11Events();
    queuePressBehindSync (shown->peer(), { 20, 20 });
    EXPECT_GT (queuedX11Events(), waitingBefore);

    Quillfen::X11EventPump pump;
    EXPECT_EQ (counter.presses, 0);
    EXPECT_TRUE (pump.handleWaitingEvents());
    EXPECT_EQ (counter.presses, 1) << "handled by the time the pump returns";
    EXPECT_EQ (queuedX11Events(), 0);
}

TEST_F (PumpFixture, AClickBehindAMessageQueueThatNeverEmptiesIsHandledWithThePump)
{
    const auto pressed = [&] { return counter.presses > 0; };

    // Without the pump the press waits until the queue runs empty.
    ASSERT_TRUE (sendPressFromAnotherClient (shown->peer(), { 20, 20 }));
    EXPECT_FALSE (floodUntil (pressed, 1.5));
    EXPECT_TRUE (waitUntil (pressed, std::chrono::seconds (5))) << "handled once the queue ran empty";
    shown->mouseAt ({ 20, 20 }, false);
    counter.presses = 0;

    Quillfen::X11EventPump pump;
    ASSERT_TRUE (sendPressFromAnotherClient (shown->peer(), { 20, 20 }));
    EXPECT_TRUE (floodUntil (pressed, 10.0)) << "the press waited for the queue to run empty";
    EXPECT_EQ (counter.presses, 1);
}

} // namespace
} // namespace X11EventPumpTests
