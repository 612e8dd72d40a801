// StatusBar::refresh: the FILE segment, the live-input chip, the selected source, the values
// paint draws, the solo chips and CLEAR SOLO's accessibility, and the DELIVERY verdict of the
// live pass and of the current file with the chip's presentation.
#include "StatusBarTestSupport.h"

#include "gui/kit/PressableAccessibility.h"
#include "support/TestSignals.h"
#include "support/gui/SyntheticMouse.h"
#include "support/processor/AudioFileFixtures.h"

#include <cmath>

namespace StatusBarRefreshTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;

namespace
{
    // Shared by the two verdicts that judge nothing, NOT MEASURED and INCOMPLETE.
    const juce::Colour disabledInk { 0xff4a4a48 };
    const juce::Colour passGrey { 0xff6e6e6c };
    const juce::Colour reviewAmber { 0xffe0a83d };
    const juce::Colour attentionRed { 0xffd84a4a };
    const juce::Colour accentBlue { 0xff3d7ce0 };

    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

    // Held in full because two tests compare the whole tooltip, while the other tooltips are
    // matched only by their beginning.
    const juce::String noPositionTooltip =
        "Delivery verdict for the current transport pass.\nThis host exposes no transport position, so there is no "
        "pass to judge. The Session record is still being kept -- open the Delivery view to see it.";

    // Stands for a pass without a true peak. Every ordered comparison with NaN is false, so limit
    // checks alone would let such a pass through as PASS; the table below expects INCOMPLETE.
    const float noTruePeak = std::numeric_limits<float>::quiet_NaN();

    /** Everything the DELIVERY chip shows for one verdict. */
    void expectDeliveryChip (StatusBar& bar, int code, const char* word, juce::Colour accent, bool lit,
                             const juce::String& tooltipStart)
    {
        // Checks the code, the word and the chip's five visible or spoken properties together, so
        // a verdict cannot change in one place and stay stale in another. The bar must have been
        // refreshed by the caller.
        EXPECT_EQ (bar.deliveryVerdict, code) << word;
        EXPECT_EQ (bar.deliveryVerdictText, word);
        EXPECT_EQ (bar.deliveryChip.text, "DELIVERY" + dot + word);
        EXPECT_EQ (bar.deliveryChip.accentColour, accent) << word;
        EXPECT_EQ (bar.deliveryChip.toggleState, lit) << word;
        // Only the beginning is compared, so callers can pass just the verdict word or enough of
        // the sentence to tell two explanations apart.
        EXPECT_TRUE (bar.deliveryChip.getTooltip().startsWith (tooltipStart)) << bar.deliveryChip.getTooltip();
        EXPECT_EQ (bar.deliveryChip.getDescription(), word);
    }

    /** A stereo file whose right channel is `rightGain` times the left: a sine of `peak`
        (linear) at `frequency`, phase `phase`, at a tenth of that peak for its first half
        second, so that its highest true peak lies outside the transport-start settle window. */
    juce::File writeSineFile (const TemporaryFolder& folder, const juce::String& name, double peak, double frequency,
                              double phase = 0.0, double rightGain = 1.0, double seconds = 3.0)
    {
        constexpr double rate = 48000.0;
        // Half a second at 48 kHz, 24000 samples.
        constexpr int quietLead = (int) (rate / 2);
        juce::AudioBuffer<float> signal (2, (int) (rate * seconds));
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            // A tenth of the peak is 20 dB lower, so the loud part after the lead decides the
            // file's true peak.
            const double level = i < quietLead ? peak / 10.0 : peak;
            // The sine's argument runs on through the change of level, so the phase stays as
            // requested for the whole file. At 12000 Hz and a phase of pi/4 each sample steps a
            // quarter turn and lands at plus or minus 0.707 of the peak.
            const auto value = (float) (level * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate + phase));
            signal.setSample (0, i, value);
            // A gain of -1 gives the mirrored channel, which cancels the left one when both are
            // summed to mono.
            signal.setSample (1, i, (float) (rightGain * value));
        }
        const auto file = folder.file (name);
        // `EXPECT_TRUE` and not `ASSERT_TRUE`, because GoogleTest's fatal assertions return
        // without a value and cannot be used in a function that returns a file.
        EXPECT_TRUE (writeAudioFile (file, signal, rate, 24)) << name;
        return file;
    }

    FileAnalysis::AnalysisPhase phaseOf (const FileSession& session) { return session.analysis.publication().phase; }
}

//==============================================================================
// The FILE segment and the selected source.

TEST_F (StatusBarTest, FileSegmentFollowsWhetherTheCurrentSessionIsAnalysed)
{
    TemporaryFolder folder;
    // The tone goes into slot 2 while slot 0 is current, so an analysed file exists that the
    // segment must not yet react to.
    ASSERT_TRUE (analyseInSlot (*processor, 2, writeTone (folder, "tone.wav", 1.0)));

    // Emptied so that `refresh()` has to size the list itself before it writes the flag of segment
    // 1.
    bar->sourceBar.disabledItems.clear();
    bar->refresh();
    ASSERT_EQ (bar->sourceBar.disabledItems.size(), 2u) << "grown to two entries";
    EXPECT_FALSE (bar->sourceBar.isSegmentDisabled (0));
    EXPECT_TRUE (bar->sourceBar.isSegmentDisabled (1)) << "slot A is current and empty";

    processor->selectFileSession (2, false);
    bar->refresh();
    EXPECT_FALSE (bar->sourceBar.isSegmentDisabled (1));

    // The batch and AAC-preview sessions are absent: not analysed, whatever the slots hold.
    for (int absent : { 4, 5 })
    {
        // Set directly, since these two numbers lie beyond the four slots. Slot 2 still holds its
        // analysed file, so falling back to it would wrongly enable the segment.
        processor->currentSession = absent;
        bar->refresh();
        EXPECT_TRUE (bar->sourceBar.isSegmentDisabled (1)) << "session " << absent;
        EXPECT_FALSE (bar->sourceBar.isSegmentDisabled (0)) << "session " << absent;
    }

    // A failed pass, or one running again, leaves nothing to show.
    processor->currentSession = 2;
    auto& session = processor->fileSessions[2];
    for (auto phase : { FileAnalysis::AnalysisPhase::analysing, FileAnalysis::AnalysisPhase::failed })
    {
        // Only the phase changes; the result of the earlier pass stays in the session. The segment
        // must therefore follow the phase and not the mere presence of a result.
        setPhase (session, phase);
        bar->refresh();
        EXPECT_TRUE (bar->sourceBar.isSegmentDisabled (1));
    }
    // Returning to ready enables the segment again without a new analysis, so the flag is worked
    // out anew on each refresh.
    setPhase (session, FileAnalysis::AnalysisPhase::ready);
    bar->refresh();
    EXPECT_FALSE (bar->sourceBar.isSegmentDisabled (1));
}

TEST_F (StatusBarTest, AnAcceptedFileRequestSelectsFileAndTheCursorTimeInPink)
{
    TemporaryFolder folder;
    // Slot 0 is the current session, and it has to be analysed for the press on FILE to be
    // accepted.
    ASSERT_TRUE (analyseInSlot (*processor, 0, writeTone (folder, "tone.wav", 2.0)));
    bar->refresh();

    int sourceChanges = 0;
    bar->onSourceChanged = [&] { ++sourceChanges; };
    // Segment 1 is FILE. The press goes through the bar's own request handling, so this covers the
    // path from the click to the processor's source and the callback, which must fire exactly
    // once.
    bar->sourceBar.mouseDown (mouseEventOn (bar->sourceBar, bar->sourceBar.segmentBounds (1).getCentre()));
    EXPECT_EQ (sourceChanges, 1);
    EXPECT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::file);

    processor->fileSessions[0].cursorSeconds = 83.4;
    bar->refresh();
    EXPECT_TRUE (bar->showingFile);
    // The selection, its spoken description, the time text and its colour all have to move
    // together once the file is shown.
    EXPECT_EQ (bar->sourceBar.selectedIndex, 1);
    EXPECT_EQ (bar->sourceBar.getDescription(), "Selected: FILE");
    EXPECT_EQ (bar->timeText, "CURSOR 1:23.4");
    EXPECT_EQ (bar->timeColour, juce::Colour (0xffffe0ff));

    // An absent batch session shows slot D's cursor.
    processor->fileSessions[3].cursorSeconds = 5.05;
    processor->currentSession = 4;
    bar->refresh();
    // The double nearest to 5.05 lies just below it, so one decimal gives 5.0. Slot 0's cursor is
    // still at 83.4, which shows that slot D was read.
    EXPECT_EQ (bar->timeText, "CURSOR 0:05.0");
}

//==============================================================================
// The live-input chip.

TEST_F (StatusBarTest, LiveInputChipShowsEachStatesCaptionLitStateAndAccent)
{
    struct Case
    {
        // A plain number, so that 9 and -1, which are no known states, can be stored as well.
        int state;
        const char* caption;
        bool lit;
        juce::Colour accent;
    };
    // Only running lights the chip and only failed turns it red. Unknown states read like an input
    // that is off.
    const Case cases[] {
        { Processor::noDevice, "NO INPUT", false, accentBlue },
        { Processor::off, "LIVE INPUT", false, accentBlue },
        { Processor::chooseInput, "CHOOSE INPUT", false, accentBlue },
        { Processor::awaitingPermission, "LIVE WAITING", false, accentBlue },
        { Processor::running, "LIVE INPUT", true, accentBlue },
        { Processor::failed, "LIVE FAILED", false, attentionRed },
        { 9, "LIVE INPUT", false, accentBlue },
        { -1, "LIVE INPUT", false, accentBlue },
    };
    // One bar runs through the whole table, so the order matters: failed after running must put
    // the light out, and the unknown state after failed must bring the blue accent back.
    for (const auto& c : cases)
    {
        processor->liveInputState.store (c.state);
        bar->refresh();
        EXPECT_EQ (bar->liveInputChip.text, c.caption) << "state " << c.state;
        EXPECT_EQ (bar->liveInputChip.toggleState, c.lit) << "state " << c.state;
        EXPECT_EQ (bar->liveInputChip.accentColour, c.accent) << "state " << c.state;
        EXPECT_EQ (bar->liveInputChip.getDescription(), c.caption) << "state " << c.state;
    }
}

TEST_F (StatusBarTest, LiveInputChipTooltipIsTheDetailWhenThereIsOne)
{
    const juce::String standard = "Open or close the hardware input -- measured only, never monitored through the output.";
    bar->refresh();
    EXPECT_EQ (bar->liveInputChip.getTooltip(), standard);

    processor->liveInputDetail = "The input device stopped delivering audio.";
    bar->refresh();
    EXPECT_EQ (bar->liveInputChip.getTooltip(), "The input device stopped delivering audio.");

    // Clearing the detail has to bring the standard text back, so the tooltip must be rewritten on
    // refresh and not only when a detail arrives.
    processor->liveInputDetail = {};
    bar->refresh();
    EXPECT_EQ (bar->liveInputChip.getTooltip(), standard);
}

TEST_F (PluginStatusBarTest, UnderAPluginHostRefreshNeverTouchesTheLiveInputChip)
{
    auto& chip = bar->liveInputChip;
    // Marker values that the chip would lose if `refresh()` wrote to it. The caption, colour and
    // tooltip match no state's real presentation, so a write cannot go unnoticed by coincidence.
    chip.text = "UNTOUCHED";
    chip.accentColour = juce::Colours::green;
    chip.setTooltip ("mine");
    chip.focusFromMouse = true;

    // Running would light the chip and failed would turn it red in the standalone row, so these
    // states would leave visible traces.
    for (int state : { (int) Processor::running, (int) Processor::failed, (int) Processor::off })
    {
        processor->liveInputState.store (state);
        processor->liveInputDetail = "detail";
        bar->refresh();
        EXPECT_EQ (chip.text, "UNTOUCHED");
        EXPECT_FALSE (chip.toggleState);
        EXPECT_EQ (chip.accentColour, juce::Colours::green);
        EXPECT_EQ (chip.getTooltip(), "mine");
        EXPECT_TRUE (chip.getDescription().isEmpty());
        EXPECT_TRUE (chip.focusFromMouse) << "not even its focus ring";
    }
}

//==============================================================================
// Values for paint.

TEST_F (StatusBarTest, SessionTimeIsTheSessionWindowsLengthAndZeroWhileAResetIsPending)
{
    const double rate = processor->liveAnalyzer.getSampleRate();
    // Two minutes and 5.5 seconds. The text drops the half second, giving 02:05 where rounding up
    // would give 02:06, while `sessionSeconds` keeps the fraction.
    plantWindow (processor->liveAnalyzer.sessionWindow, rate, { .seconds = 125.5 });
    bar->refresh();
    EXPECT_DOUBLE_EQ (bar->sessionSeconds, 125.5);
    EXPECT_EQ (bar->timeText, "SESSION 02:05");
    EXPECT_EQ (bar->timeColour, juce::Colour (0xffa8a8a4));

    processor->resetLiveSession();
    // No audio block runs after the request, so the reset is still pending and the window holds
    // the old length. Without this check the zero below could come from a finished reset.
    ASSERT_FALSE (processor->liveAnalyzer.sessionWindowIsValid());
    bar->refresh();
    EXPECT_EQ (bar->sessionSeconds, 0.0);
    EXPECT_EQ (bar->timeText, "SESSION 00:00");
}

TEST_F (StatusBarTest, HostPositionOfflineRenderAndAFullMeasurementWindowAreCopied)
{
    auto& analyzer = processor->liveAnalyzer;
    // A first refresh shows that all three flags start false, so the later true values must come
    // from the stores made in between.
    bar->refresh();
    EXPECT_FALSE (bar->hostPositionAvailable);
    EXPECT_FALSE (bar->offlineRender);
    EXPECT_FALSE (bar->measurementWindowComplete);

    analyzer.hostPositionAvailable.store (true);
    analyzer.offlineRender.store (true);
    // Fill the four-hour store quickly: at 1 kHz an entry takes 100 samples.
    analyzer.loudness.prepare (1000.0);
    // Each pass through the loop adds 4000 entries. Four hours in steps of 0.1 seconds are 144000
    // entries, reached after 36 of the 40 chunks allowed.
    std::vector<float> silence (100 * 4000, 0.0f);
    const float* channels[] { silence.data(), silence.data() };
    for (int chunk = 0; chunk < 40 && ! analyzer.loudness.isCapacityReached(); ++chunk)
        analyzer.loudness.processChunk (channels, 2, (int) silence.size());
    // If the store were not full, the window check below would fail for a reason that has nothing
    // to do with the bar.
    ASSERT_TRUE (analyzer.loudness.isCapacityReached());

    bar->refresh();
    EXPECT_TRUE (bar->hostPositionAvailable);
    EXPECT_TRUE (bar->offlineRender);
    EXPECT_TRUE (bar->measurementWindowComplete);
}

//==============================================================================
// Solo chips.

TEST_F (StatusBarTest, SoloChipsFollowTheAuditionPathAndAnUnknownChannelLightsNone)
{
    auto& path = processor->auditionPath;
    // Ordered by channel number, so that an index into the array is the value of `channelSolo`
    // that must light the chip.
    const std::array<ChipButton*, 5> channels { &bar->stereoChip, &bar->leftChip, &bar->rightChip, &bar->midChip,
                                                &bar->sideChip };
    // 7 and -1 equal no index of the array, so the inner check then expects all five chips to be
    // dark.
    for (int channel : { 0, 1, 2, 3, 4, 7, -1 })
    {
        for (bool band : { false, true })
        {
            path.channelSolo.store (channel);
            path.bandSolo.store (band);
            // Lit on purpose before each refresh, so that the check below proves it is switched
            // off and not just never switched on.
            bar->clearSoloChip.toggleState = true;
            bar->refresh();
            for (int c = 0; c < 5; ++c)
                EXPECT_EQ (channels[(size_t) c]->toggleState, c == channel) << "channel " << channel << ", chip " << c;
            EXPECT_EQ (bar->bandChip.toggleState, band);
            // Any channel other than 0 counts as a solo, also an unknown one: no channel chip is
            // lit then, but CLEAR SOLO stays available to get out of it.
            EXPECT_EQ (bar->clearSoloChip.enabled, channel != 0 || band) << "channel " << channel << ", band " << band;
            EXPECT_FALSE (bar->clearSoloChip.toggleState) << "CLEAR SOLO is never lit";
            EXPECT_EQ (bar->soloActive, channel != 0 || band);
        }
    }
}

//==============================================================================
// The DELIVERY verdict of the live pass.

TEST_F (StatusBarTest, LivePassVerdictsAndTheirPresentation)
{
    // Each case pairs a planted pass with all that the chip must show for it; `tooltipStart` needs
    // to be only as long as the case calls for.
    struct Case
    {
        const char* what;
        LivePass pass;
        int code;
        const char* word;
        juce::Colour accent;
        const char* tooltipStart;
    };
    // The limits show in the neighbouring rows. Exactly -1 dBTP still passes and -0.5 needs a
    // review. A peak over full scale is ATTENTION, but only REVIEW when it falls in the settle
    // window. Lost samples outrank even a peak of 3 dBTP, because an incomplete measurement cannot
    // be judged.
    const Case cases[] {
        { "quiet pass", { .truePeakDbtp = -6.0f }, 0, "PASS", passGrey, "PASS: nothing in this pass crossed" },
        { "exactly -1 dBTP", { .truePeakDbtp = -1.0f }, 0, "PASS", passGrey, "PASS:" },
        { "hot pass", { .truePeakDbtp = -0.5f }, 1, "REVIEW", reviewAmber, "REVIEW: this pass is close" },
        { "one full-scale frame", { .truePeakDbtp = -6.0f, .clipFrames = 1 }, 1, "REVIEW", reviewAmber, "REVIEW:" },
        { "over in the settle window", { .truePeakDbtp = 0.1f, .truePeakInSettleWindow = true }, 1, "REVIEW",
          reviewAmber, "REVIEW:" },
        { "over", { .truePeakDbtp = 0.5f }, 2, "ATTENTION", attentionRed, "ATTENTION: something in this pass exceeded" },
        { "no true peak yet", { .truePeakDbtp = noTruePeak }, -2, "INCOMPLETE", disabledInk,
          "INCOMPLETE: some of this pass was not measured" },
        { "lost true-peak input", { .truePeakDbtp = 3.0f, .lostTruePeakSamples = 64 }, -2, "INCOMPLETE", disabledInk,
          "INCOMPLETE:" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plantLivePass (*processor, c.pass);
        bar->refresh();
        // The chip is lit for every verdict except PASS, code 0, so NOT MEASURED and INCOMPLETE
        // draw the eye as well.
        expectDeliveryChip (*bar, c.code, c.word, c.accent, c.code != 0, c.tooltipStart);
    }
}

TEST_F (StatusBarTest, TheLiveVerdictReadsThePassWindowAndThePassMonoFoldRecordOnly)
{
    // The session holds an over and an anti-phase worst window; the pass is clean.
    plantWindow (processor->liveAnalyzer.sessionWindow, processor->liveAnalyzer.getSampleRate(), { .truePeakDbtp = 2.0f });
    // A worst value of -1 would be ATTENTION in the pass record, as -0.8 is below. Placed in the
    // session record it must have no effect.
    processor->liveMonoFold[(size_t) KestovarAnalyzer::MonoFoldScope::session] = monoFoldRecordWithWorst (-1.0);
    plantLivePass (*processor, { .truePeakDbtp = -6.0f });
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, 0);

    // A reference into the processor, so each case replaces only the mono record and leaves the
    // clean pass window at -6 dBTP. The record alone then decides the verdict.
    auto& passRecord = processor->liveMonoFold[(size_t) KestovarAnalyzer::MonoFoldScope::pass];
    struct Case
    {
        const char* what;
        MonoFoldConsequence record;
        int code;
    };
    // The worst value sets the level: 0.5 passes, -0.5 asks for a review and -0.8 is ATTENTION.
    auto review = monoFoldRecordWithWorst (-0.5);
    auto attention = monoFoldRecordWithWorst (-0.8);
    auto pending = monoFoldRecordWithWorst (0.5);
    pending.pendingWindows = 4;         // a file-result field: live evidence ignores it
    auto dropped = monoFoldRecordWithWorst (0.5);
    // The worst value still passes, so INCOMPLETE can only come from the dropped window.
    dropped.droppedWindows = 1;
    // Copied after the dropped window was set, so the two records differ in `enabled` alone, and
    // that flag decides whether the gap counts.
    auto disabledDropped = dropped;
    disabledDropped.enabled = false;
    auto shortLive = monoFoldRecordWithWorst (-0.8);
    shortLive.finalWindowPublished = false;  // no final window in a live pass: still judged
    const Case cases[] {
        { "mono fold REVIEW", review, 1 },
        { "mono fold ATTENTION", attention, 2 },
        { "pending windows", pending, 0 },
        { "dropped windows", dropped, -2 },
        { "disabled with dropped windows", disabledDropped, 0 },
        { "live record without a final window", shortLive, 2 },
    };
    for (const auto& c : cases)
    {
        passRecord = c.record;
        bar->refresh();
        EXPECT_EQ (bar->deliveryVerdict, c.code) << c.what;
    }
}

TEST_F (StatusBarTest, WithoutAHostPositionTheLivePassIsNotMeasuredWithTheNoPositionTooltip)
{
    // The last argument withholds the host position. The planted 2 dBTP would be ATTENTION if the
    // pass were judged, so -1 shows that the position is tested first.
    plantLivePass (*processor, { .truePeakDbtp = 2.0f }, false);
    bar->refresh();
    expectDeliveryChip (*bar, -1, "NOT MEASURED", disabledInk, true, noPositionTooltip);
    // The helper compares only the beginning, so this adds that nothing follows the expected text.
    EXPECT_EQ (bar->deliveryChip.getTooltip(), noPositionTooltip);
}

TEST_F (StatusBarTest, APendingLiveResetJudgesTheEmptyPass)
{
    plantLivePass (*processor, { .truePeakDbtp = -6.0f });
    bar->refresh();
    ASSERT_EQ (bar->deliveryVerdict, 0);

    processor->liveAnalyzer.reset();
    // The request has made the old window invalid although no block has run since. The PASS it
    // earned must not remain on show, and an empty pass has no true peak, hence INCOMPLETE.
    ASSERT_FALSE (processor->liveAnalyzer.passWindowIsValid());
    bar->refresh();
    expectDeliveryChip (*bar, -2, "INCOMPLETE", disabledInk, true, "INCOMPLETE:");

    // A missing position outranks incomplete evidence: the same empty pass goes from -2 to -1.
    processor->liveAnalyzer.hostPositionAvailable.store (false);
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, -1);
}

//==============================================================================
// The DELIVERY verdict of the current file.

TEST_F (StatusBarTest, FileVerdictsOfAnalysedFiles)
{
    // References: a sine's true peak is its amplitude; at a quarter of the rate with a 45°
    // phase every sample lies at 1/√2 of it; R = −L folds to nothing (r = −1).
    TemporaryFolder folder;
    struct Case
    {
        const char* what;
        juce::File file;
        int code;
    };
    // An amplitude of 0.95 is -0.45 dBTP, between the -1 limit and full scale. 0.9 times the root
    // of 2 is 1.27, or +2.1 dBTP, though no sample exceeds 0.9, so only a true-peak measurement
    // finds it. The anti-phase tone peaks at just -20 dBFS, so its ATTENTION comes from the mono
    // fold alone.
    const Case cases[] {
        { "-20 dBFS tone", writeTone (folder, "quiet.wav", 3.0, 48000.0), 0 },
        { "-0.45 dBTP tone", writeSineFile (folder, "hot.wav", 0.95, 997.0), 1 },
        { "+2.1 dBTP between samples of 0.9", writeSineFile (folder, "over.wav", 0.9 * std::sqrt (2.0), 12000.0,
                                                               juce::MathConstants<double>::pi / 4.0), 2 },
        { "anti-phase tone", writeSineFile (folder, "antiphase.wav", 0.1, 997.0, 0.0, -1.0), 2 },
    };

    processor->liveAnalyzer.hostPositionAvailable.store (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All files go through slot 1, so each analysis has to replace the verdict of the one
        // before.
        ASSERT_TRUE (analyseInSlot (*processor, 1, c.file));
        processor->selectFileSession (1, false);
        // Asserted because a refused change would leave the live pass on show, and its verdict
        // would be compared instead of the file's.
        ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
        bar->refresh();
        EXPECT_EQ (bar->deliveryVerdict, c.code);
        EXPECT_EQ (bar->deliveryChip.text, "DELIVERY" + dot + StatusBar::verdictWord (c.code));
    }
}

TEST_F (StatusBarTest, AFileResultIsReadOnlyUnderTheValidityRule)
{
    TemporaryFolder folder;
    ASSERT_TRUE (analyseInSlot (*processor, 0, writeTone (folder, "quiet.wav", 2.0, 48000.0)));
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    // Without a host position the tooltip would be the no-position text, which would hide the
    // explanation that is checked for the phases below.
    processor->liveAnalyzer.hostPositionAvailable.store (true);
    bar->refresh();
    ASSERT_EQ (bar->deliveryVerdict, 0);

    // Make the result say ATTENTION: only a result that counts can show it.
    auto& session = processor->fileSessions[0];
    auto& result = session.analysis.result;
    // Edited in place, so the phase and the analysis number still match and the result goes on
    // counting. From here on, 2 means the result was read and -1 that it was refused.
    result.delivery.truePeakDbtp = 3.0f;
    bar->refresh();
    ASSERT_EQ (bar->deliveryVerdict, 2);

    for (auto phase : { FileAnalysis::AnalysisPhase::analysing, FileAnalysis::AnalysisPhase::failed,
                        FileAnalysis::AnalysisPhase::idle })
    {
        setPhase (session, phase);
        // Confirms that the published phase really changed, so a verdict of -1 cannot be credited
        // to the wrong cause.
        ASSERT_EQ (phaseOf (session), phase);
        bar->refresh();
        EXPECT_EQ (bar->deliveryVerdict, -1) << "phase " << (int) phase;
        EXPECT_TRUE (bar->deliveryChip.getTooltip().startsWith ("NOT MEASURED: there is no delivery result"));
    }
    setPhase (session, FileAnalysis::AnalysisPhase::ready);

    // The number no longer matches the session's own pass, while the phase is ready and a result
    // is present. Each condition is broken alone and restored before the next one.
    result.analysisId += 1;
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, -1) << "a result of another pass";
    result.analysisId -= 1;

    result.hasResult = false;
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, -1) << "no result";
    result.hasResult = true;

    // The batch session is current but absent.
    processor->currentSession = 4;
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, -1) << "absent session";
    processor->currentSession = 0;
    bar->refresh();
    // Back on slot 0 the same result counts again, so all the conditions broken above were
    // properly restored.
    EXPECT_EQ (bar->deliveryVerdict, 2);
}

TEST_F (StatusBarTest, FileMonoFoldRecordsAreJudgedAsFileEvidence)
{
    TemporaryFolder folder;
    ASSERT_TRUE (analyseInSlot (*processor, 0, writeTone (folder, "quiet.wav", 2.0, 48000.0)));
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    auto& monoFold = processor->fileSessions[0].analysis.result.monoFold;
    ASSERT_TRUE (monoFold.enabled) << "file analyses judge the mono fold-down";
    bar->refresh();
    ASSERT_EQ (bar->deliveryVerdict, 0);

    // The same field that live evidence ignores makes a file INCOMPLETE.
    monoFold.pendingWindows = 2;
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, -2) << "windows left unread: INCOMPLETE though all else passes";
    monoFold.pendingWindows = 0;

    monoFold.enabled = false;
    monoFold.droppedWindows = 3;
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, 0) << "a disabled record never affects the verdict";

    // Replaces the whole record, which also clears the disabled flag and the dropped windows set
    // above.
    monoFold = monoFoldRecordWithWorst (-0.8);
    // A worst value of -0.8 would be ATTENTION, so 0 shows that this flag keeps the record out of
    // the verdict. Clearing it below, with nothing else changed, lets the value count.
    monoFold.shorterThanWindow = true;
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, 0) << "a file shorter than one window is not judged";

    monoFold.shorterThanWindow = false;
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, 2);
}

TEST_F (StatusBarTest, WithoutAHostPositionAFileVerdictIsStillComputedUnderTheNoPositionTooltip)
{
    TemporaryFolder folder;
    ASSERT_TRUE (analyseInSlot (*processor, 0, writeSineFile (folder, "hot.wav", 0.95, 997.0)));
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    // The position describes the live transport, so for a file its absence changes only the
    // tooltip. The code, the word and the accent still come from the file, whereas a live pass
    // would fall to -1.
    processor->liveAnalyzer.hostPositionAvailable.store (false);
    bar->refresh();
    EXPECT_EQ (bar->deliveryVerdict, 1);
    EXPECT_EQ (bar->deliveryChip.text, "DELIVERY" + dot + "REVIEW");
    EXPECT_EQ (bar->deliveryChip.accentColour, reviewAmber);
    EXPECT_EQ (bar->deliveryChip.getTooltip(), noPositionTooltip);

    // Restoring the position brings back the explanation of the verdict, which itself stays REVIEW
    // throughout.
    processor->liveAnalyzer.hostPositionAvailable.store (true);
    bar->refresh();
    EXPECT_TRUE (bar->deliveryChip.getTooltip().startsWith ("REVIEW: this pass is close"));
}

//==============================================================================
// The live programme through the processor on the harness's device, whose player supplies a
// play head.

TEST (StatusBarLive, WithTheLiveInputOffThePassHoldsNoTruePeakAndIsIncomplete)
{
    ProcessorHarness harness;
    harness.start();
    // Declared after the harness, so it is destroyed first and never outlives the processor it was
    // built on.
    StatusBar bar (*harness.processor);
    // The case rests on the input being off by default; with it running, the pass could hold a
    // true peak.
    ASSERT_EQ (harness.processor->liveInputState.load(), Processor::off);

    // Before the first block the player has supplied no position.
    bar.refresh();
    EXPECT_FALSE (bar.hostPositionAvailable);
    // With no position yet, the verdict is NOT MEASURED; the run below moves it on to INCOMPLETE.
    EXPECT_EQ (bar.deliveryVerdict, -1);

    harness.run (makeSine (48000.0, 2, 997.0, -0.5, 1.0));
    bar.refresh();
    EXPECT_TRUE (bar.hostPositionAvailable);
    // The player now supplies a position, so there is a pass to judge, but it holds no true peak.
    // That is the difference between -1 and -2, shown here with real processing instead of planted
    // values.
    expectDeliveryChip (bar, -2, "INCOMPLETE", disabledInk, true, "INCOMPLETE: some of this pass was not measured");
}

} // namespace
} // namespace StatusBarRefreshTests
