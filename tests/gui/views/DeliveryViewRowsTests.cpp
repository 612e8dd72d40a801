// DeliveryView::buildRows and the overall verdict on constructed records: every branch of the
// five rows with their exact texts, statuses and scoring, the time rule, the scope phrases,
// the threshold and level texts, and the status words and colours.
#include "gui/views/DeliveryView.h"
#include "support/DeliveryFixtures.h"
#include "support/processor/ProcessorTestProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace DeliveryViewRowsTests
{
namespace
{

using namespace quillfen::test;
using Snapshot = KestovarAnalyzer::DeliverySnapshot;
using Row = DeliveryView::Row;
using Phase = FileAnalysis::AnalysisPhase;

namespace
{
    // The three judged statuses rise with severity, so a plain maximum over the rows finds the
    // worst one. notApplicable lies below pass and therefore cannot raise or lower a judged
    // result. incomplete lies lower still, so a maximum over the rows can never yield it;
    // overallVerdict has to decide it separately.
    constexpr int attention = 2, review = 1, pass = 0, notApplicable = -1, incomplete = -2;

    // Non-finite inputs for the mono fold terms and the loss text, which must end in a fixed text
    // or an N/A row and not in a printed number.
    const double inf = std::numeric_limits<double>::infinity();
    const double noValue = std::numeric_limits<double>::quiet_NaN();

    // juce::String's plain const char* constructor expects ASCII, so any literal holding a dash,
    // dot, sign or infinity symbol has to pass through fromUTF8 or its bytes are misread.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
    const juce::String dash = utf8 ("–");
    // The row tests append this text to their expected details; ThresholdTextsAreVerbatim ties it
    // to the view's own text, so a change of wording shows up there as well as in the rows.
    const juce::String monoThresholds = utf8 ("REVIEW ≥ 1.0 dB · ATTENTION ≥ 5.0 dB");
    const juce::String dcThresholds = utf8 ("REVIEW ≥ -60.0 dBFS · ATTENTION ≥ -40.0 dBFS");

    /** A measured scope that passes every check: −6 dBTP at 75.5 s, no frame near full
        scale, no over, and a decisive absence of sustained DC. */
    Snapshot cleanSnapshot()
    {
        // Tests start from this record and spoil one fact at a time, so a status other than PASS
        // comes from the field the test touched.
        Snapshot s;
        s.measured = true;
        s.elapsedSeconds = 120.0;
        s.truePeakValid = true;
        s.truePeakDbtp = -6.0f;
        // The half second is dropped in the row: 75.5 s is 1 min 15.5 s and reads "01:15".
        s.truePeakSeconds = 75.5;
        // With this flag false the verdict is INCOMPLETE whatever the peak says, even at +2 dBTP.
        s.complete = true;
        // Together with the sustainedDc flag left unset, this makes the DC row a PASS showing -∞
        // on both channels; without it the row would be N/A.
        s.dcDecisive = true;
        return s;
    }

    /** An enabled, complete mono fold-down record of `rate` whose worst window, at 75 s, has
        fold coefficient r exactly (LL = RR = 0.5, so r = 2·LR and the correlation is r too). */
    MonoFoldConsequence monoFoldWithWorst (double r, double rate = 48000.0)
    {
        // The shared fixture supplies the energies; rate and position are set here because the
        // row's time is the start sample divided by the rate. At 48000 Hz the start is 75 × 48000
        // = 3,600,000 samples, which reads "01:15".
        auto m = quillfen::test::monoFoldRecordWithWorst (r);
        m.sampleRate = rate;
        m.worstStartSample = (std::int64_t) (75.0 * rate);
        return m;
    }

    /** A record that judges PASS: the row's texts are not under test where it is used. */
    MonoFoldConsequence quietMonoFold() { return monoFoldWithWorst (0.5); }

    // The texts and status a row must show. It stays an aggregate so that a table can write {
    // dash, {}, notApplicable }, where the empty braces mean an empty detail.
    struct Expected
    {
        juce::String value, detail;
        int status = 0;
    };

    // Compares the three parts that vary with the record; label and scored are checked in a test
    // of their own. EXPECT is used, so one wrong part does not hide the others, and `what` names
    // the table case in the failure.
    void expectRow (const Row& row, const Expected& expected, const char* what)
    {
        EXPECT_EQ (row.value, expected.value) << what;
        EXPECT_EQ (row.detail, expected.detail) << what;
        EXPECT_EQ (row.status, expected.status) << what;
    }

    /** The view on a quiet processor, with the live analyzer's DC filter settings given by
        each test. */
    struct DeliveryRows : ::testing::Test
    {
        // Declared before the view, which is built from *p: members are constructed in this order
        // and destroyed in reverse, so the processor outlives the view that refers to it.
        std::unique_ptr<QuillfenAudioProcessor> p = makeQuietProcessor();
        DeliveryView view { *p };

        // The expected DC texts that say "2 s persistence" rest on this setting; a test that
        // changes it has to do so before building rows.
        DeliveryRows() { setDcPersistence (96000, 2.0); }

        // Writes the two atomics that the DC row's text is derived from. A warmup of 0 stands for
        // a filter that is off, in which case the seconds are ignored.
        void setDcPersistence (std::int64_t warmupSamples, double seconds)
        {
            p->liveAnalyzer.sustainedDcWarmupSamples.store (warmupSamples);
            p->liveAnalyzer.sustainedDcPersistenceSeconds.store (seconds);
        }

        // Moves the index without calling scopeBar.onChange, so nothing is refreshed. buildRows
        // picks up the index on its next call, where it chooses between "this pass" and "this
        // session" in live mode.
        void selectScope (DeliveryView::Scope scope) { view.scopeBar.selectedIndex = scope; }

        /** The rows as a caller passes them in (empty texts, status 0, scored) after
            buildRows. */
        std::array<Row, DeliveryView::rowCount> build (const Snapshot& s, bool available, const MonoFoldConsequence& m,
                                                       bool fileMode)
        {
            // The mode goes in twice, as the view's member and as buildRows' argument; setting
            // both here keeps them in agreement for the whole build.
            view.fileMode = fileMode;
            std::array<Row, DeliveryView::rowCount> rows {};
            view.buildRows (s, available, rows.data(), m, fileMode);
            return rows;
        }

        /** A file shown with a trusted result. */
        std::array<Row, DeliveryView::rowCount> buildFile (const Snapshot& s, const MonoFoldConsequence& m)
        {
            // The phase must be set before the build, since an undecided DC row reads differently
            // for a file that is not ready. It stays set on the view afterwards, so a test that
            // needs another phase calls build directly.
            view.filePhase = (int) Phase::ready;
            return build (s, true, m, true);
        }
    };
}

//==============================================================================
// Labels, order and scoring, and the unavailable scopes.

TEST_F (DeliveryRows, FiveRowsInOrderWithOnlyInterSampleOversUnscored)
{
    // Both availabilities run because labels and scoring are fixed properties of a row: they must
    // be filled in even when the row has nothing to show.
    for (const bool available : { true, false })
    {
        const auto rows = build (cleanSnapshot(), available, quietMonoFold(), false);
        const char* labels[] { "TRUE PEAK", "NEAR FULL SCALE", "INTER-SAMPLE OVERS", "MONO FOLD", "DC OFFSET" };
        for (int i = 0; i < DeliveryView::rowCount; ++i)
        {
            EXPECT_EQ (rows[(size_t) i].label, labels[i]);
            EXPECT_EQ (rows[(size_t) i].scored, i != DeliveryView::interSampleOversRow) << labels[i];
        }
    }
}

// With available false the record must not be read at all. The reason stands once, on the first
// row, and the other four show a bare dash.
TEST_F (DeliveryRows, CurrentPassWithoutAHostPositionIsNotApplicableOnEveryRowAndHeadedNoTransportPosition)
{
    // Records that would judge ATTENTION everywhere, had the pass been measurable.
    auto s = cleanSnapshot();
    s.truePeakDbtp = 2.0f;
    s.clipFrames = 40;
    s.truePeakOverEvents = 3;
    s.sustainedDc = true;
    // A level of 0.5 is about -6 dBFS, far above the -40 dBFS ATTENTION threshold.
    s.dcLevelL = 0.5f;
    // The heading's reason belongs to the current pass, so the scope is chosen before the rows and
    // the verdict word are asked for.
    selectScope (DeliveryView::currentPass);

    const auto rows = build (s, false, monoFoldWithWorst (-1.0), false);
    expectRow (rows[0], { dash, "Host exposes no transport position", notApplicable }, "TRUE PEAK");
    for (int i = 1; i < DeliveryView::rowCount; ++i)
        expectRow (rows[(size_t) i], { dash, {}, notApplicable }, rows[(size_t) i].label.toRawUTF8());

    // overallVerdict gives the general notMeasured. verdictWord then turns it into the specific
    // reason for a live pass, while statusWord, which knows neither mode nor scope, keeps "NOT
    // MEASURED".
    const int verdict = DeliveryView::overallVerdict (s, false, monoFoldWithWorst (-1.0), false);
    EXPECT_EQ (verdict, DeliveryView::notMeasured);
    EXPECT_EQ (view.verdictWord (verdict, false), "NO TRANSPORT POSITION");
    EXPECT_EQ (DeliveryView::statusWord (verdict), "NOT MEASURED");
    EXPECT_EQ (DeliveryView::statusColour (verdict), juce::Colour (0xff4a4a48));
}

// An unavailable file is explained by its analysis phase. The snapshot passed in is a clean one,
// so a PASS appearing anywhere would mean that the record had been judged despite available being
// false.
TEST_F (DeliveryRows, AFileWithoutATrustedResultNamesTheFilesStateOnTheTruePeakRowOnly)
{
    struct Case
    {
        Phase phase;
        const char* detail;
    };
    // The ellipsis is written as its three UTF-8 bytes, which is why the detail goes through utf8
    // before it is compared.
    const Case cases[] {
        { Phase::idle, "No file loaded" },
        { Phase::analysing, "Analyzing\xe2\x80\xa6" },
        { Phase::failed, "That file could not be analyzed" },
        { Phase::ready, "No data yet" },   // ready, but the result is not the word's
    };
    for (const auto& c : cases)
    {
        // Set by hand because build does not call refresh, which is what normally copies the phase
        // from the file session.
        view.filePhase = (int) c.phase;
        const auto rows = build (cleanSnapshot(), false, quietMonoFold(), true);
        expectRow (rows[0], { dash, utf8 (c.detail), notApplicable }, c.detail);
        for (int i = 1; i < DeliveryView::rowCount; ++i)
            expectRow (rows[(size_t) i], { dash, {}, notApplicable }, c.detail);

        const int verdict = DeliveryView::overallVerdict (cleanSnapshot(), false, quietMonoFold(), true);
        EXPECT_EQ (verdict, DeliveryView::notMeasured);
        EXPECT_EQ (view.verdictWord (verdict, true), "NOT MEASURED") << "a file is never waiting for a host position";
    }
}

//==============================================================================
// TRUE PEAK.

TEST_F (DeliveryRows, TruePeakValueTimeThresholdSettleNoteAndStatus)
{
    // The three leading spaces belong to the exact text; they separate the time from the
    // threshold.
    const auto threshold = juce::String ("   threshold -1.0 dBTP");
    const auto settleNote = utf8 (" · within transport-start settle window");
    struct Case
    {
        const char* what;
        float dbtp;
        bool settle;
        bool fileMode;
        bool hostTimeValid;
        Expected expected;
    };
    // The boundaries are -1.0 and 0.0 dBTP, and both values belong to the milder side: -1.0 is
    // still PASS, 0.0 is still REVIEW, and 0.2 is ATTENTION. The settle window caps the status at
    // REVIEW, so 0.2 drops to REVIEW while -3.0 remains PASS; the note is added in each of these
    // cases. An asterisk marks a live time taken from the session clock because the host's time is
    // not valid.
    const Case cases[] {
        { "-6 dBTP, file", -6.0f, false, true, true, { "-6.0 dBTP", "at 01:15" + threshold, pass } },
        { "exactly -1.0 is PASS", -1.0f, false, true, false, { "-1.0 dBTP", "at 01:15" + threshold, pass } },
        { "-0.5 is REVIEW", -0.5f, false, true, false, { "-0.5 dBTP", "at 01:15" + threshold, review } },
        { "exactly 0.0 is REVIEW", 0.0f, false, true, false, { "0.0 dBTP", "at 01:15" + threshold, review } },
        { "+0.2 is ATTENTION", 0.2f, false, true, false, { "0.2 dBTP", "at 01:15" + threshold, attention } },
        { "+0.2 in the settle window is REVIEW", 0.2f, true, true, false,
          { "0.2 dBTP", "at 01:15" + threshold + settleNote, review } },
        { "-0.5 in the settle window stays REVIEW with the note", -0.5f, true, false, true,
          { "-0.5 dBTP", "at 1:02:05" + threshold + settleNote, review } },
        { "-3 in the settle window is a PASS with the note", -3.0f, true, false, true,
          { "-3.0 dBTP", "at 1:02:05" + threshold + settleNote, pass } },
        { "live with the host's time", -6.0f, false, false, true, { "-6.0 dBTP", "at 1:02:05" + threshold, pass } },
        { "live on the session clock", -6.0f, false, false, false, { "-6.0 dBTP", "at 01:15*" + threshold, pass } },
    };
    for (const auto& c : cases)
    {
        auto s = cleanSnapshot();
        s.truePeakDbtp = c.dbtp;
        s.truePeakInSettleWindow = c.settle;
        // 3725.9 s is 1 h, 2 min and 5.9 s, shown as "1:02:05" with the fraction dropped. The
        // first case sets the host time valid for a file as well and still expects "01:15",
        // because a file's time is its own position.
        s.truePeakHostSeconds = 3725.9;
        s.truePeakHostTimeValid = c.hostTimeValid;
        const auto rows = c.fileMode ? buildFile (s, quietMonoFold()) : build (s, true, quietMonoFold(), false);
        expectRow (rows[DeliveryView::truePeakRow], c.expected, c.what);
    }
}

// The validity flag has to be tested before the level: -144 dBTP is below the threshold and would
// otherwise read as a PASS for a peak that was never found.
TEST_F (DeliveryRows, TruePeakWithoutAMaximumSaysNoDataYet)
{
    for (const bool fileMode : { false, true })
    {
        auto s = cleanSnapshot();
        s.truePeakValid = false;
        s.truePeakDbtp = -144.0f;
        const auto rows = fileMode ? buildFile (s, quietMonoFold()) : build (s, true, quietMonoFold(), false);
        expectRow (rows[DeliveryView::truePeakRow], { dash, "No data yet", notApplicable }, "no maximum");
    }
}

//==============================================================================
// NEAR FULL SCALE and INTER-SAMPLE OVERS.

TEST_F (DeliveryRows, NearFullScaleCountsFramesAndEventsWithTheirDuration)
{
    const auto fullScale = juce::String ("At or above 0.999 full scale");
    struct Case
    {
        const char* what;
        std::int64_t frames, events;
        double seconds;
        Expected expected;
    };
    // Durations are shown in milliseconds with up to four decimals and no trailing zeros: 1000 /
    // 44100 s gives "22.6757 ms", while 0.03 s gives "30 ms". A single frame is enough for REVIEW,
    // and 1440 frames do not go beyond it. The event part is left out when no run was counted, and
    // a count of one takes the singular.
    const Case cases[] {
        { "nothing", 0, 0, 0.0, { "0 sample frames", fullScale, pass } },
        { "one frame, one run of 1000 samples at 44.1 kHz", 1, 1, 1000.0 / 44100.0,
          { "1 sample frame", fullScale + utf8 (" · 1 event, 22.6757 ms"), review } },
        { "several runs", 1440, 3, 0.03, { "1440 sample frames", fullScale + utf8 (" · 3 events, 30 ms"), review } },
        { "frames without a counted run", 2, 0, 0.0, { "2 sample frames", fullScale, review } },
    };
    for (const auto& c : cases)
    {
        auto s = cleanSnapshot();
        s.clipFrames = c.frames;
        s.clipEvents = c.events;
        s.clipSeconds = c.seconds;
        expectRow (build (s, true, quietMonoFold(), false)[DeliveryView::nearFullScaleRow], c.expected, c.what);
    }

    // Judged before anything was measured, too.
    const auto rows = build (Snapshot {}, true, quietMonoFold(), false);
    // Zero counts make this row a PASS on their own. The same empty snapshot still gets an
    // INCOMPLETE verdict, because it has no true-peak maximum.
    expectRow (rows[DeliveryView::nearFullScaleRow], { "0 sample frames", fullScale, pass }, "unmeasured scope");
}

// The row informs without judging: its status stays PASS for any count in the table and its chip
// says CONTEXT, so one overshoot is not scored both here and under TRUE PEAK.
TEST_F (DeliveryRows, InterSampleOversAreContextWithEitherDetail)
{
    const auto scored = utf8 (" ms above 0.0 dBTP · scored by TRUE PEAK above, not separately");
    struct Case
    {
        std::int64_t overs;
        double seconds;
        Expected expected;
    };
    const Case cases[] {
        { 0, 0.0, { "0 overs", "Reconstructed peak never crossed 0.0 dBTP", pass } },
        { 1, 1000.0 / 44100.0, { "1 over", "22.6757" + scored, pass } },
        { 12, 0.03, { "12 overs", "30" + scored, pass } },
    };
    for (const auto& c : cases)
    {
        auto s = cleanSnapshot();
        // At 1.5 dBTP the TRUE PEAK row would be ATTENTION, which shows that the peak does not
        // leak into this row's status. Its detail is chosen by the over count.
        s.truePeakDbtp = 1.5f;
        s.truePeakOverEvents = c.overs;
        s.truePeakOverSeconds = c.seconds;
        const auto row = build (s, true, quietMonoFold(), false)[DeliveryView::interSampleOversRow];
        expectRow (row, c.expected, c.expected.value.toRawUTF8());
        EXPECT_FALSE (row.scored);
        EXPECT_EQ (DeliveryView::chipWord (row), "CONTEXT");
        EXPECT_EQ (DeliveryView::chipColour (row), juce::Colour (0xff4a4a48));
    }
}

//==============================================================================
// MONO FOLD.

TEST_F (DeliveryRows, UntrustworthyMonoFoldEvidenceGivesItsFirstReasonInOrder)
{
    // Joins a reason to the thresholds the way the row does when it still has a value to show. The
    // lambda captures nothing, since monoThresholds has namespace scope.
    const auto withThresholds = [] (const char* reason) { return utf8 (reason) + utf8 (" · ") + monoThresholds; };
    // `change` is a plain function pointer, so the table's lambdas must not capture; each one
    // edits a fresh record inside the loop.
    struct Case
    {
        const char* what;
        void (*change) (MonoFoldConsequence&);
        bool fileMode;
        Expected expected;
    };
    // The first five cases each set their own fault plus the one next in rank, so the text proves
    // the order: not configured, stale, invalid, non-finite, out of range, dropped. Pending
    // windows of a file share the wording of dropped ones. A finite worst window is still shown
    // with its loss; without one, both the value and the thresholds disappear, but the status
    // stays INCOMPLETE.
    const Case cases[] {
        { "not configured", [] (MonoFoldConsequence& m) { m.configured = false; m.staleWindows = 1; }, false,
          { "2.2 dB", withThresholds ("analysis was not configured"), incomplete } },
        { "stale", [] (MonoFoldConsequence& m) { m.staleWindows = 1; m.invalidWindows = 1; }, false,
          { "2.2 dB", withThresholds ("evidence from a retired analysis"), incomplete } },
        { "invalid", [] (MonoFoldConsequence& m) { m.invalidWindows = 1; m.nonFiniteWindows = 1; }, true,
          { "2.2 dB", withThresholds ("corrupted measurement arithmetic"), incomplete } },
        { "non-finite", [] (MonoFoldConsequence& m) { m.nonFiniteWindows = 2; m.outOfRangeWindows = 1; }, false,
          { "2.2 dB", withThresholds ("non-finite samples in this analysis"), incomplete } },
        { "out of range", [] (MonoFoldConsequence& m) { m.outOfRangeWindows = 1; m.droppedWindows = 4; }, false,
          { "2.2 dB", withThresholds ("normalization out of range"), incomplete } },
        { "dropped", [] (MonoFoldConsequence& m) { m.droppedWindows = 4; }, false,
          { "2.2 dB", withThresholds ("part of this pass was never measured"), incomplete } },
        { "pending windows of a file", [] (MonoFoldConsequence& m) { m.pendingWindows = 3; }, true,
          { "2.2 dB", withThresholds ("part of this pass was never measured"), incomplete } },
        { "no finite worst window: no value and no thresholds",
          [] (MonoFoldConsequence& m) { m.droppedWindows = 1; m.worstLL = m.worstRR = 0.0; }, false,
          { dash, "part of this pass was never measured", incomplete } },
        { "no worst window", [] (MonoFoldConsequence& m) { m.staleWindows = 1; m.hasWorst = false; }, true,
          { dash, "evidence from a retired analysis", incomplete } },
    };
    for (const auto& c : cases)
    {
        // LL 0.8, RR 0.2, LR −0.2: r = −0.4, a loss of 2.2 dB.
        auto m = monoFoldWithWorst (0.0);
        // By the thresholds 2.2 dB would be REVIEW, so an INCOMPLETE status here shows that
        // doubtful evidence is dealt with before the loss is judged.
        m.worstLL = 0.8;
        m.worstRR = 0.2;
        m.worstLR = -0.2;
        // Runs after the energies are set, because one case zeroes them again to take the worst
        // window's value away.
        c.change (m);
        const auto rows = c.fileMode ? buildFile (cleanSnapshot(), m) : build (cleanSnapshot(), true, m, false);
        expectRow (rows[DeliveryView::monoFoldRow], c.expected, c.what);
        EXPECT_EQ (DeliveryView::overallVerdict (cleanSnapshot(), true, m, c.fileMode), incomplete) << c.what;
    }
}

TEST_F (DeliveryRows, PendingWindowsAndEndOfFileFactsCountOnlyForAFile)
{
    // r = -0.8 leaves 1 + r = 0.2, a loss of -10·log10(0.2) ≈ 7.0 dB and so ATTENTION. Each of the
    // three facts set below would stop a file's record from being judged; a live record, which is
    // still growing, has to ignore them.
    auto m = monoFoldWithWorst (-0.8);
    m.pendingWindows = 3;
    m.shorterThanWindow = true;
    m.finalWindowPublished = false;
    const auto live = build (cleanSnapshot(), true, m, false)[DeliveryView::monoFoldRow];
    EXPECT_EQ (live.status, attention) << "a live record is judged on its windows";
    EXPECT_EQ (live.value, "7.0 dB");
}

TEST_F (DeliveryRows, MonoFoldThatCannotBeJudgedIsNotApplicable)
{
    // The two reasons differ by windowsSeen: with no window seen the row says "No data yet", and
    // after at least one it says that no energy qualified.
    const Expected noData { dash, "No data yet", notApplicable };
    const Expected noEnergy { dash, "No qualifying program energy", notApplicable };
    struct Case
    {
        const char* what;
        void (*change) (MonoFoldConsequence&);
        bool fileMode;
        Expected expected;
    };
    // Disabled is tested before the evidence faults: dropped windows or a missing configuration on
    // a disabled record give N/A and not INCOMPLETE. The last three cases reach the energy check,
    // where a zero sum, an infinity or a NaN must stop the division from producing a loss.
    const Case cases[] {
        { "disabled before any window", [] (MonoFoldConsequence& m) { m.enabled = false; m.windowsSeen = 0; m.droppedWindows = 2; },
          false, noData },
        { "disabled after windows", [] (MonoFoldConsequence& m) { m.enabled = false; m.configured = false; }, true, noEnergy },
        { "file shorter than one window", [] (MonoFoldConsequence& m) { m.shorterThanWindow = true; }, true, noEnergy },
        { "file shorter than one window, no window seen",
          [] (MonoFoldConsequence& m) { m.shorterThanWindow = true; m.windowsSeen = 0; m.hasWorst = false; }, true, noData },
        { "file without its final window", [] (MonoFoldConsequence& m) { m.finalWindowPublished = false; }, true, noEnergy },
        { "no window seen", [] (MonoFoldConsequence& m) { m.windowsSeen = 0; }, false, noData },
        { "no worst window", [] (MonoFoldConsequence& m) { m.hasWorst = false; }, false, noEnergy },
        { "silent worst window", [] (MonoFoldConsequence& m) { m.worstLL = m.worstRR = 0.0; }, true, noEnergy },
        { "infinite energy", [] (MonoFoldConsequence& m) { m.worstLL = inf; }, false, noEnergy },
        { "NaN cross term", [] (MonoFoldConsequence& m) { m.worstLR = noValue; }, false, noEnergy },
    };
    for (const auto& c : cases)
    {
        // r = -0.9 is a loss of 10 dB, so a guard that failed to catch its case would show as
        // ATTENTION in both the row and the verdict.
        auto m = monoFoldWithWorst (-0.9);
        c.change (m);
        const auto rows = c.fileMode ? buildFile (cleanSnapshot(), m) : build (cleanSnapshot(), true, m, false);
        expectRow (rows[DeliveryView::monoFoldRow], c.expected, c.what);
        // Nothing to judge leaves the verdict to the other checks.
        EXPECT_EQ (DeliveryView::overallVerdict (cleanSnapshot(), true, m, c.fileMode), pass) << c.what;
    }

    // A file shorter than one window with a hot true peak: the verdict is the true peak's.
    auto shortFile = monoFoldWithWorst (-0.9);
    // Being too short for one window makes the row N/A, not INCOMPLETE, so the -0.5 dBTP peak
    // alone sets the verdict to REVIEW.
    shortFile.shorterThanWindow = true;
    auto hot = cleanSnapshot();
    hot.truePeakDbtp = -0.5f;
    EXPECT_EQ (DeliveryView::overallVerdict (hot, true, shortFile, true), review);
}

TEST_F (DeliveryRows, JudgedMonoFoldShowsLossWorstTimeCorrelationAndThresholds)
{
    const auto tail = utf8 (" · ") + monoThresholds;
    struct Case
    {
        const char* what;
        double ll, rr, lr;
        double rate;
        bool fileMode;
        Expected expected;
    };
    // The fold coefficients at which the loss equals each threshold: 10^(-0.1) - 1 ≈ -0.2057 for 1
    // dB and 10^(-0.5) - 1 ≈ -0.6838 for 5 dB. With LL + RR = 1, half of r as the cross term gives
    // r back exactly.
    const double reviewR = -0.2056717652757185, attentionR = -0.6837722339831621;
    // The status follows the unrounded loss: one double step nearer zero than reviewR still prints
    // "1.0 dB" but is a PASS, while the boundary itself is REVIEW. Fold coefficient and
    // correlation part ways for unequal channels: LL 0.8, RR 0.2 and LR -0.2 give r = -0.4 but a
    // correlation of -0.2 / √0.16 = -0.50. A silent channel makes that root zero, so the
    // correlation is left out.
    const Case cases[] {
        { "in phase", 0.5, 0.5, 0.5, 48000.0, true, { "0.0 dB", "worst 01:15" + utf8 (" · correlation 1.00") + tail, pass } },
        { "uncorrelated", 0.5, 0.5, 0.0, 48000.0, false, { "0.0 dB", "worst 01:15" + utf8 (" · correlation 0.00") + tail, pass } },
        { "just above the 1 dB boundary", 0.5, 0.5, std::nextafter (reviewR, 0.0) / 2.0, 48000.0, true,
          { "1.0 dB", "worst 01:15" + utf8 (" · correlation -0.21") + tail, pass } },
        { "exactly the 1 dB boundary", 0.5, 0.5, reviewR / 2.0, 48000.0, true,
          { "1.0 dB", "worst 01:15" + utf8 (" · correlation -0.21") + tail, review } },
        { "r = -0.4 from unequal channels", 0.8, 0.2, -0.2, 44100.0, false,
          { "2.2 dB", "worst 01:15" + utf8 (" · correlation -0.50") + tail, review } },
        { "exactly the 5 dB boundary", 0.5, 0.5, attentionR / 2.0, 48000.0, false,
          { "5.0 dB", "worst 01:15" + utf8 (" · correlation -0.68") + tail, attention } },
        { "total cancellation", 0.5, 0.5, -0.5, 48000.0, true,
          { utf8 ("∞ dB"), "worst 01:15" + utf8 (" · correlation -1.00") + tail, attention } },
        { "one silent channel: no correlation", 1.0, 0.0, 0.0, 48000.0, true, { "0.0 dB", "worst 01:15" + tail, pass } },
        { "no rate: the start of the programme", 0.5, 0.5, -0.45, 0.0, true,
          { "10.0 dB", "worst 00:00" + utf8 (" · correlation -0.90") + tail, attention } },
    };
    for (const auto& c : cases)
    {
        auto m = monoFoldWithWorst (0.0, c.rate);
        // The start is 75.9 s so that rounding up would show as 01:16. For the case without a
        // rate, 48000 keeps the start sample well above zero, so the expected "00:00" comes from
        // the missing rate and not from a zero position.
        m.worstStartSample = (std::int64_t) (75.9 * (c.rate > 0.0 ? c.rate : 48000.0));
        m.worstLL = c.ll;
        m.worstRR = c.rr;
        m.worstLR = c.lr;
        const auto rows = c.fileMode ? buildFile (cleanSnapshot(), m) : build (cleanSnapshot(), true, m, false);
        expectRow (rows[DeliveryView::monoFoldRow], c.expected, c.what);
        // The reference loss, written out: −10·log10(1 + r), floored at 0.
        const double r = 2.0 * c.lr / (c.ll + c.rr);
        // At total cancellation 1 + r is 0 and its logarithm is not finite; that case is covered
        // by the "∞ dB" text in the table alone.
        if (1.0 + r > 0.0)
        {
            // The order of the arguments matters at r = 0: the product is then -0.0, and std::max
            // returns its first argument on a tie, so the text gets a plain 0.0. The floor also
            // turns the in-phase gain, about -3 dB of loss at r = 1, into "0.0 dB".
            EXPECT_EQ (rows[DeliveryView::monoFoldRow].value,
                       juce::String (std::max (0.0, -10.0 * std::log10 (1.0 + r)), 1) + " dB") << c.what;
        }
    }
}

//==============================================================================
// DC OFFSET.

TEST_F (DeliveryRows, SustainedDcLevelsStatusChannelTimeAndScopePhrase)
{
    // The part of the detail that is the same for each finding, with the persistence passed in as
    // text.
    const auto tail = [] (const char* persistence) { return utf8 (" · ") + persistence + utf8 (" s persistence · ") + dcThresholds; };
    struct Case
    {
        const char* what;
        float signedL, signedR, levelL, levelR;
        double secondsL, secondsR;
        bool hostValidL, hostValidR;
        bool fileMode;
        DeliveryView::Scope scope;
        Expected expected;
    };
    // Levels print as 20·log10: 0.0005 is -66.0, 0.003 is -50.5. Exactly 0.001 is already REVIEW
    // and exactly 0.01 is ATTENTION, and either channel alone can raise the status. The time shown
    // is that of the louder channel; equal levels fall to the earlier one, and equal times to the
    // left. In the last case the right channel has a valid host time, yet "01:01*" appears because
    // the left was chosen.
    const Case cases[] {
        { "0.0005 is a PASS with its level shown", -0.0005f, 0.0f, 0.0005f, 0.0f, 61.0, 0.0, false, false, true,
          DeliveryView::currentPass, { utf8 ("L -66.0   R -∞ dBFS"), "worst sustained in program, at 01:01" + tail ("2"), pass } },
        { "0.001 is REVIEW", 0.001f, -0.0002f, 0.001f, 0.0002f, 61.0, 5.0, false, false, true,
          DeliveryView::currentPass, { "L -60.0   R -74.0 dBFS", "worst sustained in program, at 01:01" + tail ("2"), review } },
        { "0.01 is ATTENTION on the right, live pass", 0.0001f, -0.01f, 0.0001f, 0.01f, 61.0, 5.0, false, false, false,
          DeliveryView::currentPass, { "L -80.0   R -40.0 dBFS", "worst sustained this pass, at 00:05*" + tail ("2"), attention } },
        { "the louder channel's host time, live session", 0.003f, 0.0015f, 0.003f, 0.0015f, 61.0, 5.0, true, false, false,
          DeliveryView::session, { "L -50.5   R -56.5 dBFS", "worst sustained this session, at 1:02:05" + tail ("2"), review } },
        { "equal levels: the earlier channel", 0.002f, -0.002f, 0.002f, 0.002f, 61.0, 5.0, false, true, false,
          DeliveryView::session, { "L -54.0   R -54.0 dBFS", "worst sustained this session, at 1:02:05" + tail ("2"), review } },
        { "equal levels and times: the left channel", 0.002f, -0.002f, 0.002f, 0.002f, 61.0, 61.0, false, true, false,
          DeliveryView::currentPass, { "L -54.0   R -54.0 dBFS", "worst sustained this pass, at 01:01*" + tail ("2"), review } },
    };
    for (const auto& c : cases)
    {
        auto s = cleanSnapshot();
        s.sustainedDc = true;
        s.dcSignedL = c.signedL;
        s.dcSignedR = c.signedR;
        s.dcLevelL = c.levelL;
        s.dcLevelR = c.levelR;
        s.dcSecondsL = c.secondsL;
        s.dcSecondsR = c.secondsR;
        // Both channels share one host time, 1:02:05, so the validity flags and the differing
        // session seconds are what reveal whose time was taken.
        s.dcHostSecondsL = s.dcHostSecondsR = 3725.0;
        s.dcHostTimeValidL = c.hostValidL;
        s.dcHostTimeValidR = c.hostValidR;
        s.dcDecisive = false;   // a flag is a finding whether or not the wait was decisive
        selectScope (c.scope);
        const auto rows = c.fileMode ? buildFile (s, quietMonoFold()) : build (s, true, quietMonoFold(), false);
        expectRow (rows[DeliveryView::dcOffsetRow], c.expected, c.what);
    }
}

// The text uses the live analyzer's setting for a file as well as for a live scope, rounded to
// whole seconds: 3.5 shows as 4 and 2.4999 as 2. With a warmup of 0 it shows 2 whatever the stored
// seconds are.
TEST_F (DeliveryRows, DcPersistenceIsTheLiveAnalyzersRoundedOrTwoWithTheFilterOff)
{
    struct Case
    {
        std::int64_t warmup;
        double seconds;
        const char* shown;
    };
    const Case cases[] {
        { 96000, 2.0, "2" },
        { 168000, 3.5, "4" },
        { 110250, 2.4999, "2" },
        { 0, 3.5, "2" },   // the DC filter is off
        { 0, 0.0, "2" },
    };
    for (const bool fileMode : { false, true })
        for (const auto& c : cases)
        {
            setDcPersistence (c.warmup, c.seconds);
            const auto rows = fileMode ? buildFile (cleanSnapshot(), quietMonoFold())
                                       : build (cleanSnapshot(), true, quietMonoFold(), false);
            // The separator in front is part of the search, so "2" cannot match the end of a
            // longer number such as "12".
            EXPECT_TRUE (rows[DeliveryView::dcOffsetRow].detail.contains (utf8 (" · ") + c.shown + " s persistence"))
                << rows[DeliveryView::dcOffsetRow].detail << " for " << c.seconds;
        }
}

// Without a flag the row can claim that no sustained DC exists only once the wait was decisive;
// before that it is N/A, with a text saying why.
TEST_F (DeliveryRows, DcWithoutAFlagIsAPassOnceDecisiveElseNotApplicable)
{
    const auto decisiveValue = utf8 ("L -∞   R -∞ dBFS");
    const auto tail = utf8 (" · 2 s persistence · ") + dcThresholds;
    const auto qualifying = utf8 ("Qualifying sustained DC · up to 4 s from scope start");
    struct Case
    {
        const char* what;
        bool decisive;
        bool fileMode;
        Phase phase;
        DeliveryView::Scope scope;
        Expected expected;
    };
    // The text about no authoritative interval needs both file mode and a ready phase. A ready
    // file while a live scope is shown, or a file still being analysed, gets the "Qualifying" text
    // instead.
    const Case cases[] {
        { "decisive file", true, true, Phase::ready, DeliveryView::currentPass,
          { decisiveValue, "worst sustained in program" + tail, pass } },
        { "decisive pass", true, false, Phase::idle, DeliveryView::currentPass,
          { decisiveValue, "worst sustained this pass" + tail, pass } },
        { "decisive session", true, false, Phase::ready, DeliveryView::session,
          { decisiveValue, "worst sustained this session" + tail, pass } },
        { "undecided file", false, true, Phase::ready, DeliveryView::currentPass,
          { dash, "No authoritative sustained-DC interval", notApplicable } },
        { "undecided live, with a ready file elsewhere", false, false, Phase::ready, DeliveryView::session,
          { dash, qualifying, notApplicable } },
        { "undecided file whose phase is not ready", false, true, Phase::analysing, DeliveryView::currentPass,
          { dash, qualifying, notApplicable } },
    };
    for (const auto& c : cases)
    {
        auto s = cleanSnapshot();
        s.dcDecisive = c.decisive;
        selectScope (c.scope);
        // Set directly, with build called below instead of buildFile, which would force the phase
        // to ready and hide the last case.
        view.filePhase = (int) c.phase;
        const auto rows = build (s, true, quietMonoFold(), c.fileMode);
        expectRow (rows[DeliveryView::dcOffsetRow], c.expected, c.what);
        // The absent flag never lowers the verdict.
        EXPECT_EQ (DeliveryView::overallVerdict (s, true, quietMonoFold(), c.fileMode), pass) << c.what;
    }
}

//==============================================================================
// The overall verdict.

TEST_F (DeliveryRows, OverallVerdictIsIncompleteOnMissingEvidenceElseTheHighestRowStatus)
{
    struct Case
    {
        const char* what;
        void (*change) (Snapshot&, MonoFoldConsequence&);
        bool fileMode;
        int verdict;
    };
    // Missing evidence is settled before severity: no true-peak maximum, an incomplete measurement
    // or doubtful mono fold windows give INCOMPLETE even at +3 dBTP. After that the highest status
    // wins. A level of 0.02 is about -34 dBFS and so ATTENTION, which outranks the REVIEW from
    // three clipped frames.
    const Case cases[] {
        { "clean", [] (Snapshot&, MonoFoldConsequence&) {}, false, pass },
        { "N/A rows do not lower a PASS",
          [] (Snapshot& s, MonoFoldConsequence& m) { s.dcDecisive = false; m.windowsSeen = 0; }, true, pass },
        { "N/A rows do not lower a REVIEW",
          [] (Snapshot& s, MonoFoldConsequence& m) { s.clipFrames = 1; s.dcDecisive = false; m.enabled = false; }, false, review },
        { "the highest row: DC ATTENTION", [] (Snapshot& s, MonoFoldConsequence&) { s.clipFrames = 3; s.sustainedDc = true; s.dcLevelR = 0.02f; },
          true, attention },
        { "the highest row: mono fold ATTENTION", [] (Snapshot& s, MonoFoldConsequence& m) { s.truePeakDbtp = -0.5f; m = monoFoldWithWorst (-0.9); },
          false, attention },
        { "overs never raise it", [] (Snapshot& s, MonoFoldConsequence&) { s.truePeakOverEvents = 40; s.truePeakOverSeconds = 1.0; },
          false, pass },
        { "no true-peak maximum", [] (Snapshot& s, MonoFoldConsequence&) { s.truePeakValid = false; s.clipFrames = 9; }, false,
          incomplete },
        { "skipped true-peak samples", [] (Snapshot& s, MonoFoldConsequence&) { s.complete = false; s.truePeakDbtp = 2.0f; }, true,
          incomplete },
        { "dropped mono-fold windows, whatever the true peak",
          [] (Snapshot& s, MonoFoldConsequence& m) { s.truePeakDbtp = 3.0f; m.droppedWindows = 1; }, false, incomplete },
        { "pending mono-fold windows of a file", [] (Snapshot&, MonoFoldConsequence& m) { m.pendingWindows = 1; }, true,
          incomplete },
        { "pending windows mean nothing live", [] (Snapshot&, MonoFoldConsequence& m) { m.pendingWindows = 1; }, false, pass },
        { "the empty snapshot of an unmeasured scope", [] (Snapshot& s, MonoFoldConsequence&) { s = Snapshot {}; }, false,
          incomplete },
    };
    for (const auto& c : cases)
    {
        auto s = cleanSnapshot();
        auto m = quietMonoFold();
        c.change (s, m);
        // overallVerdict works from the records alone, without rows. The loop below builds the
        // rows from the same records, so the two paths have to be changed together or they drift
        // apart here.
        const int verdict = DeliveryView::overallVerdict (s, true, m, c.fileMode);
        EXPECT_EQ (verdict, c.verdict) << c.what;
        EXPECT_EQ (view.verdictWord (verdict, c.fileMode), DeliveryView::statusWord (c.verdict)) << c.what;

        // An INCOMPLETE verdict does not equal the rows' maximum: without a true-peak maximum but
        // with 9 clipped frames, the highest row is still REVIEW.
        if (verdict != incomplete)
        {
            view.filePhase = (int) Phase::ready;
            const auto rows = build (s, true, m, c.fileMode);
            int highest = notApplicable;
            for (const auto& row : rows)
                highest = std::max (highest, row.status);
            EXPECT_EQ (verdict, highest) << c.what;
        }
    }
}

//==============================================================================
// Texts and words.

TEST (DeliveryViewTexts, ThresholdTextsAreVerbatim)
{
    EXPECT_EQ (DeliveryView::monoFoldThresholdText(), monoThresholds);
    EXPECT_EQ (DeliveryView::dcThresholdText(), dcThresholds);
    // The same texts as explicit UTF-8 bytes. Unlike monoThresholds and dcThresholds, these
    // expectations do not depend on the encoding in which the compiler reads this source.
    EXPECT_EQ (DeliveryView::monoFoldThresholdText().toStdString(),
               "REVIEW \xe2\x89\xa5 1.0 dB \xc2\xb7 ATTENTION \xe2\x89\xa5 5.0 dB");
    EXPECT_EQ (DeliveryView::dcThresholdText().toStdString(),
               "REVIEW \xe2\x89\xa5 -60.0 dBFS \xc2\xb7 ATTENTION \xe2\x89\xa5 -40.0 dBFS");
}

TEST (DeliveryViewTexts, ExcessLossTextHandlesNaNInfinitiesAndOneDecimal)
{
    // NaN means that there is no loss to show and gives the bare dash without a unit, while an
    // infinity of either sign reads "∞ dB". 3.25001 lies just above the halfway point, so its
    // rounding to 3.3 does not depend on how ties are handled.
    const std::pair<double, const char*> cases[] {
        { noValue, "\xe2\x80\x93" },
        { inf, "\xe2\x88\x9e dB" },
        { -inf, "\xe2\x88\x9e dB" },
        { 3.2, "3.2 dB" },
        { 3.25001, "3.3 dB" },
        { 0.0, "0.0 dB" },
        { 12.04, "12.0 dB" },
        { 1.0, "1.0 dB" },
    };
    // toStdString makes this a comparison of contents: the std::string is compared with the
    // characters that text points to, not with an address.
    for (const auto& [loss, text] : cases)
        EXPECT_EQ (DeliveryView::excessLossText (loss).toStdString(), text) << loss;
}

TEST (DeliveryViewTexts, DcSignedDbfsDropsTheSignAndFloorsAtOneTenMillionth)
{
    // 20·log10(1e-7) is exactly -140, the lowest level printed as a number. The floor itself is
    // included; the next float below it already reads -∞.
    const float floor = 1.0e-7f;
    // The magnitude is what counts, so each sign pair gives one text, and levels above full scale
    // are not clamped: 2.0 reads "6.0". Infinities and NaN share the -∞ text with silence, so a
    // non-finite level never prints as a number.
    const std::pair<float, const char*> cases[] {
        { 0.00243f, "-52.3" },
        { -0.00243f, "-52.3" },      // the sign is not shown
        { 0.01f, "-40.0" },
        { -1.0f, "0.0" },
        { 2.0f, "6.0" },
        { floor, "-140.0" },
        { -floor, "-140.0" },
        { std::nextafter (floor, 0.0f), "-\xe2\x88\x9e" },
        { 5.0e-8f, "-\xe2\x88\x9e" },
        { 0.0f, "-\xe2\x88\x9e" },
        { -0.0f, "-\xe2\x88\x9e" },
        { std::numeric_limits<float>::infinity(), "-\xe2\x88\x9e" },
        { -std::numeric_limits<float>::infinity(), "-\xe2\x88\x9e" },
        { std::numeric_limits<float>::quiet_NaN(), "-\xe2\x88\x9e" },
    };
    for (const auto& [dc, text] : cases)
        EXPECT_EQ (DeliveryView::dcSignedDbfs (dc).toStdString(), text) << dc;
}

TEST (DeliveryViewTexts, StatusWordsColoursAndContextChips)
{
    struct Case
    {
        int status;
        const char* word;
        juce::uint32 colour;
    };
    // Values outside the known range, on either side, fall back to "NOT MEASURED" and its grey
    // instead of failing. The colours are written as alpha, red, green, blue, with a leading ff
    // for full opacity.
    const Case cases[] {
        { 2, "ATTENTION", 0xffd84a4a },
        { 1, "REVIEW", 0xffe0a83d },
        { 0, "PASS", 0xff6e6e6c },
        { -1, "N/A", 0xff4a4a48 },
        { -2, "INCOMPLETE", 0xff4a4a48 },
        { -3, "NOT MEASURED", 0xff4a4a48 },
        { 3, "NOT MEASURED", 0xff4a4a48 },
        { 99, "NOT MEASURED", 0xff4a4a48 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (DeliveryView::statusWord (c.status), c.word) << c.status;
        EXPECT_EQ (DeliveryView::statusColour (c.status), juce::Colour (c.colour)) << c.status;

        // A default Row is scored, so setting the status alone is enough for the chip to repeat
        // the status word and colour.
        Row scored;
        scored.status = c.status;
        EXPECT_EQ (DeliveryView::chipWord (scored), c.word);
        EXPECT_EQ (DeliveryView::chipColour (scored), juce::Colour (c.colour));

        // The copy keeps the status and changes just the flag, which shows that an unscored row
        // gets CONTEXT and grey before its status is looked at.
        Row context = scored;
        context.scored = false;
        EXPECT_EQ (DeliveryView::chipWord (context), "CONTEXT") << c.status;
        EXPECT_EQ (DeliveryView::chipColour (context), juce::Colour (0xff4a4a48)) << c.status;
    }
}

//==============================================================================
// refresh keeps the file phase that the rows name.

TEST_F (DeliveryRows, RefreshReadsTheCurrentFileSessionsPhase)
{
    // refresh takes the phase from the current file session, so the source and the session index
    // are set before the first call.
    p->analysisSource = (int) QuillfenAudioProcessor::AnalysisSource::file;
    p->currentSession = 0;
    auto& status = p->fileSessions[0].analysis.status;
    // The stored word carries the phase in its two low bits and a number above them, which refresh
    // has to mask off: with 7 above, the word is 28 plus the phase. Each phase in the list differs
    // from the one before, so a stale value would be noticed.
    for (const auto phase : { Phase::analysing, Phase::failed, Phase::ready, Phase::idle })
    {
        status.store ((7u << 2) | (std::uint64_t) phase);
        view.refresh (0.0);
        EXPECT_EQ (view.filePhase, (int) phase);
    }

    // An absent batch-audition session reads as no file.
    status.store ((7u << 2) | (std::uint64_t) Phase::failed);
    // Session 0 was left at failed just before, so reading it by mistake, or keeping the previous
    // phase, could not pass for the absent session.
    p->currentSession = 4;
    // The idle expectation means something only if this slot really is absent, so the test stops
    // here when it is not.
    ASSERT_EQ (p->fileSessionAt (4), nullptr);
    view.refresh (0.0);
    EXPECT_EQ (view.filePhase, (int) Phase::idle);
    status.store (0);
}

} // namespace
} // namespace DeliveryViewRowsTests
