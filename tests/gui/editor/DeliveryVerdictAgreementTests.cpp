// The status row's DELIVERY chip and the DELIVERY view's verdict rows judge the same records
// alike: a master never passes in one place and fails in the other.
#include "StatusBarTestSupport.h"

#include "gui/views/DeliveryView.h"
#include "support/processor/AudioFileFixtures.h"

#include <algorithm>
#include <array>
#include <limits>

namespace DeliveryVerdictAgreementTests
{
namespace
{

using namespace quillfen::test;
using Processor = QuillfenAudioProcessor;
using Snapshot = KestovarAnalyzer::DeliverySnapshot;

namespace
{
    /** The view's verdict in the chip's codes, where NOT MEASURED is −1. */
    int asChipCode (int viewVerdict) { return viewVerdict == DeliveryView::notMeasured ? StatusBar::verdictNotMeasured : viewVerdict; }

    // The view is built on the same processor as the inherited status bar, so a planted record
    // reaches both. The verdict then takes two routes, the bar's own refresh and the view's static
    // judgement, and the helper compares them.
    struct DeliveryAgreement : StatusBarTest
    {
        DeliveryView view { *processor };

        /** Judges `judged` through the rows and the overall verdict, and checks it against
            the chip the bar shows after its refresh. */
        void expectAgreement (const Snapshot& judged, bool available, const MonoFoldConsequence& monoFold, bool fileMode,
                              const char* what)
        {
            // Both are refreshed before judging, since the bar keeps its verdict and the view its
            // mode from the last refresh. Without this a case would be compared with the previous
            // one.
            bar->refresh();
            view.refresh (0.0);
            ASSERT_EQ (view.fileMode, fileMode) << what;

            // buildRows receives a bare pointer without a length, so the array must have rowCount
            // entries.
            std::array<DeliveryView::Row, DeliveryView::rowCount> rows {};
            view.buildRows (judged, available, rows.data(), monoFold, fileMode);
            const int verdict = DeliveryView::overallVerdict (judged, available, monoFold, fileMode);

            // The two sides use different codes for NOT MEASURED, so the view's verdict is
            // translated first. The words below are compared separately, which also catches equal
            // codes with different labels.
            EXPECT_EQ (asChipCode (verdict), bar->deliveryVerdict) << what;
            EXPECT_EQ (StatusBar::verdictWord (bar->deliveryVerdict), DeliveryView::statusWord (verdict)) << what;
            if (verdict >= 0)
            {
                // Starts below the lowest measured status, so the worst row decides: rows with 0,
                // 2 and 1 must match a chip verdict of 2. This is skipped for negative verdicts.
                int highest = -1;
                for (const auto& row : rows)
                    highest = std::max (highest, row.status);
                EXPECT_EQ (highest, bar->deliveryVerdict) << what << ": the rows carry the chip's verdict";
            }
        }
    };
}

// Each case plants a pass and a mono-fold record in the processor, then judges a snapshot of that
// same pass. The peaks include exactly -1 and 0 dBTP, where a strict comparison on one side and an
// inclusive one on the other would disagree.
TEST_F (DeliveryAgreement, LivePassesAreJudgedAlikeByTheChipAndTheRows)
{
    ASSERT_EQ (processor->analysisSource, (int) Processor::AnalysisSource::live);
    auto review = monoFoldRecordWithWorst (-0.5);
    auto attention = monoFoldRecordWithWorst (-0.8);
    auto dropped = monoFoldRecordWithWorst (0.5);
    dropped.droppedWindows = 2;
    // Copied from dropped, so it also carries the 2 dropped windows; the only difference between
    // the two records is the enabled flag.
    auto disabled = dropped;
    disabled.enabled = false;
    auto pending = monoFoldRecordWithWorst (-0.8);
    pending.pendingWindows = 5;

    struct Case
    {
        const char* what;
        LivePass pass;
        MonoFoldConsequence monoFold;
        bool hostPosition;
    };
    const Case cases[] {
        { "quiet", { .truePeakDbtp = -6.0f }, monoFoldRecordWithWorst (0.5), true },
        { "exactly -1 dBTP", { .truePeakDbtp = -1.0f }, monoFoldRecordWithWorst (0.5), true },
        { "exactly 0 dBTP", { .truePeakDbtp = 0.0f }, monoFoldRecordWithWorst (0.5), true },
        { "over", { .truePeakDbtp = 0.5f }, monoFoldRecordWithWorst (0.5), true },
        { "over in the settle window", { .truePeakDbtp = 0.5f, .truePeakInSettleWindow = true },
          monoFoldRecordWithWorst (0.5), true },
        { "one full-scale frame", { .truePeakDbtp = -6.0f, .clipFrames = 1 }, monoFoldRecordWithWorst (0.5), true },
        { "mono fold REVIEW", { .truePeakDbtp = -6.0f }, review, true },
        { "mono fold ATTENTION", { .truePeakDbtp = -6.0f }, attention, true },
        { "pending windows live", { .truePeakDbtp = -0.5f }, pending, true },
        { "dropped windows", { .truePeakDbtp = 2.0f }, dropped, true },
        { "disabled record", { .truePeakDbtp = -6.0f }, disabled, true },
        { "no true peak", { .truePeakDbtp = std::numeric_limits<float>::quiet_NaN() }, attention, true },
        { "lost true-peak input", { .truePeakDbtp = -6.0f, .lostTruePeakSamples = 32 }, monoFoldRecordWithWorst (0.5), true },
        { "no host position", { .truePeakDbtp = 2.0f }, attention, false },
    };

    // The view must show the current pass, because that is the scope the cases fill in
    // liveMonoFold.
    view.scopeBar.selectedIndex = DeliveryView::currentPass;
    for (const auto& c : cases)
    {
        plantLivePass (*processor, c.pass, c.hostPosition);
        processor->liveMonoFold[(size_t) KestovarAnalyzer::MonoFoldScope::pass] = c.monoFold;
        const auto& analyzer = processor->liveAnalyzer;
        ASSERT_TRUE (analyzer.passWindowIsValid());
        const auto judged = analyzer.passWindow.snapshot (analyzer.getSampleRate());
        // Availability is read back from the analyzer rather than taken from the case, so the rows
        // are judged on the state the bar can see.
        expectAgreement (judged, analyzer.hostPositionAvailable.load(), c.monoFold, false, c.what);
    }
}

TEST_F (DeliveryAgreement, FileResultsAreJudgedAlikeByTheChipAndTheRows)
{
    TemporaryFolder folder;
    ASSERT_TRUE (analyseInSlot (*processor, 0, writeTone (folder, "tone.wav", 2.0, 48000.0)));
    ASSERT_TRUE (processor->setAnalysisSource (Processor::AnalysisSource::file));
    auto& session = processor->fileSessions[0];
    // A reference into the session, so each change below is visible to the bar and the view at
    // their next refresh.
    auto& result = session.analysis.result;
    // A full copy of the untouched result, which serves as the starting point of each case.
    const auto analysed = result;

    using Change = void (*) (Snapshot&, MonoFoldConsequence&);
    struct Case
    {
        const char* what;
        Change change;
    };
    // The DC cases put 0.0005 and 0.01 on the left channel and 0.001 on the right, so a side that
    // looked at one channel alone would stand out.
    const Case cases[] {
        { "as analysed", [] (Snapshot&, MonoFoldConsequence&) {} },
        { "hot", [] (Snapshot& s, MonoFoldConsequence&) { s.truePeakDbtp = -0.5f; } },
        { "over", [] (Snapshot& s, MonoFoldConsequence&) { s.truePeakDbtp = 0.2f; } },
        { "over in the settle window", [] (Snapshot& s, MonoFoldConsequence&) { s.truePeakDbtp = 0.2f; s.truePeakInSettleWindow = true; } },
        { "full-scale frames", [] (Snapshot& s, MonoFoldConsequence&) { s.clipFrames = 12; s.clipEvents = 2; } },
        { "DC 0.0005", [] (Snapshot& s, MonoFoldConsequence&) { s.sustainedDc = true; s.dcLevelL = 0.0005f; } },
        { "DC 0.001", [] (Snapshot& s, MonoFoldConsequence&) { s.sustainedDc = true; s.dcLevelR = 0.001f; } },
        { "DC 0.01", [] (Snapshot& s, MonoFoldConsequence&) { s.sustainedDc = true; s.dcLevelL = 0.01f; } },
        { "DC undecided", [] (Snapshot& s, MonoFoldConsequence&) { s.sustainedDc = false; s.dcDecisive = false; } },
        { "anti-phase", [] (Snapshot&, MonoFoldConsequence& m) { m = monoFoldRecordWithWorst (-1.0); } },
        { "shorter than a window", [] (Snapshot&, MonoFoldConsequence& m) { m = monoFoldRecordWithWorst (-1.0); m.shorterThanWindow = true; } },
        { "pending windows", [] (Snapshot&, MonoFoldConsequence& m) { m.pendingWindows = 1; } },
        { "non-finite windows", [] (Snapshot&, MonoFoldConsequence& m) { m.nonFiniteWindows = 1; } },
        { "skipped true-peak samples", [] (Snapshot& s, MonoFoldConsequence&) { s.complete = false; } },
    };
    for (const auto& c : cases)
    {
        // Both records are restored first so that changes do not add up; otherwise the
        // settle-window flag of one case would still be set in the full-scale case after it.
        result.delivery = analysed.delivery;
        result.monoFold = analysed.monoFold;
        c.change (result.delivery, result.monoFold);
        expectAgreement (result.delivery, true, result.monoFold, true, c.what);
    }

    // A result that is not trusted is NOT MEASURED in both places.
    result.analysisId += 1;
    expectAgreement (result.delivery, session.trustedResult() != nullptr, result.monoFold, true, "a foreign result");
    EXPECT_EQ (bar->deliveryVerdict, StatusBar::verdictNotMeasured);
}

} // namespace
} // namespace DeliveryVerdictAgreementTests
