// The clear-recent, save-session and session-error cards: their lines and layouts, answers
// given at most once, and the real File menu driven through them, the cards installed as the
// processor's hooks.
#include "OverlayTestSupport.h"

#include "app/SessionMenu.h"
#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <optional>

namespace SessionOverlaysTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    // Tests on this fixture show and click the cards directly, with no menu or session hooks
    // behind them. The host is declared after the processor it refers to, so it is destroyed
    // first.
    class SessionCards : public ::testing::Test
    {
    protected:
        std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
        OverlayHost host { *processor };
    };
}

TEST_F (SessionCards, ClearRecentCardLinesAndButtons)
{
    OverlayFrame::show (host.clearRecent);
    auto& card = host.clearRecent;
    EXPECT_EQ (paintedTexts (card), juce::StringArray ({ "CLEAR RECENT SESSIONS?", "This removes the recent-session list only.",
                                                         "Your saved session files will not be deleted." }));
    EXPECT_EQ (card.textRows()[1].area, juce::Rectangle<float> (488.0f, 389.0f + 36.0f, 384.0f, 13.0f));
    EXPECT_EQ (card.textRows()[2].area.getY(), 389.0f + 49.0f);
    // Two equal buttons fill the 384 px column: (384 - 8) / 2 = 188, the second starting at 488 +
    // 188 + 8 = 684.
    EXPECT_EQ (card.clearButton.getBounds(), juce::Rectangle<int> (488, 485, 188, 18));
    EXPECT_EQ (card.cancelButton.getBounds(), juce::Rectangle<int> (684, 485, 188, 18));
    EXPECT_EQ (card.clearButton.text, "CLEAR");
    EXPECT_EQ (card.clearButton.getTooltip(), "");
    EXPECT_EQ (card.cancelButton.getTooltip(), "Leave the recent-session list as it is.");
    ImageProbe (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background)).save();
}

TEST_F (SessionCards, SaveCardLinesAndButtonsFromTheRight)
{
    auto& card = host.saveSession;
    card.sessionName = "Untitled";
    OverlayFrame::show (card);
    EXPECT_EQ (paintedTexts (card),
               juce::StringArray ({ "SAVE THIS SESSION?", "\"Untitled\" has changes that have not been saved." }));
    EXPECT_EQ (card.textRows()[1].area, juce::Rectangle<float> (514.0f, 398.0f + 34.0f, 332.0f, 13.0f));

    // Placed from the column's right edge, 514 + 332 = 846, with 8 px gaps: CANCEL starts at 846 -
    // 62 = 784, the middle button at 784 - 8 - 84 = 692 and SAVE at 692 - 8 - 58 = 626. Widening
    // one button therefore moves those to its left.
    EXPECT_EQ (card.saveButton.getBounds(), juce::Rectangle<int> (626, 476, 58, 18));
    EXPECT_EQ (card.dontSaveButton.getBounds(), juce::Rectangle<int> (692, 476, 84, 18));
    EXPECT_EQ (card.cancelButton.getBounds(), juce::Rectangle<int> (784, 476, 62, 18));
    EXPECT_EQ (card.saveButton.text, "SAVE");
    // The apostrophe is a typographic one outside ASCII, so juce::String must be told to read the
    // literal as UTF-8.
    EXPECT_EQ (card.dontSaveButton.text, juce::String::fromUTF8 ("DON’T SAVE"));
    EXPECT_EQ (card.cancelButton.text, "CANCEL");
    EXPECT_EQ (card.saveButton.getTooltip(), "Save this session, then continue.");
    EXPECT_EQ (card.dontSaveButton.getTooltip(), "Continue without saving. The changes since the last save are lost.");
    EXPECT_EQ (card.cancelButton.getTooltip(), "Stay here. Nothing is saved and nothing is discarded.");
    ImageProbe (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background)).save();
}

TEST_F (SessionCards, ErrorCardMessageIsCentred56PxBelowTheTopAndNotClipped)
{
    auto& card = host.sessionError;
    card.title = "Could not open that session";
    card.message = "That session file no longer exists.";
    OverlayFrame::show (card);

    EXPECT_EQ (paintedTexts (card),
               juce::StringArray ({ "SESSION ERROR", "Could not open that session", "That session file no longer exists." }));
    const auto rows = card.textRows();
    EXPECT_EQ (rows[1].area, juce::Rectangle<float> (514.0f, 397.0f + 34.0f, 332.0f, 16.0f));
    EXPECT_EQ (rows[1].colour, KestovarGUIPalette::brandPink);
    EXPECT_EQ (rows[2].area, juce::Rectangle<float> (514.0f, 397.0f + 54.0f, 332.0f, 4.0f));
    EXPECT_EQ (card.okButton.getBounds(), juce::Rectangle<int> (788, 477, 58, 18));
    EXPECT_EQ (card.okButton.text, "OK");
    EXPECT_EQ (card.okButton.getTooltip(), "Dismiss this message. Nothing else changes.");

    ImageProbe (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background)).save();

    // The line is centred 56 px below the card's top, in a row of 4 px that does not clip
    // it: the whole text is drawn, its glyphs reaching well below the row's bottom (455).
    EXPECT_EQ (rows[2].area.getCentreY(), 397.0f + 56.0f);
    // The title row spans 431 to 447, inside the region measured below, so it is blanked to leave
    // the message as the only ink there.
    card.title = {};
    ImageProbe shot (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background), currentTestName() + "-message");
    // The region runs from 430 to 470: room for glyphs that leave their 4 px row, but ending above
    // the OK button at 477. Pixels that differ from the panel colour by more than the tolerance of
    // 12 count as ink.
    const auto ink = shot.boundsOfAllBut (KestovarGUIPalette::panel, 12, { 514, 430, 332, 40 });
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_GE (ink.getHeight(), 7) << ink.toString();
    // Text clipped to its row could cover only 451 to 455, 4 px, and would fail both this check
    // and the 7 px height above.
    EXPECT_GT (ink.getBottom(), 457) << ink.toString();
    EXPECT_LE (ink.getY(), 451) << ink.toString();
}

TEST_F (SessionCards, EachAnswerIsDeliveredAtMostOnce)
{
    std::vector<bool> recentAnswers;
    host.clearRecent.onAnswer = [&] (bool answer) { recentAnswers.push_back (answer); };
    OverlayFrame::show (host.clearRecent);
    host.clearRecent.clearButton.onClick();
    // The card is already hidden when this second click arrives, and finish is one more way in.
    // Only the first answer, true, may get out.
    host.clearRecent.clearButton.onClick();
    host.clearRecent.finish (false);
    EXPECT_EQ (recentAnswers, std::vector<bool> { true });
    EXPECT_FALSE (host.clearRecent.isVisible());
    EXPECT_FALSE (host.clearRecent.onAnswer);

    std::vector<SaveSessionOverlay::Choice> choices;
    // Pointers to members let one loop press the three buttons in turn on the same card. Reusing
    // the card also shows that it can ask again after an answer.
    const std::pair<ChipButton SaveSessionOverlay::*, SaveSessionOverlay::Choice> buttons[] {
        { &SaveSessionOverlay::saveButton, SaveSessionOverlay::save },
        { &SaveSessionOverlay::dontSaveButton, SaveSessionOverlay::dontSave },
        { &SaveSessionOverlay::cancelButton, SaveSessionOverlay::cancel },
    };
    for (const auto& [button, expected] : buttons)
    {
        choices.clear();
        host.saveSession.sessionName = "Mix";
        host.saveSession.onChoice = [&] (SaveSessionOverlay::Choice choice) { choices.push_back (choice); };
        OverlayFrame::show (host.saveSession);
        (host.saveSession.*button).onClick();
        (host.saveSession.*button).onClick();
        EXPECT_EQ (choices, std::vector<SaveSessionOverlay::Choice> { expected });
        EXPECT_FALSE (host.saveSession.isVisible());
        // The name goes with the answer, so a later question cannot quote the previous session.
        EXPECT_TRUE (host.saveSession.sessionName.isEmpty());
    }
}

TEST_F (SessionCards, FinishAndDismissWithoutACallbackOnlyHide)
{
    for (auto* overlay : std::initializer_list<juce::Component*> { &host.clearRecent, &host.saveSession, &host.sessionError })
        OverlayFrame::show (*overlay);
    host.sessionError.title = "Could not save";
    host.sessionError.message = "That session could not be written.";

    // onAnswer and onChoice are empty here, and calling an empty std::function throws
    // std::bad_function_call, so finish has to test them first.
    host.clearRecent.finish (true);
    host.saveSession.finish (SaveSessionOverlay::save);
    host.sessionError.okButton.onClick();
    for (auto* overlay : std::initializer_list<juce::Component*> { &host.clearRecent, &host.saveSession, &host.sessionError })
        EXPECT_FALSE (overlay->isVisible());
    EXPECT_TRUE (host.sessionError.title.isEmpty());
    EXPECT_TRUE (host.sessionError.message.isEmpty());
}

//==============================================================================
namespace
{
    using Quillfen::SessionMenu;

    /** The File menu of the application on a quiet processor, its questions answered by the
        cards and its file choosers by the test. */
    class MenuThroughCards : public ::testing::Test
    {
    protected:
        MenuThroughCards()
        {
            // Routes the processor's questions to the cards, so askThen in the tests below shows a
            // card and goes on only when one of its buttons is pressed.
            installSessionHooks (*processor, host.clearRecent, host.saveSession, host.sessionError);
            // Stands in for the file dialog: the request is kept for inspection and the callback
            // for answerChooser, so a save stays suspended until the test supplies a file.
            menu.launchChooser = [this] (const SessionMenu::ChooserRequest& request, SessionMenu::ChooserCallback callback)
            {
                requests.push_back (request);
                pendingChooser = std::move (callback);
            };
        }

        // Answers the one waiting chooser. The stored callback is emptied before it runs, so a
        // callback that opens another chooser can store the new one without having it wiped
        // afterwards.
        void answerChooser (const juce::File& file)
        {
            ASSERT_TRUE (pendingChooser);
            std::exchange (pendingChooser, nullptr) (file);
        }

        std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
        OverlayHost host { *processor };
        juce::PropertySet settings;
        // The controller uses the processor and the settings, and the menu uses the controller.
        // Keep this order of declaration, since members are constructed in it and destroyed in
        // reverse.
        SessionController controller { *processor, &settings };
        SessionMenu menu { controller, processor.get() };
        TemporaryFolder scratch;
        std::vector<SessionMenu::ChooserRequest> requests;
        SessionMenu::ChooserCallback pendingChooser;
        int continued = 0;
        // Counts its runs, so a continuation called twice fails a test just as one that was not
        // called.
        std::function<void()> continuation = [this] { ++continued; };
    };
}

TEST_F (MenuThroughCards, OnlyClearRemovesTheRecentSessions)
{
    // Puts one entry in the list so that the settings key exists and its removal can be seen. The
    // session file itself is not created; the list does not need it here.
    controller.writeRecent ({ scratch.file ("Mix.qfnsession") });
    ASSERT_TRUE (settings.containsKey ("recentSessions"));

    menu.menuItemSelected (SessionMenu::clearRecentSessions, 0);
    ASSERT_TRUE (host.clearRecent.isVisible());
    host.clearRecent.cancelButton.onClick();
    EXPECT_TRUE (settings.containsKey ("recentSessions"));

    menu.menuItemSelected (SessionMenu::clearRecentSessions, 0);
    host.clearRecent.finish (false); // Escape
    EXPECT_TRUE (settings.containsKey ("recentSessions"));

    menu.menuItemSelected (SessionMenu::clearRecentSessions, 0);
    host.clearRecent.clearButton.onClick();
    EXPECT_FALSE (settings.containsKey ("recentSessions"));
    EXPECT_FALSE (host.clearRecent.isVisible());
}

TEST_F (MenuThroughCards, CleanSessionGoesOnWithoutAsking)
{
    // A count of 0 stands for a session without unsaved changes; askThen then runs the
    // continuation before it returns.
    ASSERT_EQ (processor->sessionChangeCount, 0u);
    menu.askThen (continuation);
    EXPECT_EQ (continued, 1);
    EXPECT_FALSE (host.saveSession.isVisible());
}

TEST_F (MenuThroughCards, SaveContinuesOnlyAfterTheSessionWasWritten)
{
    // The count is set by hand to make the session unsaved without editing anything. With no
    // current file, its name is given as "Untitled".
    processor->sessionChangeCount = 3;
    menu.askThen (continuation);
    ASSERT_TRUE (host.saveSession.isVisible());
    EXPECT_EQ (paintedTexts (host.saveSession)[1], "\"Untitled\" has changes that have not been saved.");
    EXPECT_EQ (continued, 0);

    host.saveSession.saveButton.onClick();
    ASSERT_EQ (requests.size(), 1u) << "an untitled session asks where to save";
    EXPECT_EQ (continued, 0);
    const auto target = scratch.file ("Mix.qfnsession");
    // Choosing the file completes the chain within this call: the session is written, the change
    // count falls to 0 and the continuation runs.
    answerChooser (target);
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (processor->sessionChangeCount, 0u);
    EXPECT_EQ (continued, 1);
    EXPECT_FALSE (host.sessionError.isVisible());
}

TEST_F (MenuThroughCards, FailedSaveShowsTheErrorCardAndStops)
{
    // A known file lets the save skip the chooser and go straight to the writer, which the next
    // line makes fail.
    controller.currentSessionFile = scratch.file ("Mix.qfnsession");
    controller.writeBytes = [] (juce::OutputStream&, const void*, size_t) { return false; };
    processor->sessionChangeCount = 1;

    menu.askThen (continuation);
    EXPECT_EQ (paintedTexts (host.saveSession)[1], "\"Mix\" has changes that have not been saved.");
    host.saveSession.saveButton.onClick();

    EXPECT_EQ (continued, 0);
    EXPECT_TRUE (requests.empty());
    ASSERT_TRUE (host.sessionError.isVisible());
    EXPECT_EQ (host.sessionError.title, "Could not save");
    EXPECT_EQ (host.sessionError.message, "That session could not be written.");
    EXPECT_EQ (paintedTexts (host.sessionError),
               juce::StringArray ({ "SESSION ERROR", "Could not save", "That session could not be written." }));
    // A failed save must leave the count alone; at 0 the session would pass for saved, and the
    // next askThen would go on without asking.
    EXPECT_EQ (processor->sessionChangeCount, 1u);

    host.sessionError.dismiss();
    EXPECT_FALSE (host.sessionError.isVisible());
    EXPECT_EQ (continued, 0);
}

TEST_F (MenuThroughCards, DontSaveContinuesAndCancelDoesNothing)
{
    processor->sessionChangeCount = 2;

    menu.askThen (continuation);
    host.saveSession.dontSaveButton.onClick();
    EXPECT_EQ (continued, 1);
    // The count stays at 2, so the session is still unsaved and the two prompts that follow are
    // asked again.
    EXPECT_EQ (processor->sessionChangeCount, 2u) << "nothing saved";

    menu.askThen (continuation);
    host.saveSession.cancelButton.onClick();
    menu.askThen (continuation);
    host.saveSession.finish (SaveSessionOverlay::cancel); // Escape
    EXPECT_EQ (continued, 1);
    EXPECT_TRUE (requests.empty());
    EXPECT_FALSE (host.saveSession.isVisible());
}

TEST_F (MenuThroughCards, ASecondSavePromptDropsTheFirstCallerUnanswered)
{
    processor->sessionChangeCount = 1;
    int firstContinued = 0;
    menu.askThen ([&firstContinued] { ++firstContinued; });
    // The second prompt replaces the callback held by the card, so the first caller is forgotten
    // and does not receive a choice made for another question.
    menu.askThen (continuation);

    host.saveSession.dontSaveButton.onClick();
    EXPECT_EQ (firstContinued, 0);
    EXPECT_EQ (continued, 1);
}

TEST_F (MenuThroughCards, AnUnopenableSessionShowsTheReadersMessageAndALaterOneReplacesIt)
{
    menu.openFile (scratch.file ("gone.qfnsession"));
    ASSERT_TRUE (host.sessionError.isVisible());
    EXPECT_EQ (host.sessionError.title, "Could not open that session");
    // The reader's exact wording is left open; the first message is kept only to see that the next
    // one differs.
    const auto first = host.sessionError.message;
    EXPECT_FALSE (first.isEmpty());

    const auto garbage = scratch.file ("garbage.qfnsession");
    ASSERT_TRUE (garbage.replaceWithText ("{ not a session"));
    // Opened while the first error is still showing, so the card has to take the new message
    // without being dismissed in between.
    menu.openFile (garbage);
    EXPECT_TRUE (host.sessionError.isVisible());
    EXPECT_NE (host.sessionError.message, first);
}

} // namespace
} // namespace SessionOverlaysTests
