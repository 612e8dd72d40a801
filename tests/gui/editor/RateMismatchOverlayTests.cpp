// The sample-rate card: the kHz text, askAbout's refusals and its two layouts, and that every
// answer marks the analysis as asked (CANCEL by emptying the slot).
#include "OverlayTestSupport.h"

#include "gui/kit/KestovarGUIPalette.h"
#include "support/gui/ImageProbe.h"
#include "support/processor/AudioFileFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

namespace RateMismatchOverlayTests
{
namespace
{

using namespace quillfen::test;

namespace
{
    const juce::String firstNote = "Converted for audition. Realtime LEVEL and TRUE PK describe";
    const juce::String secondNote = "the converted signal; the file's own analysis is unchanged.";

    // The fixture's starting point is a mismatch the card can offer to resolve: a 44.1 kHz tone
    // analysed in session 1, a processor at 48 kHz and a device that offers both rates. Tests then
    // take away one condition at a time.
    class RateCard : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            processor->availableSampleRates = { 44100.0, 48000.0 };
            // The hook only records the wanted rate and returns switchAnswer; the processor stays
            // at 48 kHz. When shouldAskAboutRate turns false after a click, the mark on the
            // analysis is the cause, not rates that have come to agree.
            processor->switchDeviceSampleRate = [this] (double rate)
            {
                switchedTo.push_back (rate);
                return switchAnswer;
            };
            ASSERT_TRUE (analyseInSlot (*processor, 1, writeTone (folder, "tone441.wav", 0.5, 44100.0)));
        }

        RateMismatchOverlay& card() { return host.rateMismatch; }
        FileSession& slotB() { return processor->fileSessions[1]; }
        // Reads the current publication at each call, so a test that empties the slot must take
        // the id first.
        std::uint64_t slotBId() { return slotB().analysis.publication().analysisId; }

        std::unique_ptr<QuillfenAudioProcessor> processor = makeQuietProcessor();
        OverlayHost host { *processor };
        TemporaryFolder folder;
        std::vector<double> switchedTo;
        bool switchAnswer = true;
    };
}

TEST (RateMismatchText, KilohertzTextIsWholeNearAWholeNumberElseOneDecimal)
{
    // The rates sit on both sides of the whole-number rule. 48049 Hz is 0.049 kHz from 48 and
    // loses its decimal, as does 11025 Hz at 0.025 from 11, while 48060 Hz at 0.06 keeps one and
    // becomes 48.1. 47940 Hz is the same case from below.
    const std::pair<double, const char*> cases[] {
        { 48000.0, "48 kHz" }, { 44100.0, "44.1 kHz" }, { 88200.0, "88.2 kHz" }, { 47999.0, "48 kHz" },
        { 96000.0, "96 kHz" }, { 176400.0, "176.4 kHz" }, { 8000.0, "8 kHz" }, { 11025.0, "11 kHz" },
        { 47940.0, "47.9 kHz" }, { 48049.0, "48 kHz" }, { 48060.0, "48.1 kHz" },
    };
    for (const auto& [rate, text] : cases)
        EXPECT_EQ (RateMismatchOverlay::kHzText (rate), text) << rate;
}

TEST_F (RateCard, OfferedFileRateShowsUseContinueAndCancelOnTheShorterCard)
{
    ASSERT_TRUE (processor->shouldAskAboutRate (1));
    ASSERT_TRUE (card().askAbout (1));

    EXPECT_TRUE (card().isVisible());
    EXPECT_EQ (card().slot, 1);
    EXPECT_DOUBLE_EQ (card().fileRate, 44100.0);
    EXPECT_DOUBLE_EQ (card().deviceRate, 48000.0);
    EXPECT_TRUE (card().canSwitchRate);
    EXPECT_EQ (card().cardSize().height, 168.0f);

    EXPECT_TRUE (card().useRateButton.isVisible());
    // Three buttons share the 404 px column with 8 px gaps: (404 - 16) / 3 is 129.33, cut to 129,
    // so they start at 478, 478 + 137 = 615 and 615 + 137 = 752.
    EXPECT_EQ (card().useRateButton.getBounds(), juce::Rectangle<int> (478, 508, 129, 18));
    EXPECT_EQ (card().continueButton.getBounds(), juce::Rectangle<int> (615, 508, 129, 18));
    EXPECT_EQ (card().cancelButton.getBounds(), juce::Rectangle<int> (752, 508, 129, 18));
    EXPECT_EQ (card().useRateButton.text, "USE 44.1 kHz OUTPUT");
    EXPECT_EQ (card().continueButton.text, "CONTINUE");
    EXPECT_EQ (card().cancelButton.text, "CANCEL");
    EXPECT_EQ (card().useRateButton.getTooltip(),
               "Reopen the audio device at 44.1 kHz so this file plays at its own rate. Your input device is left as it is.");
    EXPECT_EQ (card().continueButton.getTooltip(),
               "Keep the output at 48 kHz. The file is converted for audition, and the realtime LEVEL and TRUE PK describe the converted signal.");
    EXPECT_EQ (card().cancelButton.getTooltip(), "Discard this file from the slot. Nothing else in the session changes.");

    EXPECT_EQ (paintedTexts (card()),
               juce::StringArray ("SAMPLE RATE MISMATCH", "FILE", "44.1 kHz", "OUTPUT", "48 kHz", firstNote, secondNote));

    // Card (460, 366, 440 × 168); column from 478, 404 wide; rows from the card's top.
    const auto rows = card().textRows();
    // Row 0 is the title, rows 1 to 4 are label and value pairs, and rows 5 and 6 hold the note.
    // Label and value split the column at 478 + 58 = 536, which leaves 404 - 58 = 346 for the
    // value.
    EXPECT_EQ (rows[1].area, juce::Rectangle<float> (478.0f, 366.0f + 34.0f, 58.0f, 15.0f));
    EXPECT_EQ (rows[2].area, juce::Rectangle<float> (536.0f, 366.0f + 34.0f, 346.0f, 15.0f));
    EXPECT_EQ (rows[3].area.getY(), 366.0f + 49.0f);
    EXPECT_EQ (rows[5].area, juce::Rectangle<float> (478.0f, 366.0f + 72.0f, 404.0f, 13.0f));
    EXPECT_EQ (rows[6].area.getY(), 366.0f + 85.0f);
    EXPECT_EQ (rows[2].colour, KestovarGUIPalette::brandPink);
    EXPECT_EQ (rows[4].colour, KestovarGUIPalette::textPrimary);

    ImageProbe shot (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background));
    shot.save();
    // The region is row 2 in whole pixels, 366 + 34 = 400 from the top, so pink found there shows
    // that the file's rate is drawn in the colour the row reports.
    EXPECT_GT (shot.countOf (KestovarGUIPalette::brandPink, 8, { 536, 400, 346, 15 }), 0);
}

TEST_F (RateCard, RateNotOfferedOrNoSwitchHookGivesTheTallerCardWithTheWarning)
{
    // Shared by the two causes below, because the card shows the same warning for both. The height
    // grows by one 13 px row, 168 to 181, and the card stays centred, so its top rises by 6.5 to
    // 359.5. With USE hidden, two buttons split the column: (404 - 8) / 2 = 198. An ASSERT in here
    // leaves only the lambda, not the test.
    const auto expectNotOfferedCard = [this]
    {
        ASSERT_TRUE (card().askAbout (1));
        EXPECT_FALSE (card().canSwitchRate);
        EXPECT_FALSE (card().useRateButton.isVisible());
        EXPECT_EQ (card().cardSize().height, 181.0f);
        EXPECT_EQ (card().continueButton.getBounds(), juce::Rectangle<int> (478, 515, 198, 18));
        EXPECT_EQ (card().cancelButton.getBounds(), juce::Rectangle<int> (684, 515, 198, 18));
        EXPECT_EQ (paintedTexts (card()),
                   juce::StringArray ("SAMPLE RATE MISMATCH", "FILE", "44.1 kHz", "OUTPUT", "48 kHz", firstNote, secondNote,
                                      "This device does not offer 44.1 kHz."));
        const auto warning = card().textRows().back();
        EXPECT_EQ (warning.area.getY(), 359.5f + 98.0f);
        EXPECT_EQ (warning.colour, KestovarGUIPalette::textMuted);
    };

    {
        SCOPED_TRACE ("device without 44.1 kHz");
        processor->availableSampleRates = { 48000.0, 96000.0 };
        expectNotOfferedCard();
        ImageProbe (paintOver (host, editorWidth, editorHeight, KestovarGUIPalette::background)).save();
    }
    {
        SCOPED_TRACE ("no rate-switch hook");
        // The file's rate is offered again, so the missing hook alone must withhold the switch.
        processor->availableSampleRates = { 44100.0, 48000.0 };
        processor->switchDeviceSampleRate = nullptr;
        expectNotOfferedCard();
    }
}

TEST_F (RateCard, AnOfferedRateMatchesWithinHalfAHertz)
{
    // The comparison is strict: 0.3 Hz away matches, exactly 0.5 Hz away does not. The halves are
    // exact in a double, so the boundary cases do not hang on rounding.
    const std::pair<double, bool> cases[] { { 44100.3, true }, { 44099.7, true }, { 44100.5, false }, { 44099.5, false } };
    for (const auto& [offered, matches] : cases)
    {
        processor->availableSampleRates = { offered, 48000.0 };
        ASSERT_TRUE (card().askAbout (1));
        EXPECT_EQ (card().canSwitchRate, matches) << offered;
        EXPECT_EQ (card().useRateButton.isVisible(), matches) << offered;
    }
}

TEST_F (RateCard, HiddenUseButtonKeepsItsLastCaption)
{
    ASSERT_TRUE (card().askAbout (1));
    // With the rate gone from the list, the second ask hides USE but does not clear its text, so a
    // caption alone does not mean that the switch is on offer.
    processor->availableSampleRates = { 48000.0 };
    ASSERT_TRUE (card().askAbout (1));
    EXPECT_EQ (card().useRateButton.text, "USE 44.1 kHz OUTPUT");
}

TEST_F (RateCard, AskAboutRefusesWithoutAPositiveRateAndShowsNothing)
{
    // A complete ask comes first, so that canSwitchRate and the caption hold known values that a
    // refusal could be seen to disturb.
    ASSERT_TRUE (card().askAbout (1));
    card().continueButton.onClick();
    ASSERT_FALSE (card().isVisible());
    const auto caption = card().useRateButton.text;

    struct Case { const char* what; int slot; double deviceRate; };
    const Case cases[] {
        { "empty slot", 0, 48000.0 },
        { "no batch session", 4, 48000.0 },
        { "no AAC-preview session", 5, 48000.0 },
        { "outside the sessions", 7, 48000.0 },
        { "negative index", -1, 48000.0 },
        { "device without a rate", 1, 0.0 },
        { "device with a negative rate", 1, -48000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setRateAndBufferSizeDetails (c.deviceRate, 512);
        EXPECT_FALSE (card().askAbout (c.slot));
        EXPECT_FALSE (card().isVisible());
        // slot and deviceRate are written even when askAbout refuses, with a negative device rate
        // stored as 0. canSwitchRate and the caption keep the values of the last ask that
        // succeeded.
        EXPECT_EQ (card().slot, c.slot);
        EXPECT_EQ (card().deviceRate, juce::jmax (0.0, c.deviceRate));
        EXPECT_TRUE (card().canSwitchRate) << "unchanged";
        EXPECT_EQ (card().useRateButton.text, caption);
    }
    EXPECT_EQ (card().fileRate, 44100.0) << "the last case's file";
}

TEST_F (RateCard, UseReopensTheDeviceAndMarksTheAnalysisAskedWhateverTheHookAnswers)
{
    for (const bool answer : { true, false })
    {
        SCOPED_TRACE (answer ? "device reopened" : "device refused");
        // Forgets the previous pass's mark, without which shouldAskAboutRate would stay false in
        // the second pass.
        slotB().rateCheckedAnalysisId = 0;
        switchAnswer = answer;
        switchedTo.clear();
        ASSERT_TRUE (processor->shouldAskAboutRate (1));
        ASSERT_TRUE (card().askAbout (1));

        card().useRateButton.onClick();
        EXPECT_FALSE (card().isVisible());
        EXPECT_EQ (switchedTo, std::vector<double> { 44100.0 });
        EXPECT_EQ (slotB().rateCheckedAnalysisId, slotBId());
        EXPECT_FALSE (processor->shouldAskAboutRate (1));
        EXPECT_TRUE (slotB().isAnalysed()) << "the file stays";
    }
}

TEST_F (RateCard, ContinueMarksTheAnalysisAskedWithoutTouchingTheDevice)
{
    ASSERT_TRUE (card().askAbout (1));
    card().continueButton.onClick();
    EXPECT_FALSE (card().isVisible());
    EXPECT_TRUE (switchedTo.empty());
    EXPECT_EQ (slotB().rateCheckedAnalysisId, slotBId());
    EXPECT_FALSE (processor->shouldAskAboutRate (1));
    EXPECT_TRUE (slotB().isAnalysed());
}

TEST_F (RateCard, CancelEmptiesTheSlotAndRemembersItsAnalysisAsAsked)
{
    // Taken before the click, because afterwards the slot is empty and its publication need not
    // carry this id.
    const auto id = slotBId();
    ASSERT_TRUE (card().askAbout (1));
    card().cancelButton.onClick();
    EXPECT_FALSE (card().isVisible());
    EXPECT_TRUE (switchedTo.empty());
    EXPECT_FALSE (slotB().isOccupied());
    EXPECT_EQ (slotB().rateCheckedAnalysisId, id);
    EXPECT_FALSE (processor->shouldAskAboutRate (1));
}

TEST_F (RateCard, AnswersMarkOnlySlotsAndReadTheSlotAtTheClick)
{
    // Session 4 is no slot: CONTINUE marks nothing, CANCEL empties nothing.
    ASSERT_TRUE (card().askAbout (1));
    // Changed while the card is open, so a click that used the 1 passed to askAbout would mark
    // session 1 and fail the check below.
    card().slot = 4;
    card().continueButton.onClick();
    EXPECT_EQ (slotB().rateCheckedAnalysisId, 0u);

    ASSERT_TRUE (card().askAbout (1));
    card().slot = 4;
    card().cancelButton.onClick();
    EXPECT_TRUE (slotB().isAnalysed());
}

} // namespace
} // namespace RateMismatchOverlayTests
