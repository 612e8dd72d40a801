// The cards in a window on the test display: a card shown with the focus holds it itself, so
// Return and Space go on to the editor behind and press no button; clicks still press the
// buttons without moving the focus, and clicks on the dimmed window reach nothing behind it.
#include "OverlayTestSupport.h"

#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"
#include "support/processor/ShownWindow.h"

#include <gtest/gtest.h>

namespace OverlayWindowTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    /** A panel under the cards that counts the presses reaching it. */
    struct PanelBehind : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    };
}

/** The stand-in editor as a window of its own, shown with the keyboard focus. */
class OverlayWindow : public ::testing::Test
{
protected:
    // Order matters here: the processor gets its hooks and one analysed file first, and the window
    // opens last, once the panel and the focus setting are in place.
    void SetUp() override
    {
        // The skip returns from SetUp and keeps the test body from running, so no test meets a
        // null window.
        if (! displayAvailable())
            GTEST_SKIP() << "no display: scripts/test runs the tests under Xvfb";

        // The device runs at 48000 Hz while the file in slot 0 is written at 44100 Hz. That
        // difference gives the sample rate card something to ask about, and both rates are listed
        // as available.
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->availableSampleRates = { 44100.0, 48000.0 };
        // Counts the requests instead of touching a device, so a test can tell that no key press
        // asked for a rate switch.
        processor->switchDeviceSampleRate = [this] (double) { ++rateSwitches; return true; };
        processor->promptSlotLoad = [this] (const juce::File& file) { return askSlotLoad (host.slotLoad, file); };
        installSessionHooks (*processor, host.clearRecent, host.saveSession, host.sessionError);
        ASSERT_TRUE (analyseInSlot (*processor, 0, writeTone (folder, "master.wav", 0.5, 44100.0)));

        // Index 0 puts the panel behind the cards added by the host's constructor, so it gets a
        // click only when no card is in the way.
        host.addAndMakeVisible (panel, 0);
        host.setWantsKeyboardFocus (true);
        host.setTopLeftPosition (40, 40);
        window = std::make_unique<ShownWindow> (host, host);
        ASSERT_TRUE (window->isShown()) << window->failure();
    }

    void pressKey (int code) { window->pressKey (juce::KeyPress (code)); }
    void mouseAt (juce::Point<int> position, bool down) { window->mouseAt (position, down); }
    void clickAt (juce::Point<int> position) { window->clickAt (position); }

    /** No button of any card has the keyboard focus. */
    bool noButtonFocused()
    {
        // Passing true also counts focus held by a child of the button, so nested components
        // cannot hide a focused button.
        for (auto* overlay : host.overlays())
            for (auto* child : overlay->getChildren())
                if (child->hasKeyboardFocus (true))
                    return false;
        return true;
    }

    // Members are destroyed in reverse order: the window goes before the panel and the host it
    // shows, and the host goes before the processor its cards were built on.
    std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
    TemporaryFolder folder;
    OverlayHost host { *processor };
    PanelBehind panel;
    std::unique_ptr<ShownWindow> window;
    int rateSwitches = 0;
};

// Runs the same steps over a table of six cards. Each entry says how to raise its card, what must
// still hold after the two keys, and how to close it again.
TEST_F (OverlayWindow, EveryCardHoldsTheFocusAndReturnAndSpacePressNothing)
{
    // With the panel over the whole host, the cards are tested above another component rather than
    // above bare background.
    panel.setBounds (host.getLocalBounds());
    const auto dropped = writeTone (folder, "dropped.wav", 0.5);
    int clearAnswers = 0, saveAnswers = 0;
    // Taken before any card is shown. The sample rate entry compares it with the slot's checked
    // id: as long as the two differ, the question has not been settled by a key press.
    const auto slotAId = processor->fileSessions[0].analysis.publication().analysisId;

    struct Case
    {
        const char* card;
        juce::Component& overlay;
        // An ASSERT inside one of these lambdas returns from the lambda alone, so the loop checks
        // the card's visibility again after calling it.
        std::function<void()> show;
        std::function<bool()> unchanged;
        std::function<void()> close;
    };
    const Case cases[] {
        { "slot load", host.slotLoad,
          [&] { ASSERT_TRUE (processor->requestFileAnalysis (dropped)); },
          [&] { return host.slotLoad.pendingFile == dropped && processor->fileSessions[0].analysis.file.getFileName() == "master.wav"
                       && ! processor->fileSessions[1].isOccupied(); },
          [&] { host.slotLoad.cancelButton.onClick(); } },
        { "sample rate", host.rateMismatch,
          [&] { ASSERT_TRUE (host.rateMismatch.askAbout (0)); },
          [&] { return rateSwitches == 0 && processor->fileSessions[0].rateCheckedAnalysisId != slotAId
                       && processor->fileSessions[0].isAnalysed(); },
          [&] { host.rateMismatch.continueButton.onClick(); } },
        { "clear recent", host.clearRecent,
          [&] { processor->promptClearRecent ([&] (bool) { ++clearAnswers; }); },
          [&] { return clearAnswers == 0; },
          [&] { host.clearRecent.finish (false); } },
        { "clear slot", host.clearSlot,
          [&] { openClearSlot (host.clearSlot, 0); },
          [&] { return host.clearSlot.slot == 0 && processor->fileSessions[0].isAnalysed(); },
          [&] { host.clearSlot.cancel(); } },
        { "save session", host.saveSession,
          [&] { processor->promptSaveSession ("Mix", [&] (QuillfenAudioProcessor::SessionSaveChoice) { ++saveAnswers; }); },
          [&] { return saveAnswers == 0 && host.saveSession.sessionName == "Mix"; },
          [&] { host.saveSession.finish (SaveSessionOverlay::cancel); } },
        { "session error", host.sessionError,
          [&] { processor->showSessionMessage ("Could not save", "That session could not be written."); },
          [&] { return host.sessionError.title == "Could not save"; },
          [&] { host.sessionError.dismiss(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.card);
        host.keysReachingHost.clear();
        c.show();
        ASSERT_TRUE (c.overlay.isVisible());
        // Focus can arrive after the call that shows the card, so it is polled. Passing false asks
        // for focus on the card itself and does not accept a focused child.
        ASSERT_TRUE (waitUntil ([&] { return c.overlay.hasKeyboardFocus (false); })) << "the card holds the focus";
        EXPECT_TRUE (noButtonFocused());

        pressKey (juce::KeyPress::returnKey);
        pressKey (juce::KeyPress::spaceKey);
        EXPECT_TRUE (c.overlay.isVisible());
        EXPECT_TRUE (c.unchanged());
        EXPECT_TRUE (c.overlay.hasKeyboardFocus (false));
        // Asserted rather than expected, because the next two lines index the vector and would
        // read past its end if a key had been lost.
        ASSERT_EQ (host.keysReachingHost.size(), 2u) << "the keys go on to the editor";
        EXPECT_EQ (host.keysReachingHost[0].getKeyCode(), juce::KeyPress::returnKey);
        EXPECT_EQ (host.keysReachingHost[1].getKeyCode(), juce::KeyPress::spaceKey);

        ImageProbe (host.createComponentSnapshot (host.getLocalBounds()), currentTestName() + "-" + juce::String (c.card).replace (" ", "-")).save();
        // Closes the card through its own answer, so the next entry starts with no card up. This
        // runs after the unchanged check, since answering may change the counters that check
        // reads.
        c.close();
        EXPECT_FALSE (c.overlay.isVisible());
    }
}

TEST_F (OverlayWindow, AClickPressesAButtonWithoutTakingTheFocusFromTheCard)
{
    std::vector<QuillfenAudioProcessor::SessionSaveChoice> answers;
    processor->promptSaveSession ("Mix", [&] (QuillfenAudioProcessor::SessionSaveChoice choice) { answers.push_back (choice); });
    auto& card = host.saveSession;
    ASSERT_TRUE (waitUntil ([&] { return card.hasKeyboardFocus (false); }));

    const auto cancelCentre = card.cancelButton.getBounds().getCentre();
    // Press and release are sent apart so that the state in between can be inspected: the button
    // is down while the focus is still on the card.
    mouseAt (cancelCentre, true);
    EXPECT_TRUE (card.cancelButton.pressed);
    EXPECT_TRUE (card.hasKeyboardFocus (false));
    EXPECT_FALSE (card.cancelButton.hasKeyboardFocus (false));
    EXPECT_FALSE (card.cancelButton.showFocusRing);

    mouseAt (cancelCentre, false);
    // Comparing the whole vector proves that the release gave exactly one answer, and that it was
    // cancel.
    EXPECT_EQ (answers, std::vector<QuillfenAudioProcessor::SessionSaveChoice> { QuillfenAudioProcessor::SessionSaveChoice::cancel });
    EXPECT_FALSE (card.isVisible());
}

TEST_F (OverlayWindow, ClicksOnTheDimmedWindowReachNothingBehindIt)
{
    // The panel covers the whole host, so a click that slips past the card is counted wherever it
    // lands.
    panel.setBounds (host.getLocalBounds());
    processor->showSessionMessage ("Could not save", "That session could not be written.");
    ASSERT_TRUE (host.sessionError.isVisible());

    for (const auto p : { juce::Point<int> { 20, 20 }, { 680, 300 }, { 500, 420 } })
        clickAt (p);
    EXPECT_EQ (panel.presses, 0);
    EXPECT_TRUE (host.sessionError.isVisible());
    EXPECT_EQ (host.sessionError.title, "Could not save");

    // The counter-check: the first point is clicked again with the card gone and now counts once,
    // so the zero above was the card's doing and not a click that missed the window.
    host.sessionError.dismiss();
    clickAt ({ 20, 20 });
    EXPECT_EQ (panel.presses, 1) << "without a card the panel is reached";
}

} // namespace
} // namespace OverlayWindowTests
