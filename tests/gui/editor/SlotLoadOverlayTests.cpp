// The slot-load card, filled by the slot-occupied prompt as the processor asks it: its buttons
// at the editor's size, its lines, and that each answer loads once, into the slot it names,
// or nothing at all.
#include "OverlayTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace SlotLoadOverlayTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    using Phase = FileAnalysis::AnalysisPhase;

    // Each test gets its own processor, card and temporary folder, so slot contents and recorded
    // loads never carry over from one test to the next.
    class SlotLoadCard : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The processor puts its question through this hook, and what askSlotLoad returns goes
            // straight back to it. Without the hook the card would never hear of an occupied slot.
            processor->promptSlotLoad = [this] (const juce::File& file) { return askSlotLoad (card(), file); };
            // Records each start with its slot, so the tests can tell one load from two, which the
            // final slot contents alone would not show.
            processor->onSlotLoadStarted = [this] (int slot, const juce::File& file) { started.push_back ({ slot, file }); };
        }

        SlotLoadOverlay& card() { return host.slotLoad; }

        /** Analyses a fresh tone in each of `slots`. */
        void fillSlots (std::initializer_list<int> slots)
        {
            // Each file is named after its slot, so slot 2 receives slot2.wav and a file that ends
            // up in the wrong slot shows by its name. A failing ASSERT_TRUE returns from this
            // helper only, not from the calling test.
            for (const int slot : slots)
            {
                const auto file = writeTone (folder, "slot" + juce::String (slot) + ".wav", 0.5);
                ASSERT_TRUE (analyseInSlot (*processor, slot, file)) << slot;
            }
        }

        /** What each slot holds: its analysis file, or "" when idle. */
        juce::StringArray slotFiles() const
        {
            // One entry per session, in session order, so an index here is a slot index. Idle
            // slots add an empty string instead of being skipped, which keeps later slots at their
            // own index.
            juce::StringArray files;
            for (const auto& session : processor->fileSessions)
                files.add (session.isOccupied() ? session.analysis.file.getFileName() : juce::String());
            return files;
        }

        // The order of these members matters: host binds to *processor and dropped is written into
        // folder, so each must be declared after what it uses. Destruction runs the other way, and
        // host goes before the processor.
        std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
        OverlayHost host { *processor };
        TemporaryFolder folder;
        juce::File dropped = writeTone (folder, "dropped.wav", 0.5);
        std::vector<std::pair<int, juce::File>> started;
    };
}

TEST_F (SlotLoadCard, OccupiedSlotWithAFreeOneOffersReplaceLoadIntoAndCancel)
{
    fillSlots ({ 0, 1 });
    // Taken before the request, so that a load starting without an answer would show as a
    // difference.
    const auto before = slotFiles();

    ASSERT_TRUE (processor->requestFileAnalysis (dropped));
    EXPECT_TRUE (card().isVisible());
    EXPECT_EQ (slotFiles(), before) << "nothing loads before an answer";
    // Filling the slots leaves this list empty, so whatever appears in it later comes from
    // answering the card.
    EXPECT_TRUE (started.empty());

    EXPECT_EQ (card().pendingFile, dropped);
    // Slots count from 0 and are lettered from A: the occupied slot 0 reads as A, and the first
    // free one, 2, as C.
    EXPECT_EQ (card().slot, 0);
    EXPECT_EQ (card().emptySlot, 2);
    // Three buttons share the 384 pixel row with gaps of 8: (384 - 16) / 3 gives 122 whole pixels,
    // so they start at 488, 488 + 130 = 618 and 618 + 130 = 748.
    EXPECT_EQ (card().replaceButton.getBounds(), juce::Rectangle<int> (488, 490, 122, 18));
    EXPECT_EQ (card().loadIntoButton.getBounds(), juce::Rectangle<int> (618, 490, 122, 18));
    EXPECT_EQ (card().cancelButton.getBounds(), juce::Rectangle<int> (748, 490, 122, 18));
    EXPECT_EQ (card().replaceButton.text, "REPLACE A");
    EXPECT_EQ (card().loadIntoButton.text, "LOAD INTO C");
    EXPECT_EQ (card().cancelButton.text, "CANCEL");
    EXPECT_EQ (card().replaceButton.getTooltip(), "Replace the file in slot A with dropped.wav.");
    EXPECT_EQ (card().loadIntoButton.getTooltip(), "Keep slot A and load dropped.wav into slot C.");
    EXPECT_EQ (card().cancelButton.getTooltip(), "Leave everything as it is and discard dropped.wav.");

    EXPECT_EQ (paintedTexts (card()),
               juce::StringArray ({ "SLOT A ALREADY CONTAINS A FILE", "slot0.wav", "Replacing it discards its analysis." }));

    ImageProbe shot (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background));
    shot.save();
    // The name in brand pink inside its row (card top 384, row 32..48), nothing pink elsewhere.
    const juce::Rectangle<int> nameRow { 488, 384 + 32, 384, 16 };
    EXPECT_GT (shot.countOf (KestovarGUIPalette::brandPink, 8, nameRow), 0);
    EXPECT_TRUE (nameRow.contains (shot.boundsOf (KestovarGUIPalette::brandPink, 8)));
    // The title in primary text in its row (384 + 14 .. 28).
    EXPECT_GT (shot.countOf (KestovarGUIPalette::textPrimary, 8, { 488, 384 + 14, 384, 14 }), 0);
}

TEST_F (SlotLoadCard, EverySlotInUseOffersOnlyReplaceAndCancelWithTheNote)
{
    fillSlots ({ 0, 1, 2, 3 });
    // Selecting slot 2 shows that the card asks about the current slot and not simply the first
    // occupied one.
    processor->selectFileSession (2, false);

    ASSERT_TRUE (processor->requestFileAnalysis (dropped));
    EXPECT_EQ (card().slot, 2);
    // -1 marks that no slot is free, and the LOAD INTO button is hidden with it.
    EXPECT_EQ (card().emptySlot, -1);
    EXPECT_FALSE (card().loadIntoButton.isVisible());
    // With two buttons left, the row is split again: (384 - 8) / 2 = 188 each, the second starting
    // at 488 + 188 + 8 = 684.
    EXPECT_EQ (card().replaceButton.getBounds(), juce::Rectangle<int> (488, 490, 188, 18));
    EXPECT_EQ (card().cancelButton.getBounds(), juce::Rectangle<int> (684, 490, 188, 18));
    EXPECT_EQ (paintedTexts (card()),
               juce::StringArray ({ "SLOT C ALREADY CONTAINS A FILE", "slot2.wav",
                                    "Every slot is in use. Replacing discards this one's analysis." }));

    ImageProbe (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background)).save();
}

TEST_F (SlotLoadCard, SlotThatOnlyRemembersAMissingFileCountsAsEmpty)
{
    fillSlots ({ 0, 2 });
    // Only the remembered path and name are set, with no analysis. Slots 1 and 3 are then both
    // free, and the lower index has to win, so the card offers B and not D.
    processor->fileSessions[1].missingPath = "/gone/b.wav";
    processor->fileSessions[1].missingName = "b.wav";

    ASSERT_TRUE (processor->requestFileAnalysis (dropped));
    EXPECT_EQ (card().emptySlot, 1);
    EXPECT_EQ (card().loadIntoButton.text, "LOAD INTO B");
}

TEST_F (SlotLoadCard, NameRowFollowsTheSlotAtEachPaint)
{
    fillSlots ({ 0 });
    ASSERT_TRUE (processor->requestFileAnalysis (dropped));
    EXPECT_EQ (card().textRows()[1].text, "slot0.wav");

    const auto other = writeTone (folder, "other.wav", 0.5);
    // Changes slot 0 behind the open card. The name row has to be read from the slot on each call;
    // a name copied when the card opened would still say slot0.wav.
    ASSERT_TRUE (analyseInSlot (*processor, 0, other));
    EXPECT_EQ (card().textRows()[1].text, "other.wav");
}

TEST_F (SlotLoadCard, ReplaceLoadsIntoTheSlotOnceAndForgetsThePendingFile)
{
    fillSlots ({ 0, 1 });
    ASSERT_TRUE (processor->requestFileAnalysis (dropped));

    // Calls the handler directly, without mouse events, so the test covers the answer itself and
    // not how a press is recognised.
    card().replaceButton.onClick();
    EXPECT_FALSE (card().isVisible());
    EXPECT_EQ (card().pendingFile, juce::File());
    EXPECT_EQ (processor->fileSessions[0].analysis.file, dropped);
    EXPECT_EQ (slotFiles()[1], "slot1.wav");
    // An ASSERT, because the next lines read started[0] and must not run on an empty list.
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (started[0].first, 0);
    EXPECT_EQ (started[0].second, dropped);

    // A second press has nothing left to load.
    card().replaceButton.onClick();
    // The handler can still be called while the card is hidden. The cleared pending file is what
    // tells it that the question was already answered.
    EXPECT_EQ (started.size(), 1u);
}

TEST_F (SlotLoadCard, LoadIntoSelectsTheEmptySlotAndLoadsThereLeavingTheOccupiedOne)
{
    fillSlots ({ 0, 1 });
    ASSERT_TRUE (processor->requestFileAnalysis (dropped));

    card().loadIntoButton.onClick();
    EXPECT_FALSE (card().isVisible());
    EXPECT_EQ (card().pendingFile, juce::File());
    // LOAD INTO also moves the current slot from 0 to 2, so the new file is the one selected
    // afterwards.
    EXPECT_EQ (processor->currentSession, 2);
    EXPECT_EQ (processor->fileSessions[2].analysis.file, dropped);
    EXPECT_EQ (slotFiles()[0], "slot0.wav");
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (started[0].first, 2);
}

TEST_F (SlotLoadCard, CancelLoadsNothing)
{
    fillSlots ({ 0 });
    ASSERT_TRUE (processor->requestFileAnalysis (dropped));
    const auto before = slotFiles();
    // Read after the request, so the comparison below covers the cancel alone.
    const auto changes = processor->sessionChangeCount;

    card().cancelButton.onClick();
    EXPECT_FALSE (card().isVisible());
    EXPECT_EQ (card().pendingFile, juce::File());
    EXPECT_EQ (slotFiles(), before);
    EXPECT_EQ (processor->sessionChangeCount, changes);
    EXPECT_TRUE (started.empty());
}

TEST_F (SlotLoadCard, VanishedPendingFileLoadsNothing)
{
    // Both passes use the same processor, so each one refills and selects slot 0 first. The list
    // of starts is not cleared between them, so its last check covers both answers.
    for (const bool viaLoadInto : { false, true })
    {
        SCOPED_TRACE (viaLoadInto ? "LOAD INTO" : "REPLACE");
        fillSlots ({ 0 });
        processor->selectFileSession (0, false);
        ASSERT_TRUE (processor->requestFileAnalysis (dropped));
        const auto before = slotFiles();
        // The file still exists when the question is asked and is gone when it is answered, so the
        // answer has to check again.
        ASSERT_TRUE (dropped.deleteFile());

        (viaLoadInto ? card().loadIntoButton : card().replaceButton).onClick();
        EXPECT_FALSE (card().isVisible());
        EXPECT_EQ (slotFiles(), before);
        EXPECT_TRUE (started.empty());

        // Puts the file back under the same name, since the next pass needs it for its own
        // request.
        dropped = writeTone (folder, "dropped.wav", 0.5);
    }
}

TEST_F (SlotLoadCard, ReplaceAfterTheCurrentSlotMovedLoadsIntoTheSlotItNamed)
{
    fillSlots ({ 0, 1 });
    ASSERT_TRUE (processor->requestFileAnalysis (dropped));
    ASSERT_EQ (card().slot, 0);

    // The current slot moves while the card is up (as opening a session does).
    processor->selectFileSession (1, false);

    // The card keeps the slot it named when it opened, 0, although the current one is now 1. Using
    // the current slot here would overwrite slot B, which the user was never asked about.
    card().replaceButton.onClick();
    EXPECT_EQ (processor->fileSessions[0].analysis.file, dropped);
    EXPECT_EQ (slotFiles()[1], "slot1.wav") << "slot B's analysis is kept";
    EXPECT_EQ (processor->currentSession, 0);
}

TEST_F (SlotLoadCard, LoadIntoWithoutAnEmptySlotLoadsNothing)
{
    fillSlots ({ 0, 1, 2, 3 });
    ASSERT_TRUE (processor->requestFileAnalysis (dropped));
    const auto before = slotFiles();
    ASSERT_FALSE (card().loadIntoButton.isVisible());

    // The button is hidden but its handler is called anyway. With emptySlot at -1 it must neither
    // select nor load, yet it still closes the card and drops the pending file.
    card().loadIntoButton.onClick();
    EXPECT_FALSE (card().isVisible());
    EXPECT_EQ (card().pendingFile, juce::File());
    EXPECT_EQ (slotFiles(), before);
    EXPECT_EQ (processor->currentSession, 0);
}

} // namespace
} // namespace SlotLoadOverlayTests
